// Stack states: a temporary state and the lookups of states by album and stack.
#include "library/model/WZStackState.h"

#include "library/database/WZDatabase.h"
#include "library/entities/WZStackStateEntity.h"
#include "library/model/WZAlbum.h"
#include "sql/VxUuidCreator.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxModel.h"

namespace QZN {

using platform::Ref;
using platform::Value;

using JVMB_QUILLA::VxDatabase;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;

namespace {

// A nil database is the library database class's default.
Ref<VxDatabase> orDefault(VxDatabase* database) {
  // The Ref holds the database for as long as the caller keeps the result. The default may be nil
  // as well, so callers test what they get.
  return database ? Ref<VxDatabase>(database) : WZDatabase::database();
}

}  // namespace

Ref<WZStackState> WZStackState::createAsTemporaryInDatabase(VxDatabase* database) {
  Ref<WZStackState> state = VxModel::createWithModelIdInDatabase<WZStackState>(Value(), database);
  if (!state) return nullptr;
  // The uuid is separate from the model id given at creation. The album uuid, stack uuid and pick
  // are not set here; until the caller sets them, the state names no album and stack.
  state->cacheUuid(Value(JVMB_QUILLA::VxUuidCreator::newUniversallyUniqueString()));
  // Sets the bit with mask 4096 (1 << 12) in the flag word, since the expanded state has no field
  // of its own.
  state->cacheIsExpanded(true);
  return state;
}

Ref<WZStackState> WZStackState::stackStateForAlbumUuidStackUuidForDatabase(const Value& albumUuid,
                                                                           const Value& stackUuid,
                                                                           VxDatabase* database) {
  if (albumUuid.isNil() || stackUuid.isNil()) return nullptr;
  Ref<VxDatabase> db = orDefault(database);
  if (!db) return nullptr;
  // The arguments follow the placeholders, stack uuid first and album uuid second, which is the
  // reverse of this method's parameters. Swapped, each uuid would be compared with the wrong
  // column. The condition gives no order, so if several rows hold the same pair, callers must not
  // rely on which one comes back.
  return platform::refCast<WZStackState>(VxModel::anyModelFromDatabaseWhere(
      staticClass(), db.get(), std::string(WZStackStateStackUuid) + "=? and " + WZStackStateAlbumUuid + "=?", stackUuid,
      albumUuid));
}

Ref<WZStackState> WZStackState::stackStateForAlbumStackUuid(const WZAlbum* album, const Value& stackUuid) {
  if (!album) return nullptr;
  // The Ref returned by the album lives until the end of the full expression, so the raw pointer
  // stays valid through the call.
  return stackStateForAlbumUuidStackUuidForDatabase(album->uuid(), stackUuid, album->database().get());
}

std::optional<VxModelSet> WZStackState::stackStatesForStackUuidFromDatabase(const Value& stackUuid,
                                                                            VxDatabase* database) {
  if (stackUuid.isNil()) return std::nullopt;
  // The database is passed on as given, nil included, without the substitution the pair lookup
  // makes.
  return VxModel::modelsFromDatabaseWhere(staticClass(), database, std::string(WZStackStateStackUuid) + "=?",
                                          stackUuid);
}

std::optional<VxModelSet> WZStackState::stackStatesForAlbum(const WZAlbum* album) {
  if (!album) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(staticClass(), album->database().get(),
                                          std::string(WZStackStateAlbumUuid) + "=?", album->uuid());
}

std::optional<VxModelSet> WZStackState::stackStatesForStackUuidsInAlbum(const Value& stackUuids, const WZAlbum* album) {
  if (stackUuids.count() == 0 || !album) return std::nullopt;
  // The collection fills "#?" and the album uuid fills "?", in that order. Both conditions must
  // hold, so states that other albums keep for the same stacks are left out.
  return VxModel::modelsFromDatabaseWhere(
      staticClass(), album->database().get(),
      std::string(WZStackStateStackUuid) + " in (#?) and " + WZStackStateAlbumUuid + "=?", stackUuids, album->uuid());
}

Value WZStackState::stackStateInfoDictionariesForAlbum(const WZAlbum* album) {
  if (!album) return Value();
  Ref<VxDatabase> db = album->database();
  // A missing database and a class without an entity in it both end as a nil entity, and so as a
  // nil answer.
  Ref<JVMB_QUILLA::VxEntity> entity = db ? db->entityForClass(staticClass()) : nullptr;
  // The state table defines no info dictionaries, so the entity answers nil.
  return entity ? entity->infoDictionariesWhere(std::string(WZStackStateAlbumUuid) + "=?", album->uuid()) : Value();
}

}  // namespace QZN
