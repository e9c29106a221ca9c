#pragma once
// KeyedArchiver: writes keyed archives (binary property lists with "$archiver",
// "$version", "$top" and "$objects") that KeyedUnarchiver and the platform read.
//
// Any Value can be archived: texts, numbers and data as plain entries of "$objects",
// arrays, dictionaries and sets as NSArray, NSDictionary and NSSet, dates as NSDate,
// null as NSNull, nil as the "$null" reference. An object (a Value of object kind) is
// archived by the encoder registered for its class, or for its nearest superclass that
// has one; an object without one, a reference cycle among objects or nesting deeper than
// kMaxDepth (along the longest path, as the unarchiver counts it) fails the archive. One
// object or one shared collection met twice is written once and referred to twice; equal
// texts are written once. An archive whose references would reach more objects than an
// unarchiver takes (PropertyList::expansionLimit) is refused.
//
//   KeyedArchiver::registerEncoder(VxAddress::staticClass(), "VxAddress",
//       [](KeyedArchiver& coder, const Object& o) {
//         const auto& a = static_cast<const VxAddress&>(o);
//         coder.encodeObjectForKey(a.databaseUuid(), "databaseUuid");
//         coder.encodeObjectForKey(a.modelIdAsNumber(), "modelId");
//       });
//   std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(value);
//
// Thread safety: registerEncoder may be called from any thread; one archiver is used by
// one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Class.h"
#include "platform/Export.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API KeyedArchiver {
 public:
  // Writes the entries of one object through the coder's keyed writes.
  using Encoder = std::function<void(KeyedArchiver& coder, const Object& object)>;

  static constexpr int kMaxDepth = KeyedUnarchiver::kMaxDepth;

  // Registration: objects of `cls` and its subclasses (unless a nearer class has its own)
  // are archived by `encoder` under `className`, with `classes` as the archived class
  // chain (by default `className`, then "NSObject"). A later registration for the same
  // class replaces the earlier one.
  static void registerEncoder(const Class* cls, std::string className, Encoder encoder,
                              std::vector<std::string> classes = {});

  // The archive of `root` under the top key "root"; nullopt when it cannot be archived.
  static std::optional<Bytes> archivedDataWithRootObject(const Value& root, std::string* error = nullptr);

  KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;
  ~KeyedArchiver();

  // Keyed writes of the current object: the archive's top, or inside an encoder the
  // object it encodes.
  bool allowsKeyedCoding() const { return true; }
  void encodeObjectForKey(const Value& object, std::string_view key);
  void encodeBoolForKey(bool value, std::string_view key);
  void encodeInt32ForKey(int32_t value, std::string_view key);
  void encodeInt64ForKey(int64_t value, std::string_view key);
  void encodeIntegerForKey(int64_t value, std::string_view key) { encodeInt64ForKey(value, key); }
  void encodeDoubleForKey(double value, std::string_view key);
  // Inline data, read back with decodeBytesForKey.
  void encodeBytesForKey(std::span<const uint8_t> bytes, std::string_view key);

  // Failure: refuses the archive with a reason; the first reason is kept.
  void fail(std::string reason);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // The archive in binary property-list form; nullopt after a failure.
  std::optional<Bytes> finishEncoding();

 private:
  struct Registration {
    std::string className;
    std::vector<std::string> classes;
    Encoder encoder;
  };

  void put(std::string_view key, Value entry);
  // The UID of the archived form of `v`.
  uint64_t uidFor(const Value& v);
  uint64_t uidForObject(const Object& o);
  uint64_t classUid(const std::string& name, const std::vector<std::string>& classes);
  // Archives one object entry of the given class, its entries filled by `fill`.
  uint64_t archiveObject(const std::string& name, const std::vector<std::string>& classes,
                         const std::function<void()>& fill);
  // Takes a reference to an archived object (or to a plain entry, `uid` absent from
  // archived_) into the depth and reach of the object being encoded.
  uint64_t referTo(uint64_t uid);
  static std::optional<Registration> registrationFor(const Class* cls);

  ValueArray objects_;
  std::vector<ValueDictionary> stack_;  // the top, then the objects being encoded
  // What an unarchiver will count: per object, its depth and the objects reached from it
  // (a shared one each time, itself included); per frame, the same gathered so far.
  struct Reach {
    uint64_t depth = 0, reached = 1;
  };
  std::vector<Reach> frames_;
  std::unordered_map<uint64_t, Reach> archived_;
  std::unordered_map<const void*, uint64_t> shared_;  // collections archived, by storage
  std::unordered_map<std::string, uint64_t> texts_, classes_;
  std::unordered_map<const Object*, uint64_t> done_;
  std::unordered_set<const Object*> encoding_;
  std::vector<Ref<Object>> retained_;  // every object archived, so none is freed meanwhile
  std::string error_;
};

}  // namespace platform
