// Change table: records written through the entity (masks with the top bit set, NULL for
// type and mask 0), the modification queries with their limits and exclusions, the type
// queries, the ignore switch, mask updates, copies that keep naming their database, and
// the uuid concatenations.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "sql/VxKDatabaseManager.h"
#include "store/StoreTestSupport.h"
#include "store/VxChangeEntity.h"
#include "store/VxCombinedMask.h"
#include "store/VxDatabase.h"

namespace {

using namespace JVMB_QUILLA;
using platform::Date;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::TempDir;

// The sign bit of a 64-bit integer. The engine's integers are signed, so kTop | 1 is held as
// -9223372036854775807, and the tests cast to int64_t before comparing column texts.
constexpr uint64_t kTop = uint64_t{1} << 63;

// A change table "Changes" in "Changes.db" of a database whose uuid is "DB-ME".
struct ChangeTable {
  // The initializer uses dir, which works because dir is declared before database. Members are
  // destroyed in reverse order, so the folder also outlives the connection and the entity.
  explicit ChangeTable(bool background = false) : database(makeRef<VxDatabase>(dir.path())) {
    // Rows whose changeDbUuid is NULL are reported under this uuid, so the expected maps below
    // name "DB-ME".
    database->setUuid("DB-ME");
    connection = storetest::openConnection(dir.file("Changes.db"));
    if (background) connection->setBackgroundWritingEnabled(true);
    changes = makeRef<VxChangeEntity>("Changes", connection, database.get());
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(changes->createTableIfMissing());
  }
  // The order matters: queued writes still need the open connection, so they are waited for before
  // it is closed.
  ~ChangeTable() {
    changes->waitForOutstandingWrites();
    connection->close();
  }
  // Writes one change of this database (or of `db`).
  Value add(const char* uuid, int32_t type, uint64_t mask, double date, const Value& db = Value()) {
    // With the default nil `db` the column stays NULL, which the queries read as a change of this
    // database.
    return changes->createChangeForUuidTypeMaskChangeDateChangeDbUuid(Value(uuid), type, mask, Date(date), db);
  }
  // One row's columns, as the engine holds them: "NULL" for NULL.
  std::vector<std::string> row(const Value& id) {
    // With background writing on, a row may still be queued when its id has been returned, so
    // reading at once could miss it.
    changes->waitForOutstandingWrites();
    std::vector<std::string> out;
    // Asks the connection directly and not the entity, so NULL is seen as stored and not turned
    // into this database's uuid.
    auto rs = connection->query(
        "select changeUuid, changeType, changeMask, changeDate, changeDbUuid from Changes "
        "where modelId=?",
        id);
    // A missing row leaves the result empty, which differs from every five-column expectation.
    // Callers that index into the result need the row to exist.
    if (rs && rs->next()) {
      for (int i = 0; i < 5; ++i) out.push_back(rs->stringForColumnIndex(i).value_or("NULL"));
    }
    if (rs) rs->close();
    return out;
  }
  TempDir dir;
  Ref<VxDatabase> database;
  Ref<VxKDatabaseManager> connection;
  Ref<VxChangeEntity> changes;
};

uint64_t maskOf(const Value& box) {
  Ref<VxCombinedMask> m = box.objectAs<VxCombinedMask>();
  // The fallback is a value no test here expects, so a missing box is not mistaken for a stored
  // mask of 0.
  return m ? m->mask() : 0xdeadbeef;
}

// uuid -> mask of a dictionary of boxes.
std::map<std::string, uint64_t> masks(const Value& dictionary) {
  std::map<std::string, uint64_t> out;
  for (const auto& [k, v] : dictionary.dictionaryValue()) out[k.text()] = maskOf(v);
  return out;
}

// "uuid/db" -> mask of a dictionary of dictionaries of boxes.
std::map<std::string, uint64_t> nestedMasks(const Value& dictionary) {
  std::map<std::string, uint64_t> out;
  for (const auto& [uuid, inner] : dictionary.dictionaryValue()) {
    // Flattens two levels into one key, so {"A": {"OTHER": 6}} becomes "A/OTHER" -> 6 and a whole
    // result compares in one step.
    for (const auto& [db, box] : inner.dictionaryValue()) out[uuid.text() + "/" + db.text()] = maskOf(box);
  }
  return out;
}

std::set<std::string> texts(const Value& set) {
  std::set<std::string> out;
  for (const Value& v : set.setValue()) out.insert(v.text());
  return out;
}

TEST(ChangeTable, RecordsRoundTripWithTheTopMaskBitAndMasksAreOredPerUuid) {
  ChangeTable t(true);
  // The two rows of "A" combine to (kTop | 1) | 4 = kTop | 5 in the queries from date 100.
  Value first = t.add("A", 0, kTop | 1, 100);
  Value second = t.add("A", 0, 4, 200);
  // Mask 0 is stored as NULL, yet the uuid must still appear in the result, with mask 0.
  Value empty = t.add("B", 0, 0, 100);
  t.add("C", 7, 2, 300);   // typed: not a modification
  t.add("D", 0, 8, 99.5);  // before the date
  ASSERT_FALSE(first.isNil());
  EXPECT_NE(first, second);

  // The columns are uuid, type, mask, date and database: type 0 and the missing database are NULL,
  // and the mask is the signed reading of its 64 bits.
  EXPECT_EQ(t.row(first),
            (std::vector<std::string>{"A", "NULL", std::to_string(static_cast<int64_t>(kTop | 1)), "100", "NULL"}));
  EXPECT_EQ(t.row(empty), (std::vector<std::string>{"B", "NULL", "NULL", "100", "NULL"}));

  // The first row dated exactly at the date counts.
  EXPECT_EQ(masks(t.changes->modifiedUuidsToMasksAfterDateLimitToUuids(Date(100), Value())),
            (std::map<std::string, uint64_t>{{"A", kTop | 5}, {"B", 0}}));
  // "Z" is in the limit but has no rows, so it is left out and not reported with mask 0.
  EXPECT_EQ(masks(t.changes->modifiedUuidsToMasksAfterDateLimitToUuids(Date(100), Value::array({"A", "Z"}))),
            (std::map<std::string, uint64_t>{{"A", kTop | 5}}));
  // A nil limit means no limit, but an empty one lets nothing through. The concatenated forms
  // tested further down treat an empty limit differently.
  EXPECT_TRUE(t.changes->modifiedUuidsToMasksAfterDateLimitToUuids(Date(100), Value::set()).dictionaryValue().empty());

  // The batch form: one id per written uuid.
  Value ids = t.changes->createChangeForUuidsTypeMaskChangeDateChangeDbUuid(Value::set({"E", "F"}), 0, kTop, Date(500),
                                                                            Value());
  ASSERT_EQ(ids.setValue().size(), 2u);
  // Date 500 leaves out the earlier rows, the latest of which is dated 300. No explicit wait comes
  // first, so the query itself has to see the batch just written.
  EXPECT_EQ(masks(t.changes->modifiedUuidsToMasksAfterDateLimitToUuids(Date(500), Value())),
            (std::map<std::string, uint64_t>{{"E", kTop}, {"F", kTop}}));
}

TEST(ChangeTable, DatabaseFormsReportNullAsThisDatabaseAndExclude) {
  ChangeTable t;
  // No database is given, so this row is stored with NULL and comes back as "A/DB-ME".
  t.add("A", 0, 1, 10);
  t.add("A", 0, 2, 11, Value("OTHER"));
  t.add("A", 0, 4, 12, Value("OTHER"));
  t.add("B", 0, 8, 13, Value("THIRD"));
  t.add("C", 0, 16, 14, Value("OTHER"));

  auto all =
      nestedMasks(t.changes->modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(Date(0), Value(), Value()));
  // Masks are combined per pair of uuid and database: the two OTHER rows of "A" give 2 | 4 = 6,
  // kept apart from the 1 of this database.
  EXPECT_EQ(all, (std::map<std::string, uint64_t>{{"A/DB-ME", 1}, {"A/OTHER", 6}, {"B/THIRD", 8}, {"C/OTHER", 16}}));
  // "A/DB-ME" must survive the exclusion although its column is NULL. In SQL a NULL compared with
  // 'OTHER' is not true, so a bare inequality would drop it. "C" vanishes because its one row came
  // from OTHER.
  auto excluded = nestedMasks(
      t.changes->modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(Date(0), Value(), Value("OTHER")));
  EXPECT_EQ(excluded, (std::map<std::string, uint64_t>{{"A/DB-ME", 1}, {"B/THIRD", 8}}));
  // The limit already removes "B", the one uuid with a THIRD row, so the exclusion takes nothing
  // more away.
  auto both = nestedMasks(t.changes->modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(
      Date(0), Value::set({"A", "C"}), Value("THIRD")));
  EXPECT_EQ(both, (std::map<std::string, uint64_t>{{"A/DB-ME", 1}, {"A/OTHER", 6}, {"C/OTHER", 16}}));
}

TEST(ChangeTable, ConcatenatedFormsApplyTheLimitInMemory) {
  ChangeTable t;
  t.add("A#X", 0, 1, 10);
  t.add("A#Y", 0, 2, 10, Value("OTHER"));
  t.add("B#X", 0, 4, 10);
  // An SQL expression evaluated for each row, here the first character: "A#X" and "A#Y" both
  // become "A", so their masks combine to 1 | 2 = 3.
  const std::string first = "substr(changeUuid,1,1)";

  EXPECT_EQ(
      masks(t.changes->modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(first, Date(0), Value())),
      (std::map<std::string, uint64_t>{{"A", 3}, {"B", 4}}));
  // An empty limit limits nothing here.
  EXPECT_EQ(masks(t.changes->modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(first, Date(0),
                                                                                                Value::array())),
            (std::map<std::string, uint64_t>{{"A", 3}, {"B", 4}}));
  // The limit is compared with the value of the expression, not with the stored changeUuid: "B"
  // matches the row "B#X".
  EXPECT_EQ(masks(t.changes->modifiedUuidsToMasksForConcatenatedChangeUuidAfterDateLimitToUuids(first, Date(0),
                                                                                                Value::array({"B"}))),
            (std::map<std::string, uint64_t>{{"B", 4}}));
  // "A#Y" belongs to OTHER and is excluded, which leaves mask 1 from "A#X".
  EXPECT_EQ(nestedMasks(t.changes->modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
                first, Date(0), Value::set({"A"}), Value("OTHER"))),
            (std::map<std::string, uint64_t>{{"A/DB-ME", 1}}));
  EXPECT_EQ(nestedMasks(t.changes->modifiedUuidsForDbToMasksForConcatenatedChangeUuidAfterDateLimitToUuidsExcludeDbUuid(
                first, Date(0), Value(), Value())),
            (std::map<std::string, uint64_t>{{"A/DB-ME", 1}, {"A/OTHER", 2}, {"B/DB-ME", 4}}));
}

TEST(ChangeTable, TypeQueries) {
  ChangeTable t;
  t.add("A", 3, 0, 10);
  t.add("B", 3, 0, 20, Value("OTHER"));
  t.add("C", 4, 0, 20);
  t.add("D", 0, 0, 20);
  // The "#1" tail matters to the concatenated queries below; the plain ones must return the uuid
  // unshortened.
  t.add("E#1", 3, 0, 20);

  EXPECT_EQ(texts(t.changes->uuidsForChangeType(3)), (std::set<std::string>{"A", "B", "E#1"}));
  EXPECT_TRUE(t.changes->uuidsForChangeType(0).setValue().empty());  // type 0 is stored as NULL
  // The date is inclusive: "B" and "E#1" are dated exactly 20, while "A" at 10 is too early.
  EXPECT_EQ(texts(t.changes->uuidsForChangeTypeAfterDateLimitToUuids(3, Date(20), Value())),
            (std::set<std::string>{"B", "E#1"}));
  // "C" is in the limit but has type 4, so being listed is not enough.
  EXPECT_EQ(texts(t.changes->uuidsForChangeTypeAfterDateLimitToUuids(3, Date(0), Value::array({"A", "C"}))),
            (std::set<std::string>{"A"}));
  // An empty limit gives an empty result here, whereas the nil limit above leaves the uuids
  // unrestricted.
  EXPECT_TRUE(t.changes->uuidsForChangeTypeAfterDateLimitToUuids(3, Date(0), Value::array()).setValue().empty());

  Value map = t.changes->uuidToDbMapForChangeTypeAfterDateLimitToUuids(3, Date(0), Value());
  EXPECT_EQ(map[Value("A")], Value("DB-ME"));
  EXPECT_EQ(map[Value("B")], Value("OTHER"));
  EXPECT_EQ(t.changes->uuidToDbMapForChangeTypeAfterDateLimitToUuids(3, Date(0), Value::set({"B"})).count(), 1u);

  const std::string first = "substr(changeUuid,1,1)";
  // "E#1" matches the limit as "E" and is returned in that short form. "C" is dropped for its
  // type.
  EXPECT_EQ(texts(t.changes->uuidsForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(first, 3, Date(0),
                                                                                           Value::array({"E", "C"}))),
            (std::set<std::string>{"E"}));
  // "Q" has no rows and gets no entry, hence the count of 2.
  Value byFirst = t.changes->uuidToDbMapForConcatenatedChangeUuidChangeTypeAfterDateLimitToUuids(
      first, 3, Date(0), Value::set({"B", "E", "Q"}));
  EXPECT_EQ(byFirst.count(), 2u);
  EXPECT_EQ(byFirst[Value("B")], Value("OTHER"));
  EXPECT_EQ(byFirst[Value("E")], Value("DB-ME"));
}

TEST(ChangeTable, IgnoredChangesUpdatesAndReadOnlyFiles) {
  ChangeTable t;
  Value kept = t.add("A", 0, 1, 10);
  // While the switch is on, changes of this database are dropped: creating one gives nil, and
  // updates leave the row as it was. Changes that name another database are still recorded.
  t.changes->setIgnoreCurrentDatabaseChanges(true);
  EXPECT_TRUE(t.add("B", 0, 1, 10).isNil());
  EXPECT_FALSE(t.add("C", 0, 1, 10, Value("OTHER")).isNil());
  t.changes->updateChangeForModelIdNewMaskChangeDate(kept, 9, Date(50));  // ignored
  EXPECT_EQ(t.row(kept)[2], "1");
  // "A" and "C" are the rows left; the ignored "B" was not written.
  EXPECT_EQ(t.changes->countOfModelsWhereArgs("", Value::array()), 2u);

  t.changes->setIgnoreCurrentDatabaseChanges(false);
  // The update changes mask and date and leaves the other columns alone. Creating a change with
  // mask 0 stores NULL, but updating to 0 stores the number.
  t.changes->updateChangeForModelIdNewMaskChangeDate(kept, 0, Date(50));
  EXPECT_EQ(t.row(kept), (std::vector<std::string>{"A", "NULL", "0", "50", "NULL"}));  // 0, not NULL
  t.changes->updateChangeForModelIdNewMaskChangeDate(kept, kTop, Date(60));
  EXPECT_EQ(t.row(kept)[2], std::to_string(static_cast<int64_t>(kTop)));
  // A change without a uuid is refused with a nil id.
  EXPECT_TRUE(t.changes->createChangeForUuidTypeMaskChangeDateChangeDbUuid(Value(), 0, 1, Date(1), Value()).isNil());

  // A second connection to the same file, opened read-only while the first stays open. Creating a
  // change through it must give nil.
  auto readOnly = storetest::openConnection(t.dir.file("Changes.db"), true);
  auto view = makeRef<VxChangeEntity>("Changes", readOnly, t.database.get());
  EXPECT_TRUE(view->createChangeForUuidTypeMaskChangeDateChangeDbUuid(Value("R"), 0, 1, Date(1), Value()).isNil());
  readOnly->close();
}

TEST(ChangeTable, CopiedRowsKeepNamingTheirDatabase) {
  ChangeTable source;
  // Replaces the "DB-ME" set by the constructor. The apostrophe would end a string literal early
  // if the uuid were pasted into the statement.
  source.database->setUuid("it's me");  // quoted in the SQL, not spliced
  source.add("A", 0, kTop, 10);
  source.add("B", 0, 2, 10, Value("OTHER"));

  auto otherDatabase = makeRef<VxDatabase>(source.dir.path());
  // The target has a uuid of its own, so a NULL copied unchanged would be read there as
  // "DB-TARGET" and the change credited to the wrong database.
  otherDatabase->setUuid("DB-TARGET");
  auto target = makeRef<VxChangeEntity>("Copies", source.connection, otherDatabase.get());
  ASSERT_TRUE(target->createTableIfMissing());
  source.changes->copyRecordsToEntityWhereArgs(target.get(), "", Value::array());
  // The copied rows have to be written before the target is queried.
  target->waitForOutstandingWrites();

  auto copied =
      nestedMasks(target->modifiedUuidsForDbToMasksAfterDateLimitToUuidsExcludeDbUuid(Date(0), Value(), Value()));
  // The NULL of "A" was replaced by the source's uuid during the copy, "B" kept its OTHER, and the
  // top mask bit survived.
  EXPECT_EQ(copied, (std::map<std::string, uint64_t>{{"A/it's me", kTop}, {"B/OTHER", 2}}));
}

TEST(ChangeTable, UuidConcatenations) {
  const std::string a(22, 'a'), b(22, 'b');
  Value joined = VxChangeEntity::concatenateUuidsSecondUuid(Value(a), Value(b));
  EXPECT_EQ(joined, Value(a + "#" + b));
  // 22 characters, the "#" and another 22 make 45.
  EXPECT_EQ(joined.text().size(), 45u);
  // If either part is nil the result is nil, not half a name ending or starting with "#".
  EXPECT_TRUE(VxChangeEntity::concatenateUuidsSecondUuid(Value(a), Value()).isNil());
  EXPECT_TRUE(VxChangeEntity::concatenateUuidsSecondUuid(Value(), Value(b)).isNil());
  // Each member of the first collection is joined with each of the second, 2 x 3 = 6 names. A set
  // and an array are both accepted.
  EXPECT_EQ(texts(VxChangeEntity::concatenateUuidSetSecondSet(Value::set({"x", "y"}), Value::array({"1", "2", "3"}))),
            (std::set<std::string>{"x#1", "x#2", "x#3", "y#1", "y#2", "y#3"}));
}

TEST(ChangeTable, DefinitionAndJoinTable) {
  TempDir dir;
  auto connection = storetest::openConnection(dir.file("c.db"));
  // A null database is enough here: the test asks for the definition and creates no table.
  auto changes = makeRef<VxChangeEntity>("Changes", connection, nullptr);
  EXPECT_EQ(changes->fieldNames(), (std::vector<std::string>{"modelId", "changeUuid", "changeType", "changeMask",
                                                             "changeDate", "changeDbUuid"}));
  EXPECT_FALSE(changes->canCreateModels());
  // These are the columns the queries above filter by. The mask is read and combined but not
  // searched, so it carries no index.
  for (const char* indexed : {"changeUuid", "changeType", "changeDate", "changeDbUuid"}) {
    EXPECT_TRUE(changes->hasIndexForField(indexed)) << indexed;
  }
  EXPECT_FALSE(changes->hasIndexForField("changeMask"));
  // The tag selects a constructor that declares no fields, unlike the one used for a change table.
  auto join = makeRef<VxChangeEntity>(VxChangeEntity::JoinTable{}, "Links", connection, nullptr);
  EXPECT_TRUE(join->fieldNames().empty());
  EXPECT_FALSE(join->canCreateModels());
  connection->close();
}

}  // namespace
