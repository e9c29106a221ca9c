#pragma once
// KeyedUnarchiver: decodes keyed archives, the property lists with "$archiver",
// "$version", "$top" and "$objects" whose objects refer to each other by UID.
//
// Objects are made only by decoders registered per archived class name. The standard
// ones are built in: NSArray, NSDictionary, NSSet, NSString, NSData (each also in its
// NSMutable form), NSDate and NSNull decode to the Value kinds of the same name; plain
// strings, numbers and data in "$objects" decode to themselves. The system's own classes
// register theirs with registerDecoder (process-wide) or setDecoderForClassName (one
// unarchiver, taking precedence). Any other class name fails the decode.
//
// Failures never raise. A UID out of range, a reference cycle, nesting deeper than
// kMaxDepth, an unknown class or a damaged object ends the decode: failed() turns YES and
// every later read answers nil or 0. A key that holds a value of the wrong type answers
// nil (or 0) for that key only. Shared objects decode once: every reference to one
// answers the same Value (the same object).
//
//   KeyedUnarchiver::registerDecoder("FileAlias", [](KeyedUnarchiver& coder) -> Value {
//     std::optional<Bytes> bytes = coder.decodeBytesForKey("FileAlias");
//     return bytes ? Value(makeRef<FileAlias>(*bytes)) : Value();
//   });
//   KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(data);
//   if (r.status == KeyedUnarchiver::Status::NotAnArchive) tryAsPropertyList(data);
//
// Thread safety: registerDecoder may be called from any thread; one unarchiver is used by
// one thread at a time.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Export.h"
#include "platform/Value.h"

namespace platform {

class QPLAT_API KeyedUnarchiver {
 public:
  // Makes the value of one archived object. Its keyed reads see that object's entries.
  // It answers the object (a Value of object kind) or any other Value; nil makes the
  // object decode as nil. It may call fail() to refuse the archive.
  using Decoder = std::function<Value(KeyedUnarchiver& coder)>;

  // Objects nest at most this deep.
  static constexpr int kMaxDepth = 256;

  enum class Status {
    Decoded,       // an archive; its root may be nil
    NotAnArchive,  // no property list, or one without the keyed-archive structure
    Damaged,       // an archive that does not decode (see error)
  };
  struct Result {
    Status status = Status::NotAnArchive;
    Value root;
    std::string error;
  };

  // Registration: the decoder for objects archived under `className`, for every
  // unarchiver. A later registration of the same name replaces the earlier one.
  static void registerDecoder(const std::string& className, Decoder decoder);

  // Decodes the object under `key` of the archive's top ("root", as archives made with
  // KeyedArchiver::archivedDataWithRootObject hold it).
  static Result unarchiveTopLevelObject(std::span<const uint8_t> data, std::string_view key = "root");

  // An unarchiver over the data, or null when the data is not a keyed archive.
  static std::unique_ptr<KeyedUnarchiver> createForReadingWithData(std::span<const uint8_t> data,
                                                                   std::string* error = nullptr);
  // The same over a property list already read.
  static std::unique_ptr<KeyedUnarchiver> createForReadingWithPropertyList(const Value& plist,
                                                                           std::string* error = nullptr);

  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;
  ~KeyedUnarchiver();

  // A decoder for this unarchiver only, taking precedence over the registered ones.
  void setDecoderForClassName(const std::string& className, Decoder decoder);

  // Keyed reads of the current object: the archive's top, or inside a decoder the object
  // it decodes. Numbers convert among their kinds; any other kind reads as 0 or NO.
  bool allowsKeyedCoding() const { return true; }
  bool containsValueForKey(std::string_view key) const;
  // The object referred to at the key; nil when absent, when the key holds no reference,
  // or after a failure.
  Value decodeObjectForKey(std::string_view key);
  bool decodeBoolForKey(std::string_view key) const;
  int32_t decodeInt32ForKey(std::string_view key) const;
  int64_t decodeInt64ForKey(std::string_view key) const;
  int64_t decodeIntegerForKey(std::string_view key) const { return decodeInt64ForKey(key); }
  double decodeDoubleForKey(std::string_view key) const;
  // Data stored at the key, inline or as a referred data object; nullopt otherwise.
  std::optional<Bytes> decodeBytesForKey(std::string_view key);
  // The members of an inline list of references at the key (how the collections keep
  // theirs); a member that is nil or no reference fails the decode. Empty when absent.
  ValueArray decodeObjectListForKey(std::string_view key);

  // The archived class name of the object being decoded ("" at the top).
  const std::string& className() const;

  // Failure: refuses the archive with a reason; the first reason is kept.
  void fail(std::string reason);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Ends decoding; nothing is held open, so this does nothing.
  void finishDecoding() {}

 private:
  struct Standard;
  struct Frame {
    const ValueDictionary* entries;
    std::string className;
  };

  explicit KeyedUnarchiver(Value plist);
  // The entry at the key of the current object, without following references.
  const Value* entryForKey(std::string_view key) const;
  Value decodeUid(uint64_t uid);
  std::optional<Decoder> decoderFor(const std::string& className) const;

  Value plist_;  // keeps the archive's storage alive
  const ValueArray* objects_;
  std::vector<Frame> stack_;
  std::vector<uint8_t> state_;  // per UID: 0 not decoded, 1 decoding, 2 decoded
  std::vector<Value> decoded_;
  std::map<std::string, Decoder, std::less<>> local_;
  std::string error_;
};

}  // namespace platform
