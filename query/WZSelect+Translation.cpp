// The translation of stored queries into select trees.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "library/database/String+Utilities.h"
#include "library/database/WZDatabase.h"
#include "library/entities/WZMasterEntity.h"
#include "library/entities/WZVersionEntity.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZImportGroup.h"
#include "library/model/WZModel.h"
#include "library/model/WZPropertyKeys.h"
#include "library/model/WZPropertyMgr.h"
#include "library/model/WZSearchableProperty.h"
#include "platform/Geometry.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/TextFormat.h"
#include "query/WZBindingVariable.h"
#include "query/WZBoolIndexSelect.h"
#include "query/WZInvertSelect.h"
#include "query/WZKeywordSelect.h"
#include "query/WZMultiItemQuery.h"
#include "query/WZPlaceNameSelect.h"
#include "query/WZPlaceUuidSelect.h"
#include "query/WZPropertySelect.h"
#include "query/WZRatingSelect.h"
#include "query/WZSelect.h"
#include "query/WZSelectGroup.h"
#include "query/WZSingleItemQuery.h"
#include "query/WZVersionUuidSelect.h"
#include "query/WZWhereClause.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"
#include "store/VxUuidModel.h"

namespace QZN {

namespace {

using platform::Ref;
using platform::Value;
using platform::ValueArray;
using Predicate = WZWherePredicate;
using Member = WZWhereClause::Member;

// ----- Node shapes --------------------------------------------------------------------------

void logLine(std::string_view format, std::initializer_list<Value> args) {
  platform::consoleLog(platform::TextFormat::format(format, args));
}

Ref<Predicate> comparison(std::string key, std::string comparator, const Value& value) {
  return Predicate::predicateWithKeyComparatorValue(std::move(key), std::move(comparator), value);
}

// (key, type 4 or 5, the collection).
Ref<Predicate> inList(std::string key, const Value& collection, bool notIn = false) {
  // The whole collection goes in as one value of the predicate, not as one value per element.
  auto p = Predicate::predicateWithKeyPredicateType(std::move(key), notIn ? Predicate::kNotInList : Predicate::kInList);
  p->addValue(collection);
  return p;
}

// (key, type 6 or 7, sub-select).
Ref<Predicate> inSubSelect(std::string key, Ref<WZSelect> select, bool notIn = false) {
  auto p = Predicate::predicateWithKeyPredicateType(std::move(key),
                                                    notIn ? Predicate::kNotInSubSelect : Predicate::kInSubSelect);
  p->setSubSelect(std::move(select));
  return p;
}

// A where clause of a member that is a predicate or a clause already.
Ref<WZWhereClause> clauseOf(const Member& w) {
  if (!w) return nullptr;
  // A clause passes through as it is, and a bare predicate is wrapped. Thanks to this the route
  // helpers below accept either form, and nil stays nil for a select without a condition.
  if (auto clause = platform::refCast<WZWhereClause>(w)) return clause;
  return WZSelect::clauseOfPredicate(platform::refCast<Predicate>(w));
}

Ref<WZSelect> select(std::string column, std::string table, const Member& where) {
  return WZSelect::selectFromTableWhere(std::move(column), std::move(table), clauseOf(where));
}

Ref<WZSelect> versionNode(const Member& p) { return select("modelId", "WZVersion", p); }

// Lifts a condition on masters to versions: the inner select gathers the uuids of matching
// masters, the outer one takes the versions that refer to them. Without a condition it answers
// nil, as the inner select would otherwise take in every master.
Ref<WZSelect> masterRoute(const Member& w) {
  if (!w) return nullptr;
  return versionNode(inSubSelect("masterUuid", select("uuid", "WZMaster", w)));
}

// Albums and versions meet in WZAlbumVersion, so the result column is versionId there and not
// modelId of WZVersion.
Ref<WZSelect> albumRoute(const Member& w) {
  return select("versionId", "WZAlbumVersion", inSubSelect("albumId", select("modelId", "WZAlbum", w)));
}

// Works like masterRoute, but the select on faces is wrapped in a named binding variable and given
// as the value of a list test instead of being set as a sub-select.
Ref<WZSelect> faceRoute(const Member& w) {
  auto faces = select("masterUuid", "WZDetectedFace", w);
  auto p = Predicate::predicateWithKeyPredicateType("masterUuid", Predicate::kInList);
  p->addValue(Value(platform::makeRef<WZBindingVariable>(kMatchingMasterUuidsVarName, faces)));
  return versionNode(p);
}

Ref<WZSelect> inverse(Ref<WZSelect> node) { return WZInvertSelect::invertSelect(std::move(node)); }
// Nil stays nil even when inversion is asked for. A criterion that could not be built must drop
// out, not turn into a condition of its own.
Ref<WZSelect> inverseWhen(bool invert, Ref<WZSelect> node) {
  if (!node) return nullptr;
  return invert ? inverse(std::move(node)) : node;
}

Ref<WZSelect> propertySelect(const std::string& keyPath, int64_t qualifier, const Value& first, const Value& second) {
  return WZPropertySelect::selectFromPropertyKeyPathQualifierFirstValueSecondValue(keyPath, qualifier, first, second);
}
Ref<WZSelect> keywordSelectFromFilter(WZMultiItemQuery* filter) { return WZKeywordSelect::selectFromFilter(filter); }
Ref<WZSelect> keywordSelectForQualifierFirstValue(int64_t qualifier, const Value& first) {
  return WZKeywordSelect::selectForQualifierFirstValue(qualifier, first);
}
Ref<WZSelect> placeNameSelectForQualifierFirstValue(int64_t qualifier, const Value& first) {
  return WZPlaceNameSelect::selectForQualifierFirstValue(qualifier, first);
}
Ref<WZSelect> placeUuidSelectForQualifierFirstValue(int64_t qualifier, const Value& first) {
  return WZPlaceUuidSelect::selectForQualifierFirstValue(qualifier, first);
}

// ----- Values -------------------------------------------------------------------------------

bool missing(const Value& v) { return v.isNilOrNull(); }
// Numbers and collections count as present here, even a zero or an empty array; the callers that
// care test for those themselves.
bool missingOrEmptyText(const Value& v) { return missing(v) || (v.isText() && v.text().empty()); }
// Not the opposite of the test above: a number such as 5 is neither missing nor non-empty text.
bool isNonEmptyText(const Value& v) { return v.isText() && !v.text().empty(); }
// Arrays, sets and row-id lists are the three forms a stored list can take. Pass the value through
// listValue before using it in a predicate, so that a row-id list becomes a plain array.
bool isCollection(const Value& v) { return v.isArray() || v.isSet() || v.objectAs<JVMB_QUILLA::VxRidList>(); }

// A row-id list as an array of its ids; other values unchanged.
Value listValue(const Value& v) {
  if (auto list = v.objectAs<JVMB_QUILLA::VxRidList>()) return Value::array(list->asArrayOfNumbers());
  return v;
}
bool isEmptyCollection(const Value& v) {
  if (auto list = v.objectAs<JVMB_QUILLA::VxRidList>()) return list->isEmpty();
  return v.count() == 0;
}

// The platform class name of a stored value, as the logs name it.
std::string valueClassName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Null:
      return "NSNull";
    // Booleans and the three number kinds share one name because the platform boxes them all in
    // the same class.
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
      return "NSNumber";
    case Value::Kind::Text:
      return "NSString";
    case Value::Kind::Data:
      return "NSData";
    case Value::Kind::Date:
      return "NSDate";
    case Value::Kind::Array:
      return "NSArray";
    case Value::Kind::Dictionary:
      return "NSDictionary";
    case Value::Kind::Set:
      return "NSSet";
    case Value::Kind::Object:
      // An object that carries no class information falls back to the root class name.
      return v.object()->getClass() ? v.object()->getClass()->name() : "NSObject";
  }
  return "NSObject";
}

// The comparator of a qualifier; logs and answers nil when it has none, so the criterion
// contributes nothing rather than a node that renders no condition.
std::optional<std::string> comparatorOrLog(int64_t qualifier, int32_t type) {
  std::optional<std::string> comp = Predicate::convertQualifierToComparator(qualifier);
  if (!comp) logLine("Unsupported qualifier %d for single-item query type %d", {Value(qualifier), Value(type)});
  return comp;
}

// A predicate of predicateWithKeyQualifierValue that renders a condition; nil (logged) else.
Ref<Predicate> qualifiedPredicateOrLog(std::string key, int64_t qualifier, const Value& value, int32_t type) {
  Ref<Predicate> p = Predicate::predicateWithKeyQualifierValue(std::move(key), qualifier, value);
  // A comparison can be judged by its comparator; predicates of other types pass as they come.
  if (p && p->predicateType() == Predicate::kComparison && p->comparator().empty()) p = nullptr;
  if (!p) logLine("Unsupported qualifier %d for single-item query type %d", {Value(qualifier), Value(type)});
  return p;
}

// The rectangle of a stored text "x, y, width, height" (each part may be wrapped in "{}()[]"
// and blanks); nil when the text is not four finite numbers, which the rectangle parser
// would read as the zero rectangle.
std::optional<platform::Rect> rectangleFromText(const std::string& text) {
  size_t parts = 0;
  size_t start = 0;
  // The test includes the position just past the end, so a trailing comma yields one more, empty
  // part. "1,2,3," therefore fails at the blank check below instead of passing as three parts.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Wrappers are trimmed from each part separately, so "{{1, 2}, {3, 4}}" splits into "{{1",
    // "2}", "{3" and "4}}" and reads as 1, 2, 3 and 4.
    size_t b = part.find_first_not_of(" \t\n\r{}()[]");
    size_t e = part.find_last_not_of(" \t\n\r{}()[]");
    if (b == std::string::npos) return std::nullopt;
    part = part.substr(b, e - b + 1);
    char* end = nullptr;
    double d = std::strtod(part.c_str(), &end);
    // The number must use up the whole part: "12abc" stops after 12 and is refused. Infinity,
    // not-a-number and values too large for a double are refused too.
    if (end != part.c_str() + part.size() || !std::isfinite(d)) return std::nullopt;
    ++parts;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (parts != 4) return std::nullopt;
  // The loop above merely checks the text. The rectangle itself is read from the original text,
  // wrappers included.
  return preciseRectFromString(text);
}

// ----- Lookups ------------------------------------------------------------------------------

// The uuids the record class answers for `where`, in `database` (else the default one);
// an empty set when there is no answer.
Value uuidsWhere(const platform::Class* cls, WZDatabase* database, const std::string& where, const Value& list) {
  // The class decides which records are searched. Turning nil into an empty set lets callers ask
  // for the count or build a list test without a separate nil check.
  Value uuids = JVMB_QUILLA::VxModel::modelUuidsFromDatabaseWhere(cls, database, where, list);
  return uuids.isNil() ? Value::set({}) : uuids;
}

// ----- Criteria -----------------------------------------------------------------------------

Ref<WZSelect> basicOrCustomPropertySelect(WZSingleItemQuery* q, WZDatabase* database);

// Turns one criterion into a select, with the type choosing the table and columns. The same
// qualifier number can be read differently from type to type, so check it within its own case. Nil
// means that the criterion adds nothing: the enclosing filter skips it.
Ref<WZSelect> translateCriterion(WZSingleItemQuery* q, WZDatabase* database) {
  const Value first = q->firstValue();
  const Value second = q->secondValue();
  const std::string key = q->propertyKey().value_or("");
  const int64_t qual = q->qualifier();
  const int32_t type = static_cast<int32_t>(q->type());
  switch (type) {
    case 5: {  // rating
      Ref<Predicate> p;
      // Qualifier 11 is the range form: both ratings count, so 2 to 4 matches 2, 3 and 4. The
      // values are not reordered. Any other qualifier must have a comparator and uses the first
      // value alone.
      if (qual == 11) {
        p = Predicate::andRangeForKey("mainRating", ">=", first, "<=", second);
      } else {
        std::optional<std::string> comp = comparatorOrLog(qual, type);
        if (!comp) return nullptr;
        p = comparison("mainRating", *comp, first);
      }
      return WZSelect::selectFromTableWherePredicate<WZRatingSelect>("modelId", "WZVersion", p);
    }
    // Both are yes/no columns of the version and differ in nothing but the column name.
    case 22:    // flagged
    case 58: {  // hidden
      std::optional<std::string> comp = comparatorOrLog(qual, type);
      if (!comp) return nullptr;
      return WZSelect::selectFromTableWherePredicate<WZBoolIndexSelect>(
          "modelId", "WZVersion", comparison(type == 22 ? "isFlagged" : "isHidden", *comp, first));
    }
    case 59:  // edited
      // The edited states are 1 to 3, both included. Every qualifier other than 5 gets the
      // complement, below 1 or above 3. The stored values are not read.
      if (qual == 5) return versionNode(Predicate::andRangeForKey("editState", ">=", Value(1), "<=", Value(3)));
      return versionNode(Predicate::orRangeForKey("editState", "<", Value(1), ">", Value(3)));
    case 20: {  // color label
      // Without a label the select has no condition and takes all versions, and qualifier 6
      // inverts that.
      if (missing(first)) {
        Ref<WZSelect> all = WZSelect::selectFromTableWherePredicate<WZRatingSelect>("modelId", "WZVersion", nullptr);
        return qual == 6 ? inverse(all) : all;
      }
      Ref<Predicate> p;
      if (first.isArray() || first.isSet()) {
        if (qual == 5 || qual == 6) p = inList("colorLabelIndex", first, qual == 6);
      } else {
        // A single label is compared with the qualifier's comparator, while a list of labels above
        // uses a list test.
        std::optional<std::string> comp = comparatorOrLog(qual, type);
        if (!comp) return nullptr;
        p = comparison("colorLabelIndex", *comp, first);
      }
      return versionNode(p);
    }
    case 6: {  // capture date
      // The three names of the image date go through the date code, which understands periods and
      // partial dates.
      if (key == WZPropertyExifImageDate || key == WZPropertyExifImageDateKey || key == WZVersionImageDate)
        return WZSelect::dateSelectFromSingleItemQuery(q);
      std::vector<std::string> dateKeys = WZPropertyMgr::sharedInstance()->exifDateKeyPaths();
      // Other dates are accepted just when the property manager lists their key path as an EXIF
      // date; an unknown key drops the criterion.
      if (std::find(dateKeys.begin(), dateKeys.end(), key) == dateKeys.end()) return nullptr;
      if (qual == 18 || qual == 19) return WZSelect::dateSelectFromSingleItemQuery(q);
      // Property selects take numeric qualifiers, so the date qualifier has to be converted first.
      return propertySelect(key, WZSingleItemQuery::numericQualifierFromDateQualifier(qual), first, second);
    }
    case 9: {  // EXIF
      // The image date is caught before the prefix is added, since it is searched as a date and
      // not as a plain EXIF property.
      if (key == WZPropertyExifImageDateKey || key == WZPropertyExifImageDate || key == WZVersionImageDate)
        return WZSelect::dateSelectFromSingleItemQuery(q);
      // Stored keys may come with or without the group prefix. Adding it just when it is absent
      // avoids a doubled prefix and gives one path for both forms.
      std::string path = key.starts_with(WZPropertyExifPrefix) ? key : WZPropertyExifPrefix + key;
      return propertySelect(path, qual, first, second);
    }
    case 10: {  // IPTC
      std::string path = key.starts_with(WZPropertyIptcPrefix) ? key : WZPropertyIptcPrefix + key;
      // Compared after the prefix is settled, so both spellings of the key reach the keyword
      // select.
      if (path == WZPropertyIptcKeywords) return keywordSelectForQualifierFirstValue(qual, first);
      return propertySelect(path, qual, first, second);
    }
    case 21: {  // statistics
      std::string path = key.starts_with(WZPropertyStatisticsPrefix) ? key : WZPropertyStatisticsPrefix + key;
      return propertySelect(path, qual, first, second);
    }
    case 11:
    case 14:
    case 15:  // text search
      // An empty search text places no limit, so the criterion drops out.
      if (missingOrEmptyText(first)) return nullptr;
      return WZSelect::anyTextSelectForTypeQualifierSearchValue(type, qual, first);
    case 13:
      return basicOrCustomPropertySelect(q, database);
    // The first value holds a status number and the qualifier is not read. The conditions lie on
    // the master, hence masterRoute for each status.
    case 16: {  // file status
      if (missing(first)) return nullptr;
      // Uuids of the volumes that are offline or online; used to judge masters by the volume their
      // file is on.
      auto volumes = [](bool offline) {
        return select("uuid", "WZVolume", comparison("isOffline", "=", offline ? gWZTrue : gWZFalse));
      };
      switch (first.longLongValue()) {
        case 1:
          return masterRoute(comparison("fileIsReference", "=", gWZFalse));
        case 2:
          return masterRoute(comparison("fileIsReference", "=", gWZTrue));
        // The file can be reached: its volume is online or it is not a reference, and it is not
        // missing. The missing test stands outside the OR, so it also applies to files that are
        // not references.
        case 3:
          return masterRoute(
              WZWhereClause::andClause({WZWhereClause::orClause({inSubSelect("fileVolumeUuid", volumes(false)),
                                                                 comparison("fileIsReference", "=", gWZFalse)}),
                                        comparison("isMissing", "=", gWZFalse)}));
        // The reverse view: an offline volume or a missing file is enough by itself.
        case 4:
          return masterRoute(WZWhereClause::orClause(
              {inSubSelect("fileVolumeUuid", volumes(true)), comparison("isMissing", "=", gWZTrue)}));
        case 5:
          return masterRoute(comparison("isMissing", "=", gWZTrue));
        default:
          logLine("[WZSingleItemQuery predicate]: Invalid file status type: %d", {Value(first.longLongValue())});
          return nullptr;
      }
    }
    case 17:  // adjustments
      // 50 and 51 ask for one named adjustment, 52 and 53 for whether there are enabled
      // adjustments at all.
      if (qual == 50 || qual == 51) {
        if (missingOrEmptyText(first)) return nullptr;
        Ref<WZSelect> node;
        constexpr std::string_view kRawDecodeVersionPrefix = "rawDecodeVersion_";
        // A name like "rawDecodeVersion_4" is no adjustment row. The part after the prefix, "4",
        // is searched in the decode version property instead.
        if (first.isText() && first.text().starts_with(kRawDecodeVersionPrefix))
          node = propertySelect("adjustmentProperties.RawDecodeVersion", 25,
                                Value(first.text().substr(kRawDecodeVersionPrefix.size())), Value());
        else
          node = WZSelect::selectFromTableWhere<WZVersionUuidSelect>(
              "versionUuid", "WZImageAdjustment",
              WZWhereClause::andClause({comparison("name", "=", first), comparison("isEnabled", "=", gWZTrue)}));
        // The inversion is applied to the finished set of versions, so 51 also matches versions
        // that have no adjustments.
        return inverseWhen(qual == 51, node);
      }
      // The version keeps this answer in a column of its own, so 53 compares with false and needs
      // no inversion.
      if (qual == 52 || qual == 53)
        return versionNode(comparison("hasEnabledAdjustments", "=", qual == 52 ? gWZTrue : gWZFalse));
      return nullptr;
    case 23: {  // file type
      if (missingOrEmptyText(first)) return nullptr;
      // This value names a property of the master and not a subtype, so the qualifier's comparator
      // is applied to the flag column against true.
      if (first.isText() && first.text() == WZMasterIsExternallyEditable) {
        std::optional<std::string> comp = comparatorOrLog(qual, type);
        if (!comp) return nullptr;
        return masterRoute(comparison("isExternallyEditable", *comp, gWZTrue));
      }
      // A pair is recognised by the version having both a raw and a non-raw master. Qualifier 26
      // asks for the opposite, so there it is enough that one of the two is absent; the other
      // qualifiers all take the form for a pair.
      if (first.isText() && first.text() == "Raw+Jpeg") {
        if (qual == 26)
          return select("modelId", "WZVersion",
                        WZWhereClause::orClause(
                            {Predicate::predicateWithKeyPredicateType("nonRawMasterUuid", Predicate::kHasNoValue),
                             Predicate::predicateWithKeyPredicateType("rawMasterUuid", Predicate::kHasNoValue)}));
        return select("modelId", "WZVersion",
                      WZWhereClause::andClause(
                          {Predicate::predicateWithKeyPredicateType("nonRawMasterUuid", Predicate::kHasValue),
                           Predicate::predicateWithKeyPredicateType("rawMasterUuid", Predicate::kHasValue)}));
      }
      std::optional<std::string> comp = comparatorOrLog(qual, type);
      if (!comp) return nullptr;
      return masterRoute(comparison("subtype", *comp, first));
    }
    case 30: {  // location
      if (!first.isText()) return nullptr;
      std::optional<platform::Rect> r = rectangleFromText(first.text());
      // Stops unreadable text here; the rectangle parser would turn it into an area at zero, and
      // the search would quietly use that.
      if (!r) {
        logLine("Unexpected location text for LocationQuery: %@", {first});
        return nullptr;
      }
      auto group = WZSelectGroup::groupWithCombineSubQueries(0, {});
      // In the rectangle x is longitude and y is latitude. The text "10, 40, 5, 2" gives latitude
      // 40 to 42 and longitude 10 to 15.
      group->addSubQuery(propertySelect("exifProperties.Latitude", qual, Value(r->origin.y), Value(r->maxY())));
      group->addSubQuery(propertySelect("exifProperties.Longitude", qual, Value(r->origin.x), Value(r->maxX())));
      // An empty group would answer every version.
      return group->isEmpty() ? nullptr : group;
    }
    case 32:  // place name
      // A missing value is passed on to the place name select, but a value that is present must be
      // non-empty text.
      if (!missing(first) && !isNonEmptyText(first)) return nullptr;
      return placeNameSelectForQualifierFirstValue(qual, first);
    case 33:  // place
      if (missing(first)) return nullptr;
      // Takes text or an array; a set, a number or empty text is logged by class name and dropped.
      if (isNonEmptyText(first) || first.isArray()) return placeUuidSelectForQualifierFirstValue(qual, first);
      logLine("Unexpected type of firstValue for PlaceUuidQuery: %@", {Value(valueClassName(first))});
      return nullptr;
    case 40: {  // faces
      // The conditions that keep a face in play. They are handed out as a new list on each call
      // because the callers append them to lists of their own.
      auto unrejected = [] {
        return std::vector<Member>{comparison("rejected", "=", gWZFalse), comparison("ignore", "=", gWZFalse)};
      };
      auto hasFaces = [&] { return faceRoute(WZWhereClause::andClause(unrejected())); };
      auto unnamed = [&] {
        // A face is unnamed when its key does not occur in WZFaceName. The inner select has no
        // condition, so it supplies the keys of all named faces.
        std::vector<Member> w = {inSubSelect("faceKey", select("faceKey", "WZFaceName", nullptr), true)};
        for (Member& m : unrejected()) w.push_back(m);
        return faceRoute(WZWhereClause::andClause(w));
      };
      if (qual >= 23 && qual <= 28) {
        if (missingOrEmptyText(first)) return nullptr;
        // Special LIKE characters in the typed text are escaped before it is put into the pattern,
        // so a name with "_" or "%" is matched by those very characters. Escaping after filling
        // would also disable the wildcards of the pattern itself.
        std::string pattern =
            Predicate::fillSearchFormat(*Predicate::searchFormatForQualifier(qual),
                                        JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(first.stringValue()));
        auto like = [&](const char* column) {
          auto p = Predicate::predicateWithKeyPredicateType(column, Predicate::kLike);
          p->addValue(Value(pattern));
          return p;
        };
        // 25 and 26 look at the name alone; the other qualifiers of this range accept a match in
        // the name, the full name or the email.
        Member who = (qual == 25 || qual == 26)
                         ? Member(like("name"))
                         : Member(WZWhereClause::orClause({like("name"), like("fullName"), like("email")}));
        std::vector<Member> w = {inSubSelect("faceKey", select("faceKey", "WZFaceName", who))};
        for (Member& m : unrejected()) w.push_back(m);
        // The negation covers the whole version, not the single face: a picture of both Ann and
        // Bob does not match "not Ann", although Bob's face differs.
        return inverseWhen(qual == 24 || qual == 26, faceRoute(WZWhereClause::andClause(w)));
      }
      switch (qual) {
        case 60:
          return unnamed();
        case 61:
          return hasFaces();
        // Being the exact inverse of 61, this also matches versions whose faces are all rejected
        // or ignored.
        case 62:
          return inverse(hasFaces());
        case 63:
          return WZSelectGroup::groupWithCombineSubQueries(2, {hasFaces(), unnamed()});
        default:
          return nullptr;
      }
    }
    case 41:  // face keys
      if (missing(first)) return nullptr;
      // Zero is not accepted as a face key and falls through to the log line. The qualifier plays
      // no part in this case.
      if (first.isNumber() && first.unsignedLongLongValue() != 0)
        return select("versionId", "WZVersionFaceContent", comparison("faceKey", "=", first));
      if (isCollection(first)) return select("versionId", "WZVersionFaceContent", inList("faceKey", listValue(first)));
      logLine("Unexpected type of firstValue for FaceKeyQuery: %@", {Value(valueClassName(first))});
      return nullptr;
    case 50:  // audio
      if (qual != 1 && qual != 2) return nullptr;
      // Audio hangs on the master: an attachment names the master's uuid, and the versions of that
      // master count as having audio. Qualifier 2 inverts the set.
      return inverseWhen(
          qual == 2, versionNode(inSubSelect("masterUuid", select("attachedToUuid", "WZAttachment",
                                                                  comparison("propertyKey", "=", Value("Audio"))))));
    case 55: {  // album
      if (!isNonEmptyText(first)) return nullptr;
      // The criterion stores the album's uuid, but WZAlbumVersion refers to albums by modelId, so
      // the record is looked up first. If no such album exists the criterion drops out, even in
      // its negative form.
      Ref<JVMB_QUILLA::VxModel> album =
          JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(WZAlbum::staticClass(), first, database);
      if (!album) return nullptr;
      return inverseWhen(Predicate::isNegativeQualifier(qual),
                         select("versionId", "WZAlbumVersion", comparison("albumId", "=", Value(album->modelId()))));
    }
    case 56: {  // project
      if (isNonEmptyText(first)) {
        // Limits the search to folders of type 2 that are not hidden; the name test, if there is
        // one, is added to these.
        std::vector<Member> w = {comparison("folderType", "=", Value(2)), comparison("isHidden", "=", gWZFalse)};
        bool negate;
        // 29 and 30 do not use the text: 30 matches versions in a folder of this kind, 29 the
        // versions in none.
        if (qual == 29 || qual == 30) {
          negate = qual == 29;
        } else {
          // The name is tested in its positive form and the negation is applied to the final set
          // of versions. "Is not Trip" thus also matches versions that belong to no such folder,
          // which a negative test on the name would leave out.
          Ref<Predicate> name = qualifiedPredicateOrLog("name", Predicate::positiveQualifier(qual), first, type);
          if (!name) return nullptr;
          w.push_back(name);
          negate = Predicate::isNegativeQualifier(qual);
        }
        return inverseWhen(
            negate, select("modelId", "WZVersion",
                           WZWhereClause::andClause(
                               {inSubSelect("projectUuid", select("uuid", "WZFolder", WZWhereClause::andClause(w)))})));
      }
      if (first.objectAs<JVMB_QUILLA::VxRidList>() && !isEmptyCollection(first)) {
        // The list holds row ids while versions refer to their project by uuid, so the ids are
        // translated first. If none of them is found the criterion drops out.
        Value uuids = uuidsWhere(WZFolder::staticClass(), database, "modelId in (#?)", listValue(first));
        if (uuids.count() == 0) return nullptr;
        return inverseWhen(Predicate::isNegativeQualifier(qual), versionNode(inList("projectUuid", uuids)));
      }
      // Arrays and sets go into the list test unchanged, so their elements must be project uuids
      // already.
      if ((first.isArray() || first.isSet()) && first.count() > 0)
        return inverseWhen(Predicate::isNegativeQualifier(qual), versionNode(inList("projectUuid", first)));
      return nullptr;
    }
    case 57: {  // versions
      // The node stays nil for zero, an empty collection or any other value, and inverseWhen keeps
      // it nil. A negative qualifier with nothing to exclude therefore adds no condition.
      Ref<WZSelect> node;
      if (first.isNumber() && first.unsignedLongLongValue() != 0)
        node = versionNode(comparison("modelId", "=", first));
      else if (isCollection(first) && !isEmptyCollection(first))
        node = versionNode(inList("modelId", listValue(first)));
      return inverseWhen(Predicate::isNegativeQualifier(qual), node);
    }
    case 60: {  // published
      if (qual != 1 && qual != 2) return nullptr;
      // A named service is searched alone; without one, the three services listed here stand for
      // "published anywhere".
      Value services =
          isNonEmptyText(first)
              ? Value::set({first})
              : Value::set({"QZHPublishServiceNimbo", "QZHPublishServiceFacebook", "QZHPublishServiceFlickr"});
      // Publishing shows up as membership in an album of type 7 inside the service's folder, so
      // the test goes through albumRoute.
      return inverseWhen(qual == 2, albumRoute(WZWhereClause::andClause(
                                        {inList("folderUuid", services), comparison("albumType", "=", Value(7))})));
    }
    default:
      logLine("Unknown/Unexpected single-item query type: %d", {Value(type)});
      return nullptr;
  }
}

// Criteria of type 13: basic and custom properties.
Ref<WZSelect> basicOrCustomPropertySelect(WZSingleItemQuery* q, WZDatabase*) {
  // Not const, unlike the other values: the orientation and pixel size branches replace it with
  // the form used in the search.
  Value first = q->firstValue();
  const Value second = q->secondValue();
  const std::string key = q->propertyKey().value_or("");
  const int64_t qual = q->qualifier();
  const int32_t type = static_cast<int32_t>(q->type());
  if (key == WZPropertyFileName) {
    // A missing name leaves nothing to compare the column with, so the property select handles it;
    // a real value is tested directly on the version's fileName.
    if (missing(first)) return propertySelect(key, qual, first, second);
    Ref<Predicate> p = qualifiedPredicateOrLog("fileName", qual, first, type);
    return p ? versionNode(p) : nullptr;
  }
  if (key == WZPropertyFileSize) {
    if (!first.isNumber()) return nullptr;
    int64_t n = first.longLongValue();
    // Zero goes to the property select, because a tolerance worked out from it would be zero as
    // well.
    if (n == 0) return propertySelect(key, qual, first, second);
    // Equality on a size is approximate: from 1 percent below to 10 percent above, in whole
    // numbers. For 1000 that is 990 to 1100; for 50 the lower part rounds to 0, giving 50 to 55.
    int64_t low = n - n / 100, high = n + n / 10;
    if (qual == 5) return masterRoute(Predicate::andRangeForKey("fileSize", ">=", Value(low), "<=", Value(high)));
    if (qual == 6) return masterRoute(Predicate::orRangeForKey("fileSize", "<", Value(low), ">", Value(high)));
    // The remaining qualifiers compare with the exact size; the tolerance applies to "is" and "is
    // not" alone.
    std::optional<std::string> comp = comparatorOrLog(qual, type);
    if (!comp) return nullptr;
    return masterRoute(comparison("fileSize", *comp, first));
  }
  if (key == WZPropertyOrientation) {
    if (first.isText()) {
      // Text that matches a label in any letter case is replaced by the label's own spelling, so
      // "PORTRAIT" and "portrait" search for the same value. Text that matches no label is
      // searched unchanged.
      for (const std::string* label : {&WZPropertyMgr::orientationPortrait(), &WZPropertyMgr::orientationLandscape(),
                                       &WZPropertyMgr::orientationSquare()}) {
        if (platform::Text::localizedCaseInsensitiveCompare(first.text(), *label) == 0) {
          first = Value(*label);
          break;
        }
      }
    }
    return propertySelect(key, qual, first, second);
  }
  if (key == WZPropertyProcessedPixelSize || key == WZPropertyPixelSize) {
    // Typed sizes are brought into one format before the search; values that are not text go
    // through untouched.
    if (first.isText()) first = Value(WZSingleItemQuery::reformatPixelSize(first.text()));
    return propertySelect(key, qual, first, second);
  }
  // A key without a group prefix gets one: the basic prefix if it is a known basic property,
  // otherwise the custom info prefix. Any unknown bare name is thus treated as a custom field.
  if (!key.starts_with(WZPropertyCustomInfoPrefix) && !key.starts_with(WZPropertyBasicPrefix)) {
    std::string path =
        (WZSearchableProperty::isBasicPropertyKey(key) ? WZPropertyBasicPrefix : WZPropertyCustomInfoPrefix) + key;
    return propertySelect(path, qual, first, second);
  }
  if (key == WZPropertyAlbumName || key == WZPropertyAlbumModelId) {
    // These conditions keep the search to albums of subclass 3 that are neither in the trash nor
    // magic. The id search attaches them to its predicate; the name search uses them as the
    // condition on WZAlbum.
    std::vector<Member> w = {comparison("albumSubclass", "=", Value(3)), comparison("isInTrash", "=", gWZFalse),
                             comparison("isMagic", "=", gWZFalse)};
    if (key == WZPropertyAlbumModelId) {
      // The album restriction rides on the predicate without being rendered: the versions of
      // the album of that id.
      Ref<Predicate> p = comparison("albumId", "=", first);
      p->setSubSelect(select("modelId", "WZAlbum", WZWhereClause::andClause(w)));
      return inverseWhen(qual == 6, select("versionId", "WZAlbumVersion", p));
    }
    bool negate;
    // 30 matches versions in at least one such album and 29 those in none, with no name needed.
    // That is why the check for empty text comes after this test.
    if (qual == 29 || qual == 30) {
      negate = qual == 29;
    } else {
      if (missingOrEmptyText(first)) return nullptr;
      // As with projects, the name is tested positively and the set of versions is inverted
      // afterwards. A version in both albums "A" and "B" does not match "is not A".
      Ref<Predicate> name = qualifiedPredicateOrLog("name", Predicate::positiveQualifier(qual), first, type);
      if (!name) return nullptr;
      w.push_back(name);
      negate = Predicate::isNegativeQualifier(qual);
    }
    return inverseWhen(negate, select("versionId", "WZAlbumVersion",
                                      WZWhereClause::andClause({inSubSelect(
                                          "albumId", select("modelId", "WZAlbum", WZWhereClause::andClause(w)))})));
  }
  return propertySelect(key, qual, first, second);
}

// ----- Filters ------------------------------------------------------------------------------

Ref<WZSelect> translateFilter(WZMultiItemQuery* filter, WZDatabase* database) {
  // A disabled filter answers nil, so an enclosing filter leaves it out as if it were absent.
  if (!filter || !filter->isEnabled()) return nullptr;
  const int32_t m = filter->matchType();
  const int64_t t = filter->type();
  Ref<WZSelect> node;
  if (t == 1 || t == 2 || t == 31) {
    // Match types 16 and 17 build the same groups as their plain forms, 16 like 0 and 17 like the
    // rest, and are inverted at the end of the function.
    auto group = WZSelectGroup::groupWithCombineSubQueries(m == 0 || m == 16 ? 1 : 0, {});
    // Nested filters come back through the public entry points, so each level checks its own
    // enabled flag and applies its own inversion before it joins the group.
    for (const Ref<WZQuery>& sub : filter->enabledSubqueries()) {
      Ref<WZSelect> s;
      if (auto f = platform::refCast<WZMultiItemQuery>(sub))
        s = WZSelect::selectFromFilter(f.get(), database);
      else if (auto c = platform::refCast<WZSingleItemQuery>(sub))
        s = WZSelect::selectFromSingleItemQuery(c.get(), database);
      // A criterion that produced nothing is left out, so it neither widens nor narrows the result
      // of the others.
      if (s) group->addSubQuery(s);
    }
    // If no member remains the node stays nil, since a group without members would not stand for
    // any condition the user set.
    if (!group->isEmpty()) node = group;
  } else if (t == 3) {
    ValueArray names;
    for (const Ref<WZQuery>& sub : filter->enabledSubqueries())
      if (auto c = platform::refCast<WZSingleItemQuery>(sub))
        if (!missing(c->firstValue())) names.push_back(c->firstValue());
    if (filter->enabledSubqueries().empty()) return nullptr;
    // Masters refer to their import group by uuid, so the collected names are translated first.
    // Match type 0 keeps the masters of these groups and any other match type excludes them.
    Value uuids = uuidsWhere(WZImportGroup::staticClass(), database, "name in (#?)", Value::array(std::move(names)));
    // Match types 16 and 17 do not invert an event filter.
    return masterRoute(inList("importGroupUuid", uuids, m != 0));
  } else if (t == 4) {
    // 48 matches versions with at least one keyword: each has a row in WZKeywordForVersion, so no
    // condition is needed. 49 is its inverse. Both return here and ignore the sub-queries.
    if (m == 48 || m == 49) {
      node = select("versionId", "WZKeywordForVersion", nullptr);
      if (m == 49) return inverse(node);
      return node;
    }
    node = keywordSelectFromFilter(filter);
  } else {
    platform::consoleLog("Unhandled query type (for WZMultiItemQuery)");
  }
  // The inversion covers the combined result and not the single members, so the group must be
  // complete before this step.
  if (m == 16 || m == 17) return inverse(node);
  return node;
}

}  // namespace

// Null and disabled filters are dealt with in translateFilter, which also calls back here for
// filters within filters. The database is handed down for the lookups of albums, projects and
// import groups.
Ref<WZSelect> WZSelect::selectFromFilter(WZMultiItemQuery* filter, WZDatabase* database) {
  return translateFilter(filter, database);
}

Ref<WZSelect> WZSelect::selectFromSingleItemQuery(WZSingleItemQuery* query, WZDatabase* database) {
  // The check belongs here because translateCriterion reads the query at once and does not test it
  // for null.
  if (!query || !query->isEnabled()) return nullptr;
  return translateCriterion(query, database);
}

}  // namespace QZN
