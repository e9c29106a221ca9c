/*
 * Pushes nodes onto an atomic head, detaches the whole chain with one exchange, and reverses and
 * pops the detached chain with plain pointer steps.
 */
#include "sql/XQAtomicList.h"

#include <cstdlib>

namespace JVMB_QUILLA {

bool XQAtomicListInsert(XQAtomicList* list, void* value) {
  auto* node = static_cast<XQAtomicListNode*>(std::malloc(sizeof(XQAtomicListNode)));
  if (!node) return false;
  node->value = value;
  node->next = list->load(std::memory_order_relaxed);
  // On failure compare_exchange reloads the head into node->next: the read is repeated.
  while (!list->compare_exchange_weak(node->next, node, std::memory_order_seq_cst, std::memory_order_relaxed)) {
  }
  return true;
}

XQAtomicListNode* XQAtomicListSteal(XQAtomicList* list) { return list->exchange(nullptr, std::memory_order_seq_cst); }

XQAtomicListNode* XQAtomicListReverse(XQAtomicListNode** list) {
  XQAtomicListNode* reversed = nullptr;
  XQAtomicListNode* node = *list;
  // Each round moves one node to the front of the reversed part, so c, b, a becomes a, b, c.
  while (node) {
    XQAtomicListNode* next = node->next;
    node->next = reversed;
    reversed = node;
    node = next;
  }
  *list = reversed;
  return reversed;
}

void* XQAtomicListPop(XQAtomicListNode** list) {
  XQAtomicListNode* node = *list;
  // A stored null value looks the same as an empty list, so callers that pop until null must
  // insert non-null values.
  if (!node) return nullptr;
  *list = node->next;
  void* value = node->value;
  std::free(node);
  return value;
}

}  // namespace JVMB_QUILLA
