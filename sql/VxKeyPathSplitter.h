#pragma once
// VxKeyPathSplitter: the first and the last component of dotted key paths
// ("custom.default"), each path split once and every answer remembered for the life of
// the splitter (also paths without a last component).
//
// Components are the pieces between "." characters, empty pieces included.
//
// Threading: any thread may use a splitter; both caches are locked dictionaries. Two
// threads splitting the same new path at once both split it and store the same answer.
//
//   VxKeyPathSplitter splitter;
//   splitter.lastComponentForKeyPath("custom.default");   // "default"

#include <optional>
#include <string>
#include <string_view>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sql/VxLockedDictionary.h"

namespace JVMB_QUILLA {

class VxKeyPathSplitter : public platform::Object {
  QUILLAN_CLASS
 public:
  VxKeyPathSplitter();

  // The first component; nil for an empty path. A path without "." is its own first
  // component; a path starting with "." has the empty text.
  std::optional<std::string> firstComponentForKeyPath(std::string_view keyPath);
  // The last component; nil for an empty path or a path without ".". A path ending with
  // "." has the empty text.
  std::optional<std::string> lastComponentForKeyPath(std::string_view keyPath);

 private:
  // Key path to its first component.
  const platform::Ref<VxLockedDictionary<std::string, std::string>> _keyPathToFirstComponent;
  // Key path to its last component (a text), or to null when it has none.
  const platform::Ref<VxLockedDictionary<std::string, platform::Value>> _keyPathToLastComponent;
};

}  // namespace JVMB_QUILLA
