/*
 * Tests the property list reader and writer in both forms, XML and binary: what they must carry,
 * what they must refuse and the limits they must keep. Valid values are written, read back and
 * compared, while bad or unusual inputs are mostly assembled byte by byte by small helpers that
 * can falsify a single field. A refused read gives a nil value and a refused write an empty
 * optional, with an error text on request, so the tables mark refusal with a nil expected value.
 * The memory test reads in a forked child, because peak memory is a figure of the whole process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/PropertyList.h"
#include "platform/Utf16.h"

using platform::Bytes;
using platform::Date;
using platform::PropertyList;
using platform::Value;
using Format = PropertyList::Format;

namespace {

// Takes a view, so a std::string keeps its NUL bytes, while a bare literal ends at the first one.
// Inputs with a NUL inside are therefore built as strings with an explicit length.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A binary property list put together by hand: the objects' bytes in order, then the
// offset table and trailer. `patch` may damage the trailer fields before they are written.
struct HandBuilt {
  std::vector<std::string> objects;
  // These sizes go into the trailer unchecked, so a test can claim an impossible width. The offset
  // size also sets how many bytes the table really uses; the reference size does not touch the
  // objects.
  uint8_t offsetSize = 1, refSize = 1;
  uint64_t top = 0;
  // Added to the true values when the file is built. With unsigned arithmetic a negative delta
  // subtracts: -3 turns a count of three objects into 0.
  int64_t countDelta = 0, tableDelta = 0, firstOffsetDelta = 0;

  Bytes build() const {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
      // The position is taken before the object is appended. The first object therefore sits at 8,
      // right after the header.
      offsets.push_back(out.size());
      out += o;
    }
    uint64_t table = out.size();
    for (size_t i = 0; i < offsets.size(); ++i) {
      uint64_t off = offsets[i] + (i == 0 ? firstOffsetDelta : 0);
      // Writes the lowest offsetSize bytes, the highest of them first. With one byte, an offset of
      // 256 or more would be cut short, so larger files need a wider setting.
      for (int b = offsetSize - 1; b >= 0; --b) out.push_back(static_cast<char>(off >> (8 * b)));
    }
    // The trailer has 32 bytes: six zeros, the two sizes, then the object count, the index of the
    // top object and the position of the table, eight bytes each.
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize));
    auto put64 = [&](uint64_t v) {
      for (int b = 7; b >= 0; --b) out.push_back(static_cast<char>(v >> (8 * b)));
    };
    put64(objects.size() + countDelta);
    put64(top);
    put64(table + tableDelta);
    return bytesOf(out);
  }
};

// n arrays, each holding the next (or, with `twice`, the next two times); the last is empty.
Bytes nestedArrays(int n, bool twice) {
  HandBuilt h;
  // Four-byte references and offsets leave room for chains of 100,000 objects, whose indexes and
  // positions exceed two bytes.
  h.refSize = 4;
  h.offsetSize = 4;
  for (int i = 0; i < n; ++i) {
    if (i == n - 1) {
      // The upper half of the marker byte, 0xA, means array and the lower half is the number of
      // entries. 0xA0 is thus the empty array that ends the chain.
      h.objects.push_back(std::string(1, '\xA0'));
      continue;
    }
    std::string o(1, twice ? '\xA2' : '\xA1');
    // With two references per array the number of routes doubles at each step: 60 small objects
    // give 2 to the 59th routes to the last one. A reader that followed every route would not come
    // to an end.
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
      uint32_t next = i + 1;
      for (int b = 3; b >= 0; --b) o.push_back(static_cast<char>(next >> (8 * b)));
    }
    h.objects.push_back(o);
  }
  return h.build();
}

std::string nestedXml(int n) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
  for (int i = 0; i < n; ++i) s += "<array>";
  for (int i = 0; i < n; ++i) s += "</array>";
  return s + "</plist>";
}

// Everything both forms carry; `xml` leaves out what only the binary form can (a NUL in a
// text, dates before year 1, fractions of seconds).
Value sampleOfEveryKind(bool xml) {
  // A quarter of a second has an exact binary form, so the binary round trip can be compared for
  // equality.
  double frac = xml ? 0 : 0.25;
  // The smallest 64-bit integer is written as a subtraction because its digits without the sign do
  // not fit a signed type. The text with carriage returns matters for XML: a parser turns them
  // into line feeds unless they were written as character references.
  Value v = Value::dictionary({
      {"small", 7},
      {"negative", -5},
      {"int64Max", int64_t{9223372036854775807}},
      {"int64Min", int64_t(-9223372036854775807 - 1)},
      {"uint64Max", uint64_t{18446744073709551615u}},
      {"real", 0.1},
      {"tiny", -2.5e-300},
      {"negativeZero", -0.0},
      {"smallest", 5e-324},
      {"largest", 1.7976931348623157e308},
      {"third", 1.0 / 3},
      {"infinite", -std::numeric_limits<double>::infinity()},
      {"wholeReal", 3.0},
      {"yes", true},
      {"no", false},
      {"ascii", "plain text"},
      {"unicode", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7 <&>"},
      {"empty", ""},
      {"lineEnds", "a\r\nb\rc\n\td"},
      {"nul", std::string("a\0b", 3)},
      {"data", Value::data(bytesOf(std::string("\0\x01\xFFz", 4)))},
      {"emptyData", Value::data(Bytes{})},
      {"date", Date(725846400.0 + frac)},
      {"firstYear", Date::fromUnix(-62135596800.0)},        // 0001-01-01
      {"lastYear", Date::fromUnix(253402300799.0 + frac)},  // 9999-12-31T23:59:59
      {"distantFuture", Date::distantFuture()},
      {"beforeReference", Date(-3155760000.0)},
      {"list", Value::array({1, "two", Value::array({}), Value::dictionary({{"k", 2.5}})})},
      {"bigUid", PropertyList::uid(uint64_t{1} << 40)},
      {"emptyDict", Value::dictionary({})},
      {"uid", PropertyList::uid(12)},
  });
  // The dictionary is adjusted after it is built: XML cannot hold the text with the NUL, and the
  // distant past, which lies before year 1, is added for the binary form alone.
  if (xml) {
    v.mutableDictionary().erase(Value("nul"));
  } else {
    v.mutableDictionary()[Value("distantPast")] = Date::distantPast();
  }
  return v;
}

TEST(PropertyList, RoundTripsEveryKindInBothForms) {
  for (Format format : {Format::Binary, Format::Xml}) {
    SCOPED_TRACE(format == Format::Binary ? "binary" : "xml");
    Value v = sampleOfEveryKind(format == Format::Xml);  // XML dates carry whole seconds
    std::optional<Bytes> bytes = PropertyList::write(v, format);
    ASSERT_TRUE(bytes);
    Format read = Format::Binary;
    std::string error;
    Value back = PropertyList::read(*bytes, &read, &error);
    EXPECT_EQ(read, format);
    // The lookups by key below make sense only on a dictionary, so a failed read ends the test
    // here with its error text.
    ASSERT_TRUE(back.isDictionary()) << error;
    EXPECT_EQ(back, v);
    // Equality of numbers crosses kinds: check that the kinds came back too.
    EXPECT_EQ(back["wholeReal"].kind(), Value::Kind::Double);
    EXPECT_EQ(back["uint64Max"].kind(), Value::Kind::UInt);
    EXPECT_EQ(back["int64Min"].kind(), Value::Kind::Int);
    EXPECT_EQ(back["yes"].kind(), Value::Kind::Bool);
    EXPECT_EQ(back["date"].kind(), Value::Kind::Date);
    EXPECT_EQ(back["date"].date(), v["date"].date());
    EXPECT_TRUE(PropertyList::isUid(back["uid"]));
    // Ordinary equality treats -0.0 and 0.0 as the same number, so the sign is checked separately.
    EXPECT_TRUE(std::signbit(back["negativeZero"].doubleValue()));
    // Written twice, the same value gives the same bytes.
    EXPECT_EQ(PropertyList::write(back, format), bytes);
  }
}

TEST(PropertyList, WritesTheBinaryLayoutAndReadsForeignXml) {
  // The single object, 0x09 for true, stands at offset 8. The table at 9 holds that one offset,
  // 0x08, and the trailer follows with both sizes 1, a count of 1, top object 0 and table position
  // 9.
  Bytes expected =
      bytesOf(std::string("bplist00\x09\x08\0\0\0\0\0\0\x01\x01", 18) + std::string("\0\0\0\0\0\0\0\x01", 8) +
              std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x09", 8));
  EXPECT_EQ(PropertyList::write(true, Format::Binary), expected);

  // Contains what another program may write: line breaks and tabs between elements, a comment, a
  // document type and base64 split over lines. The inner dictionary whose one key is CF$UID has to
  // come back as a UID, not as a dictionary.
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist>\n<!-- written by hand -->\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>DatabaseVersion</key>\n\t<integer>110</integer>\n"
      "\t<key>Application Version</key>\n\t<string>9.1 &amp; &lt;more&gt;</string>\n"
      "\t<key>flag</key>\n\t<true/>\n"
      "\t<key>when</key>\n\t<date>2024-01-02T03:04:05Z</date>\n"
      "\t<key>blob</key>\n\t<data>\n\tAAEC\n\tAw==\n\t</data>\n"
      "\t<key>ref</key>\n\t<dict><key>CF$UID</key><integer>3</integer></dict>\n"
      "</dict>\n</plist>\n";
  Value v = PropertyList::read(bytesOf(xml));
  ASSERT_TRUE(v.isDictionary());
  EXPECT_EQ(v["DatabaseVersion"], Value(110));
  EXPECT_EQ(v["Application Version"], Value("9.1 & <more>"));
  EXPECT_EQ(v["flag"], Value(true));
  EXPECT_EQ(v["when"].date(), Date::fromUnix(1704164645));
  // The first line of base64, AAEC, decodes to 0, 1, 2 and the second, Aw==, to 3. The blanks
  // between them are skipped.
  EXPECT_EQ(v["blob"].bytes(), (Bytes{0, 1, 2, 3}));
  uint64_t uid = 0;
  EXPECT_TRUE(PropertyList::isUid(v["ref"], &uid));
  EXPECT_EQ(uid, 3u);
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm) {
  // Covers nil, null at the top and inside an array, a set, a plain object and a key that is not
  // text.
  const Value cases[] = {
      Value(),
      Value::null(),
      Value::array({1, Value::null()}),
      Value::set({1, 2}),
      Value(platform::makeRef<platform::Object>()),
      Value::dictionary({{1, "number key"}}),
  };
  for (const Value& v : cases) {
    for (Format format : {Format::Binary, Format::Xml}) {
      std::string error;
      EXPECT_FALSE(PropertyList::write(v, format, &error)) << v.description();
      EXPECT_FALSE(error.empty());
    }
  }
  Value deep = 1;
  // The innermost number counts as a level too. With kMaxDepth arrays around it the value is one
  // level too deep, while the second loop starts at 1, makes one array fewer and lands exactly on
  // the limit.
  for (int i = 0; i < PropertyList::kMaxDepth; ++i) deep = Value::array({deep});
  EXPECT_FALSE(PropertyList::write(deep, Format::Binary));
  Value allowed = 1;
  for (int i = 1; i < PropertyList::kMaxDepth; ++i) allowed = Value::array({allowed});
  for (Format format : {Format::Binary, Format::Xml}) {
    std::optional<Bytes> bytes = PropertyList::write(allowed, format);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(PropertyList::read(*bytes), allowed);
  }
}

TEST(PropertyList, DamagedInputsFailCleanly) {
  // Three small objects at offsets 8, 11 and 13, with the table at 15. The array 0xA2 refers to
  // objects 1 and 2, the text 0x51 has one character, and 0x10 starts a one-byte integer.
  HandBuilt good;  // ["a", 1]
  good.objects = {std::string("\xA2\x01\x02", 3),
                  "\x51"
                  "a",
                  std::string("\x10\x01", 2)};
  // The untouched file has to read first; otherwise the refusals below would say nothing about the
  // damage.
  ASSERT_EQ(PropertyList::read(good.build()), Value::array({"a", 1}));

  // Each change works on a fresh copy, so damage from one row does not carry over into the next.
  auto variant = [&](auto change) {
    HandBuilt h = good;
    change(h);
    return h.build();
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Most binary rows bend one field of the good file. A top index of 3 is one past the last of
  // three objects, and moving the first offset by 7 takes it from 8 to 15, where the table begins.
  // The marker 0xAE claims 14 entries where two are present.
  std::vector<Case> cases = {
      {"empty", {}},
      {"magic only", bytesOf("bplist00")},
      {"unknown version", bytesOf("bplist17" + std::string(40, '\0'))},
      {"offset table beyond the file", variant([](HandBuilt& h) { h.tableDelta = 1000; })},
      {"offset table inside the header", variant([](HandBuilt& h) { h.tableDelta = -100; })},
      {"more objects than the table holds", variant([](HandBuilt& h) { h.countDelta = 1000; })},
      {"no objects", variant([](HandBuilt& h) { h.countDelta = -3; })},
      {"top out of range", variant([](HandBuilt& h) { h.top = 3; })},
      {"offset size 0", variant([](HandBuilt& h) { h.offsetSize = 0; })},
      {"reference size 9", variant([](HandBuilt& h) { h.refSize = 9; })},
      {"object offset in the header", variant([](HandBuilt& h) { h.firstOffsetDelta = -8; })},
      {"object offset in the table", variant([](HandBuilt& h) { h.firstOffsetDelta = 7; })},
      {"reference out of range", variant([](HandBuilt& h) { h.objects[0][2] = 9; })},
      {"array longer than the file", variant([](HandBuilt& h) { h.objects[0][0] = '\xAE'; })},
      {"string longer than the file", variant([](HandBuilt& h) { h.objects[1][0] = '\x5E'; })},
      {"length of a wrong kind", variant([](HandBuilt& h) {
         // The marker 0x5F says that an integer object with the length follows, but 0x51 starts a
         // text instead.
         h.objects[1] =
             "\x5F\x51"
             "a";
       })},
      {"non-ASCII bytes in an ASCII string", variant([](HandBuilt& h) { h.objects[1] = "\x51\xE9"; })},
      {"unknown marker", variant([](HandBuilt& h) { h.objects[2] = "\x70"; })},
      {"32-byte integer", variant([](HandBuilt& h) { h.objects[2] = "\x15" + std::string(32, '\x01'); })},
      {"16-byte integer beyond 64 bits",
       variant([](HandBuilt& h) { h.objects[2] = "\x14" + std::string(16, '\x01'); })},
      {"dictionary with a number key", variant([](HandBuilt& h) { h.objects[0] = std::string("\xD1\x02\x01", 3); })},
      {"array holding itself", variant([](HandBuilt& h) { h.objects[0][1] = 0; })},
      {"nesting 100000 deep", nestedArrays(100000, false)},
      {"shared arrays doubling 60 times", nestedArrays(60, true)},
      {"truncated XML", bytesOf("<?xml version=\"1.0\"?><plist><array><integer>1</integer>")},
      {"XML nesting 100000 deep", bytesOf(nestedXml(100000))},
      {"XML value without a key", bytesOf("<plist><dict><string>a</string></dict></plist>")},
      {"not a property list", bytesOf("\xFF\xD8\xFF\xE0 JFIF image bytes")},
      {"plain text", bytesOf("DatabaseVersion = 110;")},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(PropertyList::read(c.bytes, nullptr, &error).isNil()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Every cut of a valid file fails, and any single damaged byte answers without harm.
  Value small = Value::dictionary({{"a", Value::array({1, -2, "x", 2.5, true})},
                                   {"b", "Caf\xC3\xA9"},
                                   {"d", Date(5.0)},
                                   {"e", Value::data(Bytes{1, 2})},
                                   {"u", PropertyList::uid(300)}});
  Bytes valid = *PropertyList::write(small, Format::Binary);
  // Starts at 0 bytes and stops one short of the full length, so every proper prefix is tried.
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_TRUE(PropertyList::read(std::span(valid.data(), n)).isNil()) << n;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    // The byte is combined by exclusive or: 0x00 leaves it alone, 0x0F and 0x80 change parts of
    // it, and 0xFF flips every bit. Some results are still valid files, so the answer is not
    // compared with anything.
    for (uint8_t x : {0x00, 0x0F, 0x7F, 0x80, 0xFF}) {
      Bytes damaged = valid;
      damaged[i] ^= x;
      PropertyList::read(damaged);
    }
  }
  // The limit itself is allowed in both forms: exactly kMaxDepth nested arrays are read.
  EXPECT_EQ(PropertyList::read(nestedArrays(PropertyList::kMaxDepth, false)).kind(), Value::Kind::Array);
  EXPECT_EQ(PropertyList::read(bytesOf(nestedXml(PropertyList::kMaxDepth))).kind(), Value::Kind::Array);
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack) {
  namespace fs = std::filesystem;
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  fs::path dir = temp.path();
  std::string path = temp.at("a.plist");
  Value v = Value::dictionary({{"k", Value::array({1, 2})}});
  ASSERT_TRUE(PropertyList::writeFile(v, path, Format::Xml));
  ASSERT_TRUE(PropertyList::writeFile(v, path, Format::Binary));  // replaces the file
  // Starts with the other form, so the expectation below shows that the reader has set it.
  Format format = Format::Xml;
  EXPECT_EQ(PropertyList::readFile(path, &format), v);
  EXPECT_EQ(format, Format::Binary);
  // Counts the entries of the folder. A temporary file left behind by either write would make it
  // two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no leftovers
  std::string error;
  EXPECT_TRUE(PropertyList::readFile((dir / "missing.plist").string(), nullptr, &error).isNil());
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(PropertyList::readFile(dir.string()).isNil());  // a folder
  EXPECT_FALSE(PropertyList::writeFile(v, (dir / "no/such/dir.plist").string(), Format::Xml));
}

}  // namespace

namespace {

// One array object of the binary form with 4-byte references.
std::string arrayObject(const std::vector<uint32_t>& refs) {
  std::string o;
  // Up to 14 entries fit into the marker byte itself. From 15 on the low half is 0xF and an
  // integer object follows, here 0x12 with four bytes: three references start with A3, fifteen
  // with AF 12 00 00 00 0F.
  if (refs.size() < 15) {
    o.push_back(static_cast<char>(0xA0 | refs.size()));
  } else {
    o += "\xAF\x12";
    for (int b = 3; b >= 0; --b) o.push_back(static_cast<char>(refs.size() >> (8 * b)));
  }
  for (uint32_t r : refs) {
    for (int b = 3; b >= 0; --b) o.push_back(static_cast<char>(r >> (8 * b)));
  }
  return o;
}

// A chain of n arrays, each holding the next, the last empty; the top array reaches into
// it every `step` links, the far end first. A reader that counted only the objects it
// decodes afresh would never see more than `step` levels at a time.
Bytes sharedChain(uint32_t n, uint32_t step) {
  HandBuilt h;
  h.refSize = 4;
  h.offsetSize = 4;
  std::vector<uint32_t> entries;
  // Collects the entry points from the far end. With n = 10 and step = 4 this gives 7 and 3, then
  // 1 is added: link 7 decodes links 7 to 10, link 3 stops where link 7 was already decoded, and
  // link 1 adds the rest.
  for (uint32_t k = n; k > step; k -= step) entries.push_back(k - step + 1);
  entries.push_back(1);
  // The top array is object 0, so link k of the chain has index k, and k + 1 is its successor.
  h.objects.push_back(arrayObject(entries));
  for (uint32_t k = 1; k <= n; ++k)
    h.objects.push_back(arrayObject(k < n ? std::vector<uint32_t>{k + 1} : std::vector<uint32_t>{}));
  return h.build();
}

// The trailer fields of a binary property list.
struct Trailer {
  unsigned offsetSize, refSize;
  uint64_t count, tableAt;
};
Trailer trailerOf(const Bytes& b) {
  // The trailer is the last 32 bytes, so the input must be at least that long; the callers pass
  // files that the writer has produced.
  const uint8_t* t = b.data() + b.size() - 32;
  auto be = [](const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
  };
  // The sizes are bytes 6 and 7, the count starts at 8 and the table position at 24. The index of
  // the top object, at 16, is passed over.
  return {t[6], t[7], be(t + 8), be(t + 24)};
}

TEST(PropertyList, HostileBinaryShapesAreRefusedOrReadRight) {
  struct Case {
    const char* name;
    Bytes bytes;
    Value expected;  // nil: refused
  };
  // Wraps a single object into a complete file, where it is object 0 and therefore also the top.
  auto one = [](std::string object) {
    HandBuilt h;
    h.objects = {std::move(object)};
    return h.build();
  };
  // The low half of a UID marker is its length minus one, so 0x82 is followed by three bytes and
  // 0x87 by eight. The lone surrogate 0xD800 becomes the replacement character instead of failing.
  // The chain of kMaxDepth links is one too deep because the top array adds a level.
  const Case cases[] = {
      {"shared chain 2,000 deep", sharedChain(2000, 500), Value()},
      {"shared chain 200,000 deep", sharedChain(200000, 500), Value()},
      {"shared chain one past the limit", sharedChain(PropertyList::kMaxDepth, 100), Value()},
      {"shared arrays doubling 60 times", nestedArrays(60, true), Value()},
      {"null", one(std::string(1, '\0')), Value::null()},
      {"lone surrogate", one(std::string("\x61\xD8\x00", 3)), Value("\xEF\xBF\xBD")},
      {"UID of one byte", one("\x80\x05"), PropertyList::uid(5)},
      {"UID of three bytes", one("\x82\x01\x02\x03"), PropertyList::uid(0x010203)},
      {"UID of eight bytes", one("\x87" + std::string(8, '\xFF')), PropertyList::uid(~uint64_t{0})},
      {"float", one(std::string("\x22\x3F\xC0\x00\x00", 5)), Value(1.5)},
  };
  for (const Case& c : cases) {
    std::string error;
    Value v = PropertyList::read(c.bytes, nullptr, &error);
    if (c.expected.isNil()) {
      EXPECT_TRUE(v.isNil()) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(v, c.expected) << c.name << ": " << error;
    // Equal numbers of different kinds compare as equal, so the kind is checked on its own.
    EXPECT_EQ(v.kind(), c.expected.kind()) << c.name;
    if (PropertyList::isUid(c.expected)) {  // every UID the reader takes is written back as one
      std::optional<Bytes> again = PropertyList::write(v, Format::Binary);
      ASSERT_TRUE(again) << c.name;
      // The first object follows the eight header bytes, and an upper half of 8 in its marker
      // means a UID.
      EXPECT_EQ((*again)[8] >> 4, 0x8) << c.name;
      EXPECT_EQ(PropertyList::read(*again), c.expected) << c.name;
    }
  }
  // At the limit (the top adds a level), the chain reads.
  Value deepest = PropertyList::read(sharedChain(PropertyList::kMaxDepth - 1, 100));
  // A chain of kMaxDepth - 1 links plus the top array makes kMaxDepth levels, although the entry
  // points lead into the chain at many places.
  EXPECT_EQ(deepest.depth(), static_cast<uint64_t>(PropertyList::kMaxDepth));
}

// The peak resident memory of this process, in kB (VmHWM of /proc/self/status).
long peakResidentKb() {
  // Returns -1 when the file cannot be opened or has no such line, so a caller can tell a missing
  // figure from a real one.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

TEST(PropertyList, MemoryFollowsTheObjectsReachedNotTheTrailer) {
  // 8 million one-byte offsets, every one naming the same object.
  constexpr uint64_t kCount = 8u << 20;
  // The one object is the byte 0x09 at offset 8, and all table entries hold 8. The file is
  // perfectly valid; its trailer just claims over eight million objects.
  std::string file = "bplist00\x09";
  file.append(kCount, '\x08');
  file.append(6, '\0');
  file += "\x01\x01";
  // The last three trailer fields: the count, the top index 0, and 9 as the position of the table,
  // right behind the object.
  for (uint64_t v : {kCount, uint64_t{0}, uint64_t{9}}) {
    for (int b = 7; b >= 0; --b) file.push_back(static_cast<char>(v >> (8 * b)));
  }
  Bytes bytes = bytesOf(file);
  // Gives back the second copy of the 8 MB before the fork, so the child does not start with it.
  file.clear();
  file.shrink_to_fit();
  // The child reads the file by itself, so peaks reached by earlier tests in the parent can be
  // reset for it and its own growth measured.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reset the peak to what the child holds now, where the kernel allows it.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    long before = peakResidentKb();
    Value v = PropertyList::read(bytes);
    long rise = peakResidentKb() - before;
    // _exit ends the child without running exit handlers or flushing output buffers inherited from
    // the parent. The limit of 64 MB equals 8 bytes for each of the 8,388,608 claimed objects, so
    // even one pointer per table entry would reach it.
    _exit(before > 0 && v == Value(true) ? (rise < 64 * 1024 ? 0 : 2) : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that crashed or was killed has no exit status, which ends the test before the status
  // is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not read; 2: the peak rose by 64 MB or more";
}

TEST(PropertyList, BinaryWidthsHoldTheCountAndTheTablePosition) {
  // References: as wide as the object count needs (255 objects fit one byte, 256 do not).
  for (int n : {254, 255, 256, 257, 65535, 65536, 65537}) {
    platform::ValueArray items;
    // The numbers differ so that they are stored as separate objects. Together with the array that
    // makes n objects.
    for (int i = 1; i < n; ++i) items.emplace_back(i + 1000);  // n - 1 distinct scalars
    std::optional<Bytes> b = PropertyList::write(Value::array(std::move(items)), Format::Binary);
    ASSERT_TRUE(b);
    Trailer t = trailerOf(*b);
    EXPECT_EQ(t.count, static_cast<uint64_t>(n));
    // The width goes from two bytes straight to four: 65535 objects still use two, and 65536
    // already use four.
    EXPECT_EQ(t.refSize, n < 256 ? 1u : n < 65536 ? 2u : 4u) << n;
    EXPECT_EQ(PropertyList::read(*b).count(), static_cast<size_t>(n - 1));
  }
  // Offsets: as wide as the table's own position (a single data object puts it at 11 + size
  // below 256 bytes, at 12 + size from there).
  for (size_t size : {244u, 245u, 246u, 65523u, 65524u, 65525u}) {
    Value data = Value::data(Bytes(size, 7));
    std::optional<Bytes> b = PropertyList::write(data, Format::Binary);
    ASSERT_TRUE(b);
    Trailer t = trailerOf(*b);
    // With 244 bytes of data the table stands at 255 and one-byte offsets do. With 245 it stands
    // at 256, which needs two. At the upper edge, 65523 bytes put it at 65535 and 65524 at 65536,
    // where the width becomes four.
    EXPECT_EQ(t.offsetSize, t.tableAt < 256 ? 1u : t.tableAt < 65536 ? 2u : 4u) << size;
    EXPECT_EQ(PropertyList::read(*b), data);
  }
}

TEST(PropertyList, SharedCollectionsAreWrittenOnce) {
  Value shared = Value::array({1, 2, "x", Value::dictionary({{"k", 3}})});
  // All 1000 entries are copies of one value that refer to the same array, which is what lets the
  // writer store it once.
  Value v = Value::array(platform::ValueArray(1000, shared));
  std::optional<Bytes> b = PropertyList::write(v, Format::Binary);
  ASSERT_TRUE(b);
  EXPECT_EQ(trailerOf(*b).count, 8u);  // the top, the shared array, its dictionary, 5 scalars
  Value back = PropertyList::read(*b);
  EXPECT_EQ(back, v);
  // Compares addresses, not contents: the reader too builds the array once and uses it for every
  // reference.
  EXPECT_EQ(back.at(0).arrayIf(), back.at(999).arrayIf());
  // A value that shares so much that a reader would refuse it is not written.
  Value doubling = Value::array({});
  // Every pass uses the previous array twice, so 41 arrays in memory stand for 2 to the 40th
  // routes. Writing this out in full would not end, so the writer has to notice it beforehand.
  for (int i = 0; i < 40; ++i) doubling = Value::array({doubling, doubling});
  std::string error;
  EXPECT_FALSE(PropertyList::write(doubling, Format::Binary, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(PropertyList::write(doubling, Format::Xml));
}

// Adds the declaration and the root element around the body, so a table row shows just the part it
// is about.
std::string xmlDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

TEST(PropertyList, XmlIsReadStrictly) {
  struct Case {
    const char* name;
    std::string xml;
    Value expected;  // nil: refused
  };
  // Builds one XML comment out of 7000 blanks and 1000 opening array tags; 7 is the length of such
  // a tag. None of these tags is an element, so the row that uses it has to read as a shallow
  // document.
  const std::string deepInComments = "<!--" + std::string(1000 * 7, ' ') + [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "<array>";
    return s;
  }() + "-->";
  // Limits are tried from both sides: 18446744073709551615 is read, while one more is refused
  // instead of wrapping or turning into a real. An external document type is accepted but not
  // relied on, so an entity that it might define still counts as undeclared. Declarations inside
  // the document are refused outright.
  const Case cases[] = {
      // Integers: decimal only, within 64 bits.
      {"leading zeros", xmlDocument("<integer>0123</integer>"), Value(123)},
      {"signs and blanks", xmlDocument("<array><integer> -42 </integer><integer>+7</integer></array>"),
       Value::array({-42, 7})},
      {"int64 minimum", xmlDocument("<integer>-9223372036854775808</integer>"),
       Value(std::numeric_limits<int64_t>::min())},
      {"uint64 maximum", xmlDocument("<integer>18446744073709551615</integer>"),
       Value(std::numeric_limits<uint64_t>::max())},
      {"beyond uint64", xmlDocument("<integer>18446744073709551616</integer>"), Value()},
      {"below int64", xmlDocument("<integer>-9223372036854775809</integer>"), Value()},
      {"hexadecimal", xmlDocument("<integer>0x1F</integer>"), Value()},
      {"fraction in an integer", xmlDocument("<integer>1.5</integer>"), Value()},
      {"empty integer", xmlDocument("<integer/>"), Value()},
      // Reals.
      {"real forms",
       xmlDocument("<array><real>1.5e3</real><real>-.25</real><real>+2</real><real>-infinity</real></array>"),
       Value::array({1500.0, -0.25, 2.0, -std::numeric_limits<double>::infinity()})},
      {"real with junk", xmlDocument("<real>1.5x</real>"), Value()},
      {"hexadecimal real", xmlDocument("<real>0x1p3</real>"), Value()},
      {"real out of range", xmlDocument("<real>1e999</real>"), Value()},
      {"empty real", xmlDocument("<real></real>"), Value()},
      // Dates.
      {"leap day", xmlDocument("<date>2024-02-29T12:00:00Z</date>"), Value(Date::fromUnix(1709208000))},
      {"first moment", xmlDocument("<date>0001-01-01T00:00:00Z</date>"), Value(Date::fromUnix(-62135596800.0))},
      {"month 13", xmlDocument("<date>2024-13-01T00:00:00Z</date>"), Value()},
      {"February 30", xmlDocument("<date>2023-02-29T00:00:00Z</date>"), Value()},
      {"hour 24", xmlDocument("<date>2024-01-01T24:00:00Z</date>"), Value()},
      {"year 0", xmlDocument("<date>0000-12-30T00:00:00Z</date>"), Value()},
      {"date without time", xmlDocument("<date>2024-01-01</date>"), Value()},
      {"date without zone", xmlDocument("<date>2024-01-01T00:00:00</date>"), Value()},
      {"bad date", xmlDocument("<date>yesterday</date>"), Value()},
      // Data.
      {"data with blanks, unpadded", xmlDocument("<data>\n AAEC\n Aw\n</data>"), Value::data(Bytes{0, 1, 2, 3})},
      {"bad base64", xmlDocument("<data>AA*C</data>"), Value()},
      {"lone base64 digit", xmlDocument("<data>AAECA</data>"), Value()},
      // Structure.
      {"a key in an array", xmlDocument("<array><key>a</key></array>"), Value()},
      {"a key as the document", "<key>DatabaseVersion</key>", Value()},
      {"a key in the plist", xmlDocument("<key>a</key>"), Value()},
      {"a key without a value", xmlDocument("<dict><key>a</key></dict>"), Value()},
      {"two keys in a row", xmlDocument("<dict><key>a</key><key>b</key><true/></dict>"), Value()},
      {"a value without a key", xmlDocument("<dict><string>a</string></dict>"), Value()},
      {"duplicate keys: the last holds", xmlDocument("<dict><key>a</key><true/><key>a</key><false/></dict>"),
       Value::dictionary({{"a", false}})},
      {"two values", xmlDocument("<true/><false/>"), Value()},
      {"empty plist", xmlDocument(""), Value()},
      {"no end", "<plist><array><integer>1</integer></array>", Value()},
      {"junk after the end", xmlDocument("<true/>") + "x", Value()},
      {"second plist", xmlDocument("<true/>") + "<plist><true/></plist>", Value()},
      {"instruction after the end", xmlDocument("<true/>") + "<?later?>", Value()},
      {"comment after the end", xmlDocument("<true/>") + "<!-- written by hand -->\n", Value(true)},
      {"bare value", "<array><true/></array>", Value::array({true})},
      {"unknown element", xmlDocument("<number>1</number>"), Value()},
      {"text between elements", xmlDocument("<array>x<true/></array>"), Value()},
      {"element in a string", xmlDocument("<string>a<true/></string>"), Value()},
      {"text in a boolean", xmlDocument("<true>yes</true>"), Value()},
      {"plist in a value", xmlDocument("<array><plist/></array>"), Value()},
      // Nesting: elements count, not tags inside comments or CDATA.
      {"deep in comments and CDATA",
       xmlDocument("<array>" + deepInComments + "<string><![CDATA[<array><array>]]></string></array>"),
       Value::array({"<array><array>"})},
      {"100,000 deep", nestedXml(100000), Value()},
      // Declarations.
      {"internal subset", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>",
       Value()},
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<plist><string>&b;&b;</string></plist>",
       Value()},
      {"undeclared entity", xmlDocument("<string>&nbsp;</string>"), Value()},
      {"undeclared entity with an outside type definition",
       "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"plist.dtd\"><plist><string>a&nbsp;b</string></plist>", Value()},
      {"outside type definition", "<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"plist.dtd\"><plist><true/></plist>",
       Value(true)},
      {"character references", xmlDocument("<string>&#x1F4F7;&#13;&amp;&lt;</string>"), Value("\xF0\x9F\x93\xB7\r&<")},
      {"NUL by reference", xmlDocument("<string>&#0;</string>"), Value()},
  };
  for (const Case& c : cases) {
    std::string error;
    Value v = PropertyList::read(bytesOf(c.xml), nullptr, &error);
    // Nil is free to mean refusal because no successful read in this table gives nil.
    if (c.expected.isNil()) {
      EXPECT_TRUE(v.isNil()) << c.name << ": " << v.description();
      EXPECT_FALSE(error.empty()) << c.name;
    } else {
      EXPECT_EQ(v, c.expected) << c.name << ": " << error;
    }
  }
  // Kept out of the table because NaN is not equal to itself, so the comparison there would fail
  // even for a correct result.
  Value nan = PropertyList::read(bytesOf(xmlDocument("<real>nan</real>")));
  EXPECT_TRUE(std::isnan(nan.doubleValue()));
}

// The text as UTF-16 bytes, with or without a byte-order mark.
Bytes utf16(const std::string& text, bool bigEndian, bool mark) {
  std::u16string units = platform::utf8ToUtf16(text);
  // The mark goes in as an ordinary unit, so the loop below writes it in the chosen order: FE FF
  // for big-endian, FF FE for little-endian.
  if (mark) units.insert(units.begin(), u'\xFEFF');
  Bytes out;
  for (char16_t u : units) {
    // Shifting splits the unit by value, so the bytes come out the same whatever the byte order of
    // the machine.
    uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

TEST(PropertyList, XmlHonoursTheDeclaredEncoding) {
  // One character takes two bytes in UTF-8 and the other a surrogate pair in UTF-16, so a reader
  // that mistook the encoding could not produce the expected text.
  const std::string body = "<plist version=\"1.0\"><string>Caf\xC3\xA9 \xF0\x9F\x93\xB7</string></plist>";
  const Value expected("Caf\xC3\xA9 \xF0\x9F\x93\xB7");
  const std::string utf16Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // Each text is encoded just as its declaration says. The last two rows have no mark, so the
  // reader must find the byte order from the bytes and the declared name.
  const std::pair<const char*, Bytes> cases[] = {
      {"UTF-8", bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body)},
      {"UTF-8 with a byte-order mark", bytesOf("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body)},
      {"UTF-16LE with a mark", utf16(utf16Decl + body, false, true)},
      {"UTF-16BE with a mark", utf16(utf16Decl + body, true, true)},
      {"UTF-16LE declared, no mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + body, false, false)},
      {"UTF-16BE declared, no mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>" + body, true, false)},
  };
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_EQ(PropertyList::read(bytes, nullptr, &error), expected) << name << ": " << error;
  }
  // An encoding the reader does not know is refused, not guessed.
  EXPECT_TRUE(PropertyList::read(bytesOf("<?xml version=\"1.0\" encoding=\"EBCDIC-XY\"?>" + body)).isNil());
}

TEST(PropertyList, XmlReadingIsLinear) {
  // 15 MB of references: sized so that a reader quadratic in them would run for hours.
  std::string text;
  // 3,145,728 references of five characters each make about 15 MB, and each of them decodes to a
  // single character.
  for (int i = 0; i < (3 << 20); ++i) text += "&amp;";
  Value v = PropertyList::read(bytesOf(xmlDocument("<string>" + text + "</string>")));
  EXPECT_EQ(v.text().size(), size_t{3} << 20);
  // Finds the first character that is not an ampersand; with the length checked above, none means
  // that every reference was decoded.
  EXPECT_EQ(v.text().find_first_not_of('&'), std::string::npos);
}

TEST(PropertyList, XmlWriterRefusesWhatNoReaderTakes) {
  // U+FFFF, here as its three UTF-8 bytes, is not a character in XML. The date for year 10000 is
  // one second past 9999-12-31T23:59:59, the last moment that a four-digit year can hold.
  const std::pair<const char*, Value> refused[] = {
      {"NUL in a text", Value(std::string("a\0b", 3))},
      {"control character", Value("bell\x07")},
      {"escape character in a key", Value::dictionary({{"a\x1B", 1}})},
      {"not UTF-8", Value("caf\xE9")},
      {"a non-character", Value("\xEF\xBF\xBF")},
      {"year 0", Value(Date::distantPast())},
      {"year 10000", Value(Date::fromUnix(253402300800.0))},
      {"NaN date", Value(Date(std::numeric_limits<double>::quiet_NaN()))},
      {"infinite date", Value(Date(std::numeric_limits<double>::infinity()))},
  };
  TempDir temp;
  for (const auto& [name, v] : refused) {
    std::string error;
    // The bad value comes after a good one inside an array, so the writer has already accepted
    // something and must still fail as a whole.
    EXPECT_FALSE(PropertyList::write(Value::array({1, v}), Format::Xml, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_FALSE(PropertyList::writeFile(v, temp.at("refused.plist"), Format::Xml)) << name;
    // A refused value must not leave an empty or half-written file at the target.
    EXPECT_FALSE(std::filesystem::exists(temp.at("refused.plist"))) << name;
    EXPECT_TRUE(PropertyList::write(v, Format::Binary)) << name;  // the binary form carries it
  }
  // Doubles as their shortest text, which reads back to the same bits.
  const double doubles[] = {0.1, -0.0, 5e-324, 1.7976931348623157e308, 1.0 / 3, 1e16, 123456789.125, -2.5e-300};
  for (double d : doubles) {
    std::optional<Bytes> b = PropertyList::write(d, Format::Xml);
    ASSERT_TRUE(b);
    char shortest[64];
    // Without a format or precision, to_chars gives the shortest digits that read back to the same
    // double. It writes no terminator, so the text is cut at the returned end pointer.
    std::string text(shortest, std::to_chars(shortest, shortest + sizeof shortest, d).ptr);
    EXPECT_NE(std::string(b->begin(), b->end()).find("<real>" + text + "</real>"), std::string::npos) << text;
    Value back = PropertyList::read(*b);
    EXPECT_EQ(std::bit_cast<uint64_t>(back.doubleValue()), std::bit_cast<uint64_t>(d)) << text;
  }
  // A date keeps its whole seconds, rounded down, also before the reference date.
  Value early = PropertyList::read(*PropertyList::write(Date::fromUnix(-0.5), Format::Xml));
  EXPECT_EQ(early.date(), Date::fromUnix(-1));
  // Every cut of a written file fails to read.
  Bytes valid = *PropertyList::write(sampleOfEveryKind(true), Format::Xml);
  // The bound leaves out the cut that loses just the last byte, after which a document may still
  // be complete. Steps of 7 spread the cuts over the file without parsing it once per byte.
  for (size_t n = 0; n + 1 < valid.size(); n += 7) {
    EXPECT_TRUE(PropertyList::read(std::span(valid.data(), n)).isNil()) << n;
  }
}

}  // namespace
