/*
 * Builds the note records and the table class that the store tests load, write and inspect. A
 * NoteColumns value picks the columns when the entity is constructed, and the row loader later
 * reads by column name, so one loader serves the different shapes. Loaded values go into the
 * record through the cache setters, which do not write to the database, while persistModel reads
 * them back by field name for the insert. The record and its entity also work together on a flush:
 * the record reports its id to the entity, which can tell it to stay.
 */
#include "store/NoteTestSupport.h"

#include <map>

#include "platform/Locks.h"

namespace notetest {

using namespace JVMB_QUILLA;

// Registers the getters that look a value up by name on the class, and the factory that makes an
// empty record. The bool and the integer are wrapped in a Value here because their accessors
// return plain types.
QUILLAN_DEFINE_CLASS(
    Note, VxUuidModel, [] { return Ref<platform::Object>(platform::makeRef<Note>()); },
    [](platform::Class& c) {
      using K = platform::Class::Kind;
      c.addGetter<Note>("name", K::Object, [](const Note& n) { return n.name(); });
      c.addGetter<Note>("folderId", K::Object, [](const Note& n) { return n.folderId(); });
      c.addGetter<Note>("rating", K::Object, [](const Note& n) { return n.rating(); });
      c.addGetter<Note>("rank", K::Object, [](const Note& n) { return n.rank(); });
      c.addGetter<Note>("flag", K::Bool, [](const Note& n) { return Value(n.flag()); });
      c.addGetter<Note>("versionId", K::Object, [](const Note& n) { return Value(n.versionId()); });
    })

// ----- the record --------------------------------------------------------------------------

Note::Note(uint64_t modelId, Value name, Value rank, bool flag, uint64_t versionId)
    : _name(std::move(name)), _rank(std::move(rank)), _flag(flag), _versionId(versionId) {
  // The id belongs to the base class, so it is set in the body and not in the initializer list.
  setModelId(modelId);
}

// Generates a getter and a setter that both hold the record's spin lock. The getter returns a copy
// made under the lock, so a reader on another thread never sees a half-assigned Value. A field
// guarded by _spinlock should be reached through this pair.
#define NOTE_VALUE(Type, getter, setter, field) \
  Type Note::getter() const {                   \
    platform::MutexLock g(_spinlock);           \
    return field;                               \
  }                                             \
  void Note::setter(Type v) {                   \
    platform::MutexLock g(_spinlock);           \
    field = std::move(v);                       \
  }
NOTE_VALUE(Value, name, cacheName, _name)
NOTE_VALUE(Value, folderId, cacheFolderId, _folderId)
NOTE_VALUE(Value, rating, cacheRating, _rating)
NOTE_VALUE(Value, rank, cacheRank, _rank)
NOTE_VALUE(bool, flag, cacheFlag, _flag)
#undef NOTE_VALUE

Value Note::valueForField(const std::string& field) const {
  // The accessors called here take the lock themselves, so this method must not hold it. A column
  // added to the table needs a line here too, or persistModel would write nil for it.
  if (field == VxModelId) return Value(modelId());
  if (field == VxUuid) return uuid();
  if (field == "name") return name();
  if (field == "folderId") return folderId();
  if (field == "rating") return rating();
  if (field == "rank") return rank();
  if (field == "flag") return Value(flag());
  return Value();
}

bool Note::flushModel() {
  auto entity = platform::refCast<NoteEntity>(databaseEntity());
  if (entity) {
    // The id is recorded before the keep check, so a kept model shows up in the list as well. A
    // record without an entity goes straight to the base flush.
    entity->asked.push_back(modelId());
    if (entity->keepOnFlush) return false;
  }
  return VxUuidModel::flushModel();
}

Ref<Note> note(uint64_t id, const std::string& uuid) {
  auto n = platform::makeRef<Note>();
  n->setModelId(id);
  // With an empty uuid nothing is cached, so the record's uuid is not set to an empty text.
  if (!uuid.empty()) n->cacheUuid(Value(uuid));
  n->setIsPersisted();
  return n;
}

// ----- the table ---------------------------------------------------------------------------

NoteColumns NoteColumns::queryShape(bool indexedFolders) {
  // Members left out keep their defaults, so this shape still has the uuid column. The folderId
  // index option needs a row-id index entity passed to the NoteEntity constructor.
  return {.sizeAndModDate = false, .folderAndRating = true, .folderIdOptions = indexedFolders ? kRidIndex : 0};
}

NoteColumns NoteColumns::indexShape() {
  return {.uuid = false, .sizeAndModDate = false, .rankAndFlag = true, .indexOptions = kRidIndex};
}

NoteEntity::NoteEntity(Ref<VxKDatabaseManager> db, VxDatabase* database, NoteColumns columns, std::string table,
                       Ref<VxRidIndexEntity> ridIndexEntity)
    : VxEntity(std::move(table), std::move(db), database), columns(columns) {
  // The index entity is attached before the columns are added, so it is already in place when a
  // column with the kRidIndex option is declared.
  if (ridIndexEntity) setRidIndexEntity(std::move(ridIndexEntity));
  // The id is declared first; the row loader takes it from position 0 of the select list.
  addFieldWithType(VxModelId, kIntegerPrimaryKey);
  if (columns.uuid) addFieldWithType(VxUuid, kVarchar);
  addFieldWithTypeOptions("name", kVarchar, columns.indexOptions);
  if (columns.sizeAndModDate) {
    addFieldWithTypeOptions("size", kInteger, kLazyLoad);
    addFieldWithTypeOptions(VxModDate, kTimestamp, kLazyLoad);
  }
  if (columns.folderAndRating) {
    addFieldWithTypeOptions("folderId", kInteger, columns.folderIdOptions);
    addFieldWithType("rating", kInteger);
    addFieldWithTypeOptions("body", kDataBlob, kLazyLoad);
    addDerivedFieldWithType(VxMaxModelId, kInteger);
  }
  if (columns.rankAndFlag) {
    addFieldWithTypeOptions("rank", kInteger, columns.indexOptions);
    addFieldWithTypeOptions("flag", kBool, columns.indexOptions);
  }
  setModelClass(Note::staticClass());
}

Ref<VxModel> NoteEntity::loadModelFromResultSet(VxKResultSet* rs) {
  auto text = [rs](const char* column) {
    // A NULL column becomes nil and stays distinct from an empty text.
    std::optional<std::string> t = rs->stringForColumn(column);
    return t ? Value(*t) : Value();
  };
  auto number = [rs](const char* column) {
    // A column that is not in the select list has a negative index and yields nil. This lets the
    // loader ask for folderId or rank in shapes that lack them.
    int64_t index = rs->columnIndexForName(column);
    return index < 0 ? Value() : rs->intNumberForColumnIndex(index);
  };
  Value name = text("name");
  // Decided before a record is created, so a skipped row neither makes a model nor raises
  // rowsBuilt.
  if (name == Value("skip")) return nullptr;
  Value id = rs->intNumberForColumnIndex(0);  // every select list of the loads begins with it
  // With a database the record is made the way the store makes one; without, by hand.
  Ref<Note> n = database() ? VxModel::createWithModelIdForEntity<Note>(id, this) : platform::makeRef<Note>();
  if (!n) return nullptr;
  if (!database()) n->setModelId(id.isNil() ? 0 : id.unsignedLongLongValue());
  // Counted after both early returns: three rows of which one is named "skip" give 2, provided the
  // store makes a record for the other two.
  rowsBuilt.fetch_add(1);
  n->setIsPersisted();
  if (columns.uuid) n->cacheUuid(text(VxUuid));
  n->cacheName(std::move(name));
  n->cacheFolderId(number("folderId"));
  n->cacheRating(number("rating"));
  n->cacheRank(number("rank"));
  n->cacheFlag(number("flag").boolValue());
  return n;
}

void NoteEntity::persistModel(VxModel* model) {
  auto* n = dynamic_cast<Note*>(model);
  if (!n || !columns.rankAndFlag) return;
  platform::ValueArray values;
  // The values are collected in the order of persistFields, which has to match the order of the
  // placeholders in persistModelSql. Shapes without rank and flag return above and write nothing.
  for (const std::string& field : persistFields()) values.push_back(n->valueForField(field));
  executeUpdateWithArgs(persistModelSql(), Value::array(std::move(values)));
  n->setIsPersisted();
}

Value NoteEntity::loadInfoDictionariesFromResultSet(VxKResultSet* rs) {
  platform::ValueDictionary info;
  while (rs->next()) {
    std::optional<std::string> uuid = rs->stringForColumnIndex(0), name = rs->stringForColumnIndex(1);
    // Expects the uuid at position 0 and the name at position 1. Rows with the same uuid share one
    // entry and the last one read wins; a NULL uuid is stored under a nil key.
    info[uuid ? Value(*uuid) : Value()] = name ? Value(*name) : Value();
  }
  return info.empty() ? Value() : Value::dictionary(std::move(info));
}

bool NoteEntity::spinLockHeld() {
  // Tries the lock without waiting and releases it at once when it gets it. The answer describes
  // that moment and may be outdated when the caller reads it.
  if (!_spinlock.try_lock()) return true;
  _spinlock.unlock();
  return false;
}

}  // namespace notetest
