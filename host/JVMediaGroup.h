#pragma once
// JVMediaGroup: a node of the tree a source plug-in shows: a type identifier, a name, an id
// and its parent's id, attributes, child groups, media objects, an icon.
//
// The class registry declares the getters "ID", "name", "parentID", "typeIdentifier" and
// "attributes", so sort descriptors and key paths read them ("attributes.projectDate").
// The media objects live in a JVMediaObjectArray that another group may share
// (setInternalMediaObjectsArray); setMediaObjects gives the group an array of its own.
//
//   auto album = makeRef<JVMediaGroup>(JVQuillaAlbumTypeIdentifier);
//   album->setName("Summer");
//   album->addMediaObjects({photo});
//   parent->addChildGroup(album);
//
// Thread safety: every member may be called from any thread; each getter answers a copy.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Export.h"
#include "host/JVImage.h"
#include "host/JVMediaObjectArray.h"
#include "platform/Class.h"
#include "platform/Date.h"

class QHOST_API JVMediaGroup : public platform::Object {
  QUILLAN_CLASS
 public:
  using Groups = std::vector<platform::Ref<JVMediaGroup>>;
  using Objects = JVMediaObjectArray::Objects;

  // Group type codes (mediaGroupTypeForIdentifier).
  static constexpr int64_t kUnknownGroupType = 0;
  static constexpr int64_t kRootGroupType = 200;

  // A type identifier may be nil.
  explicit JVMediaGroup(std::optional<std::string> typeIdentifier) : type_(std::move(typeIdentifier)) {}
  explicit JVMediaGroup(const char* typeIdentifier)
      : JVMediaGroup(typeIdentifier ? std::optional<std::string>(typeIdentifier) : std::nullopt) {}

  // The integer code of a group type: 0 for nil, unknown identifiers and
  // JVUnknownGroupTypeIdentifier; 200 for the root; 201 to 211 for the group types whose
  // album type strings are "1" to "11" (JVQuillaLibraryKey ... JVQuillaPrintingAlbumKey);
  // 212 and up, one each, for the other types the host defines.
  static int64_t mediaGroupTypeForIdentifier(const std::optional<std::string>& typeIdentifier);

  const std::optional<std::string>& typeIdentifier() const { return type_; }

  // Identity.
  std::optional<std::string> name() const;
  void setName(std::optional<std::string> name);
  std::optional<std::string> ID() const;
  void setID(std::optional<std::string> id);
  std::optional<std::string> parentID() const;
  void setParentID(std::optional<std::string> id);
  std::optional<std::string> sourcePluginIdentifier() const;
  void setSourcePluginIdentifier(std::optional<std::string> identifier);
  std::optional<platform::Date> modificationDate() const;
  void setModificationDate(std::optional<platform::Date> date);
  platform::Ref<JVImage> icon() const;
  void setIcon(platform::Ref<JVImage> icon);

  // Attributes: a dictionary, or nil until one is set (anything else set counts as nil).
  // A nil value removes the key.
  platform::Value attributes() const;
  void setAttributes(platform::Value attributes);
  void setAttributeForKey(platform::Value value, std::string_view key);
  platform::Value attributeForKey(std::string_view key) const;

  // Child groups, in order.
  Groups childGroups() const;
  void setChildGroups(Groups groups);
  void addChildGroup(platform::Ref<JVMediaGroup> group);

  // Media objects, in order. The internal array is nil until objects are set or added.
  platform::Ref<JVMediaObjectArray> internalMediaObjectsArray() const;
  void setInternalMediaObjectsArray(platform::Ref<JVMediaObjectArray> array);
  Objects mediaObjects() const;
  void setMediaObjects(Objects objects);
  void addMediaObjects(const Objects& objects);

  std::string description() const override;

 private:
  const std::optional<std::string> type_;
  mutable std::mutex mu_;
  std::optional<std::string> name_;  // fields guarded by mu_
  std::optional<std::string> id_;
  std::optional<std::string> parentId_;
  std::optional<std::string> sourcePluginIdentifier_;
  std::optional<platform::Date> modificationDate_;
  platform::Ref<JVImage> icon_;
  platform::Value attributes_;
  Groups children_;
  platform::Ref<JVMediaObjectArray> objects_;
};
