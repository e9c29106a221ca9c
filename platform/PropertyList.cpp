#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Utf16.h"

namespace platform {

namespace {

constexpr char kMagic[] = "bplist00";
constexpr size_t kMagicSize = 8;
constexpr size_t kTrailerSize = 32;
constexpr const char* kUidKey = "CF$UID";

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

uint64_t readBigEndian(const uint8_t* p, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

void appendBigEndian(std::string& out, uint64_t v, size_t width) {
  for (size_t i = width; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Smallest of 1, 2, 4 and 8 bytes that holds v.
size_t widthFor(uint64_t v) {
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF) return 2;
  if (v <= 0xFFFFFFFF) return 4;
  return 8;
}

// Reads the binary form. Every offset, length and reference is checked against the
// file; objects are decoded once each (shared references share the Value); the
// expanded size of the tree is bounded by a multiple of the file size, so a structure
// that shares containers to blow up exponentially is refused.
class BinaryReader {
 public:
  explicit BinaryReader(std::span<const uint8_t> bytes) : b_(bytes) {}

  Value read(std::string* error) {
    Value v = readTop();
    if (v.isNil()) setError(error, error_.empty() ? "damaged binary property list" : error_);
    return v;
  }

 private:
  bool fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  Value readTop() {
    if (b_.size() < kMagicSize + kTrailerSize || std::memcmp(b_.data(), kMagic, kMagicSize) != 0) {
      fail("not a binary property list");
      return {};
    }
    const uint8_t* t = b_.data() + b_.size() - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    count_ = readBigEndian(t + 8, 8);
    uint64_t top = readBigEndian(t + 16, 8);
    tableAt_ = readBigEndian(t + 24, 8);
    uint64_t tableEnd = b_.size() - kTrailerSize;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 || top >= count_ ||
        tableAt_ < kMagicSize || tableAt_ > tableEnd || count_ > (tableEnd - tableAt_) / offsetSize_) {
      fail("damaged binary property list trailer");
      return {};
    }
    state_.assign(count_, 0);
    memo_.resize(count_);
    weight_.assign(count_, 0);
    weightLimit_ = 4 * static_cast<uint64_t>(b_.size()) + 1024;
    std::optional<Value> v = object(top, 1);
    return v ? *v : Value();
  }

  // Bytes [pos, pos + n) lie inside the object area.
  bool inObjects(uint64_t pos, uint64_t n) const { return pos <= tableAt_ && n <= tableAt_ - pos; }

  bool readLength(uint8_t low, uint64_t* pos, uint64_t* count) {
    if (low != 0xF) {
      *count = low;
      return true;
    }
    if (!inObjects(*pos, 1)) return fail("truncated length");
    uint8_t m = b_[*pos];
    if ((m >> 4) != 0x1 || (m & 0xF) > 3) return fail("damaged length");
    size_t width = size_t{1} << (m & 0xF);
    if (!inObjects(*pos + 1, width)) return fail("truncated length");
    *count = readBigEndian(&b_[*pos + 1], width);
    *pos += 1 + width;
    return true;
  }

  bool readRefs(uint64_t pos, uint64_t n, std::vector<uint64_t>* refs) {
    if (n > std::numeric_limits<uint64_t>::max() / refSize_ || !inObjects(pos, n * refSize_)) {
      return fail("truncated collection");
    }
    refs->resize(n);
    for (uint64_t i = 0; i < n; ++i) {
      (*refs)[i] = readBigEndian(&b_[pos + i * refSize_], refSize_);
      if ((*refs)[i] >= count_) return fail("object reference out of range");
    }
    return true;
  }

  bool addWeight(uint64_t index, uint64_t child) {
    weight_[index] += std::min(child, weightLimit_);
    return weight_[index] <= weightLimit_ || fail("structure expands beyond the file");
  }

  std::optional<Value> object(uint64_t index, int depth) {
    if (memo_[index]) return memo_[index];
    if (state_[index] == 1) {
      fail("reference cycle");
      return std::nullopt;
    }
    if (depth > PropertyList::kMaxDepth) {
      fail("nesting too deep");
      return std::nullopt;
    }
    state_[index] = 1;
    std::optional<Value> v = decode(index, depth);
    state_[index] = 0;
    if (v) memo_[index] = v;
    return v;
  }

  std::optional<Value> decode(uint64_t index, int depth) {
    uint64_t off = readBigEndian(&b_[tableAt_ + index * offsetSize_], offsetSize_);
    if (off < kMagicSize || off >= tableAt_) {
      fail("object offset out of range");
      return std::nullopt;
    }
    weight_[index] = 1;
    uint8_t marker = b_[off];
    uint8_t low = marker & 0xF;
    uint64_t pos = off + 1;
    switch (marker >> 4) {
      case 0x0:
        if (low == 0x8) return Value(false);
        if (low == 0x9) return Value(true);
        break;
      case 0x1:
        return integer(low, pos);
      case 0x2:
        if (low == 2 && inObjects(pos, 4)) {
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
        if (!inObjects(pos, n)) break;
        return Value::data(&b_[pos], n);
      }
      case 0x5: {
        uint64_t n;
        if (!readLength(low, &pos, &n)) return std::nullopt;
        if (!inObjects(pos, n)) break;
        const uint8_t* p = &b_[pos];
        if (std::any_of(p, p + n, [](uint8_t c) { return c >= 0x80; })) break;
        return Value(std::string(reinterpret_cast<const char*>(p), n));
      }
      case 0x6: {
        uint64_t n;
        if (!readLength(low, &pos, &n)) return std::nullopt;
        if (n > tableAt_ / 2 || !inObjects(pos, 2 * n)) break;
        std::u16string units(n, u'\0');
        for (uint64_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(readBigEndian(&b_[pos + 2 * i], 2));
        return Value(utf16ToUtf8(units));
      }
      case 0x8:
        if (inObjects(pos, low + 1u) && low < 8) return PropertyList::uid(readBigEndian(&b_[pos], low + 1u));
        break;
      case 0xA:
        return array(index, low, pos, depth);
      case 0xD:
        return dictionary(index, low, pos, depth);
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
      uint64_t hi = readBigEndian(&b_[pos], 8), lo = readBigEndian(&b_[pos + 8], 8);
      if (hi == 0)
        return lo > uint64_t(std::numeric_limits<int64_t>::max()) ? Value(lo) : Value(static_cast<int64_t>(lo));
      if (hi == ~uint64_t{0} && (lo >> 63)) return Value(static_cast<int64_t>(lo));
    }
    fail("damaged or unsupported integer");
    return std::nullopt;
  }

  std::optional<Value> array(uint64_t index, uint8_t low, uint64_t pos, int depth) {
    uint64_t n;
    std::vector<uint64_t> refs;
    if (!readLength(low, &pos, &n) || !readRefs(pos, n, &refs)) return std::nullopt;
    ValueArray items;
    items.reserve(refs.size());
    for (uint64_t r : refs) {
      std::optional<Value> v = object(r, depth + 1);
      if (!v || !addWeight(index, weight_[r])) return std::nullopt;
      items.push_back(std::move(*v));
    }
    return Value::array(std::move(items));
  }

  std::optional<Value> dictionary(uint64_t index, uint8_t low, uint64_t pos, int depth) {
    uint64_t n;
    std::vector<uint64_t> refs;
    if (!readLength(low, &pos, &n) || n > std::numeric_limits<uint64_t>::max() / 2 || !readRefs(pos, 2 * n, &refs)) {
      return std::nullopt;
    }
    ValueDictionary items;
    items.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
      std::optional<Value> key = object(refs[i], depth + 1);
      if (!key) return std::nullopt;
      if (!key->isText()) {
        fail("dictionary key is not a string");
        return std::nullopt;
      }
      std::optional<Value> v = object(refs[n + i], depth + 1);
      if (!v || !addWeight(index, weight_[refs[n + i]] + 1)) return std::nullopt;
      items[std::move(*key)] = std::move(*v);
    }
    return Value::dictionary(std::move(items));
  }

  std::span<const uint8_t> b_;
  uint8_t offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, tableAt_ = 0, weightLimit_ = 0;
  std::vector<uint8_t> state_;  // 1 while an object is being decoded
  std::vector<std::optional<Value>> memo_;
  std::vector<uint64_t> weight_;  // expanded size of each decoded object, saturated
  std::string error_;
};

// Writes the binary form: objects in pre-order (the root first), equal scalars once,
// dictionary keys in byte order so equal values give equal bytes.
class BinaryWriter {
 public:
  std::optional<Bytes> write(const Value& root, std::string* error) {
    std::optional<uint64_t> top = add(root, 1);
    if (!top) {
      setError(error, error_);
      return std::nullopt;
    }
    size_t refSize = widthFor(objects_.size() - 1);
    std::string out(kMagic, kMagicSize);
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const Obj& o : objects_) {
      offsets.push_back(out.size());
      out += o.head;
      for (uint64_t r : o.refs) appendBigEndian(out, r, refSize);
    }
    uint64_t tableAt = out.size();
    size_t offsetSize = widthFor(offsets.empty() ? 0 : offsets.back());
    for (uint64_t off : offsets) appendBigEndian(out, off, offsetSize);
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize));
    appendBigEndian(out, objects_.size(), 8);
    appendBigEndian(out, *top, 8);
    appendBigEndian(out, tableAt, 8);
    return Bytes(out.begin(), out.end());
  }

 private:
  struct Obj {
    std::string head;            // marker, length and scalar bytes
    std::vector<uint64_t> refs;  // of a collection
  };

  std::optional<uint64_t> failWith(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return std::nullopt;
  }

  static void appendMarker(std::string& out, uint8_t high, uint64_t count) {
    if (count < 15) {
      out.push_back(static_cast<char>((high << 4) | count));
      return;
    }
    out.push_back(static_cast<char>((high << 4) | 0xF));
    appendInteger(out, static_cast<int64_t>(count));
  }

  static void appendInteger(std::string& out, int64_t v) {
    size_t width = v < 0 ? 8 : widthFor(static_cast<uint64_t>(v));
    out.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, static_cast<uint64_t>(v), width);
  }

  std::optional<uint64_t> scalar(std::string head) {
    auto [it, inserted] = scalars_.try_emplace(head, objects_.size());
    if (inserted) objects_.push_back({std::move(head), {}});
    return it->second;
  }

  std::optional<uint64_t> add(const Value& v, int depth) {
    if (depth > PropertyList::kMaxDepth) return failWith("nesting too deep");
    std::string head;
    uint64_t uid;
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
          std::u16string units = utf8ToUtf16(s);
          appendMarker(head, 0x6, units.size());
          for (char16_t u : units) appendBigEndian(head, u, 2);
        }
        return scalar(std::move(head));
      }
      case Value::Kind::Array: {
        uint64_t index = objects_.size();
        objects_.emplace_back();
        std::vector<uint64_t> refs;
        for (const Value& item : v.arrayValue()) {
          std::optional<uint64_t> r = add(item, depth + 1);
          if (!r) return std::nullopt;
          refs.push_back(*r);
        }
        appendMarker(objects_[index].head, 0xA, refs.size());
        objects_[index].refs = std::move(refs);
        return index;
      }
      case Value::Kind::Dictionary: {
        std::vector<std::pair<const Value*, const Value*>> entries;
        for (const auto& [key, item] : v.dictionaryValue()) {
          if (!key.isText()) return failWith("dictionary key is not a string");
          entries.emplace_back(&key, &item);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first->text() < b.first->text(); });
        uint64_t index = objects_.size();
        objects_.emplace_back();
        std::vector<uint64_t> keys, values;
        for (const auto& [key, item] : entries) {
          std::optional<uint64_t> k = add(*key, depth + 1);
          std::optional<uint64_t> r = k ? add(*item, depth + 1) : std::nullopt;
          if (!r) return std::nullopt;
          keys.push_back(*k);
          values.push_back(*r);
        }
        appendMarker(objects_[index].head, 0xD, keys.size());
        keys.insert(keys.end(), values.begin(), values.end());
        objects_[index].refs = std::move(keys);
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

  std::vector<Obj> objects_;
  std::unordered_map<std::string, uint64_t> scalars_;
  std::string error_;
};

// Deepest nesting of array and dict elements in XML text; an upper bound (tags inside
// comments or CDATA count too), enough to refuse input that libplist would recurse on.
int xmlNestingDepth(std::span<const uint8_t> bytes) {
  auto at = [&](size_t i, const char* word) {
    size_t n = std::strlen(word);
    return i + n <= bytes.size() && std::memcmp(&bytes[i], word, n) == 0;
  };
  int depth = 0, deepest = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '<') continue;
    if (at(i + 1, "/array") || at(i + 1, "/dict")) {
      --depth;
    } else if (at(i + 1, "array") || at(i + 1, "dict")) {
      size_t end = i;
      while (end < bytes.size() && bytes[end] != '>') ++end;
      if (end < bytes.size() && bytes[end - 1] != '/') deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

Value readXml(std::span<const uint8_t> bytes, std::string* error) {
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
    setError(error, "property list too large");
    return {};
  }
  if (xmlNestingDepth(bytes) > PropertyList::kMaxDepth) {
    setError(error, "nesting too deep");
    return {};
  }
  plist_t root = nullptr;
  plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
  PlistPtr owner(root);
  if (!root) {
    setError(error, "not a property list");
    return {};
  }
  // libplist's tree goes through the binary form, whose reader keeps full dates and
  // 64-bit integers of both signs.
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  if (!bin) {
    setError(error, "damaged XML property list");
    return {};
  }
  Bytes copy(bin, bin + length);
  plist_to_bin_free(bin);
  return BinaryReader(copy).read(error);
}

std::optional<Bytes> writeXml(const Bytes& binary, std::string* error) {
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(binary.data()), static_cast<uint32_t>(binary.size()), &root);
  PlistPtr owner(root);
  char* xml = nullptr;
  uint32_t length = 0;
  if (root) plist_to_xml(root, &xml, &length);
  if (!xml) {
    setError(error, "XML conversion failed");
    return std::nullopt;
  }
  Bytes out(xml, xml + length);
  plist_to_xml_free(xml);
  return out;
}

}  // namespace

Value PropertyList::read(std::span<const uint8_t> bytes, Format* format, std::string* error) {
  bool binary = bytes.size() >= kMagicSize && std::memcmp(bytes.data(), "bplist", 6) == 0;
  if (format) *format = binary ? Format::Binary : Format::Xml;
  return binary ? BinaryReader(bytes).read(error) : readXml(bytes, error);
}

Value PropertyList::readFile(const std::string& path, Format* format, std::string* error) {
  std::optional<Bytes> bytes = detail::readWholeFile(path, kMaxFileBytes);
  if (!bytes) {
    setError(error, "cannot read " + path);
    return {};
  }
  return read(*bytes, format, error);
}

std::optional<Bytes> PropertyList::write(const Value& value, Format format, std::string* error) {
  std::optional<Bytes> binary = BinaryWriter().write(value, error);
  if (!binary || format == Format::Binary) return binary;
  return writeXml(*binary, error);
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Format format, std::string* error) {
  std::optional<Bytes> bytes = write(value, format, error);
  if (!bytes) return false;
  if (!detail::writeFileAtomically(path, *bytes)) {
    setError(error, "cannot write " + path);
    return false;
  }
  return true;
}

Value PropertyList::uid(uint64_t uid) { return Value::dictionary({{kUidKey, Value(uid)}}); }

bool PropertyList::isUid(const Value& v, uint64_t* uid) {
  const ValueDictionary* d = v.dictionaryIf();
  if (!d || d->size() != 1) return false;
  auto it = d->find(Value(kUidKey));
  if (it == d->end() || !it->second.isInteger()) return false;
  if (it->second.kind() == Value::Kind::Int && it->second.longLongValue() < 0) return false;
  if (it->second.unsignedLongLongValue() > 0xFFFFFFFFu) return false;
  if (uid) *uid = it->second.unsignedLongLongValue();
  return true;
}

}  // namespace platform
