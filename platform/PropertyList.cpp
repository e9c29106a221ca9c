/*
 * Converts between Value trees and property lists in binary or XML form. read() picks the reader
 * from the leading bytes, write() picks the writer from the requested format, and the file methods
 * wrap these two. A reader or writer object serves one call: it gathers its result, keeps the
 * first error and hands that text to the caller at the end. The binary reader recurses through an
 * object table with a memo, while the XML reader builds values on a stack driven by expat
 * callbacks. Depth and size limits are checked on both sides, so that oversized trees are refused
 * when writing too.
 */
#include "platform/PropertyList.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

constexpr char kMagic[] = "bplist00";
// Given apart from the array because sizeof kMagic would also count the terminating NUL and say 9.
constexpr size_t kMagicSize = 8;
constexpr size_t kTrailerSize = 32;
// The key of the one-entry dictionary that stands for a uid in a Value tree; see uid() and
// isUid().
constexpr const char* kUidKey = "CF$UID";

// Callers may pass a null error when they don't want the text.
void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Takes widths up to 8; the bytes 01 02 give 258.
uint64_t readBigEndian(const uint8_t* p, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

// Writes the highest of the width bytes first: 0x0102 in 4 bytes is 00 00 01 02. Higher bits are
// dropped without notice, so the width has to fit the value, usually by way of widthFor().
void appendBigEndian(std::string& out, uint64_t v, size_t width) {
  for (size_t i = width; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Smallest of 1, 2, 4 and 8 bytes that holds v.
size_t widthFor(uint64_t v) {
  // 255 takes 1 byte, 256 takes 2 and 65536 takes 4; there is no width of 3.
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF) return 2;
  if (v <= 0xFFFFFFFF) return 4;
  return 8;
}

// --- Binary form ---------------------------------------------------------------------------

// Reads the binary form. Every offset, length and reference is checked against the file.
// Only the objects reached from the top are decoded, each once (later references share
// the Value), so memory follows the objects reached, never the counts the trailer claims.
// Depth is the longest path through shared objects; the tree may not expand beyond
// expansionLimit() of the file.
class BinaryReader {
 public:
  // Only a view is kept: the bytes must stay alive and unchanged until read() returns.
  explicit BinaryReader(std::span<const uint8_t> bytes) : b_(bytes) {}

  Value read(std::string* error) {
    Value v = readTop();
    // A nil Value means failure here. Paths that fail without a text of their own get the general
    // message.
    if (v.isNil()) setError(error, error_.empty() ? "damaged binary property list" : error_);
    return v;
  }

 private:
  // Keeps the first reason, which is the closest to the cause, and answers NO so that callers can
  // return it directly.
  bool fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  Value readTop() {
    // The size test comes first: it keeps both the comparison and the trailer pointer below inside
    // the data.
    if (b_.size() < kMagicSize + kTrailerSize || std::memcmp(b_.data(), kMagic, kMagicSize) != 0) {
      fail("not a binary property list");
      return {};
    }
    // The trailer holds the offset width at byte 6, the reference width at byte 7, then the object
    // count, the top object's index and the table's position as 8-byte numbers. Bytes 0 to 5 are
    // not looked at.
    const uint8_t* t = b_.data() + b_.size() - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBigEndian(t + 8, 8);
    uint64_t top = readBigEndian(t + 16, 8);
    tableAt_ = readBigEndian(t + 24, 8);
    uint64_t tableEnd = b_.size() - kTrailerSize;
    // The order matters: the width test rules out division by zero, and the tableAt_ test keeps
    // the subtraction from wrapping. Dividing avoids a product that could overflow: 10 table bytes
    // with 2-byte offsets allow at most 5 objects.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
        tableAt_ < kMagicSize || tableAt_ > tableEnd || count_ > (tableEnd - tableAt_) / offsetSize_) {
      fail("damaged binary property list trailer");
      return {};
    }
    weightLimit_ = PropertyList::expansionLimit(b_.size());
    std::optional<Value> v = object(top, 1);
    return v ? *v : Value();
  }

  // Bytes [pos, pos + n) lie inside the object area.
  bool inObjects(uint64_t pos, uint64_t n) const { return pos <= tableAt_ && n <= tableAt_ - pos; }

  // On entry pos is just past the marker, and on success it is at the first content byte. A low
  // nibble under 15 is the count itself; 15 means that an integer object with the count follows.
  // In 5F 10 14 the byte 10 announces one byte, and 14 is the count 20.
  bool readLength(uint8_t low, uint64_t* pos, uint64_t* count) {
    if (low != 0xF) {
      *count = low;
      return true;
    }
    if (!inObjects(*pos, 1)) return fail("truncated length");
    uint8_t m = b_[*pos];
    // Only integers of 1, 2, 4 or 8 bytes may serve as a length.
    if ((m >> 4) != 0x1 || (m & 0xF) > 3) return fail("damaged length");
    size_t width = size_t{1} << (m & 0xF);
    if (!inObjects(*pos + 1, width)) return fail("truncated length");
    *count = readBigEndian(&b_[*pos + 1], width);
    *pos += 1 + width;
    return true;
  }

  bool readRefs(uint64_t pos, uint64_t n, std::vector<uint64_t>* refs) {
    // The first test keeps n * refSize_ from wrapping, the second proves that the references are
    // really there. Both come before the resize, so a huge claimed count allocates nothing.
    if (n > std::numeric_limits<uint64_t>::max() / refSize_ || !inObjects(pos, n * refSize_)) {
      return fail("truncated collection");
    }
    refs->resize(n);
    for (uint64_t i = 0; i < n; ++i) {
      (*refs)[i] = readBigEndian(&b_[pos + i * refSize_], refSize_);
      // With this check, decode() may index the offset table without testing again.
      if ((*refs)[i] >= count_) return fail("object reference out of range");
    }
    return true;
  }

  // The object at `index`, reached at nesting level `depth` (the top is 1).
  std::optional<Value> object(uint64_t index, uint64_t depth) {
    if (auto it = memo_.find(index); it != memo_.end()) {
      // A memoized value may now sit deeper than where it was first decoded, so its own depth is
      // added: depth 3 met at level 10 reaches level 12.
      if (depth - 1 + it->second.depth() > PropertyList::kMaxDepth) {
        fail("nesting too deep");
        return std::nullopt;
      }
      return it->second;
    }
    if (depth > PropertyList::kMaxDepth) {
      fail("nesting too deep");
      return std::nullopt;
    }
    // An index that is still being decoded and turns up again is its own ancestor. Siblings
    // sharing an object don't trip this, because the index is erased once its decoding ends.
    if (!onPath_.insert(index).second) {
      fail("reference cycle");
      return std::nullopt;
    }
    std::optional<Value> v = decode(index, depth);
    onPath_.erase(index);
    // Sharing can double the tree at each level: 30 arrays, each holding the previous one twice,
    // stand for about 2^30 leaves in a few hundred bytes. Testing each finished collection stops
    // this at the first level over the limit.
    if (v && v->isCollection() && v->treeSize() > weightLimit_) {
      fail("structure expands beyond the file");
      return std::nullopt;
    }
    // Only successes are stored; a failure ends the whole read.
    if (v) memo_.emplace(index, *v);
    return v;
  }

  // The marker's high nibble selects the kind and its low nibble gives a size, count or variant. A
  // case that breaks out of the switch lands on the common failure at the end. REQUIRES: index
  // below count_, as readTop() and readRefs() ensure.
  std::optional<Value> decode(uint64_t index, uint64_t depth) {
    uint64_t off = readBigEndian(&b_[tableAt_ + index * offsetSize_], offsetSize_);
    // Objects lie between the magic and the offset table. This also makes off + 1 at most
    // tableAt_, a valid start for inObjects().
    if (off < kMagicSize || off >= tableAt_) {
      fail("object offset out of range");
      return std::nullopt;
    }
    uint8_t marker = b_[off];
    uint8_t low = marker & 0xF;
    uint64_t pos = off + 1;
    switch (marker >> 4) {
      case 0x0:
        if (low == 0x0) return Value::null();
        if (low == 0x8) return Value(false);
        if (low == 0x9) return Value(true);
        break;
      case 0x1:
        return integer(low, pos);
      case 0x2:
        if (low == 2 && inObjects(pos, 4)) {
          // The low nibble is the power of two of the width, so 2 means a 4-byte float, which
          // widens to double without loss.
          return Value(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(&b_[pos], 4)))));
        }
        if (low == 3 && inObjects(pos, 8)) return Value(std::bit_cast<double>(readBigEndian(&b_[pos], 8)));
        break;
      case 0x3:
        if (low == 3 && inObjects(pos, 8)) {
          return Value(Date(std::bit_cast<double>(readBigEndian(&b_[pos], 8))));
        }
        break;
      case 0x4: {
        uint64_t n;
        if (!readLength(low, &pos, &n)) return std::nullopt;
        // For an empty object pos may equal tableAt_. Indexing there is still within the span,
        // since the trailer lies behind the object area.
        if (!inObjects(pos, n)) break;
        return Value::data(&b_[pos], n);
      }
      case 0x5: {
        uint64_t n;
        if (!readLength(low, &pos, &n)) return std::nullopt;
        if (!inObjects(pos, n)) break;
        const uint8_t* p = &b_[pos];
        // This kind holds ASCII only; a byte with the high bit set means damage, not UTF-8.
        if (std::any_of(p, p + n, [](uint8_t c) { return c >= 0x80; })) break;
        return Value(std::string(reinterpret_cast<const char*>(p), n));
      }
      case 0x6: {
        uint64_t n;
        if (!readLength(low, &pos, &n)) return std::nullopt;
        // n counts 16-bit units, not bytes. The first test keeps 2 * n from wrapping.
        if (n > tableAt_ / 2 || !inObjects(pos, 2 * n)) break;
        std::u16string units(n, u'\0');
        for (uint64_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(readBigEndian(&b_[pos + 2 * i], 2));
        return Value(utf16ToUtf8(units));
      }
      case 0x8:
        // The low nibble is the width less one: 0x80 has one byte, 0x81 two, and 0x87 the full
        // eight.
        if (low < 8 && inObjects(pos, low + 1u)) return PropertyList::uid(readBigEndian(&b_[pos], low + 1u));
        break;
      case 0xA:
        return array(low, pos, depth);
      case 0xD:
        return dictionary(low, pos, depth);
      default:
        break;
    }
    fail("damaged or unsupported object");
    return std::nullopt;
  }

  std::optional<Value> integer(uint8_t low, uint64_t pos) {
    if (low <= 3) {
      size_t width = size_t{1} << low;
      if (!inObjects(pos, width)) {
        fail("truncated integer");
        return std::nullopt;
      }
      // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
      return Value(static_cast<int64_t>(readBigEndian(&b_[pos], width)));
    }
    if (low == 4 && inObjects(pos, 16)) {
      // A 16-byte integer is accepted only if its value fits in 64 bits. A high half of zero means
      // an unsigned value; a high half of all ones with the low half's top bit set is a
      // sign-extended negative.
      uint64_t hi = readBigEndian(&b_[pos], 8), lo = readBigEndian(&b_[pos + 8], 8);
      if (hi == 0)
        return lo > uint64_t(std::numeric_limits<int64_t>::max()) ? Value(lo) : Value(static_cast<int64_t>(lo));
      if (hi == ~uint64_t{0} && (lo >> 63)) return Value(static_cast<int64_t>(lo));
    }
    fail("damaged or unsupported integer");
    return std::nullopt;
  }

  std::optional<Value> array(uint8_t low, uint64_t pos, uint64_t depth) {
    uint64_t n;
    std::vector<uint64_t> refs;
    if (!readLength(low, &pos, &n) || !readRefs(pos, n, &refs)) return std::nullopt;
    ValueArray items;
    // Reserving is bounded by the file, since readRefs() has matched the count against the bytes
    // present.
    items.reserve(refs.size());
    for (uint64_t r : refs) {
      std::optional<Value> v = object(r, depth + 1);
      if (!v) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value::array(std::move(items));
  }

  std::optional<Value> dictionary(uint8_t low, uint64_t pos, uint64_t depth) {
    uint64_t n;
    std::vector<uint64_t> refs;
    // n above half the range would make 2 * n wrap. That test sets no text, so read() falls back
    // on its general message.
    if (!readLength(low, &pos, &n) || n > std::numeric_limits<uint64_t>::max() / 2 || !readRefs(pos, 2 * n, &refs)) {
      return std::nullopt;
    }
    ValueDictionary items;
    items.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
      // All the keys come first, then all the values: with n = 3, entry 0 uses references 0 and 3.
      std::optional<Value> key = object(refs[i], depth + 1);
      if (!key) return std::nullopt;
      if (!key->isText()) {
        fail("dictionary key is not a string");
        return std::nullopt;
      }
      std::optional<Value> v = object(refs[n + i], depth + 1);
      if (!v) return std::nullopt;
      // If a key occurs twice, the later entry wins, as in the XML reader.
      items.insert_or_assign(std::move(*key), std::move(*v));
    }
    return Value::dictionary(std::move(items));
  }

  std::span<const uint8_t> b_;
  uint8_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, tableAt_ = 0, weightLimit_ = 0;
  std::unordered_map<uint64_t, Value> memo_;  // the objects decoded so far
  std::unordered_set<uint64_t> onPath_;       // the objects being decoded
  std::string error_;
};

// Writes the binary form: objects in pre-order (the root first), equal scalars once, a
// collection shared by several parents once, dictionary keys in byte order so equal
// values give equal bytes. References are as wide as the object count needs and offsets
// as wide as the offset table's own position, as strict readers demand.
class BinaryWriter {
 public:
  // Works in two passes because widths depend on totals: add() first collects the objects, then
  // their number fixes the reference width and the bytes laid out fix the offset width. 300
  // objects need 2-byte references, and a table at 70000 needs 4-byte offsets.
  std::optional<Bytes> write(const Value& root, std::string* error) {
    // Depth is tested before add() runs, since add() recurses once per nesting level.
    std::optional<uint64_t> top = root.depth() > PropertyList::kMaxDepth ? failWith("nesting too deep") : add(root);
    if (!top) {
      setError(error, error_);
      return std::nullopt;
    }
    // Goes by the count, not the highest index: 256 objects take 2-byte references although index
    // 255 would fit in one.
    size_t refSize = widthFor(objects_.size());
    std::string out(kMagic, kMagicSize);
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const Obj& o : objects_) {
      offsets.push_back(out.size());
      out += o.head;
      for (uint64_t r : o.refs) appendBigEndian(out, r, refSize);
    }
    uint64_t tableAt = out.size();
    size_t offsetSize = widthFor(tableAt);
    for (uint64_t off : offsets) appendBigEndian(out, off, offsetSize);
    // From here on it is the trailer: 6 zero bytes, 2 widths and three 8-byte numbers make the 32
    // bytes readTop() expects.
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize));
    appendBigEndian(out, objects_.size(), 8);
    appendBigEndian(out, *top, 8);
    appendBigEndian(out, tableAt, 8);
    // Shared collections are written once, but a reader counts them each time: what a
    // reader would refuse as expanding beyond the file is refused here.
    if (root.treeSize() > PropertyList::expansionLimit(out.size()) || out.size() > PropertyList::kMaxFileBytes) {
      setError(error, "the value expands beyond what a reader takes");
      return std::nullopt;
    }
    return Bytes(out.begin(), out.end());
  }

 private:
  struct Obj {
    std::string head;            // marker, length and scalar bytes
    std::vector<uint64_t> refs;  // of a collection
  };

  // Answers nullopt in the type add() uses, so a failure can be returned straight up the
  // recursion.
  std::optional<uint64_t> failWith(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return std::nullopt;
  }

  // 15 in the low nibble announces a separate length, so only counts up to 14 fit in the marker.
  // For a text, 14 gives the byte 5E, while 15 gives 5F 10 0F.
  static void appendMarker(std::string& out, uint8_t high, uint64_t count) {
    if (count < 15) {
      out.push_back(static_cast<char>((high << 4) | count));
      return;
    }
    out.push_back(static_cast<char>((high << 4) | 0xF));
    appendInteger(out, static_cast<int64_t>(count));
  }

  static void appendInteger(std::string& out, int64_t v) {
    // Shorter integers are read as unsigned, so a negative one always takes 8 bytes: -1 is 13
    // followed by eight FF bytes, while 200 is just 10 C8.
    size_t width = v < 0 ? 8 : widthFor(static_cast<uint64_t>(v));
    // The width is a power of two, so its trailing zero bits are its exponent: 1, 2, 4, 8 give 0,
    // 1, 2, 3.
    out.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, static_cast<uint64_t>(v), width);
  }

  std::optional<uint64_t> scalar(std::string head) {
    // The key is the full encoding with its marker, so true and the integer 1 stay apart while
    // equal scalars share an object. try_emplace copies head here, which leaves it intact for the
    // move below.
    auto [it, inserted] = scalars_.try_emplace(head, objects_.size());
    if (inserted) objects_.push_back({std::move(head), {}});
    return it->second;
  }

  // Answers the index under which v can be referenced, adding it and whatever it contains if
  // needed. The objects stay in memory until write() lays them out.
  std::optional<uint64_t> add(const Value& v) {
    std::string head;
    uint64_t uid;
    // Must come before the switch: a uid is a dictionary in the tree and would otherwise be
    // written as one.
    if (PropertyList::isUid(v, &uid)) {
      size_t width = widthFor(uid);
      head.push_back(static_cast<char>(0x80 | (width - 1)));
      appendBigEndian(head, uid, width);
      return scalar(std::move(head));
    }
    switch (v.kind()) {
      case Value::Kind::Bool:
        return scalar(v.boolValue() ? "\x09" : "\x08");
      case Value::Kind::Int:
        appendInteger(head, v.longLongValue());
        return scalar(std::move(head));
      case Value::Kind::UInt: {
        uint64_t u = v.unsignedLongLongValue();
        // A value that fits the signed range is encoded just like a signed integer and so shares
        // its object. Above that, 8 bytes would read back as negative, hence the 16-byte form with
        // a zero high half.
        if (u <= uint64_t(std::numeric_limits<int64_t>::max())) {
          appendInteger(head, static_cast<int64_t>(u));
        } else {
          head.push_back('\x14');
          appendBigEndian(head, 0, 8);
          appendBigEndian(head, u, 8);
        }
        return scalar(std::move(head));
      }
      case Value::Kind::Double:
        head.push_back('\x23');
        // The bit pattern is stored, so 0.0 and -0.0 remain two different objects.
        appendBigEndian(head, std::bit_cast<uint64_t>(v.doubleValue()), 8);
        return scalar(std::move(head));
      case Value::Kind::Date:
        head.push_back('\x33');
        appendBigEndian(head, std::bit_cast<uint64_t>(v.date().timeIntervalSinceReferenceDate()), 8);
        return scalar(std::move(head));
      case Value::Kind::Data:
        appendMarker(head, 0x4, v.bytes().size());
        head.append(v.bytes().begin(), v.bytes().end());
        return scalar(std::move(head));
      case Value::Kind::Text: {
        const std::string& s = v.text();
        if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) {
          appendMarker(head, 0x5, s.size());
          head += s;
        } else {
          // The length counts UTF-16 units: a character beyond U+FFFF counts as two, whatever its
          // length in UTF-8.
          std::u16string units = utf8ToUtf16(s);
          appendMarker(head, 0x6, units.size());
          for (char16_t u : units) appendBigEndian(head, u, 2);
        }
        return scalar(std::move(head));
      }
      case Value::Kind::Array: {
        // Looks up the storage address, not the content: two equal arrays built separately are
        // both written.
        if (auto it = shared_.find(v.arrayIf()); it != shared_.end()) return it->second;
        uint64_t index = objects_.size();
        // Claims the slot before the members are added, which puts parents ahead of their children
        // and the root at 0. The slot is reached by index afterwards, because adding members can
        // reallocate objects_ and would leave a reference dangling.
        objects_.emplace_back();
        std::vector<uint64_t> refs;
        refs.reserve(v.count());
        for (const Value& item : v.arrayValue()) {
          std::optional<uint64_t> r = add(item);
          if (!r) return std::nullopt;
          refs.push_back(*r);
        }
        appendMarker(objects_[index].head, 0xA, refs.size());
        objects_[index].refs = std::move(refs);
        shared_.emplace(v.arrayIf(), index);
        return index;
      }
      case Value::Kind::Dictionary: {
        if (auto it = shared_.find(v.dictionaryIf()); it != shared_.end()) return it->second;
        std::vector<std::pair<const Value*, const Value*>> entries;
        for (const auto& [key, item] : v.dictionaryValue()) {
          if (!key.isText()) return failWith("dictionary key is not a string");
          entries.emplace_back(&key, &item);
        }
        // Sorted before anything is added, so neither the indexes nor the bytes depend on the hash
        // table's order.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first->text() < b.first->text(); });
        uint64_t index = objects_.size();
        objects_.emplace_back();
        std::vector<uint64_t> keys, values;
        for (const auto& [key, item] : entries) {
          std::optional<uint64_t> k = add(*key);
          std::optional<uint64_t> r = k ? add(*item) : std::nullopt;
          if (!r) return std::nullopt;
          // Both lists grow together, so position i in each belongs to the same entry.
          keys.push_back(*k);
          values.push_back(*r);
        }
        // The count is the number of entries and has to be taken before the values are appended:
        // two entries give the count 2 but four references.
        appendMarker(objects_[index].head, 0xD, keys.size());
        keys.insert(keys.end(), values.begin(), values.end());
        objects_[index].refs = std::move(keys);
        shared_.emplace(v.dictionaryIf(), index);
        return index;
      }
      default:
        return failWith("a " +
                        std::string(v.isNil()    ? "nil"
                                    : v.isNull() ? "null"
                                    : v.isSet()  ? "set"
                                                 : "object") +
                        " value has no property-list form");
    }
  }

  // An object's position here is the number that references to it carry.
  std::vector<Obj> objects_;
  // Encoded scalar to object index.
  std::unordered_map<std::string, uint64_t> scalars_;
  std::unordered_map<const void*, uint64_t> shared_;  // collections written, by storage
  std::string error_;
};

// --- XML texts of numbers, dates and data ----------------------------------------------------

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only the characters of a, and only ASCII letters, whatever the locale. b must already be
// in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x + 32 : x) == y; });
}

// A decimal integer, optionally signed, within the signed or unsigned 64-bit range.
std::optional<Value> parseInteger(std::string_view text) {
  std::string_view s = trimmed(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits only after one sign, so "+-5" and "-" are refused before from_chars sees them.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // A number beyond the unsigned 64-bit range is reported in ec and refused, not clipped.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!negative) {
    // Values up to the signed maximum become signed, larger ones unsigned, matching what the
    // binary reader gives.
    if (magnitude <= uint64_t(std::numeric_limits<int64_t>::max())) return Value(static_cast<int64_t>(magnitude));
    return Value(magnitude);
  }
  // The lowest signed value has the magnitude 2^63, one more than the highest. Negating in
  // unsigned arithmetic avoids signed overflow for exactly that value.
  if (magnitude > uint64_t{1} << 63) return std::nullopt;
  return Value(static_cast<int64_t>(0 - magnitude));
}

// A decimal real (with an optional exponent), or nan, inf or infinity with a sign.
std::optional<Value> parseReal(std::string_view text) {
  std::string_view s = trimmed(text);
  std::string_view word = s;
  bool negative = !word.empty() && word.front() == '-';
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  if (equalsIgnoringCase(word, "nan")) return Value(std::numeric_limits<double>::quiet_NaN());
  if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
    return Value(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  // After the sign there must be a digit or a point. This refuses "+-5", which would pass as -5
  // once the plus is removed below.
  if (word.empty() || !((word.front() >= '0' && word.front() <= '9') || word.front() == '.')) return std::nullopt;
  // from_chars accepts a minus but not a plus.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  // The whole text must be used up: "0x10" stops after the 0 and is refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return Value(d);
}

// The shortest text that reads back to the same double.
std::string realText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // to_chars writes no terminating NUL, so the end comes from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// Dates as "YYYY-MM-DDTHH:MM:SSZ" (GMT), years 0001 to 9999, whole seconds.
constexpr int64_t kFirstDateUnix = -62135596800;  // 0001-01-01T00:00:00Z
constexpr int64_t kLastDateUnix = 253402300799;   // 9999-12-31T23:59:59Z

std::optional<std::string> dateText(Date date) {
  // Rounds down on both sides of 1970: half a second before the epoch becomes -1, the last second
  // of 1969.
  double unix = std::floor(date.timeIntervalSince1970());
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // as well. It also makes the cast to an integer below well defined.
  if (!(unix >= static_cast<double>(kFirstDateUnix) && unix <= static_cast<double>(kLastDateUnix))) {
    return std::nullopt;
  }
  using namespace std::chrono;
  auto secs = static_cast<int64_t>(unix);
  // Integer division rounds towards zero, but days must round down. For -1 this gives (1 + 86399)
  // / 86400 = 1, so day -1, and rest is 86399, that is 23:59:59.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rest = secs - days * 86400;
  year_month_day ymd{sys_days{std::chrono::days{days}}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return std::string(buf);
}

std::optional<Value> parseDate(std::string_view text) {
  std::string_view s = trimmed(text);
  // A "d" stands for any digit, and other characters must match exactly. This leaves no room for
  // fractions of a second or other time zones.
  static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
  if (s.size() != sizeof kShape - 1) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return std::nullopt;
  }
  // Needs no checks of its own, since the loop above has proved that these positions hold digits.
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  using namespace std::chrono;
  int y = number(0, 4), hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  year_month_day ymd{year{y}, month{static_cast<unsigned>(number(5, 2))}, day{static_cast<unsigned>(number(8, 2))}};
  // ok() knows the calendar and refuses a month 13 or a 30 February. Second 60 and the year 0 are
  // refused here.
  if (y < 1 || !ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Days since 1970 times 86400 plus the time of day: 1970-01-02T00:00:01Z gives 86401.
  int64_t unix = int64_t{sys_days{ymd}.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
  return Value(Date::fromUnix(static_cast<double>(unix)));
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Answers the character's position in kBase64, or -1 for any other character, "=" included.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 with white space anywhere and at most two "=" at the end (padding optional);
// any other character, or a lone last digit, is refused.
std::optional<Value> parseData(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int digits = 0, padding = 0;
  for (char c : text) {
    if (isXmlSpace(c)) continue;
    if (c == '=') {
      if (++padding > 2) return std::nullopt;
      continue;
    }
    int d = base64Digit(c);
    // Once padding has begun, another digit is an error, so "=" can only stand at the end.
    if (d < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(d);
    // Four digits of 6 bits make 24 bits, or three whole bytes; the casts keep the low 8 bits of
    // each shift.
    if (++digits % 4 == 0) {
      out.push_back(static_cast<uint8_t>(bits >> 16));
      out.push_back(static_cast<uint8_t>(bits >> 8));
      out.push_back(static_cast<uint8_t>(bits));
      bits = 0;
    }
  }
  int left = digits % 4;
  // A lone digit carries only 6 bits, less than a byte. Padding, if present, must complete the
  // group: two digits take two "=", three take one, and a full group takes none.
  if (left == 1 || (padding && left + padding != 4)) return std::nullopt;
  // Two digits hold 12 bits and three hold 18; the first byte is their top 8. For "TQ" the bits
  // are 1232, and 1232 >> 4 is 77, the byte for "M".
  if (left >= 2) out.push_back(static_cast<uint8_t>(bits >> (6 * left - 8)));
  if (left == 3) out.push_back(static_cast<uint8_t>(bits >> 2));
  return Value::data(std::move(out));
}

// --- XML form: reading ------------------------------------------------------------------------

// Reads the XML form through expat, which streams and decodes the declared encoding
// (UTF-8 with or without a byte-order mark, UTF-16 either way round). The grammar is ours:
// <plist> holding one value (or a value as the document element), <array>, <dict> of
// <key> and value pairs, <string>, <integer> (decimal), <real>, <date>, <data>, <true/>,
// <false/>. The value is built on an explicit stack, so time and memory are linear and
// depth is the real nesting of elements. A document type with an internal subset (and so
// any entity declaration) is refused, as is anything but comments and white space after
// the document element.
class XmlReader {
 public:
  Value read(std::span<const uint8_t> bytes, std::string* error) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
      setError(error, "out of memory");
      return {};
    }
    parser_ = parser;
    // Hands this object to the static callbacks, which get it back through self().
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetEntityDeclHandler(parser, onEntity);
    XML_SetSkippedEntityHandler(parser, onSkippedEntity);
    XML_SetProcessingInstructionHandler(parser, onInstruction);
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    bool ok = true;
    do {
      // expat takes the length as an int, so large input goes in pieces of at most 2^30 bytes. The
      // loop body runs at least once, so empty input also gets its final call and is reported as
      // an error.
      int n = static_cast<int>(std::min<size_t>(left, size_t{1} << 30));
      left -= static_cast<size_t>(n);
      ok = XML_Parse(parser, p, n, left == 0) == XML_STATUS_OK;
      p += n;
    } while (ok && left > 0);
    // When a handler stopped the parse, its own message is already set and says more than expat's
    // text about the abort.
    if (!ok && error_.empty()) {
      error_ = std::string("not a property list: ") + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
               std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    if (error_.empty() && !root_) error_ = "no value";
    if (!error_.empty()) {
      setError(error, error_);
      return {};
    }
    return *root_;
  }

 private:
  enum class Tag { Plist, Array, Dict, Key, String, Integer, Real, Date, Data, True, False };

  // An element whose end tag has not come yet. The tag decides which of the other fields are in
  // use.
  struct Open {
    Tag tag;
    ValueArray items;           // an array's members
    ValueDictionary entries;    // a dictionary's entries
    std::optional<Value> key;   // a dictionary's key waiting for its value
    std::optional<Value> held;  // the value of <plist>
    std::string text;           // a leaf's characters
  };

  static bool isLeaf(Tag t) { return t != Tag::Plist && t != Tag::Array && t != Tag::Dict; }

  static std::optional<Tag> tagNamed(std::string_view name) {
    static const std::pair<const char*, Tag> kTags[] = {
        {"plist", Tag::Plist},   {"array", Tag::Array},     {"dict", Tag::Dict},   {"key", Tag::Key},
        {"string", Tag::String}, {"integer", Tag::Integer}, {"real", Tag::Real},   {"date", Tag::Date},
        {"data", Tag::Data},     {"true", Tag::True},       {"false", Tag::False},
    };
    for (const auto& [n, t] : kTags) {
      if (name == n) return t;
    }
    return std::nullopt;
  }

  // Stops the parse for good. expat may still deliver some callbacks after this, which is why
  // start(), text() and end() test error_ first.
  void fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    XML_StopParser(parser_, XML_FALSE);
  }

  static XmlReader& self(void* p) { return *static_cast<XmlReader*>(p); }

  static void XMLCALL onStart(void* p, const XML_Char* name, const XML_Char**) { self(p).start(name); }
  static void XMLCALL onEnd(void* p, const XML_Char*) { self(p).end(); }
  static void XMLCALL onText(void* p, const XML_Char* s, int n) { self(p).text(std::string_view(s, n)); }
  static void XMLCALL onDoctype(void* p, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
    // A plain document type that only names an external definition passes.
    if (internalSubset) self(p).fail("a document type with declarations");
  }
  static void XMLCALL onEntity(void* p, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                               const XML_Char*, const XML_Char*) {
    self(p).fail("an entity declaration");
  }
  // A reference to an entity nobody declared, which expat would leave out of the text when
  // the document names an external type definition.
  static void XMLCALL onSkippedEntity(void* p, const XML_Char*, int) { self(p).fail("an undeclared entity"); }
  // Before the end of the document element such instructions are simply ignored.
  static void XMLCALL onInstruction(void* p, const XML_Char*, const XML_Char*) {
    if (self(p).ended_) self(p).fail("a processing instruction after the property list");
  }

  // Checks that the element may stand here before pushing it. end() leans on this: a key has a
  // dictionary around it, a dictionary value has its key waiting, and <plist> has room for its one
  // value.
  void start(std::string_view name) {
    if (!error_.empty()) return;
    std::optional<Tag> tag = tagNamed(name);
    if (!tag) return fail("unknown element <" + std::string(name) + ">");
    if (stack_.empty()) {
      if (root_) return fail("more than one value");
      if (*tag == Tag::Key) return fail("a key outside a dictionary");
    } else {
      Open& parent = stack_.back();
      if (isLeaf(parent.tag)) return fail("an element inside a leaf");
      if (*tag == Tag::Plist) return fail("<plist> inside a value");
      if (*tag == Tag::Key) {
        if (parent.tag != Tag::Dict) return fail("a key outside a dictionary");
        if (parent.key) return fail("a key without a value");
      } else if (parent.tag == Tag::Dict && !parent.key) {
        return fail("a value without a key");
      } else if (parent.tag == Tag::Plist && parent.held) {
        return fail("more than one value");
      }
    }
    // <plist> is a wrapper and doesn't count. For a <string> in an <array> in <plist> this gives 2
    // + 1 - 1 = 2, the same level the binary reader would count.
    size_t nesting = stack_.size() + 1 - (!stack_.empty() && stack_.front().tag == Tag::Plist ? 1 : 0);
    if (*tag != Tag::Plist && nesting > static_cast<size_t>(PropertyList::kMaxDepth)) return fail("nesting too deep");
    stack_.push_back(Open{*tag, {}, {}, {}, {}, {}});
  }

  void text(std::string_view s) {
    if (!error_.empty() || stack_.empty()) return;
    Open& top = stack_.back();
    if (isLeaf(top.tag)) {
      // expat may deliver one run of characters in several calls, so the pieces are joined here
      // and interpreted in end().
      top.text.append(s);
    } else if (!std::all_of(s.begin(), s.end(), isXmlSpace)) {
      fail("text between elements");
    }
  }

  void end() {
    if (!error_.empty()) return;
    // Moved out and popped first, so that the top of the stack is now the parent that receives the
    // finished value.
    Open open = std::move(stack_.back());
    stack_.pop_back();
    std::optional<Value> v;
    switch (open.tag) {
      case Tag::Plist:
        if (!open.held) return fail("an empty <plist>");
        v = std::move(open.held);
        break;
      case Tag::Array:
        v = Value::array(std::move(open.items));
        break;
      case Tag::Dict:
        if (open.key) return fail("a key without a value");
        v = Value::dictionary(std::move(open.entries));
        break;
      case Tag::Key:
        // The stack can't be empty, because start() admits a key only inside a dictionary. The
        // text is kept as it is, spaces included.
        stack_.back().key = Value(std::move(open.text));
        return;
      case Tag::String:
        v = Value(std::move(open.text));
        break;
      case Tag::Integer:
        if (!(v = parseInteger(open.text))) return fail("a bad integer");
        break;
      case Tag::Real:
        if (!(v = parseReal(open.text))) return fail("a bad real");
        break;
      case Tag::Date:
        if (!(v = parseDate(open.text))) return fail("a bad date");
        break;
      case Tag::Data:
        if (!(v = parseData(open.text))) return fail("bad data");
        break;
      case Tag::True:
      case Tag::False:
        // Both <true/> and <true> </true> are accepted.
        if (!trimmed(open.text).empty()) return fail("text in a boolean");
        v = Value(open.tag == Tag::True);
        break;
    }
    // The document element has closed, so v is the result, whether it was wrapped in <plist> or
    // not.
    if (stack_.empty()) {
      root_ = std::move(v);
      ended_ = true;
      return;
    }
    Open& parent = stack_.back();
    switch (parent.tag) {
      case Tag::Plist:
        parent.held = std::move(v);
        break;
      case Tag::Array:
        parent.items.push_back(std::move(*v));
        break;
      default:  // a dictionary with its key: start() saw to that
        // A repeated key replaces the earlier value. Resetting the key afterwards is what lets
        // start() demand a new one before the next value.
        parent.entries.insert_or_assign(std::move(*parent.key), std::move(*v));
        parent.key.reset();
        break;
    }
  }

  XML_Parser parser_ = nullptr;
  std::vector<Open> stack_;
  std::optional<Value> root_;
  bool ended_ = false;  // the document element is closed
  std::string error_;
};

// --- XML form: writing ------------------------------------------------------------------------

// Writes the XML form, tab-indented, keys in byte order. Texts must be UTF-8 of characters
// XML 1.0 carries (no NUL, no C0 control but tab, line feed and carriage return, which is
// written as a reference so that it reads back); dates must lie in years 0001-9999.
class XmlWriter {
 public:
  std::optional<Bytes> write(const Value& root, std::string* error) {
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // Tested before value() runs, because value() recurses once per level.
    if (root.depth() > PropertyList::kMaxDepth) {
      error_ = "nesting too deep";
    } else if (root.treeSize() > PropertyList::kMaxFileBytes) {  // every value takes more than a byte
      // XML has no way to share, so a collection with several parents is written out in full each
      // time. Testing the tree size up front avoids building an enormous text from a small value.
      error_ = "the value is larger than a reader takes";
    } else if (value(root, 0) && out_.size() > PropertyList::kMaxFileBytes) {
      error_ = "the value is larger than a reader takes";
    }
    if (!error_.empty()) {
      setError(error, error_);
      return std::nullopt;
    }
    out_ += "</plist>\n";
    return Bytes(out_.begin(), out_.end());
  }

 private:
  // As in the binary writer, the first reason stays; later ones come from unwinding.
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  void indent(int level) { out_.append(static_cast<size_t>(level), '\t'); }

  // Appends the text escaped; NO for a text XML cannot carry.
  bool escaped(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        // XML 1.0 has no form for these characters, not even as a reference, so the value is
        // refused rather than altered.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return fail("a text with a control character");
        switch (c) {
          case '&':
            out_ += "&amp;";
            break;
          case '<':
            out_ += "&lt;";
            break;
          case '>':
            out_ += "&gt;";
            break;
          case '\r':
            out_ += "&#13;";
            break;
          default:
            out_.push_back(static_cast<char>(c));
        }
        ++i;
        continue;
      }
      // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
      // continuation byte or anything from 0xF8 up gives 0 and is refused.
      size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return fail("a text that is not UTF-8");
      // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four. For C3 A9 that is 3, and (3 << 6) | 0x29 makes U+00E9.
      char32_t cp = c & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 2) return fail("a text that is not UTF-8");
        cp = (cp << 6) | (t & 0x3F);
      }
      // The smallest code point allowed for each length, which rules out overlong forms: C0 AF
      // decodes to 0x2F, below 0x80, and is refused. Surrogates are refused along with them, since
      // UTF-8 must not encode them.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("a text that is not UTF-8");
      if (cp == 0xFFFE || cp == 0xFFFF) return fail("a text with a non-character");
      out_.append(s, i, n);
      i += n;
    }
    return true;
  }

  // Writes content without escaping, so it suits only generated texts such as numbers and dates.
  // Anything from the user goes through textLeaf().
  void leaf(int level, const char* tag, const std::string& content) {
    indent(level);
    out_ += '<';
    out_ += tag;
    out_ += '>';
    out_ += content;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }

  bool textLeaf(int level, const char* tag, const std::string& s) {
    indent(level);
    out_ += '<';
    out_ += tag;
    out_ += '>';
    // A failure leaves half an element in out_; write() then discards the whole text.
    if (!escaped(s)) return false;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    return true;
  }

  // Appends v at the given tab level and answers NO once something cannot be expressed, which ends
  // the recursion.
  bool value(const Value& v, int level) {
    switch (v.kind()) {
      case Value::Kind::Bool:
        indent(level);
        out_ += v.boolValue() ? "<true/>\n" : "<false/>\n";
        return true;
      case Value::Kind::Int:
      case Value::Kind::UInt:
        leaf(level, "integer", v.stringValue());
        return true;
      case Value::Kind::Double:
        leaf(level, "real", realText(v.doubleValue()));
        return true;
      case Value::Kind::Date: {
        std::optional<std::string> text = dateText(v.date());
        if (!text) return fail("a date outside the years 0001-9999");
        leaf(level, "date", *text);
        return true;
      }
      case Value::Kind::Text:
        return textLeaf(level, "string", v.text());
      case Value::Kind::Data:
        data(v.bytes(), level);
        return true;
      case Value::Kind::Array: {
        indent(level);
        if (v.count() == 0) {
          out_ += "<array/>\n";
          return true;
        }
        out_ += "<array>\n";
        for (const Value& item : v.arrayValue()) {
          if (!value(item, level + 1)) return false;
        }
        indent(level);
        out_ += "</array>\n";
        return true;
      }
      case Value::Kind::Dictionary: {
        // Holds pointers to the entries so that sorting moves no keys or values.
        std::vector<std::pair<const Value*, const Value*>> entries;
        for (const auto& [key, item] : v.dictionaryValue()) {
          if (!key.isText()) return fail("dictionary key is not a string");
          entries.emplace_back(&key, &item);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first->text() < b.first->text(); });
        indent(level);
        if (entries.empty()) {
          out_ += "<dict/>\n";
          return true;
        }
        out_ += "<dict>\n";
        for (const auto& [key, item] : entries) {
          if (!textLeaf(level + 1, "key", key->text()) || !value(*item, level + 1)) return false;
        }
        indent(level);
        out_ += "</dict>\n";
        return true;
      }
      default:
        return fail("a " +
                    std::string(v.isNil()    ? "nil"
                                : v.isNull() ? "null"
                                : v.isSet()  ? "set"
                                             : "object") +
                    " value has no property-list form");
    }
  }

  void data(const Bytes& b, int level) {
    indent(level);
    out_ += "<data>\n";
    std::string line;
    for (size_t i = 0; i < b.size(); i += 3) {
      // Packs up to three bytes into 24 bits from the top; missing ones stay zero. A single byte
      // 77 gives the digits 19 and 16 and then "==", that is "TQ==", which parseData() turns back
      // into 77.
      uint32_t bits = uint32_t{b[i]} << 16;
      if (i + 1 < b.size()) bits |= uint32_t{b[i + 1]} << 8;
      if (i + 2 < b.size()) bits |= b[i + 2];
      line += kBase64[bits >> 18];
      line += kBase64[(bits >> 12) & 63];
      line += i + 1 < b.size() ? kBase64[(bits >> 6) & 63] : '=';
      line += i + 2 < b.size() ? kBase64[bits & 63] : '=';
      // 68 characters are 17 groups, or 51 bytes. The second test writes out a shorter last line;
      // empty data gets no line at all.
      if (line.size() == 68 || i + 3 >= b.size()) {
        indent(level);
        out_ += line;
        out_ += '\n';
        line.clear();
      }
    }
    indent(level);
    out_ += "</data>\n";
  }

  std::string out_;
  std::string error_;
};

}  // namespace

Value PropertyList::read(std::span<const uint8_t> bytes, Format* format, std::string* error) {
  // Compares only "bplist", not the version digits after it. A file with other digits thus goes to
  // the binary reader, which refuses it by name instead of reporting an XML syntax error.
  bool binary = bytes.size() >= kMagicSize && std::memcmp(bytes.data(), "bplist", 6) == 0;
  // Set before parsing, so the caller learns the form even when reading fails.
  if (format) *format = binary ? Format::Binary : Format::Xml;
  return binary ? BinaryReader(bytes).read(error) : XmlReader().read(bytes, error);
}

Value PropertyList::readFile(const std::string& path, Format* format, std::string* error) {
  std::optional<Bytes> bytes = detail::readWholeFile(path, kMaxFileBytes);
  // On this path format is left untouched, as no bytes were seen to tell the form from.
  if (!bytes) {
    setError(error, "cannot read " + path);
    return {};
  }
  return read(*bytes, format, error);
}

std::optional<Bytes> PropertyList::write(const Value& value, Format format, std::string* error) {
  // Each call uses a new writer, because the objects, the text and the error pile up inside it.
  return format == Format::Binary ? BinaryWriter().write(value, error) : XmlWriter().write(value, error);
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Format format, std::string* error) {
  std::optional<Bytes> bytes = write(value, format, error);
  // A value that can't be written is found out here, before the file at path is touched.
  if (!bytes) return false;
  if (!detail::writeFileAtomically(path, *bytes)) {
    setError(error, "cannot write " + path);
    return false;
  }
  return true;
}

uint64_t PropertyList::expansionLimit(uint64_t storedSize) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Stops at the highest number instead of wrapping: a wrapped product would give a huge input a
  // tiny limit.
  if (storedSize > (kMax - kExpansionAllowance) / kExpansionFactor) return kMax;
  return kExpansionFactor * storedSize + kExpansionAllowance;
}

Value PropertyList::uid(uint64_t uid) { return Value::dictionary({{kUidKey, Value(uid)}}); }

// Recognizes a dictionary with exactly one entry, the uid key with a non-negative integer. An
// ordinary dictionary of that shape is taken for a uid too. The uid pointer may be null and is
// written only on success.
bool PropertyList::isUid(const Value& v, uint64_t* uid) {
  const ValueDictionary* d = v.dictionaryIf();
  if (!d || d->size() != 1) return false;
  auto it = d->find(Value(kUidKey));
  if (it == d->end() || !it->second.isInteger()) return false;
  // Both integer kinds must be accepted, since parseInteger() answers a signed one whenever the
  // number fits. Only a signed one can be negative.
  if (it->second.kind() == Value::Kind::Int && it->second.longLongValue() < 0) return false;
  if (uid) *uid = it->second.unsignedLongLongValue();
  return true;
}

}  // namespace platform
