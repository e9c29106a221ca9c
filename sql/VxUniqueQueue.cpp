/*
 * Keeps a queue in which a value is a member at most once. m_inQueue maps each member to a serial
 * and alone decides membership, while m_front and m_back hold the order. m_front is a stack whose
 * next element is at its back; m_back is in order of arrival and is turned over into m_front when
 * that runs out. Removal only touches the map, and popping skips entries whose serial no longer
 * matches.
 */
#include "sql/VxUniqueQueue.h"

#include <cstdio>

#include "sql/VxIdSequence.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(
    VxUniqueQueue, platform::Object, [] { return platform::Ref<platform::Object>(new VxUniqueQueue); }, nullptr)

VxUniqueQueue::VxUniqueQueue(size_t capacity) {
  if (capacity == 0) return;
  m_inQueue.reserve(capacity);
  m_front.reserve(capacity);
  m_back.reserve(capacity);
}

bool VxUniqueQueue::containsObject(const platform::Value& object) const {
  return !object.isNil() && m_inQueue.count(object) > 0;
}

uint64_t VxUniqueQueue::admit(const platform::Value& object) {
  // A present member keeps its serial, and a new one gets a fresh serial. If A enters with serial
  // 5, is removed and enters again with 6, its old entry stays dead.
  auto [it, added] = m_inQueue.try_emplace(object, m_nextSerial);
  if (added) ++m_nextSerial;
  return it->second;
}

bool VxUniqueQueue::isLive(const Entry& e) const {
  auto it = m_inQueue.find(e.object);
  return it != m_inQueue.end() && it->second == e.serial;
}

// Answers false, without a visit, for a value that is none of the three kinds; an empty collection
// still answers true.
template <class Visit>
bool VxUniqueQueue::forEachElement(const platform::Value& collection, Visit visit) {
  if (const platform::ValueSet* set = collection.setIf()) {
    for (const platform::Value& e : *set) visit(e);
  } else if (const platform::ValueArray* array = collection.arrayIf()) {
    for (const platform::Value& e : *array) visit(e);
  } else if (auto* ids = dynamic_cast<const VxIdSequence*>(collection.object().get())) {
    ids->forEachIdInSequence([&](uint64_t id) {
      visit(platform::Value(id));
      return true;
    });
  } else {
    return false;
  }
  return true;
}

void VxUniqueQueue::addAtEnd(const platform::Value& object) {
  if (object.isNil() || m_inQueue.count(object)) return;
  m_back.push_back({object, admit(object)});
}

void VxUniqueQueue::addToFront(const platform::Value& object) {
  if (object.isNil()) return;
  // A member already queued gets a second entry with the same serial, which moves it forward. The
  // pop of this entry erases the member, and the older entry is then skipped.
  m_front.push_back({object, admit(object)});
}

void VxUniqueQueue::addObjectsToEnd(const platform::Value& collection) {
  forEachElement(collection, [&](const platform::Value& e) {
    if (!e.isNil()) m_back.push_back({e, admit(e)});
  });
}

void VxUniqueQueue::addObjectsToFront(const platform::Value& collection) {
  forEachElement(collection, [&](const platform::Value& e) {
    // Each element goes on top of the one before, so adding [1, 2, 3] pops as 3, 2, 1.
    if (!e.isNil()) m_front.push_back({e, admit(e)});
  });
}

platform::Value VxUniqueQueue::popFrontObject() {
  while (!m_inQueue.empty()) {
    if (m_front.empty()) {
      if (m_back.empty()) {
        // Members without an entry: elements unequal to themselves (NaN), which no lookup
        // finds again. They cannot be reached, so they are no members any more.
        m_inQueue.clear();
        break;
      }
      // The first of m_back ends on top of the stack.
      m_front.assign(std::make_move_iterator(m_back.rbegin()), std::make_move_iterator(m_back.rend()));
      m_back.clear();
    }
    Entry e = std::move(m_front.back());
    m_front.pop_back();
    // A stale entry is dropped and the loop goes on, so one pop may consume several entries.
    if (isLive(e)) {
      m_inQueue.erase(e.object);
      return e.object;
    }
  }
  return platform::Value();
}

std::vector<platform::Value> VxUniqueQueue::grabAllObjects() {
  std::vector<platform::Value> all;
  all.reserve(count());
  // Nil can serve as the end mark because no add admits it. The drain leaves the queue without
  // members.
  for (platform::Value v = popFrontObject(); !v.isNil(); v = popFrontObject()) all.push_back(std::move(v));
  return all;
}

void VxUniqueQueue::removeObject(const platform::Value& object) {
  if (!object.isNil()) m_inQueue.erase(object);
}

void VxUniqueQueue::removeObjects(const platform::Value& collection) {
  if (collection.isNil()) return;
  forEachElement(collection, [&](const platform::Value& e) { m_inQueue.erase(e); });
  // With no members left, every remaining entry is stale, so the storage can be emptied at once
  // instead of by later pops.
  if (m_inQueue.empty()) {
    m_front.clear();
    m_back.clear();
  }
}

void VxUniqueQueue::removeAllObjects() {
  m_inQueue.clear();
  m_front.clear();
  m_back.clear();
}

std::string VxUniqueQueue::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "VxUniqueQueue<%p>: (\n", static_cast<const void*>(this));
  std::string s = head;
  // Walks m_front backwards, then m_back forwards, which is the order in which entries would be
  // popped.
  for (auto it = m_front.rbegin(); it != m_front.rend(); ++it)
    if (isLive(*it)) s += it->object.description() + "; ";
  for (const Entry& e : m_back)
    if (isLive(e)) s += e.object.description() + "; ";
  return s + ")";
}

}  // namespace JVMB_QUILLA
