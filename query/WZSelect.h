#pragma once
// WZSelect: a node of the compiled select tree of a smart-album query; the class side
// translates a stored query tree into such a tree.
//
//   Ref<WZSelect> select = WZSelect::selectFromFilter(filter);   // nil: nothing to select
//
// Thread safety: translation reads the query tree on the thread that owns it.

#include "platform/Class.h"
#include "platform/Object.h"

namespace QZN {

class WZMultiItemQuery;
class WZSingleItemQuery;

class WZSelect : public platform::Object {
  QUILLAN_CLASS
 public:
  // The select of a filter; nil when it selects nothing of its own.
  static platform::Ref<WZSelect> selectFromFilter(WZMultiItemQuery* filter);
  // The select of one criterion; nil when it contributes nothing.
  static platform::Ref<WZSelect> selectFromSingleItemQuery(WZSingleItemQuery* query);
};

}  // namespace QZN
