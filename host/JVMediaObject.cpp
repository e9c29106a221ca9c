/*
 * Keeps the state of one media item behind a single mutex and publishes part of it to the class
 * registry. Setters store their argument under mu_ and getters return the field by value under the
 * same lock. Each call locks for itself, so two getters called in a row may see the object before
 * and after another thread's change. mu_ is not recursive: a member that holds it must read the
 * fields directly, not through another locking member.
 */
#include "host/JVMediaObject.h"

#include <stdlib.h>

#include "host/JVHostValues.h"

using platform::Class;
using platform::Date;
using platform::Value;

// These getters go through the public accessors, so a read by key takes mu_ just as a direct call
// does.
QUILLAN_DEFINE_CLASS(JVMediaObject, platform::Object, nullptr, [](Class& c) {
  c.addGetter<JVMediaObject>("ID", Class::Kind::Object, [](const JVMediaObject& o) { return JVTextValue(o.ID()); });
  c.addGetter<JVMediaObject>("name", Class::Kind::Object, [](const JVMediaObject& o) { return JVTextValue(o.name()); });
  c.addGetter<JVMediaObject>("path", Class::Kind::Object, [](const JVMediaObject& o) { return JVTextValue(o.path()); });
  c.addGetter<JVMediaObject>("thumbnailPath", Class::Kind::Object,
                             [](const JVMediaObject& o) { return JVTextValue(o.thumbnailPath()); });
  c.addGetter<JVMediaObject>("mediaType", Class::Kind::Object,
                             [](const JVMediaObject& o) { return Value(o.mediaType()); });
  c.addGetter<JVMediaObject>("sourceProperties", Class::Kind::Object,
                             [](const JVMediaObject& o) { return o.sourceProperties(); });
})

JVMediaObject::JVMediaObject(int64_t mediaType, std::optional<std::string> name)
    : mediaType_(mediaType), name_(std::move(name)) {}

int64_t JVMediaObject::mediaType() const {
  std::lock_guard lock(mu_);
  return mediaType_;
}

void JVMediaObject::setMediaType(int64_t mediaType) {
  std::lock_guard lock(mu_);
  mediaType_ = mediaType;
}

int64_t JVMediaObject::mediaSourceType() const {
  std::lock_guard lock(mu_);
  return mediaSourceType_;
}

void JVMediaObject::setMediaSourceType(int64_t mediaSourceType) {
  std::lock_guard lock(mu_);
  mediaSourceType_ = mediaSourceType;
}

std::optional<std::string> JVMediaObject::sourcePluginIdentifier() const {
  std::lock_guard lock(mu_);
  return sourcePluginIdentifier_;
}

void JVMediaObject::setSourcePluginIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(mu_);
  sourcePluginIdentifier_ = std::move(identifier);
}

std::optional<std::string> JVMediaObject::name() const {
  std::lock_guard lock(mu_);
  return name_;
}

void JVMediaObject::setName(std::optional<std::string> name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}

std::optional<std::string> JVMediaObject::ID() const {
  std::lock_guard lock(mu_);
  return id_;
}

void JVMediaObject::setID(std::optional<std::string> id) {
  std::lock_guard lock(mu_);
  id_ = std::move(id);
}

std::optional<std::string> JVMediaObject::path() const {
  std::lock_guard lock(mu_);
  return path_;
}

void JVMediaObject::setPath(std::optional<std::string> path) {
  std::lock_guard lock(mu_);
  path_ = std::move(path);
}

std::optional<std::string> JVMediaObject::thumbnailPath() const {
  std::lock_guard lock(mu_);
  return thumbnailPath_;
}

void JVMediaObject::setThumbnailPath(std::optional<std::string> path) {
  std::lock_guard lock(mu_);
  thumbnailPath_ = std::move(path);
}

std::optional<std::string> JVMediaObject::aliasResolvedPath() const {
  // path() locks and unlocks by itself, so the file system lookup below works on a copy without
  // holding mu_.
  std::optional<std::string> p = path();
  if (!p || p->empty()) return std::nullopt;
  // With a null buffer realpath allocates its result, which must be freed once copied; it returns
  // null when the path does not resolve, such as for a missing file.
  char* real = ::realpath(p->c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string resolved(real);
  ::free(real);
  return resolved;
}

std::optional<Date> JVMediaObject::modificationDate() const {
  std::lock_guard lock(mu_);
  return modificationDate_;
}

void JVMediaObject::setModificationDate(std::optional<Date> date) {
  std::lock_guard lock(mu_);
  modificationDate_ = date;
}

Value JVMediaObject::sourceProperties() const {
  std::lock_guard lock(mu_);
  return sourceProperties_;
}

void JVMediaObject::setSourceProperties(Value properties) {
  // A text or number passed here clears the earlier properties instead of leaving them in place.
  if (!properties.isDictionary()) properties = Value();
  std::lock_guard lock(mu_);
  sourceProperties_ = std::move(properties);
}

void JVMediaObject::setAttributeForKey(Value value, std::string_view key) {
  std::lock_guard lock(mu_);
  JVSetDictionaryValue(attributes_, std::move(value), key);
}

Value JVMediaObject::attributeForKey(std::string_view key) const {
  std::lock_guard lock(mu_);
  Value k(key);
  Value v = attributes_[k];
  // The attribute wins: with attributes {Rating: 5} and source properties {Rating: 3}, "Rating"
  // gives 5, and gives 3 once the attribute is removed.
  return v.isNil() ? sourceProperties_[k] : v;
}

Value JVMediaObject::attributes() const {
  std::lock_guard lock(mu_);
  return attributes_;
}

std::string JVMediaObject::description() const {
  std::lock_guard lock(mu_);
  // Only an unset field gets the placeholder: no id and the name "Beach" give "<JVMediaObject (no
  // id) Beach>", while an empty name shows as nothing.
  return "<JVMediaObject " + id_.value_or("(no id)") + " " + name_.value_or("(no name)") + ">";
}
