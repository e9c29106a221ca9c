// The character index record: its list, its stored form, and the indexes of a text.
#include "library/model/WZCharIndex.h"

#include <cstdio>

#include "library/database/WZDatabase.h"
#include "library/entities/WZCharIndexEntity.h"
#include "platform/Text.h"
#include "sql/VxUuidCreator.h"

namespace QZN {

using JVMB_QUILLA::VxRidList;
using platform::Ref;
using platform::Value;

namespace {

// The character index of a database (nil when it has none, or while it closes).
Ref<WZCharIndexEntity> charIndexEntityOf(WZDatabase* database) {
  if (!database) return nullptr;
  return platform::refCast<WZCharIndexEntity>(database->entityForClass(WZCharIndex::staticClass()));
}

}  // namespace

QUILLAN_DEFINE_CLASS(
    WZCharIndex, WZModel, [] { return Ref<platform::Object>(platform::makeRef<WZCharIndex>()); },
    [](platform::Class& c) { wzAddGetter(c, "character", &WZCharIndex::character); })

WZCharIndex::WZCharIndex() = default;

WZCharIndex::~WZCharIndex() = default;

// ----- class side -----------------------------------------------------------------------

std::string WZCharIndex::normalisedText(std::string_view text) {
  return platform::Text::decomposed(platform::Text::lowercase(text));
}

std::optional<WZCharIndexSet> WZCharIndex::charIndexesForStringForDatabase(std::string_view text,
                                                                           WZDatabase* database) {
  if (text.empty()) return std::nullopt;
  Ref<WZCharIndexEntity> entity = charIndexEntityOf(database);
  if (!entity) return std::nullopt;
  entity->loadCharIndexes();
  WZCharIndexSet indexes;
  bool seen[256] = {};
  for (unsigned char byte : normalisedText(text)) {
    if (byte < kCharIndexStartChar || seen[byte]) continue;
    seen[byte] = true;
    Ref<WZCharIndex> index = entity->indexForCharacter(byte);
    if (!index) index = createWithCharacterInDatabase(byte, database);
    if (index) indexes.insert(std::move(index));
  }
  if (indexes.empty()) return std::nullopt;
  return indexes;
}

Ref<WZCharIndex> WZCharIndex::createWithCharacterInDatabase(uint64_t character, WZDatabase* database) {
  Ref<WZCharIndexEntity> entity = charIndexEntityOf(database);
  if (!entity) return nullptr;
  Ref<WZCharIndex> index = createWithModelIdInDatabase<WZCharIndex>(Value(), database);
  if (!index) return nullptr;
  index->cacheUuid(Value(JVMB_QUILLA::VxUuidCreator::universallyUniqueString()));
  index->cacheCharacter(character);
  index->cacheStringIds(platform::makeRef<VxRidList>());
  // The store's persist inserts nothing for this table (its hook is the base's), so the
  // record stays transient; the cache and the byte map keep it for later searches.
  index->persist();
  entity->cacheModel(index);
  return index;
}

// ----- the list -------------------------------------------------------------------------

Ref<VxRidList> WZCharIndex::copyOfStringIds() const {
  platform::MutexLock g(_spinlock);
  return m_stringIds ? m_stringIds->copy() : platform::makeRef<VxRidList>();
}

bool WZCharIndex::addStringId(uint64_t stringId) {
  platform::MutexLock g(_spinlock);
  if (!m_stringIds) m_stringIds = platform::makeRef<VxRidList>();
  if (!m_stringIds->setRid(stringId)) return false;
  setModelFlagLocked(true, kIsDirtyFlag);
  return true;
}

void WZCharIndex::removeStringIds(const VxRidList* ids) {
  if (!ids || ids->isEmpty()) return;
  // A copy first: a locked list is read under its own lock, never inside this one.
  Ref<VxRidList> removed = ids->copy();
  platform::MutexLock g(_spinlock);
  if (m_stringIds) m_stringIds->diffRids(removed.get());
  setModelFlagLocked(true, kIsDirtyFlag);
}

void WZCharIndex::saveStringIds() {
  platform::Bytes stored;
  {
    platform::MutexLock g(_spinlock);
    if (!modelFlagForFlag(kIsDirtyFlag)) return;
    setModelFlagLocked(false, kIsDirtyFlag);
    stored = m_stringIds ? m_stringIds->encodeAsData() : VxRidList().encodeAsData();
  }
  writeValueToField(Value::data(std::move(stored)), WZCharIndexStringIds);
}

std::string WZCharIndex::description() const {
  uint64_t count = 0;
  {
    platform::MutexLock g(_spinlock);
    if (m_stringIds) count = m_stringIds->count();  // may recount, so under the lock
  }
  char text[96];
  std::snprintf(text, sizeof text, "WZCharIndex for character: %d with %lu stringIds", static_cast<int>(character()),
                static_cast<unsigned long>(count));
  return text;
}

}  // namespace QZN
