// Entity code generator: reads a database file's schema and writes the source of its
// entity, model and database classes. The written text is source code of the store's
// object language; it is copied out as text and never compiled here.
#include <cctype>
#include <exception>
#include <initializer_list>
#include <ostream>
#include <sstream>

#include "platform/Path.h"
#include "sql/VxKDatabaseManager.h"
#include "sql/VxKResultSet.h"
#include "store/FileManager+Creation.h"
#include "store/VxEntity.h"

namespace JVMB_QUILLA {

namespace {

// The texts are format strings: each "%@" or "%lu" takes the next argument in turn and
// "%%" stands for "%".
std::string format(const char* text, std::initializer_list<std::string> args) {
  // Argument text is appended as it stands and never scanned again, so a "%@" inside a table or
  // column name is not expanded. A placeholder left without an argument writes nothing.
  // format("%@/%@", {"out", "Models"}) gives "out/Models".
  std::string out;
  auto next = args.begin();
  for (const char* p = text; *p; ++p) {
    // This test comes before the one for "%@": in "%%@" the first two characters become "%" and
    // the "@" is copied, so a format directive can be written into the generated source without
    // using up an argument.
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (p[0] == '%' && p[1] == '@') {
      if (next != args.end()) out += *next++;
      ++p;
    } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'u') {
      if (next != args.end()) out += *next++;
      // The loop adds one more step, so the three characters of "%lu" are passed. Numbers arrive
      // as text already, for example from std::to_string.
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

// A missing text prints as a nil object does in a format.
std::string orNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

const std::string& separator() {
  static const std::string line = "//" + std::string(110, '-') + "\n";
  return line;
}

// The comparison goes byte by byte. The casts are needed because std::tolower is undefined for a
// negative char, which a byte outside ASCII can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool hasPrefixIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// There is at least one piece even for an empty text, so callers may take front() without a check.
// Empty pieces are kept: "a,,b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + 1;
  }
}

// The text between the first "(" and the last ")", normalized; nullopt without them.
std::optional<std::string> columnListOf(const std::string& sql) {
  size_t open = sql.find('(');
  size_t close = sql.rfind(')');
  // The order check also guards the length below: with ")(" the subtraction would wrap around to a
  // huge size. An empty pair "()" passes and gives an empty text, not nullopt.
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  return VxEntity::normalizeSql(sql.substr(open + 1, close - open - 1)).value_or("");
}

// A null list means that the caller does not want the names, as with entitiesFromDatabaseFile.
void skip(std::vector<std::string>* skipped, std::string name) {
  if (skipped) skipped->push_back(std::move(name));
}

// The database class name of a database file name ("Library.tsdb" -> "LibraryDatabase").
std::string databaseClassNameForFileName(const std::string& fileName) {
  // The first letter is lowered and raised again on the way, and a known table prefix is dropped:
  // "WZLibrary.tsdb" becomes "WZLibrary", "library", "libraryDatabase" and at last
  // "LibraryDatabase".
  return VxEntity::classNameForName(VxEntity::instanceNameForName(platform::Path::deletingPathExtension(fileName)) +
                                    "Database");
}

// The two output folders under a root, opened without following links; both -1 when
// either is refused (the refusal is reported).
struct OutputFolders {
  // The struct owns both descriptors until it goes out of scope, so a generator can return at any
  // point after opening them. The models descriptor also stays -1 when the caller asked for no
  // model folder.
  int models = -1;
  int entities = -1;
  std::string modelsPath;
  std::string entitiesPath;
  OutputFolders() = default;
  // A copy would hold the same descriptor numbers, and the two destructors would then close them
  // twice.
  OutputFolders(const OutputFolders&) = delete;
  OutputFolders& operator=(const OutputFolders&) = delete;
  ~OutputFolders() {
    closeDirectory(models);
    closeDirectory(entities);
  }
};

bool openOutputFolders(const std::string& givenRoot, bool withModels, OutputFolders* folders,
                       VxEntity::CodeGeneratorReport* report) {
  std::string root = platform::Path::expandingTildeInPath(givenRoot);
  // "link/" would lead through a link: the root is taken without trailing "/".
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // These paths serve the report alone. Files are written through the descriptors, so changing a
  // path here does not change where the output lands. They are set before anything is opened
  // because a refusal names them.
  folders->modelsPath = format("%@/%@", {root, "Models"});
  folders->entitiesPath = format("%@/%@", {root, "Entities"});
  auto refuse = [&](const std::string& path) {
    if (report) report->refusedFolders.push_back(path);
    return false;
  };
  // The root is made when missing; then it and each folder are opened without following a
  // link, each folder made inside the open root, so no link at either level is followed and
  // nothing is made through one.
  if (!ensureDirectoryExists(root)) return refuse(root);
  int rootFd = openDirectoryWithoutFollowingLinks(root);
  if (rootFd < 0) return refuse(root);
  if (withModels) folders->models = openDirectoryWithoutFollowingLinks("Models", rootFd, true);
  folders->entities = openDirectoryWithoutFollowingLinks("Entities", rootFd, true);
  // The root is closed before the results are looked at, so neither refusal below can leak it. The
  // folder descriptors do not depend on it once they are open.
  closeDirectory(rootFd);
  // If one folder opened and the other did not, the open one is closed by the destructor of
  // OutputFolders when the caller gives up.
  if (withModels && folders->models < 0) return refuse(folders->modelsPath);
  if (folders->entities < 0) return refuse(folders->entitiesPath);
  return true;
}

// Writes one generated file; records the path as written or unwritten.
bool writeGeneratedFile(int directory, const std::string& folderPath, const std::string& name, const std::string& text,
                        VxEntity::CodeGeneratorReport* report) {
  std::string path = format("%@/%@", {folderPath, name});
  bool ok = writeFileInDirectoryWithoutFollowingLinks(directory, name, text);
  // The conditional picks one of the two report lists by reference, so a path ends up in exactly
  // one of them.
  if (report) (ok ? report->writtenFiles : report->unwrittenFiles).push_back(path);
  return ok;
}

}  // namespace

// ----- names ----------------------------------------------------------------------------

bool VxEntity::isIdentifierName(const std::string& name) {
  // The empty test has to come first because name[0] is read next. "Book_2" passes, while "2Book",
  // "a.b" and "first name" do not.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are refused before isalnum is asked, as its answer for them depends on
    // the locale. What passes has no slash, dot, quote or space, which is why such a name can go
    // into file names and generated source unescaped.
    if (u >= 0x80 || !(std::isalnum(u) || c == '_')) return false;
  }
  return true;
}

std::string VxEntity::fieldKeyForFieldName(const std::string& fieldName) const {
  // The common columns are their own keys: the store exports their names.
  if (fieldName == VxModelId || fieldName == VxUuid || fieldName == VxCreateDate || fieldName == VxModDate) {
    return fieldName;
  }
  // The table name in front keeps the keys of equally named columns apart: field "title" of table
  // "Book" gives "BookTitle", and "pageCount" gives "BookPageCount".
  return format("%@%@", {_tableName, capitalizedString(fieldName)});
}

// Both schema passes build their dictionary keys with this, so an index finds its table's entity
// even if the two spell the first letter in different case.
std::string VxEntity::classNameForName(const std::string& name) { return capitalizedString(name); }

std::string VxEntity::instanceNameForName(const std::string& name) {
  std::string instance = name;
  // The length test keeps a name that is nothing but a prefix from becoming empty: "WZ" gives
  // "wZ", while "WZBook" gives "book". The match is case-sensitive.
  if (name.size() > 2 && tablePrefixes().count(name.substr(0, 2))) instance = name.substr(2);
  if (!instance.empty()) instance[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(instance[0])));
  return instance;
}

const std::set<std::string>& VxEntity::tablePrefixes() {
  // The lookup in instanceNameForName compares exactly two characters, so an entry of any other
  // length would never match.
  static const std::set<std::string> prefixes{"WZ", "YX", "QZ"};
  return prefixes;
}

std::string VxEntity::capitalizedString(const std::string& text) {
  std::string out = text;
  // Just the first byte changes, so inner capitals survive: "firstName" becomes "FirstName".
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// The generated code puts values into argument arrays and passes them to writeValue, which take
// objects, so scalar expressions are wrapped here. An unknown type gives nullopt, which the
// writers print as "(null)".
std::optional<std::string> VxEntity::castToObjectForWithSqlType(const std::string& expression, int32_t type) {
  switch (type) {
    case kVarchar:
    case kVarcharPrimaryKey:
    case kIntegerPrimaryKey:
    case kIntegerAsNumber:
    case kDecimalAsNumber:
    case kTimestamp:
    case kDataBlob:
      // These types are held as objects already, so the expression is passed through unwrapped.
      return expression;
    case kInteger:
      return format("[NSNumber numberWithInteger:%@]", {expression});
    case kBool:
      return format("(%@ ? gKTrue : gKFalse)", {expression});
    case kDecimal:
      return format("[NSNumber numberWithDouble:%@]", {expression});
    case kTimestampAsTimeInterval:
      return format("[NSDate dateWithTimeIntervalSinceReferenceDate:%@]", {expression});
    default:
      return std::nullopt;
  }
}

// ----- reading a schema -----------------------------------------------------------------

int32_t VxEntity::fieldTypeFromDefinition(const std::vector<std::string>& words) {
  // A column without a recognized type word stays kVarchar. Whole words are compared, so
  // "varchar(40)" matches nothing below and gets its type from this default.
  int32_t type = kVarchar;
  for (const std::string& word : words) {
    if (equalsIgnoringCase(word, "integer") || equalsIgnoringCase(word, "int")) {
      type = kInteger;
    } else if (equalsIgnoringCase(word, "varchar") || equalsIgnoringCase(word, "text")) {
      type = kVarchar;
    } else if (equalsIgnoringCase(word, "decimal") || equalsIgnoringCase(word, "real") ||
               equalsIgnoringCase(word, "float") || equalsIgnoringCase(word, "double")) {
      type = kDecimal;
    } else if (equalsIgnoringCase(word, "timestamp")) {
      type = kTimestamp;
    } else if (equalsIgnoringCase(word, "blob")) {
      type = kDataBlob;
    } else if (equalsIgnoringCase(word, "primary")) {
      // The result depends on the type word read before it. "id integer primary key" has set
      // kInteger by now and becomes kIntegerPrimaryKey; "code text primary key" is still kVarchar
      // and becomes kVarcharPrimaryKey.
      type = type != kVarchar ? kIntegerPrimaryKey : kVarcharPrimaryKey;
    }
  }
  return type;
}

std::string VxEntity::stripCComments(const std::string& sql) {
  std::string text = sql;
  for (;;) {
    size_t open = text.find("/*");
    if (open == std::string::npos) return text;
    size_t close = text.find("*/", open + 2);
    if (close == std::string::npos) return text;  // an unterminated comment stays
    text.erase(open, close + 2 - open);
  }
}

std::string VxEntity::stripSqlComments(const std::string& sql) {
  std::string joined;
  // Block comments are removed before the split because one may span several lines. A line without
  // "--" is kept whole, since npos as a length means up to the end. The line breaks themselves are
  // dropped.
  for (const std::string& line : split(stripCComments(sql), '\n')) joined += line.substr(0, line.find("--"));
  return joined;
}

std::optional<std::string> VxEntity::normalizeSql(const std::optional<std::string>& sql) {
  // A missing text stays missing and an empty one stays empty, so callers can still tell the two
  // apart.
  if (!sql || sql->empty()) return sql;
  std::string text = stripSqlComments(*sql);
  if (text.empty()) return text;
  // Tabs become spaces before the runs are shortened, so a mixed run of both also ends up as one
  // space.
  for (char& c : text) {
    if (c == '\t') c = ' ';
  }
  while (text.find("  ") != std::string::npos) {
    // Every pair in one pass, then again while pairs are left.
    std::string once;
    for (size_t i = 0; i < text.size(); ++i) {
      once += text[i];
      // Skipping the second space of each pair roughly halves a run per pass: five spaces become
      // three, then two, then one.
      if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    text = std::move(once);
  }
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  // One removal at each end is enough because no double space is left by now. The second empty
  // test matters for a text that was a single space: the line above has already emptied it, and
  // back() needs a character.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

VxEntity::EntityDictionary VxEntity::entitiesFromDatabaseFile(const std::string& path) {
  return entitiesFromDatabaseFileSkippingNames(path, nullptr);
}

VxEntity::EntityDictionary VxEntity::entitiesFromDatabaseFileSkippingNames(const std::string& path,
                                                                           std::vector<std::string>* skipped) {
  EntityDictionary entities;
  auto db = platform::makeRef<VxKDatabaseManager>(path);
  // A file that does not open gives an empty dictionary, and
  // createEntitiesForDatabaseFileAsReadOnlyInFolder then writes no files.
  if (!db->openAsReadOnly(true)) return entities;

  // Declared outside the try blocks so that the result set can still be closed after a query or a
  // row has thrown.
  Ref<VxKResultSet> rs;
  try {
    rs = db->query("select name, sql from sqlite_master where type='table' order by name");
    while (rs && rs->next()) {
      std::string name = rs->stringForColumnIndex(0).value_or("");
      std::string sql = normalizeSql(rs->stringForColumnIndex(1)).value_or("");
      // rfind with position 0 can match at the start alone, which makes this a prefix test. SQLite
      // reserves this prefix for its own tables, such as sqlite_sequence.
      if (name.rfind("sqlite_", 0) == 0) continue;
      // The text was normalized above, so extra spaces or tabs between the words do not defeat
      // this prefix test.
      if (!hasPrefixIgnoringCase(sql, "create table ")) continue;  // virtual tables too
      if (!isIdentifierName(name)) {
        skip(skipped, name);
        continue;
      }
      std::optional<std::string> columns = columnListOf(sql);
      if (!columns) continue;
      std::string className = classNameForName(name);
      // The entity gets no database manager and no database: it carries the schema for the writers
      // and is not used to run queries here.
      auto entity = platform::makeRef<VxEntity>(className, nullptr, nullptr);
      // It is entered before its fields are read, so if a later step throws, the entity stays with
      // the fields added so far.
      entities[className] = entity;
      for (const std::string& piece : split(*columns, ',')) {
        // Normalizing removes the space after a comma, so the column name is the first word: "
        // title text" splits into "title" and "text". Without it the first word would be empty.
        std::vector<std::string> words = split(normalizeSql(piece).value_or(""), ' ');
        const std::string& fieldName = words.front();
        if (!fieldName.empty() && !isIdentifierName(fieldName)) {
          // A refused column costs just itself; the table and its other columns stay. The report
          // tells it from a refused table by the dot, as in "Book.first-name".
          skip(skipped, name + "." + fieldName);
          continue;
        }
        // The field starts without options because a column definition is not where its index is
        // declared. The index pass below adds kCreateIndex.
        entity->addFieldWithTypeOptions(fieldName, fieldTypeFromDefinition(words), 0);
      }
    }
  } catch (const std::exception&) {
    // The table pass ends; the entities made so far stay and the index pass still runs.
  }
  if (rs) rs->close();
  // Cleared so that, if the second query throws before it assigns a result, the last close does
  // not act on this closed result set again.
  rs = nullptr;

  try {
    // Indexes are read in a pass of their own because they attach to entities that must exist
    // already. An index on a table that was passed over finds no entity and is ignored.
    rs = db->query("select tbl_name, sql from sqlite_master where type='index' order by name");
    while (rs && rs->next()) {
      std::string sql = normalizeSql(rs->stringForColumnIndex(1)).value_or("");
      auto found = entities.find(classNameForName(rs->stringForColumnIndex(0).value_or("")));
      if (found == entities.end()) continue;
      VxEntity* entity = found->second.get();
      std::optional<std::string> columnList = columnListOf(sql);
      // Indexes that SQLite makes by itself for unique and primary key columns have a null sql
      // text. It arrives here as an empty text without parentheses, so they are left out.
      if (!columnList) continue;
      std::vector<std::string> names;
      for (const std::string& piece : split(*columnList, ',')) names.push_back(normalizeSql(piece).value_or(""));
      if (names.size() == 1) {
        // A single-column index (unique or not) makes the field an indexed one.
        if (Ref<VxFieldDef> def = entity->fieldDefForField(names.front())) {
          def->setFieldOptions(def->fieldOptions() | kCreateIndex);
        }
        continue;
      }
      // One unsuitable column drops the whole index, because an index on the remaining columns
      // would be a different one. For "title, year desc" the second name contains a space, and the
      // report gets "Book(title, year desc)".
      bool identifiers = true;
      for (const std::string& column : names) identifiers = identifiers && isIdentifierName(column);
      if (!identifiers) {
        skip(skipped, entity->tableName() + "(" + *columnList + ")");
        continue;
      }
      entity->addMultiColumnIndexUnique(names, hasPrefixIgnoringCase(sql, "create unique index"));
    }
  } catch (const std::exception&) {
    // The index pass ends; the connection is closed all the same.
  }
  if (rs) rs->close();
  db->close();
  return entities;
}

// ----- writing everything ----------------------------------------------------------------

void VxEntity::createEntitiesForDatabaseFile(const std::string& path) {
  createEntitiesForDatabaseFileAsReadOnly(path, false);
}

void VxEntity::createEntitiesForDatabaseFileAsReadOnly(const std::string& path, bool readOnly) {
  createEntitiesForDatabaseFileAsReadOnlyInFolder(path, readOnly, kGeneratedFilesRoot);
}

VxEntity::CodeGeneratorReport VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(const std::string& path,
                                                                                        bool readOnly,
                                                                                        const std::string& root) {
  CodeGeneratorReport report;
  EntityDictionary entities = entitiesFromDatabaseFileSkippingNames(path, &report.skippedNames);
  // Every entity writes its own four files and adds to the same report. A failure in one does not
  // stop the next, as the returned bool is not used here.
  for (const auto& [className, entity] : entities) entity->generateFilesAsReadOnlyInFolder(readOnly, root, &report);
  if (!entities.empty()) {
    // The database class is written once for all the tables. The entity it is called on is merely
    // a host: the text comes from the arguments, with the host supplying the indent counter.
    entities.begin()->second->generateDatabaseClassForDatabaseWithEntitiesAsReadOnlyInFolder(
        platform::Path::lastPathComponent(path), entities, readOnly, root, &report);
  }
  return report;
}

void VxEntity::generateFilesAsReadOnly(bool readOnly) {
  generateFilesAsReadOnlyInFolder(readOnly, kGeneratedFilesRoot, nullptr);
}

bool VxEntity::generateFilesAsReadOnlyInFolder(bool readOnly, const std::string& root, CodeGeneratorReport* report) {
  // The table name becomes file names: a path of its own is never made from it.
  if (!isIdentifierName(_tableName)) {
    if (report) report->skippedNames.push_back(_tableName);
    return false;
  }
  // The descriptors stay open until this method returns, and they are closed on each way out.
  OutputFolders folders;
  if (!openOutputFolders(root, true, &folders, report)) return false;

  const std::string modelHeader = format("%@.h", {_tableName});
  const std::string modelImplementation = format("%@.m", {_tableName});
  const std::string entityHeader = format("%@Entity.h", {_tableName});
  const std::string entityImplementation = format("%@Entity.m", {_tableName});
  // Each file is made (or emptied) first, then written whole.
  const std::pair<int, std::string> files[] = {{folders.models, modelHeader},
                                               {folders.models, modelImplementation},
                                               {folders.entities, entityImplementation},
                                               {folders.entities, entityHeader}};
  // The results are ignored here because success is judged by the second write of each file, which
  // also makes the report entry.
  for (const auto& [fd, name] : files) writeFileInDirectoryWithoutFollowingLinks(fd, name, "");
  // The body is built completely in memory and handed over as one text, so no file is written
  // piece by piece.
  auto text = [&](const std::string& name, auto&& body) {
    std::ostringstream handle;
    writeCopyrightHeaderForNameToHandle(name, handle);
    body(handle);
    return handle.str();
  };
  bool ok = writeGeneratedFile(
      folders.models, folders.modelsPath, modelHeader,
      text(modelHeader, [&](std::ostream& h) { writeModelInterfaceToHandleAsReadOnly(h, readOnly); }), report);
  // The write stands to the left of "&&" on purpose: it runs even when an earlier file failed.
  // With ok in front, the first failure would keep the remaining files from being tried.
  ok = writeGeneratedFile(
           folders.models, folders.modelsPath, modelImplementation,
           text(modelImplementation, [&](std::ostream& h) { writeModelImplementationToHandleAsReadOnly(h, readOnly); }),
           report) &&
       ok;
  ok = writeGeneratedFile(folders.entities, folders.entitiesPath, entityHeader,
                          text(entityHeader, [&](std::ostream& h) { writeEntityInterfaceToHandle(h); }), report) &&
       ok;
  ok = writeGeneratedFile(folders.entities, folders.entitiesPath, entityImplementation,
                          text(entityImplementation, [&](std::ostream& h) { writeEntityImplementationToHandle(h); }),
                          report) &&
       ok;
  return ok;
}

void VxEntity::generateDatabaseClassForDatabaseWithEntitiesAsReadOnly(const std::string& databaseFileName,
                                                                      const EntityDictionary& entities, bool readOnly) {
  generateDatabaseClassForDatabaseWithEntitiesAsReadOnlyInFolder(databaseFileName, entities, readOnly,
                                                                 kGeneratedFilesRoot, nullptr);
}

bool VxEntity::generateDatabaseClassForDatabaseWithEntitiesAsReadOnlyInFolder(const std::string& databaseFileName,
                                                                              const EntityDictionary& entities,
                                                                              bool readOnly, const std::string& root,
                                                                              CodeGeneratorReport* report) {
  const std::string databaseClass = databaseClassNameForFileName(databaseFileName);
  // The file name becomes a class name and file names: only an identifier does.
  if (!isIdentifierName(databaseClass)) {
    if (report) report->skippedNames.push_back(databaseFileName);
    return false;
  }
  OutputFolders folders;
  // Passing false leaves the model folder alone: it is neither opened nor made, since both files
  // of the database class go into the entity folder.
  if (!openOutputFolders(root, false, &folders, report)) return false;
  const std::string implementation = format("%@.m", {databaseClass});
  const std::string header = format("%@.h", {databaseClass});
  writeFileInDirectoryWithoutFollowingLinks(folders.entities, implementation, "");
  writeFileInDirectoryWithoutFollowingLinks(folders.entities, header, "");

  std::ostringstream h;
  writeCopyrightHeaderForNameToHandle(header, h);
  writeDatabaseInterfaceToHandleForDatabaseClassWithEntities(h, databaseClass, entities);
  bool ok = writeGeneratedFile(folders.entities, folders.entitiesPath, header, h.str(), report);

  std::ostringstream m;
  writeCopyrightHeaderForNameToHandle(implementation, m);
  // The implementation writer appends "Database" itself, so it needs the base name. It must lead
  // to the same class as above: "WZLibrary.tsdb" gives "Library" here and "LibraryDatabase" there,
  // otherwise header and implementation would disagree.
  const std::string baseName =
      classNameForName(instanceNameForName(platform::Path::deletingPathExtension(databaseFileName)));
  writeDatabaseImplementationToHandleForDatabaseWithEntitiesAsReadOnly(m, baseName, entities, readOnly);
  return writeGeneratedFile(folders.entities, folders.entitiesPath, implementation, m.str(), report) && ok;
}

// ----- text primitives ------------------------------------------------------------------

void VxEntity::writeCopyrightHeaderForNameToHandle(const std::string& fileName, std::ostream& handle) {
  writeStringToHandle("//\n", handle);
  writeStringToHandle(format("// %@\n", {fileName}), handle);
  writeStringToHandle("//\n", handle);
  writeStringToHandle("// Generated from the database schema; regenerate rather than edit.\n", handle);
  writeStringToHandle("//\n", handle);
}

void VxEntity::writeIndentedStringToHandle(const std::string& text, std::ostream& handle) {
  // The level counts tabs. They are written once in front of the text, so a text with line breaks
  // inside has its first line indented and no other.
  writeStringToHandle(std::string(_indentLevel, '\t'), handle);
  writeStringToHandle(text, handle);
}

void VxEntity::writeStringToHandle(const std::string& text, std::ostream& handle) { handle << text; }

void VxEntity::decrIndentLevel() {
  // The floor matters because the level is used as the length of a string of tabs.
  if (_indentLevel > 0) --_indentLevel;
}

void VxEntity::incrIndentLevel() { ++_indentLevel; }

void VxEntity::writeOptionsToHandle(int32_t options, std::ostream& handle) {
  // The options are compared as a whole value, not flag by flag, so a combination that is not
  // listed writes nothing. The text lands inside an addField call whose line is still open.
  switch (options) {
    case kCreateIndex:
      writeStringToHandle("\t\toptions:kCreateIndex", handle);
      break;
    case kLazyLoad:
      writeStringToHandle("\t\toptions:kLazyLoad", handle);
      break;
    case kCreateIndex | kLazyLoad:
      writeStringToHandle("\t\toptions:(kCreateIndex|kLazyLoad)", handle);
      break;
    case kCreateIndex | kRidIndex:
      writeStringToHandle("\t\toptions:(kCreateIndex|kRidIndex)", handle);
      break;
    default:
      break;
  }
}

// ----- entity files ---------------------------------------------------------------------

void VxEntity::writeEntityInterfaceToHandle(std::ostream& handle) {
  writeStringToHandle("\n#import <VeloraSQLAccess/VxEntity.h>\n", handle);
  writeStringToHandle("\n" + separator(), handle);
  writeStringToHandle(format("@interface %@Entity : VxEntity\n", {_tableName}), handle);
  writeStringToHandle("{\n", handle);
  writeStringToHandle("}\n\n", handle);
  writeStringToHandle(separator(), handle);
  writeStringToHandle("@end\n", handle);
}

void VxEntity::writeEntityImplementationToHandle(std::ostream& handle) {
  auto raw = [&](const std::string& text) { writeStringToHandle(text, handle); };
  auto line = [&](const std::string& text) { writeIndentedStringToHandle(text, handle); };
  const std::string& T = _tableName;
  const std::string I = instanceNameForName(T);

  raw(format("\n#import \"%@Entity.h\"\n\n", {T}));
  raw("#import <VeloraSQLAccess/VxDatabase.h>\n");
  if (_canCreateModels) raw(format("#import \"%@.h\"\n", {T}));
  raw(separator());
  raw(format("\n@implementation %@Entity\n", {T}));
  raw(separator());

  // The initializer: the schema, the multi-column indexes, the model class.
  raw("- (id) initWithTableName:(NSString*) tableName forDatabaseManager:(VxKDatabaseManager*) databaseManager "
      "forDatabase:(VxDatabase*) database\n");
  raw("{\n");
  incrIndentLevel();
  line("if ((self = [super initWithTableName:tableName forDatabaseManager:databaseManager forDatabase:database]))\n");
  line("{\n");
  incrIndentLevel();
  line("// Define our schema\n");
  // The persist method and the row loader further down walk the same list, so the order of
  // declaration, of stored arguments and of loaded columns is one and the same.
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    if (name == VxModelId) {
      // The id column is declared as the integer primary key whatever type and options its
      // definition holds.
      line("[self addField:VxModelId\t\twithType:kIntegerPrimaryKey];\n");
      continue;
    }
    if (name == VxUuid) {
      // The call is left open here and in the other branch: the options may follow, and the "];"
      // after them closes it.
      line("[self addField:VxUuid\t\twithType:kVarchar");
    } else {
      line(format("[self addField:%@\t\twithType:%@",
                  {fieldKeyForFieldName(name), orNull(sqlTypeStringForSqlType(def->fieldType()))}));
    }
    writeOptionsToHandle(def->fieldOptions(), handle);
    raw("];\n");
  }
  if (!_multiColumnIndexes.empty() || !_uniqueMultiColumnIndexes.empty()) {
    raw("\n");
    line("// Define multi-column indexes\n");
    for (bool unique : {false, true}) {
      for (const auto& columns : unique ? _uniqueMultiColumnIndexes : _multiColumnIndexes) {
        line("[self addMultiColumnIndex:[NSArray arrayWithObjects:");
        // Each key brings its own comma and the nil that arrayWithObjects needs ends the list, so
        // no last-element case is required: "BookTitle, BookYear, nil] unique:NO".
        for (const std::string& column : columns) raw(format("%@, ", {fieldKeyForFieldName(column)}));
        raw(unique ? "nil] unique:YES];\n" : "nil] unique:NO];\n");
      }
    }
  }
  if (_canCreateModels) {
    raw("\n");
    line(format("[self setModelClass:[%@ class]];\n", {T}));
  }
  decrIndentLevel();
  line("}\n\n");
  line("return self;\n");
  decrIndentLevel();
  raw("}\n");

  // The persist method. It ends one level deeper than it began; the row loader relies on it.
  raw(separator());
  raw("- (void) persistModel:(VxModel*) model\n");
  raw("{\n");
  incrIndentLevel();
  line("if (model)\n");
  line("{\n");
  incrIndentLevel();
  line("[self cacheModel:model];\n\n");
  line(format("%@*\t%@ = (%@*) model;\n", {T, I, T}));
  // Of the four directives, the escaped one survives as "%@" for the assertion's own message. The
  // other three take the instance, the class and the instance again.
  line(
      format("NSAssert1( [%@ isKindOfClass:[%@ class]], @\"Wrong type of class passed to persistModel: class was "
             "%%@\", [%@ class] );\n\n",
             {I, T, I}));
  // One date object serves both columns, so a persisted row gets equal create and modification
  // dates. The same flag guards its release below, and the two must stay paired.
  const bool makesNow = _hasCreateDateField || _hasModDateField;
  if (makesNow) line("NSDate*\t\tnow = [NSDate new];\n");
  line(format("NSMutableArray*\targs = [[NSMutableArray alloc] initWithCapacity:%lu];\n\n",
              {std::to_string(_fieldDefs.size())}));
  line(format("NSAssert( [%@ modelIdAsNumber], @\"No model id set for this %@\" );\n\n", {I, I}));
  // The id always comes first and the other fields follow in declaration order. The generated
  // arguments are positional, so changing this order would store values in the wrong columns.
  line(format("[args addObject:[%@ modelIdAsNumber]];\n", {I}));
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    if (name == VxModelId) continue;
    if (name == VxCreateDate || name == VxModDate) {
      line("[args addObject:now];\n");
    } else if (needRetainForSqlType(def->fieldType())) {
      // An object field may be nil, which cannot be put into an array, so the helper is called.
      // Scalar fields are never nil and are wrapped instead, as in "[NSNumber
      // numberWithInteger:[book pageCount]]".
      line(format("[VxEntity addObjectOrNull:[%@ %@] toArray:args];\n", {I, name}));
    } else {
      line(format("[args addObject:%@];\n",
                  {orNull(castToObjectForWithSqlType(format("[%@ %@]", {I, name}), def->fieldType()))}));
    }
  }
  raw("\n");
  line("[self executeUpdate:[self persistModelSql] withArgs:args];\n");
  line("[args release];\n");
  if (makesNow) line("[now release];\n");
  raw("\n");
  line("[model setIsPersisted];\n");
  decrIndentLevel();
  line("}\n");
  // Written raw because the indent level is still 1 here, and an indented brace would be shifted
  // by a tab.
  raw("}\n\n");

  // The row loader.
  raw(separator());
  raw("- (id) loadModelFromResultSet:(VxKResultSet*) resultSet\n");
  raw("{\n");
  line("NSNumber*\t\tmodelId = [resultSet intNumberForColumnIndex:0];\n\n");
  line(format("// Load all columns of interest into a new %@\n", {T}));
  line(format("%@*\t\t%@ = [[[self modelClass] alloc] initWithModelId:modelId inDatabase:[self database]];\n\n",
              {T, I}));
  line(format("if (%@)\n", {I}));
  line("{\n");
  incrIndentLevel();
  line(format("[%@ setIsPersisted];\n\n", {I}));
  // The counter starts at the id's column and is raised before each read, so the first other field
  // reads column 1 and the next one column 2. The id therefore has to be the first column of the
  // result.
  line("NSInteger\tcolumnIndex = 0;\n\n");
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    if (name == VxModelId) continue;
    // Loading goes through the cache method because the generated set method also writes the value
    // to the database, which would send each loaded row straight back.
    line(format("[%@ cache%@:[resultSet %@:++columnIndex]];\n",
                {I, capitalizedString(name), orNull(indexedReaderForSqlType(def->fieldType()))}));
  }
  decrIndentLevel();
  line("}\n\n");
  line(format("return [%@ autorelease];\n", {I}));
  // This takes the level from 1 back to 0, so the brace below starts at the margin and a later
  // writer on the same entity starts unindented.
  decrIndentLevel();
  line("}\n\n");
  raw(separator() + "\n");
  raw("@end\n");
}

// ----- model files ----------------------------------------------------------------------

void VxEntity::writeModelInterfaceToHandleAsReadOnly(std::ostream& handle, bool readOnly) {
  auto raw = [&](const std::string& text) { writeStringToHandle(text, handle); };
  const std::string& M = _tableName;
  auto isCommon = [](const std::string& n) {
    return n == VxUuid || n == VxModelId || n == VxCreateDate || n == VxModDate;
  };
  // The two tests differ on purpose. The date columns need no key of their own, but they do get an
  // instance variable and accessors here; the id and the uuid get neither.
  auto isIdentity = [](const std::string& n) { return n == VxUuid || n == VxModelId; };

  // The import and the superclass further down follow the same flag and must change together.
  raw(_hasUuidField ? "\n#import <VeloraSQLAccess/VxUuidModel.h>\n\n" : "\n#import <VeloraSQLAccess/VxModel.h>\n\n");
  raw(separator());
  raw("// Attribute keys\n");
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    if (!isCommon(def->fieldName()))
      raw(format("extern NSString* const\t\t%@;\n", {fieldKeyForFieldName(def->fieldName())}));
  }
  raw("\n" + separator());
  raw(format(_hasUuidField ? "@interface %@ : VxUuidModel\n" : "@interface %@ : VxModel\n", {M}));
  raw("{\n");
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    if (isIdentity(def->fieldName())) continue;
    raw(format("\t%@\t\t_%@;\n", {orNull(classForSqlType(def->fieldType())), def->fieldName()}));
  }
  raw("}\n\n");
  raw(separator());
  raw("// Property Accessors\n");
  raw(separator());
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    if (isIdentity(name)) continue;
    const std::string type = orNull(classForSqlType(def->fieldType()));
    const std::string capitalized = capitalizedString(name);
    raw(format("- (%@) %@;\n", {type, name}));
    raw(format("- (void) cache%@:(%@) %@;\n", {capitalized, type, name}));
    // The implementation writer leaves out the set methods under the same condition, so a
    // read-only model neither declares nor defines them.
    if (!readOnly) raw(format("- (void) set%@:(%@) %@;\n", {capitalized, type, name}));
    raw("\n");
  }
  raw(separator());
  raw("@end\n");
}

void VxEntity::writeModelImplementationToHandleAsReadOnly(std::ostream& handle, bool readOnly) {
  auto raw = [&](const std::string& text) { writeStringToHandle(text, handle); };
  const std::string& M = _tableName;
  auto isCommon = [](const std::string& n) {
    return n == VxUuid || n == VxModelId || n == VxCreateDate || n == VxModDate;
  };
  auto isIdentity = [](const std::string& n) { return n == VxUuid || n == VxModelId; };

  raw(format("\n#import \"%@.h\"\n", {M}));
  raw(format("#import \"%@Entity.h\"\n\n", {M}));
  raw(separator());
  raw("// Attribute keys\n");
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    // The constant's value is the plain column name: key BookTitle holds @"title".
    if (!isCommon(name)) raw(format("NSString* const\t\t%@\t\t= @\"%@\";\n", {fieldKeyForFieldName(name), name}));
  }
  raw("\n" + separator());
  raw(format("@implementation %@\n\n", {M}));
  raw("- (void) dealloc\n");
  raw("{\n");
  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    // Scalar fields hold no reference and must not be released, so just the object types appear in
    // the generated dealloc.
    if (!isIdentity(def->fieldName()) && needRetainForSqlType(def->fieldType())) {
      raw(format("\t[_%@ release];\n", {def->fieldName()}));
    }
  }
  raw("\n\t[super dealloc];\n");
  raw("}\n\n");

  for (const Ref<VxFieldDef>& def : _fieldDefs) {
    const std::string& name = def->fieldName();
    if (isIdentity(name)) continue;
    const int32_t code = def->fieldType();
    const std::string type = orNull(classForSqlType(code));
    const std::string capitalized = capitalizedString(name);
    const bool retains = needRetainForSqlType(code);
    raw(separator());

    // getter
    raw(format("- (%@) %@\n", {type, name}));
    raw("{\n");
    // A lazy field has three states: nil means not read yet, g_null means read but empty, and
    // anything else is the value. The getter reads on nil and turns g_null back into nil for its
    // caller.
    if (def->isLazyLoaded()) {
      raw(format("\tif (_%@ == nil)\n", {name}));
      raw("\t{\n");
      raw(format("\t\t%@\t%@ = [self %@:%@];\n",
                 {type, name, orNull(readerForSqlType(code)), fieldKeyForFieldName(name)}));
      // Caching even an empty result is what stops the generated getter from reading the column
      // again on each call, as the cache method stores g_null for it.
      raw(format("\t\t[self cache%@:%@];\n", {capitalized, name}));
      raw("\t}\n\n");
      raw(format("\tif (_%@ == g_null)\n", {name}));
      raw("\t\treturn nil;\n");
      raw("\telse\n");
      raw(format("\t\treturn _%@;\n", {name}));
    } else {
      raw(format("\treturn _%@;\n", {name}));
    }
    raw("}\n\n");

    // cache setter
    raw(format("- (void) cache%@:(%@) %@\n", {capitalized, type, name}));
    raw("{\n");
    if (retains) {
      // The new object is retained before the old one is released. When both are the same object,
      // the other order could free it in between.
      raw(format("\t[%@ retain];\n\n", {name}));
      raw("\tOSSpinLockLock(&_spinlock);\n");
      raw(format("\t[_%@ release];\n", {name}));
    } else {
      raw("\tOSSpinLockLock(&_spinlock);\n");
    }
    if (def->isLazyLoaded()) {
      raw("\n\t// Hold NSNull to indicate the value has been loaded, but was empty.\n");
      raw(format("\tif (%@)\n", {name}));
      raw(format("\t\t_%@ = %@;\n", {name, name}));
      raw("\telse\n");
      // The shared null object is retained like any value, because the next cache call and dealloc
      // release whatever the variable holds.
      raw(format("\t\t_%@ = [g_null retain];\n\n", {name}));
    } else {
      raw(format("\t_%@ = %@;\n", {name, name}));
    }
    raw("\tOSSpinLockUnlock(&_spinlock);\n");
    raw("}\n\n");

    // setter
    if (!readOnly) {
      raw(format("- (void) set%@:(%@) %@\n", {capitalized, type, name}));
      raw("{\n");
      // The comparison depends on the type so that setting an equal value causes no write: scalars
      // compare with "!=", objects by identity first and then by content. The identity test also
      // covers the case where both are nil.
      switch (code) {
        case kInteger:
        case kBool:
        case kDecimal:
        case kTimestampAsTimeInterval:
          raw(format("\tif ( [self %@] != %@ )\n\t{\n", {name, name}));
          break;
        case kIntegerPrimaryKey:
        case kIntegerAsNumber:
        case kDecimalAsNumber:
        case kTimestamp:
          raw(format("\tif ( ([self %@] != %@) && ! [[self %@] isEqual:%@] )\n\t{\n", {name, name, name, name}));
          break;
        case kVarchar:
        case kVarcharPrimaryKey:
          raw(format("\tif ( ([self %@] != %@) && ! [[self %@] isEqualToString:%@] )\n\t{\n",
                     {name, name, name, name}));
          break;
        default:
          // Types without a comparison above, such as kDataBlob, are written on every set.
          raw("\tif (YES)\n\t{\n");
          break;
      }
      // The write needs an object, hence the cast, while the cache call below takes the plain
      // value.
      raw(format("\t\t[self writeValue:%@ toField:%@];\n",
                 {orNull(castToObjectForWithSqlType(name, code)), fieldKeyForFieldName(name)}));
      raw(format("\t\t[self cache%@:%@];\n", {capitalized, name}));
      raw("\t}\n");
      raw("}\n\n");
    }
  }
  raw(separator());
  raw("@end\n");
}

// ----- database files -------------------------------------------------------------------

void VxEntity::writeDatabaseInterfaceToHandleForDatabaseClassWithEntities(std::ostream& handle,
                                                                          const std::string& databaseClass,
                                                                          const EntityDictionary&) {
  auto raw = [&](const std::string& text) { writeStringToHandle(text, handle); };
  raw("\n#import <VeloraSQLAccess/VxDatabase.h>\n");
  raw("\n" + separator());
  raw(format("@interface %@ : VxDatabase\n", {databaseClass}));
  raw("{\n");
  // The interface depends on the class name alone, so a change of the tables does not alter this
  // header.
  raw("\tNSString*\t\t_databaseName;\n");
  raw("}\n\n");
  raw(separator() + "\n");
  raw("- (id) initWithDatabasePath:(NSString*) path;\n");
  raw("- (BOOL) openDatabaseWithOptions:(VxDatabaseOptions) options;\n\n");
  raw("- (VxKDatabaseManager*) databaseManager;\n\n");
  raw("@end\n");
}

void VxEntity::writeDatabaseImplementationToHandleForDatabaseWithEntitiesAsReadOnly(std::ostream& handle,
                                                                                    const std::string& databaseName,
                                                                                    const EntityDictionary& entities,
                                                                                    bool readOnly) {
  auto raw = [&](const std::string& text) { writeStringToHandle(text, handle); };
  auto line = [&](const std::string& text) { writeIndentedStringToHandle(text, handle); };
  const std::string& B = databaseName;
  // For the base name "Library" this is "library", and the generated local variables become
  // libraryPath and libraryDbMgr.
  const std::string b = instanceNameForName(B);
  const std::string pathVariable = b + "Path";
  const std::string managerVariable = b + "DbMgr";

  raw(format("\n#import \"%@Database.h\"\n\n", {B}));
  for (const auto& [key, entity] : entities) {
    const std::string K = classNameForName(key);
    raw(format("#import \"%@Entity.h\"\n", {K}));
    raw(format("#import \"%@.h\"\n", {K}));
  }
  raw("\n#import <VeloraSQLAccess/KDatabaseManager.h>\n");
  raw("\n" + separator() + "\n");
  raw(format("@implementation %@Database\n", {B}));
  raw(separator());

  raw("- (id) initWithDatabasePath:(NSString*) path\n");
  raw("{\n");
  incrIndentLevel();
  // The given path is split: the folder goes to the superclass, and the file name is kept as
  // _databaseName. The generated open method joins the two again.
  line("NSString*\tdbPath = [path stringByDeletingLastPathComponent];\n\n");
  line("if ((self = [super initWithDatabasePath:dbPath]))\n");
  line("{\n");
  line("\t_databaseName = [[path lastPathComponent] retain];\n");
  line("}\n\n");
  line("return self;\n");
  decrIndentLevel();
  raw("}\n\n");

  raw("- (VxKDatabaseManager*) databaseManager\n");
  raw("{\n");
  // The lookup uses the same name under which the generated open method registers the manager, so
  // the two must stay in step.
  raw("\treturn [self databaseManagerForName:_databaseName];\n");
  raw("}\n\n");
  raw(separator());

  raw("- (BOOL) openDatabaseWithOptions:(VxDatabaseOptions) options\n");
  raw("{\n");
  incrIndentLevel();
  line("if ( ! [self isOpen])\n");
  line("{\n");
  incrIndentLevel();
  // A read-only class ignores the caller's options and always opens for reading; otherwise the
  // flag kOpenReadOnly decides at run time.
  line(readOnly ? "m_readOnly = YES;\n\n" : "m_readOnly = ((options & kOpenReadOnly) != 0);\n\n");
  line(format("NSString*\t\t\t%@ = [[self databaseDirectoryPath] stringByAppendingPathComponent:_databaseName];\n",
              {pathVariable}));
  line(format("VxKDatabaseManager*\t%@ = [[[VxKDatabaseManager alloc] initWithPath:%@] autorelease];\n\n",
              {managerVariable, pathVariable}));
  line(format("if ( [%@ openAsReadOnly:m_readOnly] )\n", {managerVariable}));
  line("{\n");
  incrIndentLevel();
  line("// Set ourself as the default database.\n");
  line("[VxDatabase setDefaultDatabase:self];\n\n");
  // The manager is registered before the entities are made, so the generated databaseManager
  // method can already answer while they are set up.
  line(format("[self addDatabaseManager:%@ forName:_databaseName];\n\n", {managerVariable}));
  line(readOnly ? "// Create entities.\n" : "// Create entities and schema if missing.\n");
  for (const auto& [key, entity] : entities) {
    const std::string K = classNameForName(key);
    const std::string i = instanceNameForName(K);
    const std::string E = classNameForName(K + "Entity");
    // For table "Book" this declares bookEntity of class BookEntity. The entity is registered
    // first, then its table is created if needed, and the release at the end balances the alloc.
    line(format("%@*\t%@Entity = [[%@ alloc] initWithTableName:@\"%@\" forDatabaseManager:%@ forDatabase:self];\n\n",
                {E, i, E, K, managerVariable}));
    line(format("[self addEntity:%@Entity forClass:[%@ class]];\n", {i, K}));
    // Creating a table is a write, so a read-only class leaves this line out and relies on the
    // tables being there.
    if (!readOnly) line(format("[%@Entity createTableIfMissing];\n", {i}));
    line(format("[%@Entity release];\n\n", {i}));
  }
  // This stands inside the branch for a successful open, so after a failure the generated method
  // returns the unchanged isOpen, and a later call tries again.
  line("self.isOpen = YES;\n\n");
  line("// Writes need not wait for the disk.\n");
  line("[self setSynchronicity:kDBSynchronousOff];\n");
  line("//[self setLockingModeToExclusive:YES];\n");
  decrIndentLevel();
  line("}\n\n");
  decrIndentLevel();
  line("}\n\n");
  line("return self.isOpen;\n");
  decrIndentLevel();
  raw("}\n\n");
  raw("@end\n");
}

}  // namespace JVMB_QUILLA
