#pragma once
// WZKeyword: one row of the keyword table: a node of the keyword tree, with its name and
// its parent (nil for a root keyword).
//
// Fields follow the records' rule (WZModel.h); "hasChildren" is bit 12 of VxModel's flag
// word.
//
//   auto all = WZKeyword::allKeywordsFromDatabase(db);   // every keyword record

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/model/WZModel.h"

namespace QZN {

class WZKeyword : public WZModel {
  QUILLAN_CLASS
 public:
  static constexpr uint32_t kHasChildrenFlag = 1u << 12;

  WZKeyword();
  ~WZKeyword() override;

  // Column setters (the row loader's).
  void cacheName(Value v) { wzLockedStore(_spinlock, m_name, std::move(v)); }
  void cacheParentId(Value v) { wzLockedStore(_spinlock, m_parentId, std::move(v)); }
  void cacheShortcut(Value v) { wzLockedStore(_spinlock, m_shortcut, std::move(v)); }
  void cacheHasChildren(bool yes) { setModelFlagToForFlag(yes, kHasChildrenFlag); }

  // Readers.
  Value name() const { return wzLockedCopy(_spinlock, m_name); }
  Value parentId() const { return wzLockedCopy(_spinlock, m_parentId); }  // nil for a root
  Value shortcut() const { return wzLockedCopy(_spinlock, m_shortcut); }
  bool hasChildren() const { return modelFlagForFlag(kHasChildrenFlag); }

  // Every keyword record of the database (a nil database: the class's default); nil when
  // there is none.
  static std::optional<JVMB_QUILLA::VxModelSet> allKeywordsFromDatabase(JVMB_QUILLA::VxDatabase* database);

  // ----- The tree ----------------------------------------------------------------------
  // A stored parent chain that loops back ends at the first repeat, which counts as the root.

  // The parent record; nil for a root and for a parent id that names no keyword.
  platform::Ref<WZKeyword> parent() const;
  Value parentName() const;
  // The ancestors from the parent up to the root.
  std::vector<platform::Ref<WZKeyword>> ancestors() const;
  // 0 for a root, else the number of ancestors.
  int hierarchyLevel() const;
  int hierarchyLevelCompare(const WZKeyword& other) const;
  // Whether `keyword` is one of the ancestors (the same record).
  bool hasAncestor(const WZKeyword* keyword) const;
  // Whether this record is its database's favourite keyword.
  bool isFavorite() const;
  // The direct children; nil without children.
  std::optional<JVMB_QUILLA::VxModelSet> directChildren() const;
  // All descendants; nil without children.
  std::optional<JVMB_QUILLA::VxModelSet> allChildren() const;
  std::optional<JVMB_QUILLA::VxModelSet> versions() const;
  Value countOfVersionsAsNumber() const;
  uint64_t countOfVersions() const;
  Value stringValue() const { return name(); }
  void updateHasChildren() {}

  // ----- Texts -------------------------------------------------------------------------
  // The name, tab-separated from the ancestors' names, child first; nil without a name.
  Value archiveString() const;
  // The same names, root first.
  Value invertedArchiveString() const;
  // The archive string with every "." turned into U+001D.
  Value keyPath() const;
  Value displayName() const;
  // The names below the root level joined by " > ".
  Value displayablePathString() const;
  // Nil for a root; else the parent's path.
  Value displayableAncestorString() const;
  std::string description() const override;
  // The export dictionary: "uuid", "name", "parentUuid" and "zChildren" where present.
  Value infoDictionary() const override;

  // ----- Orderings (-1, 0, 1) ----------------------------------------------------------
  // The favourite first, the imported label last, then numeric case-insensitive names,
  // localized names and the ancestor strings.
  int caseInsensitiveCompare(const WZKeyword& other) const;
  // Numeric names, the imported label last, then names and the ancestor strings.
  int compare(const WZKeyword& other) const;

  // ----- The initializers make nothing -------------------------------------------------
  static platform::Ref<WZKeyword> createWithCoder(const Value&) { return nullptr; }
  static platform::Ref<WZKeyword> createWithUuidNameParentInDatabase(const Value&, const Value&, WZKeyword*,
                                                                     WZDatabase*) {
    return nullptr;
  }
  static platform::Ref<WZKeyword> createWithNameParentInDatabase(const Value&, WZKeyword*, WZDatabase*) {
    return nullptr;
  }

  // ----- Lookups (a nil database: the default one) ------------------------------------
  // The keyword of the name under `parent` (nil: a root), through the keyword index, then SQL.
  static platform::Ref<WZKeyword> findKeywordWithParentFromDatabase(const Value& name, const WZKeyword* parent,
                                                                    WZDatabase* database);
  static platform::Ref<WZKeyword> findKeywordWithParent(const Value& name, const WZKeyword* parent);
  // The highest keyword of the name.
  static platform::Ref<WZKeyword> findKeywordFromDatabase(const Value& name, WZDatabase* database);
  // The keyword an archive string names; nil unless every level exists under its parent.
  static platform::Ref<WZKeyword> findKeywordWithStringFromDatabase(const Value& archiveString, WZDatabase* database);
  // The keywords of the default database of the name (or starting with it, partial).
  static std::optional<JVMB_QUILLA::VxModelSet> keywordsMatchingStringPartial(const Value& text, bool partial);
  static bool isUniqueKeyword(const Value& name);
  static Value makeUniqueNameForParent(const Value& name, const WZKeyword* parent);
  static std::optional<JVMB_QUILLA::VxModelSet> rootLevelKeywordsFromDatabase(WZDatabase* database);
  static std::optional<JVMB_QUILLA::VxModelSet> topLevelKeywordsFromDatabase(WZDatabase* database) {
    return rootLevelKeywordsFromDatabase(database);
  }
  static std::optional<JVMB_QUILLA::VxModelSet> directChildrenOfKeywordIdForDatabase(const Value& keywordId,
                                                                                     WZDatabase* database);
  static platform::Ref<WZKeyword> QuillaKeywordFromDatabase(WZDatabase* database);
  static platform::Ref<WZKeyword> importedKeywordFromDatabase(WZDatabase* database);
  // The child "_Favorite_" of the root "Quilla", remembered per library for the open database.
  static platform::Ref<WZKeyword> favoriteKeywordFromDatabase(WZDatabase* database);
  // The first root met, else the first of the smallest level; nil for none.
  static platform::Ref<WZKeyword> highestKeywordFromCollection(const std::vector<platform::Ref<WZKeyword>>& keywords);

  // ----- Sets of ids (changed in place; ids met before are not walked again) ----------
  static void expandSetToIncludeAllParentIdsFromDatabase(platform::ValueSet& ids, WZDatabase* database);
  static void expandSetToIncludeAllChildrenIdsFromDatabase(platform::ValueSet& ids, WZDatabase* database);
  static void expandSetToIncludeAllChildren(JVMB_QUILLA::VxModelSet& keywords);
  // The ids of the children of the ids; nil for none.
  static Value keywordIdsForParentIdsFromDatabase(const platform::ValueSet& ids, WZDatabase* database);

  // ----- Strings -----------------------------------------------------------------------
  static const std::string& archiveDelimiter();
  static const std::string& QuillaKeywordString();
  static std::string importedKeywordString();
  static std::string QuillaHiddenKeywordString();
  static std::string QuillaFlaggedKeywordString();
  static std::string QuillaFavoriteKeywordString();
  static std::string QuillaConvertedKeywordString();
  static std::string QuillaOriginalKeywordString();
  static std::string QuillaEditedKeywordString();
  // "," ";" and NUL become blanks; white space is trimmed from both ends.
  static std::string cleanKeywordString(std::string_view text);
  // The cleaned non-empty names between "," (and ";").
  static std::vector<std::string> splitUpMultipleKeywords(std::string_view text);
  static Value nameFromString(const Value& archiveString);
  static Value nameFromArchiveString(const Value& archiveString) { return nameFromString(archiveString); }
  static Value parentArchiveStringFromString(const Value& archiveString);
  static Value parentNameFromString(const Value& archiveString);
  static Value displayNameFromString(const Value& archiveString);
  static std::string appendStringBelowArchiveString(std::string_view name, std::string_view archiveString);
  static std::string appendStringAboveArchiveString(std::string_view name, std::string_view archiveString);
  static std::string addImportedLabelToArchiveString(std::string_view archiveString);
  // The archive string to use for an imported keyword name; nil for an empty name.
  static Value keywordToAddViaImportIsQuillaImportFromDatabase(std::string_view name, bool isQuillaImport,
                                                               WZDatabase* database);
  static platform::ValueSet keywordsToAddViaImportIsQuillaImportFromDatabase(std::string_view text, bool isQuillaImport,
                                                                             WZDatabase* database);
  static Value archiveStringsForKeywords(const std::vector<platform::Ref<WZKeyword>>& keywords);
  static platform::ValueSet archiveStringsForKeywordIdsFromDatabase(const Value& ids, WZDatabase* database);
  static platform::ValueDictionary keywordUuidToArchiveStringForKeywordUuidsFromDatabase(const Value& uuids,
                                                                                         WZDatabase* database);
  static std::string convertFromKeypath(std::string_view keyPath);
  static std::vector<std::string> pathExtensions();

  // ----- Counts and export -------------------------------------------------------------
  static uint64_t countOfUniqueVersionsUsingKeywordsKeywordNamesUsed(
      const std::vector<platform::Ref<WZKeyword>>& keywords, std::vector<Value>* namesUsed);
  // Nil without a root keyword.
  static Value keywordsDictionaryForDatabase(WZDatabase* database);
  // Strings-file text: inverted archive string = own name, one line each, escaped.
  static std::string localizableRepresentationForDatabase(WZDatabase* database);
  // Name to keyword of the children of `keyword` (nil: the roots).
  static platform::ValueDictionary directChildrenDictionaryFromDatabase(const WZKeyword* keyword, WZDatabase* database);
  static Value newKeywordsFromFlatList(const Value&, const Value&, bool, WZDatabase*) { return Value(); }
  static void createDefaultKeywordsForDatabase(WZDatabase*) {}

 private:
  Value m_name;
  Value m_parentId;  // the parent keyword's model id
  Value m_shortcut;  // only from schema minor version 90 on
};

}  // namespace QZN
