#include "store/VxModelFilterParser.h"

#include "store/VxModelFilter.h"
#include "store/VxModelFilterPending.h"

namespace JVMB_QUILLA {

QUILLAN_DEFINE_CLASS(VxModelFilterParser, platform::Object, nullptr, nullptr)

// TODO(filter language): the tokenizer and the productions.

VxModelFilterParser::VxModelFilterParser(const std::string& sql, VxEntity* entity)
    : _sql(sql), _entity(entity) {}

VxModelFilterParser::~VxModelFilterParser() = default;

platform::Ref<VxModelFilter> VxModelFilterParser::parseModelFilter() { return nullptr; }

platform::Ref<VxModelFilterMember> VxModelFilterParser::parseFilterOrPredicate() {
  return nullptr;
}

platform::Ref<VxModelFilterMember> VxModelFilterParser::parsePredicate() { return nullptr; }

platform::Value VxModelFilterParser::parseSetOfLiterals() { return {}; }

platform::Value VxModelFilterParser::peekToken() const { return {}; }

platform::Value VxModelFilterParser::nextToken() { return {}; }

platform::Value VxModelFilterParser::getToken() { return {}; }

bool VxModelFilterParser::atEof() const { return true; }

std::optional<platform::ValueArray> VxModelFilterParser::sqlTokensForString(const std::string&) {
  return std::nullopt;
}

int32_t VxModelFilterParser::predicateTypeForString(const platform::Value&) { return 0; }

std::optional<std::string> VxModelFilterParser::stringForPredicateType(int32_t) {
  return std::nullopt;
}

}  // namespace JVMB_QUILLA
