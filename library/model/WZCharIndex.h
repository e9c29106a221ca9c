#pragma once
// WZCharIndex: one row of the character index of the properties file: for one byte value of
// the normalised text of the interned property strings (lowercased, canonically decomposed,
// UTF-8; bytes above 32), the row-id list of the ids of the strings that contain it. A text
// search intersects the lists of its bytes first and lets SQL test the pattern on the ids
// that remain.
//
// Threading: the list is read and changed under the record's spin lock by every member that
// changes or encodes it; `stringIds` hands out the live list, so a reader that may meet a
// writer takes `copyOfStringIds`. The byte is set by the row loader before the record is
// shared. The dirty mark is bit 12 of VxModel's flag word.
//
//   auto indexes = WZCharIndex::charIndexesForStringForDatabase("Été", db);   // e, t, the accent
//   for (const auto& index : *indexes) index->addStringId(stringId);

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "library/model/WZModel.h"
#include "store/VxRidList.h"

namespace QZN {

class WZCharIndex;
using WZCharIndexSet = std::unordered_set<platform::Ref<WZCharIndex>, platform::RefHash>;

class WZCharIndex : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kIsDirtyFlag = kFirstSubclassFlag;

  WZCharIndex();
  ~WZCharIndex() override;

  // ===== Class side =======================================================================

  // The indexes of the bytes of the text's normalised form that lie above 32, one per byte
  // value, after the database's character index was loaded (once). A byte without an index
  // gets a new one (createWithCharacterInDatabase), so a search for it finds nothing. Nil
  // for an empty text, a text without such bytes, or a database without character index.
  static std::optional<WZCharIndexSet> charIndexesForStringForDatabase(std::string_view text, WZDatabase* database);
  // The normalised form the index is built from: lowercased by the root locale's rules,
  // then canonically decomposed, as UTF-8.
  static std::string normalisedText(std::string_view text);
  // initWithCharacter:inDatabase: a new record of the byte with a fresh id and uuid and an
  // empty, clean list, entered in the character index's cache and byte map. The record is
  // not stored: the table keeps no rows for bytes it did not have, and on a read-only
  // database nothing is written or queued. Nil without a database or character index.
  static platform::Ref<WZCharIndex> createWithCharacterInDatabase(uint64_t character, WZDatabase* database);

  // ===== Fields ===========================================================================

  // The byte value, 33 to 255.
  uint64_t character() const { return m_character.load(std::memory_order_acquire); }
  // The row loader's setter of the byte; no lock.
  void cacheCharacter(uint64_t character) { m_character.store(character, std::memory_order_release); }
  // The live list (never copied); nil before the loader gave one.
  platform::Ref<JVMB_QUILLA::VxRidList> stringIds() const { return wzLockedCopy(_spinlock, m_stringIds); }
  // A copy of the list taken under the lock; an empty list when there is none.
  platform::Ref<JVMB_QUILLA::VxRidList> copyOfStringIds() const;
  // The row loader's setter of the list: the record keeps `list` (not a copy).
  void cacheStringIds(platform::Ref<JVMB_QUILLA::VxRidList> list) {
    wzLockedStore(_spinlock, m_stringIds, std::move(list));
  }
  // YES when the list changed since it was loaded or saved.
  bool isDirty() const { return modelFlagForFlag(kIsDirtyFlag); }
  void setIsDirty(bool dirty) { setModelFlagToForFlag(dirty, kIsDirtyFlag); }

  // ===== The list =========================================================================

  // Adds the id: YES when it was not in the list, which then marks the record dirty; NO
  // (and no mark) when it was.
  bool addStringId(uint64_t stringId);
  // Removes the ids and marks the record dirty; nothing for nil or an empty list.
  void removeStringIds(const JVMB_QUILLA::VxRidList* ids);
  // When dirty: clears the mark and writes the list's stored form into "stringIds" in one
  // locked stretch of the encoding (the write itself is the store's: nothing unless the
  // record is persisted in a writable database).
  void saveStringIds();

  // "WZCharIndex for character: <byte> with <n> stringIds".
  std::string description() const override;

 private:
  std::atomic<uint64_t> m_character{0};
  platform::Ref<JVMB_QUILLA::VxRidList> m_stringIds;
};

}  // namespace QZN
