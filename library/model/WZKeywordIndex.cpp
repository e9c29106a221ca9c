// The keyword index.
#include "library/model/WZKeywordIndex.h"

#include "library/database/WZDatabase.h"
#include "library/model/WZKeyword.h"

namespace QZN {

using JVMB_QUILLA::VxModelSet;
using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(WZKeywordIndex, platform::Object, nullptr, nullptr)

WZKeywordIndex::WZKeywordIndex(WZDatabase* database) : m_database(database) {}

WZKeywordIndex::~WZKeywordIndex() = default;

// The answer can be out of date as soon as the lock is released. Code that goes on to use the map
// must therefore test m_byName again under the lock, as the lookups do.
bool WZKeywordIndex::hasIndexLoaded() const {
  std::lock_guard<platform::SpinLock> guard(m_lock);
  return m_byName != nullptr;
}

void WZKeywordIndex::createByNameIndex() {
  // The build runs outside the spin lock (it queries the table); the build lock keeps two
  // first lookups from building twice.
  std::lock_guard<std::mutex> build(m_buildLock);
  // A thread that waited for the build lock finds the first thread's index here and leaves. The
  // check takes and releases the spin lock itself, so it has to come before the guard below.
  if (hasIndexLoaded()) return;
  std::optional<VxModelSet> all = WZKeyword::allKeywordsFromDatabase(m_database);
  // When the query gives no records an empty map is still published, so the index counts as loaded
  // and later lookups do not query again.
  auto byName = std::make_shared<ByName>(all ? all->size() : 0);
  if (all) {
    for (const auto& model : *all) {
      auto keyword = platform::refCast<WZKeyword>(model);
      if (!keyword) continue;
      Value name = keyword->name();
      // The key is the exact text, with no folding of case. Two keywords "Paris" under different
      // parents share one entry holding two records.
      if (name.isText()) (*byName)[name.text()].insert(model);
    }
  }
  std::lock_guard<platform::SpinLock> guard(m_lock);
  m_byName = std::move(byName);
}

void WZKeywordIndex::dropByNameIndex() {
  std::shared_ptr<ByName> dropped;
  {
    std::lock_guard<platform::SpinLock> guard(m_lock);
    // The move leaves m_byName null, which is what marks the index as not built. Destroying a
    // large map of records under a spin lock would keep other threads spinning.
    dropped = std::move(m_byName);
  }
  // released here, after the lock
}

std::optional<VxModelSet> WZKeywordIndex::keywordsIndexedByName(const Value& name) {
  // The build comes before the check of the name, so even a lookup with a nil name loads the
  // index.
  if (!hasIndexLoaded()) createByNameIndex();
  if (!name.isText()) return std::nullopt;
  std::lock_guard<platform::SpinLock> guard(m_lock);
  // Another thread may have dropped the index since it was built above.
  if (!m_byName) return std::nullopt;
  auto found = m_byName->find(name.text());
  if (found == m_byName->end()) return std::nullopt;
  return found->second;  // a copy: later changes of the index do not reach the caller
}

Ref<WZKeyword> WZKeywordIndex::keywordIndexedByNameWithParentId(const Value& name, const Value& parentId) {
  std::optional<VxModelSet> records = keywordsIndexedByName(name);
  if (!records) return nullptr;
  for (const auto& model : *records) {
    auto keyword = platform::refCast<WZKeyword>(model);
    if (!keyword) continue;
    Value parent = keyword->parentId();
    // A nil parentId matches only records without a parent; otherwise the ids must be equal. If
    // several records match, the first in the set's order is answered.
    if (parentId.isNilOrNull() ? parent.isNilOrNull() : parent == parentId) return keyword;
  }
  return nullptr;
}

void WZKeywordIndex::addKeywordToByNameIndex(const Ref<WZKeyword>& keyword) {
  if (!keyword) return;
  // The name is read before the lock is taken, so no record getter runs while the spin lock is
  // held.
  Value name = keyword->name();
  if (!name.isText()) return;
  std::lock_guard<platform::SpinLock> guard(m_lock);
  if (!m_byName) return;
  (*m_byName)[name.text()].insert(keyword);
}

// The name is passed in, not read from the keyword, so a renamed record can still be removed from
// the entry of its former name.
void WZKeywordIndex::removeKeywordFromByNameIndexForName(const Ref<WZKeyword>& keyword, const Value& name) {
  if (!keyword || !name.isText()) return;
  std::lock_guard<platform::SpinLock> guard(m_lock);
  if (!m_byName) return;
  auto found = m_byName->find(name.text());
  if (found == m_byName->end()) return;
  found->second.erase(keyword);
  // Emptied entries are erased so that a lookup of the name gives nullopt, not an empty set.
  if (found->second.empty()) m_byName->erase(found);
}

std::string WZKeywordIndex::description() const {
  std::string out;
  out.reserve(1000);
  out += "WZKeywordIndex:\n";
  std::lock_guard<platform::SpinLock> guard(m_lock);
  if (!m_byName) return out + "(null)";
  out += "{\n";
  for (const auto& [name, records] : *m_byName)
    out += "    " + name + " = " + std::to_string(records.size()) + " keywords;\n";
  return out + "}";
}

}  // namespace QZN
