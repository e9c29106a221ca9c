#pragma once
// Small conversions between the host's typed fields and Values. Internal to the host layer.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

// nil for nil, else the text.
inline platform::Value JVTextValue(const std::optional<std::string>& text) {
  return text ? platform::Value(*text) : platform::Value();
}

// Sets `key` of the dictionary `dict` (nil becomes an empty dictionary); a nil value removes it.
inline void JVSetDictionaryValue(platform::Value& dict, platform::Value value, std::string_view key) {
  platform::ValueDictionary& d = dict.mutableDictionary();
  if (value.isNil()) {
    d.erase(platform::Value(key));
  } else {
    d[platform::Value(key)] = std::move(value);
  }
}
