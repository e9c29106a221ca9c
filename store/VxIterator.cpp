// The batch iterator over the rows of a query.
#include "store/VxIterator.h"

#include <cstdio>
#include <optional>

#include "sql/VxKCanceler.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace JVMB_QUILLA {

using platform::Ref;
using platform::Value;

QUILLAN_DEFINE_CLASS(VxIterator, platform::Object, nullptr, nullptr)

namespace {

// The where text of a batch fetch by column: its one argument is the batch's id list.
constexpr const char* kBatchWhere = "rowId in (#?)";

// Without columns, an entity that makes no models answers its auto-load columns.
std::vector<std::string> defaultColumns(const VxEntity& entity, std::vector<std::string> columns) {
  // Both tests must hold: an entity that can make models keeps its empty column list, and
  // fetchBatch() reads that as a request for models.
  if (columns.empty() && !entity.canCreateModels()) return entity.autoLoadFields();
  return columns;
}

}  // namespace

// Runs no query and leaves _resultIdList null; the create functions fill it before they hand the
// iterator out.
VxIterator::VxIterator(Ref<VxEntity> entity, Ref<VxKCanceler> canceler, std::vector<std::string> columns,
                       std::string where, Value args)
    : _where(std::move(where)),
      _queryArgs(std::move(args)),
      _entity(std::move(entity)),
      _canceler(std::move(canceler)),
      _returnColumns(std::move(columns)) {}
VxIterator::~VxIterator() = default;

// ----- creation -------------------------------------------------------------------------

Ref<VxIterator> VxIterator::createWithEntityCancelerReturningWhereArgs(VxEntity* entity, Ref<VxKCanceler> canceler,
                                                                       std::vector<std::string> columns,
                                                                       const std::string& where, const Value& args) {
  // Must come first, since defaultColumns() dereferences the entity.
  if (!entity) return nullptr;
  columns = defaultColumns(*entity, std::move(columns));
  Ref<VxIterator> it(new VxIterator(Ref<VxEntity>(entity), std::move(canceler), std::move(columns), where, args));
  // Fills the id list before anyone sees the iterator, so count() can be asked before the first
  // next().
  it->requery();
  return it;
}
Ref<VxIterator> VxIterator::createWithEntityWhereArgs(VxEntity* entity, const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, nullptr, {}, where, args);
}
Ref<VxIterator> VxIterator::createWithEntityReturningWhereArgs(VxEntity* entity, std::vector<std::string> columns,
                                                               const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, nullptr, std::move(columns), where, args);
}
Ref<VxIterator> VxIterator::createWithEntityCancelerWhereArgs(VxEntity* entity, Ref<VxKCanceler> canceler,
                                                              const std::string& where, const Value& args) {
  return createWithEntityCancelerReturningWhereArgs(entity, std::move(canceler), {}, where, args);
}

Ref<VxIterator> VxIterator::createWithEntityModelIds(VxEntity* entity, Ref<VxRidList> modelIds) {
  if (!entity) return nullptr;
  Ref<VxIterator> it(
      new VxIterator(Ref<VxEntity>(entity), nullptr, defaultColumns(*entity, {}), std::string(), Value()));
  // The given list takes the place of an id query. A later requery() would replace it with the ids
  // the entity answers for the stored where text.
  it->_resultIdList = std::move(modelIds);
  it->reset();
  return it;
}

// ----- walking --------------------------------------------------------------------------

Value VxIterator::next() {
  // A loop, not a call per empty batch: a long run of batches whose rows are all gone
  // costs no stack.
  for (;;) {
    // Tested before the batch, so rows already fetched are held back too once the canceler is
    // canceled. The position is left as it was.
    if (_canceler && _canceler->canceled()) return Value();
    // kNoBatch is larger than any batch can be, so this test fails after a reset and sends control
    // on to the next fetch.
    if (_batchIndex < _batch.size()) return _batch[_batchIndex++];
    const uint64_t blocks = _resultIdList ? _resultIdList->_arrayCount() : 0;
    _batch.clear();
    _batchIndex = kNoBatch;
    // The block index stays at the end, so further calls keep answering nil until reset() or
    // requery().
    if (_ridArrayIndex >= blocks) return Value();
    // Whole blocks, never split, until the batch holds at least batchSize ids.
    auto batchIds = platform::makeRef<VxRidList>();
    // The size is tested after adding, so even a batch size of 0 takes one block and the walk
    // moves on. With 2500 and full blocks of 1024 ids, the count goes 1024, 2048, 3072 and three
    // blocks are fetched; sparse blocks just mean more of them per batch.
    do {
      batchIds->_addArray(_resultIdList->_arrayAtIndex(_ridArrayIndex++));
    } while (batchIds->count() < _batchSize && _ridArrayIndex < blocks);
    // _ridArrayIndex is already past these blocks, so an empty answer makes the loop go on with
    // the following ones instead of asking again.
    _batch = fetchBatch(batchIds.get());
    if (!_batch.empty()) _batchIndex = 0;
  }
}

// The columns and the dictionary flag are read at each fetch, so changing them in mid-walk affects
// the next batch, not the one being handed out.
platform::ValueArray VxIterator::fetchBatch(VxRidList* ids) {
  VxKCanceler* canceler = _canceler.get();
  if (_returnColumns.empty()) {
    platform::ValueArray models;
    // No set at all is treated like an empty one: next() skips the batch and the walk goes on.
    std::optional<VxModelSet> found = _entity->modelsForIdListWithCanceler(ids, canceler);
    if (found) {
      models.reserve(found->size());
      for (const auto& model : *found) models.emplace_back(model);
    }
    return models;
  }
  // The whole list is a single argument, matching the single placeholder in kBatchWhere.
  Value args = Value::array({Value(Ref<VxRidList>(ids))});
  // The flag counts only when there are return columns; models have been answered above.
  if (_returnDictionary) {
    return _entity->selectObjectsAsDictionariesWithCancelerWhereArgs(_returnColumns, canceler, kBatchWhere, args);
  }
  return _entity->selectObjectsWithCancelerWhereArgs(_returnColumns, canceler, kBatchWhere, args);
}

void VxIterator::requery() {
  Ref<VxRidList> ids = _entity->modelIdListWhereArgs(_where, _queryArgs);
  // A nil answer becomes an empty list, so after a requery modelIds() is not null and next() ends
  // at once.
  _resultIdList = ids ? std::move(ids) : platform::makeRef<VxRidList>();
  reset();
}

// Keeps the id list: the same ids are walked again, but their rows are fetched anew.
void VxIterator::reset() {
  _batch.clear();
  _batchIndex = kNoBatch;
  _ridArrayIndex = 0;
}

// Counts the ids found, not the objects still to come: it does not shrink during the walk, and it
// includes ids whose rows have since been deleted.
uint64_t VxIterator::count() const { return _resultIdList ? _resultIdList->count() : 0; }

void VxIterator::setCanceler(Ref<VxKCanceler> canceler) { _canceler = std::move(canceler); }

std::string VxIterator::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  std::string columns = "(null)";
  if (!_returnColumns.empty()) {
    platform::ValueArray names(_returnColumns.begin(), _returnColumns.end());
    columns = Value::array(std::move(names)).description();
  }
  return std::string(getClass()->name()) + "<" + address + "> returning " + columns +
         ": query: " + (_where.empty() ? std::string("(null)") : _where);
}

}  // namespace JVMB_QUILLA
