#pragma once
// VxSqlWriteOwner: what a queued SQL write needs of the object that asked for it (the
// object store's entity): its connection, and the signal that one of its outstanding
// writes has finished. The owner counts a write as outstanding before it hands it out;
// the write operation calls decrementOutstandingWrites() exactly once when it has run,
// whether its statement succeeded, failed or raised.
//
// Thread safety: both members are called on the write queue's worker (or on the thread
// that runs the write at once when the connection has no queue).
//
//   class VxEntity : public VxSqlWriteOwner {
//     platform::Ref<VxKDatabaseManager> databaseMgr() const override { return _databaseMgr; }
//     void decrementOutstandingWrites() override { _numOutstandingWrites.fetch_sub(1); }
//   };

#include "platform/Object.h"

namespace JVMB_QUILLA {

class VxKDatabaseManager;

class VxSqlWriteOwner : public platform::Object {
 public:
  // The connection the writes run on; nil when there is none any more.
  virtual platform::Ref<VxKDatabaseManager> databaseMgr() const = 0;
  // One outstanding write has finished.
  virtual void decrementOutstandingWrites() = 0;
};

}  // namespace JVMB_QUILLA
