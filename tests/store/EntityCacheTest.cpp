// Entity model cache: entering and removing, replacement under one id, batched lookups
// with their misses, and the incremental second-chance flush sweep.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sql/VxLockedDictionary.h"
#include "store/EntityTestSupport.h"
#include "store/VxLockedRidList.h"
#include "store/VxRidList.h"

namespace {

using namespace JVMB_QUILLA;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using storetest::note;
using storetest::Note;
using storetest::NoteEntity;

// Makes the entities of a test; their caches are emptied at its end (the cache and its
// models hold each other until then).
class EntityCache : public ::testing::Test {
 protected:
  ~EntityCache() override {
    for (const auto& e : made_) e->uncacheAllModels();
  }
  Ref<NoteEntity> entity(bool withUuid = true) {
    made_.push_back(makeRef<NoteEntity>(nullptr, nullptr, storetest::NoteColumns::entityShape(withUuid)));
    return made_.back();
  }
  // An entity that may flush, with the given ids cached and not marked as used since.
  Ref<NoteEntity> sweepable(const std::vector<uint64_t>& ids, std::vector<Ref<Note>>* keep = nullptr,
                            bool withUuid = false) {
    auto e = entity(withUuid);
    for (uint64_t id : ids) {
      auto n = note(id);
      e->cacheModel(n);
      n->setWasRecentlyUsed(false);
      if (keep) keep->push_back(n);
    }
    e->setCanFlushModels(true);
    return e;
  }

 private:
  std::vector<Ref<NoteEntity>> made_;
};
using EntityFlush = EntityCache;

std::set<uint64_t> idsOf(const std::optional<VxModelSet>& models) {
  std::set<uint64_t> ids;
  if (models)
    for (const auto& m : *models) ids.insert(m->modelId());
  return ids;
}

std::set<uint64_t> idsOf(const Ref<VxRidList>& list) {
  std::set<uint64_t> ids;
  if (list)
    for (const auto& n : list->asArrayOfNumbers()) ids.insert(n.unsignedLongLongValue());
  return ids;
}

// In the id map, the id list, the set and the uuid map, with its entity set.
void expectCached(VxEntity& e, const Ref<VxModel>& m) {
  EXPECT_EQ(e.cachedModelForId(m->modelId()), m);
  EXPECT_TRUE(e.allCachedModelIdList()->isSet(m->modelId()));
  platform::ReaderLock g(e.cachedModelsLock());
  EXPECT_EQ(e.cachedModels().count(m), 1u);
  EXPECT_EQ(m->databaseEntity().get(), &e);
  if (e.hasUuidField() && m->uuid().isText()) {
    EXPECT_EQ(e.cachedModelForUuid(m->uuid().text()), m);
  }
}

TEST_F(EntityCache, EnterLookUpAndRemove) {
  auto e = entity();
  auto a = note(7, "U7");
  e->cacheModel(a);
  expectCached(*e, a);
  EXPECT_TRUE(a->wasRecentlyUsed());
  EXPECT_EQ(e->cachedModelCount(), 1u);
  // Holders: the id map, the set and the uuid map, besides the test's own.
  EXPECT_EQ(a->retainCount(), 4u);

  a->setWasRecentlyUsed(false);
  EXPECT_EQ(e->hasCachedModelForModelId(Value(7)), a);
  EXPECT_FALSE(a->wasRecentlyUsed());  // looking without marking
  EXPECT_EQ(e->cachedModelForIdNumber(Value(7)), a);
  EXPECT_TRUE(a->wasRecentlyUsed());
  EXPECT_EQ(e->cachedModelForIdNumber(Value()), nullptr);
  EXPECT_EQ(e->cachedModelForUuid(""), nullptr);

  e->uncacheModel(a.get());
  EXPECT_EQ(a->databaseEntity(), nullptr);
  EXPECT_EQ(e->cachedModelForId(7), nullptr);
  EXPECT_EQ(e->cachedModelForUuid("U7"), nullptr);
  EXPECT_TRUE(e->allCachedModelIdList()->isEmpty());
  EXPECT_EQ(a->retainCount(), 1u);
  e->uncacheModel(nullptr);
}

TEST_F(EntityCache, ClosingEntityEntersNothingAndFindsNoUuids) {
  auto e = entity();
  auto a = note(1, "U1");
  e->cacheModel(a);
  e->setEntityIsClosing(true);
  auto b = note(2, "U2");
  e->cacheModel(b);
  EXPECT_EQ(b->databaseEntity(), nullptr);
  EXPECT_EQ(e->cachedModelForId(2), nullptr);
  EXPECT_FALSE(e->allCachedModelIdList()->isSet(2));
  EXPECT_EQ(e->cachedModelCount(), 1u);
  EXPECT_EQ(e->cachedModelForUuid("U1"), nullptr);
  EXPECT_FALSE(e->cachedModelsForUuidsUuidsNotFound(Value::array({"U1"}), nullptr));
  EXPECT_EQ(e->cachedModelForId(1), a);  // ids are still answered
}

TEST_F(EntityCache, ReplacementUnderOneIdEvictsTheDisplacedObject) {
  auto e = entity();
  auto a = note(5, "UA");
  auto b = note(5, "UB");
  e->cacheModel(a);
  e->cacheModel(b);
  expectCached(*e, b);
  EXPECT_EQ(a->databaseEntity(), nullptr);
  EXPECT_EQ(e->cachedModelForUuid("UA"), nullptr);
  {
    platform::ReaderLock g(e->cachedModelsLock());
    EXPECT_EQ(e->cachedModels().count(a), 0u);
    EXPECT_EQ(e->cachedModels().size(), 1u);
  }
  EXPECT_EQ(a->retainCount(), 1u);
  // The stale object leaving again touches none of the live entries.
  e->uncacheModel(a.get());
  expectCached(*e, b);

  // Two ids under one uuid: the uuid entry follows the newer object, and removing the
  // older one leaves it.
  auto c = note(6, "UB");
  e->cacheModel(c);
  EXPECT_EQ(e->cachedModelForUuid("UB"), c);
  auto d = note(8, "UD");
  e->cacheModel(d);
  e->uncacheModel(b.get());
  EXPECT_EQ(e->cachedModelForUuid("UB"), c);
  EXPECT_EQ(e->cachedModelForId(5), nullptr);

  // The same object entered twice stays one entry.
  e->cacheModel(c);
  expectCached(*e, c);
  EXPECT_EQ(e->cachedModelCount(), 2u);
}

TEST_F(EntityCache, UncacheAllCutsEveryModelLoose) {
  auto e = entity();
  std::vector<Ref<Note>> notes = {note(1, "A"), note(2, "B"), note(3)};
  for (const auto& n : notes) e->cacheModel(n);
  e->setAllModelsLoaded(true);
  e->uncacheAllModels();
  EXPECT_FALSE(e->allModelsLoaded());
  EXPECT_EQ(e->cachedModelCount(), 0u);
  EXPECT_TRUE(e->allCachedModelIdList()->isEmpty());
  EXPECT_TRUE(e->cachedModels().empty());
  for (const auto& n : notes) {
    EXPECT_EQ(n->databaseEntity(), nullptr);
    EXPECT_EQ(n->retainCount(), 1u);
  }
  EXPECT_EQ(e->cachedModelForUuid("A"), nullptr);
}

TEST_F(EntityCache, BatchedLookupsReportTheirMisses) {
  auto e = entity();
  auto two = note(2, "U2");
  e->cacheModel(two);
  struct Case {
    const char* name;
    Value ids;
  };
  auto list = makeRef<VxRidList>();
  for (uint64_t id : {1, 2, 3}) list->setRid(id);
  const std::vector<Case> cases = {
      {"array of numbers", Value::array({1, 2, 3})},
      {"set of numbers", Value::set({1, 2, 3})},
      {"row-id list in a value", Value(list)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<VxRidList> missing;
    auto found = e->cachedModelsForIdsNotFound(c.ids, &missing);
    EXPECT_EQ(idsOf(found), (std::set<uint64_t>{2}));
    EXPECT_EQ(idsOf(missing), (std::set<uint64_t>{1, 3}));
  }
  Ref<VxRidList> missing;
  auto found = e->cachedModelsForIdListNotFound(list.get(), &missing);
  EXPECT_EQ(idsOf(found), (std::set<uint64_t>{2}));
  EXPECT_EQ(idsOf(missing), (std::set<uint64_t>{1, 3}));
  // No hit at all: nil, and every id missing; without an output the misses go nowhere.
  auto none = makeRef<VxRidList>();
  for (uint64_t id : {4, 5, 6}) none->setRid(id);
  missing.reset();
  EXPECT_FALSE(e->cachedModelsForIdListNotFound(none.get(), &missing));
  EXPECT_EQ(idsOf(missing), (std::set<uint64_t>{4, 5, 6}));
  EXPECT_FALSE(e->cachedModelsForIdListNotFound(none.get(), nullptr));
  // Nothing asked: nil, the output untouched.
  Ref<VxRidList> untouched;
  EXPECT_FALSE(e->cachedModelsForIdListNotFound(nullptr, &untouched));
  EXPECT_FALSE(e->cachedModelsForIdListNotFound(makeRef<VxRidList>().get(), &untouched));
  EXPECT_FALSE(e->cachedModelsForIdsNotFound(Value::array(), &untouched));
  EXPECT_EQ(untouched, nullptr);

  // Uuids: a set even when nothing is found, every miss added.
  platform::ValueSet uuidsMissing;
  auto byUuid = e->cachedModelsForUuidsUuidsNotFound(Value::array({"U1", "U3"}), &uuidsMissing);
  ASSERT_TRUE(byUuid);
  EXPECT_TRUE(byUuid->empty());
  EXPECT_EQ(uuidsMissing, (platform::ValueSet{Value("U1"), Value("U3")}));
  uuidsMissing.clear();
  byUuid = e->cachedModelsForUuidsUuidsNotFound(Value::set({"U2", "U9"}), &uuidsMissing);
  EXPECT_EQ(idsOf(byUuid), (std::set<uint64_t>{2}));
  EXPECT_EQ(uuidsMissing, (platform::ValueSet{Value("U9")}));
  EXPECT_FALSE(e->cachedModelsForUuidsUuidsNotFound(Value::array(), &uuidsMissing));
}

TEST_F(EntityCache, ResetUuidMovesOnlyItsOwnEntry) {
  auto e = entity();
  auto a = note(1, "OLD");
  e->cacheModel(a);
  a->cacheUuid(Value("NEW"));
  e->resetUuidForModelFromUuid(a.get(), "OLD");
  EXPECT_EQ(e->cachedModelForUuid("NEW"), a);
  EXPECT_EQ(e->cachedModelForUuid("OLD"), nullptr);
  // Another object sits under the old uuid: nothing changes.
  auto b = note(2, "B");
  e->cacheModel(b);
  a->cacheUuid(Value("OTHER"));
  e->resetUuidForModelFromUuid(a.get(), "B");
  EXPECT_EQ(e->cachedModelForUuid("B"), b);
  EXPECT_EQ(e->cachedModelForUuid("OTHER"), nullptr);
}

// ----- The flush sweep -------------------------------------------------------------------------

TEST_F(EntityFlush, SweepResumesWhereItStoppedAndRewinds) {
  auto e = sweepable({1, 2, 3, 4, 5});
  e->keepOnFlush = true;
  e->setFlushModelCount(2);
  const std::vector<std::vector<uint64_t>> calls = {{1, 2}, {3, 4}, {5, 1}, {2, 3}};
  for (const auto& expected : calls) {
    e->asked.clear();
    e->flushModels();
    EXPECT_EQ(e->asked, expected);
  }
  // The default count: one full turn, stopping when the first id comes up again; the
  // next call starts after it.
  auto f = sweepable({1, 2, 3, 4, 5});
  f->keepOnFlush = true;
  EXPECT_EQ(f->flushModelCount(), 2500u);
  f->flushModels();
  EXPECT_EQ(f->asked, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  f->asked.clear();
  f->flushModels();
  EXPECT_EQ(f->asked, (std::vector<uint64_t>{2, 3, 4, 5, 1}));
}

TEST_F(EntityFlush, RecentlyUsedModelsGetASecondChance) {
  for (bool withUuid : {false, true}) {
    SCOPED_TRACE(withUuid ? "uuid column" : "no uuid column");
    auto e = entity(withUuid);
    for (uint64_t id = 1; id <= 5; ++id) e->cacheModel(note(id, withUuid ? "U" + std::to_string(id) : ""));
    e->setCanFlushModels(true);
    auto held = e->cachedModelForId(3);  // one more holder keeps it
    held->setWasRecentlyUsed(true);
    e->flushModels();  // all just used: marks cleared, nobody asked
    EXPECT_TRUE(e->asked.empty());
    EXPECT_EQ(e->cachedModelCount(), 5u);
    e->flushModels();  // now each is asked once; only the held one stays
    EXPECT_EQ(e->asked, (std::vector<uint64_t>{2, 3, 4, 5, 1}));
    e->asked.clear();
    e->flushModels();  // the turn ended at 3, which the first id (flushed) no longer marks
    EXPECT_EQ(e->asked, (std::vector<uint64_t>{3}));
    EXPECT_EQ(e->cachedModelCount(), 1u);
    EXPECT_EQ(e->cachedModelForId(3), held);
    EXPECT_TRUE(e->allCachedModelIdList()->isSet(3));
    EXPECT_FALSE(e->allCachedModelIdList()->isSet(1));
  }
}

TEST_F(EntityFlush, AHeldModelStaysWhateverItsUuid) {
  // The uuid map holds only the object its uuid maps to: a held model whose uuid is nil, or
  // maps to a twin cached after it, stays across sweeps like any held model.
  struct Case {
    const char* what;
    std::string uuid;  // "": nil
    bool twin;
  };
  const Case cases[] = {{"own uuid", "U1", false}, {"nil uuid", "", false}, {"uuid of a later twin", "U1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = entity(true);
    auto held = note(1, c.uuid);
    e->cacheModel(held);
    if (c.twin) e->cacheModel(note(2, c.uuid));
    e->cacheModel(note(3, "U3"));
    e->setCanFlushModels(true);
    for (int sweep = 0; sweep < 3; ++sweep) e->flushModels();  // marks cleared, then each asked
    EXPECT_EQ(e->cachedModelCount(), 1u);
    EXPECT_EQ(e->cachedModelForId(1), held);
    EXPECT_EQ(held->databaseEntity(), e);
    EXPECT_EQ(VxEntity::cacheHoldsOf(*held), c.uuid.empty() || c.twin ? 2u : 3u);
    // Let go of, it leaves at the sweep after next (the lookup above marked it used).
    held.reset();
    e->flushModels();
    e->flushModels();
    EXPECT_EQ(e->cachedModelCount(), 0u);
  }
}

TEST_F(EntityFlush, SweepFindsModelsByTheirFullId) {
  const uint64_t high = (uint64_t{1} << 32) + 7;
  std::vector<Ref<Note>> keep;
  auto e = sweepable({7, high}, &keep);
  e->keepOnFlush = true;
  e->flushModels();
  EXPECT_EQ(e->asked, (std::vector<uint64_t>{7, high}));
  // Released by the test, the two go; the low one is no stand-in for the high one.
  e->keepOnFlush = false;
  keep.clear();
  e->asked.clear();
  e->flushModels();
  EXPECT_EQ(e->cachedModelCount(), 0u);
  EXPECT_EQ(e->asked, (std::vector<uint64_t>{high, 7}));  // resumed after id 7
}

TEST_F(EntityFlush, NothingWithoutPermissionOrModels) {
  auto e = sweepable({1, 2});
  e->setCanFlushModels(false);
  e->flushModels();
  e->flushAllModels();
  EXPECT_TRUE(e->asked.empty());
  EXPECT_EQ(e->cachedModelCount(), 2u);
  auto empty = sweepable({});
  empty->flushModels();
  EXPECT_TRUE(empty->asked.empty());
}

TEST_F(EntityFlush, FlushAllAndTheClassOperation) {
  std::vector<Ref<Note>> keep;
  auto e = sweepable({1, 2, 3}, &keep);
  for (const auto& n : keep) n->setWasRecentlyUsed(true);  // no second chance here
  auto held = keep[1];
  keep.clear();
  e->flushAllModels();
  EXPECT_EQ(e->asked, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(e->cachedModelCount(), 1u);

  // The class operation asks only models whose entity allows flushing.
  auto other = entity(false);
  auto stay = note(9);
  other->cacheModel(stay);
  VxModelArray models = {held, stay};
  held.reset();
  e->asked.clear();
  VxEntity::flushModels(VxModelCollection(models));
  EXPECT_EQ(e->asked, (std::vector<uint64_t>{2}));
  EXPECT_TRUE(other->asked.empty());
  models.clear();
  EXPECT_EQ(e->cachedModelCount(), 0u);
  EXPECT_EQ(other->cachedModelCount(), 1u);
}

}  // namespace
