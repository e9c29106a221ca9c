#pragma once
// WZModel: the base of the library's record classes (versions, masters, albums, folders,
// keywords, volumes, notes, stacks, image-proxy states and the others); only the place-name
// record derives from VxModel directly. It adds the shared values YES, NO and the null
// marker, the record's database typed as the library database, and the prefetch hook.
//
// Beside it this header gives every record class its field access:
// - object and scalar fields are read and replaced under the model's `_spinlock`
//   (`wzLockedCopy`, `wzLockedStore`, `wzLockedInstall` for one made on first use); a getter answers a copy taken under
//   the lock, and a replaced value is released after the lock;
// - the records that keep their own flag word (version, album, folder) hold it in a
//   `WZFlagWord`, written under the spin lock and read without it;
// - `wzAddGetter` declares a getter in the class registry with the kind its answer needs
//   (filters, row-id indexes and value selectors read columns through these).
//
// Threading: the shared values are made with the program and only read. Records follow
// the field rule above; the row loader fills them before they are shared.
//
//   class WZNote : public WZModel {
//     QUILLAN_CLASS
//    public:
//     Value note() const { return wzLockedCopy(_spinlock, m_note); }
//     void cacheNote(Value v) { wzLockedStore(_spinlock, m_note, std::move(v)); }
//    private:
//     Value m_note;
//   };

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxModelCollections.h"
#include "store/VxUuidModel.h"

namespace QZN {

class WZDatabase;

// The shared YES and NO of the records, and the null marker a record stores in a lazily
// loaded field to mean "loaded, and empty".
inline const platform::Value gWZTrue{true};
inline const platform::Value gWZFalse{false};
inline const platform::Value g_null = platform::Value::null();

// ===== Field access of the record classes ==================================================

// A copy of a record field, taken under the record's spin lock.
template <class T>
T wzLockedCopy(platform::SpinLock& lock, const T& field) {
  std::lock_guard<platform::SpinLock> g(lock);
  return field;
}

// Stores `value` into a record field under the record's spin lock; the old value is
// released after the lock.
template <class T, class U>
void wzLockedStore(platform::SpinLock& lock, T& field, U&& value) {
  T incoming(std::forward<U>(value));
  {
    std::lock_guard<platform::SpinLock> g(lock);
    std::swap(field, incoming);
  }
}

// Puts `made` into a record field that is still empty, under the record's spin lock. Answers
// the field's value after and whether `made` went in (false: a racing caller was first, and
// `made` is released after the lock).
template <class T>
std::pair<T, bool> wzLockedInstall(platform::SpinLock& lock, T& field, T made) {
  std::lock_guard<platform::SpinLock> g(lock);
  if (field) return {field, false};
  field = made;
  return {field, true};
}

// A record's own 32-bit flag word: bits set and cleared under the record's spin lock, read
// without a lock.
class WZFlagWord {
 public:
  bool test(uint32_t mask) const { return (bits_.load(std::memory_order_acquire) & mask) != 0; }
  uint32_t word() const { return bits_.load(std::memory_order_acquire); }
  void set(platform::SpinLock& lock, bool value, uint32_t mask) {
    std::lock_guard<platform::SpinLock> g(lock);
    if (value)
      bits_.fetch_or(mask, std::memory_order_acq_rel);
    else
      bits_.fetch_and(~mask, std::memory_order_acq_rel);
  }

 private:
  std::atomic<uint32_t> bits_{0};
};

// Declares `get` as the registry getter `name` of the class being described. The kind
// follows the answer: BOOL, 32-bit integers and objects as themselves; 64-bit integers and
// doubles as number objects and dates as date objects (nil for none), since value
// selectors read objects, BOOL and 32-bit integers only.
template <class B, class R>
void wzAddGetter(platform::Class& c, const char* name, R (B::*get)() const) {
  using Answer = std::decay_t<R>;
  using Kind = platform::Class::Kind;
  if constexpr (std::is_same_v<Answer, bool>) {
    c.addGetter<B>(name, Kind::Bool, [get](const B& b) { return platform::Value((b.*get)()); });
  } else if constexpr (std::is_same_v<Answer, int32_t>) {
    c.addGetter<B>(name, Kind::Int32, [get](const B& b) { return platform::Value((b.*get)()); });
  } else if constexpr (std::is_same_v<Answer, uint32_t>) {
    c.addGetter<B>(name, Kind::UInt32, [get](const B& b) { return platform::Value((b.*get)()); });
  } else if constexpr (std::is_same_v<Answer, std::optional<platform::Date>>) {
    c.addGetter<B>(name, Kind::Object, [get](const B& b) {
      std::optional<platform::Date> d = (b.*get)();
      return d ? platform::Value(*d) : platform::Value();
    });
  } else {
    c.addGetter<B>(name, Kind::Object, [get](const B& b) { return platform::Value((b.*get)()); });
  }
}

// The members of an array (in order) or a set (in its order); empty for anything else.
inline platform::ValueArray wzElementsOf(const platform::Value& collection) {
  if (const platform::ValueArray* a = collection.arrayIf()) return *a;
  if (const platform::ValueSet* s = collection.setIf()) return platform::ValueArray(s->begin(), s->end());
  return {};
}

// A held range of image dates, earliest first: both ends, or neither (a range that fell back
// to a creation date the record lacks, which still counts as held).
struct WZImageDateRange {
  std::optional<platform::Date> earliest;
  std::optional<platform::Date> latest;
  // The present ends as an array of dates (empty for neither).
  platform::Value asArray() const {
    platform::ValueArray ends;
    if (earliest) ends.push_back(platform::Value(*earliest));
    if (latest) ends.push_back(platform::Value(*latest));
    return platform::Value::array(std::move(ends));
  }
};

// ===== The record base =====================================================================

class WZModel : public JVMB_QUILLA::VxUuidModel {
  QUILLAN_CLASS
 public:
  // Runs the class initialisation once.
  WZModel();
  ~WZModel() override;

  // +initialize: makes the shared values when not yet made; later calls do nothing.
  static void initialize();

  // The record's database (its entity's, or the no-database placeholder) as the library
  // database; nil when it is no library database.
  platform::Ref<WZDatabase> rkDatabase() const;
  // The first real database of the records, as the library database.
  static platform::Ref<WZDatabase> rkDatabaseForModels(const JVMB_QUILLA::VxModelCollection& models);
  // +prefetchRelationships:forObjects: sent to `cls`: logs that the class does not override
  // it and does nothing else. The records that can prefetch answer it themselves.
  static void prefetchRelationshipsForObjects(const platform::Class* cls, const Value& relationships,
                                              const JVMB_QUILLA::VxModelCollection& models);
};

}  // namespace QZN
