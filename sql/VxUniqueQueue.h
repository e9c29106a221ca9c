#pragma once
// VxUniqueQueue: a queue in which each object stands at most once.
//
// Objects are added at the back or at the front, singly or in batches (a set, an array,
// or an id sequence such as a row-id list, whose ids come in ascending order as numbers),
// taken from the front and removed from anywhere. Adding a queued object at the back
// leaves it where it is; adding it at the front moves it there. Removal is lazy: removed
// and moved objects leave stale entries that are skipped when the front reaches them, so
// every operation costs amortised constant time per object.
//
// Each membership carries a serial number and each entry the serial of the membership it
// was made for: an entry is live only while that membership lasts. An object removed and
// added again therefore stands where it was added again, never at an old entry's place.
//
// Threading: not thread-safe; one thread at a time.
//
//   VxUniqueQueue q;
//   q.addAtEnd(a); q.addAtEnd(b); q.addToFront(b);
//   q.popFrontObject();   // b, then a

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Class.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

class VxUniqueQueue : public platform::Object {
  QUILLAN_CLASS
 public:
  VxUniqueQueue() : VxUniqueQueue(0) {}
  // With a capacity other than 0, room for that many members and entries is made.
  explicit VxUniqueQueue(size_t capacity);

  // The number of members (not of entries).
  size_t count() const { return m_inQueue.size(); }
  // NO for nil.
  bool containsObject(const platform::Value& object) const;

  // Appends `object` unless it is queued already; nil is ignored.
  void addAtEnd(const platform::Value& object);
  // Makes `object` the front, moving it there when it is queued already; nil is ignored.
  void addToFront(const platform::Value& object);
  // Appends a batch: a set (in its own order), an array, or an id sequence (an object
  // value). Members already queued keep their earlier place. Nil and other kinds change
  // nothing.
  void addObjectsToEnd(const platform::Value& collection);
  // Puts a batch at the front, in reverse: its last element becomes the front. Members
  // already queued move to their new places.
  void addObjectsToFront(const platform::Value& collection);

  // The front member, which leaves the queue; nil when empty.
  platform::Value popFrontObject();
  // Every member in queue order; the queue is empty afterwards.
  std::vector<platform::Value> grabAllObjects();

  // `object` leaves the queue; nil is ignored.
  void removeObject(const platform::Value& object);
  // The members of a set, the ids of an id sequence or the elements of an array leave the
  // queue; when none is left, the stale entries go too.
  void removeObjects(const platform::Value& collection);
  void removeAllObjects();

  // "VxUniqueQueue<0x...>: (\n" then "<object>; " for every live entry in queue order,
  // then ")".
  std::string description() const override;

 private:
  struct Entry {
    platform::Value object;
    uint64_t serial;  // of the membership the entry was made for
  };

  // Makes `object` a member unless it is one; answers its membership's serial.
  uint64_t admit(const platform::Value& object);
  bool isLive(const Entry& e) const;
  // Calls `visit` with each element of a set, array or id sequence; NO for other kinds.
  template <class Visit>
  static bool forEachElement(const platform::Value& collection, Visit visit);

  // Members, each with the serial of its membership.
  std::unordered_map<platform::Value, uint64_t, platform::ValueHash> m_inQueue;
  std::vector<Entry> m_front;  // a stack: its last element is the front
  std::vector<Entry> m_back;   // behind the stack, in queue order
  uint64_t m_nextSerial = 1;
};

}  // namespace JVMB_QUILLA
