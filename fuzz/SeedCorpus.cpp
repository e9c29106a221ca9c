// fuzz_seeds FOLDER: writes the seed corpus of every fuzz target, FOLDER/<target>/<n>, with
// the project's own writers, so that the seeds follow the formats as they are written.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/AliasRecord.h"
#include "platform/Date.h"
#include "platform/FileManager.h"
#include "platform/KeyedArchiver.h"
#include "platform/MountTable.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"
#include "store/StoreClasses.h"
#include "store/VxAddress.h"
#include "store/VxLockedRidList.h"
#include "store/VxRidList.h"

namespace {

using platform::Bytes;
using platform::Value;

// One target's seed folder. Files are named by a counter starting at 0, so the first two seeds
// added for Path become FOLDER/Path/0 and FOLDER/Path/1, and a second run into the same FOLDER
// uses the same names again. Failures are not reported one by one: ok_ starts true, turns false at
// the first failed write and stays false, for main to ask once the folder is filled.
class Corpus {
 public:
  // The results of mkdir are not looked at, so folders left from an earlier run are simply reused;
  // ok_ follows the file writes alone. mkdir makes one level at a time, hence root first, and the
  // parent of root has to exist already.
  Corpus(std::string root, const std::string& target) : folder_(root + "/" + target) {
    ::mkdir(root.c_str(), 0755);
    ::mkdir(folder_.c_str(), 0755);
  }
  void add(const Bytes& bytes) {
    // The write stands left of && so that it still runs after an earlier failure; with ok_ first,
    // one failed seed would skip all later ones. The counter moves on even when the write fails.
    ok_ = platform::FileManager::defaultManager().createFileAtPath(folder_ + "/" + std::to_string(n_++), bytes) && ok_;
  }
  // Copies exactly the string's length: a NUL inside the text is kept and no terminator is added.
  void add(const std::string& text) { add(Bytes(text.begin(), text.end())); }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  int n_ = 0;
  bool ok_ = true;
};

// Values chosen for the edges of the formats: the largest unsigned 64-bit integer, which no signed
// one can hold, a negative zero, text with markup characters and a CR LF, empty containers, and
// repeated elements.
std::vector<Value> sampleValues() {
  // The same value is put into one array three times below, twice directly and once inside a
  // dictionary, so that seeds exist for repeated containers.
  Value shared = Value::array({1, "shared"});
  Value deep = Value::array({});
  // Forty wraps around the empty array give 41 arrays inside one another.
  for (int i = 0; i < 40; ++i) deep = Value::array({deep});
  return {
      Value::dictionary({{"DatabaseVersion", 110}, {"DatabaseMinorVersion", 92}, {"Application Version", "9.1"}}),
      Value::dictionary({
          {"int", -42},
          {"big", uint64_t{18446744073709551615u}},
          {"real", 0.1},
          {"negativeZero", -0.0},
          {"yes", true},
          {"text", "caf\xC3\xA9 \xF0\x9F\x93\xB7 <&>\r\n"},
          {"data", Value::data(Bytes{0, 1, 2, 255})},
          {"date", platform::Date(725846400.0)},
          {"list", Value::array({1, "two", Value::array({}), Value::dictionary({})})},
          {"uid", platform::PropertyList::uid(300)},
      }),
      Value::array({shared, shared, Value::dictionary({{"k", shared}})}),
      deep,
      Value::array({"a", "b", "a", 1, 1.5, false}),
  };
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when any seed could not be written and 0 otherwise. A
// failed folder does not stop the run; the ones after it are still filled.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  std::string root = argv[1];
  // Done ahead of the first archive, as the KeyedArchive target does before its first decode.
  JVMB_QUILLA::registerStoreClasses();
  bool ok = true;

  Corpus binary(root, "BinaryPlist"), xml(root, "XmlPlist"), archives(root, "KeyedArchive");
  // Each sample goes to three writers, and one that refuses a value just adds no seed, which is
  // not counted as a failure. The same number in two of these folders can therefore belong to
  // different samples.
  for (const Value& v : sampleValues()) {
    if (auto b = platform::PropertyList::write(v, platform::PropertyList::Format::Binary)) binary.add(*b);
    if (auto x = platform::PropertyList::write(v, platform::PropertyList::Format::Xml)) xml.add(*x);
    if (auto a = platform::KeyedArchiver::archivedDataWithRootObject(v)) archives.add(*a);
  }
  auto list = platform::makeRef<JVMB_QUILLA::VxRidList>();
  // The ids are sparse, with 1023 and 1024 on either side of a power of two. This list is used
  // again for the RidList and CharIndexStringIds seeds, so a change here changes those too.
  for (uint64_t id : {1u, 2u, 1023u, 1024u, 5000u, 70000u}) list->setRid(id);
  auto locked = platform::makeRef<JVMB_QUILLA::VxLockedRidList>();
  locked->setRid(9);
  auto address = platform::makeRef<JVMB_QUILLA::VxAddress>(Value("DB-UUID"), Value(42));
  // Puts the store's own objects into a single archive, next to a set that holds a null.
  Value store = Value::array({Value(list), Value(locked), Value(address), Value::set({"x", Value::null()})});
  if (auto a = platform::KeyedArchiver::archivedDataWithRootObject(store)) archives.add(*a);
  ok = binary.ok() && xml.ok() && archives.ok();

  Corpus lists(root, "RidList");
  lists.add(platform::makeRef<JVMB_QUILLA::VxRidList>()->encodeAsData());
  lists.add(list->encodeAsData());
  auto full = platform::makeRef<JVMB_QUILLA::VxRidList>();
  // A dense run to contrast with the sparse list: 1024 to 4095 without a gap, 3072 ids in all.
  for (uint64_t id = 1024; id < 4096; ++id) full->setRid(id);
  lists.add(full->encodeAsData());
  ok = lists.ok() && ok;

  // A character-index row's list: the stored form, an older keyed archive of a list, none.
  Corpus stringIds(root, "CharIndexStringIds");
  stringIds.add(list->encodeAsData());
  if (auto a = platform::KeyedArchiver::archivedDataWithRootObject(Value(list))) stringIds.add(*a);
  // Gives a file of length zero, the case of a row with no stored list.
  stringIds.add(Bytes{});
  ok = stringIds.ok() && ok;

  // A smart album's stored queries: the default filter, a nested one with a legacy key, and
  // criteria of several kinds.
  Corpus queries(root, "StoredQuery");
  // Builds one single-item criterion. The time value and unit are the same in every one, whether
  // or not its type has to do with dates.
  auto criterion = [](int type, const char* key, int qualifier, Value first) {
    return Value::dictionary({{"queryClassName", "WZSingleItemQuery"},
                              {"queryIsEnabled", true},
                              {"queryType", type},
                              {"queryPropertyKey", key},
                              {"queryQualifier", qualifier},
                              {"queryFirstValue", first},
                              {"queryTimeValue", 2},
                              {"queryTimeUnit", "weeks"}});
  };
  // This group carries queryMatchType where the outer filter below has queryMatchAll, and leaves
  // out queryIsEnabled. It becomes the last of the outer filter's four subqueries, which gives a
  // group inside a group.
  Value keywords = Value::dictionary({{"queryClassName", "WZMultiItemQuery"},
                                      {"queryType", 4},
                                      {"queryMatchType", 48},
                                      {"querySubqueries", Value::array({criterion(11, "keywords", 23, "sea")})}});
  for (const Value& q :
       {Value::dictionary({}),
        Value::dictionary({{"queryClassName", "WZMultiItemQuery"},
                           {"queryIsEnabled", true},
                           {"queryType", 1},
                           {"queryMatchAll", true},
                           {"queryIgnoreStackGroupings", false},
                           {"querySubqueries", Value::array({criterion(5, "basicProperties.MainRating", 8, 3),
                                                             criterion(6, "exifProperties.ImageDate", 18, 0),
                                                             criterion(8, "", 5, "Roll 1 - 2009"), keywords})}})}) {
    if (auto a = platform::KeyedArchiver::archivedDataWithRootObject(q)) queries.add(*a);
  }
  ok = queries.ok() && ok;

  Corpus filters(root, "FilterText");
  // The field names used here are all among those the FilterText target's entity declares, so the
  // texts get past the name lookup to the operators, lists, placeholders and nesting.
  for (const char* where :
       {"isInTrash=1 and albumSubclass in (2,3)", "(name=? and parentId<>100) or parentId=1", "name like ? escape '\\'",
        "uuid is not null and name not in (#?)", "\"name\"='x' or (albumSubclass=-4 and (isInTrash<>0))"}) {
    filters.add(std::string(where));
  }
  ok = filters.ok() && ok;

  Corpus sql(root, "SqlExpansion");
  using namespace std::string_literals;
  // Each seed is a statement, a NUL and then a few raw bytes: four in the first, three in the
  // others. The s suffix is essential, since a string made from a plain literal would end at the
  // first NUL and lose those bytes.
  for (const std::string& s : {"select name from t where id in (#?)\0\x0A\x01\x02\x03"s,
                               "select * from t where n > ? and name = ?\0\x00\x0A\x01"s,
                               "select count(*) from t where id in (#?) or n in (#?)\0\x06\x0B\x03"s}) {
    sql.add(s);
  }
  ok = sql.ok() && ok;

  Corpus paths(root, "Path");
  for (const char* p : {"/Users/me/Pictures/Library/AlbumData.xml", "file://localhost/a%20b/%C3%A9t%C3%A9.xml",
                        "/tmp//x/../y/./z/", "relative/path.tiff", "file:///a%2Fb?query#frag", "/"}) {
    paths.add(std::string(p));
  }
  // Built by the project's own URL writer from a name with a space and reserved characters, so the
  // seed carries the escaping that writer really produces.
  paths.add(platform::Path::fileURLWithPath("/tmp/[odd] name;v=1~+&.jpg"));
  ok = paths.ok() && ok;

  Corpus aliases(root, "AliasRecord");
  platform::MountTable mounts = platform::MountTable::current();
  // These records depend on the machine and on how the program was started, as argv[0] may be a
  // relative path. A path that gives no record is passed over, so the number of seeds can vary.
  for (const char* p : {"/", "/tmp", const_cast<const char*>(argv[0])}) {
    if (auto r = platform::AliasRecord::forItemAtPath(p, mounts)) {
      if (auto b = r->toBytes()) aliases.add(*b);
    }
  }
  // A record filled in by hand, which needs no such volume to be mounted. Its creation date,
  // 3700000000, is above the signed 32-bit maximum of 2147483647 but still fits in 32 unsigned
  // bits.
  platform::AliasRecord made;
  made.targetName = platform::makeHFSUniStr255("IMG_0001.JPG");
  made.volumeName = platform::makeHFSUniStr255("CARD \xF0\x9F\x93\xB7");
  made.volumeMountPoint = "/media/u/CARD";
  made.volumeRelativePath = "DCIM/100/IMG_0001.JPG";
  made.targetCreateDate = 3700000000;
  if (auto b = made.toBytes()) aliases.add(*b);
  ok = aliases.ok() && ok;

  // Image headers: a JPEG with a segment before its frame, a PNG, TIFFs of both byte orders.
  Corpus images(root, "ImageSize");
  images.add(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x01,
                   0xE0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
  images.add(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
                   'R',  0,   0,   1,   0,    0,    0,    0,    0xC0, 8, 2, 0,  0,   0});
  images.add(Bytes{'I', 'I', 42, 0,    8,    0, 0, 0, 2, 0, 0x00, 0x01, 3, 0, 1, 0, 0, 0, 0x40,
                   0,   0,   0,  0x01, 0x01, 4, 0, 1, 0, 0, 0,    0x30, 0, 0, 0, 0, 0, 0, 0});
  images.add(Bytes{'M', 'M',  0,    42, 0, 0,    0,    8, 0, 2, 0x01, 0x00, 0, 3, 0, 0,    0,
                   1,   0x01, 0x00, 0,  0, 0x01, 0x01, 0, 4, 0, 0,    0,    1, 0, 0, 0x02, 0x00});
  ok = images.ok() && ok;

  // One message covers every folder; seeds already written stay in place.
  if (!ok) std::fprintf(stderr, "fuzz_seeds: cannot write below %s\n", root.c_str());
  return ok ? 0 : 1;
}
