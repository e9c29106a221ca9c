/*
 * Forwards each list operation to an inner plain list while holding a spin lock, with locked() as
 * the one place where the lock is taken. Operations that take a second list first turn it into an
 * argument that needs no other lock, and only then enter locked(). Results leave by value, so
 * callers get no reference into the guarded list. Walks with a visitor run over a copy instead,
 * outside the lock.
 */
#include "store/VxLockedRidList.h"

#include "platform/Class.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "store/StoreClasses.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

// A locked list is archived under its own class name, in the list's form.
QUILLAN_DEFINE_CLASS(
    VxLockedRidList, VxRidList, [] { return Ref<platform::Object>(new VxLockedRidList()); },
    [](platform::Class& c) {
      registerStoreArchiveCoders(
          &c, "VxLockedRidList",
          [](platform::KeyedArchiver& coder, const platform::Object& o) {
            static_cast<const VxLockedRidList&>(o).encodeWithCoder(coder);
          },
          [](platform::KeyedUnarchiver& coder) -> Value {
            Ref<VxLockedRidList> l = VxLockedRidList::createWithCoder(coder);
            // Marks the whole decoding as failed; the nil value returned after it only fills the
            // place of the object.
            if (!l) coder.fail("damaged VxLockedRidList");
            return l ? Value(l) : Value();
          },
          {"VxLockedRidList", "VxRidList"});
    })

namespace {

// An argument list as the inner list may read it under this list's lock: a locked list
// (this one included) is first copied under its own lock, before this lock is taken.
class Argument {
 public:
  // Without a snapshot the caller's own pointer is used, which may be null; with one, the original
  // list is not touched again.
  Argument(const VxRidList* list, Ref<VxRidList> snapshot)
      : hold_(std::move(snapshot)), list_(hold_ ? hold_.get() : list) {}
  const VxRidList* get() const { return list_; }

 private:
  // Must stay declared before list_: members are initialized in declaration order, and list_ is
  // computed from hold_. It also keeps the snapshot alive as long as the pointer is in use.
  Ref<VxRidList> hold_;
  const VxRidList* list_;
};

}  // namespace

// The plain auto return type drops references, so the result is a value finished before the guard
// is released. The callback must use only the list it is given: calling a method of this object
// would take the same lock again. Being a template with a deduced return type, it has to be
// defined ahead of the methods that use it.
template <class F>
auto VxLockedRidList::locked(F&& f) const {
  platform::MutexLock guard(_spinlock);
  return f(*_ridList);
}

// Declares a local variable, so the snapshot lives to the end of the calling method and thus
// beyond its locked() call. The list expression is evaluated more than once and should have no
// side effects.
#define QUILLAN_RID_ARGUMENT(name, list) Argument name((list), (list) ? (list)->_argumentSnapshot() : nullptr)

VxLockedRidList::VxLockedRidList() : _ridList(platform::makeRef<VxRidList>()) {}

// Takes the list over without copying it. It must not be null, because locked() dereferences it
// unchecked; both create functions test for that first.
VxLockedRidList::VxLockedRidList(Ref<VxRidList> inner) : _ridList(std::move(inner)) {}

VxLockedRidList::~VxLockedRidList() = default;

Ref<VxLockedRidList> VxLockedRidList::createWithCoder(platform::KeyedUnarchiver& coder) {
  Ref<VxRidList> inner = VxRidList::createWithCoder(coder);
  if (!inner) return nullptr;
  return Ref<VxLockedRidList>(new VxLockedRidList(std::move(inner)));
}

Ref<VxLockedRidList> VxLockedRidList::createWithData(std::span<const uint8_t> data) {
  Ref<VxRidList> inner = VxRidList::createWithData(data);
  if (!inner) return nullptr;
  return Ref<VxLockedRidList>(new VxLockedRidList(std::move(inner)));
}

// Later changes to the copy do not reach this list, nor the other way round.
Ref<VxRidList> VxLockedRidList::copy() const {
  return locked([](const VxRidList& l) { return l.copy(); });
}

// A non-null answer is what makes Argument and argumentValue() use the copy in place of the list
// itself.
Ref<VxRidList> VxLockedRidList::_argumentSnapshot() const { return copy(); }

// A number collection that holds a list: the list read as an argument.
static Value argumentValue(const Value& numbers) {
  // Values that hold no list, and lists that give no snapshot, are passed on unchanged.
  if (auto l = numbers.objectAs<VxRidList>()) {
    if (Ref<VxRidList> s = l->_argumentSnapshot()) return Value(s);
  }
  return numbers;
}

uint64_t VxLockedRidList::count() const {
  return locked([](const VxRidList& l) { return l.count(); });
}
bool VxLockedRidList::isEmpty() const {
  return locked([](const VxRidList& l) { return l.isEmpty(); });
}
void VxLockedRidList::empty() {
  locked([](VxRidList& l) { l.empty(); });
}

// The answer comes from the same locked step as the change, so no separate isSet() call, which
// another thread could get in front of, is needed to interpret it.
bool VxLockedRidList::setRid(uint64_t rid) {
  return locked([rid](VxRidList& l) { return l.setRid(rid); });
}
bool VxLockedRidList::clearRid(uint64_t rid) {
  return locked([rid](VxRidList& l) { return l.clearRid(rid); });
}
bool VxLockedRidList::isSet(uint64_t rid) const {
  return locked([rid](const VxRidList& l) { return l.isSet(rid); });
}
uint64_t VxLockedRidList::firstRid() const {
  return locked([](const VxRidList& l) { return l.firstRid(); });
}
uint64_t VxLockedRidList::lastRid() const {
  return locked([](const VxRidList& l) { return l.lastRid(); });
}

// The snapshot is complete and its lock released before this list's lock is taken. If one thread
// runs a.orRids(b) while another runs b.orRids(a), each holds one lock at a time and neither waits
// for the other in a circle. Passing the list to itself works the same way. The other list may
// change after the snapshot; the operation then uses its earlier state.
void VxLockedRidList::andRids(const VxRidList* other) {
  QUILLAN_RID_ARGUMENT(arg, other);
  locked([&](VxRidList& l) { l.andRids(arg.get()); });
}
void VxLockedRidList::orRids(const VxRidList* other) {
  QUILLAN_RID_ARGUMENT(arg, other);
  locked([&](VxRidList& l) { l.orRids(arg.get()); });
}
void VxLockedRidList::diffRids(const VxRidList* other) {
  QUILLAN_RID_ARGUMENT(arg, other);
  locked([&](VxRidList& l) { l.diffRids(arg.get()); });
}
void VxLockedRidList::andNumbers(const Value& numbers) {
  Value arg = argumentValue(numbers);
  locked([&](VxRidList& l) { l.andNumbers(arg); });
}
void VxLockedRidList::orNumbers(const Value& numbers) {
  Value arg = argumentValue(numbers);
  locked([&](VxRidList& l) { l.orNumbers(arg); });
}
void VxLockedRidList::diffNumbers(const Value& numbers) {
  Value arg = argumentValue(numbers);
  locked([&](VxRidList& l) { l.diffNumbers(arg); });
}

bool VxLockedRidList::isSubsetOf(const VxRidList* other) const {
  // A list is a subset of itself whatever it holds, so this needs neither lock nor copy.
  if (other == this) return true;
  QUILLAN_RID_ARGUMENT(arg, other);
  return locked([&](const VxRidList& l) { return l.isSubsetOf(arg.get()); });
}
// Has no shortcut for the list itself: an empty list shares no id with itself, so the contents
// must be looked at.
bool VxLockedRidList::overlapsWith(const VxRidList* other) const {
  QUILLAN_RID_ARGUMENT(arg, other);
  return locked([&](const VxRidList& l) { return l.overlapsWith(arg.get()); });
}
bool VxLockedRidList::isEqual(const platform::Object* other) const {
  if (other == this) return true;
  // Accepts plain and locked lists alike and turns null or a foreign object into false. The inner
  // list then compares itself with a plain snapshot, not with a locked wrapper.
  auto* list = dynamic_cast<const VxRidList*>(other);
  if (!list) return false;
  QUILLAN_RID_ARGUMENT(arg, list);
  return locked([&](const VxRidList& l) { return l.isEqual(arg.get()); });
}
// Taken from the inner list, the same object that decides isEqual().
size_t VxLockedRidList::hash() const {
  return locked([](const VxRidList& l) { return l.hash(); });
}

void VxLockedRidList::setRidsUsingList(const std::string& text) {
  locked([&](VxRidList& l) { l.setRidsUsingList(text); });
}

// This and the conversions below build their whole result under the lock, so it shows one state of
// the list, but a long list keeps other threads waiting meanwhile.
platform::ValueSet VxLockedRidList::asSetOfNumbers() const {
  return locked([](const VxRidList& l) { return l.asSetOfNumbers(); });
}
platform::ValueArray VxLockedRidList::asArrayOfNumbers() const {
  return locked([](const VxRidList& l) { return l.asArrayOfNumbers(); });
}
platform::IndexSet VxLockedRidList::asIndexSet() const {
  return locked([](const VxRidList& l) { return l.asIndexSet(); });
}
std::string VxLockedRidList::asCommaSeparatedString() const {
  return locked([](const VxRidList& l) { return l.asCommaSeparatedString(); });
}
std::vector<platform::ValueArray> VxLockedRidList::asArrayOfLimitedArraysOfNumbers(uint64_t limit) const {
  return locked([limit](const VxRidList& l) { return l.asArrayOfLimitedArraysOfNumbers(limit); });
}
std::string VxLockedRidList::description() const {
  return locked([](const VxRidList& l) { return l.description(); });
}

// The flag is the inner list's. Reading it and then setting it are two lockings, and another
// thread can change the list between them.
bool VxLockedRidList::isDirty() const {
  return locked([](const VxRidList& l) { return l.isDirty(); });
}
void VxLockedRidList::setIsDirty(bool dirty) {
  locked([dirty](VxRidList& l) { l.setIsDirty(dirty); });
}

// The number holds only for the moment of the call. To walk the blocks by index while other
// threads may write, take a copy() and walk that.
uint64_t VxLockedRidList::_arrayCount() const {
  return locked([](const VxRidList& l) { return l._arrayCount(); });
}
Ref<VxRidArray> VxLockedRidList::_arrayAtIndex(uint64_t index) const {
  return locked([index](const VxRidList& l) { return l._arrayAtIndex(index); });
}
// An offset describes the list as it was during this call; a change by another thread can make it
// stale before it is used.
uint64_t VxLockedRidList::_findOffset(uint64_t rid) const {
  return locked([rid](const VxRidList& l) { return l._findOffset(rid); });
}
uint64_t VxLockedRidList::_findOffsetFromLowToHigh(uint64_t rid, uint64_t low, uint64_t high) const {
  return locked([=](const VxRidList& l) { return l._findOffsetFromLowToHigh(rid, low, high); });
}
// Capturing the parameter by reference is enough, since the callback has finished before this
// method returns.
void VxLockedRidList::_addArray(Ref<VxRidArray> array) {
  locked([&](VxRidList& l) { l._addArray(std::move(array)); });
}
Ref<VxRidArray> VxLockedRidList::extractLastRidArray() {
  return locked([](VxRidList& l) { return l.extractLastRidArray(); });
}

platform::Bytes VxLockedRidList::encodeAsData() const {
  return locked([](const VxRidList& l) { return l.encodeAsData(); });
}
// The lock is held while the coder writes, so the coder must not call back into this list.
void VxLockedRidList::encodeWithCoder(platform::KeyedArchiver& coder) const {
  locked([&](const VxRidList& l) { l.encodeWithCoder(coder); });
}

// Locks separately from the walk below, so the count can differ from the number of ids visited if
// another thread writes between the two calls.
uint64_t VxLockedRidList::idSequenceCount() const { return count(); }
void VxLockedRidList::forEachIdInSequence(const std::function<bool(uint64_t id)>& visit) const {
  // The temporary copy lives until the walk ends. The visitor may therefore read or change this
  // list, but such changes do not show up in the walk under way.
  copy()->forEachIdInSequence(visit);
}

// The position belongs to the caller and the lock is taken anew for each step, so a walk made of
// these calls is not one snapshot: changes by other threads can come between steps.
bool VxLockedRidList::_iterNextRid(IterPosition& pos, uint64_t* out) const {
  return locked([&](const VxRidList& l) { return l.iterNextRidHere(pos, out); });
}
void VxLockedRidList::_iterGotoRid(IterPosition& pos, uint64_t rid) const {
  locked([&](const VxRidList& l) { l.iterGotoRidHere(pos, rid); });
}

}  // namespace JVMB_QUILLA
