#pragma once
// WZTableEntity: the base of the library's table classes, driven by a table of columns.
//
// A table class describes its table once, as rows of (column, type code, options, first
// schema minor version, result-set reading, record setter, shared text), and hands them to
// this base, which
// 1. attaches the row-id-index table first (when the table has one and the database's
//    schema minor version reaches its gate), so the kRidIndex columns get their indexes;
// 2. declares every column present at the database's `schemaMinorVersion()` (read once);
//    a column of a later minor version does not exist for the program;
// 3. loads a row: the record made with `createWithModelIdInDatabase<T>` from column 0,
//    marked persisted, then each further loaded column (the non-lazy ones, in declaration
//    order) read as its row says and handed to the record's setter; shared texts go through
//    the entity's `reusableString` first, so all records hold one object per distinct text.
// The table class then adds what its table has besides (multi-column indexes, model class,
// flags, derived fields, filters) and may extend the loader.
//
// Threading: as VxEntity. The column table is read-only after construction.
//
//   static const WZTableEntity::Table kNotes{
//       &WZTableEntity::makeRecord<WZNote>, {},
//       {{VxModelId, kIntegerPrimaryKey},
//        {"note", kVarchar, 0, 0, WZRead::String, wzSetter<&WZNote::cacheNote>}}};
//   WZNoteEntity(std::string t, Ref<VxKDatabaseManager> m, VxDatabase* d)
//       : WZTableEntity(std::move(t), std::move(m), d, kNotes) {
//     setModelClass(WZNote::staticClass());
//   }

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxModelCollections.h"

namespace JVMB_QUILLA {
class VxKResultSet;
}

namespace QZN {

// How a loaded column is read from the result set (the result-set getter of that name).
enum class WZRead {
  None,          // selected, not handed to the record
  String,        // stringForColumnIndex: text, nil for NULL
  IntNumber,     // intNumberForColumnIndex: the 64-bit integer as a number, nil for NULL
  Number,        // numberForColumnIndex: an integer or floating number by the stored type; nil
                 // for NULL, text or blob
  Int,           // intForColumnIndex: the 32-bit reading, 0 for NULL
  Long,          // longForColumnIndex: the 64-bit reading, 0 for NULL
  Bool,          // boolForColumnIndex: not 0, NO for NULL
  Double,        // doubleForColumnIndex: 0 for NULL
  DoubleNumber,  // doubleNumberForColumnIndex: the double as a number, nil for NULL
  Date,          // dateForColumnIndex: seconds since 2001 as a date, nil for NULL
  TimeInterval,  // timeIntervalForColumnIndex: those seconds, 0 for NULL
  Data,          // dataForColumnIndex: a copy of the bytes, nil for NULL or empty
};

// A record setter called with a column's value.
using WZSetter = void (*)(JVMB_QUILLA::VxModel& record, const platform::Value& value);

namespace detail {

template <class F>
struct SetterTraits;
template <class C, class P>
struct SetterTraits<void (C::*)(P)> {
  using Class = C;
  using Param = std::decay_t<P>;
};

// A column value as the setter's parameter type (nil reads as 0, NO, nil or no date).
template <class P>
P valueAs(const platform::Value& v) {
  if constexpr (std::is_same_v<P, platform::Value>) {
    return v;
  } else if constexpr (std::is_same_v<P, bool>) {
    return v.boolValue();
  } else if constexpr (std::is_same_v<P, int32_t>) {
    return v.intValue();
  } else if constexpr (std::is_same_v<P, int64_t>) {
    return v.longLongValue();
  } else if constexpr (std::is_same_v<P, uint64_t>) {
    return v.unsignedLongLongValue();
  } else if constexpr (std::is_same_v<P, double>) {
    return v.doubleValue();
  } else if constexpr (std::is_same_v<P, std::optional<platform::Date>>) {
    return v.isDate() ? std::optional<platform::Date>(v.date()) : std::nullopt;
  } else {
    static_assert(!sizeof(P), "no conversion of a column value to this setter's parameter");
  }
}

template <auto Setter>
void callSetter(JVMB_QUILLA::VxModel& record, const platform::Value& value) {
  using Traits = SetterTraits<decltype(Setter)>;
  (static_cast<typename Traits::Class&>(record).*Setter)(valueAs<typename Traits::Param>(value));
}

}  // namespace detail

// The WZSetter of a record's `cache<Field>` member: wzSetter<&WZNote::cacheNote>.
template <auto Setter>
inline constexpr WZSetter wzSetter = &detail::callSetter<Setter>;

class WZTableEntity : public JVMB_QUILLA::VxEntity {
  QUILLAN_CLASS
 public:
  // One column of the table.
  struct Column {
    const char* name;
    int32_t type;
    int32_t options = 0;
    int64_t sinceMinor = 0;  // declared only from this schema minor version on
    WZRead read = WZRead::None;
    WZSetter set = nullptr;  // nil: the record is not given the value
    bool shared = false;     // a text shared through reusableString
  };
  // The row-id-index table of a table that has one.
  struct RidIndexTable {
    const char* tableName = nullptr;  // nil: none
    const char* returnsIdColumn = JVMB_QUILLA::VxModelId;
    bool allowsDuplicateIds = false;
    int64_t sinceMinor = 0;  // attached only from this schema minor version on
  };
  // Makes the record of a loaded row's id in a database; nil gives the row up.
  using RecordMaker = Ref<JVMB_QUILLA::VxModel> (*)(const Value& modelId, JVMB_QUILLA::VxDatabase* database);
  struct Table {
    RecordMaker makeRecord = nullptr;  // nil: the table makes no records
    RidIndexTable ridIndexTable;
    std::vector<Column> columns;
  };
  template <class T>
  static Ref<JVMB_QUILLA::VxModel> makeRecord(const Value& modelId, JVMB_QUILLA::VxDatabase* database) {
    return JVMB_QUILLA::VxModel::createWithModelIdInDatabase<T>(modelId, database);
  }

  // initWithTableName:forDatabaseManager:forDatabase: with the columns of `table`.
  WZTableEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                JVMB_QUILLA::VxDatabase* database, const Table& table);
  ~WZTableEntity() override;

  // The schema minor version the columns were declared for.
  int64_t declaredMinorVersion() const { return _minorVersion; }

  // The row loader: nil for a row whose id is NULL, for a table without records, or when
  // the record cannot be made.
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;

 protected:
  // The base's batch load, then `resultSet` closed at once, so that its connection is free
  // before other tables are consulted (a later close of the caller's does nothing).
  std::optional<JVMB_QUILLA::VxModelSet> loadModelsAndCloseResultSet(JVMB_QUILLA::VxKResultSet* resultSet,
                                                                     uint64_t limit);
  // Hands each record of `records` to the cached record of class Owner whose uuid the
  // record's `ownerUuid` names, with `give`. Owners that are not cached are not loaded and
  // get nothing; without a database or an entity for Owner nothing is handed.
  template <class Record, class Owner>
  void handToCachedOwners(const JVMB_QUILLA::VxModelSet& records, Value (Record::*ownerUuid)() const,
                          void (Owner::*give)(Ref<Record>)) {
    Ref<JVMB_QUILLA::VxEntity> owners = entityOfDatabaseForClass(Owner::staticClass());
    if (!owners) return;
    for (const Ref<JVMB_QUILLA::VxModel>& model : records) {
      Ref<Record> record = platform::refCast<Record>(model);
      Value uuid = record ? ((*record).*ownerUuid)() : Value();
      if (!uuid.isText()) continue;
      if (Ref<Owner> owner = platform::refCast<Owner>(owners->cachedModelForUuid(uuid.text())))
        ((*owner).*give)(std::move(record));
    }
  }

 private:
  // The entity of this entity's database registered for `cls`; nil without either.
  Ref<JVMB_QUILLA::VxEntity> entityOfDatabaseForClass(const platform::Class* cls) const;

  struct Loaded {
    int64_t index;  // column index in a loaded row
    const Column* column;
  };
  const Table _table;
  int64_t _minorVersion = 0;
  std::vector<Loaded> _loaded;  // the loaded columns after "modelId" that reach the record
};

}  // namespace QZN
