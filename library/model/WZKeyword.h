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

 private:
  Value m_name;
  Value m_parentId;  // the parent keyword's model id
  Value m_shortcut;  // only from schema minor version 90 on
};

}  // namespace QZN
