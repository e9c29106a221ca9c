// Manual sort orders, stack contents, stack records and custom sort entries over one
// fixture library: loading and lookups, appending, the sorts of items, versions and version
// uuids (stacks expanded, picks), and the records' own operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZCustomSortEntry.h"
#include "library/model/WZCustomSortOrder.h"
#include "library/model/WZStackContent.h"
#include "library/model/WZStackEntry.h"
#include "library/model/WZStackState.h"
#include "library/model/WZVersion.h"
#include "platform/Log.h"
#include "sql/VxLockedCollection.h"
#include "store/StoreTestSupport.h"
#include "store/VxUuidModel.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using JVMB_QUILLA::kVxNotFound;
using JVMB_QUILLA::VxIndexSet;
using libraryfixture::LibraryBuilder;
using librarytest::fileBytes;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZAlbum;
using QZN::WZCustomSortEntry;
using QZN::WZCustomSortOrder;
using QZN::WZDatabase;
using QZN::WZStackContent;
using QZN::WZStackEntry;
using QZN::WZStackState;
using QZN::WZVersion;

constexpr JVMB_QUILLA::VxDatabaseOptions kPlugInOptions = 0x30;  // read-only

// The fixture. Album "album1" orders v1 (100), stack s1 (200), v2b (300, though v2b is in
// s1) and v3 (400). Stack s1 holds v2b (1), v2a (2), v2c (3); album "albumP" picks v2a in
// it. Stack s2 holds v5 (1), v6 (2) and has no entry. v4 has none; "orig" is an original.
// Container "C" has rows numbered 512, 256, 768; "T" one numbered 1000. Folder "folderF"
// orders v1. Stack "s9" holds m30 (30), m10 (10), m20 (20).
struct Library : librarytest::OpenedFixtureLibrary {
  // Every row goes into the builder before open is called with it. The default options are
  // read-only, so a test that wants to write must pass others.
  explicit Library(JVMB_QUILLA::VxDatabaseOptions options = kPlugInOptions) {
    LibraryBuilder b;
    b.addRow("WZAlbum", {{"uuid", "album1"}, {"name", "one"}});
    b.addRow("WZFolder", {{"uuid", "folderF"}, {"name", "folder"}});
    for (const char* v : {"v1", "v3", "v4"}) b.addRow("WZVersion", {{"uuid", v}, {"name", v}});
    // A version's stack uuid only says which stack it belongs to; its position inside the stack
    // comes from the separate stack content rows below.
    for (const char* v : {"v2a", "v2b", "v2c"}) b.addRow("WZVersion", {{"uuid", v}, {"stackUuid", "s1"}});
    for (const char* v : {"v5", "v6"}) b.addRow("WZVersion", {{"uuid", v}, {"stackUuid", "s2"}});
    b.addRow("WZVersion", {{"uuid", "orig"}, {"isOriginal", true}});
    // Container and purpose together name one order; the object is what the entry places, either a
    // version or a whole stack.
    auto order = [&](const char* container, const char* purpose, const char* object, int64_t number) {
      b.addRow("WZCustomSortOrder",
               {{"containerUuid", container}, {"purpose", purpose}, {"objectUuid", object}, {"orderNumber", number}});
    };
    order("album1", "default", "v1", 100);
    order("album1", "default", "s1", 200);
    // This entry places v2b on its own although its stack already has a place. The sorts must
    // ignore it, and the log tests wait for the warning it causes.
    order("album1", "default", "v2b", 300);
    order("album1", "default", "v3", 400);
    // A second purpose on the same container: v9 must stay out of the default order, while the
    // lookup of purposes must report both.
    order("album1", "faces", "v9", 5);
    // Added out of sequence, so that loading has to sort by number and cannot rely on the order of
    // the rows.
    order("C", "default", "o512", 512);
    order("C", "default", "o256", 256);
    order("C", "default", "o768", 768);
    order("T", "default", "t", 1000);
    order("folderF", "default", "v1", 1);
    auto member = [&](const char* stack, const char* version, int64_t number) {
      b.addRow("WZStackContent", {{"stackUuid", stack}, {"versionUuid", version}, {"orderNumber", number}});
    };
    member("s1", "v2a", 2);
    member("s1", "v2b", 1);
    member("s1", "v2c", 3);
    member("s2", "v5", 1);
    member("s2", "v6", 2);
    // Also out of sequence. No version rows exist for these three uuids, so reading the stack must
    // manage with the content rows alone.
    member("s9", "m30", 30);
    member("s9", "m10", 10);
    member("s9", "m20", 20);
    b.addRow("WZStackState", {{"albumUuid", "albumP"}, {"stackUuid", "s1"}, {"albumPick", "v2a"}});
    open(b, options);
  }

  // Makes a new order object on each call, so entries appended or removed in one do not show in
  // another.
  Ref<WZCustomSortOrder> order(const char* container, const char* purpose = "default") {
    return makeRef<WZCustomSortOrder>(Value(container), Value(purpose), db.get());
  }
  // Fetches the versions from the library instead of making them, so they carry their stack uuids.
  // An unknown uuid fails the test but does not stop it, and leaves a null in the result.
  WZCustomSortOrder::Versions versions(std::initializer_list<const char*> uuids) {
    WZCustomSortOrder::Versions out;
    for (const char* uuid : uuids) {
      out.push_back(platform::refCast<WZVersion>(
          JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(WZVersion::staticClass(), Value(uuid), db.get())));
      EXPECT_TRUE(out.back()) << uuid;
    }
    return out;
  }
  // Counts what the database holds, whatever the objects in memory say. A failed query gives -1,
  // so it cannot pass for an empty table.
  int64_t rowCount(const std::string& table) {
    auto rs = db->databaseManager()->query("select count(*) from " + table);
    int64_t n = rs && rs->next() ? rs->longLongForColumnIndex(0) : -1;
    if (rs) rs->close();
    return n;
  }
};

// An album whose stack-picks answer the test chooses.
class PicksAlbum : public WZAlbum {
 public:
  // Fills in uuid and direction without a library row, so a test can use an album uuid that the
  // fixture has no album for, such as "albumP" or "album2".
  PicksAlbum(const char* uuid, bool picksOnly, bool ascending = true) : picksOnly_(picksOnly) {
    cacheUuid(Value(uuid));
    cacheSortAscending(ascending);
  }
  bool stackPicksOnly() const override { return picksOnly_; }

 private:
  bool picksOnly_;
};

using librarytest::LogCapture;

Value texts(std::initializer_list<const char*> list) {
  platform::ValueArray out;
  for (const char* s : list) out.push_back(Value(s));
  return Value::array(std::move(out));
}

// Reads the uuid by name instead of through a typed accessor, so one template serves vectors of
// versions and of plain objects.
template <class V>
std::vector<std::string> uuidsOf(const std::vector<Ref<V>>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(platform::valueForGetter(*item, "uuid").stringValue());
  return out;
}

std::vector<std::string> strings(const Value& array) {
  std::vector<std::string> out;
  for (const Value& v : QZN::wzElementsOf(array)) out.push_back(v.stringValue());
  return out;
}

using Strings = std::vector<std::string>;

TEST(WZCustomSortOrder, LoadsInOrderAndAnswersLookups) {
  Library lib;
  Ref<WZCustomSortOrder> order = lib.order("C");
  EXPECT_TRUE(order->hasCustomOrder());
  EXPECT_TRUE(order->loadCustomOrder());
  // The rows were added as 512, 256, 768 and must come back by number.
  EXPECT_EQ(strings(order->customOrderedUuids()), (Strings{"o256", "o512", "o768"}));
  EXPECT_EQ(order->indexOfObjectUuid(Value("o768")), 2u);
  EXPECT_EQ(order->indexOfObjectUuid(Value("nope")), kVxNotFound);
  EXPECT_EQ(order->indexOfObjectUuid(Value()), kVxNotFound);
  EXPECT_FALSE(order->containsObjectUuid(Value()));
  // o512 and o768 stand at positions 1 and 2, and the unknown uuid adds no index. An empty request
  // gives no set at all, not an empty one.
  EXPECT_EQ(order->findIndexesForUuids(texts({"o512", "nope", "o768"})), (VxIndexSet{1, 2}));
  EXPECT_FALSE(order->findIndexesForUuids(texts({})));
  // A position outside the list is skipped.
  EXPECT_EQ(strings(order->objectUuidsAtIndexes({0, 2, 9})), (Strings{"o256", "o768"}));
  // The list has three entries, so position 9 removes nothing and gives null.
  EXPECT_FALSE(order->removeEntryAtIndex(9));
  // Every listed entry points back at its order, and no longer once the order is gone.
  Ref<WZCustomSortEntry> first = order->customOrderArray()->objectAtIndex(0);
  EXPECT_EQ(first->customSortOrder(), order.get());
  EXPECT_EQ(WZCustomSortOrder::purposesForContainerUuidFromDatabase(Value("album1"), lib.db.get()),
            Value::set({Value("default"), Value("faces")}));
  // The local reference keeps the entry alive longer than its order, so a back pointer that was
  // not cleared would dangle.
  order = nullptr;
  EXPECT_EQ(first->customSortOrder(), nullptr);

  // A container without entries still gives a usable order. Its uuids are nil, not an empty array,
  // and its description says that there are no entries.
  Ref<WZCustomSortOrder> empty = lib.order("none");
  EXPECT_FALSE(empty->hasCustomOrder());
  EXPECT_TRUE(empty->customOrderedUuids().isNil());
  std::string text = empty->description();
  EXPECT_EQ(text.rfind("WZCustomSortOrder <", 0), 0u) << text;
  EXPECT_NE(text.find("for container none for purpose default:\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("no custom sort entries\n")) << text;
}

TEST(WZCustomSortOrder, AppendsPastTheLastEntryAndWritesNothingOnAReadOnlyLibrary) {
  Library lib;
  const std::string file = lib.dir.databaseFile("Library.tsdb");
  // Taken before the first append, so that it can be compared with the file after the database is
  // closed.
  const std::string before = fileBytes(file);
  Ref<WZCustomSortOrder> empty = lib.order("none");
  empty->appendEntryForObjectUuid(Value("a"));
  Ref<WZCustomSortOrder> thousand = lib.order("T");
  thousand->appendEntryForObjectUuid(Value("b"));
  thousand->appendEntryForObjectUuid(Value());  // no entry for a nil uuid
  // A new entry is numbered 256 past the last one, counting from 0 when there is none: the empty
  // order gives 256, and the one ending at 1000 gives 1256. The nil uuid in between used up no
  // number, since b is still last with 1256.
  EXPECT_EQ(empty->customOrderArray()->lastObject()->orderNumber(), 256u);
  EXPECT_EQ(strings(thousand->customOrderedUuids()), (Strings{"t", "b"}));
  EXPECT_EQ(thousand->customOrderArray()->lastObject()->orderNumber(), 1256u);
  EXPECT_EQ(thousand->indexOfObjectUuid(Value("b")), 1u);
  // Removing hands the entry back to the caller and cuts its link to the order, and lookups by its
  // uuid stop finding it.
  Ref<WZCustomSortEntry> removed = thousand->removeEntryAtIndex(1);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(thousand->containsObjectUuid(Value("b")));
  EXPECT_EQ(removed->customSortOrder(), nullptr);
  // Closing comes before the comparison, so a write held back until then would be noticed too.
  lib.db->closeDatabase();
  EXPECT_EQ(fileBytes(file), before);
}

TEST(WZCustomSortOrder, SortsItemsInBothDirectionsWithTheUnorderedAfter) {
  Library lib;
  Ref<WZCustomSortOrder> order = lib.order("album1");
  // Albums serve as items because the sort takes plain objects and goes by their uuids; these have
  // no rows in the library.
  auto item = [](const char* uuid) {
    auto album = makeRef<WZAlbum>();
    album->cacheUuid(Value(uuid));
    return Ref<platform::Object>(album);
  };
  Ref<platform::Object> early = item("v1"), late = item("v1");
  WZCustomSortOrder::Items items{item("v3"), item("x"), early, late, item("y")};
  WZCustomSortOrder::Items up = order->sortItemsAscending(items, true);
  // v1 (100) comes before v3 (400). x and y have no entry and follow in the order in which they
  // were passed.
  EXPECT_EQ(uuidsOf(up), (Strings{"v1", "v3", "x", "y"}));
  EXPECT_EQ(up[0].get(), late.get());  // of two items with one uuid the later stays
  // The direction turns round only the items that have a place; x and y stay last and keep their
  // own order.
  EXPECT_EQ(uuidsOf(order->sortItemsAscending(items, false)), (Strings{"v3", "v1", "x", "y"}));
}

TEST(WZCustomSortOrder, SortsVersionsThroughTheirStacks) {
  Library lib;
  Ref<WZCustomSortOrder> order = lib.order("album1");
  // The capture must be in place before the first sort, because the warning is not repeated by
  // later ones.
  LogCapture log;
  auto versions = lib.versions({"v4", "v2a", "v1", "v2b", "v3", "v5"});
  // v2b's own entry is ignored: it stands at its stack's place, and v2a, seen earlier in
  // the same stack, is left out.
  EXPECT_EQ(uuidsOf(order->sortVersionsAscending(versions, true)), (Strings{"v1", "v2b", "v3", "v4", "v5"}));
  // Descending gives v3 (400), s1's place (200), then v1 (100). v4 and v5 have no place, v5
  // because its stack s2 has no entry either, and they stay at the end as before.
  EXPECT_EQ(uuidsOf(order->sortVersionsAscending(versions, false)), (Strings{"v3", "v2b", "v1", "v4", "v5"}));
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);  // the warning is written the first time only
  EXPECT_EQ(lines[0].rfind("WARNING: Version ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" is stacked in stack s1, but is in the custom sort order alone"), std::string::npos);
  // The ignored entry stays on record in the order, so the description still names it after the
  // warning is written.
  EXPECT_NE(order->description().find("bad custom sort entries: "), std::string::npos);

  // Insertion positions skip the ignored entry; a version without an entry goes last.
  auto sorted = lib.versions({"v1", "v2c"});
  // v2c stands at the 200 of its stack, so v3 with 400 goes after both, at 2. v4 lands there as
  // well, since it has no place.
  EXPECT_EQ(order->findIndexForVersionInSortedVersionsAscending(lib.versions({"v3"})[0].get(), sorted, true), 2u);
  EXPECT_EQ(order->findIndexForVersionInSortedVersionsAscending(lib.versions({"v4"})[0].get(), sorted, true), 2u);
  // Ascending, v1 (100) goes before v2a, which stands at 200 through s1, so the answer is 0. In
  // the descending list below, v3 (400) and v2a (200) both come before it, so the answer is 2.
  EXPECT_EQ(order->findIndexForVersionInSortedVersionsAscending(lib.versions({"v1"})[0].get(),
                                                                lib.versions({"v2a", "v3"}), true),
            0u);
  EXPECT_EQ(order->findIndexForVersionInSortedVersionsAscending(lib.versions({"v1"})[0].get(),
                                                                lib.versions({"v3", "v2a"}), false),
            2u);
}

TEST(WZCustomSortOrder, SortsVersionUuidsForAnAlbumWithStacksExpandedOnce) {
  Library lib;
  Ref<WZCustomSortOrder> order = lib.order("album1");
  LogCapture log;  // v2b's ignored entry is reported
  // Holds all members of both stacks, so each stack is reached several times and must still be
  // expanded once.
  Value all = texts({"v1", "v2a", "v2b", "v2c", "v3", "v5", "v6"});
  struct Case {
    const char* album;
    bool picksOnly;
    Strings expected;
  };
  const Case cases[] = {
      // Every member of s1 in stack order; s2, reached twice, expanded once.
      {"album1", false, {"v1", "v2b", "v2a", "v2c", "v3", "v5", "v6"}},
      // The album's pick of s1 (member 2); s2 has none, so its first member.
      {"albumP", true, {"v1", "v2a", "v3", "v5"}},
      // No stored pick: the first member.
      {"album2", true, {"v1", "v2b", "v3", "v5"}},
  };
  // The places come from the order of album1 in every case. The album passed in supplies the uuid
  // under which a pick is looked up, and whether picks alone are wanted.
  for (const Case& c : cases) {
    PicksAlbum album(c.album, c.picksOnly);
    EXPECT_EQ(strings(order->sortVersionUuidsForAlbum(all, &album)), c.expected) << c.album;
  }
  // The direction is taken from the album here, not from an argument. v3 (400) comes before v1
  // (100), and v4 without a place stays last.
  PicksAlbum descending("album1", false, false);
  EXPECT_EQ(strings(order->sortVersionUuidsForAlbum(texts({"v3", "v1", "v4"}), &descending)),
            (Strings{"v3", "v1", "v4"}));
  PicksAlbum plain("album1", false);
  EXPECT_EQ(strings(order->sortVersionUuidsForAlbum(texts({"v4", "v3", "v1"}), &plain)), (Strings{"v1", "v3", "v4"}));
  // A uuid that belongs to no version is dropped, and when nothing is left the answer is nil, not
  // an empty array.
  EXPECT_TRUE(order->sortVersionUuidsForAlbum(texts({"nope"}), &plain).isNil());
  // Without album, each stack's members come in stack order from its stack content.
  EXPECT_EQ(strings(order->sortVersionUuidsAscending(all, true)), cases[0].expected);
  EXPECT_TRUE(order->sortVersionUuidsAscending(texts({"nope"}), true).isNil());
}

TEST(WZCustomSortOrder, ConvertsItemsToTheUuidsAnOrderStores) {
  Library lib;
  WZCustomSortOrder::Items items;
  for (const auto& v : lib.versions({"v1", "v2a", "orig", "v2b", "v5", "v3"})) items.push_back(v);
  // A stacked version is stored as its stack and each uuid once: v2a gives s1, v2b gives s1 again
  // and is dropped, and v5 gives s2. The original is left out.
  EXPECT_EQ(strings(WZCustomSortOrder::convertVersionsToUuids(items)), (Strings{"v1", "s1", "s2", "v3"}));
  EXPECT_TRUE(WZCustomSortOrder::convertVersionsToUuids({}).isNil());
}

TEST(WZCustomSortOrder, FindsTheAlbumsAndFoldersWhoseOrdersHoldObjects) {
  Library lib;
  JVMB_QUILLA::VxModelSet containers =
      WZCustomSortOrder::containersWithCustomOrdersContainingAnyOfUuidsFromDatabase(texts({"v1"}), lib.db.get());
  // Collected into a sorted set, so the check does not depend on the order of the models. v1 has
  // an entry under an album and one under a folder, and both kinds come back from one call.
  std::set<std::string> uuids;
  for (const auto& c : containers) uuids.insert(c->uuid().stringValue());
  EXPECT_EQ(uuids, (std::set<std::string>{"album1", "folderF"}));
  EXPECT_TRUE(
      WZCustomSortOrder::containersWithCustomOrdersContainingAnyOfUuidsFromDatabase(texts({}), lib.db.get()).empty());
}

TEST(WZStackContent, ListsMembersInOrderFromItsOwnDatabase) {
  Library lib;
  // The library is not the default database: the members come from the content's own.
  ASSERT_NE(WZDatabase::database().get(), lib.db.get());
  Ref<WZStackContent> stack = WZStackContent::stackContentForStackUuidForDatabase(Value("s9"), lib.db.get());
  ASSERT_TRUE(stack);
  EXPECT_TRUE(stack->hasStack());
  EXPECT_EQ(strings(stack->versionUuids()), (Strings{"m10", "m20", "m30"}));
  EXPECT_EQ(stack->firstVersionUuid(), Value("m10"));
  EXPECT_EQ(stack->indexOfVersionUuid(Value("m30")), 2u);
  EXPECT_EQ(stack->indexOfVersionUuid(Value("v1")), kVxNotFound);
  // This is the stored number, 20, not the position in the list, which would be 1. A version
  // outside the stack has nil.
  EXPECT_EQ(stack->orderNumberForVersionUuid(Value("m20")), Value(20));
  EXPECT_TRUE(stack->orderNumberForVersionUuid(Value("v1")).isNil());
  EXPECT_EQ(stack->findIndexesForUuids(texts({"m30", "v1", "m10"})), (VxIndexSet{0, 2}));
  auto version = [](const char* uuid) {
    auto v = makeRef<WZVersion>();
    v->cacheUuid(Value(uuid));
    return v;
  };
  // x is not a member and is dropped, unlike in a custom sort order, where items without a place
  // go to the end.
  EXPECT_EQ(uuidsOf(stack->sortVersionsByStackPosition({version("m30"), version("x"), version("m10")})),
            (Strings{"m10", "m30"}));
  // The stack has three members, so 3 is the first position past the end and nothing is removed.
  EXPECT_FALSE(stack->removeEntryAtIndex(3));
  Ref<WZStackEntry> removed = stack->removeEntryAtIndex(0);
  // As with sort orders, the removed entry is handed back without its link, and the next member,
  // m20, becomes the first.
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->stackContent(), nullptr);
  EXPECT_EQ(stack->firstVersionUuid(), Value("m20"));
  Ref<WZStackEntry> member = stack->entryArrayForTesting()->objectAtIndex(0);
  EXPECT_EQ(member->stackContent(), stack.get());
  // The entry is still held here, so its link must be cleared when the content goes away.
  stack = nullptr;
  EXPECT_EQ(member->stackContent(), nullptr);

  // Every request makes its own content, pinned once.
  Ref<WZStackContent> a = WZStackContent::stackContentForStackUuidForDatabase(Value("s9"), lib.db.get());
  Ref<WZStackContent> b = WZStackContent::stackContentForStackUuidForDatabase(Value("s9"), lib.db.get());
  EXPECT_NE(a.get(), b.get());
  // The content arrives with one pin already taken, which the receiver gives back with releasePin.
  // Releasing the pin on one leaves the other's count alone.
  EXPECT_EQ(a->pinCount(), 1u);
  EXPECT_EQ(b->pinCount(), 1u);
  a->releasePin();
  EXPECT_EQ(a->pinCount(), 0u);
  // A nil stack uuid gives no content, while the unknown uuid below gives one that has no entries.
  EXPECT_FALSE(WZStackContent::stackContentForStackUuidForDatabase(Value(), lib.db.get()));

  Ref<WZStackContent> unknown = WZStackContent::stackContentForStackUuidForDatabase(Value("none"), lib.db.get());
  EXPECT_FALSE(unknown->hasStack());
  EXPECT_TRUE(unknown->firstVersionUuid().isNil());
  EXPECT_TRUE(unknown->versionUuids().isNil());
  EXPECT_TRUE(unknown->description().ends_with("no stack entries\n"));
  // Constructed directly, the content has loaded nothing. Describing it must say so and not
  // trigger the loading, even though s9 has members.
  auto unloaded = makeRef<WZStackContent>(Value("s9"), lib.db.get());
  EXPECT_TRUE(unloaded->description().ends_with("no stack entries loaded yet\n"));
}

TEST(WZStackRecords, MakeFindAndDescribe) {
  Library lib;
  // Without a stack uuid no entry is made and the result is null.
  EXPECT_FALSE(WZStackEntry::createWithStackUuidVersionUuidOrderNumberInDatabase(Value(), Value("v"), 3, lib.db.get()));
  Ref<WZStackEntry> entry =
      WZStackEntry::createWithStackUuidVersionUuidOrderNumberInDatabase(Value("s"), Value("v"), 3, lib.db.get());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->description(), "TEMPORARY WZStackEntry order: 3 for version uuid: v");
  EXPECT_FALSE(WZStackEntry::stackEntriesWithStackUuidIn(texts({})));

  // The fixture already has a row for this album and stack. The call must return that one,
  // recognisable by its pick v2a, instead of making a second.
  Ref<WZStackState> state =
      WZStackState::addStackStateForAlbumUuidStackUuidForDatabase(Value("albumP"), Value("s1"), lib.db.get());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->albumPick(), Value("v2a"));
  // No row exists for albumQ, and on this read-only library the call gives null. A nil album uuid
  // below finds nothing either.
  EXPECT_FALSE(WZStackState::addStackStateForAlbumUuidStackUuidForDatabase(Value("albumQ"), Value("s1"), lib.db.get()));
  EXPECT_FALSE(WZStackState::stackStateForAlbumUuidStackUuidForDatabase(Value(), Value("s1"), lib.db.get()));
  // Still the one row of the fixture, so neither of the calls that add a state has written.
  EXPECT_EQ(lib.rowCount("WZStackState"), 1);
  PicksAlbum album("albumP", false);
  // This album was made in memory and not fetched from the library, so it gets no dictionaries
  // although a stored state carries its uuid.
  EXPECT_TRUE(WZStackState::stackStateInfoDictionariesForAlbum(&album).isNil());
  EXPECT_FALSE(WZStackState::stackStatesForStackUuidsInAlbum(texts({"s1"}), nullptr));
}

TEST(WZCustomSortEntry, MakesEntriesOnlyWithBothUuids) {
  Library lib;
  // Traces from the start to show that an empty list of uuids is answered with nil without running
  // a statement.
  storetest::StatementTrace trace(lib.db->databaseManager().get());
  EXPECT_TRUE(
      WZCustomSortEntry::containerUuidsForCustomSortsContainingUuidsInFromDatabase(texts({}), lib.db.get()).isNil());
  EXPECT_TRUE(trace.statements().empty());
  EXPECT_FALSE(WZCustomSortEntry::createWithContainerUuidPurposeObjectUuidOrderNumberInDatabase(
      Value("c"), Value("default"), Value(), 1, lib.db.get()));
  // Checked between the refused entry and the one that is made, because only the second may raise
  // the flag.
  EXPECT_FALSE(lib.db->needToNoteMetadataChange());
  // The purpose may be nil; the entry needs only its container and its object.
  Ref<WZCustomSortEntry> entry = WZCustomSortEntry::createWithContainerUuidPurposeObjectUuidOrderNumberInDatabase(
      Value("c"), Value(), Value("o"), 7, lib.db.get());
  ASSERT_TRUE(entry);
  EXPECT_TRUE(lib.db->needToNoteMetadataChange());
  EXPECT_EQ(entry->description(), "WZCustomSortEntry order: 7 for object uuid: o");
  // The fixture has ten rows: five for album1, three for C and one each for T and folderF. The new
  // entry exists in memory and has not been stored.
  EXPECT_EQ(lib.rowCount("WZCustomSortOrder"), 10);
}

}  // namespace
