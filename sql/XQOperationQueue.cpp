/*
 * Forwards operations to the implementation object and ties the worker's start and stop to this
 * object's lifetime.
 */
#include "sql/XQOperationQueue.h"

#include "platform/Class.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(XQOperationQueue, platform::Object, nullptr, nullptr)

XQOperationQueue::XQOperationQueue() : _impl(platform::makeRef<XQOperationQueueImpl>()) { _impl->start(); }

XQOperationQueue::~XQOperationQueue() {
  // Stop comes first: it wakes a sleeping worker, which the join would otherwise wait for forever.
  _impl->stop();
  _impl->joinWorker();
}

void XQOperationQueue::addOperation(const platform::Ref<XQOperation>& operation) { _impl->addOperation(operation); }

void XQOperationQueue::addHighPriorityOperation(const platform::Ref<XQOperation>& operation) {
  _impl->addHighPriorityOperation(operation);
}

}  // namespace JVMB_QUILLA
