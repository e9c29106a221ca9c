/*
 * Turns a keyed archive back into values by following references from the "$top" dictionary.
 * createForReadingWithPropertyList checks the outer form, then decodeUid resolves an index: plain
 * entries are answered as they are, while a dictionary entry is opened as a frame on stack_ and
 * handed to the decoder for its class name. That decoder reads through the keyed getters, which
 * look at the last frame and come back to decodeUid for members. state_ and done_ make a shared
 * object decode once, and account bounds depth and total expansion. The first failure sticks, and
 * the getters then answer nil, zero or nothing.
 */
#include "platform/KeyedUnarchiver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/KeyedArchiveForm.h"
#include "platform/PropertyList.h"

namespace platform {

namespace {

struct Registry {
  std::shared_mutex mu;
  std::map<std::string, KeyedUnarchiver::Decoder, std::less<>> decoders;
};

}  // namespace

// The decoders of the platform's own classes.
struct KeyedUnarchiver::Standard {
  // Members whose class has no decoder are missing from the list: three references with the second
  // skipped give two items. After a failure the list is empty, and decodeUid drops whatever is
  // built from it.
  static Value array(KeyedUnarchiver& c) { return Value::array(c.decodeObjectListForKey("NS.objects")); }

  static Value set(KeyedUnarchiver& c) {
    ValueArray items = c.decodeObjectListForKey("NS.objects");
    return Value::set(ValueSet(items.begin(), items.end()));
  }

  // An entry whose key or value is left out is left out as a whole.
  static Value dictionary(KeyedUnarchiver& c) {
    auto keys = c.decodeMembers("NS.keys");
    auto values = keys ? c.decodeMembers("NS.objects") : std::nullopt;
    if (!values) return {};
    // Both lists still hold an empty place for each skipped member, so the sizes match and index i
    // pairs the right key and value.
    if (keys->size() != values->size()) {
      c.fail("dictionary with " + std::to_string(keys->size()) + " keys and " + std::to_string(values->size()) +
             " values");
      return {};
    }
    ValueDictionary d;
    for (size_t i = 0; i < keys->size(); ++i) {
      if ((*keys)[i] && (*values)[i]) d.insert_or_assign(std::move(*(*keys)[i]), std::move(*(*values)[i]));
    }
    return Value::dictionary(std::move(d));
  }

  static Value string(KeyedUnarchiver& c) {
    // Read in place, not through a reference. This is the form the archiver gives to a text equal
    // to the nil marker, so it comes back as text.
    const Value* text = c.entryForKey("NS.string");
    if (text && text->isText()) return *text;
    c.fail("string without text");
    return {};
  }

  static Value data(KeyedUnarchiver& c) {
    std::optional<Bytes> bytes = c.decodeBytesForKey("NS.data");
    if (bytes) return Value::data(std::move(*bytes));
    c.fail("data object without bytes");
    return {};
  }

  static Value date(KeyedUnarchiver& c) {
    const Value* time = c.entryForKey("NS.time");
    if (time && time->isNumber()) return Date(time->doubleValue());
    c.fail("date without time");
    return {};
  }

  static Value null(KeyedUnarchiver&) { return Value::null(); }

  // Its 16 bytes (or a UUID text) as the upper-case UUID text.
  static Value uuid(KeyedUnarchiver& c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Bytes bytes;
    // Data is tried first, in place or by reference, then text in the same two ways. Text that is
    // no UUID gives empty bytes and so fails the length test below.
    if (std::optional<Bytes> b = c.decodeBytesForKey("NS.uuidbytes")) {
      bytes = std::move(*b);
    } else {
      const Value* entry = c.entryForKey("NS.uuidbytes");
      Value text = entry && entry->isText() ? *entry : c.decodeObjectForKey("NS.uuidbytes");
      bytes = uuidBytesOfText(text.text());
    }
    if (bytes.size() != 16) {
      c.fail("damaged NSUUID");
      return {};
    }
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
      // Dashes before bytes 4, 6, 8 and 10 make the 8-4-4-4-12 groups; a byte 0x3F adds "3F", high
      // half first.
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 15];
    }
    return Value(std::move(out));
  }

  // The 16 bytes of "8-4-4-4-12" hexadecimal digits; empty for any other text.
  static Bytes uuidBytesOfText(const std::string& s) {
    Bytes out;
    if (s.size() != 36) return {};
    for (size_t i = 0; i < 36;) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (s[i++] != '-') return {};
        continue;
      }
      // Each group has an even number of digits, so a pair starting here ends before the next dash
      // or at index 35 at the latest, and i + 1 stays inside the text. "3f" gives 3 * 16 + 15 =
      // 63.
      int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return {};
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 2;
    }
    return out;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Its text: "NS.relative", taken against "NS.base" when that is a URL too (a
  // reference with a scheme stands alone, one beginning with "/" keeps the base's scheme
  // and host, any other replaces the base's last path component).
  static Value url(KeyedUnarchiver& c) {
    Value base = c.decodeObjectForKey("NS.base");
    Value relative = c.decodeObjectForKey("NS.relative");
    if (!relative.isText() || !(base.isNil() || base.isText())) {
      c.fail("damaged NSURL");
      return {};
    }
    const std::string& rel = relative.text();
    if (base.isNil() || hasScheme(rel)) return relative;
    const std::string& b = base.text();
    size_t authority = b.find("://");
    size_t pathAt = authority == std::string::npos ? b.find(':') + 1 : b.find('/', authority + 3);
    if (pathAt == std::string::npos) pathAt = b.size();
    if (rel.starts_with('/')) return Value(b.substr(0, pathAt) + rel);
    size_t slash = b.rfind('/');
    if (slash == std::string::npos || slash < pathAt) return Value(b.substr(0, pathAt) + "/" + rel);
    return Value(b.substr(0, slash + 1) + rel);
  }

  static bool hasScheme(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.begin() + static_cast<ptrdiff_t>(colon), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.';
    });
  }

  static Registry& registry() {
    // The built-in decoders are in place before registry() first returns, so a decoder registered
    // later under the same name replaces the built-in one.
    static Registry* r = [] {
      auto* reg = new Registry;
      const std::pair<const char*, Decoder> builtIn[] = {
          {"NSArray", array},
          {"NSMutableArray", array},
          {"NSDictionary", dictionary},
          {"NSMutableDictionary", dictionary},
          {"NSSet", set},
          {"NSMutableSet", set},
          {"NSString", string},
          {"NSMutableString", string},
          {"NSData", data},
          {"NSMutableData", data},
          {"NSDate", date},
          {"NSNull", null},
          {"NSUUID", uuid},
          {"NSURL", url},
      };
      for (const auto& [name, decoder] : builtIn) reg->decoders[name] = decoder;
      return reg;
    }();
    return *r;
  }
};

void KeyedUnarchiver::registerDecoder(const std::string& className, Decoder decoder) {
  Registry& r = Standard::registry();
  std::unique_lock lock(r.mu);
  r.decoders[className] = std::move(decoder);
}

KeyedUnarchiver::Result KeyedUnarchiver::unarchiveTopLevelObject(std::span<const uint8_t> data, std::string_view key) {
  Result result;
  std::unique_ptr<KeyedUnarchiver> coder = createForReadingWithData(data, &result.error);
  if (!coder) return result;
  const Value* entry = coder->entryForKey(key);
  uint64_t uid;
  bool skipped = false;
  if (entry && PropertyList::isUid(*entry, &uid)) result.root = coder->decodeUid(uid, &skipped);
  // A collection can leave a member out, but there is nothing to leave the root out of. The coder
  // is new, so the root's class is the one name in skipped_.
  if (skipped) coder->fail("cannot decode the root, an object of class " + coder->skipped_.back());
  coder->finishDecoding();
  result.status = coder->failed() ? Status::Damaged : Status::Decoded;
  result.error = coder->error();
  result.skippedClasses = coder->skippedClassNames();
  if (coder->failed()) result.root = Value();
  return result;
}

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createForReadingWithData(std::span<const uint8_t> data,
                                                                           std::string* error) {
  std::string readError;
  Value plist = PropertyList::read(data, nullptr, &readError);
  if (plist.isNil()) {
    if (error) *error = "not a property list: " + readError;
    return nullptr;
  }
  return createForReadingWithPropertyList(plist, error);
}

std::unique_ptr<KeyedUnarchiver> KeyedUnarchiver::createForReadingWithPropertyList(const Value& plist,
                                                                                   std::string* error) {
  // The constructor dereferences what it finds under these keys without a test, so nothing may
  // reach it that has not passed here.
  if (plist["$archiver"] != Value("NSKeyedArchiver") || !plist["$objects"].isArray() || !plist["$top"].isDictionary() ||
      !plist["$version"].isInteger()) {
    if (error) *error = "not a keyed archive";
    return nullptr;
  }
  return std::unique_ptr<KeyedUnarchiver>(new KeyedUnarchiver(plist));
}

KeyedUnarchiver::KeyedUnarchiver(Value plist) : plist_(std::move(plist)) {
  // plist_ owns the storage that these point into.
  const ValueDictionary& archive = plist_.dictionaryValue();
  objects_ = archive.find(Value("$objects"))->second.arrayIf();
  stack_.push_back({archive.find(Value("$top"))->second.dictionaryIf(), ""});
  // 0 is not yet decoded, 1 is being decoded, 2 is finished; there is one slot for each entry of
  // "$objects".
  state_.assign(objects_->size(), 0);
  reachLimit_ = PropertyList::expansionLimit(plist_.treeSize());
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

void KeyedUnarchiver::setDecoderForClassName(const std::string& className, Decoder decoder) {
  local_[className] = std::move(decoder);
}

const Value* KeyedUnarchiver::entryForKey(std::string_view key) const {
  // The last frame is the object being decoded, or "$top" outside a decoder. The pointer returned
  // leads into plist_ and is valid as long as the unarchiver.
  const ValueDictionary& entries = *stack_.back().entries;
  auto it = entries.find(Value(detail::archivedKey(key)));
  return it == entries.end() ? nullptr : &it->second;
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const {
  return !failed() && entryForKey(key) != nullptr;
}

Value KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
  if (failed()) return {};
  const Value* entry = entryForKey(key);
  uint64_t uid;
  // A value stored in place is no reference and answers nil, as does an object whose class has no
  // decoder; decodeUid records that class.
  if (!entry || !PropertyList::isUid(*entry, &uid)) return {};
  return decodeUid(uid);
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
  // A missing key, an entry that is no number and an earlier failure all read as false here and as
  // 0 in the number getters below.
  const Value* v = failed() ? nullptr : entryForKey(key);
  return v && v->isNumber() && v->boolValue();
}

int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) const {
  const Value* v = failed() ? nullptr : entryForKey(key);
  return v && v->isNumber() ? v->intValue() : 0;
}

int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) const {
  const Value* v = failed() ? nullptr : entryForKey(key);
  return v && v->isNumber() ? v->longLongValue() : 0;
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) const {
  const Value* v = failed() ? nullptr : entryForKey(key);
  return v && v->isNumber() ? v->doubleValue() : 0.0;
}

std::optional<Bytes> KeyedUnarchiver::decodeBytesForKey(std::string_view key) {
  const Value* v = failed() ? nullptr : entryForKey(key);
  if (!v) return std::nullopt;
  if (v->isData()) return v->bytes();
  Value referred = decodeObjectForKey(key);
  if (referred.isData()) return referred.bytes();
  return std::nullopt;
}

std::optional<std::vector<std::optional<Value>>> KeyedUnarchiver::decodeMembers(std::string_view key) {
  std::vector<std::optional<Value>> items;
  const Value* v = failed() ? nullptr : entryForKey(key);
  // An absent key is an empty list and nullopt is kept for failure, so callers can tell the two
  // apart.
  if (!v) return failed() ? std::nullopt : std::optional(std::move(items));
  const ValueArray* refs = v->arrayIf();
  if (!refs) {
    fail(std::string(key).append(" holds no list of references"));
    return std::nullopt;
  }
  items.reserve(refs->size());
  // `refs` stays valid: it points into the archive, which decoding never changes.
  for (const Value& ref : *refs) {
    uint64_t uid;
    if (!PropertyList::isUid(ref, &uid)) {
      fail("a list member is no reference");
      return std::nullopt;
    }
    bool skipped = false;
    Value item = decodeUid(uid, &skipped);
    // Tested before skipped, since a skipped member can still break a limit when it is charged.
    if (failed()) return std::nullopt;
    if (skipped) {
      items.emplace_back();
      continue;
    }
    if (item.isNil()) {
      fail("nil member of a collection");
      return std::nullopt;
    }
    items.emplace_back(std::move(item));
  }
  return items;
}

ValueArray KeyedUnarchiver::decodeObjectListForKey(std::string_view key) {
  ValueArray items;
  if (auto members = decodeMembers(key)) {
    items.reserve(members->size());
    for (auto& m : *members) {
      if (m) items.push_back(std::move(*m));
    }
  }
  return items;
}

const std::string& KeyedUnarchiver::className() const { return stack_.back().className; }

void KeyedUnarchiver::fail(std::string reason) {
  if (error_.empty()) error_ = reason.empty() ? "decode refused" : std::move(reason);
}

// Decoders set on this unarchiver win over registered ones. A copy is returned, so the lock is
// free again when the decoder runs and looks up its members' classes.
std::optional<KeyedUnarchiver::Decoder> KeyedUnarchiver::decoderFor(const std::string& className) const {
  if (auto it = local_.find(className); it != local_.end()) return it->second;
  Registry& r = Standard::registry();
  std::shared_lock lock(r.mu);
  if (auto it = r.decoders.find(className); it != r.decoders.end()) return it->second;
  return std::nullopt;
}

// Charges one reference to the object that holds it. It runs for repeated references too, because
// a shared object can sit deeper the second time and counts again in the expansion: one that
// reaches 3, met twice, adds 6.
bool KeyedUnarchiver::account(const Done& done) {
  Frame& f = stack_.back();
  // The object takes the frames below the current one, as many as its depth.
  if (stack_.size() + done.depth > static_cast<uint64_t>(kMaxDepth) + 1) {
    fail("archive nests deeper than " + std::to_string(kMaxDepth));
    return false;
  }
  f.deepestMember = std::max(f.deepestMember, done.depth);
  f.reached = done.reached > std::numeric_limits<uint64_t>::max() - f.reached ? std::numeric_limits<uint64_t>::max()
                                                                              : f.reached + done.reached;
  if (f.reached > reachLimit_) {
    fail("archive expands far beyond its size");
    return false;
  }
  return true;
}

Value KeyedUnarchiver::decodeUid(uint64_t uid, bool* skipped) {
  if (skipped) *skipped = false;
  if (failed()) return {};
  if (uid >= objects_->size()) {
    fail("UID " + std::to_string(uid) + " out of range");
    return {};
  }
  const Value& entry = (*objects_)[uid];
  if (state_[uid] == 2) {
    const Done& done = done_.at(uid);
    if (!account(done)) return {};
    if (skipped) *skipped = done.skipped;
    return done.value;
  }
  if (state_[uid] == 1) {
    fail("reference cycle through UID " + std::to_string(uid));
    return {};
  }
  switch (entry.kind()) {
    case Value::Kind::Text:
      // Only index 0 is the nil marker; the same text at another index is ordinary text.
      if (uid == 0 && entry.text() == detail::kArchiveNullMarker) {
        account(Done{Value(), 0, 1});
        return {};
      }
      [[fallthrough]];
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
      return account(Done{entry, 0, 1}) ? entry : Value();
    case Value::Kind::Dictionary:
      break;
    default:
      fail("damaged object at UID " + std::to_string(uid));
      return {};
  }
  if (static_cast<int>(stack_.size()) > kMaxDepth) {
    fail("archive nests deeper than " + std::to_string(kMaxDepth));
    return {};
  }
  uint64_t classUid;
  const ValueDictionary* entries = entry.dictionaryIf();
  auto classRef = entries->find(Value("$class"));
  // The class is itself an entry, of which just "$classname" is read; its index is checked before
  // it is used.
  if (classRef == entries->end() || !PropertyList::isUid(classRef->second, &classUid) || classUid >= objects_->size() ||
      !(*objects_)[classUid]["$classname"].isText()) {
    fail("object without a class at UID " + std::to_string(uid));
    return {};
  }
  std::string name = (*objects_)[classUid]["$classname"].text();
  std::optional<Decoder> decoder = decoderFor(name);
  if (!decoder || !*decoder) {
    // Left out where the reader can go on; remembered, so that every reference agrees.
    if (std::find(skipped_.begin(), skipped_.end(), name) == skipped_.end()) skipped_.push_back(name);
    // Its members are not followed, so it counts as one level and one object.
    Done done{Value(), 1, 1, true};
    state_[uid] = 2;
    done_.emplace(uid, done);
    if (skipped) *skipped = true;
    account(done);
    return {};
  }
  // Marked before the decoder runs, so a reference that leads back here is found as a cycle
  // instead of recursing.
  state_[uid] = 1;
  stack_.push_back({entries, name});
  Value v;
  // Exceptions stop here, so the frame comes off stack_ and the callers further up see an ordinary
  // failure.
  try {
    v = (*decoder)(*this);
  } catch (const std::exception& e) {
    fail(name + " decoder raised: " + e.what());
  } catch (...) {
    fail(name + " decoder raised");
  }
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  state_[uid] = 2;
  // After a failure the state is 2 with no entry in done_, yet done_.at is not reached for it,
  // because decodeUid leaves at once when failed.
  if (failed()) return {};
  // An array of texts has members of depth 0 and gets depth 1; an array around it gets 2. The
  // counts come from the frame taken before the pop.
  Done done{v, 1 + frame.deepestMember, frame.reached, false};
  done_.emplace(uid, done);
  return account(done) ? v : Value();
}

}  // namespace platform
