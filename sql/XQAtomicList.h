#pragma once
// Lock-free singly linked lists of pointer-sized values, the pending-work lists of the
// operation queue.
//
// A shared list is an atomic head word: any number of threads insert into it, and one
// thread takes the whole list at once with a steal. Inserting pushes at the head, so a
// shared list is last-in-first-out; the thread that stole a batch reverses it into arrival
// order and pops from it as its private list, which no other thread sees.
//
//   XQAtomicList shared{nullptr};
//   XQAtomicListInsert(&shared, a);            // any thread
//   XQAtomicListInsert(&shared, b);
//   XQAtomicListNode* mine = XQAtomicListSteal(&shared);
//   XQAtomicListReverse(&mine);                // a, b
//   while (void* v = XQAtomicListPop(&mine)) use(v);
//
// Nodes are allocated one by one with malloc by the insert and freed with free by the pop.

#include <atomic>

namespace JVMB_QUILLA {

struct XQAtomicListNode {
  XQAtomicListNode* next;  // null at the end
  void* value;
};

// The head word of a shared list; null is the empty list.
using XQAtomicList = std::atomic<XQAtomicListNode*>;

// Pushes a node holding `value` at the head with a compare-and-swap loop (full barrier).
// Answers true once the node is in the list, false only when no node could be allocated
// (then nothing was inserted). Any number of threads may insert at once.
bool XQAtomicListInsert(XQAtomicList* list, void* value);

// Takes the whole list, leaving it empty, and answers its old head. Safe against
// concurrent inserts.
XQAtomicListNode* XQAtomicListSteal(XQAtomicList* list);

// Reverses a privately held list in place, stores the new head and answers it (null for
// the empty list). Not atomic.
XQAtomicListNode* XQAtomicListReverse(XQAtomicListNode** list);

// Unlinks and frees the first node of a privately held list and answers its value; null
// on an empty list. Not atomic: only the thread that owns the list may pop.
void* XQAtomicListPop(XQAtomicListNode** list);

}  // namespace JVMB_QUILLA
