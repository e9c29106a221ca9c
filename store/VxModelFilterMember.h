#pragma once
// VxModelFilterMember: what a member of an in-memory filter tree answers. Both a field test
// (VxModelPredicate) and a nested filter (VxModelFilter) are members, so a filter treats
// its members alike: it asks each whether a row-id index can answer it, for its ids, for
// its SQL, for its arguments and whether a model passes it.
//
// Thread safety: members are immutable once the filter that holds them is registered, and
// then answer on any thread.

#include <cstdint>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

namespace JVMB_QUILLA {

class VxModel;
class VxRidList;

class VxModelFilterMember : public platform::Object {
 public:
  // YES when row-id indexes alone can answer this member.
  virtual bool canUseRidIndex() const = 0;

  // Debugging text, indented by `level` (four blanks per level, none below 1).
  virtual std::string descriptionWithIndent(int64_t level) const = 0;

  // The in-memory test of one model. `args` is the argument array of the clause; an
  // index beyond its count reads nil.
  virtual bool modelPassesFilterWithArguments(const VxModel* model, const platform::Value& args) const = 0;

  // The ids that pass, within `limit` when it is not null. `limit` is never changed; the
  // answer is a list of its own (only an empty filter answers `limit` itself), or null
  // when this member cannot answer from row-id indexes.
  virtual platform::Ref<VxRidList> idListForArgsLimitedToIds(const platform::Value& args,
                                                             const platform::Ref<VxRidList>& limit) const = 0;

  // What the limit handed to idListForArgsLimitedToIds() is known to hold: there is none,
  // it names rows only, or it may name ids that no row has.
  enum class LimitIds { kNone, kRowsOnly, kAny };
  // YES when idListForArgsLimitedToIds() with such a limit may name ids that no row has:
  // ids of a "modelId" binding, or ids of the limit itself that the member passes. NO
  // promises that every id answered is a row's (a row-id index knows every row).
  virtual bool idListMayNameIdsWithoutRows(LimitIds limit) const = 0;

  // The member as SQL where text; its "?" and "#?" marks take the arguments that
  // appendArgumentsToArgs() appends, in the same order.
  virtual std::string sql() const = 0;

  // Appends, in clause order, the arguments this member reads from `args` to `out`.
  virtual void appendArgumentsToArgs(const platform::Value& args, platform::ValueArray& out) const = 0;

  // A copy of the member (a nested filter copies its members too).
  virtual platform::Ref<VxModelFilterMember> copyMember() const = 0;
};

}  // namespace JVMB_QUILLA
