/*
 * Turns the seconds gathered by the recorders into a console table of times and percentages.
 * Repeated recordings of a step accumulate, and dumpTimes resets nothing, so a second dump shows
 * the running sums. The total is recorded separately, not derived from the steps.
 */
#include "plugin/JVMBQuillanPerformanceLogger.h"

#include <cstdio>

#include "platform/Log.h"

// Calling an empty std::function throws, so the real clock takes its place here and add can call
// now_ unchecked.
JVMBQuillanPerformanceLogger::JVMBQuillanPerformanceLogger(std::function<platform::Date()> now)
    : now_(now ? std::move(now) : std::function<platform::Date()>(&platform::Date::now)) {}

void JVMBQuillanPerformanceLogger::dumpTimes() const {
  struct Row {
    const char* label;
    double seconds;
  };
  // The indented steps are left out because their time already lies inside loadMasterImageList:
  // with 4 s there, 3 s of it in versionIteration, the subtotal grows by 4, not 7.
  const double subtotal = _libraryVersionNumberTime + _openDatabaseTime + _updateAllVolumesTime +
                          _loadAlbumDataXMLTime + _loadMasterImageListTime + _mediaObjectsForAlbumTime +
                          _mediaObjectsForFolderTime + _addPasteboardAttributesTime + _placesTime + _facesTime +
                          _closeDatabaseTime;
  const Row rows[] = {
      {"libraryVersionNumber:          ", _libraryVersionNumberTime},
      {"openDatabase:                  ", _openDatabaseTime},
      {"updateAllVolumes:              ", _updateAllVolumesTime},
      {"loadAlbumDataXML:              ", _loadAlbumDataXMLTime},
      {"loadMasterImageList:           ", _loadMasterImageListTime},
      {"    filterTrashAndBlankMasters:", _filterTrashAndBlankMasterTime},
      {"    captionLoad:               ", _captionLoadTime},
      {"    previewPathLookup:         ", _previewPathLookupTime},
      {"    changeDateLookup:          ", _changeDateLookupTime},
      {"    prefetchBeforeVersionIter: ", _prefetchBeforeVersionIterationTime},
      {"    versionIteration:          ", _versionIterationTime},
      {"    versionIterationCleanup:   ", _versionIterationCleanupTime},
      {"mediaObjectsForAlbum:          ", _mediaObjectsForAlbumTime},
      {"mediaObjectsForFolder:         ", _mediaObjectsForFolderTime},
      {"addPasteboardAttributes:       ", _addPasteboardAttributesTime},
      {"placesTime:                    ", _placesTime},
      {"facesTime:                     ", _facesTime},
      {"closeDatabase:                 ", _closeDatabaseTime},
      {"(subtotal)                     ", subtotal},
  };
  char line[128];
  for (const Row& row : rows) {
    // A step of 1.5 s in a total of 6 s prints 1.500 and 25.00%. Labels share one width to keep
    // the columns aligned.
    std::snprintf(line, sizeof line, "%s %7.3f %6.2f%%", row.label, row.seconds, 100.0 * row.seconds / _totalTime);
    platform::consoleLog(line);
  }
  std::snprintf(line, sizeof line, "totalTime: (Quillan)            %7.3f 100.00%%", _totalTime);
  platform::consoleLog(line);
}
