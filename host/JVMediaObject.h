#pragma once
// JVMediaObject: one photo, movie or audio item a source plug-in shows, with its file paths,
// its source properties (the plug-in's dictionary describing it) and host attributes.
//
// The class registry declares the getters "ID", "name", "path", "thumbnailPath", "mediaType"
// and "sourceProperties", so sort descriptors and key paths read them
// ("sourceProperties.Rating").
//
//   auto photo = makeRef<JVMediaObject>(JVMediaTypeImage, "Beach");
//   photo->setPath("/lib/Previews/beach.jpg");
//   photo->setSourceProperties(Value::dictionary({{"showInLibrary", true}}));
//   photo->attributeForKey("showInLibrary");   // YES, from the source properties
//
// Thread safety: every member may be called from any thread; each getter answers a copy.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/Export.h"
#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QHOST_API JVMediaObject : public platform::Object {
  QUILLAN_CLASS
 public:
  // `mediaType` is JVMediaTypeAudio, JVMediaTypeImage or JVMediaTypeMovie.
  JVMediaObject(int64_t mediaType, std::optional<std::string> name);

  // Kind and source.
  int64_t mediaType() const;
  void setMediaType(int64_t mediaType);
  int64_t mediaSourceType() const;
  void setMediaSourceType(int64_t mediaSourceType);
  std::optional<std::string> sourcePluginIdentifier() const;
  void setSourcePluginIdentifier(std::optional<std::string> identifier);

  // Identity and files.
  std::optional<std::string> name() const;
  void setName(std::optional<std::string> name);
  std::optional<std::string> ID() const;
  void setID(std::optional<std::string> id);
  std::optional<std::string> path() const;
  void setPath(std::optional<std::string> path);
  std::optional<std::string> thumbnailPath() const;
  void setThumbnailPath(std::optional<std::string> path);
  // The path with every link resolved, when a file is there; nil otherwise.
  std::optional<std::string> aliasResolvedPath() const;
  std::optional<platform::Date> modificationDate() const;
  void setModificationDate(std::optional<platform::Date> date);

  // The source properties: a dictionary, or nil (anything else set counts as nil).
  platform::Value sourceProperties() const;
  void setSourceProperties(platform::Value properties);

  // Attributes: a nil value removes the key. attributeForKey answers the attribute, else
  // the source property of that key, else nil.
  void setAttributeForKey(platform::Value value, std::string_view key);
  platform::Value attributeForKey(std::string_view key) const;
  platform::Value attributes() const;

  std::string description() const override;

 private:
  mutable std::mutex mu_;
  int64_t mediaType_;  // fields guarded by mu_
  int64_t mediaSourceType_ = 0;
  std::optional<std::string> sourcePluginIdentifier_;
  std::optional<std::string> name_;
  std::optional<std::string> id_;
  std::optional<std::string> path_;
  std::optional<std::string> thumbnailPath_;
  std::optional<platform::Date> modificationDate_;
  platform::Value sourceProperties_;
  platform::Value attributes_;
};
