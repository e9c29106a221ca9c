#pragma once
// WZCharIndexEntity: the table "WZCharacterIndex" of the properties file, one WZCharIndex
// per row, and the map from byte value to the record of that byte. The library database
// registers it under WZCharIndex (no model class is set). The table is loaded whole on
// first use and then searched in memory; records are not flushed.
//
// The "stringIds" blob is outside input. Its stored row-id-list form loads clean; an older
// keyed archive of a row-id list loads and is marked dirty (the next save writes the stored
// form); NULL or no bytes load as an empty, dirty list; bytes that decode in neither form
// load as an empty, clean list (so no save overwrites them) and are logged.
//
// Threading: as every entity. The map has its own mutex and keeps the model id of each
// byte's record, which it finds through the model cache, so an evicted record is never
// reached through it. The first load runs once; a caller that comes meanwhile waits for
// its end. Lock order: the load lock, then the connection lock (the load runs a query), so
// a thread holding an open result set of this file does not ask for a first load.
//
//   entity->loadCharIndexes();
//   Ref<WZCharIndex> e = entity->indexForCharacter('e');   // nil when no string has an "e"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "library/entities/WZTableEntity.h"
#include "platform/Value.h"
#include "store/VxRidList.h"

namespace QZN {

class WZCharIndex;

inline constexpr const char* WZCharacterIndexTableName = "WZCharacterIndex";
inline constexpr const char* WZCharIndexCharacter = "character";
inline constexpr const char* WZCharIndexStringIds = "stringIds";
// The lowest byte value the index keeps: the bytes of a text that count are those above 32.
inline constexpr uint64_t kCharIndexStartChar = 33;

class WZCharIndexEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZCharIndexEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                    JVMB_QUILLA::VxDatabase* database);
  ~WZCharIndexEntity() override;

  // The list of a stored "stringIds" blob (nullopt for NULL), as the row loader reads it.
  struct StoredStringIds {
    Ref<JVMB_QUILLA::VxRidList> list;  // never nil
    bool dirty = false;                // to be written back in the stored form
    bool decoded = true;               // NO: bytes of neither form, read as an empty list
  };
  static StoredStringIds stringIdsFromStoredBytes(const std::optional<platform::Bytes>& bytes);

  // Loads every row once; later calls, and calls during the first load once it ended, do
  // nothing. The records and the map stay until the database closes.
  void loadCharIndexes();
  // The record of the byte after loadCharIndexes, or nil.
  Ref<WZCharIndex> indexForCharacter(uint64_t character);
  // Asks every cached record to save its list (saveStringIds).
  void saveCharIndexes();

  // The row loader: uuid, byte, then the list of the "stringIds" blob (see above).
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;
  // Caches the record, then enters it in the map when its byte has no record yet (the first
  // record of a byte stays). Nil, or a record the cache did not take, changes nothing.
  void cacheModel(const Ref<JVMB_QUILLA::VxModel>& model) override;
  // Drops the byte's entry when it leads to this very record (another record of the same
  // byte keeps its entry), then uncaches the record.
  void uncacheModel(JVMB_QUILLA::VxModel* model) override;
  // Empties the map, then the model cache.
  void uncacheAllModels() override;

 private:
  std::mutex _characterMapLock;
  std::unordered_map<uint64_t, uint64_t> _characterMap;  // byte -> model id; guarded by _characterMapLock
  std::mutex _loadLock;                                  // held through the first load
  std::atomic<bool> _loaded{false};                      // set when the first load ended
};

}  // namespace QZN
