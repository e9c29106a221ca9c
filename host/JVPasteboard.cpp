/*
 * Stores each type's property list as binary bytes in an ordered list of entries, where an entry
 * without bytes is a type declared but not filled. Setting serialises a value and reading parses
 * it again; the XML form is built from the filled entries and read back through the same setter.
 */
#include "host/JVPasteboard.h"

#include <algorithm>

#include "platform/PropertyList.h"

using platform::Bytes;
using platform::PropertyList;
using platform::Ref;
using platform::Value;

namespace {
// Call with mu_ held; adding or clearing entries may invalidate the iterator.
template <class Entries>
auto findType(Entries& entries, std::string_view type) {
  return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == type; });
}
}  // namespace

Ref<JVPasteboard> JVPasteboard::createWithXmlData(std::span<const uint8_t> bytes) {
  PropertyList::Format format;
  Value all = PropertyList::read(bytes, &format);
  // format has no initial value, so it is tested only after the dictionary test has passed.
  if (!all.isDictionary() || format != PropertyList::Format::Xml) return nullptr;
  std::vector<std::pair<std::string, Value>> sorted;
  for (const auto& [type, list] : all.dictionaryValue()) {
    if (!type.isText()) return nullptr;
    sorted.emplace_back(type.text(), list);
  }
  // Entries keep insertion order, so sorting fixes what types() answers: "B" and "A" saved come
  // back as "A", "B".
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto pasteboard = platform::makeRef<JVPasteboard>();
  for (const auto& [type, list] : sorted) {
    if (!pasteboard->setPropertyListForType(list, type)) return nullptr;
  }
  return pasteboard;
}

void JVPasteboard::addTypesOwner(const std::vector<std::string>& types, const platform::Object*) {
  std::lock_guard lock(mu_);
  for (const std::string& type : types) {
    if (findType(entries_, type) == entries_.end()) entries_.emplace_back(type, std::nullopt);
  }
}

std::vector<std::string> JVPasteboard::types() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}

void JVPasteboard::clearContents() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

bool JVPasteboard::setPropertyListForType(const Value& propertyList, std::string_view type) {
  // Serialising comes before the lock and the lookup, so a refused value leaves the entries
  // untouched.
  std::optional<Bytes> bytes = PropertyList::write(propertyList, PropertyList::Format::Binary);
  if (!bytes) return false;
  std::lock_guard lock(mu_);
  auto it = findType(entries_, type);
  if (it == entries_.end()) {
    entries_.emplace_back(std::string(type), std::move(bytes));
  } else {
    it->second = std::move(bytes);
  }
  return true;
}

Value JVPasteboard::propertyListForType(std::string_view type) const {
  std::optional<Bytes> bytes;
  {
    std::lock_guard lock(mu_);
    auto it = findType(entries_, type);
    if (it == entries_.end() || !it->second) return Value();
    // Copying the bytes lets the parsing below run without the lock.
    bytes = it->second;
  }
  return PropertyList::read(*bytes);
}

std::optional<Bytes> JVPasteboard::xmlData() const {
  platform::ValueDictionary all;
  {
    std::lock_guard lock(mu_);
    for (const auto& [type, bytes] : entries_) {
      // A type declared without contents is skipped, so it is lost in a save and read back.
      if (bytes) all[Value(type)] = PropertyList::read(*bytes);
    }
  }
  return PropertyList::write(Value::dictionary(std::move(all)), PropertyList::Format::Xml);
}
