#pragma once
// JVPasteboard: the host's pasteboard, holding one property list per type.
//
// A value is kept in its serialised property-list form, so a reader gets exactly what a
// property list can carry; a value without that form is refused. The whole pasteboard has
// an XML form (a dictionary from type to property list) to save and read back.
//
//   JVPasteboard pb;
//   pb.addTypesOwner({"ImageDataListPboardType"}, plugin.get());
//   if (!pb.setPropertyListForType(list, "ImageDataListPboardType")) fail();
//   std::optional<platform::Bytes> saved = pb.xmlData();
//
// Thread safety: every member may be called from any thread.

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QHOST_API JVPasteboard : public platform::Object {
 public:
  JVPasteboard() = default;

  // The pasteboard of an XML form (xmlData), or nil when the bytes are no property list
  // of that form (a dictionary from type texts to property lists).
  static platform::Ref<JVPasteboard> createWithXmlData(std::span<const uint8_t> bytes);

  // Declares types the owner provides (the owner is not kept). A type declared again
  // keeps its place and contents.
  void addTypesOwner(const std::vector<std::string>& types, const platform::Object* owner);
  // The types declared, in order.
  std::vector<std::string> types() const;
  // Removes every type and its contents.
  void clearContents();

  // Sets the property list of a type (declaring the type when needed). NO, and nothing
  // changed, when the value has no property-list form.
  bool setPropertyListForType(const platform::Value& propertyList, std::string_view type);
  // The property list of a type; nil when it has none.
  platform::Value propertyListForType(std::string_view type) const;

  // The XML form of every type that has contents.
  std::optional<platform::Bytes> xmlData() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::optional<platform::Bytes>>> entries_;  // guarded by mu_
};
