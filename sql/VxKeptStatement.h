#pragma once
// VxKeptStatement: a statement made on first use and then kept, by whichever thread comes
// first. The statement is built and prepared outside the lock (preparing takes the
// connection lock, which a thread waiting for this lock may hold); the first statement
// installed is kept and a later one is finalized.
//
// Threading: any thread; the lock is held only to read or install the statement.
//
//   VxKeptStatement _insertSql;
//   auto sql = _insertSql.get([&] { return platform::makeRef<VxKPreparedSql>(db, text, true); });

#include "platform/Locks.h"
#include "platform/Object.h"
#include "sql/VxKPreparedSql.h"

namespace JVMB_QUILLA {

class VxKeptStatement {
 public:
  // The kept statement; when there is none, the one `make` answers (nil keeps nothing).
  template <class Make>
  platform::Ref<VxKPreparedSql> get(Make&& make) EXCLUDES(m_lock) {
    if (platform::Ref<VxKPreparedSql> kept = peek()) return kept;
    platform::Ref<VxKPreparedSql> made = make();
    if (!made) return nullptr;
    platform::Ref<VxKPreparedSql> kept;
    {
      platform::MutexLock hold(m_lock);
      if (!m_statement) m_statement = made;
      kept = m_statement;
    }
    if (kept != made) made->finalizeSql();  // another thread was first
    return kept;
  }
  // The kept statement, or nil.
  platform::Ref<VxKPreparedSql> peek() const EXCLUDES(m_lock) {
    platform::MutexLock hold(m_lock);
    return m_statement;
  }

 private:
  mutable platform::SpinLock m_lock;
  platform::Ref<VxKPreparedSql> m_statement GUARDED_BY(m_lock);
};

}  // namespace JVMB_QUILLA
