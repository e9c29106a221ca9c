#include "sql/XQOperationQueueImpl.h"

#include <cassert>
#include <new>

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQOperationQueueImpl, platform::Object, nullptr, nullptr)

namespace {

// Releases, without running them, the operations of a privately held list.
void releaseAll(XQAtomicListNode** list) {
  while (void* value = XQAtomicListPop(list)) static_cast<XQOperation*>(value)->release();
}

}  // namespace

XQOperationQueueImpl::XQOperationQueueImpl() : _trigger(platform::makeRef<XQLatchTrigger>()) {}

XQOperationQueueImpl::~XQOperationQueueImpl() {
  joinWorker();
  XQAtomicListNode* normal = XQAtomicListSteal(&_operationList);
  releaseAll(&normal);
  XQAtomicListNode* high = XQAtomicListSteal(&_highPriorityOperationList);
  releaseAll(&high);
}

void XQOperationQueueImpl::start() {
  assert(!_thread.joinable() && retainCount() > 0 && "started once, on an object held by a Ref");
  _thread = std::thread(&XQOperationQueueImpl::threadMain, platform::Ref<XQOperationQueueImpl>(this));
}

void XQOperationQueueImpl::threadMain(platform::Ref<XQOperationQueueImpl> self) {
  self->workThread();
  // Dropping `self` here may destroy the implementation on the worker, once the public
  // queue is gone.
}

void XQOperationQueueImpl::addOperation(const platform::Ref<XQOperation>& operation) {
  if (operation) addOperationToList(operation, &_operationList);
}

void XQOperationQueueImpl::addHighPriorityOperation(const platform::Ref<XQOperation>& operation) {
  if (operation) addOperationToList(operation, &_highPriorityOperationList);
}

void XQOperationQueueImpl::addOperationToList(const platform::Ref<XQOperation>& operation, XQAtomicList* list) {
  assert(operation && "a queued operation");
  operation->retain();  // the list node's reference
  if (!XQAtomicListInsert(list, operation.get())) {
    operation->release();
    throw std::bad_alloc();
  }
  // The operation is in the list before the signal, so the worker cannot miss it.
  _trigger->signal();
}

void XQOperationQueueImpl::stop() {
  _cancelled.store(true, std::memory_order_release);
  _trigger->signal();
}

void XQOperationQueueImpl::joinWorker() {
  if (!_thread.joinable()) return;
  if (isCurrentThreadWorker())
    _thread.detach();
  else
    _thread.join();
}

bool XQOperationQueueImpl::isCurrentThreadWorker() const {
  return _workerThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

platform::Ref<XQOperation> XQOperationQueueImpl::popOperation(XQAtomicListNode** list) {
  auto* operation = static_cast<XQOperation*>(XQAtomicListPop(list));
  if (!operation) return nullptr;
  platform::Ref<XQOperation> held(operation);
  operation->release();  // the node's reference now lives in `held`
  return held;
}

bool XQOperationQueueImpl::runOperationFromListSourceList(XQAtomicListNode** list, XQAtomicList* sourceList) {
  platform::Ref<XQOperation> operation = popOperation(list);
  if (!operation) {
    *list = XQAtomicListSteal(sourceList);
    XQAtomicListReverse(list);
    operation = popOperation(list);
  }
  if (!operation) return false;
  operation->run();
  return true;  // the operation is released here, at the end of its pass
}

void XQOperationQueueImpl::workThread() {
  _workerThreadId.store(std::this_thread::get_id(), std::memory_order_release);
  XQAtomicListNode* privateHighPriorityList = nullptr;
  XQAtomicListNode* privateList = nullptr;
  bool ran = false;
  while (!_cancelled.load(std::memory_order_acquire)) {
    // One pass runs at most one operation. Nothing escapes it: an escaped exception
    // would end the process, and the operations behind it would never run.
    try {
      if (!ran) _trigger->wait();
      ran = runOperationFromListSourceList(&privateHighPriorityList, &_highPriorityOperationList) ||
            runOperationFromListSourceList(&privateList, &_operationList);
    } catch (...) {
      // The failed operation has been released; look at the lanes again without waiting.
      ran = true;
    }
  }
  releaseAll(&privateList);
  releaseAll(&privateHighPriorityList);
}

}  // namespace JVMB_QUILLA
