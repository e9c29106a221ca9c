// The keyword-for-version table of the library file: the keywords of each version.
#include "library/entities/WZKeywordForVersionEntity.h"

#include "library/model/WZKeywordForVersion.h"
#include "sql/VxKDatabaseManager.h"

namespace QZN {

using JVMB_QUILLA::kCreateIndex;
using JVMB_QUILLA::kInteger;
using JVMB_QUILLA::kIntegerPrimaryKey;
using JVMB_QUILLA::kLazyLoad;
using platform::Ref;

namespace {

// The record maker is null and no column has a reader or setter, because rows of this table are
// read as plain columns and not turned into records. The model id is marked lazy, and the version
// id has its own index for finding the keywords of one version.
const WZTableEntity::Table& keywordForVersionTable() {
  static const WZTableEntity::Table table{nullptr,
                                          {},
                                          {
                                              {JVMB_QUILLA::VxModelId, kIntegerPrimaryKey, kLazyLoad},
                                              {WZKeywordForVersionVersionId, kInteger, kCreateIndex},
                                              {WZKeywordForVersionKeywordId, kInteger},
                                          }};
  return table;
}

}  // namespace

QUILLAN_DEFINE_CLASS(WZKeywordForVersionEntity, WZTableEntity, nullptr, nullptr)

WZKeywordForVersionEntity::WZKeywordForVersionEntity(std::string tableName,
                                                     Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                                                     JVMB_QUILLA::VxDatabase* database)
    : WZTableEntity(std::move(tableName), std::move(databaseManager), database, keywordForVersionTable()) {
  // The keyword id has no index of its own; this pair index leads with it. The false makes it
  // non-unique, so the index does not reject a repeated keyword and version pair.
  addMultiColumnIndexUnique({WZKeywordForVersionKeywordId, WZKeywordForVersionVersionId}, false);
  // Goes with the null record maker in the table description: allowing models here would need a
  // maker and column setters first.
  setCanCreateModels(false);
  setModelClass(WZKeywordForVersion::staticClass());
}

WZKeywordForVersionEntity::~WZKeywordForVersionEntity() = default;

}  // namespace QZN
