// The statistics table.
#include "library/entities/WZStatisticEntity.h"

#include <limits>

#include "library/model/WZPropertyKeys.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using platform::Value;

namespace {

const WZTableEntity::Table& statisticTable() {
  static const WZTableEntity::Table table = WZSearchPropertyEntity::propertyTable({
      {WZPropertyNumberValue, JVMB_QUILLA::kDecimal, JVMB_QUILLA::kCreateIndex},
      {JVMB_QUILLA::VxModDate, JVMB_QUILLA::kTimestamp, JVMB_QUILLA::kCreateIndex},
  });
  return table;
}

// A stored number as an unsigned integer: the integer part of a value above 0 (saturated),
// else 0.
uint64_t unsignedValueOf(const Value& number) {
  if (!number.isNumber()) return 0;
  if (number.kind() == Value::Kind::UInt) return number.unsignedLongLongValue();
  if (number.isInteger() || number.isBool()) return number.longLongValue() > 0 ? uint64_t(number.longLongValue()) : 0;
  const double d = number.doubleValue();
  if (!(d > 0)) return 0;  // also NaN
  if (d >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(d);
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZStatisticEntity, WZSearchPropertyEntity, nullptr, nullptr)

WZStatisticEntity::WZStatisticEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                     JVMB_QUILLA::VxDatabase* database)
    : WZSearchPropertyEntity(std::move(tableName), std::move(databaseManager), database, statisticTable(),
                             {WZPropertyPropertyKey, WZPropertyVersionId}) {}

WZStatisticEntity::~WZStatisticEntity() = default;

Value WZStatisticEntity::statisticsForKeyForVersionIds(const std::string& propertyKey, const Value& versionIds) {
  return dictionaryForKeyValueDefaultValueWhere(WZPropertyVersionId, WZPropertyNumberValue, Value(),
                                                "propertyKey=? and versionId in (#?)", propertyKey, versionIds);
}

uint64_t WZStatisticEntity::statisticForKeyVersionId(const std::string& propertyKey, const Value& versionId) {
  Value values = selectDistinctWhere(WZPropertyNumberValue, "propertyKey=? and versionId=?", propertyKey, versionId);
  const platform::ValueSet* found = values.setIf();
  if (!found || found->empty()) return 0;
  return unsignedValueOf(*found->begin());
}

}  // namespace QZN
