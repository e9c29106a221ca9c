#pragma once
// ValueTransformer: the platform's registry of value transformers by name. A transformer
// turns a value into another and, where it can, back. The registry is empty at first; a
// host registers what it offers ("StringToDate").
//
//   ValueTransformer::setValueTransformerForName(makeRef<MyDates>(), "StringToDate");
//   if (auto t = ValueTransformer::valueTransformerForName("StringToDate")) v = t->transformedValue(v);
//
// Thread safety: the registry is locked; a transformer is called on the caller's thread.

#include <string>
#include <string_view>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API ValueTransformer : public Object {
 public:
  // The forward transformation; nil when the value cannot be transformed.
  virtual Value transformedValue(const Value& value) const = 0;
  // The reverse transformation; nil when the transformer has none.
  virtual Value reverseTransformedValue(const Value&) const { return Value(); }

  // The transformer registered under the name; nil when none is.
  static Ref<ValueTransformer> valueTransformerForName(std::string_view name);
  // Registers the transformer under the name (nil removes the name).
  static void setValueTransformerForName(Ref<ValueTransformer> transformer, std::string name);
};

}  // namespace platform
