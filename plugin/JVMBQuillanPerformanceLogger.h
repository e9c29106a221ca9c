#pragma once
// JVMBQuillanPerformanceLogger: adds up how long the steps of a load take and writes them as
// a table to the console log. Each recorder takes the date a step began and adds the seconds
// since then to its step; dumpTimes writes one line per step with its share of the total.
// The load code holds no logger, so nothing is measured while the plug-in runs.
//
//   JVMBQuillanPerformanceLogger logger;
//   platform::Date start = platform::Date::now();
//   ... open the database ...
//   logger.recordOpenDatabaseTime(start);
//   logger.dumpTimes();
//
// Thread safety: none; one thread records and dumps.

#include <functional>

#include "platform/Date.h"
#include "platform/Object.h"

class JVMBQuillanPerformanceLogger : public platform::Object {
 public:
  // `now` answers the current date (Date::now when empty).
  explicit JVMBQuillanPerformanceLogger(std::function<platform::Date()> now = {});

  // ===== Recorders: the seconds since `start` added to the step ============================

  void recordLibraryVersionNumberTime(platform::Date start) { add(_libraryVersionNumberTime, start); }
  void recordOpenDatabaseTime(platform::Date start) { add(_openDatabaseTime, start); }
  void recordUpdateAllVolumesTime(platform::Date start) { add(_updateAllVolumesTime, start); }
  void recordLoadAlbumDataXMLTime(platform::Date start) { add(_loadAlbumDataXMLTime, start); }
  void recordFilterTrashAndBlankMasterTime(platform::Date start) { add(_filterTrashAndBlankMasterTime, start); }
  void recordCaptionLoadTime(platform::Date start) { add(_captionLoadTime, start); }
  void recordPreviewPathLookupTime(platform::Date start) { add(_previewPathLookupTime, start); }
  void recordChangeDateLookupTime(platform::Date start) { add(_changeDateLookupTime, start); }
  void recordPrefetchBeforeVersionIterationTime(platform::Date start) {
    add(_prefetchBeforeVersionIterationTime, start);
  }
  void recordVersionIterationTime(platform::Date start) { add(_versionIterationTime, start); }
  void recordVersionIterationCleanupTime(platform::Date start) { add(_versionIterationCleanupTime, start); }
  void recordLoadMasterImageListTime(platform::Date start) { add(_loadMasterImageListTime, start); }
  void recordMediaObjectsForAlbumTime(platform::Date start) { add(_mediaObjectsForAlbumTime, start); }
  void recordMediaObjectsForFolderTime(platform::Date start) { add(_mediaObjectsForFolderTime, start); }
  void recordAddPasteboardAttributesTime(platform::Date start) { add(_addPasteboardAttributesTime, start); }
  void recordSortingTime(platform::Date start) { add(_sortingTime, start); }
  void recordPlacesTime(platform::Date start) { add(_placesTime, start); }
  void recordFacesTime(platform::Date start) { add(_facesTime, start); }
  void recordCloseDatabaseTime(platform::Date start) { add(_closeDatabaseTime, start); }
  void recordTotalTime(platform::Date start) { add(_totalTime, start); }

  // ===== The table ==========================================================================

  // Writes one line per step: its seconds and its per cent of the total time (what the
  // division gives, also for a total of 0); the indented steps are parts of the master
  // image list's; then the subtotal of the unindented steps and the total.
  void dumpTimes() const;

 private:
  void add(double& field, platform::Date start) { field += -start.timeIntervalSinceDate(now_()); }

  std::function<platform::Date()> now_;

  double _libraryVersionNumberTime = 0;
  double _openDatabaseTime = 0;
  double _updateAllVolumesTime = 0;
  double _loadAlbumDataXMLTime = 0;
  double _filterTrashAndBlankMasterTime = 0;
  double _captionLoadTime = 0;
  double _previewPathLookupTime = 0;
  double _changeDateLookupTime = 0;
  double _prefetchBeforeVersionIterationTime = 0;
  double _versionIterationTime = 0;
  double _versionIterationCleanupTime = 0;
  double _loadMasterImageListTime = 0;
  double _mediaObjectsForAlbumTime = 0;
  double _mediaObjectsForFolderTime = 0;
  double _addPasteboardAttributesTime = 0;
  double _sortingTime = 0;
  double _placesTime = 0;
  double _facesTime = 0;
  double _closeDatabaseTime = 0;
  double _totalTime = 0;
};
