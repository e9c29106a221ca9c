// The character index: the stored forms of its lists, the indexes of a text, the byte map,
// the record's list operations and saves.
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "library/entities/PropertiesFileTestSupport.h"
#include "platform/KeyedArchiver.h"
#include "platform/Log.h"
#include "store/StoreTestSupport.h"

namespace {

using namespace JVMB_QUILLA;
using namespace QZN;
using libraryfixture::Row;
using platform::Bytes;
using platform::Ref;
using platform::Value;

Ref<VxRidList> listOf(std::initializer_list<uint64_t> ids) {
  auto l = platform::makeRef<VxRidList>();
  for (uint64_t id : ids) l->setRid(id);
  return l;
}

// Encodes a list as a keyed archive, the older of the two readable forms here. The list is copied
// because the value needs a reference it can hold, and the argument is only borrowed. A failed
// archive gives empty bytes, which would then load like the "no bytes" case.
Bytes archived(const VxRidList& list) {
  return platform::KeyedArchiver::archivedDataWithRootObject(Value(Ref<VxRidList>(list.copy()))).value_or(Bytes());
}

// The bytes of the indexes of a text.
std::set<uint64_t> bytesOf(const std::optional<WZCharIndexSet>& indexes) {
  // An absent set and an empty one both end up as no bytes, so a test that must tell them apart
  // checks the optional itself.
  std::set<uint64_t> bytes;
  if (indexes)
    for (const auto& index : *indexes) bytes.insert(index->character());
  return bytes;
}

class CharIndex : public propertiestest::PropertiesFile {
 protected:
  // Compares the first six letters, case included, so a statement counts as a write only when it
  // begins with one of the three verbs.
  static bool isWrite(const std::string& sql) {
    return sql.rfind("insert", 0) == 0 || sql.rfind("update", 0) == 0 || sql.rfind("delete", 0) == 0;
  }
};

// Stores one row per form and checks the list, the dirty mark and the log line that loading gives.
// NULL, empty bytes and a keyed archive load dirty, so that a save can bring them to the stored
// form. Bytes that cannot be decoded load as an empty list that is not dirty, which keeps a save
// from replacing them.
TEST_F(CharIndex, StoredListFormsLoadWithTheirDirtyMark) {
  const Ref<VxRidList> stored = listOf({3, 5});
  const Ref<VxRidList> legacy = listOf({7, 2000});
  Bytes garbage{0x05, 'n', 'o', ' ', 'l', 'i', 's', 't'};
  // Dropping the last byte of a valid encoding gives data that begins well and ends too early.
  Bytes cut = stored->encodeAsData();
  cut.pop_back();
  // A well-formed archive whose root is a string, so it fails on the kind of object it holds.
  Bytes notAList = platform::KeyedArchiver::archivedDataWithRootObject(Value("text")).value_or(Bytes());
  struct Case {
    const char* what;
    uint64_t character;
    Value blob;
    std::string ids;
    bool dirty;
    bool logged;
  };
  const Case cases[] = {
      {"NULL", 'a', Value(), "", true, false},
      {"no bytes", 'b', Value::data(Bytes{}), "", true, false},
      {"stored form", 'c', Value::data(stored->encodeAsData()), "3,5", false, false},
      {"keyed archive", 'd', Value::data(archived(*legacy)), "7,2000", true, false},
      {"garbage", 'e', Value::data(garbage), "", false, true},
      {"cut short", 'f', Value::data(cut), "", false, true},
      {"an archive of no list", 'g', Value::data(notAList), "", false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(builder.addRow(WZCharacterIndexTableName, {{"character", c.character}, {"stringIds", c.blob}}))
        << c.what;
  }
  write();
  std::vector<std::string> log;
  // The sink refers to the local vector, so the old sink must go back before the vector is gone.
  // Only the loading is captured.
  platform::LogSink old = platform::setConsoleLogSink([&](std::string_view line) { log.emplace_back(line); });
  auto db = open(true);
  auto indexes = charIndexes(*db);
  indexes->loadCharIndexes();
  platform::setConsoleLogSink(old);
  for (const Case& c : cases) {
    auto index = indexes->indexForCharacter(c.character);
    ASSERT_TRUE(index) << c.what;
    ASSERT_TRUE(index->stringIds()) << c.what;
    EXPECT_EQ(index->stringIds()->asCommaSeparatedString(), c.ids) << c.what;
    EXPECT_EQ(index->isDirty(), c.dirty) << c.what;
    EXPECT_TRUE(index->isPersisted()) << c.what;
    // The trailing blank keeps row 1 from matching a line about row 10.
    const std::string row = "row " + std::to_string(index->modelId()) + " ";
    bool logged = false;
    for (const std::string& line : log) logged = logged || line.find(row) != std::string::npos;
    EXPECT_EQ(logged, c.logged) << c.what;
  }
}

TEST_F(CharIndex, ASaveWritesTheStoredFormAndLeavesUndecodableBytesAsTheyAre) {
  const int64_t legacy = builder.addRow(WZCharacterIndexTableName,
                                        {{"character", 'q'}, {"stringIds", Value::data(archived(*listOf({4, 9})))}});
  const Bytes garbage{0x09, 0x09, 0x09};
  const int64_t damaged =
      builder.addRow(WZCharacterIndexTableName, {{"character", 'r'}, {"stringIds", Value::data(garbage)}});
  const int64_t empty = builder.addRow(WZCharacterIndexTableName, {{"character", 's'}, {"stringIds", Value()}});
  write();
  {
    // The database and its cache end with this block, so the blobs checked below cannot come from
    // the loaded records.
    auto db = open(false);
    auto indexes = charIndexes(*db);
    indexes->loadCharIndexes();
    indexes->saveCharIndexes();
    EXPECT_FALSE(indexes->indexForCharacter('q')->isDirty());
  }
  // The archive is rewritten in the stored encoding, the undecodable bytes stay byte for byte, and
  // NULL becomes the encoding of an empty list.
  EXPECT_EQ(stringIdsBlob(legacy), listOf({4, 9})->encodeAsData());
  EXPECT_EQ(stringIdsBlob(damaged), garbage);
  EXPECT_EQ(stringIdsBlob(empty), VxRidList().encodeAsData());
}

TEST_F(CharIndex, TheIndexesOfATextAreThoseOfItsNormalisedBytesAboveBlank) {
  builder.internString("Été");
  builder.internString("ete");
  builder.internString("a a");
  write();
  auto db = open(true);
  auto ete = WZCharIndex::charIndexesForStringForDatabase("Été", db.get());
  auto plain = WZCharIndex::charIndexesForStringForDatabase("ete", db.get());
  // Normalising lowers the case and splits each é into e and a combining accent. The accented text
  // therefore shares e and t with the plain one and adds the two bytes of the accent.
  EXPECT_EQ(bytesOf(ete), (std::set<uint64_t>{'e', 't', 0xCC, 0x81}));  // U+0301 is CC 81
  EXPECT_EQ(bytesOf(plain), (std::set<uint64_t>{'e', 't'}));
  for (const auto& index : *plain) EXPECT_TRUE(ete->count(index)) << index->description();  // the same records
  // The blank adds no index and the repeated letter counts once. A text of blanks, an empty text
  // and a null database give no set at all, not an empty one.
  EXPECT_EQ(bytesOf(WZCharIndex::charIndexesForStringForDatabase("a a", db.get())), (std::set<uint64_t>{'a'}));
  EXPECT_FALSE(WZCharIndex::charIndexesForStringForDatabase("   ", db.get()));
  EXPECT_FALSE(WZCharIndex::charIndexesForStringForDatabase("", db.get()));
  EXPECT_FALSE(WZCharIndex::charIndexesForStringForDatabase("e", nullptr));
}

TEST_F(CharIndex, AByteTheFileLacksGetsATransientIndexAndNothingIsWritten) {
  builder.internString("abc");
  write();
  auto db = open(true);
  // The trace starts before the lookups, so a write made while an index is created would show as
  // well as one made by the saves.
  storetest::StatementTrace trace(db->connection(propertiestest::kFile).get());
  auto first = WZCharIndex::charIndexesForStringForDatabase("az", db.get());
  auto again = WZCharIndex::charIndexesForStringForDatabase("z", db.get());
  ASSERT_TRUE(first && again);
  EXPECT_EQ(bytesOf(first), (std::set<uint64_t>{'a', 'z'}));
  ASSERT_EQ(again->size(), 1u);
  const Ref<WZCharIndex> z = *again->begin();
  EXPECT_TRUE(first->count(z));  // found again, not made twice
  EXPECT_EQ(z->character(), uint64_t{'z'});
  EXPECT_TRUE(z->stringIds() && z->stringIds()->isEmpty());
  // Neither persisted nor dirty: a mere lookup must leave the saves below with nothing to write
  // for this index.
  EXPECT_FALSE(z->isPersisted());
  EXPECT_FALSE(z->isDirty());
  EXPECT_EQ(z->uuid().text().size(), 22u);
  charIndexes(*db)->saveCharIndexes();
  db->saveDatabase();
  for (const std::string& sql : trace.statements()) EXPECT_FALSE(isWrite(sql)) << sql;
}

TEST_F(CharIndex, TheFirstRecordOfAByteKeepsItsPlaceInTheMap) {
  // Two rows claim the same byte. The one added first must hold the map entry, and the other stays
  // reachable by its id only.
  const int64_t first = builder.addRow(WZCharacterIndexTableName, {{"character", 'x'}, {"stringIds", Value()}});
  const int64_t second = builder.addRow(WZCharacterIndexTableName, {{"character", 'x'}, {"stringIds", Value()}});
  write();
  auto db = open(true);
  auto indexes = charIndexes(*db);
  auto x = indexes->indexForCharacter('x');
  ASSERT_TRUE(x);
  EXPECT_EQ(x->modelId(), uint64_t(first));
  // Uncaching the other record of the byte leaves the entry as it is.
  indexes->uncacheModel(indexes->cachedModelForId(uint64_t(second)).get());
  EXPECT_EQ(indexes->indexForCharacter('x'), x);
  // Uncaching the mapped record does clear the entry, and no other record takes its place.
  indexes->uncacheModel(x.get());
  EXPECT_FALSE(indexes->indexForCharacter('x'));
  // A byte without a record gives null here, whereas a lookup by text makes a transient index for
  // it.
  EXPECT_FALSE(indexes->indexForCharacter('y'));
}

TEST_F(CharIndex, TwoFirstLookupsLoadTheTableOnce) {
  for (char c = 'a'; c <= 'z'; ++c) builder.internString(std::string(3, c));
  write();
  auto db = open(true);
  auto indexes = charIndexes(*db);
  // Nothing has been looked up yet, so the trace sees the very first load, whichever thread causes
  // it.
  storetest::StatementTrace trace(db->connection(propertiestest::kFile).get());
  std::latch start(2);
  Ref<WZCharIndex> seen[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      seen[i] = indexes->indexForCharacter('q');
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  // Counts the statements that name the table. One means that the thread coming second used the
  // load of the first instead of running its own.
  size_t loads = 0;
  for (const std::string& sql : trace.statements()) loads += sql.find("WZCharacterIndex") != std::string::npos;
  EXPECT_EQ(loads, 1u);
}

TEST(CharIndexRecord, ListChangesMarkTheRecordDirty) {
  auto index = platform::makeRef<WZCharIndex>();
  index->cacheCharacter('e');
  index->cacheStringIds(listOf({1}));
  EXPECT_TRUE(index->addStringId(2));
  EXPECT_TRUE(index->isDirty());
  // The mark is cleared by hand so that the next check can show that adding an id already in the
  // list does not set it.
  index->setIsDirty(false);
  EXPECT_FALSE(index->addStringId(2));
  EXPECT_FALSE(index->isDirty());
  // A null list and an empty one remove nothing, so the mark stays clear.
  index->removeStringIds(nullptr);
  index->removeStringIds(listOf({}).get());
  EXPECT_FALSE(index->isDirty());
  // The list holds 1 and 2. Removing 1 is enough to set the mark, and 7, which is not in it, does
  // no harm.
  index->removeStringIds(listOf({1, 7}).get());
  EXPECT_TRUE(index->isDirty());
  EXPECT_EQ(index->stringIds()->asCommaSeparatedString(), "2");
  // The character is printed as its number: 101 is the code of 'e'.
  EXPECT_EQ(index->description(), "WZCharIndex for character: 101 with 1 stringIds");
  // Saving a record of no database clears the mark and writes nothing.
  index->saveStringIds();
  EXPECT_FALSE(index->isDirty());
}

}  // namespace
