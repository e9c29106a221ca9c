// The note table.
#include "library/entities/WZNoteEntity.h"

#include "library/model/WZNote.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kDataBlob;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kTimestamp;
using JVMB_QUILLA::kVarchar;
using JVMB_QUILLA::VxModel;
using platform::Ref;
using platform::Value;

namespace {

// The column order matters beyond loading: persistModel lists its arguments in this same order,
// from the model id to the data, so a column added or moved here needs the same change there. The
// creation date is read as a time interval and set through the interval setter.
const WZTableEntity::Table& noteTable() {
  static const WZTableEntity::Table table{
      &WZTableEntity::makeRecord<WZNote>,
      {},
      {
          {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey},
          {JVMB_QUILLA::VxUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZNote::cacheUuid>},
          {WZNoteAttachedToClassType, kInteger, 0, 0, WZRead::Int, wzSetter<&WZNote::cacheAttachedToClassType>},
          {WZNoteAttachedToUuid, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZNote::cacheAttachedToUuid>},
          {WZNotePropertyKey, kVarchar, kCreateIndex, 0, WZRead::String, wzSetter<&WZNote::cachePropertyKey>, true},
          {WZNoteNote, kVarchar, 0, 0, WZRead::String, wzSetter<&WZNote::cacheNote>},
          {JVMB_QUILLA::VxCreateDate, kTimestamp, 0, 0, WZRead::TimeInterval,
           wzSetter<&WZNote::cacheCreateDateAsInterval>},
          {WZNoteData, kDataBlob, 0, 0, WZRead::Data, wzSetter<&WZNote::cacheData>},
      }};
  return table;
}

// Turns a nil value into an explicit null and passes other values on unchanged, so an unset field
// still fills its place in the argument list.
Value nullIfNil(Value v) { return v.isNil() ? Value::null() : std::move(v); }

}  // namespace

QUILLAN_DEFINE_CLASS(WZNoteEntity, WZTableEntity, nullptr, nullptr)

WZNoteEntity::WZNoteEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                           JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, noteTable()) {
  setCanFlushModels(true);
  setModelClass(WZNote::staticClass());
}

WZNoteEntity::~WZNoteEntity() = default;

void WZNoteEntity::persistModel(VxModel* model) {
  // The cast gives null for a null model and also for a model of another class, so both are
  // ignored without an error.
  auto* note = dynamic_cast<WZNote*>(model);
  Ref<JVMB_QUILLA::VxKDatabaseManager> connection = databaseMgr();
  // This check comes before anything is changed: on a missing or read-only connection the note is
  // neither cached nor given a date nor marked persisted.
  if (!note || !connection || connection->readOnly()) return;
  cacheModel(Ref<VxModel>(note));
  std::optional<platform::Date> created = note->createDate();
  if (!created) {
    created = platform::Date::now();
    // The date is put into the note as well as the row, so the record in memory and the stored row
    // agree.
    note->cacheCreateDate(created);
  }
  // Eight values for the eight columns of noteTable, matched by position. The class type is a
  // plain number and the date is set by now, so neither needs the null conversion.
  platform::ValueArray args{note->modelIdAsNumber(),
                            nullIfNil(note->uuid()),
                            Value(note->attachedToClassType()),
                            nullIfNil(note->attachedToUuid()),
                            nullIfNil(note->propertyKey()),
                            nullIfNil(note->note()),
                            Value(*created),
                            nullIfNil(note->data())};
  executeUpdateWithArgs(persistModelSql(), Value::array(std::move(args)));
  note->setIsPersisted();
}

}  // namespace QZN
