/*
 * Builds the store's class descriptors and ties keyed-archive coders to their archived names.
 * registerStoreClasses() does this once per process, while registerStoreArchiveCoders() is the
 * shared step that turns a class's plain names into prefixed ones and registers both directions.
 */
#include "store/StoreClasses.h"

#include <mutex>

#include "store/VxAddress.h"
#include "store/VxAdminDataEntity.h"
#include "store/VxBoolRidIndex.h"
#include "store/VxChangeEntity.h"
#include "store/VxCombinedMask.h"
#include "store/VxDatabase.h"
#include "store/VxEntity.h"
#include "store/VxFSReservation.h"
#include "store/VxFieldDef.h"
#include "store/VxIncrementalUpgrader.h"
#include "store/VxIterator.h"
#include "store/VxLockedRidList.h"
#include "store/VxModel.h"
#include "store/VxModelFilter.h"
#include "store/VxModelFilterParser.h"
#include "store/VxModelIdMapper.h"
#include "store/VxModelPredicate.h"
#include "store/VxOpenableModel.h"
#include "store/VxRTreeIndexEntity.h"
#include "store/VxRecentChange.h"
#include "store/VxRelationshipCache.h"
#include "store/VxRidArray.h"
#include "store/VxRidIndex.h"
#include "store/VxRidIndexEntity.h"
#include "store/VxRidIter.h"
#include "store/VxRidList.h"
#include "store/VxTriValueFlags.h"
#include "store/VxUuidModel.h"

namespace JVMB_QUILLA {

void registerStoreArchiveCoders(const platform::Class* cls, const std::string& name,
                                platform::KeyedArchiver::Encoder encoder, platform::KeyedUnarchiver::Decoder decoder,
                                const std::vector<std::string>& chain) {
  std::vector<std::string> classes;
  // An empty chain stands for the class alone: "VxAddress" gives "JVMB_QUILLA_VxAddress", then
  // "NSObject". The conditional yields a temporary vector, which the range-for keeps alive for the
  // whole loop.
  for (const std::string& n : chain.empty() ? std::vector<std::string>{name} : chain) {
    classes.push_back(kBuiltClassPrefix + n);
  }
  // Added after the loop because the root class carries no prefix.
  classes.push_back("NSObject");
  platform::KeyedArchiver::registerEncoder(cls, kBuiltClassPrefix + name, std::move(encoder), std::move(classes));
  platform::KeyedUnarchiver::registerDecoder(kBuiltClassPrefix + name, decoder);
  // The decoder is copied for the first name and moved only here; with the two calls swapped, the
  // built name would get a moved-from function.
  platform::KeyedUnarchiver::registerDecoder(name, std::move(decoder));
}

void registerStoreClasses() {
  static std::once_flag once;
  // Concurrent callers wait here until the first one has finished. Nothing run inside may call
  // registerStoreClasses() again, because re-entering the same once_flag can deadlock.
  std::call_once(once, [] {
    // Building a descriptor enters it in the registry; the row-id classes register their
    // coders as they are built, addresses theirs here.
    const platform::Class* classes[] = {
        VxAddress::staticClass(),
        VxAdminDataEntity::staticClass(),
        VxBoolRidIndex::staticClass(),
        VxChangeEntity::staticClass(),
        VxCombinedMask::staticClass(),
        VxDatabase::staticClass(),
        VxEntity::staticClass(),
        VxFSReservation::staticClass(),
        VxFieldDef::staticClass(),
        VxIncrementalUpgrader::staticClass(),
        VxIterator::staticClass(),
        VxLockedRidList::staticClass(),
        VxModel::staticClass(),
        VxModelFilter::staticClass(),
        VxModelFilterParser::staticClass(),
        VxModelIdMapper::staticClass(),
        VxModelPredicate::staticClass(),
        VxOpenableModel::staticClass(),
        VxRTreeIndexEntity::staticClass(),
        VxRecentChange::staticClass(),
        VxRelationshipCache::staticClass(),
        VxRidArray::staticClass(),
        VxRidIndex::staticClass(),
        VxRidIndexEntity::staticClass(),
        VxRidIter::staticClass(),
        VxRidList::staticClass(),
        VxTriValueFlags::staticClass(),
        VxUuidModel::staticClass(),
    };
    (void)classes;
    // Has a once flag of its own, so it does no harm when an address made earlier has already
    // registered the coders.
    VxAddress::registerArchiving();
  });
}

}  // namespace JVMB_QUILLA
