// The media objects of a load: one host object per version shown, found by version uuid or
// id, built with a fixed number of statements over the whole id list.
#include <algorithm>
#include <limits>

#include "host/JVMediaBrowserConstants.h"
#include "library/database/FileAlias.h"
#include "library/database/WZRatingIndexAccess.h"
#include "library/entities/WZUniqueStringEntity.h"
#include "library/model/QZImageProxyState.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImageProxyState.h"
#include "library/model/WZKeyword.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZMaster.h"
#include "library/model/WZVersion.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "plugin/JVQuillanPlugin.h"
#include "store/VxEntity.h"
#include "store/VxIdCollection.h"
#include "store/VxIterator.h"
#include "store/VxModel.h"
#include "store/VxRidIndex.h"

using JVMB_QUILLA::VxEntity;
using JVMB_QUILLA::VxIterator;
using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using JVMB_QUILLA::VxRidList;
using platform::Date;
using platform::makeRef;
using platform::Path;
using platform::Ref;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// The columns read for each version, in this order.
enum Column {
  // These values index the cells of a row, so they must keep the order of kVersionColumns. A
  // column added or moved in one place has to be added or moved in the other, or cells are
  // silently read as the wrong field.
  kUuid,
  kModelId,
  kName,
  kStackUuid,
  kImageDate,
  kMasterUuid,
  kExifLatitude,
  kExifLongitude,
  kIsFlagged,
  kMainRating,
  kMasterId,
  kIsHidden,
  kProjectUuid,
  kShowInLibrary,
  kProcessedWidth,
  kProcessedHeight,
  // Stays last, so that it equals the number of columns, 16. The build skips rows with fewer
  // cells.
  kColumnCount
};
const std::vector<std::string> kVersionColumns = {"uuid",        "modelId",       "name",           "stackUuid",
                                                  "imageDate",   "masterUuid",    "exifLatitude",   "exifLongitude",
                                                  "isFlagged",   "mainRating",    "masterId",       "isHidden",
                                                  "projectUuid", "showInLibrary", "processedWidth", "processedHeight"};

constexpr const char* kCaptionPropertyKey = "Caption/Abstract";

// A stored date: a date, or seconds since 2001-01-01; nil for anything else.
std::optional<Date> storedDate(const Value& v) {
  if (v.isDate()) return v.date();
  if (v.isNumber()) return Date(v.doubleValue());
  return std::nullopt;
}

// A text column; nil for NULL, no text and the empty text.
std::optional<std::string> storedText(const Value& v) {
  if (!v.isText() || v.stringValue().empty()) return std::nullopt;
  return v.stringValue();
}

// A 64-bit id from a stored number; nil for anything else.
std::optional<int64_t> storedId(const Value& v) {
  if (!v.isNumber()) return std::nullopt;
  return v.longLongValue();
}

// A dimension: the number, 0 for anything else.
double storedDimension(const Value& v) { return v.isNumber() ? v.doubleValue() : 0.0; }

bool fileExists(const std::string& path) { return platform::FileManager::defaultManager().fileExistsAtPath(path); }

// The ids of the masters of a type: the list of the "type" row-id index, or, in a library
// whose master table keeps no row-id indexes, the ids the table gives; empty when none.
Ref<VxRidList> mastersOfType(QZN::WZDatabase* db, const Ref<VxEntity>& masters, const char* type) {
  // A null entity is allowed: it simply has no index, and the ids are then asked from the table.
  Ref<JVMB_QUILLA::VxRidIndex> index = masters ? masters->ridIndexForFieldName("type") : nullptr;
  Ref<VxRidList> list =
      index ? index->indexForValue(Value(type))
            : VxModel::selectDistinctListFromDatabaseWhere(QZN::WZMaster::staticClass(), "modelId", db, "type=?", type);
  // Never null, so the build can call isSet on the result without a check.
  return list ? list : makeRef<VxRidList>();
}

// Loads every model of the entity unless it has; the answer holds them for the caller's
// stretch, so none is flushed meanwhile.
std::optional<VxModelSet> loadAllModels(const Ref<VxEntity>& entity) {
  // Nullopt means there is nothing for the caller to hold, either because there is no entity or
  // because its models were all loaded before.
  if (!entity || entity->allModelsLoaded()) return std::nullopt;
  return entity->modelsWhereArgs("", Value::array());
}

// The ids of a dictionary's set of numbers, ascending.
std::vector<int64_t> sortedIds(const Value& set) {
  std::vector<int64_t> ids;
  if (set.isSet())
    for (const Value& id : set.setValue())
      if (id.isNumber()) ids.push_back(id.longLongValue());
  // Sorted so that the keyword order depends on the ids alone and not on how the set stores them.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

// ===== The list =================================================================================

const std::unordered_map<std::string, Ref<JVMediaObject>>& JVQuillanPlugin::masterImageList() {
  JVLoadResults& results = loadingResults();
  // A null id list is the sign that this load has not been built yet.
  if (!results.versionIdList) {
    // Set before the build starts, so a load without a database or without a rating index counts
    // as built and is not tried again on each call.
    results.versionIdList = makeRef<VxRidList>();
    if (Ref<QZN::WZDatabase> db = database()) buildMasterImageList(*db, results);
  }
  return results.masterImageList;
}

// Works in two stages. First it settles which version ids are shown and gathers captions,
// thumbnails, masters, keywords and folders for them in bulk; then it walks the version rows once
// and joins these tables in memory. Statements inside the row loop would grow with the library, so
// new data belongs in the first stage.
void JVQuillanPlugin::buildMasterImageList(QZN::WZDatabase& database, JVLoadResults& results) {
  QZN::WZDatabase* db = &database;
  const platform::Class* versionClass = QZN::WZVersion::staticClass();

  // The ids shown.
  Ref<QZN::WZRatingIndexAccess> ratingIndex = db->ratingIndex();
  Ref<VxRidList> rated = ratingIndex ? ratingIndex->indexForRatingOrMore(0) : nullptr;
  // Without ratings there is no starting set, and the list stays empty.
  if (!rated) return;
  // The copy is needed because diffRids changes the list it is called on, and this one belongs to
  // the rating index.
  Ref<VxRidList> ids = rated->copy();
  if (Ref<VxRidList> trash = db->versionIdsInTrash()) ids->diffRids(trash.get());
  // Example: rated {1, 2, 3, 4} with 2 in the trash and 4 belonging to a blank master leaves {1,
  // 3}.
  if (Ref<VxRidList> blank = ratingIndex->blankMasterVersionIds()) ids->diffRids(blank.get());
  // Hidden versions are looked up only when they have to be taken out.
  if (!_showInvisibleItems()) {
    if (Ref<VxRidList> hidden = VxModel::selectDistinctListFromDatabaseWhere(versionClass, "modelId", db, "isHidden=1"))
      ids->diffRids(hidden.get());
  }
  // Stored before any object is made. Versions skipped further down stay in this list, so it can
  // hold more ids than masterImageList has objects.
  results.versionIdList = ids;
  if (ids->isEmpty()) return;
  const Value idList(ids);

  // Captions: the string ids of the versions' captions, then their texts.
  std::unordered_map<int64_t, Value> captionStringIds;
  if (Ref<VxEntity> iptc = db->iptcPropertyEntity()) {
    // Captions take two steps, since the property row holds only the id of a string: version id to
    // string id here, string id to text below.
    Ref<VxIterator> it = VxIterator::createWithEntityReturningWhereArgs(
        iptc.get(), {"versionId", "stringId"}, "propertyKey=? and versionId in (#?)",
        Value::array({Value(kCaptionPropertyKey), idList}));
    // The loop ends at the first value that is not an array. A missing iterator starts with nil
    // and so gives no rows.
    for (Value row = it ? it->next() : Value(); row.isArray(); row = it->next()) {
      const ValueArray& cells = row.arrayValue();
      if (cells.size() < 2 || !cells[1].isNumber()) continue;
      if (std::optional<int64_t> versionId = storedId(cells[0])) captionStringIds[*versionId] = cells[1];
    }
  }
  std::unordered_map<int64_t, std::string> captions;
  if (auto strings = platform::refCast<QZN::WZUniqueStringEntity>(db->uniqueStringEntity());
      strings && !captionStringIds.empty()) {
    auto stringIds = makeRef<VxRidList>();
    // Collecting the ids in a list first asks for a string shared by several versions only once.
    for (const auto& [versionId, stringId] : captionStringIds) stringIds->setRid(stringId.unsignedLongLongValue());
    // Fetches all the texts together, so the lookups in the next loop find them in the cache.
    strings->cacheStringsForStringIds(stringIds.get());
    for (const auto& [versionId, stringId] : captionStringIds) {
      Value text = strings->stringForStringId(stringId);
      if (text.isText()) captions[versionId] = text.stringValue();
    }
    // The texts have been copied into captions by now, so the cache can be emptied.
    strings->uncacheAllStrings();
  }

  // Thumbnails by version uuid, preview change dates by version id.
  Value thumbnails = VxModel::dictionaryForKeyValueFromDatabaseWhere(QZN::QZImageProxyState::staticClass(),
                                                                     "versionUuid", "thumbnailPath", db, "");
  // Limited to the shown ids, while the thumbnails above are read for the whole table.
  Value changeDates = VxModel::dictionaryForKeyValueFromDatabaseWhere(
      QZN::WZImageProxyState::staticClass(), "versionId", "fullSizePreviewChangeDate", db, "versionId in (#?)", idList);

  // Masters, once, into their entity's cache (held until the end of the build).
  Ref<VxEntity> masterEntity = db->masterEntity();
  // The variable is not read again, but it must live to the end: it keeps the masters loaded for
  // the path lookup and for the row loop.
  std::optional<VxModelSet> masters = loadAllModels(masterEntity);

  // Comes after the masters are loaded, because versions without a current preview look up their
  // master by id in there.
  std::unordered_map<int64_t, std::string> paths = fullSizePreviewPathLookup(*ids);

  Ref<VxRidList> images = mastersOfType(db, masterEntity, "IMGT");
  Ref<VxRidList> sounds = mastersOfType(db, masterEntity, "AUDT");
  Ref<VxRidList> movies = mastersOfType(db, masterEntity, "VIDT");

  // Read for all versions without a condition. A version can have several keywords, hence a set
  // for each version id.
  Value keywordIdsByVersion = VxModel::dictionaryOfSetsForKeyValueDefaultValueFromDatabaseWhere(
      QZN::WZKeywordForVersion::staticClass(), "versionId", "keywordId", Value(), db, "");
  Value keywordNames =
      VxModel::dictionaryForKeyValueFromDatabaseWhere(QZN::WZKeyword::staticClass(), "modelId", "name", db, "");

  // Events: their date ranges prefetched; every folder loaded for the events' names.
  std::optional<VxModelSet> events = QZN::WZFolder::foldersFromDatabaseWithFolderType(db, 2);
  if (events) QZN::WZFolder::prefetchImageDateRangesForProjects(*events);
  Ref<VxEntity> folderEntity = db->folderEntity();
  // Held like the masters, so that finding an event by uuid in the loop is answered from loaded
  // models.
  std::optional<VxModelSet> folders = loadAllModels(folderEntity);

  // Without a bundle or the resource this is nullopt, and audio objects then have no thumbnail
  // path.
  const std::optional<std::string> audioThumbnail =
      pluginBundle() ? pluginBundle()->pathForResourceOfType("audio", "tiff") : std::nullopt;
  const std::string& thumbnailsFolder = db->thumbnailsDirectoryPath();
  // These pointers refer into the values above and avoid copying whole tables. The values must
  // therefore outlive the loop. A null pointer stands for a result that is not a dictionary.
  const ValueDictionary* thumbnailByUuid = thumbnails.isDictionary() ? &thumbnails.dictionaryValue() : nullptr;
  const ValueDictionary* changeDateById = changeDates.isDictionary() ? &changeDates.dictionaryValue() : nullptr;
  const ValueDictionary* keywordsById =
      keywordIdsByVersion.isDictionary() ? &keywordIdsByVersion.dictionaryValue() : nullptr;
  const ValueDictionary* namesById = keywordNames.isDictionary() ? &keywordNames.dictionaryValue() : nullptr;
  // Gives nil for a missing table as well as a missing key, so the code below needs one check for
  // both.
  auto lookup = [](const ValueDictionary* d, const Value& key) -> Value {
    if (!d) return Value();
    auto found = d->find(key);
    return found == d->end() ? Value() : found->second;
  };

  Ref<VxIterator> it = VxIterator::createWithEntityReturningWhereArgs(db->versionEntity().get(), kVersionColumns,
                                                                      "modelId in (#?)", Value::array({idList}));
  for (Value row = it ? it->next() : Value(); row.isArray(); row = it->next()) {
    const ValueArray& cells = row.arrayValue();
    // A row without a uuid is dropped, since the uuid is the key of the finished list.
    if (cells.size() < kColumnCount || !cells[kUuid].isText()) continue;
    std::optional<int64_t> versionId = storedId(cells[kModelId]);
    if (!versionId) continue;
    const std::string uuid = cells[kUuid].stringValue();
    // Recorded before the checks that follow, so the id still leads to a uuid when no object is
    // made. Users of versionUuidForId must expect uuids that masterImageList does not hold.
    results.versionUuidForId[*versionId] = uuid;

    auto pathFound = paths.find(*versionId);
    // No preview, master file or alias was found, so there is nothing to show and the version is
    // left out.
    if (pathFound == paths.end()) continue;
    const std::string& previewPath = pathFound->second;

    std::optional<std::string> thumbnailPath = storedText(lookup(thumbnailByUuid, cells[kUuid]));
    if (thumbnailPath && !Path::isAbsolutePath(*thumbnailPath))
      thumbnailPath = Path::appendingPathComponent(thumbnailsFolder, *thumbnailPath);

    // The kind, by the master's type list.
    std::optional<int64_t> masterId = storedId(cells[kMasterId]);
    // Exactly one kind is chosen, tested as image, sound, movie. A version without a master id, or
    // whose master is in none of the lists, gets no object.
    int64_t mediaType = 0;
    if (masterId && images->isSet(static_cast<uint64_t>(*masterId)))
      mediaType = JVMediaTypeImage;
    else if (masterId && sounds->isSet(static_cast<uint64_t>(*masterId)))
      mediaType = JVMediaTypeAudio;
    else if (masterId && movies->isSet(static_cast<uint64_t>(*masterId)))
      mediaType = JVMediaTypeMovie;
    else
      continue;

    // Stays empty for audio, whose objects therefore carry neither an own path nor an original
    // path.
    std::optional<std::string> masterPath;
    Value duration;
    if (mediaType != JVMediaTypeAudio) {
      // Null when the uuid is missing or unknown. The object is still made, just without master
      // path and duration.
      Ref<QZN::WZMaster> master =
          cells[kMasterUuid].isText() && masterEntity
              ? platform::refCast<QZN::WZMaster>(masterEntity->modelForUuid(cells[kMasterUuid].stringValue()))
              : nullptr;
      if (master) {
        if (Value file = master->masterFilePath(); file.isText()) masterPath = file.stringValue();
        if (mediaType == JVMediaTypeMovie) duration = master->durationAsNumber();
      }
    } else {
      // Replaces a stored thumbnail: every audio object shows the same picture from the bundle.
      thumbnailPath = audioThumbnail;
    }

    // The object's own path: a movie's master file, or a preview of the master's kind
    // beside the preview path.
    std::optional<std::string> path;
    if (mediaType == JVMediaTypeImage) path = previewPath;
    if (mediaType == JVMediaTypeMovie) {
      path = masterPath;
      if (masterPath) {
        std::string masterExtension = Path::pathExtension(*masterPath);
        // Example: master "/M/a.mov" and preview "/P/a.jpg". If "/P/a.mov" exists it becomes the
        // path, otherwise "/M/a.mov" stays. With equal extensions the master's path stays too. The
        // comparison respects case, so "MOV" and "mov" count as different.
        if (masterExtension != Path::pathExtension(previewPath)) {
          std::optional<std::string> beside = Path::replacingPathExtension(previewPath, masterExtension);
          if (beside && fileExists(*beside)) path = beside;
        }
      }
    }

    std::optional<std::string> name = storedText(cells[kName]);
    // An unnamed version takes the file name of its preview path: "/P/x/IMG_1.jpg" gives "IMG_1".
    if (!name) name = Path::deletingPathExtension(Path::lastPathComponent(previewPath));
    std::optional<Date> changeDate = storedDate(lookup(changeDateById, cells[kModelId]));
    // A missing or unreadable date becomes the distant past instead of staying empty, so the
    // properties always hold a number for both dates.
    Date modificationDate = changeDate.value_or(Date::distantPast());
    Date pictureDate = storedDate(cells[kImageDate]).value_or(Date::distantPast());
    double width = storedDimension(cells[kProcessedWidth]);
    double height = storedDimension(cells[kProcessedHeight]);

    auto object = makeRef<JVMediaObject>(mediaType, name);
    object->setID(uuid);
    object->setPath(path);
    object->setThumbnailPath(thumbnailPath);
    object->setMediaSourceType(kMediaSourceType);
    object->setSourcePluginIdentifier(pluginIdentifier());
    object->setModificationDate(modificationDate);
    object->setAttributeForKey(Value::array({Value(width), Value(height)}), JVMediaObjectResolutionKey);

    ValueDictionary properties;
    // Leaves out nil values, so a missing entry means unknown. Readers have to cope with an absent
    // key.
    auto put = [&](const char* key, Value value) {
      if (!value.isNil()) properties[Value(key)] = std::move(value);
    };
    put(JVQuillaMediaTypeKey, Value(mediaType == JVMediaTypeImage   ? "Image"
                                    : mediaType == JVMediaTypeAudio ? "Audio"
                                                                    : "Movie"));
    // A movie always gets a duration, 0 when the master is missing or has none; other kinds get no
    // such key.
    if (mediaType == JVMediaTypeMovie) put(JVMediaObjectDurationKey, duration.isNumber() ? duration : Value(0));
    put("modelId", Value(*versionId));
    put(JVNameKey, Value(*name));
    if (auto caption = captions.find(*versionId); caption != captions.end())
      put(JVQuillaCommentKey, Value(caption->second));
    // Holds the version's name. The stored caption text goes under the comment key above, and only
    // if there is one.
    put(JVQuillaCaptionKey, Value(*name));
    if (cells[kExifLatitude].isNumber()) put(JVQuillaLatitudeKey, cells[kExifLatitude]);
    if (cells[kExifLongitude].isNumber()) put(JVQuillaLongitudeKey, cells[kExifLongitude]);
    if (path) put(JVQuillaImagePathKey, Value(*path));
    if (mediaType == JVMediaTypeMovie) put("isMovie", Value(true));
    if (thumbnailPath) put(JVQuillaThumbPathKey, Value(*thumbnailPath));
    if (masterPath) put(JVQuillaOriginalPathKey, Value(*masterPath));
    // NULL flags and ratings stay the null object; every reader takes it as NO.
    put(JVQuillaFlaggedKey, cells[kIsFlagged]);
    put(JVQuillaHiddenKey, cells[kIsHidden]);
    // Read back by mediaObjectsForVersionUuidsSortForAlbumAddProjectDate, which drops objects
    // where this is not set.
    put(kShowInLibraryKey, cells[kShowInLibrary]);
    put(JVQuillaModDateAsTimerIntervalKey, Value(modificationDate.timeIntervalSinceReferenceDate()));
    put(JVQuillaDateAsTimerIntervalKey, Value(pictureDate.timeIntervalSinceReferenceDate()));
    put(JVQuillaRatingKey, cells[kMainRating]);
    put("ID", Value(uuid));
    put(JVMediaObjectResolutionStringKey,
        Value("{" + Value(width).stringValue() + ", " + Value(height).stringValue() + "}"));

    // Keywords: the version's keyword names by id, then its event's name.
    ValueArray keywords;
    // Example: keyword ids {7, 3} give the name of 3, then the name of 7, then the event's name.
    // An id without a name is skipped.
    for (int64_t keywordId : sortedIds(lookup(keywordsById, cells[kModelId]))) {
      Value keywordName = lookup(namesById, Value(keywordId));
      if (keywordName.isText()) keywords.push_back(keywordName);
    }
    // The event's name is added as a further keyword, so an object without keywords of its own may
    // still have one here.
    if (cells[kProjectUuid].isText() && folderEntity) {
      if (Ref<QZN::WZFolder> event =
              platform::refCast<QZN::WZFolder>(folderEntity->modelForUuid(cells[kProjectUuid].stringValue()))) {
        Value eventName = event->displayName();
        if (eventName.isText()) keywords.push_back(eventName);
      }
    }
    if (!keywords.empty()) {
      std::string joined;
      // Names "Beach" and "Rome" give "Beach, Rome". This has to be built before the list is moved
      // into the properties on the next line.
      for (const Value& k : keywords) joined += (joined.empty() ? "" : ", ") + k.stringValue();
      put(JVMediaObjectKeywordsKey, Value::array(std::move(keywords)));
      put(kKeywordNamesAsStringKey, Value(joined));
    }
    object->setSourceProperties(Value::dictionary(std::move(properties)));
    // Keyed by uuid, so a second row with the same uuid would replace the first object.
    results.masterImageList[uuid] = object;
  }
}

// ===== Paths ====================================================================================

std::unordered_map<int64_t, std::string> JVQuillanPlugin::fullSizePreviewPathLookup(const VxRidList& versionIds) {
  // Finds one path for each version in two passes: current previews first, then the master for
  // those left over. An id for which neither gives a path is absent from the result.
  std::unordered_map<int64_t, std::string> paths;
  Ref<QZN::WZDatabase> db = database();
  if (!db) return paths;
  // A working copy, because found ids are cleared from it and the caller's list has to stay whole.
  Ref<VxRidList> left = versionIds.copy();

  // Up-to-date previews; the files are not looked at.
  Value previews = VxModel::dictionaryForKeyValueFromDatabaseWhere(
      QZN::WZImageProxyState::staticClass(), "versionId", "fullSizePreviewPath", db.get(),
      "versionId in (#?) and fullSizePreviewUpToDate=1 and fullSizePreviewPath is not null", Value(left));
  if (previews.isDictionary()) {
    const std::string previewsFolder = Path::appendingPathComponent(db->libraryPath(), "Previews");
    for (const auto& [id, preview] : previews.dictionaryValue()) {
      std::optional<int64_t> versionId = storedId(id);
      if (!versionId || !preview.isText()) continue;
      // The stored path is relative to the library's Previews folder and is made absolute here.
      paths[*versionId] = Path::appendingPathComponent(previewsFolder, preview.stringValue());
      // What remains in the list afterwards are the versions that need their master.
      left->clearRid(static_cast<uint64_t>(*versionId));
    }
  }
  // When every version has a current preview, the statement for the masters is saved.
  if (left->isEmpty()) return paths;

  // The others: the master's file, its alias, or its path without a file.
  Value masterIds = VxModel::dictionaryForKeyValueFromDatabaseWhere(
      QZN::WZVersion::staticClass(), "modelId", "masterId", db.get(), "modelId in (#?)", Value(left));
  if (!masterIds.isDictionary()) return paths;
  Ref<VxEntity> masterEntity = db->masterEntity();
  if (!masterEntity) return paths;
  std::vector<std::pair<int64_t, Value>> ordered;
  for (const auto& [id, masterId] : masterIds.dictionaryValue())
    if (std::optional<int64_t> versionId = storedId(id); versionId && masterId.isNumber())
      ordered.emplace_back(*versionId, masterId);
  // Works through the versions by ascending id, so the order of the file checks does not depend on
  // the dictionary. The resulting map is the same in any order.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [versionId, masterId] : ordered) {
    auto master = platform::refCast<QZN::WZMaster>(masterEntity->modelForId(masterId));
    if (!master) continue;
    Value stored = master->masterFilePath();
    std::optional<std::string> file = stored.isText() ? std::optional<std::string>(stored.stringValue()) : std::nullopt;
    // An existing file is the first choice, and the alias is not touched in that case.
    if (file && fileExists(*file)) {
      paths[versionId] = *file;
      continue;
    }
    // Tried when the stored path leads to no file or there is no stored path, for instance after
    // the file was moved.
    Ref<QZN::FileAlias> alias = master->fileAlias();
    if (std::optional<std::string> resolved = alias ? alias->resolvePath() : std::nullopt) {
      paths[versionId] = *resolved;
      continue;
    }
    // Last resort: the path is kept although no file is there, so the version still gets an
    // object. Without a stored path the id stays out of the map.
    if (file) paths[versionId] = *file;
  }
  return paths;
}

// ===== Lookups ==================================================================================

std::vector<std::string> JVQuillanPlugin::versionUuidsForVersionIds(const Value& versionIds) {
  std::vector<std::string> uuids;
  // Reads the map as it stands and does not start a build. Before masterImageList() has run for
  // this load, the map is empty and so is the answer.
  const std::unordered_map<int64_t, std::string>& byId = loadingResults().versionUuidForId;
  JVMB_QUILLA::vxForEachIdNumber(versionIds, [&](const Value& id) {
    if (id.isNumber()) {
      auto found = byId.find(id.longLongValue());
      // Unknown ids are skipped, so the result may be shorter than the input and positions need
      // not match. The order of the ids is kept.
      if (found != byId.end()) uuids.push_back(found->second);
    }
    return true;
  });
  return uuids;
}

std::vector<std::string> JVQuillanPlugin::versionUuidsForVersionIds(const VxRidList& versionIds) {
  // The list is copied because a Value needs a counted reference, and the parameter is only a
  // plain one.
  return versionUuidsForVersionIds(Value(versionIds.copy()));
}

const std::unordered_map<int64_t, Ref<JVMediaObject>>& JVQuillanPlugin::masterImageListByVersionIdAsInt() {
  JVLoadResults& results = loadingResults();
  // Built once for each load and kept with its results, so a new load starts without it.
  if (!results.masterImageListByVersionIdAsInt) {
    // This call has to come first: it runs the build if needed, and the build fills
    // versionUuidForId, which is read next.
    const std::unordered_map<std::string, Ref<JVMediaObject>>& list = masterImageList();
    std::unordered_map<std::string, int64_t> idForUuid;
    // Turns the map around, so that each object, keyed by uuid, can be given its version id.
    for (const auto& [id, uuid] : results.versionUuidForId) idForUuid[uuid] = id;
    std::unordered_map<int64_t, Ref<JVMediaObject>> byId;
    for (const auto& [uuid, object] : list)
      if (auto found = idForUuid.find(uuid); found != idForUuid.end()) byId[found->second] = object;
    // Stored only when complete. The object references are shared with masterImageList; no objects
    // are copied.
    results.masterImageListByVersionIdAsInt = std::move(byId);
  }
  return *results.masterImageListByVersionIdAsInt;
}

// Picks the objects for the uuids from the load's list, gives them a common project date on
// request and sorts them for the album. Uuids without an object are passed over.
JVQuillanPlugin::Objects JVQuillanPlugin::mediaObjectsForVersionUuidsSortForAlbumAddProjectDate(
    const std::vector<std::string>& uuids, QZN::WZAlbum* album, bool addProjectDate) {
  const std::unordered_map<std::string, Ref<JVMediaObject>>& list = masterImageList();
  // Albums of type 7 keep objects whose show-in-library flag is not set. Without an album the flag
  // decides.
  const bool keepUnshown = album && album->albumType() == 7;
  Objects objects;
  for (const std::string& uuid : uuids) {
    auto found = list.find(uuid);
    if (found == list.end() || !found->second) continue;
    if (keepUnshown || found->second->attributeForKey(kShowInLibraryKey).boolValue()) objects.push_back(found->second);
  }
  if (addProjectDate) {
    // Starting from the distant future lets the first real date win: 300, 100 and 200 give 100. If
    // no object has a numeric date, the distant future itself is stored.
    double earliest = Date::distantFuture().timeIntervalSinceReferenceDate();
    for (const Ref<JVMediaObject>& object : objects) {
      Value date = object->sourceProperties()[JVQuillaDateAsTimerIntervalKey];
      if (date.isNumber()) earliest = std::min(earliest, date.doubleValue());
    }
    for (const Ref<JVMediaObject>& object : objects) {
      Value properties = object->sourceProperties();
      ValueDictionary copy = properties.isDictionary() ? properties.dictionaryValue() : ValueDictionary{};
      copy[Value(kProjectDateKey)] = Value(Date(earliest));
      // Every object gets the same earliest date. The objects are shared with masterImageList, so
      // the change shows there too, and a later call with other uuids overwrites it. The
      // properties are copied and set as a whole; the other entries stay as they were.
      object->setSourceProperties(Value::dictionary(std::move(copy)));
    }
  }
  // Sorting comes last, after the project dates are in place, so an order that uses them sees the
  // new values.
  sortMediaObjectsForAlbum(objects, album);
  return objects;
}
