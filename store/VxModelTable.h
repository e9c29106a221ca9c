#pragma once
// VxModelTable: the entity's maps of cached models, by id (VxModelIdTable) and by uuid
// (VxModelUuidTable). Open addressing with linear probing in one array of slots (a power of
// two of them, at most four fifths taken), so that entering a model allocates nothing
// beyond the slot array and a lookup reads one or a few neighbouring slots. An id hashes to
// itself below the capacity (the ids of one table are mostly a dense run: neighbours stay
// neighbours); above it the high bits are mixed in. A uuid slot keeps the hash of the uuid
// its model was entered under and no copy of the text: a lookup compares the model's own
// uuid, and removing a given model finds its slot by that hash and its identity.
//
// Each slot holds one Ref of its model, as a dictionary entry would: the flush rule counts
// it. Every operation takes the table's spin lock; a model found is answered as a Ref of
// its own, so a concurrent removal cannot destroy it under the caller. Lock order: the
// table's lock, then a model's spin lock (a uuid comparison reads the model's uuid).
//
//   VxModelIdTable byId;
//   byId.reserve(1000);
//   Ref<VxModel> displaced = byId.insert(7, model);   // the model that was under 7, or nil
//   Ref<VxModel> m = byId.find(7);

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Locks.h"
#include "platform/Object.h"
#include "platform/ThreadAnnotations.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

class VxModel;

namespace vxtable {

struct IdKeys {
  using Model = VxModel;
  using Probe = uint64_t;
  struct Slot {
    uint64_t key = 0;
    platform::Ref<VxModel> model;  // null: empty
  };
  static uint64_t hash(uint64_t id, unsigned bits) { return id ^ ((id >> bits) * 0x9E3779B97F4A7C15ull); }
  static uint64_t hashOf(const Slot& s, unsigned bits) { return hash(s.key, bits); }
  static bool matches(const Slot& s, uint64_t probe, uint64_t) { return s.key == probe; }
  static void setKey(Slot& s, uint64_t probe, uint64_t) { s.key = probe; }
};

// The text a uuid slot is keyed by: its model's uuid (defined with the cache).
bool vxModelUuidIs(const VxModel* model, std::string_view uuid);

struct UuidKeys {
  using Model = VxModel;
  using Probe = std::string_view;
  struct Slot {
    uint64_t hash = 0;             // of the uuid the model was entered under
    platform::Ref<VxModel> model;  // null: empty
  };
  static uint64_t hash(std::string_view text, unsigned) { return std::hash<std::string_view>()(text); }
  static uint64_t hashOf(const Slot& s, unsigned) { return s.hash; }
  static bool matches(const Slot& s, std::string_view probe, uint64_t h) {
    return s.hash == h && vxModelUuidIs(s.model.get(), probe);
  }
  static void setKey(Slot& s, std::string_view, uint64_t h) { s.hash = h; }
};

template <class Keys>
class Table {
 public:
  using Slot = typename Keys::Slot;
  // (Through Keys, so that nothing here needs the model class complete before it is used.)
  using Model = typename Keys::Model;
  using Ref = platform::Ref<Model>;

  // The model under `probe`, or nil.
  Ref find(const typename Keys::Probe& probe) const {
    platform::MutexLock<platform::SpinLock> g(_lock);
    const Slot* s = findSlot(probe);
    return s ? s->model : Ref();
  }
  // YES when `model` is the very object under `probe`.
  bool holds(const typename Keys::Probe& probe, const Model* model) const {
    platform::MutexLock<platform::SpinLock> g(_lock);
    const Slot* s = findSlot(probe, model);
    return s && s->model.get() == model;
  }
  // Puts `model` (not nil) under `probe`; answers the model that was there (nil for none).
  Ref insert(const typename Keys::Probe& probe, Ref model) {
    platform::MutexLock<platform::SpinLock> g(_lock);
    if (full(_size + 1)) grow(_size + 1);
    const uint64_t h = Keys::hash(probe, _bits);
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      Slot& s = _slots[i];
      if (!s.model) {
        Keys::setKey(s, probe, h);
        s.model = std::move(model);
        ++_size;
        return Ref();
      }
      if (Keys::matches(s, probe, h)) {
        s.model.swap(model);
        return model;
      }
    }
  }
  // Removes the entry of `probe` when it holds `model` (any model when `model` is null);
  // answers the model removed, or nil.
  Ref remove(const typename Keys::Probe& probe, const Model* model = nullptr) {
    platform::MutexLock<platform::SpinLock> g(_lock);
    Slot* s = const_cast<Slot*>(findSlot(probe, model));
    if (!s || (model && s->model.get() != model)) return Ref();
    Ref removed = std::move(s->model);
    erase(static_cast<size_t>(s - _slots.data()));
    return removed;
  }
  // Room for `count` entries in all without growing.
  void reserve(size_t count) {
    platform::MutexLock<platform::SpinLock> g(_lock);
    if (full(count)) grow(count);
  }
  // Empties the table; answers the slots, whose models the caller lets go outside the lock.
  std::vector<Slot> takeAll() {
    std::vector<Slot> taken;
    platform::MutexLock<platform::SpinLock> g(_lock);
    taken.swap(_slots);
    _size = 0;
    _bits = 0;
    return taken;
  }
  size_t size() const {
    platform::MutexLock<platform::SpinLock> g(_lock);
    return _size;
  }
  std::vector<Ref> values() const {
    std::vector<Ref> out;
    platform::MutexLock<platform::SpinLock> g(_lock);
    out.reserve(_size);
    for (const Slot& s : _slots)
      if (s.model) out.push_back(s.model);
    return out;
  }

 private:
  size_t mask() const REQUIRES(_lock) { return _slots.size() - 1; }
  // More than four fifths of the slots would be taken by `count` entries.
  bool full(size_t count) const REQUIRES(_lock) { return count * 5 > _slots.size() * 4; }

  // The slot of `probe`; with `model` given, the slot of the probe's hash that holds that
  // very object if there is one (found by identity: a uuid slot of a model whose uuid has
  // changed since it was entered is still found this way).
  const Slot* findSlot(const typename Keys::Probe& probe, const Model* model = nullptr) const REQUIRES(_lock) {
    if (_size == 0) return nullptr;
    const uint64_t h = Keys::hash(probe, _bits);
    const Slot* match = nullptr;
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      const Slot& s = _slots[i];
      if (!s.model) return match;
      if (model && s.model.get() == model && Keys::hashOf(s, _bits) == h) return &s;
      if (!match && Keys::matches(s, probe, h)) {
        if (!model) return &s;
        match = &s;
      }
    }
  }

  // Backward-shift deletion: later slots of the run that may sit closer to their home
  // move up, so that no lookup meets a hole before its key.
  void erase(size_t hole) REQUIRES(_lock) {
    for (size_t i = (hole + 1) & mask();; i = (i + 1) & mask()) {
      Slot& s = _slots[i];
      if (!s.model) break;
      const size_t home = Keys::hashOf(s, _bits) & mask();
      // s may move into the hole when its home is not in (hole, i] (cyclically).
      const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (between) continue;
      _slots[hole] = std::move(s);
      s = Slot();
      hole = i;
    }
    _slots[hole] = Slot();
    --_size;
  }

  void grow(size_t count) REQUIRES(_lock) {
    unsigned bits = _bits < 4 ? 4 : _bits;
    while (count * 5 > (size_t{1} << bits) * 4) ++bits;
    if ((size_t{1} << bits) <= _slots.size()) return;
    std::vector<Slot> old(size_t{1} << bits);
    old.swap(_slots);
    _bits = bits;
    for (Slot& s : old) {
      if (!s.model) continue;
      for (size_t i = Keys::hashOf(s, _bits) & mask();; i = (i + 1) & mask()) {
        if (!_slots[i].model) {
          _slots[i] = std::move(s);
          break;
        }
      }
    }
  }

  mutable platform::SpinLock _lock;
  std::vector<Slot> _slots GUARDED_BY(_lock);  // empty or a power of two long
  size_t _size GUARDED_BY(_lock) = 0;
  unsigned _bits GUARDED_BY(_lock) = 0;  // log2 of the slot count
};

}  // namespace vxtable

using VxModelIdTable = vxtable::Table<vxtable::IdKeys>;
using VxModelUuidTable = vxtable::Table<vxtable::UuidKeys>;

}  // namespace JVMB_QUILLA
