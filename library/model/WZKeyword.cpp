// The keyword tree: parents and ancestors (a stored loop ends at its first repeat), archive
// strings, lookups through the keyword index with the SQL fallback, the favourite keyword,
// display texts, orderings, cleaning and splitting, the import choice, the expansions and
// the export.
#include "library/model/WZKeyword.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_set>

#include "library/database/WZDatabase.h"
#include "library/model/String+VantilsFix.h"
#include "library/model/WZKeywordForVersion.h"
#include "library/model/WZKeywordIndex.h"
#include "library/model/WZKeywordMgr.h"
#include "library/model/WZStrings.h"
#include "platform/Text.h"
#include "sql/VxKPreparedSql.h"
#include "store/VxModel.h"
#include "store/VxRidList.h"

namespace QZN {

using JVMB_QUILLA::VxModel;
using JVMB_QUILLA::VxModelSet;
using platform::Ref;
using platform::Text;
using platform::Value;

namespace {

const platform::Class* cls() { return WZKeyword::staticClass(); }

Ref<WZKeyword> asKeyword(const Ref<VxModel>& m) { return platform::refCast<WZKeyword>(m); }

// Entries that do not cast to a keyword are dropped, and a missing set gives an empty list, so
// callers can loop over the result without testing for either.
std::vector<Ref<WZKeyword>> keywordsOf(const std::optional<VxModelSet>& set) {
  std::vector<Ref<WZKeyword>> out;
  if (set)
    for (const auto& m : *set)
      if (auto k = asKeyword(m)) out.push_back(k);
  return out;
}

// The database a nil argument stands for.
Ref<WZDatabase> databaseOr(WZDatabase* database) {
  // A given database is used as it is. The class default stands in only for null and may itself be
  // missing, so callers test the result before using it.
  if (database) return Ref<WZDatabase>(database);
  return platform::refCast<WZDatabase>(JVMB_QUILLA::VxDatabase::defaultDatabaseForModelClass(WZKeyword::staticClass()));
}

// Names are looked up in decomposed Unicode form, where "é" is an "e" followed by a combining
// accent. A value that is not text becomes nil, which the lookups test before they run SQL.
Value decomposedName(const Value& name) {
  return name.isText() ? Value(Text::decomposed(name.stringValue())) : Value();
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty text is found at every position and the
// loop would not end; both callers pass a single character.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::string kKeyPathSeparator = "\x1D";

// The localized imported-keywords label, made once.
const std::string& importedLabel() {
  // The static is filled on the first call and kept for the life of the process, so the label
  // stays the same even if the language changes later.
  static const std::string label = WZStrings::localizedString("importedKeywordsLabel");
  return label;
}

// Only the name is compared, so a keyword at any level that bears the label's text counts as the
// label.
bool isLabel(const WZKeyword& k) { return k.name().isText() && k.name().stringValue() == importedLabel(); }

// Favourite keywords by library uuid; an entry whose record is of another database object
// (an earlier open of the same library) is found again.
std::mutex gFavoriteLock;
// Callers must hold gFavoriteLock for as long as they use the map or an iterator into it. The map
// holds references, so a remembered keyword stays alive until its entry is replaced.
std::map<std::string, Ref<WZKeyword>>& favorites() {
  static std::map<std::string, Ref<WZKeyword>> map;
  return map;
}

// Escapes a text for a strings-file value or key between double quotes.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Reading the bytes as unsigned keeps those from 0x80 up out of the control-character test
  // below, so UTF-8 sequences are copied through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Control characters without a short escape are written as four hex digits: byte 0x1D
        // becomes \U001D. That is six characters and the terminator, which fits the buffer of
        // eight.
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\U%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

// ----- The tree ------------------------------------------------------------------------

Ref<WZKeyword> WZKeyword::parent() const {
  Value id = parentId();
  // A root stops here, without a query.
  if (id.isNilOrNull()) return nullptr;
  return asKeyword(VxModel::modelForIdFromDatabase(cls(), id, database().get()));
}

Value WZKeyword::parentName() const {
  Ref<WZKeyword> p = parent();
  return p ? p->name() : Value();
}

std::vector<Ref<WZKeyword>> WZKeyword::ancestors() const {
  std::vector<Ref<WZKeyword>> chain;
  // The keyword's own id is in the set from the start, so a record that is its own parent has no
  // ancestors. For stored parents A to B, B to C and C back to B, the walk from A collects B and C
  // and stops when B comes up again; C then acts as the root.
  std::unordered_set<uint64_t> seen{modelId()};
  for (Ref<WZKeyword> p = parent(); p && seen.insert(p->modelId()).second; p = p->parent()) chain.push_back(p);
  return chain;
}

// The level is not stored. Each call walks the whole parent chain, which matters when it is used
// inside a sort or a loop.
int WZKeyword::hierarchyLevel() const { return static_cast<int>(ancestors().size()); }

int WZKeyword::hierarchyLevelCompare(const WZKeyword& other) const {
  int a = hierarchyLevel(), b = other.hierarchyLevel();
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool WZKeyword::hasAncestor(const WZKeyword* keyword) const {
  if (!keyword) return false;
  // Ancestors are matched by object and not by id, so a second object for the same row would not
  // be found.
  for (const auto& a : ancestors())
    if (a.get() == keyword) return true;
  return false;
}

bool WZKeyword::isFavorite() const {
  Ref<WZKeyword> favorite = favoriteKeywordFromDatabase(rkDatabase().get());
  return favorite.get() == this;
}

std::optional<VxModelSet> WZKeyword::directChildren() const {
  // The flag decides, not the table: while it is clear, nil is returned without a query, even if
  // rows name this keyword as their parent.
  if (!hasChildren()) return std::nullopt;
  return directChildrenOfKeywordIdForDatabase(modelIdAsNumber(), rkDatabase().get());
}

// The direct children seed the set, which is then grown in place. If a stored loop leads back
// here, this keyword ends up among its own descendants.
std::optional<VxModelSet> WZKeyword::allChildren() const {
  std::optional<VxModelSet> children = directChildren();
  if (children) expandSetToIncludeAllChildren(*children);
  return children;
}

std::optional<VxModelSet> WZKeyword::versions() const { return WZKeywordForVersion::versionsForKeyword(this); }

Value WZKeyword::countOfVersionsAsNumber() const {
  return WZKeywordForVersion::countOfVersionsForKeywordIdFromDatabase(modelIdAsNumber(), rkDatabase().get());
}

uint64_t WZKeyword::countOfVersions() const { return countOfVersionsAsNumber().unsignedLongLongValue(); }

// ----- Texts ---------------------------------------------------------------------------

Value WZKeyword::archiveString() const {
  Value own = name();
  if (!own.isText()) return Value();
  std::string text = own.stringValue();
  for (const auto& a : ancestors()) text += archiveDelimiter() + a->name().stringValue();
  return Value(text);
}

Value WZKeyword::invertedArchiveString() const {
  Value own = name();
  if (!own.isText()) return Value();
  std::vector<Ref<WZKeyword>> chain = ancestors();
  std::string text;
  // Walking the ancestors backwards puts the root first: "Places", "France", "Paris".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += (*it)->name().stringValue() + archiveDelimiter();
  return Value(text + own.stringValue());
}

Value WZKeyword::keyPath() const {
  Value archive = archiveString();
  // Every "." is replaced, whichever name in the path it stands in. convertFromKeypath turns the
  // separator back.
  return archive.isText() ? Value(replaceAll(archive.stringValue(), ".", kKeyPathSeparator)) : Value();
}

Value WZKeyword::displayName() const {
  Ref<WZKeyword> p = parent();
  // The parent is added only when it is not itself a root and the name occurs more than once, as
  // in "Paris (France)". The uniqueness test comes last because it needs a query, which the two
  // cheaper tests can spare.
  if (!p || p->parentId().isNilOrNull() || isUniqueKeyword(name())) return name();
  return Value(name().stringValue() + " (" + p->name().stringValue() + ")");
}

Value WZKeyword::displayablePathString() const {
  std::vector<Ref<WZKeyword>> chain = ancestors();
  // With one ancestor that ancestor is the root, which is left out, so the name stands alone. The
  // test also keeps size() - 1 from wrapping below when there are no ancestors.
  if (chain.size() <= 1) return name();
  std::string text;
  // The chain runs from the parent to the root, so counting down from the entry before the last
  // skips the root. With the chain France, Europe, Places, i takes 1 and then 0, and Paris gives
  // "Europe > France > Paris".
  for (size_t i = chain.size() - 1; i-- > 0;) text += chain[i]->name().stringValue() + " > ";
  return Value(text + name().stringValue());
}

Value WZKeyword::displayableAncestorString() const {
  Ref<WZKeyword> p = parent();
  if (!p) return Value();
  std::vector<Ref<WZKeyword>> chain = ancestors();  // the parent's path without a loop
  // With two ancestors only the parent is left once the root is dropped; with one the parent is
  // the root and is shown all the same. A record that is its own parent has an empty chain and
  // ends here too, before size() - 1 could wrap.
  if (chain.size() <= 2) return p->name();
  std::string text;
  // This loop stops before index 0, because the parent's name is added after it. The chain France,
  // Europe, Places gives "Europe > France".
  for (size_t i = chain.size() - 1; i-- > 1;) text += chain[i]->name().stringValue() + " > ";
  return Value(text + p->name().stringValue());
}

std::string WZKeyword::description() const { return WZModel::description() + ": name: " + name().stringValue(); }

Value WZKeyword::infoDictionary() const {
  // Children are walked breadth-first with a visited set, so a stored loop ends.
  std::unordered_set<uint64_t> seen;
  // The lambda calls itself, hence the std::function. Each child is written with its whole subtree
  // before its next sibling, and `seen` is shared by all the calls, so a keyword appears once,
  // under the first parent that reaches it.
  std::function<Value(const WZKeyword&, const WZKeyword*)> info = [&](const WZKeyword& k, const WZKeyword* p) {
    seen.insert(k.modelId());
    platform::ValueDictionary d{{Value("uuid"), k.uuid()}, {Value("name"), k.name()}};
    if (p) d.emplace(Value("parentUuid"), p->uuid());
    if (std::optional<VxModelSet> children = k.directChildren()) {
      std::vector<Ref<WZKeyword>> sorted = keywordsOf(children);
      // Sorting makes the order of the export follow compare() and not the iteration order of the
      // set.
      std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
      platform::ValueArray items;
      for (const auto& c : sorted)
        if (!seen.count(c->modelId())) items.push_back(info(*c, &k));
      // The entry is left out when every child was written before, as happens where a loop closes.
      if (!items.empty()) d.emplace(Value("zChildren"), Value::array(std::move(items)));
    }
    return Value::dictionary(std::move(d));
  };
  // The starting keyword gets its real parent's uuid, although that parent is not part of this
  // dictionary.
  return info(*this, parent().get());
}

// ----- Orderings -----------------------------------------------------------------------

namespace {
// Breaks ties between keywords of equal name by their parents' paths. A root has no such path and
// sorts before a keyword that has one; two roots are equal.
int ancestorOrder(const WZKeyword& a, const WZKeyword& b, uint32_t options) {
  Value x = a.displayableAncestorString(), y = b.displayableAncestorString();
  if (!x.isText() && !y.isText()) return 0;
  if (!y.isText()) return 1;
  if (!x.isText()) return -1;
  return compareKeywordNameToNameOptions(x.stringValue(), y.stringValue(), options);
}
}  // namespace

int WZKeyword::caseInsensitiveCompare(const WZKeyword& other) const {
  if (this == &other) return 0;
  std::string a = name().stringValue(), b = other.name().stringValue();
  int r = compareKeywordNameToNameOptions(a, b, Text::kCaseInsensitiveSearch);
  // The favourite test comes before the label and the name, so the favourite leads whatever it is
  // called. The name result computed above is used only once these special cases are ruled out.
  if (isFavorite()) return -1;
  if (other.isFavorite()) return 1;
  if (isLabel(*this)) return 1;
  if (isLabel(other)) return -1;
  if (r != 0) return r;
  // Names that differ only in case, such as "paris" and "Paris", are equal up to here. The
  // localized comparison separates them before the ancestors are asked.
  if (int l = Text::localizedCompare(a, b)) return l;
  return ancestorOrder(*this, other, Text::kCaseInsensitiveSearch);
}

int WZKeyword::compare(const WZKeyword& other) const {
  std::string a = name().stringValue(), b = other.name().stringValue();
  int r = compareKeywordNameToNameOptions(a, b, 0);
  bool la = isLabel(*this), lb = isLabel(other);
  // The label decides only when exactly one side bears it. Two keywords with the label's name go
  // on to the tests below, so swapping the arguments still gives opposite results, as std::sort
  // needs.
  if (la != lb) return la ? 1 : -1;
  if (r != 0) return r;
  return ancestorOrder(*this, other, 0);
}

// ----- Lookups -------------------------------------------------------------------------

Ref<WZKeyword> WZKeyword::findKeywordWithParentFromDatabase(const Value& name, const WZKeyword* parent,
                                                            WZDatabase* database) {
  Value decomposed = decomposedName(name);
  Ref<WZDatabase> db = databaseOr(database);
  Ref<WZKeywordIndex> index = db ? db->keywordIndex() : nullptr;
  if (!index) return nullptr;
  // A nil parent id asks the index for a root of this name.
  Value parentId = parent ? parent->modelIdAsNumber() : Value();
  if (Ref<WZKeyword> found = index->keywordIndexedByNameWithParentId(decomposed, parentId)) return found;
  // SQL backs the index up only once the index reports itself loaded. Before that, a miss in the
  // index is the final answer, and a nil name is never searched for in SQL.
  if (!index->hasIndexLoaded() || decomposed.isNil()) return nullptr;
  if (parent)
    return asKeyword(
        VxModel::anyModelFromDatabaseWhere(cls(), db.get(), "name=? and parentId=?", decomposed, parentId));
  // Roots need a statement of their own: in SQL a comparison with NULL is never true, so
  // "parentId=?" with a nil value would match no row.
  return asKeyword(VxModel::anyModelFromDatabaseWhere(cls(), db.get(), "name=? and parentId is null", decomposed));
}

Ref<WZKeyword> WZKeyword::findKeywordWithParent(const Value& name, const WZKeyword* parent) {
  // The search runs in the parent's own database; without a parent it uses the default one.
  return findKeywordWithParentFromDatabase(name, parent, parent ? parent->rkDatabase().get() : nullptr);
}

Ref<WZKeyword> WZKeyword::findKeywordFromDatabase(const Value& name, WZDatabase* database) {
  Value decomposed = decomposedName(name);
  Ref<WZDatabase> db = databaseOr(database);
  if (!db) return nullptr;
  Ref<WZKeyword> found;
  if (Ref<WZKeywordIndex> index = db->keywordIndex())
    found = highestKeywordFromCollection(keywordsOf(index->keywordsIndexedByName(decomposed)));
  // SQL runs only when the index gave nothing. Either way, the candidates go through
  // highestKeywordFromCollection, so the keyword nearest to a root wins.
  if (!found && !decomposed.isNil())
    found = highestKeywordFromCollection(
        keywordsOf(VxModel::modelsFromDatabaseWhere(cls(), db.get(), "name=?", decomposed)));
  return found;
}

Ref<WZKeyword> WZKeyword::findKeywordWithStringFromDatabase(const Value& archiveString, WZDatabase* database) {
  if (!archiveString.isText() || archiveString.stringValue().empty()) return nullptr;
  // Resolve from the root (the last name) down to the first name.
  std::vector<std::string> names;
  std::string text = archiveString.stringValue();
  // Splits at every tab. A text without a tab gives one name, and two tabs in a row give an empty
  // name between them.
  for (size_t start = 0;;) {
    size_t tab = text.find('\t', start);
    names.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  Ref<WZKeyword> found;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // On the first pass `found` is null, which asks for a root; each later pass searches below the
    // keyword just found. For "Paris", tab, "France" the root France is looked up first, then
    // Paris under it.
    found = findKeywordWithParentFromDatabase(Value(*it), found.get(), database);
    // Stopping here is essential: a null `found` carried into the next pass would make it search
    // among the roots and could return a keyword from another branch.
    if (!found) return nullptr;
  }
  return found;
}

std::optional<VxModelSet> WZKeyword::keywordsMatchingStringPartial(const Value& text, bool partial) {
  if (!text.isText()) return std::nullopt;
  std::string decomposed = Text::decomposed(text.stringValue());
  // Wildcards in the given text are escaped before the closing "%" is added, so only that last one
  // acts as a wildcard and the match is by prefix.
  if (partial)
    return VxModel::modelsFromDatabaseWhere(cls(), nullptr, "name like ? escape '\\'",
                                            JVMB_QUILLA::VxKPreparedSql::escapeLikeSpecialChars(decomposed) + "%");
  return VxModel::modelsFromDatabaseWhere(cls(), nullptr, "name=?", decomposed);
}

bool WZKeyword::isUniqueKeyword(const Value& name) {
  std::optional<VxModelSet> found = keywordsMatchingStringPartial(name, false);
  // A name that no keyword bears counts as unique, and so does a value that is not text.
  return !found || found->size() < 2;
}

Value WZKeyword::makeUniqueNameForParent(const Value& name, const WZKeyword*) { return decomposedName(name); }

std::optional<VxModelSet> WZKeyword::rootLevelKeywordsFromDatabase(WZDatabase* database) {
  return VxModel::modelsFromDatabaseWhere(cls(), database, "parentId is null");
}

std::optional<VxModelSet> WZKeyword::directChildrenOfKeywordIdForDatabase(const Value& keywordId,
                                                                          WZDatabase* database) {
  // A nil id is turned away here and does not stand for the roots; those come from
  // rootLevelKeywordsFromDatabase.
  if (keywordId.isNilOrNull()) return std::nullopt;
  return VxModel::modelsFromDatabaseWhere(cls(), database, "parentId=?", keywordId);
}

Ref<WZKeyword> WZKeyword::QuillaKeywordFromDatabase(WZDatabase* database) {
  return findKeywordWithStringFromDatabase(Value(QuillaKeywordString()), database);
}

Ref<WZKeyword> WZKeyword::importedKeywordFromDatabase(WZDatabase* database) {
  return findKeywordWithStringFromDatabase(Value(importedKeywordString()), database);
}

Ref<WZKeyword> WZKeyword::favoriteKeywordFromDatabase(WZDatabase* database) {
  Ref<WZDatabase> db = databaseOr(database);
  if (!db) return nullptr;
  std::string uuid = db->uuid();
  {
    // The lock covers only the look at the map and is released before the lookups below, which may
    // run queries. Two threads can therefore search at the same time; the later one simply stores
    // its result over the other's.
    std::lock_guard<std::mutex> g(gFavoriteLock);
    auto it = favorites().find(uuid);
    // The uuid alone is not enough. After a library is opened again the remembered record still
    // belongs to the earlier database object, so it is passed over and replaced further down.
    if (it != favorites().end() && it->second->rkDatabase() == db) return it->second;
  }
  Ref<WZKeyword> root = QuillaKeywordFromDatabase(db.get());
  Ref<WZKeyword> favorite =
      root ? findKeywordWithParentFromDatabase(Value("_Favorite_"), root.get(), db.get()) : nullptr;
  // A miss is not remembered, so a favourite keyword that is added later is found by the next
  // call.
  if (!favorite) return nullptr;
  std::lock_guard<std::mutex> g(gFavoriteLock);
  favorites()[uuid] = favorite;
  return favorite;
}

Ref<WZKeyword> WZKeyword::highestKeywordFromCollection(const std::vector<Ref<WZKeyword>>& keywords) {
  Ref<WZKeyword> best;
  int bestLevel = 0;
  for (const auto& k : keywords) {
    int level = k->hierarchyLevel();
    // No level is smaller than 0, so the first root ends the search and saves the parent walks of
    // the remaining keywords.
    if (level == 0) return k;
    // The strict comparison keeps the earlier keyword on a tie: levels 3, 1, 1 give the second
    // one.
    if (!best || level < bestLevel) best = k, bestLevel = level;
  }
  return best;
}

// ----- Sets of ids ---------------------------------------------------------------------

namespace {
// Adds generation after generation of `next` ids to `ids`; only ids not yet in the set are
// walked further, so a stored loop ends.
template <class Next>
void expand(platform::ValueSet& ids, Next next) {
  // A copy is needed because `ids` grows while the generation is being walked.
  platform::ValueSet generation = ids;
  while (!generation.empty()) {
    Value found = next(generation);
    platform::ValueSet fresh;
    if (found.isSet())
      for (const Value& id : found.setValue())
        if (!id.isNilOrNull() && ids.insert(id).second) fresh.insert(id);
    generation = std::move(fresh);
  }
}
}  // namespace

void WZKeyword::expandSetToIncludeAllParentIdsFromDatabase(platform::ValueSet& ids, WZDatabase* database) {
  expand(ids, [&](const platform::ValueSet& g) {
    // Each step reads the parent ids of one whole generation in a single query. The starting ids
    // remain in the result beside their ancestors.
    return VxModel::selectDistinctFromDatabaseWhere(cls(), "parentId", database, "modelId in (#?)", Value::set(g));
  });
}

void WZKeyword::expandSetToIncludeAllChildrenIdsFromDatabase(platform::ValueSet& ids, WZDatabase* database) {
  expand(ids, [&](const platform::ValueSet& g) { return keywordIdsForParentIdsFromDatabase(g, database); });
}

void WZKeyword::expandSetToIncludeAllChildren(VxModelSet& keywords) {
  if (keywords.empty()) return;
  Ref<WZDatabase> db = WZModel::rkDatabaseForModels(keywords);
  Value idsValue = VxModel::modelIdsForModels(keywords);
  platform::ValueSet ids = idsValue.isSet() ? idsValue.setValue() : platform::ValueSet{};
  expandSetToIncludeAllChildrenIdsFromDatabase(ids, db.get());
  // The ids only ever grow from those of the given keywords, so an equal count means no descendant
  // was added and loading the records can be skipped.
  if (ids.size() <= keywords.size()) return;
  if (auto all = VxModel::modelsForIdsFromDatabase(cls(), Value::set(std::move(ids)), db.get()))
    keywords.insert(all->begin(), all->end());
}

Value WZKeyword::keywordIdsForParentIdsFromDatabase(const platform::ValueSet& ids, WZDatabase* database) {
  // An empty set returns nil without a query; expand() takes a nil result as the end of the walk.
  if (ids.empty()) return Value();
  return VxModel::selectDistinctFromDatabaseWhere(cls(), "modelId", database, "parentId in (#?)", Value::set(ids));
}

// ----- Strings -------------------------------------------------------------------------

const std::string& WZKeyword::archiveDelimiter() {
  // The code that takes archive strings apart searches for the tab character directly and not
  // through this method, so a change of delimiter has to be made in both places.
  static const std::string tab = "\t";
  return tab;
}

const std::string& WZKeyword::QuillaKeywordString() {
  // This name is fixed and not localized, because the root keyword is looked up by it; a
  // translated text would miss the stored record.
  static const std::string root = "Quilla";
  return root;
}

std::string WZKeyword::importedKeywordString() { return importedLabel(); }
std::string WZKeyword::QuillaHiddenKeywordString() { return WZStrings::localizedString("QuillaHiddenKeyword"); }
std::string WZKeyword::QuillaFlaggedKeywordString() { return WZStrings::localizedString("QuillaFlaggedKeyword"); }
std::string WZKeyword::QuillaFavoriteKeywordString() {
  return WZStrings::localizedString("importQuillaFavoriteKeyword");
}
std::string WZKeyword::QuillaConvertedKeywordString() { return WZStrings::localizedString("QuillaConvertedKeyword"); }
std::string WZKeyword::QuillaOriginalKeywordString() { return WZStrings::localizedString("QuillaOriginalKeyword"); }
std::string WZKeyword::QuillaEditedKeywordString() { return WZStrings::localizedString("QuillaEditedKeyword"); }

std::string WZKeyword::cleanKeywordString(std::string_view text) {
  std::string s(text);
  // Separators inside a text become blanks and do not split it, so "a,b" turns into "a b".
  // Trimming comes last so that blanks made from separators at either end go as well.
  std::replace(s.begin(), s.end(), ',', ' ');
  std::replace(s.begin(), s.end(), ';', ' ');
  std::replace(s.begin(), s.end(), '\0', ' ');
  return Text::trimmingWhitespaceAndNewlines(s);
}

std::vector<std::string> WZKeyword::splitUpMultipleKeywords(std::string_view text) {
  // n separators give n + 1 parts, some of them possibly empty. The empty ones are dropped only
  // after cleaning.
  auto split = [](std::string_view t, char at) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
      size_t end = t.find(at, start);
      parts.emplace_back(t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) return parts;
      start = end + 1;
    }
  };
  // Splitting has to come before cleaning, which would turn the separators into blanks. "a, b;;c"
  // is cut into "a" and " b;;c", then into "a", " b", "" and "c", and ends as the names a, b and
  // c.
  std::vector<std::string> pieces = split(text, ',');
  if (text.find(';') != std::string_view::npos) {
    std::vector<std::string> again;
    for (const auto& p : pieces)
      for (auto& q : split(p, ';')) again.push_back(std::move(q));
    pieces = std::move(again);
  }
  std::vector<std::string> names;
  for (const auto& p : pieces)
    if (std::string c = cleanKeywordString(p); !c.empty()) names.push_back(std::move(c));
  return names;
}

Value WZKeyword::nameFromString(const Value& archiveString) {
  if (!archiveString.isText() || archiveString.stringValue().empty()) return Value();
  std::string s = archiveString.stringValue();
  // Without a tab, find() returns npos and substr() gives the whole text, which is then the name
  // of a root.
  return Value(s.substr(0, s.find('\t')));
}

Value WZKeyword::parentArchiveStringFromString(const Value& archiveString) {
  if (!archiveString.isText()) return Value();
  std::string s = archiveString.stringValue();
  size_t tab = s.find('\t');
  // Everything after the first tab is again an archive string, that of the parent. Nil means the
  // text names a root.
  return tab == std::string::npos ? Value() : Value(s.substr(tab + 1));
}

Value WZKeyword::parentNameFromString(const Value& archiveString) {
  Value rest = parentArchiveStringFromString(archiveString);
  return rest.isNil() ? Value() : nameFromString(rest);
}

Value WZKeyword::displayNameFromString(const Value& archiveString) {
  Value n = nameFromString(archiveString), p = parentNameFromString(archiveString);
  // Works from the text alone, without a keyword record. Unlike displayName(), it also adds the
  // parent when that parent is a root.
  if (p.isText() && !isUniqueKeyword(n)) return Value(n.stringValue() + " (" + p.stringValue() + ")");
  return n;
}

std::string WZKeyword::appendStringBelowArchiveString(std::string_view name, std::string_view archiveString) {
  // The new name goes in front, since archive strings begin with the lowest level: "Paris" below
  // "France" gives "Paris", tab, "France".
  return std::string(name) + archiveDelimiter() + std::string(archiveString);
}

std::string WZKeyword::appendStringAboveArchiveString(std::string_view name, std::string_view archiveString) {
  // The name goes to the end and so becomes the new root of the path.
  return std::string(archiveString) + archiveDelimiter() + std::string(name);
}

std::string WZKeyword::addImportedLabelToArchiveString(std::string_view archiveString) {
  return appendStringAboveArchiveString(importedKeywordString(), archiveString);
}

Value WZKeyword::keywordToAddViaImportIsQuillaImportFromDatabase(std::string_view text, bool isQuillaImport,
                                                                 WZDatabase* database) {
  // Nothing is created here; the result only says where the name belongs. Existing keywords are
  // tried first, so that an import uses them again before a new place is chosen.
  std::string name = cleanKeywordString(text);
  if (name.empty()) return Value();
  if (isQuillaImport)
    if (Ref<WZKeyword> root = QuillaKeywordFromDatabase(database))
      if (Ref<WZKeyword> child = findKeywordWithParentFromDatabase(Value(name), root.get(), database))
        return child->archiveString();
  // For a Quilla import this is reached only when the name was not found below the Quilla root. An
  // existing root of the name comes before one below the imported label.
  if (Ref<WZKeyword> root = findKeywordWithParentFromDatabase(Value(name), nullptr, database))
    return root->archiveString();
  if (Ref<WZKeyword> label = importedKeywordFromDatabase(database))
    if (Ref<WZKeyword> child = findKeywordWithParentFromDatabase(Value(name), label.get(), database))
      return child->archiveString();
  // No existing keyword matched. With the keyword list locked, the name is put below the imported
  // label, ahead of the two choices that follow: below Quilla for a Quilla import, otherwise a new
  // root.
  if (WZKeywordMgr::sharedKeywordMgr()->keywordsLocked()) return Value(addImportedLabelToArchiveString(name));
  if (isQuillaImport) return Value(appendStringBelowArchiveString(name, QuillaKeywordString()));
  return Value(name);
}

platform::ValueSet WZKeyword::keywordsToAddViaImportIsQuillaImportFromDatabase(std::string_view text,
                                                                               bool isQuillaImport,
                                                                               WZDatabase* database) {
  // As a set, the result holds each archive string once, so "a,a" gives one entry.
  platform::ValueSet out;
  for (const auto& n : splitUpMultipleKeywords(text))
    if (Value a = keywordToAddViaImportIsQuillaImportFromDatabase(n, isQuillaImport, database); !a.isNil())
      out.insert(a);
  return out;
}

Value WZKeyword::archiveStringsForKeywords(const std::vector<Ref<WZKeyword>>& keywords) {
  // An empty list gives nil, while a list in which no keyword has a name gives an empty array.
  if (keywords.empty()) return Value();
  platform::ValueArray out;
  for (const auto& k : keywords)
    if (Value a = k->archiveString(); !a.isNil()) out.push_back(a);  // a keyword without a name has none
  return Value::array(std::move(out));
}

platform::ValueSet WZKeyword::archiveStringsForKeywordIdsFromDatabase(const Value& ids, WZDatabase* database) {
  platform::ValueSet out;
  for (const auto& k : keywordsOf(VxModel::modelsForIdsFromDatabase(cls(), ids, database)))
    if (Value a = k->archiveString(); !a.isNil()) out.insert(a);
  return out;
}

platform::ValueDictionary WZKeyword::keywordUuidToArchiveStringForKeywordUuidsFromDatabase(const Value& uuids,
                                                                                           WZDatabase* database) {
  platform::ValueDictionary out;
  for (const auto& k : keywordsOf(VxModel::modelsForUuidsFromDatabase(cls(), uuids, databaseOr(database).get())))
    if (Value a = k->archiveString(); !a.isNil()) out.emplace(k->uuid(), a);
  return out;
}

std::string WZKeyword::convertFromKeypath(std::string_view keyPath) {
  return replaceAll(std::string(keyPath), kKeyPathSeparator, ".");
}

std::vector<std::string> WZKeyword::pathExtensions() { return {"txt", "strings", "plist"}; }

// ----- Counts and export ---------------------------------------------------------------

uint64_t WZKeyword::countOfUniqueVersionsUsingKeywordsKeywordNamesUsed(const std::vector<Ref<WZKeyword>>& keywords,
                                                                       std::vector<Value>* namesUsed) {
  // Collecting the version ids in a set counts a version once however many of the keywords it
  // carries: versions {1, 2} and {2, 3} give 3.
  platform::ValueSet versions;
  for (const auto& k : keywords) {
    Ref<JVMB_QUILLA::VxRidList> ids =
        WZKeywordForVersion::versionIdsForKeywordIdFromDatabase(k->modelIdAsNumber(), k->rkDatabase().get());
    // Keywords without versions add nothing to the count, and their names are not reported either.
    // `namesUsed` may be null; otherwise it is appended to and not cleared first.
    if (!ids || ids->count() == 0) continue;
    for (const Value& id : ids->asSetOfNumbers()) versions.insert(id);
    if (namesUsed) namesUsed->push_back(k->name());
  }
  return versions.size();
}

Value WZKeyword::keywordsDictionaryForDatabase(WZDatabase* database) {
  // The export starts at records without a parent, so keywords that hang only in a stored loop or
  // below a missing parent are not reached.
  std::vector<Ref<WZKeyword>> roots = keywordsOf(rootLevelKeywordsFromDatabase(database));
  if (roots.empty()) return Value();
  std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
  platform::ValueDictionary d{{Value("keywords_version"), Value(6)}};
  platform::ValueArray items;
  for (const auto& r : roots)
    if (Value info = r->infoDictionary(); !info.isNil()) items.push_back(info);
  if (!items.empty()) d.emplace(Value("keywords"), Value::array(std::move(items)));
  return Value::dictionary(std::move(d));
}

std::string WZKeyword::localizableRepresentationForDatabase(WZDatabase* database) {
  std::map<std::string, std::string> entries;  // sorted by key
  for (const auto& k : keywordsOf(allKeywordsFromDatabase(database))) {
    Value inverted = k->invertedArchiveString();
    if (!inverted.isText()) continue;
    std::string key = inverted.stringValue();
    // The last segment of the root-first path is the keyword's own name. The key "Places", tab,
    // "Paris" gets the value "Paris", and its tab is written as \t by quoted(). Keywords that
    // share the same full path end up as one line.
    size_t tab = key.rfind('\t');
    entries[key] = tab == std::string::npos ? key : key.substr(tab + 1);
  }
  std::string text;
  for (const auto& [key, value] : entries) text += quoted(key) + " = " + quoted(value) + ";\n";
  return text;
}

platform::ValueDictionary WZKeyword::directChildrenDictionaryFromDatabase(const WZKeyword* keyword,
                                                                          WZDatabase* database) {
  std::optional<VxModelSet> set = keyword ? directChildrenOfKeywordIdForDatabase(keyword->modelIdAsNumber(), database)
                                          : rootLevelKeywordsFromDatabase(database);
  platform::ValueDictionary out;
  // Children of the same name share one entry, and the last one met replaces those before it.
  for (const auto& k : keywordsOf(set)) out[k->name()] = Value(k);
  return out;
}

}  // namespace QZN
