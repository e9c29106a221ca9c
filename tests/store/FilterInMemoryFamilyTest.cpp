// The entity's registry of in-memory filters on the real parser, and the model classes'
// in-memory family that filters a given collection with them.
#include <gtest/gtest.h>

#include <string>

#include "platform/Class.h"
#include "sql/VxConstants.h"
#include "sql/VxKDatabaseManager.h"
#include "store/NoteTestSupport.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"

namespace JVMB_QUILLA {
namespace {

using platform::Ref;
using platform::Value;

using notetest::Note;

// Registers its filters in its constructor, as the library's table classes do.
class NoteEntity : public notetest::NoteEntity {
 public:
  // The fixture passes no database: registering a filter and looking it up both work on an entity
  // without one.
  explicit NoteEntity(VxDatabase* database = nullptr)
      : notetest::NoteEntity(nullptr, database, {.uuid = false, .sizeAndModDate = false, .rankAndFlag = true}) {
    flagFilter = registerEntityMemoryFilterForWhere("flag=1");
    refused = registerEntityMemoryFilterForWhere("name<?");
  }
  // The returned references are kept so that tests can compare them by pointer. The second one
  // stays null because the filter language has no "<" comparison.
  Ref<VxModelFilter> flagFilter, refused;
};

// All four notes start on the same entity, whose registry supplies the filters for their where
// texts. Members are destroyed in reverse order, so the notes go before the entity.
struct FilterInMemoryFamily : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(entity->fieldDefForField("name"));
    for (auto& n : notes) n->setDatabaseEntity(entity);
  }
  // This runs after the test body, so it also detaches notes that a test attached to an entity of
  // its own.
  void TearDown() override {
    for (auto& n : notes) n->setDatabaseEntity(nullptr);
  }
  Ref<NoteEntity> entity = platform::makeRef<NoteEntity>();
  // The values make the filters split the list: flag=1 keeps the notes at 0, 2 and 3, flag=0 only
  // the one at 1, and the note at 2 has no name.
  VxModelArray notes = {platform::makeRef<Note>(4, Value("beta"), Value(), true),
                        platform::makeRef<Note>(2, Value("alpha"), Value(), false),
                        platform::makeRef<Note>(9, Value(), Value(), true),
                        platform::makeRef<Note>(1, Value("Alpine"), Value(), true)};
};

TEST_F(FilterInMemoryFamily, RegistryHoldsParsedFilters) {
  ASSERT_TRUE(entity->flagFilter);
  EXPECT_EQ(entity->flagFilter->sql(), "flag=1");
  // Comparing pointers shows that both lookups return the registered object itself, not an equal
  // filter parsed again.
  EXPECT_EQ(entity->entityMemoryFilterForWhere("flag=1").get(), entity->flagFilter.get());
  EXPECT_EQ(entity->inMemoryFilterForWhere("flag=1").get(), entity->flagFilter.get());
  EXPECT_EQ(entity->flagFilter->entity(), entity.get());
  EXPECT_FALSE(entity->entityMemoryFilterForWhere("flag = 1"));  // keys are exact texts
  // A refused text is neither registered nor remembered.
  EXPECT_FALSE(entity->refused);
  EXPECT_FALSE(entity->entityMemoryFilterForWhere("name<?"));
  EXPECT_FALSE(entity->inMemoryFilterForWhere("name<?"));
  // Other texts are parsed once and then answered from the registry.
  Ref<VxModelFilter> other = entity->inMemoryFilterForWhere("flag=0 and name=?");
  ASSERT_TRUE(other);
  EXPECT_EQ(entity->inMemoryFilterForWhere("flag=0 and name=?").get(), other.get());
}

TEST_F(FilterInMemoryFamily, CollectionsFilteredWithoutSql) {
  std::optional<VxModelArray> flagged = VxModel::arrayOfModelsWhere(notes, "flag=1");
  ASSERT_TRUE(flagged);
  // The passing models keep the order they have in the given list.
  EXPECT_EQ(*flagged, (VxModelArray{notes[0], notes[2], notes[3]}));
  // The C++ literal holds a single backslash as the escape. "alp%" matches both "alpha" and
  // "Alpine" because LIKE ignores the case of ASCII letters; the note without a name does not
  // match.
  std::optional<VxModelSet> alpha = VxModel::setOfModelsWhere(notes, "name like ? escape '\\'", "alp%");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(*alpha, (VxModelSet{notes[1], notes[3]}));
  // When no model passes, the result is an empty optional, not an optional holding an empty set,
  // so callers must test it before use.
  EXPECT_FALSE(VxModel::setOfModelsWhere(notes, "name=?", "gamma"));
  EXPECT_EQ(VxModel::anyOfModelsWhere(notes, "flag=0").get(), notes[1].get());
  EXPECT_TRUE(VxModel::modelExistsInModelsWhere(notes, "name is null"));
  EXPECT_FALSE(VxModel::modelExistsInModelsWhere(notes, "name='x'"));

  // A text the filter language refuses lets every given model pass.
  std::optional<VxModelArray> all = VxModel::arrayOfModelsWhere(notes, "name<?", "b");
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, notes);
  // With every model passing, the first one in the list is the answer.
  EXPECT_EQ(VxModel::anyOfModelsWhere(notes, "name<?", "b").get(), notes[0].get());
  EXPECT_TRUE(VxModel::modelExistsInModelsWhere(notes, "name<?", "b"));

  // Empty collections.
  EXPECT_FALSE(VxModel::arrayOfModelsWhere(VxModelArray{}, "flag=1"));
  // Even a refused text gives nothing here, since there is no model to let pass.
  EXPECT_FALSE(VxModel::setOfModelsWhere(VxModelSet{}, "name<?", "b"));
  EXPECT_FALSE(VxModel::anyOfModelsWhere(VxModelArray{}, "flag=1"));
  EXPECT_FALSE(VxModel::modelExistsInModelsWhere(VxModelArray{}, "name<?"));
}

TEST_F(FilterInMemoryFamily, Dictionaries) {
  // flag -> names; a nil name gives the default, or nothing.
  Value byFlag =
      VxModel::dictionaryOfSetsForKeyValueDefaultValueFromModelsWhere("flag", "name", Value("?"), notes, "name<?");
  // The refused text lets all four notes through. The three flagged ones give "beta", the default
  // "?" for the missing name, and "Alpine"; the unflagged one gives "alpha".
  EXPECT_EQ(byFlag,
            Value::dictionary({{gKTrue, Value::set({"beta", "?", "Alpine"})}, {gKFalse, Value::set({"alpha"})}}));
  Value noDefault = VxModel::dictionaryOfSetsForKeyValueDefaultValueFromModelsWhere("flag", "name", Value(), notes,
                                                                                    "flag=1 and name is null");
  // Only the note at 2 passes. Its key is still entered, but with no name and no default its set
  // stays empty.
  EXPECT_EQ(noDefault, Value::dictionary({{gKTrue, Value::set()}}));
  // "self": key -> the models themselves.
  Value models = VxModel::dictionaryOfModelsForKeyFromModelsWhere("flag", notes, "flag=0");
  EXPECT_EQ(models, Value::dictionary({{gKFalse, Value::set({Value(notes[1])})}}));
  // name -> id number, for models with both.
  Value byName = VxModel::dictionaryForKeyValueFromModelsWhere("name", VxModelId, notes, "flag=1");
  // The note at 2 passes the filter too, but has no name to serve as key, so only ids 4 and 1
  // appear.
  EXPECT_EQ(byName, Value::dictionary({{"beta", 4}, {"Alpine", 1}}));
  // A name that is no field gives nothing; no passing model gives nil.
  EXPECT_TRUE(VxModel::dictionaryForKeyValueFromModelsWhere("nope", "name", notes, "flag=1").isNil());
  EXPECT_TRUE(VxModel::dictionaryForKeyValueFromModelsWhere("name", "flag", notes, "name='x'").isNil());
}

TEST_F(FilterInMemoryFamily, DistinctValuesOfThePassingModels) {
  auto database = platform::makeRef<VxDatabase>("/nonexistent-quillan-folder");
  auto owned = platform::makeRef<NoteEntity>(database.get());
  database->addEntityForClass(owned, Note::staticClass());
  // The fixture's entity has no database, so the notes move to one that does; the next check
  // confirms that the database can be reached from the models.
  for (auto& n : notes) n->setDatabaseEntity(owned);
  ASSERT_EQ(VxModel::databaseForModels(notes).get(), database.get());
  EXPECT_EQ(VxModel::selectDistinctFromModelsWhere(Note::staticClass(), "name", notes, "flag=1"),
            Value::set({"beta", "Alpine"}));
  EXPECT_EQ(VxModel::selectDistinctFromModelsWhere(Note::staticClass(), VxModelId, notes, "flag=0"), Value::set({2}));
  // One note passes, but its name is nil. With no value to collect the result is nil, not an empty
  // set.
  EXPECT_TRUE(VxModel::selectDistinctFromModelsWhere(Note::staticClass(), "name", notes, "name is null").isNil());
  EXPECT_TRUE(VxModel::selectDistinctFromModelsWhere(Note::staticClass(), "nope", notes, "flag=1").isNil());
}

TEST_F(FilterInMemoryFamily, ModelsWithoutEntityAllPass) {
  // Without an entity there is no registry to supply a filter, so "flag=1" acts like a refused
  // text and even the unflagged note passes.
  for (auto& n : notes) n->setDatabaseEntity(nullptr);
  std::optional<VxModelArray> all = VxModel::arrayOfModelsWhere(notes, "flag=1");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), notes.size());
}

}  // namespace
}  // namespace JVMB_QUILLA
