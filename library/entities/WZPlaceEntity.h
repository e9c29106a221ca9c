#pragma once
// WZPlaceEntity: the place table "WZPlace" of the properties file, one WZPlace per row, and
// its R-tree side table "WZPlace_RTree" (one box per place id, latitude first, while the
// place table orders its bounds longitude first). The side table is not registered with the
// database: it is reached through rTreeIndexEntity() only, and the place table's creation,
// waits and copies take it along.
//
// Threading: as every entity; the side table is read and replaced under a lock of its own.
//
//   Ref<VxRidList> ids = places->rTreeIndexEntity()->modelIdListWhere(
//       "minLatitude<=? and maxLatitude>=? and minLongitude<=? and maxLongitude>=?", lat, lat, lon, lon);

#include <string>

#include "library/entities/WZTableEntity.h"
#include "platform/Locks.h"
#include "store/VxRTreeIndexEntity.h"

namespace QZN {

inline constexpr const char* WZPlaceTableName = "WZPlace";
inline constexpr const char* WZPlaceDefaultName = "defaultName";
inline constexpr const char* WZPlaceRecordLocator = "recordLocator";
inline constexpr const char* WZPlaceType = "type";
inline constexpr const char* WZPlaceIsLowest = "isLowest";
inline constexpr const char* WZPlaceUserDefined = "userDefined";
inline constexpr const char* WZPlaceGeoVersion = "geoVersion";
inline constexpr const char* WZPlaceMinLongitude = "minLongitude";
inline constexpr const char* WZPlaceMaxLongitude = "maxLongitude";
inline constexpr const char* WZPlaceMinLatitude = "minLatitude";
inline constexpr const char* WZPlaceMaxLatitude = "maxLatitude";
inline constexpr const char* WZPlaceCentroid = "centroid";
inline constexpr const char* WZPlaceBoundaryData = "boundaryData";

class WZPlaceEntity : public WZTableEntity {
  QUILLAN_CLASS
 public:
  WZPlaceEntity(std::string tableName, Ref<JVMB_QUILLA::VxKDatabaseManager> databaseManager,
                JVMB_QUILLA::VxDatabase* database);
  ~WZPlaceEntity() override;

  // The side table (made with the entity, on its connection).
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> rTreeIndexEntity() const;
  void setRTreeIndexEntity(Ref<JVMB_QUILLA::VxRTreeIndexEntity> entity);

  // The row loader: the columns in order; the four bounds together, in column order
  // (minimum and maximum longitude, minimum and maximum latitude).
  Ref<JVMB_QUILLA::VxModel> loadModelFromResultSet(JVMB_QUILLA::VxKResultSet* resultSet) override;
  // Creates the place table, then the side table: YES when the place table was made (or is
  // there) and the side table exists afterwards, whether made now or before.
  bool createTableIfMissing() override;
  // The place table's queued writes, then the side table's.
  void waitForOutstandingWrites() override;
  // Copies the places of the where text into `target`, then the side table's boxes of the
  // copied ids into the target's side table (all boxes when there is no where text). The
  // side table is copied only into a place entity.
  void copyRecordsToEntityWhereArgs(JVMB_QUILLA::VxEntity* target, const std::string& where,
                                    const Value& args) override;

 private:
  mutable platform::SpinLock _rTreeLock;
  Ref<JVMB_QUILLA::VxRTreeIndexEntity> _rTreeIndexEntity;  // guarded by _rTreeLock
};

}  // namespace QZN
