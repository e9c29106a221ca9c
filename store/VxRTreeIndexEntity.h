#pragma once
// VxRTreeIndexEntity: an entity whose table is an R*Tree virtual table of the engine: one
// entry per model id with a box of latitude and longitude ranges, so that the ids of the
// boxes that contain a point, lie in a box or contain a box are found without a scan. It
// makes no models; entries are written with the operations below (queued writes) and read
// through the id-list family of the entity ("minLongitude<=? and maxLongitude>=? ...").
//
// Threading: as every entity; createTableIfMissing runs under the connection lock.
//
//   auto rtree = platform::makeRef<VxRTreeIndexEntity>("WZPlace_RTree", manager, db);
//   rtree->createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(7, 1, 2, 3, 4);

#include <cstdint>
#include <string>
#include <vector>

#include "store/VxEntity.h"

namespace JVMB_QUILLA {

inline constexpr const char* RTreeMinLatitude = "minLatitude";
inline constexpr const char* RTreeMaxLatitude = "maxLatitude";
inline constexpr const char* RTreeMinLongitude = "minLongitude";
inline constexpr const char* RTreeMaxLongitude = "maxLongitude";
inline constexpr const char* RTreeMinScaleFactor = "minScaleFactor";
inline constexpr const char* RTreeMaxScaleFactor = "maxScaleFactor";

class VxRTreeIndexEntity : public VxEntity {
  QUILLAN_CLASS
 public:
  // "modelId" and the two default pairs of bounds; no models.
  VxRTreeIndexEntity(std::string tableName, Ref<VxKDatabaseManager> databaseManager, VxDatabase* database);
  ~VxRTreeIndexEntity() override;

  // Nothing for a nil id or a read-only connection; no bound test.
  void updateRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(const Value& modelId,
                                                                                double minLatitude, double maxLatitude,
                                                                                double minLongitude,
                                                                                double maxLongitude);
  // Seven values (the scale factor as a third dimension); fits a table given a third pair.
  void createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitudeScaleFactor(
      const Value& modelId, double minLatitude, double maxLatitude, double minLongitude, double maxLongitude,
      int64_t scaleFactor);
  // Nothing for a nil id, a read-only connection, or a box whose maximum lies below its
  // minimum (or a NaN bound).
  void createRTreeEntryForModelIdMinLatitudeMaxLatitudeMinLongitudeMaxLongitude(const Value& modelId,
                                                                                double minLatitude, double maxLatitude,
                                                                                double minLongitude,
                                                                                double maxLongitude);
  // "create virtual table T using rtree(...)" (no "if not exists": NO when it exists).
  [[nodiscard]] bool createTableIfMissing() override;
  // Adds a further pair of bound fields; both names must be given.
  void addRTreeMinFieldNameMaxFieldName(const std::string& minField, const std::string& maxField);

 private:
  std::vector<std::string> _updateFields;
};

}  // namespace JVMB_QUILLA
