#include "platform/KeyedUnarchiver.h"

#include <exception>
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
  static Value array(KeyedUnarchiver& c) { return Value::array(c.decodeObjectListForKey("NS.objects")); }

  static Value set(KeyedUnarchiver& c) {
    ValueArray items = c.decodeObjectListForKey("NS.objects");
    return Value::set(ValueSet(items.begin(), items.end()));
  }

  static Value dictionary(KeyedUnarchiver& c) {
    ValueArray keys = c.decodeObjectListForKey("NS.keys");
    ValueArray values = c.decodeObjectListForKey("NS.objects");
    if (keys.size() != values.size()) {
      c.fail("dictionary with " + std::to_string(keys.size()) + " keys and " + std::to_string(values.size()) +
             " values");
      return {};
    }
    ValueDictionary d;
    for (size_t i = 0; i < keys.size(); ++i) d[std::move(keys[i])] = std::move(values[i]);
    return Value::dictionary(std::move(d));
  }

  static Value string(KeyedUnarchiver& c) {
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

  static Registry& registry() {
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
  result.root = coder->decodeObjectForKey(key);
  coder->finishDecoding();
  result.status = coder->failed() ? Status::Damaged : Status::Decoded;
  result.error = coder->error();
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
  state_.assign(objects_->size(), 0);
  decoded_.resize(objects_->size());
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

void KeyedUnarchiver::setDecoderForClassName(const std::string& className, Decoder decoder) {
  local_[className] = std::move(decoder);
}

const Value* KeyedUnarchiver::entryForKey(std::string_view key) const {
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
  if (!entry || !PropertyList::isUid(*entry, &uid)) return {};
  return decodeUid(uid);
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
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

ValueArray KeyedUnarchiver::decodeObjectListForKey(std::string_view key) {
  const Value* v = failed() ? nullptr : entryForKey(key);
  if (!v) return {};
  const ValueArray* refs = v->arrayIf();
  if (!refs) {
    fail(std::string(key).append(" holds no list of references"));
    return {};
  }
  ValueArray items;
  items.reserve(refs->size());
  // `refs` stays valid: it points into the archive, which decoding never changes.
  for (const Value& ref : *refs) {
    uint64_t uid;
    if (!PropertyList::isUid(ref, &uid)) {
      fail("a list member is no reference");
      return {};
    }
    Value item = decodeUid(uid);
    if (failed()) return {};
    if (item.isNil()) {
      fail("nil member of a collection");
      return {};
    }
    items.push_back(std::move(item));
  }
  return items;
}

const std::string& KeyedUnarchiver::className() const { return stack_.back().className; }

void KeyedUnarchiver::fail(std::string reason) {
  if (error_.empty()) error_ = reason.empty() ? "decode refused" : std::move(reason);
}

std::optional<KeyedUnarchiver::Decoder> KeyedUnarchiver::decoderFor(const std::string& className) const {
  if (auto it = local_.find(className); it != local_.end()) return it->second;
  Registry& r = Standard::registry();
  std::shared_lock lock(r.mu);
  if (auto it = r.decoders.find(className); it != r.decoders.end()) return it->second;
  return std::nullopt;
}

Value KeyedUnarchiver::decodeUid(uint64_t uid) {
  if (failed()) return {};
  if (uid >= objects_->size()) {
    fail("UID " + std::to_string(uid) + " out of range");
    return {};
  }
  if (state_[uid] == 2) return decoded_[uid];
  if (state_[uid] == 1) {
    fail("reference cycle through UID " + std::to_string(uid));
    return {};
  }
  const Value& entry = (*objects_)[uid];
  switch (entry.kind()) {
    case Value::Kind::Text:
      return entry.text() == detail::kArchiveNullMarker ? Value() : entry;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
      return entry;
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
  if (classRef == entries->end() || !PropertyList::isUid(classRef->second, &classUid) || classUid >= objects_->size() ||
      !(*objects_)[classUid]["$classname"].isText()) {
    fail("object without a class at UID " + std::to_string(uid));
    return {};
  }
  std::string name = (*objects_)[classUid]["$classname"].text();
  std::optional<Decoder> decoder = decoderFor(name);
  if (!decoder || !*decoder) {
    fail("cannot decode an object of class " + name);
    return {};
  }
  state_[uid] = 1;
  stack_.push_back({entries, name});
  Value v;
  try {
    v = (*decoder)(*this);
  } catch (const std::exception& e) {
    fail(name + " decoder raised: " + e.what());
  } catch (...) {
    fail(name + " decoder raised");
  }
  stack_.pop_back();
  state_[uid] = 2;
  if (failed()) return {};
  decoded_[uid] = v;
  return v;
}

}  // namespace platform
