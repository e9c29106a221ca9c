#pragma once
// KeyedUnarchiver: decodes keyed archives, the property lists with "$archiver",
// "$version", "$top" and "$objects" whose objects refer to each other by UID.
//
// Objects are made only by decoders registered per archived class name. The standard
// ones are built in: NSArray, NSDictionary, NSSet, NSString, NSData (each also in its
// NSMutable form), NSDate and NSNull decode to the Value kinds of the same name, NSUUID to
// its text ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", from its 16 bytes or a UUID text) and
// NSURL to its text; plain strings, numbers and data in "$objects" decode to themselves.
// The system's own classes register theirs with registerDecoder (process-wide) or
// setDecoderForClassName (one unarchiver, taking precedence).
//
// An object of a class without a decoder fails only itself where the reader can go on:
// decodeObjectForKey answers nil for it, a collection leaves it out (a dictionary the
// whole entry), and its class name is listed in skippedClassNames(). As the root of
// unarchiveTopLevelObject it fails the archive.
//
// Failures never raise. A UID out of range, a reference cycle, nesting deeper than
// kMaxDepth (counted along the longest path, also through shared objects), an archive
// whose objects reached (a shared one counted each time) exceed
// PropertyList::expansionLimit of the values of its property list, or a damaged object ends the decode: failed() turns
// YES and every later read answers nil or 0. A key that holds a value of the wrong type answers nil (or 0) for that key
// only. Shared objects decode once: every reference to one answers the same Value (the same object). UID 0 holding
// "$null" is nil; "$null" anywhere else is a text.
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
#include <unordered_map>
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
    // Classes without a decoder whose objects were left out (see skippedClassNames()).
    std::vector<std::string> skippedClasses;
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
  // theirs); a member that is nil or no reference fails the decode, a member of a class
  // without a decoder is left out. Empty when absent.
  ValueArray decodeObjectListForKey(std::string_view key);

  // The archived class name of the object being decoded ("" at the top).
  const std::string& className() const;

  // Failure: refuses the archive with a reason; the first reason is kept.
  void fail(std::string reason);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The names of the classes without a decoder met so far, each once, in the order met.
  const std::vector<std::string>& skippedClassNames() const { return skipped_; }

  // Ends decoding; nothing is held open, so this does nothing.
  void finishDecoding() {}

 private:
  struct Standard;
  struct Frame {
    const ValueDictionary* entries;
    std::string className;
    uint64_t deepestMember = 0;  // the depth of the deepest object referred to
    uint64_t reached = 1;        // the objects reached from this one, itself included
  };
  // What is known of an object once decoded.
  struct Done {
    Value value;
    uint64_t depth = 0;    // objects on the longest path down from it, itself included
    uint64_t reached = 1;  // as Frame::reached
    bool skipped = false;  // a class without a decoder
  };

  explicit KeyedUnarchiver(Value plist);
  // The entry at the key of the current object, without following references.
  const Value* entryForKey(std::string_view key) const;
  // The object at the UID; *skipped tells an object of a class without a decoder.
  Value decodeUid(uint64_t uid, bool* skipped = nullptr);
  // Takes a decoded object's depth and reach into the current object's frame.
  bool account(const Done& done);
  // The members at the key, nullopt for each member left out.
  std::optional<std::vector<std::optional<Value>>> decodeMembers(std::string_view key);
  std::optional<Decoder> decoderFor(const std::string& className) const;

  Value plist_;  // keeps the archive's storage alive
  const ValueArray* objects_;
  std::vector<Frame> stack_;
  std::vector<uint8_t> state_;  // per UID: 0 not decoded, 1 decoding, 2 decoded
  std::unordered_map<uint64_t, Done> done_;
  uint64_t reachLimit_ = 0;
  std::map<std::string, Decoder, std::less<>> local_;
  std::vector<std::string> skipped_;
  std::string error_;
};

}  // namespace platform
