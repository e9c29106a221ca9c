#include "query/WZQuery.h"

#include <string>

namespace QZN {

using platform::Ref;
using platform::Value;

}  // namespace QZN

QUILLAN_DEFINE_CLASS(QZN::WZQuery, platform::Object, nullptr, nullptr)

namespace QZN {

WZQuery::~WZQuery() = default;

Ref<WZQuery> WZQuery::queryFromInfoDictionary(const Value& entry) {
  if (!entry.isDictionary()) return nullptr;
  Value name = entry[WZQueryClassNameKey];
  if (!name.isText() || name.text().empty()) return nullptr;
  // The stored name is outside input: only a subclass of WZQuery with a factory is made.
  const platform::Class* cls = platform::Class::named(std::string(kBuiltClassPrefix) + name.text());
  if (!cls || cls == staticClass() || !cls->isSubclassOf(staticClass()) || !cls->hasFactory()) return nullptr;
  Ref<WZQuery> query = platform::refCast<WZQuery>(cls->create());
  if (!query || !query->initWithInfoDictionary(entry)) return nullptr;
  return query;
}

}  // namespace QZN
