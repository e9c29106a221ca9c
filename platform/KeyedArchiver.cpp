/*
 * Flattens a tree of values into one numbered list, objects_, in which entries refer to each other
 * by index. An encoded object goes through uidFor, which adds a plain entry or opens an object
 * with archiveObject, whose fill callback writes the members and so recurses. stack_ and frames_
 * grow and shrink together: the last dictionary takes the keyed writes, the last frame gathers
 * depth and reach. referTo charges a reference to the frame of the object that holds it. The first
 * failure sticks, and finishEncoding then gives nothing.
 */
#include "platform/KeyedArchiver.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/KeyedArchiveForm.h"
#include "platform/PropertyList.h"

namespace platform {

namespace {

constexpr int64_t kArchiveVersion = 100000;
using detail::kArchiveNullMarker;

struct EncoderRegistry {
  std::shared_mutex mu;
  std::unordered_map<const Class*, std::pair<std::string, std::vector<std::string>>> names;
  std::unordered_map<const Class*, KeyedArchiver::Encoder> encoders;
};

EncoderRegistry& encoderRegistry() {
  // Kept on the heap and not destroyed, so registrations stay usable while other statics are torn
  // down at exit.
  static EncoderRegistry* r = new EncoderRegistry;
  return *r;
}

std::vector<std::string> chainOf(const char* name) { return {name, "NSObject"}; }

}  // namespace

void KeyedArchiver::registerEncoder(const Class* cls, std::string className, Encoder encoder,
                                    std::vector<std::string> classes) {
  if (!cls) return;
  if (classes.empty()) classes = {className, "NSObject"};
  EncoderRegistry& r = encoderRegistry();
  std::unique_lock lock(r.mu);
  // Both maps change under one lock, which is why registrationFor can use names.at for a class it
  // found in encoders.
  r.names[cls] = {std::move(className), std::move(classes)};
  r.encoders[cls] = std::move(encoder);
}

// Walks from the class up its superclasses and stops at the first entry, even one whose encoder is
// empty, which uidForObject then refuses. The result is a copy, so the lock is released before the
// encoder runs and recurses into here.
std::optional<KeyedArchiver::Registration> KeyedArchiver::registrationFor(const Class* cls) {
  EncoderRegistry& r = encoderRegistry();
  std::shared_lock lock(r.mu);
  for (; cls; cls = cls->superclass()) {
    auto it = r.encoders.find(cls);
    if (it == r.encoders.end()) continue;
    const auto& [name, classes] = r.names.at(cls);
    return Registration{name, classes, it->second};
  }
  return std::nullopt;
}

std::optional<Bytes> KeyedArchiver::archivedDataWithRootObject(const Value& root, std::string* error) {
  KeyedArchiver archiver;
  archiver.encodeObjectForKey(root, "root");
  std::optional<Bytes> bytes = archiver.finishEncoding();
  if (!bytes && error) *error = archiver.error();
  return bytes;
}

// Index 0 holds the nil marker, so uidFor answers 0 for nil; the first dictionary and frame are
// the archive's top.
KeyedArchiver::KeyedArchiver() : objects_{Value(kArchiveNullMarker)}, stack_(1), frames_(1) {}

KeyedArchiver::~KeyedArchiver() = default;

void KeyedArchiver::fail(std::string reason) {
  if (error_.empty()) error_ = reason.empty() ? "archive refused" : std::move(reason);
}

void KeyedArchiver::put(std::string_view key, Value entry) {
  // The escaped key keeps an encoder's own "$class" apart, stored as "$$class". Writing the same
  // key again replaces the entry.
  stack_.back()[Value(detail::archivedKey(key))] = std::move(entry);
}

void KeyedArchiver::encodeObjectForKey(const Value& object, std::string_view key) {
  put(key, PropertyList::uid(uidFor(object)));
}
void KeyedArchiver::encodeBoolForKey(bool value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeInt32ForKey(int32_t value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeInt64ForKey(int64_t value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeDoubleForKey(double value, std::string_view key) { put(key, value); }
void KeyedArchiver::encodeBytesForKey(std::span<const uint8_t> bytes, std::string_view key) {
  put(key, Value::data(bytes.data(), bytes.size()));
}

uint64_t KeyedArchiver::classUid(const std::string& name, const std::vector<std::string>& classes) {
  // The next free index is offered and taken only for a new name. Lookup is by name alone, so the
  // classes given at first use are the ones written.
  auto [it, inserted] = classes_.try_emplace(name, objects_.size());
  if (inserted) {
    objects_.push_back(Value::dictionary(
        {{"$classname", name}, {"$classes", Value::array(ValueArray(classes.begin(), classes.end()))}}));
  }
  return it->second;
}

uint64_t KeyedArchiver::archiveObject(const std::string& name, const std::vector<std::string>& classes,
                                      const std::function<void()>& fill) {
  if (static_cast<int>(stack_.size()) > kMaxDepth) {
    fail("archive nests deeper than " + std::to_string(kMaxDepth));
    return 0;
  }
  // The slot is reserved before the class and members are added, since they append to objects_ as
  // well. An array of one text, archived first, takes 1, its new class 2 and the text 3. fill may
  // reallocate objects_, hence the index rather than a reference.
  uint64_t uid = objects_.size();
  objects_.emplace_back();
  uint64_t cls = classUid(name, classes);
  stack_.push_back({{Value("$class"), PropertyList::uid(cls)}});
  frames_.emplace_back();
  fill();
  objects_[uid] = Value::dictionary(std::move(stack_.back()));
  // For that array the frame holds depth 0 and reached 2, itself and the text, so it is kept as
  // depth 1, reached 2. Both stacks are popped before referTo, which must charge the parent.
  archived_[uid] = Reach{1 + frames_.back().depth, frames_.back().reached};
  stack_.pop_back();
  frames_.pop_back();
  return referTo(uid);
}

uint64_t KeyedArchiver::referTo(uint64_t uid) {
  auto it = archived_.find(uid);
  Reach r = it == archived_.end() ? Reach{} : it->second;
  // An object first met near the top may be referred to again deep down, so its stored depth is
  // tested at every reference: with 3 dictionaries on the stack and a depth of 2, 5 are needed.
  if (stack_.size() + r.depth > static_cast<uint64_t>(kMaxDepth) + 1) {
    fail("archive nests deeper than " + std::to_string(kMaxDepth));
    return 0;
  }
  Reach& f = frames_.back();
  f.depth = std::max(f.depth, r.depth);
  // Clamped, since sharing grows fast: a text held twice by an array, that array held twice by the
  // next and so on reaches 1, 3, 7, 15.
  f.reached = r.reached > std::numeric_limits<uint64_t>::max() - f.reached ? std::numeric_limits<uint64_t>::max()
                                                                           : f.reached + r.reached;
  return uid;
}

uint64_t KeyedArchiver::uidFor(const Value& v) {
  // 0 is also the index of nil, but after a failure no archive is written, so it only unwinds the
  // recursion.
  if (failed()) return 0;
  // A collection is archived once, however many parents share it.
  auto shared = [&](const void* storage, const auto& archive) -> uint64_t {
    if (auto it = shared_.find(storage); it != shared_.end()) return referTo(it->second);
    uint64_t uid = archive();
    if (!failed()) shared_.emplace(storage, uid);
    return uid;
  };
  auto list = [&](const char* key, auto begin, auto end) {
    ValueArray refs;
    for (auto it = begin; it != end; ++it) {
      if (it->isNil()) fail("nil member of a collection");
      refs.push_back(PropertyList::uid(uidFor(*it)));
    }
    put(key, Value::array(std::move(refs)));
  };
  switch (v.kind()) {
    case Value::Kind::Nil:
      return referTo(0);
    case Value::Kind::Text: {
      if (v.text() == kArchiveNullMarker) {  // older readers take it as nil in any place
        return archiveObject("NSString", chainOf("NSString"), [&] { put("NS.string", v); });
      }
      auto [it, inserted] = texts_.try_emplace(v.text(), objects_.size());
      if (inserted) objects_.push_back(v);
      return referTo(it->second);
    }
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
      objects_.push_back(v);
      return referTo(objects_.size() - 1);
    case Value::Kind::Date:
      return archiveObject("NSDate", chainOf("NSDate"),
                           [&] { put("NS.time", v.date().timeIntervalSinceReferenceDate()); });
    case Value::Kind::Null:
      return archiveObject("NSNull", chainOf("NSNull"), [] {});
    case Value::Kind::Array:
      return shared(v.arrayIf(), [&] {
        return archiveObject("NSArray", chainOf("NSArray"),
                             [&] { list("NS.objects", v.arrayValue().begin(), v.arrayValue().end()); });
      });
    case Value::Kind::Set:
      return shared(v.setIf(), [&] {
        return archiveObject("NSSet", chainOf("NSSet"),
                             [&] { list("NS.objects", v.setValue().begin(), v.setValue().end()); });
      });
    case Value::Kind::Dictionary:
      return shared(v.dictionaryIf(), [&] {
        return archiveObject("NSDictionary", chainOf("NSDictionary"), [&] {
          ValueArray keys, values;
          for (const auto& [key, item] : v.dictionaryValue()) {
            keys.push_back(key);
            values.push_back(item);
          }
          list("NS.keys", keys.begin(), keys.end());
          list("NS.objects", values.begin(), values.end());
        });
      });
    case Value::Kind::Object:
      return uidForObject(*v.object());
  }
  return 0;
}

uint64_t KeyedArchiver::uidForObject(const Object& o) {
  if (auto it = done_.find(&o); it != done_.end()) return referTo(it->second);
  // done_ is filled after encoding, so an object found here is still open further up and has no
  // finished depth to charge.
  if (encoding_.count(&o)) {
    fail("reference cycle through an object of class " + o.getClass()->name());
    return 0;
  }
  std::optional<Registration> reg = registrationFor(o.getClass());
  if (!reg || !reg->encoder) {
    fail("no encoder for class " + o.getClass()->name());
    return 0;
  }
  // Held until the archiver goes, so no other object takes this address meanwhile.
  retained_.emplace_back(const_cast<Object*>(&o));
  encoding_.insert(&o);
  uint64_t uid = archiveObject(reg->className, reg->classes, [&] {
    try {
      reg->encoder(*this, o);
    } catch (const std::exception& e) {
      fail(reg->className + " encoder raised: " + e.what());
    } catch (...) {
      fail(reg->className + " encoder raised");
    }
  });
  encoding_.erase(&o);
  done_[&o] = uid;
  return uid;
}

std::optional<Bytes> KeyedArchiver::finishEncoding() {
  if (failed()) return std::nullopt;
  Value archive = Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                     {"$version", kArchiveVersion},
                                     {"$top", Value::dictionary(stack_.front())},
                                     {"$objects", Value::array(objects_)}});
  // The unarchiver derives its limit from the tree size by the same call.
  if (frames_.front().reached > PropertyList::expansionLimit(archive.treeSize())) {
    fail("the archive would reach more objects than an unarchiver takes");
    return std::nullopt;
  }
  std::string error;
  std::optional<Bytes> bytes = PropertyList::write(archive, PropertyList::Format::Binary, &error);
  if (!bytes) fail(error);
  return bytes;
}

}  // namespace platform
