// Entity code generator: reads a database file's schema and writes the source of its
// entity, model and database classes.
#include "store/VxEntity.h"

#include <ostream>

#include "store/FileManager+Creation.h"

namespace JVMB_QUILLA {

void VxEntity::generateDatabaseClassForDatabaseWithEntitiesAsReadOnly(const std::string&, const EntityDictionary&,
                                                                      bool) {
  // TODO(code generator)
}
void VxEntity::writeDatabaseImplementationToHandleForDatabaseWithEntitiesAsReadOnly(std::ostream&,
                                                                                    const std::string&,
                                                                                    const EntityDictionary&, bool) {
  // TODO(code generator)
}
void VxEntity::writeDatabaseInterfaceToHandleForDatabaseClassWithEntities(std::ostream&, const std::string&,
                                                                          const EntityDictionary&) {
  // TODO(code generator)
}
void VxEntity::generateFilesAsReadOnly(bool) {}  // TODO(code generator)
void VxEntity::writeEntityImplementationToHandle(std::ostream&) {}  // TODO(code generator)
void VxEntity::writeOptionsToHandle(int32_t, std::ostream&) {}  // TODO(code generator)
void VxEntity::writeEntityInterfaceToHandle(std::ostream&) {}  // TODO(code generator)
void VxEntity::writeModelImplementationToHandleAsReadOnly(std::ostream&, bool) {}  // TODO(code generator)
void VxEntity::writeModelInterfaceToHandleAsReadOnly(std::ostream&, bool) {}  // TODO(code generator)
void VxEntity::writeCopyrightHeaderForNameToHandle(const std::string&, std::ostream&) {}  // TODO(code generator)
std::string VxEntity::fieldKeyForFieldName(const std::string&) const { return {}; }  // TODO(code generator)
void VxEntity::writeIndentedStringToHandle(const std::string&, std::ostream&) {}  // TODO(code generator)
void VxEntity::writeStringToHandle(const std::string&, std::ostream&) {}  // TODO(code generator)
void VxEntity::decrIndentLevel() { if (_indentLevel > 0) --_indentLevel; }
void VxEntity::incrIndentLevel() { ++_indentLevel; }
void VxEntity::createEntitiesForDatabaseFile(const std::string& path) {
  createEntitiesForDatabaseFileAsReadOnly(path, false);
}
void VxEntity::createEntitiesForDatabaseFileAsReadOnly(const std::string&, bool) {}  // TODO(code generator)
VxEntity::EntityDictionary VxEntity::entitiesFromDatabaseFile(const std::string&) { return {}; }  // TODO(code generator)
int32_t VxEntity::fieldTypeFromDefinition(const std::vector<std::string>&) { return 0; }  // TODO(code generator)
std::optional<std::string> VxEntity::normalizeSql(const std::optional<std::string>& sql) {
  return sql;  // TODO(code generator)
}
std::string VxEntity::stripSqlComments(const std::string& sql) { return sql; }  // TODO(code generator)
std::string VxEntity::stripCComments(const std::string& sql) { return sql; }  // TODO(code generator)
std::string VxEntity::classNameForName(const std::string&) { return {}; }  // TODO(code generator)
std::string VxEntity::instanceNameForName(const std::string&) { return {}; }  // TODO(code generator)
const std::set<std::string>& VxEntity::tablePrefixes() {
  static const std::set<std::string> prefixes{"WZ", "YX", "QZ"};
  return prefixes;
}
std::string VxEntity::capitalizedString(const std::string&) { return {}; }  // TODO(code generator)
std::optional<std::string> VxEntity::castToObjectForWithSqlType(const std::string&, int32_t) {
  return std::nullopt;  // TODO(code generator)
}

}  // namespace JVMB_QUILLA
