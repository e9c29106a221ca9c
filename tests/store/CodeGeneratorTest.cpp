// Entity code generator: the schema reader, the exact generated texts (compared with the
// expected files in generated/), read-only generation, and the output folders' safety
// (symbolic links, plain files, names that are no identifiers).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "store/FileManager+Creation.h"
#include "store/StoreTestSupport.h"
#include "store/VxEntity.h"

namespace {

using namespace JVMB_QUILLA;
using storetest::TempDir;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error. A check that some text is
// absent would then pass too, so it needs a check beside it that finds expected text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The folder must already exist; otherwise nothing is written and no
// error is reported.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The folder of the expected texts, beside this source file.
std::string expectedFolder() {
  // The environment variable wins; without it the folder is found from the path this file was
  // compiled under.
  if (const char* root = std::getenv("QUILLAN_SOURCE_DIR")) return std::string(root) + "/tests/store/generated";
  return (fs::path(__FILE__).parent_path() / "generated").string();
}

// Runs the statements on a new database file.
void makeDatabase(const std::string& path, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it is missing. A failed ASSERT here leaves only this
  // helper, so the calling test goes on with whatever the file then holds.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The order of the statements counts: an index can be created only after its table.
  for (const auto& sql : statements) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  // Closed before the generator opens the same file on its own.
  sqlite3_close(db);
}

// Every file below a folder, as paths relative to it.
std::set<std::string> filesBelow(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  // The error-code forms make a missing folder yield an empty set where the plain forms would
  // throw. The tests rely on this when no output is expected.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Folders are left out, so an empty output folder does not show up in the comparison.
    if (!it->is_directory()) out.insert(fs::relative(it->path(), folder).string());
  }
  return out;
}

// A library file with two tables, a table whose name would leave the output folder, a
// column whose name is no identifier, comments, indexes of one and of two columns.
const std::vector<std::string> kLibrarySchema = {
    "create table WZNote (\n"
    "  modelId INTEGER PRIMARY KEY,\n"
    "  uuid varchar, -- the record's uuid\n"
    "  name VARCHAR /* shown, \n in lists */,\n"
    "  rating INT,\n"
    "\tcreateDate TIMESTAMP,\n"
    "  modDate timestamp,\n"
    "  w REAL,\n"
    "  img BLOB\n"
    ")",
    "create index WZNote_name_index on WZNote(name)",
    "CREATE UNIQUE INDEX WZNote_nr on WZNote(name, rating)",
    "create index WZNote_rw on WZNote(rating,w)",
    "create table Tag (modelId integer primary key, title text, \"bad col\" int, count integer)",
    "create table \"../x\" (a int)",
    "create index x_a on \"../x\"(a)",
};

TEST(CodeGenerator, WritesTheExactTextsOfEveryTableAndTheDatabaseClass) {
  TempDir dir;
  // The database class is named after the file: "WZLibrary.db" gives LibraryDatabase, without the
  // two-capital prefix. The table WZNote keeps its prefix in WZNote.h and WZNoteEntity.h.
  const std::string path = dir.file("WZLibrary.db");
  makeDatabase(path, kLibrarySchema);
  const std::string root = dir.file("out");

  VxEntity::CodeGeneratorReport report = VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(path, false, root);

  const std::set<std::string> expected = {"Models/Tag.h",
                                          "Models/Tag.m",
                                          "Models/WZNote.h",
                                          "Models/WZNote.m",
                                          "Entities/TagEntity.h",
                                          "Entities/TagEntity.m",
                                          "Entities/WZNoteEntity.h",
                                          "Entities/WZNoteEntity.m",
                                          "Entities/LibraryDatabase.h",
                                          "Entities/LibraryDatabase.m"};
  EXPECT_EQ(filesBelow(root), expected);  // nothing from "../x", nothing outside the folders
  // "../x" below Models or Entities would land in the output root, and below the root in the
  // temporary folder, so both places are checked.
  EXPECT_FALSE(fs::exists(dir.file("x.h")));
  EXPECT_FALSE(fs::exists(dir.file("out/x.h")));
  for (const std::string& file : expected) {
    const std::string name = fs::path(file).filename().string();
    // The expected files lie in one flat folder with ".txt" added: Models/Tag.h is compared with
    // Tag.h.txt. File names therefore have to differ between Models and Entities.
    const std::string want = readFile(expectedFolder() + "/" + name + ".txt");
    // Without this a lost expected file would read as empty text and match an output that is empty
    // or missing as well.
    ASSERT_FALSE(want.empty()) << "expected file missing: " << name;
    EXPECT_EQ(readFile(root + "/" + file), want) << file;
  }
  EXPECT_EQ(report.writtenFiles.size(), expected.size());
  EXPECT_TRUE(report.unwrittenFiles.empty());
  EXPECT_TRUE(report.refusedFolders.empty());
  // A skipped table is reported by its name, a skipped column as table, dot and name. The column
  // definition is split at spaces, so "bad col" is reported by its first word with the opening
  // quote. The comparison ignores order.
  EXPECT_EQ(std::set<std::string>(report.skippedNames.begin(), report.skippedNames.end()),
            (std::set<std::string>{"../x", "Tag.\"bad"}));
}

TEST(CodeGenerator, ReadOnlyGenerationWritesNoSettersAndNoTableCreation) {
  TempDir dir;
  // Another extension gives the same class name, LibraryDatabase, because the extension is not
  // part of it.
  const std::string path = dir.file("Library.tsdb");
  makeDatabase(path, {"create table Item (modelId integer primary key, title text)"});
  const std::string root = dir.file("out");
  VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(path, true, root);

  const std::string header = readFile(root + "/Models/Item.h");
  const std::string implementation = readFile(root + "/Models/Item.m");
  const std::string database = readFile(root + "/Entities/LibraryDatabase.m");
  // Rows still have to be filled in, so the cache method stays when the setter goes. Finding it
  // also proves that the header was read, which gives the next check its meaning.
  EXPECT_NE(header.find("- (void) cacheTitle:(NSString*) title;\n"), std::string::npos);
  EXPECT_EQ(header.find("setTitle"), std::string::npos);
  EXPECT_EQ(implementation.find("setTitle"), std::string::npos);
  EXPECT_NE(database.find("\t\tm_readOnly = YES;\n\n"), std::string::npos);
  EXPECT_NE(database.find("\t\t\t// Create entities.\n"), std::string::npos);
  // Meaningful because the checks around it find other text in the same file.
  EXPECT_EQ(database.find("createTableIfMissing"), std::string::npos);
  EXPECT_NE(database.find("initWithTableName:@\"Item\""), std::string::npos);
}

TEST(CodeGenerator, RefusesOutputFoldersThatAreLinksOrFilesAndFilesThatAreLinks) {
  // Each preparation receives the path of the output root, which does not exist yet, and an
  // existing empty folder that a link can point to.
  struct Case {
    const char* name;
    std::function<void(const std::string& root, const std::string& elsewhere)> prepare;
  };
  // The first two and the last create the root themselves, since the entry they place lies inside
  // it. The third must not, because there the root is the link.
  const std::vector<Case> cases = {
      {"Entities is a link to another folder",
       [](const std::string& root, const std::string& elsewhere) {
         fs::create_directories(root);
         fs::create_directory_symlink(elsewhere, root + "/Entities");
       }},
      {"Models is a link to another folder",
       [](const std::string& root, const std::string& elsewhere) {
         fs::create_directories(root);
         fs::create_directory_symlink(elsewhere, root + "/Models");
       }},
      {"the root is a link",
       [](const std::string& root, const std::string& elsewhere) { fs::create_directory_symlink(elsewhere, root); }},
      {"Entities is a plain file",
       [](const std::string& root, const std::string&) {
         fs::create_directories(root);
         writeFile(root + "/Entities", "keep");
       }},
  };
  // Each round uses a new temporary folder, so a link or file from one case cannot affect the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("Library.db");
    makeDatabase(path, {"create table Item (modelId integer primary key)"});
    const std::string root = dir.file("out");
    const std::string elsewhere = dir.file("elsewhere");
    // Has to exist before the preparation and start out empty: the is_empty check afterwards is
    // the proof that nothing was written through the link.
    fs::create_directories(elsewhere);
    c.prepare(root, elsewhere);

    VxEntity::CodeGeneratorReport report = VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(path, false, root);
    EXPECT_FALSE(report.refusedFolders.empty());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Only the database class may still be written, when its folder stands.
    for (const auto& file : report.writtenFiles) {
      // rfind with position 0 tests for a prefix. It accepts LibraryDatabase.h and
      // LibraryDatabase.m in Entities and rejects anything in Models.
      EXPECT_EQ(file.rfind(root + "/Entities/LibraryDatabase.", 0), 0u) << file;
    }
  }

  // A link planted at a file name is not written through; the other files are written.
  TempDir dir;
  const std::string path = dir.file("Library.db");
  makeDatabase(path, {"create table Item (modelId integer primary key)"});
  const std::string root = dir.file("out");
  // Entities is made as a real folder so that the link can be placed inside it, which limits the
  // obstacle to a single file name.
  fs::create_directories(root + "/Entities");
  const std::string victim = dir.file("victim");
  writeFile(victim, "precious");
  fs::create_symlink(victim, root + "/Entities/ItemEntity.h");

  VxEntity::CodeGeneratorReport report = VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(path, false, root);
  EXPECT_EQ(readFile(victim), "precious");
  // Comparing the whole list shows that the header is the one file not written.
  EXPECT_EQ(report.unwrittenFiles, std::vector<std::string>{root + "/Entities/ItemEntity.h"});
  // Its neighbour in the same folder is still generated, so one blocked file does not stop the
  // rest.
  EXPECT_NE(readFile(root + "/Entities/ItemEntity.m").find("@implementation ItemEntity"), std::string::npos);
}

TEST(CodeGenerator, AFileWithoutTablesOrThatDoesNotOpenWritesNothing) {
  TempDir dir;
  const std::string empty = dir.file("Empty.db");
  // Creating and dropping a table leaves a valid database file with no table in its schema. The
  // engine must have been built with the rtree module.
  makeDatabase(empty, {"create virtual table Bounds using rtree(id, minX, maxX)", "drop table Bounds"});
  for (const std::string& path : {empty, dir.file("missing.db")}) {
    SCOPED_TRACE(path);
    VxEntity::CodeGeneratorReport report =
        VxEntity::createEntitiesForDatabaseFileAsReadOnlyInFolder(path, false, dir.file("out"));
    // Not even the output folder may appear, so it must be created only once there is something to
    // write.
    EXPECT_FALSE(fs::exists(dir.file("out")));
    EXPECT_TRUE(report.writtenFiles.empty());
  }
  EXPECT_FALSE(fs::exists(dir.file("missing.db")));  // opened read-only, never created
}

TEST(CodeGenerator, ANameThatIsNoIdentifierNeverBecomesAFileName) {
  TempDir dir;
  const std::string root = dir.file("out");
  // No connection and no database are needed: the texts come from the entity's definition alone.
  auto entity = platform::makeRef<VxEntity>("../Escape", nullptr, nullptr);
  // With a field the entity is otherwise complete, which leaves the name as the reason for the
  // refusal.
  entity->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  VxEntity::CodeGeneratorReport report;
  EXPECT_FALSE(entity->generateFilesAsReadOnlyInFolder(false, root, &report));
  EXPECT_EQ(report.skippedNames, std::vector<std::string>{"../Escape"});
  // Looks below the whole temporary folder and not just the output root, since "../Escape" could
  // land outside it.
  EXPECT_TRUE(filesBelow(dir.file("")).empty());

  // Here the entity's name is fine and the file name is at fault: the hyphen in "my-lib" cannot be
  // part of a class name.
  auto good = platform::makeRef<VxEntity>("Good", nullptr, nullptr);
  EXPECT_FALSE(good->generateDatabaseClassForDatabaseWithEntitiesAsReadOnlyInFolder("my-lib.db", {{"Good", good}},
                                                                                    false, root, &report));
  // The report is reused and still holds "../Escape"; new entries are appended, so the last one
  // belongs to this call.
  EXPECT_EQ(report.skippedNames.back(), "my-lib.db");
}

// ----- the schema reader --------------------------------------------------------------

TEST(CodeGeneratorSchema, ColumnTypesIndexesAndSkippedTables) {
  TempDir dir;
  const std::string path = dir.file("s.db");
  makeDatabase(path, {
                         "create table Version (modelId INTEGER PRIMARY KEY, name VARCHAR, rating INT, note TEXT, "
                         "at TIMESTAMP, img BLOB, w REAL)",
                         "create index Version_name on Version(name)",
                         "create INDEX Version_pair on Version(name, rating)",
                         "Create Unique Index Version_upair on Version(rating, w)",
                         "create table Keys (k varchar primary key, n int)",
                         "create table Decimals (d decimal primary key)",
                         "create virtual table Bounds using rtree(id, minX, maxX)",
                         // The engine's own sqlite_sequence table comes with it.
                         "create table Seq (id integer primary key autoincrement)",
                     });
  VxEntity::EntityDictionary entities = VxEntity::entitiesFromDatabaseFile(path);
  // Checked before the lookup because operator[] would insert an empty entry for a missing name,
  // and the pointer taken from it would be null.
  ASSERT_TRUE(entities.count("Version"));
  // A borrowed pointer: the dictionary owns the entity and has to live as long as `version` is
  // used.
  VxEntity* version = entities["Version"].get();
  // Listed in the order of the columns, which fieldNames() must keep. VARCHAR and TEXT share code
  // 0, and "modelId INTEGER PRIMARY KEY" gives 3, not the plain integer's 5.
  const std::vector<std::pair<std::string, int32_t>> codes = {{"modelId", 3}, {"name", 0}, {"rating", 5}, {"note", 0},
                                                              {"at", 15},     {"img", 20}, {"w", 10}};
  // Ends the test before the loop can index past a shorter list.
  ASSERT_EQ(version->fieldNames().size(), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(version->fieldNames()[i], codes[i].first);
    EXPECT_EQ(version->fieldDefForField(codes[i].first)->fieldType(), codes[i].second) << codes[i].first;
  }
  EXPECT_TRUE(version->hasIndexForField("name"));
  // "rating" occurs only in two-column indexes, and those do not mark a field as indexed. "name"
  // passes because it also has an index of its own.
  EXPECT_FALSE(version->hasIndexForField("rating"));
  std::ostringstream text;
  version->writeEntityImplementationToHandle(text);
  // The two-column indexes show up in the generated text, columns in index order. Only the one
  // declared unique gets unique:YES, although its keywords are written in mixed case.
  EXPECT_NE(text.str().find("arrayWithObjects:VersionName, VersionRating, nil] unique:NO];"), std::string::npos);
  EXPECT_NE(text.str().find("arrayWithObjects:VersionRating, VersionW, nil] unique:YES];"), std::string::npos);

  ASSERT_TRUE(entities.count("Keys"));
  EXPECT_EQ(entities["Keys"]->fieldDefForField("k")->fieldType(), kVarcharPrimaryKey);
  ASSERT_TRUE(entities.count("Decimals"));
  // A decimal primary key is read as an integer one; a varchar key, checked above, keeps its own
  // type.
  EXPECT_EQ(entities["Decimals"]->fieldDefForField("d")->fieldType(), kIntegerPrimaryKey);
  EXPECT_FALSE(entities.count("Bounds"));  // virtual
  EXPECT_TRUE(entities.count("Seq"));
  // Dictionary keys are class names with a capital first letter, so the engine's sqlite_ tables
  // would show up as "Sqlite_...".
  for (const auto& [name, entity] : entities) EXPECT_NE(name.rfind("Sqlite_", 0), 0u) << name;
}

TEST(CodeGeneratorSchema, SqlTextHelpers) {
  struct Strip {
    std::string in, out;
  };
  for (const Strip& c : std::vector<Strip>{{"a /* x */ b /* y */c", "a  b c"},
                                           {"a /* open", "a /* open"},
                                           {"a /*/ b */ c", "a  c"},
                                           {"a /* x */ b /* open", "a  b /* open"}}) {
    EXPECT_EQ(VxEntity::stripCComments(c.in), c.out) << c.in;
  }
  // A line comment goes together with its line break, and other line breaks vanish without leaving
  // a space: "x\ny" becomes "xy". Block comments go first, so the "--" inside one does not cut off
  // the rest of the line.
  for (const Strip& c : std::vector<Strip>{{"a -- x\nb\n-- y\nc", "a bc"}, {"a /* -- */ b", "a  b"}, {"x\ny", "xy"}}) {
    EXPECT_EQ(VxEntity::stripSqlComments(c.in), c.out) << c.in;
  }
  // Comments are removed first, then runs of spaces and tabs shrink to one space and the ends are
  // trimmed. The last case passes through "a  b  c" on its way to "a b c".
  for (const Strip& c : std::vector<Strip>{
           {"  a\t\tb     c  ", "a b c"}, {" a ", "a"}, {"   ", ""}, {"a /* x */ b -- y\n c", "a b c"}}) {
    EXPECT_EQ(VxEntity::normalizeSql(c.in), c.out) << c.in;
  }
  // No text and empty text stay distinct: nullopt comes back as nullopt, an empty string as an
  // empty string.
  EXPECT_EQ(VxEntity::normalizeSql(std::nullopt), std::nullopt);
  EXPECT_EQ(VxEntity::normalizeSql(std::string()), std::string());

  struct Type {
    std::vector<std::string> words;
    int32_t code;
  };
  // The first word is the column's name and the rest its type, matched without regard to case. No
  // type at all gives 0. "primary key" turns varchar into 1 and decimal into 3, and where integer
  // and blob both occur, blob decides.
  for (const Type& c : std::vector<Type>{{{"a"}, 0},
                                         {{"a", "INT"}, 5},
                                         {{"a", "Text"}, 0},
                                         {{"a", "double"}, 10},
                                         {{"a", "float"}, 10},
                                         {{"a", "timestamp"}, 15},
                                         {{"a", "blob"}, 20},
                                         {{"a", "varchar", "primary", "key"}, 1},
                                         {{"a", "decimal", "primary", "key"}, 3},
                                         {{"a", "integer", "blob"}, 20}}) {
    EXPECT_EQ(VxEntity::fieldTypeFromDefinition(c.words), c.code) << c.words.back();
  }
}

TEST(CodeGeneratorSchema, NamesCastsAndOptions) {
  struct Name {
    std::string in, instance, cls;
  };
  // The instance name drops a prefix of two capitals and lowers the next letter: "WZVersion" gives
  // "version". "WZ" has nothing after the prefix, so just its first letter is lowered. The class
  // name keeps the prefix and raises the first letter.
  for (const Name& c : std::vector<Name>{{"WZVersion", "version", "WZVersion"},
                                         {"QZImageProxyState", "imageProxyState", "QZImageProxyState"},
                                         {"WZ", "wZ", "WZ"},
                                         {"YXa", "a", "YXa"},
                                         {"note", "note", "Note"},
                                         {"", "", ""}}) {
    EXPECT_EQ(VxEntity::instanceNameForName(c.in), c.instance) << c.in;
    EXPECT_EQ(VxEntity::classNameForName(c.in), c.cls) << c.in;
  }
  struct Cast {
    int32_t code;
    std::optional<std::string> out;
  };
  // Codes that need no wrapping return the expression unchanged. For 2 and 21 the result is
  // nullopt and not an empty text, so a caller can tell that there is no cast.
  for (const Cast& c : std::vector<Cast>{{0, "x"},
                                         {1, "x"},
                                         {3, "x"},
                                         {4, "x"},
                                         {11, "x"},
                                         {15, "x"},
                                         {20, "x"},
                                         {5, "[NSNumber numberWithInteger:x]"},
                                         {7, "(x ? gKTrue : gKFalse)"},
                                         {10, "[NSNumber numberWithDouble:x]"},
                                         {16, "[NSDate dateWithTimeIntervalSinceReferenceDate:x]"},
                                         {2, std::nullopt},
                                         {21, std::nullopt}}) {
    EXPECT_EQ(VxEntity::castToObjectForWithSqlType("x", c.code), c.out) << c.code;
  }
  auto entity = platform::makeRef<VxEntity>("T", nullptr, nullptr);
  // The value is not simply taken apart bit by bit: 17 is 16 + 1 and names both options, yet 16
  // alone writes nothing, and neither does 6, although it contains the 2 of kLazyLoad.
  for (auto [options, out] : std::vector<std::pair<int32_t, std::string>>{{1, "\t\toptions:kCreateIndex"},
                                                                          {2, "\t\toptions:kLazyLoad"},
                                                                          {3, "\t\toptions:(kCreateIndex|kLazyLoad)"},
                                                                          {17, "\t\toptions:(kCreateIndex|kRidIndex)"},
                                                                          {16, ""},
                                                                          {0, ""},
                                                                          {6, ""}}) {
    std::ostringstream text;
    entity->writeOptionsToHandle(options, text);
    EXPECT_EQ(text.str(), out) << options;
  }
  // A field's key is the entity's name followed by the capitalised field name, "T" + "Name".
  // "modDate" is an exception and keeps its bare name.
  EXPECT_EQ(entity->fieldKeyForFieldName("name"), "TName");
  EXPECT_EQ(entity->fieldKeyForFieldName("modDate"), "modDate");
  // Lowering the level at zero must stop there; an unsigned count would otherwise wrap round to a
  // huge indent.
  entity->decrIndentLevel();
  EXPECT_EQ(entity->indentLevel(), 0u);
  entity->incrIndentLevel();
  std::ostringstream text;
  entity->writeIndentedStringToHandle("x", text);
  EXPECT_EQ(text.str(), "\tx");
}

// An entity declared in code (as a table class does) with the kinds a schema never gives:
// lazily loaded fields, booleans, intervals, numbers.
TEST(CodeGeneratorSchema, ModelTextsOfLazyBooleanAndNumberFields) {
  auto entity = platform::makeRef<VxEntity>("Pic", nullptr, nullptr);
  entity->addFieldWithType(VxModelId, kIntegerPrimaryKey);
  // Both options together, so this field gets a getter that loads on first use and an entry in the
  // entity's text that names the two constants.
  entity->addFieldWithTypeOptions("caption", kVarchar, kCreateIndex | kLazyLoad);
  entity->addFieldWithType("flag", kBool);
  entity->addFieldWithType("span", kTimestampAsTimeInterval);
  entity->addFieldWithType("size", kDecimalAsNumber);
  std::ostringstream model, ent;
  entity->writeModelImplementationToHandleAsReadOnly(model, false);
  entity->writeEntityImplementationToHandle(ent);
  // Each piece is searched for on its own, so neither their order nor the text between them is
  // fixed. In the lazy getter nil means not loaded yet and g_null means loaded but empty; callers
  // see nil for the latter, and the value is not fetched again.
  const std::vector<std::string> modelPieces = {
      "- (NSString*) caption\n{\n\tif (_caption == nil)\n\t{\n"
      "\t\tNSString*\tcaption = [self stringValueForField:forModelId::PicCaption];\n"
      "\t\t[self cacheCaption:caption];\n\t}\n\n"
      "\tif (_caption == g_null)\n\t\treturn nil;\n\telse\n\t\treturn _caption;\n}\n\n",
      "\tOSSpinLockLock(&_spinlock);\n\t[_caption release];\n"
      "\n\t// Hold NSNull to indicate the value has been loaded, but was empty.\n"
      "\tif (caption)\n\t\t_caption = caption;\n\telse\n\t\t_caption = [g_null retain];\n\n"
      "\tOSSpinLockUnlock(&_spinlock);\n",
      "\tif ( [self flag] != flag )\n\t{\n\t\t[self writeValue:(flag ? gKTrue : gKFalse) toField:PicFlag];\n",
      "\t\t[self writeValue:[NSDate dateWithTimeIntervalSinceReferenceDate:span] toField:PicSpan];\n",
      "\tif ( ([self size] != size) && ! [[self size] isEqual:size] )\n\t{\n",
  };
  for (const auto& piece : modelPieces) EXPECT_NE(model.str().find(piece), std::string::npos) << piece;
  // Booleans are wrapped as objects when a row is written and read back as plain values, so the
  // two directions use different text.
  const std::vector<std::string> entityPieces = {
      "\t\t[self addField:PicCaption\t\twithType:kVarchar\t\toptions:(kCreateIndex|kLazyLoad)];\n",
      "\t\t[args addObject:([pic flag] ? gKTrue : gKFalse)];\n",
      "\t\t[pic cacheFlag:[resultSet boolForColumnIndex::++columnIndex]];\n",
  };
  for (const auto& piece : entityPieces) EXPECT_NE(ent.str().find(piece), std::string::npos) << piece;
  // After both writers the level must be back at zero. An unmatched increase would indent the next
  // text written through the same entity.
  EXPECT_EQ(entity->indentLevel(), 0u);
}

// ----- directories ----------------------------------------------------------------------

TEST(FileManagerCreation, EnsureDirectoryExists) {
  TempDir dir;
  // Missing parent folders are created along the way.
  EXPECT_TRUE(ensureDirectoryExists(dir.file("a/b/c")));
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
  // A folder that already exists counts as success, so the call can be repeated.
  EXPECT_TRUE(ensureDirectoryExists(dir.file("a/b")));
  writeFile(dir.file("plain"), "x");
  // A plain file at the path is a failure, and so is a path that would have to pass through one.
  EXPECT_FALSE(ensureDirectoryExists(dir.file("plain")));
  EXPECT_FALSE(ensureDirectoryExists(dir.file("plain/sub")));
}

}  // namespace
