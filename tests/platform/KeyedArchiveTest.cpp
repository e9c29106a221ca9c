/*
 * Checks that object trees survive being archived to property-list bytes and read back, and that
 * damaged archives are refused. An archive is a dictionary with a flat `$objects` list, whose
 * entries refer to each other by UID, their position in that list. Tests either run the archiver
 * and then the unarchiver, or build the list by hand, write it as a property list and give it to
 * the unarchiver alone. Reading ends as Decoded, Damaged or NotAnArchive. Encoders and decoders
 * are registered for the whole process, so those set by one test stay in force for later ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"
#include "platform/PropertyList.h"

using platform::Bytes;
using platform::Date;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::makeRef;
using platform::PropertyList;
using platform::Ref;
using platform::Value;
using platform::ValueArray;
using Status = KeyedUnarchiver::Status;

namespace ka {

// A class of our own with its archived form: "x", "y" and an optional "next" object.
class Point : public platform::Object {
  QUILLAN_CLASS
 public:
  Point(int64_t x, double y) : x(x), y(y) {}
  int64_t x;
  double y;
  Value next;
};

// Has no encoder or decoder of its own, so its objects are archived under the name TestPoint and
// come back as plain Points.
class ColouredPoint : public Point {
  QUILLAN_CLASS
 public:
  using Point::Point;
};

QUILLAN_DEFINE_CLASS(Point, platform::Object, nullptr, nullptr)
QUILLAN_DEFINE_CLASS(ColouredPoint, Point, nullptr, nullptr)

void registerPoint() {
  // Several tests call this function in one process, so registering the same class and name again
  // has to work.
  KeyedArchiver::registerEncoder(Point::staticClass(), "TestPoint",
                                 [](KeyedArchiver& coder, const platform::Object& o) {
                                   const auto& p = static_cast<const Point&>(o);
                                   coder.encodeInt64ForKey(p.x, "x");
                                   coder.encodeDoubleForKey(p.y, "y");
                                   coder.encodeObjectForKey(p.next, "next");
                                   // A key that starts with `$` could clash with the archive's own
                                   // keys such as `$class`, so it is stored with one more `$`, as
                                   // `$$reserved`; the decoder below asks for it by its plain
                                   // name.
                                   coder.encodeBoolForKey(true, "$reserved");
                                 });
  KeyedUnarchiver::registerDecoder("TestPoint", [](KeyedUnarchiver& coder) -> Value {
    auto p = makeRef<Point>(coder.decodeInt64ForKey("x"), coder.decodeDoubleForKey("y"));
    p->next = coder.decodeObjectForKey("next");
    if (!coder.decodeBoolForKey("$reserved")) coder.fail("escaped key lost");
    return Value(p);
  });
}

// Mixes plain values with awkward ones: a text equal to the null marker, an integer above the
// int64_t range, empty collections inside an array, and a dictionary key that is a number.
Value everyKind() {
  return Value::dictionary({
      {"text", "caf\xC3\xA9"},
      {"nullText", "$null"},
      {"int", -42},
      {"big", uint64_t{18446744073709551615u}},
      {"real", 2.5},
      {"bool", true},
      {"data", Value::data(Bytes{0, 1, 2})},
      {"date", Date(12345.5)},
      {"null", Value::null()},
      {"array", Value::array({1, "two", Value::array({}), Value::dictionary({})})},
      {"set", Value::set({1, 2, 3})},
      {7, "number key"},
  });
}

Value uid(uint64_t n) { return PropertyList::uid(n); }

// The chain starts with the class itself and goes on through its superclasses.
Value classEntry(const char* name, std::vector<const char*> chain) {
  ValueArray names(chain.begin(), chain.end());
  return Value::dictionary({{"$classname", name}, {"$classes", Value::array(names)}});
}

// Wraps the entries in the archive's top-level dictionary. The root defaults to UID 1, because
// entry 0 is the `$null` marker; lists with another layout must pass their own `top`.
Value archive(ValueArray objects, Value top = Value::dictionary({{"root", uid(1)}})) {
  return Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                            {"$version", 100000},
                            {"$top", top},
                            {"$objects", Value::array(std::move(objects))}});
}

Bytes binary(const Value& plist) { return *PropertyList::write(plist, PropertyList::Format::Binary); }

TEST(KeyedArchive, RoundTripsEveryValueKind) {
  Value v = everyKind();
  std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(v);
  ASSERT_TRUE(data);
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
  ASSERT_EQ(r.status, Status::Decoded) << r.error;
  EXPECT_EQ(r.root, v);
  EXPECT_EQ(r.root["date"].kind(), Value::Kind::Date);
  EXPECT_EQ(r.root["null"].kind(), Value::Kind::Null);
  EXPECT_EQ(r.root["set"].kind(), Value::Kind::Set);
  // A text that reads `$null` must stay a text; nil is marked by a reference to entry 0, not by
  // the content of an entry.
  EXPECT_EQ(r.root["nullText"], Value("$null"));

  // The form itself: the platform's top-level keys and references.
  Value plist = PropertyList::read(*data);
  EXPECT_EQ(plist["$archiver"], Value("NSKeyedArchiver"));
  EXPECT_EQ(plist["$version"], Value(100000));
  EXPECT_EQ(plist["$objects"].at(0), Value("$null"));
  EXPECT_TRUE(PropertyList::isUid(plist["$top"]["root"]));

  // An archive whose root is nil is told apart from something that is no archive.
  r = KeyedUnarchiver::unarchiveTopLevelObject(*KeyedArchiver::archivedDataWithRootObject(Value()));
  EXPECT_EQ(r.status, Status::Decoded);
  EXPECT_TRUE(r.root.isNil());
  // A key that the archive lacks gives nil with Decoded, since nothing in the archive is broken.
  r = KeyedUnarchiver::unarchiveTopLevelObject(*data, "missing");
  EXPECT_EQ(r.status, Status::Decoded);
  EXPECT_TRUE(r.root.isNil());
  // In turn: bytes that are no property list, a dictionary without the archive's keys, a list at
  // the top, and the right keys with another archiver's name. These are NotAnArchive rather than
  // Damaged, so a caller can tell foreign data from a broken archive.
  for (const Bytes& notArchive : {Bytes{'x', 'y'}, binary(Value::dictionary({{"root", 1}})), binary(Value::array({1})),
                                  binary(Value::dictionary({{"$archiver", "Other"},
                                                            {"$version", 100000},
                                                            {"$top", Value::dictionary({})},
                                                            {"$objects", Value::array({})}}))}) {
    r = KeyedUnarchiver::unarchiveTopLevelObject(notArchive);
    EXPECT_EQ(r.status, Status::NotAnArchive);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(KeyedArchive, RegisteredClassesSharedObjectsAndSubclasses) {
  registerPoint();
  auto shared = makeRef<Point>(1, 1.5);
  auto coloured = makeRef<ColouredPoint>(2, 2.5);  // archived through its superclass's encoder
  coloured->next = Value(shared);
  // The shared point is reached three times: twice from this array and once through the `next` of
  // the coloured one.
  Value root = Value::array({Value(shared), Value(coloured), Value(shared)});
  std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(root);
  ASSERT_TRUE(data);
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
  ASSERT_EQ(r.status, Status::Decoded) << r.error;
  ASSERT_EQ(r.root.count(), 3u);
  Ref<Point> a = r.root.at(0).objectAs<Point>();
  Ref<Point> b = r.root.at(1).objectAs<Point>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->x, 1);
  EXPECT_EQ(a->y, 1.5);
  EXPECT_EQ(b->x, 2);
  EXPECT_EQ(r.root.at(2).object(), r.root.at(0).object());  // one object, referred to twice
  EXPECT_EQ(b->next.object(), r.root.at(0).object());

  // A decoder of one unarchiver takes precedence over the registered one.
  std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::createForReadingWithData(*data);
  ASSERT_TRUE(coder);
  coder->setDecoderForClassName("TestPoint", [](KeyedUnarchiver& c) -> Value {
    EXPECT_EQ(c.className(), "TestPoint");
    // Asking for a value of the wrong type answers nil, 0 or an empty optional and is no failure,
    // as the check of `failed()` after decoding confirms.
    EXPECT_TRUE(c.decodeObjectForKey("x").isNil());  // a number, not a reference
    EXPECT_EQ(c.decodeInt32ForKey("next"), 0);       // a reference, not a number
    EXPECT_FALSE(c.decodeBytesForKey("x"));
    return Value("replaced");
  });
  EXPECT_EQ(coder->decodeObjectForKey("root"), Value::array({"replaced", "replaced", "replaced"}));
  EXPECT_FALSE(coder->failed());
}

// UIDs are positions in `objects`, counted from 0, so inserting an entry shifts those after it.
// Entry 1 is the root: its keys are 3 to 7, paired in order with the values 8, 12, 14, 16 and 18.
// The list at 8 refers twice to the dictionary at 11, whose key is entry 19 and whose value is
// entry 20.
TEST(KeyedArchive, DecodesAHandBuiltArchiveWithNestedAndSharedObjects) {
  // As the platform writes it: mutable class names, inline strings and numbers, one
  // dictionary referred to from two places, a mutable string and data in object form.
  ValueArray objects = {
      "$null",
      Value::dictionary({{"$class", uid(2)},
                         {"NS.keys", Value::array({uid(3), uid(4), uid(5), uid(6), uid(7)})},
                         {"NS.objects", Value::array({uid(8), uid(12), uid(14), uid(16), uid(18)})}}),
      classEntry("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"}),
      "list",
      "when",
      "blob",
      "name",
      "nothing",
      Value::dictionary({{"$class", uid(9)}, {"NS.objects", Value::array({uid(10), uid(11), uid(11)})}}),
      classEntry("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}),
      "a",
      Value::dictionary(
          {{"$class", uid(2)}, {"NS.keys", Value::array({uid(19)})}, {"NS.objects", Value::array({uid(20)})}}),
      Value::dictionary({{"$class", uid(13)}, {"NS.time", 86400.0}}),
      classEntry("NSDate", {"NSDate", "NSObject"}),
      Value::dictionary({{"$class", uid(15)}, {"NS.data", Value::data(Bytes{9, 8})}}),
      classEntry("NSMutableData", {"NSMutableData", "NSData", "NSObject"}),
      Value::dictionary({{"$class", uid(17)}, {"NS.string", "Bob"}}),
      classEntry("NSMutableString", {"NSMutableString", "NSString", "NSObject"}),
      Value::dictionary({{"$class", uid(21)}}),
      "k",
      3.25,
      classEntry("NSNull", {"NSNull", "NSObject"}),
  };
  Value inner = Value::dictionary({{"k", 3.25}});
  Value expected = Value::dictionary({{"list", Value::array({"a", inner, inner})},
                                      {"when", Date(86400.0)},
                                      {"blob", Value::data(Bytes{9, 8})},
                                      {"name", "Bob"},
                                      {"nothing", Value::null()}});
  for (PropertyList::Format format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
    std::optional<Bytes> bytes = PropertyList::write(archive(objects), format);
    ASSERT_TRUE(bytes);
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(*bytes);
    ASSERT_EQ(r.status, Status::Decoded) << r.error;
    EXPECT_EQ(r.root, expected);
  }
}

// Each case must give Damaged, a nil root and an error text, with no partial result. The damage
// ranges from UIDs out of range and cycles to missing classes and values of the wrong type. A
// decoder's own failure and a thrown exception end the same way.
TEST(KeyedArchive, RefusesDamagedArchives) {
  registerPoint();
  KeyedUnarchiver::registerDecoder("Failing", [](KeyedUnarchiver& c) -> Value {
    c.fail("refused by its decoder");
    return Value("ignored");
  });
  // The exception has to be caught inside the unarchiver and turned into a Damaged result instead
  // of leaving it.
  KeyedUnarchiver::registerDecoder("Throwing",
                                   [](KeyedUnarchiver&) -> Value { throw std::runtime_error("decoder trouble"); });
  Value arrayClass = classEntry("NSArray", {"NSArray", "NSObject"});
  // Puts the object at UID 1 and its class at UID 2, which is why the cases built with it name
  // uid(2) as `$class`.
  auto oneObject = [&](Value object, Value cls) { return archive({"$null", object, cls}); };
  // n arrays, each holding the next, the last empty.
  auto nested = [&](int n) {
    ValueArray objects = {"$null", arrayClass};
    for (int i = 0; i < n; ++i) {
      ValueArray refs;
      // The entry about to be added gets UID `objects.size()`, so the next one is that plus 1.
      // With n = 3 the arrays stand at 2, 3 and 4, holding 3, 4 and nothing.
      if (i < n - 1) refs.push_back(uid(objects.size() + 1));
      objects.push_back(Value::dictionary({{"$class", uid(1)}, {"NS.objects", Value::array(refs)}}));
    }
    return archive(objects, Value::dictionary({{"root", uid(2)}}));
  };
  struct Case {
    const char* name;
    Value plist;
  };
  // MyArray is refused although its chain names NSArray: a known superclass is not used in place
  // of an unknown class. A member with UID 0 is refused because it means nil, which an array can't
  // hold. Cycles are caught through plain arrays as well as through a registered decoder.
  const Case cases[] = {
      {"unknown class as the root",
       oneObject(Value::dictionary({{"$class", uid(2)}}), classEntry("Mystery", {"Mystery", "NSObject"}))},
      {"URL without its text", oneObject(Value::dictionary({{"$class", uid(2)}}), classEntry("NSURL", {"NSURL"}))},
      {"UUID of 15 bytes",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.uuidbytes", Value::data(Bytes(15, 1))}}),
                 classEntry("NSUUID", {"NSUUID"}))},
      {"unknown subclass of a known class",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({})}}),
                 classEntry("MyArray", {"MyArray", "NSArray", "NSObject"}))},
      {"root UID out of range", archive({"$null"}, Value::dictionary({{"root", uid(5)}}))},
      {"member UID out of range",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({uid(99)})}}), arrayClass)},
      {"class UID out of range", oneObject(Value::dictionary({{"$class", uid(77)}}), arrayClass)},
      {"array holding itself",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({uid(1)})}}), arrayClass)},
      {"two arrays holding each other",
       archive({"$null", Value::dictionary({{"$class", uid(3)}, {"NS.objects", Value::array({uid(2)})}}),
                Value::dictionary({{"$class", uid(3)}, {"NS.objects", Value::array({uid(1)})}}), arrayClass})},
      {"object holding itself", oneObject(Value::dictionary({{"$class", uid(2)}, {"x", 1}, {"next", uid(1)}}),
                                          classEntry("TestPoint", {"TestPoint", "NSObject"}))},
      {"too deep", nested(KeyedUnarchiver::kMaxDepth + 1)},
      {"object without a class", oneObject(Value::dictionary({{"NS.objects", Value::array({})}}), arrayClass)},
      {"class without a name", oneObject(Value::dictionary({{"$class", uid(2)}}), Value::dictionary({}))},
      {"nil member",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({uid(0)})}}), arrayClass)},
      {"member that is no reference",
       oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({5})}}), arrayClass)},
      {"members that are no list", oneObject(Value::dictionary({{"$class", uid(2)}, {"NS.objects", 5}}), arrayClass)},
      {"dictionary with more keys than values",
       archive({"$null",
                Value::dictionary(
                    {{"$class", uid(3)}, {"NS.keys", Value::array({uid(2)})}, {"NS.objects", Value::array({})}}),
                "k", classEntry("NSDictionary", {"NSDictionary", "NSObject"})})},
      {"array as an object", oneObject(Value::array({}), arrayClass)},
      {"date without time", oneObject(Value::dictionary({{"$class", uid(2)}}), classEntry("NSDate", {"NSDate"}))},
      {"decoder that fails", oneObject(Value::dictionary({{"$class", uid(2)}}), classEntry("Failing", {"Failing"}))},
      {"decoder that throws", oneObject(Value::dictionary({{"$class", uid(2)}}), classEntry("Throwing", {"Throwing"}))},
  };
  for (const Case& c : cases) {
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(binary(c.plist));
    EXPECT_EQ(r.status, Status::Damaged) << c.name;
    EXPECT_TRUE(r.root.isNil()) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
  // Exactly `kMaxDepth` arrays still decode, while the case above with one more is refused;
  // together they fix the limit.
  KeyedUnarchiver::Result deepest =
      KeyedUnarchiver::unarchiveTopLevelObject(binary(nested(KeyedUnarchiver::kMaxDepth)));
  EXPECT_EQ(deepest.status, Status::Decoded) << deepest.error;

  // After a failure every read answers nil or 0.
  const Case& damaged = *std::find_if(std::begin(cases), std::end(cases),
                                      [](const Case& c) { return std::string(c.name) == "member UID out of range"; });
  // Opening succeeds because the top level is well formed; the bad member is met when the root is
  // decoded. The case is looked up by its name, so renaming it needs the same change in the
  // search, or the search would end past the table.
  std::unique_ptr<KeyedUnarchiver> coder = KeyedUnarchiver::createForReadingWithData(binary(damaged.plist));
  ASSERT_TRUE(coder);
  EXPECT_TRUE(coder->decodeObjectForKey("root").isNil());
  EXPECT_TRUE(coder->failed());
  EXPECT_FALSE(coder->containsValueForKey("root"));
}

TEST(KeyedArchive, EncoderRefusesWhatItCannotWrite) {
  registerPoint();
  auto a = makeRef<Point>(1, 0);
  auto b = makeRef<Point>(2, 0);
  a->next = Value(b);
  b->next = Value(a);  // a cycle between two objects
  Value deep = 1;
  // Runs kMaxDepth + 1 times, so the number 1 lies inside one array more than the limit allows.
  for (int i = 0; i <= KeyedArchiver::kMaxDepth; ++i) deep = Value::array({deep});
  const std::pair<const char*, Value> cases[] = {
      {"object without an encoder", Value(makeRef<platform::Object>())},
      {"cycle", Value(a)},
      {"too deep", deep},
      {"nil member", Value::array({Value()})},
  };
  for (const auto& [name, v] : cases) {
    std::string error;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(v, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  // The two points hold each other by counted references, so the links are cut to let both be
  // released.
  b->next = Value();
  a->next = Value();
}

}  // namespace ka

namespace ka {

// n arrays, each holding the one before twice (the first empty), under a root of class
// `rootClass` that holds the last: a tree of 2^n arrays in n + 2 archived objects.
Value doublingArchive(int n, const char* rootClass) {
  ValueArray objects = {"$null", classEntry("NSArray", {"NSArray", "NSObject"}),
                        classEntry(rootClass, {rootClass, "NSObject"})};
  objects.push_back(Value::dictionary({{"$class", uid(1)}, {"NS.objects", Value::array({})}}));
  for (int i = 1; i < n; ++i) {
    // Points at the array added just before. For n = 3, entry 3 is empty, 4 holds 3 twice, 5 holds
    // 4 twice, and the root becomes entry 6.
    Value below = uid(objects.size() - 1);
    objects.push_back(Value::dictionary({{"$class", uid(1)}, {"NS.objects", Value::array({below, below})}}));
  }
  Value last = uid(objects.size() - 1);
  Value root = std::string(rootClass) == "NSDictionary"
                   ? Value::dictionary(
                         {{"$class", uid(2)}, {"NS.keys", Value::array({last})}, {"NS.objects", Value::array({last})}})
                   : Value::dictionary({{"$class", uid(2)}, {"NS.objects", Value::array({last})}});
  objects.push_back(root);
  return archive(objects, Value::dictionary({{"root", uid(objects.size() - 1)}}));
}

// A chain of n arrays, each holding the next, under a root array that reaches into the
// chain every `step` links, the far end first: a reader that counted only the objects it
// decodes afresh would never go more than `step` deep at once.
Value sharedChainArchive(int n, int step) {
  ValueArray objects = {"$null", classEntry("NSArray", {"NSArray", "NSObject"})};
  const uint64_t first = 3;  // objects[2] is the root
  ValueArray entries;
  // With n = 200 and step 50 the root lists links 150, 100, 50 and then 0. Reading 150 first
  // decodes 50 arrays, and reading 100 then stops at 150, already decoded. So the depth below a
  // decoded object has to be remembered: the path from link 0 is still 200 arrays long.
  for (int k = n; k > step; k -= step) entries.push_back(uid(first + k - step));
  entries.push_back(uid(first));
  objects.push_back(Value::dictionary({{"$class", uid(1)}, {"NS.objects", Value::array(entries)}}));
  for (int k = 0; k < n; ++k) {
    ValueArray next;
    if (k + 1 < n) next.push_back(uid(first + k + 1));
    objects.push_back(Value::dictionary({{"$class", uid(1)}, {"NS.objects", Value::array(next)}}));
  }
  return archive(objects, Value::dictionary({{"root", uid(2)}}));
}

TEST(KeyedArchive, HostileShapesAreRefusedOrReadRight) {
  // Built like the archive with n = 10: one empty array, then nine rounds that each pair up the
  // array before.
  Value expectedSet = Value::array({});
  for (int i = 1; i < 10; ++i) expectedSet = Value::array({expectedSet, expectedSet});
  expectedSet = Value::set({expectedSet});
  struct Case {
    const char* name;
    Value plist;
    Value expected;  // nil: refused
  };
  // The root array counts as a level as well: kMaxDepth links below it are one too many, and
  // kMaxDepth - 1 just fit. Ten doublings must still decode, so sharing alone is no reason to
  // refuse.
  const Case cases[] = {
      // 2^60 arrays: hashing the set's member by walking the tree would never end.
      {"doubling arrays 60 times in a set", doublingArchive(60, "NSSet"), Value()},
      {"doubling arrays 60 times as a dictionary key", doublingArchive(60, "NSDictionary"), Value()},
      {"doubling arrays 10 times in a set", doublingArchive(10, "NSSet"), expectedSet},
      {"shared chain 2,000 deep", sharedChainArchive(2000, 100), Value()},
      {"shared chain one past the limit", sharedChainArchive(KeyedUnarchiver::kMaxDepth, 50), Value()},
      {"shared chain at the limit", sharedChainArchive(KeyedUnarchiver::kMaxDepth - 1, 50), Value(true)},
  };
  for (const Case& c : cases) {
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(binary(c.plist));
    if (c.expected.isNil()) {
      EXPECT_EQ(r.status, Status::Damaged) << c.name;
      EXPECT_FALSE(r.error.empty()) << c.name;
    } else if (c.expected.isBool()) {
      // A bool as the expected value means that the status alone is checked.
      EXPECT_EQ(r.status, Status::Decoded) << c.name << ": " << r.error;
    } else {
      ASSERT_EQ(r.status, Status::Decoded) << c.name << ": " << r.error;
      EXPECT_EQ(r.root, c.expected) << c.name;
    }
  }
}

TEST(KeyedArchive, DecodesThePlatformsUuidsUrlsAndNullMarker) {
  const char* kUuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  const Bytes uuidBytes = {0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A,
                           0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E, 0x6E, 0x5F};
  Value uuidClass = classEntry("NSUUID", {"NSUUID", "NSObject"});
  Value urlClass = classEntry("NSURL", {"NSURL", "NSObject"});
  struct Case {
    const char* name;
    Value object;  // at UID 1, referring to entries from UID 3 on
    ValueArray more;
    Value expected;
  };
  // A relative URL replaces the last part of the base's path, so index.html gives way to
  // photo.jpg, while one that starts with a slash replaces the whole path. The %20 stays escaped,
  // and a UUID given in lower case comes back in upper case.
  const Case cases[] = {
      {"UUID bytes", Value::dictionary({{"$class", uid(2)}, {"NS.uuidbytes", Value::data(uuidBytes)}}), {}, kUuid},
      {"UUID bytes by reference",
       Value::dictionary({{"$class", uid(2)}, {"NS.uuidbytes", uid(3)}}),
       {Value::data(uuidBytes)},
       kUuid},
      {"UUID text",
       Value::dictionary({{"$class", uid(2)}, {"NS.uuidbytes", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}}),
       {},
       kUuid},
      {"URL",
       Value::dictionary({{"$class", uid(3)}, {"NS.base", uid(0)}, {"NS.relative", uid(4)}}),
       {urlClass, "file:///Users/x/Pictures/a%20b.jpg"},
       "file:///Users/x/Pictures/a%20b.jpg"},
      {"URL against a base",
       Value::dictionary({{"$class", uid(3)}, {"NS.base", uid(4)}, {"NS.relative", uid(5)}}),
       {urlClass, "https://example.org/albums/index.html", "photo.jpg"},
       "https://example.org/albums/photo.jpg"},
      {"URL from the base's root",
       Value::dictionary({{"$class", uid(3)}, {"NS.base", uid(4)}, {"NS.relative", uid(5)}}),
       {urlClass, "https://example.org/albums/index.html", "/x"},
       "https://example.org/x"},
      {"$null as a text",
       Value::dictionary({{"$class", uid(3)}, {"NS.objects", Value::array({uid(4), uid(4)})}}),
       {classEntry("NSArray", {"NSArray"}), "$null"},
       Value::array({"$null", "$null"})},
  };
  for (const Case& c : cases) {
    // The UUID class takes UID 2 even in cases that don't use it, so the first entry of `more` is
    // UID 3 throughout.
    ValueArray objects = {"$null", c.object, uuidClass};
    objects.insert(objects.end(), c.more.begin(), c.more.end());
    KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(binary(archive(objects)));
    ASSERT_EQ(r.status, Status::Decoded) << c.name << ": " << r.error;
    EXPECT_EQ(r.root, c.expected) << c.name;
  }
}

// An unknown class below the root costs the places that refer to it and not the archive, unlike an
// unknown class at the root, which is Damaged.
TEST(KeyedArchive, AnUnknownClassFailsOnlyItsMember) {
  registerPoint();
  // UID 2 is an object of an unknown class, referred to from every collection kind and
  // from a point's "next".
  ValueArray objects = {
      "$null",
      Value::dictionary(
          {{"$class", uid(4)}, {"NS.objects", Value::array({uid(5), uid(2), uid(6), uid(7), uid(8), uid(9)})}}),
      Value::dictionary({{"$class", uid(3)}, {"secret", 1}}),
      classEntry("Mystery", {"Mystery", "NSObject"}),
      classEntry("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}),
      "kept",
      Value::dictionary({{"$class", uid(10)}, {"NS.objects", Value::array({uid(2), uid(5)})}}),
      Value::dictionary({{"$class", uid(11)},
                         {"NS.keys", Value::array({uid(12), uid(2), uid(13)})},
                         {"NS.objects", Value::array({uid(2), uid(5), uid(5)})}}),
      Value::dictionary({{"$class", uid(14)}, {"x", 3}, {"y", 0.5}, {"next", uid(2)}, {"$$reserved", true}}),
      uid(0),  // a number-like entry is no object: replaced below by a plain one
      classEntry("NSSet", {"NSSet", "NSObject"}),
      classEntry("NSDictionary", {"NSDictionary", "NSObject"}),
      "a",
      "b",
      classEntry("TestPoint", {"TestPoint", "NSObject"}),
  };
  objects[9] = 7;
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(binary(archive(objects)));
  ASSERT_EQ(r.status, Status::Decoded) << r.error;
  // Listed once, although five references lead to the object: from the root array, the set, a
  // dictionary value, a dictionary key and `next`.
  EXPECT_EQ(r.skippedClasses, std::vector<std::string>{"Mystery"});
  ASSERT_EQ(r.root.count(), 5u);  // the unknown member is left out of the array
  EXPECT_EQ(r.root.at(0), Value("kept"));
  EXPECT_EQ(r.root.at(1), Value::set({"kept"}));
  // The pairs are "a" with the unknown object, the unknown object with "kept", and "b" with
  // "kept"; the last one is whole and stays.
  EXPECT_EQ(r.root.at(2), Value::dictionary({{"b", "kept"}}));  // entries with it as key or value go
  Ref<Point> p = r.root.at(3).objectAs<Point>();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 3);
  EXPECT_TRUE(p->next.isNil());  // a decoder reads nil and goes on
  EXPECT_EQ(r.root.at(4), Value(7));
}

TEST(KeyedArchive, ArchiverSharesCollectionsAndCountsDepthAlongEveryPath) {
  Value doubling = Value::array({});
  for (int i = 0; i < 12; ++i) doubling = Value::array({doubling, doubling});
  std::optional<Bytes> data = KeyedArchiver::archivedDataWithRootObject(Value::set({doubling}));
  ASSERT_TRUE(data);
  // Twelve doublings give 13 distinct arrays. Stored once each, they stay below 20 entries
  // together with the set, the marker and the classes; written out as a tree they would be 2^13 -
  // 1 = 8191 arrays.
  EXPECT_LT(PropertyList::read(*data)["$objects"].count(), 20u);
  KeyedUnarchiver::Result r = KeyedUnarchiver::unarchiveTopLevelObject(*data);
  ASSERT_EQ(r.status, Status::Decoded) << r.error;
  EXPECT_EQ(r.root, Value::set({doubling}));

  // A chain met first near the top and again deep down: the second path is too deep.
  Value chain = 1;
  for (int i = 0; i < KeyedArchiver::kMaxDepth - 10; ++i) chain = Value::array({chain});
  Value deeper = chain;
  for (int i = 0; i < 20; ++i) deeper = Value::array({deeper});
  std::string error;
  // `chain` is kMaxDepth - 10 arrays deep and fits below the outer array. Inside `deeper` it lies
  // under 20 more, so its end is past the limit. It has been met once by then, so its known depth
  // must be added to that of the current path.
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(Value::array({chain, deeper}), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(Value::array({chain, chain})));

  // So much sharing that an unarchiver would refuse it: refused here.
  for (int i = 12; i < 40; ++i) doubling = Value::array({doubling, doubling});
  // After 40 doublings there are 41 distinct arrays but 2^41 - 1 on a walk along each path, so the
  // unfolded size decides, not the number of entries.
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(doubling, &error));
}

}  // namespace ka
