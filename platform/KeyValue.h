#pragma once
// KeyValue: the platform's key-value lookup by name, over what the Class registry declares.
//
// A key names a getter declared for the target's class (or a superclass); a dictionary
// answers its entry under the key as text. A key path is keys joined with ".", looked up
// one after the other from the target; a nil or null value on the way ends the walk with
// nil. Undeclared keys answer nil: stored data can only reach declared getters. A getter
// that answers an object continues the walk in that object ("master.importGroupName"); the
// key "@count" of an array, set or dictionary answers its count ("keywords.@count"). An
// object whose class declares the method "valueForKeyPath" (one argument, the rest of the
// path) answers the path itself.
//
//   valueForKeyPath(Value(album), "folder.name");
//
// Thread safety: as thread-safe as the getters reached.

#include <string_view>

#include "platform/Export.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace platform {

// The value of `key` in `target`: an object's declared getter, a dictionary's entry; nil
// for any other kind, an undeclared key or a missing entry.
QPLAT_API Value valueForKey(const Value& target, std::string_view key);
// The value at the end of `keyPath` ("" is an empty key, and answers nil).
QPLAT_API Value valueForKeyPath(const Value& target, std::string_view keyPath);
// The same without asking `target` itself to answer the path (its own valueForKeyPath
// method calls this); objects reached later are asked.
QPLAT_API Value valueForKeyPathByKeys(const Value& target, std::string_view keyPath);

}  // namespace platform
