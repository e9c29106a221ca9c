// Folders and albums over one fixture library: the children a folder shows and their
// manual order, sort purposes, parent tests, location texts, display names, the walks that
// must end on a stored parent cycle, literal path matching, file types, the view data, and
// the album lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "library/LibraryTestSupport.h"
#include "library/database/WZDatabase.h"
#include "library/model/WZAlbum.h"
#include "library/model/WZFolder.h"
#include "library/model/WZStrings.h"
#include "platform/KeyedArchiver.h"
#include "platform/PropertyList.h"
#include "sql/VxLockedArray.h"
#include "store/VxUuidModel.h"
#include "tools/fixture/LibraryFixture.h"

namespace {

using libraryfixture::LibraryBuilder;
using librarytest::LibraryFolder;
using librarytest::LogCapture;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using QZN::WZAlbum;
using QZN::WZDatabase;
using QZN::WZFolder;
using QZN::WZStrings;
using Strings = std::vector<std::string>;
using UuidSet = std::set<std::string>;

// Each field changes what is written before the library opens, so a test that needs another value
// builds another Library. The tests set them by designated initializers, which must follow the
// order of declaration.
struct Options {
  bool quillaLibrary = true;  // the photo application's own library
  // Without this row the trash album lookup has to fall back to the implicit album of TrashFolder.
  bool trashAlbumRow = true;
  // Null leaves the column out of F's row altogether.
  const char* folderSortKeyPath = nullptr;
  bool folderAscending = true;
};

// The tree: LibraryFolder 1 > F 10 > project P 11 > subfolder S 12; F also holds a hidden
// folder H 13 and a trashed folder T 14; AllProjectsItem 2, TrashFolder 3 (with its implicit
// album), BuiltinSmartAlbums 4 > B 5; folders X "1/5%/" and Y "1/5x/"; cycles C1 <-> C2
// (project subfolders) and C3 <-> C4 (projects). Albums in F: manual "Alpha", a hidden
// smart album, the hidden filter-bar album, F's implicit album, a trashed album and one
// without a name. F's manual order: P, then Alpha; for purpose "faces" Alpha, then P.
struct Library : librarytest::OpenedFixtureLibrary {
  explicit Library(Options o = {}) {
    LibraryBuilder b;
    // A folder's name is its uuid, which lets the tests compare names, paths and uuids by the same
    // short strings. The extra columns in more are appended to the row, so they should not repeat
    // one set here.
    auto folder = [&](int64_t id, const char* uuid, const char* path, const char* parent, int type,
                      std::vector<std::pair<std::string, Value>> more = {}) {
      libraryfixture::Row row{
          {"modelId", id}, {"uuid", uuid}, {"folderPath", path}, {"folderType", type}, {"name", std::string(uuid)}};
      // Just the root folder is written without a parent column.
      if (parent) row.push_back({"parentFolderUuid", parent});
      for (auto& m : more) row.push_back(m);
      b.addRow("WZFolder", row);
    };
    folder(1, "LibraryFolder", "1/", nullptr, 1, {{"isMagic", true}});
    folder(2, "AllProjectsItem", "1/2/", "LibraryFolder", 1, {{"isMagic", true}});
    folder(3, "TrashFolder", "1/3/", "LibraryFolder", 1, {{"implicitAlbumUuid", "trashImplicit"}});
    folder(4, "BuiltinSmartAlbums", "1/4/", "LibraryFolder", 1);
    folder(5, "B", "1/4/5/", "BuiltinSmartAlbums", 1);
    libraryfixture::Row f{{"implicitAlbumUuid", "implicitF"}, {"sortAscending", o.folderAscending}};
    if (o.folderSortKeyPath) f.push_back({"sortKeyPath", o.folderSortKeyPath});
    folder(10, "F", "1/10/", "LibraryFolder", 1, f);
    folder(11, "P", "1/10/11/", "F", 2);
    folder(12, "S", "1/10/11/12/", "P", 3);
    folder(13, "H", "1/10/13/", "F", 1, {{"isHidden", true}});
    folder(14, "T", "1/10/14/", "F", 1, {{"isInTrash", true}});
    // The percent sign in X's path is the trap: used unescaped as a LIKE prefix, "1/5%/" would
    // also match Y's "1/5x/".
    folder(20, "X", "1/5%/", "LibraryFolder", 1);
    folder(21, "Y", "1/5x/", "LibraryFolder", 1);
    // Parents are named by uuid, so C1 can point at C2 before that row is added. Both folders of a
    // cycle share one path, since neither can be above the other.
    folder(30, "C1", "9/", "C2", 3);
    folder(31, "C2", "9/", "C1", 3);
    folder(32, "C3", "8/", "C4", 2);
    folder(33, "C4", "8/", "C3", 2);
    // The name defaults to the uuid unless more brings its own name entry. An entry holding a nil
    // Value, as for "noName", suppresses the default and leaves the album without a name.
    auto album = [&](const char* uuid, int subclass, const char* folderUuid,
                     std::vector<std::pair<std::string, Value>> more = {}) {
      libraryfixture::Row row{{"uuid", uuid}, {"albumSubclass", subclass}, {"folderUuid", folderUuid}};
      bool named = true;
      for (auto& m : more) {
        if (m.first == "name") named = !m.second.isNil();
        row.push_back(m);
      }
      if (named && std::none_of(more.begin(), more.end(), [](auto& m) { return m.first == "name"; }))
        row.push_back({"name", uuid});
      b.addRow("WZAlbum", row);
    };
    album("Alpha", 3, "F", {{"albumType", 1}});
    album("hiddenSmart", 2, "F", {{"isHidden", true}});
    album("eventFilterBarAlbum", 2, "F", {{"isHidden", true}});
    album("implicitF", 1, "F");
    album("trashedAlbum", 3, "F", {{"isInTrash", true}});
    album("noName", 3, "F", {{"name", Value()}});
    // Both magic albums are smart, but they differ in folder and in name: this one lies in the
    // library folder and its name is a key of the strings table, while the next lies in F and its
    // name is no key.
    album("magicHere", 2, "LibraryFolder", {{"isMagic", true}, {"name", "libraryFolderTitle"}});
    album("magicElsewhere", 2, "F", {{"isMagic", true}, {"name", "no such key"}});
    album("trashImplicit", 1, "TrashFolder");
    // The album lies in Y but queries X, so a lookup that went by the containing folder would miss
    // it for X.
    album("smartOfX", 2, "Y", {{"queryFolderUuid", "X"}});
    if (o.trashAlbumRow) album("trashAlbum", 3, "TrashFolder");
    // Two orders over the same two objects with the numbers swapped: P 100 and Alpha 200 for
    // "default", Alpha 100 and P 200 for "faces". The resulting sequence therefore shows which
    // purpose was used.
    for (const char* purpose : {"default", "faces"}) {
      bool faces = std::string(purpose) == "faces";  // the faces order is the other way round
      b.addRow("WZCustomSortOrder",
               {{"containerUuid", "F"}, {"purpose", purpose}, {"objectUuid", "P"}, {"orderNumber", faces ? 200 : 100}});
      b.addRow(
          "WZCustomSortOrder",
          {{"containerUuid", "F"}, {"purpose", purpose}, {"objectUuid", "Alpha"}, {"orderNumber", faces ? 100 : 200}});
    }
    // P gets one visible and one trashed version, so a count that ignored the trash flag would
    // give 2 instead of 1.
    b.addRow("WZVersion", {{"uuid", "v1"}, {"projectUuid", "P"}});
    b.addRow("WZVersion", {{"uuid", "v2"}, {"projectUuid", "P"}, {"isInTrash", true}});
    // The property is written for the false case alone; the default fixture leaves it as the
    // builder has it.
    if (!o.quillaLibrary) b.setAdminProperty("isQuillaLibrary", false);
    open(b);
  }

  // An unknown uuid is reported with its text but does not end the test, and null is returned;
  // callers use the result directly, so the uuid has to be one of the fixture's.
  Ref<WZFolder> folder(const char* uuid) {
    auto f = platform::refCast<WZFolder>(
        JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(WZFolder::staticClass(), Value(uuid), db.get()));
    EXPECT_TRUE(f) << uuid;
    return f;
  }
  Ref<WZAlbum> album(const char* uuid) {
    auto a = platform::refCast<WZAlbum>(
        JVMB_QUILLA::VxUuidModel::modelForUuidFromDatabase(WZAlbum::staticClass(), Value(uuid), db.get()));
    EXPECT_TRUE(a) << uuid;
    return a;
  }
};

// Keeps the sequence and any duplicates, for checks of an arrangement.
template <class C>
Strings uuidsInOrder(const C& models) {
  Strings out;
  for (const auto& m : models) out.push_back(m->uuid().stringValue());
  return out;
}
// Drops sequence and duplicates, for results whose order is not fixed; a record returned twice
// would go unnoticed here.
template <class C>
UuidSet uuidSet(const C& models) {
  UuidSet out;
  for (const auto& m : models) out.insert(m->uuid().stringValue());
  return out;
}
UuidSet uuidSetOf(const Value& uuids) {
  UuidSet out;
  for (const Value& v : QZN::wzElementsOf(uuids)) out.insert(v.stringValue());
  return out;
}

TEST(WZFolder, ArrangesItsChildrenByTheManualOrder) {
  struct Case {
    const char* name;
    Options options;
    const char* folder;
    // Empty means that no array at all is returned, which is different from an array without
    // elements.
    std::optional<Strings> expected;
  };
  // The ordered children first (P 100, Alpha 200), then the others in set order.
  const Case cases[] = {
      {"photo application's library: hidden children too", {}, "F", Strings{"P", "Alpha"}},
      {"descending", {.folderAscending = false}, "F", Strings{"Alpha", "P"}},
      {"by the purpose of the sort key path", {.folderSortKeyPath = "custom.faces"}, "F", Strings{"Alpha", "P"}},
      {"another sort key path still uses the default order",
       {.folderSortKeyPath = "basicProperties.ProjectName"},
       "F",
       Strings{"P", "Alpha"}},
      {"no children", {}, "S", std::nullopt},
  };
  for (const Case& c : cases) {
    // The options shape the stored rows, so each case needs a library of its own.
    Library lib(c.options);
    std::optional<JVMB_QUILLA::VxModelArray> children = lib.folder(c.folder)->arrangedChildren();
    if (!c.expected) {
      EXPECT_FALSE(children) << c.name;
      continue;
    }
    ASSERT_TRUE(children) << c.name;
    Strings got = uuidsInOrder(*children);
    // This must stop the test before the next line, which forms an iterator two places past the
    // beginning.
    ASSERT_GE(got.size(), 2u) << c.name;
    // Only the first two are compared, because the children without an order number follow in the
    // set's own order.
    EXPECT_EQ(Strings(got.begin(), got.begin() + 2), *c.expected) << c.name;
  }
  Library quilla;
  // The hidden folder H and the hidden smart album are shown here. The trashed T and
  // "trashedAlbum" are left out, and so is F's implicit album, which stands for the folder itself.
  EXPECT_EQ(uuidSet(*quilla.folder("F")->arrangedChildren()),
            (UuidSet{"P", "H", "Alpha", "hiddenSmart", "eventFilterBarAlbum", "noName", "magicElsewhere"}));
  Library other({.quillaLibrary = false});
  // In any other library the hidden H and "hiddenSmart" drop out, but the filter-bar album stays
  // although its row is marked hidden too.
  EXPECT_EQ(uuidSet(*other.folder("F")->arrangedChildren()),
            (UuidSet{"P", "Alpha", "eventFilterBarAlbum", "noName", "magicElsewhere"}));
  // A trashed child appears only under a trashed folder.
  EXPECT_FALSE(quilla.folder("T")->arrangedChildren());
  // The uuid list narrows the visible children and cannot add to them: T is asked for, but it is
  // trashed, so Alpha alone comes back.
  EXPECT_EQ(uuidsInOrder(*quilla.folder("F")->arrangedChildrenLimitedToUuids(Value::array({"Alpha", "T"}))),
            (Strings{"Alpha"}));
  // F has been arranged more than once by now, so a single observer shows that using the order
  // again does not register the folder again.
  EXPECT_EQ(quilla.folder("F")->customSortOrder()->changeObserversForTesting().size(), 1u);
}

TEST(WZFolder, SortPurposesParentsAndLocations) {
  Library lib;
  Ref<WZFolder> f = lib.folder("F");
  struct Purpose {
    const char* keyPath;
    const char* purpose;
  };
  // The text after "custom." is the purpose. A bare "custom", a path of another kind and nil all
  // give "default".
  for (const Purpose& p : {Purpose{"custom.faces", "faces"}, Purpose{"custom", "default"}, Purpose{"name", "default"},
                           Purpose{nullptr, "default"}}) {
    // The same folder object gets a new path in each round, so the purpose has to follow the
    // current path and not an earlier answer.
    f->cacheSortKeyPath(p.keyPath ? Value(p.keyPath) : Value());
    EXPECT_EQ(f->purposeFromSortKeyPath(), p.purpose) << (p.keyPath ? p.keyPath : "nil");
  }

  // Made in memory without a row, this folder has a type but no path, so a descendant test against
  // it has nothing to compare.
  Ref<WZFolder> pathless = makeRef<WZFolder>();
  pathless->cacheFolderType(1);
  struct Parent {
    const char* name;
    Ref<WZFolder> folder;
    Ref<WZFolder> candidate;
    bool accepted;
  };
  // Two rules meet here. A folder may not move under itself, its descendants or nil, which would
  // cut it off from the tree. And no project may end up below another project, even indirectly: F
  // is refused under C3 because it holds P, while H, which holds no project, is accepted.
  const Parent parents[] = {
      {"itself", f, f, false},
      {"a descendant", f, lib.folder("S"), false},
      {"a folder without a path", lib.folder("H"), pathless, true},
      {"a project under a project", lib.folder("P"), lib.folder("C3"), false},
      {"a project under a folder", lib.folder("P"), lib.folder("Y"), true},
      {"a folder holding a project under a project", f, lib.folder("C3"), false},
      {"a folder holding none under a project", lib.folder("H"), lib.folder("C3"), true},
      {"nil", f, nullptr, false},
  };
  for (const Parent& p : parents) EXPECT_EQ(p.folder->canSetAsParentFolder(p.candidate.get()), p.accepted) << p.name;

  // The library and all-projects folders and unknown ids add nothing.
  Ref<WZFolder> deep = lib.folder("S");
  // The path is set in memory to mix every kind of part: 1 and 2 are the two skipped folders, 999
  // has no row, "x" is no number, and 10, 11 and 12 are F, P and S. Just these last three reach
  // the text.
  deep->cacheFolderPath(Value("1/2/10/999/x/11/12/"));
  EXPECT_EQ(deep->masterLocation(), Value("F > P > S"));
  // Unlike the location text, this path keeps the library folder and ends with a slash.
  EXPECT_EQ(lib.folder("P")->libraryRelativePath(), "LibraryFolder/F/P/");
  // The stored names of these two folders are their uuids, so the localized titles must come from
  // somewhere other than the name column.
  EXPECT_EQ(lib.folder("LibraryFolder")->displayName(), Value(WZStrings::localizedString("libraryFolderTitle")));
  EXPECT_EQ(lib.folder("AllProjectsItem")->displayName(), Value(WZStrings::localizedString("allProjects")));
  Ref<WZFolder> magic = lib.folder("H");
  // Once a folder is magic its name is looked up as a key of the strings table. The next name
  // comes out as it is stored.
  magic->cacheIsMagic(true);
  magic->cacheName(Value("QZHPublishServiceNimbo"));
  EXPECT_EQ(magic->displayName(), Value(WZStrings::localizedString("QZHPublishServiceNimbo")));
  magic->cacheName(Value("Unpublished"));
  EXPECT_EQ(magic->displayName(), Value("Unpublished"));
  // S is a subfolder, so the walk goes up to its project P. For the import folder it goes one step
  // further, past the project to F.
  EXPECT_EQ(lib.folder("S")->project()->uuid(), Value("P"));
  EXPECT_EQ(lib.folder("S")->folderForImport()->uuid(), Value("F"));
  EXPECT_EQ(lib.folder("S")->projectForImport()->uuid(), Value("P"));
  // B lies under BuiltinSmartAlbums, which takes no imports, so the answer is whatever the
  // all-projects lookup gives for a null database.
  EXPECT_EQ(lib.folder("B")->folderForImport(), WZFolder::allProjectsFolderForDatabase(nullptr));
  // A trashed folder offers no place to import into, not even its parent F.
  EXPECT_FALSE(lib.folder("T")->folderForImport());
}

TEST(WZFolder, WalksEndOnAStoredParentCycle) {
  Library lib;
  // Both folders of this cycle are subfolders, so the walk never meets a project. It has to notice
  // a folder it has already visited, or it would go round forever.
  EXPECT_FALSE(lib.folder("C1")->project());
  EXPECT_FALSE(lib.folder("C1")->folderForImport());
  // C3 and C4 are both projects, so here the search for a plain folder above them runs round the
  // cycle and ends with null.
  EXPECT_FALSE(lib.folder("C3")->folderForImport());
  // The walk visits C1, then C2, and stops when C1 comes up again. Each name is written once, the
  // outermost first.
  EXPECT_EQ(lib.folder("C1")->libraryRelativePath(), "C2/C1/");
  // The starting folder counts among its own ancestors in this result.
  EXPECT_EQ(uuidSet(lib.folder("C1")->allAncestorFolders()), (UuidSet{"C1", "C2"}));
  // The set is both input and output: the uuids given stay in it and the parents found are added.
  platform::ValueSet up{Value("C1")};
  WZFolder::expandSetToIncludeAllParentFolderUuidsFromDatabase(up, lib.db.get());
  EXPECT_EQ(up, (platform::ValueSet{Value("C1"), Value("C2")}));
  // Downwards the same holds: C4 is a child of C3 and C3 a child of C4, so the expansion must end
  // once a round adds nothing new.
  platform::ValueSet down{Value("C3")};
  WZFolder::expandSetToIncludeAllChildrenFolderUuidsFromDatabase(down, lib.db.get());
  EXPECT_EQ(down, (platform::ValueSet{Value("C3"), Value("C4")}));
}

TEST(WZFolder, PathsMatchOnlyThemselvesAsPrefixes) {
  Library lib;
  // Y would appear here if the percent sign in X's path acted as a wildcard.
  EXPECT_EQ(uuidSetOf(WZFolder::folderUuidsForFolder(lib.folder("X").get())), (UuidSet{"X"}));
  // The folder itself belongs to the result, and neither the hidden flag of H nor the trash flag
  // of T keeps a folder out.
  EXPECT_EQ(uuidSet(*WZFolder::foldersForFolder(lib.folder("F").get())), (UuidSet{"F", "P", "S", "H", "T"}));
  // S lies below F as well but is a subfolder, not a project. The uuid form and the model form
  // must agree.
  EXPECT_EQ(uuidSetOf(WZFolder::projectUuidsForFolder(lib.folder("F").get())), (UuidSet{"P"}));
  EXPECT_EQ(uuidSet(*WZFolder::projectsForFolder(lib.folder("F").get())), (UuidSet{"P"}));
  // A nil path finds nothing. Treated as an empty prefix it would match every folder in the
  // library.
  EXPECT_TRUE(WZFolder::folderUuidsForFolderPathFromDatabase(Value(), lib.db.get()).isNil());
  EXPECT_FALSE(WZFolder::foldersForFolderPathFromDatabase(Value(), lib.db.get()));
  Ref<WZFolder> pathless = lib.folder("Y");
  // The path is removed in memory only, to give the queries below a folder that exists in the
  // database but has no path.
  pathless->cacheFolderPath(Value());
  EXPECT_FALSE(pathless->containsAnyProject());
  EXPECT_TRUE(lib.folder("F")->containsAnyProject());
  EXPECT_FALSE(lib.folder("X")->containsAnyProject());
  EXPECT_TRUE(lib.folder("S")->isDescendantOfFolder(lib.folder("F").get()));
  // A folder counts as its own descendant, which is also why it cannot be chosen as its own
  // parent.
  EXPECT_TRUE(lib.folder("F")->isDescendantOfFolder(lib.folder("F").get()));
  // With an empty prefix every folder would descend from one without a path, so the missing path
  // has to be answered with false.
  EXPECT_FALSE(lib.folder("F")->isDescendantOfFolder(pathless.get()));
}

TEST(WZFolder, CountsVisibleVersionsWithoutWritingAReadOnlyLibrary) {
  Library lib;
  const std::string file = lib.dir.databaseFile("Library.tsdb");
  const std::string before = librarytest::fileBytes(file);
  EXPECT_EQ(lib.folder("P")->versionCount(), 1u);
  lib.db->closeDatabase();
  // The bytes are compared after closing, so a write held back until the close would be caught as
  // well as one made by the count itself.
  EXPECT_EQ(librarytest::fileBytes(file), before);
}

TEST(WZAlbum, FileTypesNamesAndBuiltins) {
  struct Types {
    int32_t type;
    const char* service;
    Strings supported;
  };
  // Types 1 and 6 take all four kinds and type 8 takes images and video. Type 7 depends on the
  // service name: the one service listed adds video, another gets images alone. The remaining
  // types here get images alone.
  const Types cases[] = {
      {1, nullptr, {"IMGT", "VIDT", "AUDT", "OTHT"}},
      {6, nullptr, {"IMGT", "VIDT", "AUDT", "OTHT"}},
      {7, "QZHPublishServiceNimbo", {"IMGT", "VIDT"}},
      {7, "QZHPublishServiceOther", {"IMGT"}},
      {8, nullptr, {"IMGT", "VIDT"}},
      {0, nullptr, {"IMGT"}},
      {2, nullptr, {"IMGT"}},
  };
  for (const Types& c : cases) {
    Value service = c.service ? Value(c.service) : Value();
    EXPECT_EQ(WZAlbum::supportedFileTypesForAlbumTypeServiceName(c.type, service), c.supported) << c.type;
    Strings excluded = WZAlbum::excludedFileTypesForAlbumTypeServiceName(c.type, service);
    // Supported and excluded kinds have to add up to the four tags, for example 2 and 2 for type
    // 8. This compares sizes only, so the check after the loop also looks at the tags themselves.
    EXPECT_EQ(excluded.size() + c.supported.size(), 4u) << c.type;
  }
  EXPECT_EQ(WZAlbum::excludedFileTypesForAlbumTypeServiceName(8, Value()), (Strings{"AUDT", "OTHT"}));

  Library lib;
  // An implicit album stands for its folder, so it shows the name of F and not its own stored
  // name.
  EXPECT_EQ(lib.album("implicitF")->displayName(), Value("F"));
  EXPECT_EQ(lib.album("magicHere")->displayName(), Value(WZStrings::localizedString("libraryFolderTitle")));
  // A magic name without an entry in the strings table falls back to the name itself.
  EXPECT_EQ(lib.album("magicElsewhere")->displayName(), Value("no such key"));
  EXPECT_EQ(lib.album("Alpha")->displayName(), Value("Alpha"));
  // Made magic in memory, this album has no name to use as a key; the result must be nil and not
  // the outcome of a lookup with nil.
  Ref<WZAlbum> unnamedMagic = lib.album("noName");
  unnamedMagic->cacheIsMagic(true);
  EXPECT_TRUE(unnamedMagic->displayName().isNil());
  // Being magic and smart is not enough, since the second album is both and still fails.
  EXPECT_TRUE(lib.album("magicHere")->isBuiltinSmartAlbum());
  EXPECT_FALSE(lib.album("magicElsewhere")->isBuiltinSmartAlbum());
  // The album counts as showing trash because it is the implicit album of TrashFolder; its own row
  // carries no trash flag.
  EXPECT_TRUE(lib.album("trashImplicit")->shouldShowTrash());
  EXPECT_FALSE(lib.album("Alpha")->shouldShowTrash());
  Ref<WZAlbum> alpha = lib.album("Alpha");
  // For an album the word "custom" alone does not decide: the "faces" purpose is not its manual
  // order, the "default" purpose is.
  alpha->cacheSortKeyPath(Value("custom.faces"));
  EXPECT_FALSE(alpha->isCustomSorted());
  alpha->cacheSortKeyPath(Value("custom.default"));
  EXPECT_TRUE(alpha->isCustomSorted());
}

TEST(WZAlbum, FlushDropsTheOrderAndKeepsTheAlbum) {
  Library lib;
  Ref<WZAlbum> alpha = lib.album("Alpha");
  // Asking for the order creates it and registers the album as its observer, which is the link
  // that flushing has to undo.
  Ref<QZN::WZCustomSortOrder> order = alpha->customSortOrder();
  ASSERT_TRUE(order);
  EXPECT_EQ(order->purpose(), Value("default"));
  EXPECT_EQ(order->changeObserversForTesting().size(), 1u);
  // The return value is false even though the order was dropped: it tells about the album, which
  // stays.
  EXPECT_FALSE(alpha->flushModel());
  EXPECT_TRUE(order->changeObserversForTesting().empty());  // the dropped order no longer points at the album
  // The old order is still held by the local reference, so its address cannot be reused and
  // unequal pointers really mean a new object.
  EXPECT_NE(alpha->customSortOrder().get(), order.get());   // a new one is made
  EXPECT_EQ(lib.album("Alpha").get(), alpha.get());
}

TEST(WZAlbum, ViewData) {
  LogCapture log;
  // The dictionary is nested so that the checks reach a container below the top level.
  Value dictionary = Value::dictionary({{"grid", Value::dictionary({{"zoom", 3}})}});
  Value archive = Value::data(*platform::KeyedArchiver::archivedDataWithRootObject(dictionary));
  Value plist = Value::data(*platform::PropertyList::write(dictionary, platform::PropertyList::Format::Binary));
  // A keyed archive built by hand. The root refers to object 1, whose class reference leads to
  // object 2, and that entry names "Mystery", a class the decoder does not know. The structure
  // itself is well formed, so the class is the one reason to fail.
  auto mystery = Value::dictionary(
      {{"$archiver", "NSKeyedArchiver"},
       {"$version", 100000},
       {"$top", Value::dictionary({{"root", platform::PropertyList::uid(1)}})},
       {"$objects",
        Value::array({"$null", Value::dictionary({{"$class", platform::PropertyList::uid(2)}}),
                      Value::dictionary({{"$classname", "Mystery"}, {"$classes", Value::array({"Mystery"})}})})}});
  Value unknownClass = Value::data(*platform::PropertyList::write(mystery, platform::PropertyList::Format::Binary));
  struct Case {
    const char* name;
    Value data;
    bool decodes;
    size_t logLines;
  };
  // View data may be stored as an archive or as a plain property list, and both must decode
  // without logging. The failures differ in their log lines: garbage gives two, the unknown class
  // one, and nil none, since an album without view data is no error.
  const Case cases[] = {
      {"an archive", archive, true, 0},
      {"a plain property list", plist, true, 0},
      {"garbage", Value::data(platform::Bytes{1, 2, 3}), false, 2},
      {"an archive naming an unknown class", unknownClass, false, 1},
      {"nil", Value(), false, 0},
  };
  for (const Case& c : cases) {
    // The log keeps growing over the cases, so each one is measured by the difference.
    size_t before = log.lines().size();
    Ref<WZAlbum::ViewDictionary> d = WZAlbum::mutableDictionaryWithData(c.data);
    EXPECT_EQ(bool(d), c.decodes) << c.name;
    EXPECT_EQ(log.lines().size() - before, c.logLines) << c.name;
    if (!d) continue;
    // The inner dictionary has to be a mutable view dictionary too; a plain value left inside
    // would make this cast fail.
    auto grid = d->objectForKey(Value("grid")).objectAs<WZAlbum::ViewDictionary>();
    ASSERT_TRUE(grid) << c.name;
    EXPECT_EQ(grid->objectForKey(Value("zoom")), Value(3));
    // Encoded and decoded again, the same tree.
    Ref<WZAlbum::ViewDictionary> again = WZAlbum::mutableDictionaryWithData(WZAlbum::dataWithDictionary(d));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->objectForKey(Value("grid")).objectAs<WZAlbum::ViewDictionary>()->objectForKey(Value("zoom")),
              Value(3));
  }

  // Cleaning, as a table of small nested dictionaries (plain values made into locked ones).
  struct Clean {
    const char* name;
    Value before;
    Value after;
  };
  auto d = [](std::initializer_list<std::pair<const Value, Value>> entries) { return Value::dictionary(entries); };
  // The table shows one rule at several depths: sort, stack-pick and expanded-state entries are
  // removed, and a container emptied by that goes with them. In the fourth case the grid loses its
  // only entry and disappears, while "id" keeps "k". A container that was empty from the start
  // stays, as the last case shows.
  const Clean cleans[] = {
      {"the sort entry at the top", d({{"WZSorting", d({{"a", 1}})}, {"id", d({{"k", 1}})}}),
       d({{"id", d({{"k", 1}})}})},
      {"sort and stack pick inside", d({{"id", d({{"WZSorting", 1}, {"albumStackPick", 2}, {"k", 3}})}}),
       d({{"id", d({{"k", 3}})}})},
      {"an identifier left empty goes", d({{"id", d({{"albumStackPick", 2}})}}), d({})},
      {"the expanded state, and the grid left empty",
       d({{"id", d({{"WZGridView", d({{"expandedState", 1}})}, {"k", 1}})}}), d({{"id", d({{"k", 1}})}})},
      {"a grid with more stays", d({{"id", d({{"WZGridView", d({{"expandedState", 1}, {"zoom", 2}})}})}}),
       d({{"id", d({{"WZGridView", d({{"zoom", 2}})}})}})},
      {"an empty identifier that lost nothing stays", d({{"id", d({})}}), d({{"id", d({})}})},
  };
  for (const Clean& c : cleans) {
    // Cleaning changes the dictionary in place, so the plain literal is first copied into mutable
    // containers.
    Ref<WZAlbum::ViewDictionary> locked =
        WZAlbum::deepCpyMutableContainers(c.before).objectAs<WZAlbum::ViewDictionary>();
    ASSERT_TRUE(locked) << c.name;
    WZAlbum::cleanViewDictionary(*locked);
    Value encoded = WZAlbum::dataWithDictionary(locked);
    ASSERT_TRUE(encoded.isData()) << c.name;
    // The result is compared through its encoded form, which reads back as plain values; that also
    // shows the stored form to be a simple property list.
    EXPECT_EQ(platform::PropertyList::read(encoded.bytes()), c.after) << c.name;
  }

  // The setters on an album without stored view data; the copy shares no container.
  Library lib;
  Ref<WZAlbum> alpha = lib.album("Alpha");
  // The album starts without view data, so the setters have to create the missing levels. The
  // second call puts "sub" beside "k" inside the same "id" dictionary without disturbing the 5.
  alpha->setValueForKeyForIdentifier(Value(5), Value("k"), Value("id"));
  alpha->setValueForKeyForIdentifierForSubIdentifier(Value(6), Value("k"), Value("id"), Value("sub"));
  EXPECT_EQ(alpha->valueForKeyForIdentifier(Value("k"), Value("id")), Value(5));
  EXPECT_EQ(alpha->valueForKeyForIdentifierForSubIdentifier(Value("k"), Value("id"), Value("sub")), Value(6));
  // The flag is cleared first, so that the check below is about the removal and not the earlier
  // setters.
  alpha->setViewStorageDictionaryIsDirty(false);
  // Setting nil removes the entry, and a removal counts as a change that has to be saved.
  alpha->setValueForKeyForIdentifier(Value(), Value("k"), Value("id"));
  EXPECT_TRUE(alpha->valueForKeyForIdentifier(Value("k"), Value("id")).isNil());
  EXPECT_TRUE(alpha->viewStorageDictionaryIsDirty());
  alpha->setViewStorageDictionaryIsDirty(false);
  // A nil identifier or sub-identifier makes the call do nothing, so the dirty flag must stay
  // false.
  alpha->setValueForKeyForIdentifier(Value(1), Value("k"), Value());
  alpha->setValueForKeyForIdentifierForSubIdentifier(Value(1), Value("k"), Value("id"), Value());
  EXPECT_FALSE(alpha->viewStorageDictionaryIsDirty());
  // At this point "id" holds just "sub", because "k" was removed above. The 9 written into the
  // copy further down must therefore not show up in the album.
  Ref<WZAlbum::ViewDictionary> copy = alpha->viewStorageDictionaryCpy();
  ASSERT_TRUE(copy);
  auto original = alpha->viewStorageDictionary();
  auto copiedId = copy->objectForKey(Value("id")).objectAs<WZAlbum::ViewDictionary>();
  auto originalId = original->objectForKey(Value("id")).objectAs<WZAlbum::ViewDictionary>();
  ASSERT_TRUE(copiedId && originalId);
  EXPECT_NE(copiedId.get(), originalId.get());
  // The innermost level is compared as well, because a copy of the outer levels alone would still
  // share it.
  EXPECT_NE(copiedId->objectForKey(Value("sub")).object().get(), originalId->objectForKey(Value("sub")).object().get());
  copiedId->setObjectForKey(Value(9), Value("k"));
  EXPECT_TRUE(alpha->valueForKeyForIdentifier(Value("k"), Value("id")).isNil());
}

TEST(WZAlbum, Lookups) {
  Library lib;
  Ref<WZFolder> f = lib.folder("F");
  // A nil name is a real search here: it finds the album that has no name.
  EXPECT_EQ(WZAlbum::albumWithNameInFolder(Value(), f.get())->uuid(), Value("noName"));
  EXPECT_EQ(WZAlbum::albumWithNameInFolder(Value("Alpha"), f.get())->uuid(), Value("Alpha"));
  EXPECT_FALSE(WZAlbum::albumWithNameInFolder(Value("Alpha"), nullptr));
  // Subclasses outside the known range give no result at all, above it as well as below.
  EXPECT_FALSE(WZAlbum::albumsOfSubclass(4));
  EXPECT_FALSE(WZAlbum::albumsOfSubclass(-1));
  EXPECT_FALSE(WZAlbum::albumsOfSubclassInFolder(4, f.get()));
  EXPECT_EQ(uuidSet(*WZAlbum::albumsOfSubclassInFolder(3, f.get())), (UuidSet{"Alpha", "trashedAlbum", "noName"}));
  // Zero means any subclass, and the lookup by subclass filters nothing else: hidden, implicit and
  // trashed albums are all included.
  EXPECT_EQ(uuidSet(*WZAlbum::albumsOfSubclassInFolder(0, f.get())),
            (UuidSet{"Alpha", "hiddenSmart", "eventFilterBarAlbum", "implicitF", "trashedAlbum", "noName",
                     "magicElsewhere"}));
  // The manual lookup is narrower than the one for subclass 3 above, as it leaves out the trashed
  // album.
  EXPECT_EQ(uuidSet(*WZAlbum::manualAlbumsForFolder(f.get())), (UuidSet{"Alpha", "noName"}));
  // The album is found through the folder it queries, X, although it lies in Y.
  EXPECT_EQ(uuidSet(*WZAlbum::smartAlbumsForFolder(lib.folder("X").get())), (UuidSet{"smartOfX"}));
  EXPECT_EQ(WZAlbum::trashAlbumFromDatabase(lib.db.get())->uuid(), Value("trashAlbum"));
  Library fallback({.trashAlbumRow = false});
  EXPECT_EQ(WZAlbum::trashAlbumFromDatabase(fallback.db.get())->uuid(), Value("trashImplicit"));
  fallback.db->closeDatabase();
  // On a closed database the lookup returns null, even though the same call found an album a
  // moment before.
  EXPECT_FALSE(WZAlbum::trashAlbumFromDatabase(fallback.db.get()));
}

}  // namespace
