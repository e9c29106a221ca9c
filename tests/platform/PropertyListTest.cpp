#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/PropertyList.h"

using platform::Bytes;
using platform::Date;
using platform::PropertyList;
using platform::Value;
using Format = PropertyList::Format;

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A binary property list put together by hand: the objects' bytes in order, then the
// offset table and trailer. `patch` may damage the trailer fields before they are written.
struct HandBuilt {
  std::vector<std::string> objects;
  uint8_t offsetSize = 1, refSize = 1;
  uint64_t top = 0;
  int64_t countDelta = 0, tableDelta = 0, firstOffsetDelta = 0;

  Bytes build() const {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string& o : objects) {
      offsets.push_back(out.size());
      out += o;
    }
    uint64_t table = out.size();
    for (size_t i = 0; i < offsets.size(); ++i) {
      uint64_t off = offsets[i] + (i == 0 ? firstOffsetDelta : 0);
      for (int b = offsetSize - 1; b >= 0; --b) out.push_back(static_cast<char>(off >> (8 * b)));
    }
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
  h.refSize = 4;
  h.offsetSize = 4;
  for (int i = 0; i < n; ++i) {
    if (i == n - 1) {
      h.objects.push_back(std::string(1, '\xA0'));
      continue;
    }
    std::string o(1, twice ? '\xA2' : '\xA1');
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

Value sampleOfEveryKind(bool wholeSecondDates) {
  double frac = wholeSecondDates ? 0 : 0.25;
  return Value::dictionary({
      {"small", 7},
      {"negative", -5},
      {"int64Max", int64_t{9223372036854775807}},
      {"int64Min", int64_t(-9223372036854775807 - 1)},
      {"uint64Max", uint64_t{18446744073709551615u}},
      {"real", 0.1},
      {"tiny", -2.5e-300},
      {"wholeReal", 3.0},
      {"yes", true},
      {"no", false},
      {"ascii", "plain text"},
      {"unicode", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7 <&>"},
      {"empty", ""},
      {"data", Value::data(bytesOf(std::string("\0\x01\xFFz", 4)))},
      {"emptyData", Value::data(Bytes{})},
      {"date", Date(725846400.0 + frac)},
      {"distantPast", Date::distantPast()},
      {"distantFuture", Date::distantFuture()},
      {"beforeReference", Date(-3155760000.0)},
      {"list", Value::array({1, "two", Value::array({}), Value::dictionary({{"k", 2.5}})})},
      {"emptyDict", Value::dictionary({})},
      {"uid", PropertyList::uid(12)},
  });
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
    // Written twice, the same value gives the same bytes.
    EXPECT_EQ(PropertyList::write(back, format), bytes);
  }
}

TEST(PropertyList, WritesTheBinaryLayoutAndReadsForeignXml) {
  Bytes expected =
      bytesOf(std::string("bplist00\x09\x08\0\0\0\0\0\0\x01\x01", 18) + std::string("\0\0\0\0\0\0\0\x01", 8) +
              std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x09", 8));
  EXPECT_EQ(PropertyList::write(true, Format::Binary), expected);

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
  EXPECT_EQ(v["blob"].bytes(), (Bytes{0, 1, 2, 3}));
  uint64_t uid = 0;
  EXPECT_TRUE(PropertyList::isUid(v["ref"], &uid));
  EXPECT_EQ(uid, 3u);
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm) {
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
  HandBuilt good;  // ["a", 1]
  good.objects = {std::string("\xA2\x01\x02", 3),
                  "\x51"
                  "a",
                  std::string("\x10\x01", 2)};
  ASSERT_EQ(PropertyList::read(good.build()), Value::array({"a", 1}));

  auto variant = [&](auto change) {
    HandBuilt h = good;
    change(h);
    return h.build();
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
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
         h.objects[1] =
             "\x5F\x51"
             "a";
       })},
      {"non-ASCII bytes in an ASCII string", variant([](HandBuilt& h) { h.objects[1] = "\x51\xE9"; })},
      {"unknown marker", variant([](HandBuilt& h) { h.objects[2] = "\x70"; })},
      {"null marker", variant([](HandBuilt& h) { h.objects[2] = std::string(1, '\0'); })},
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
  for (size_t n = 0; n < valid.size(); ++n) {
    EXPECT_TRUE(PropertyList::read(std::span(valid.data(), n)).isNil()) << n;
  }
  for (size_t i = 0; i < valid.size(); ++i) {
    for (uint8_t x : {0x00, 0x0F, 0x7F, 0x80, 0xFF}) {
      Bytes damaged = valid;
      damaged[i] ^= x;
      PropertyList::read(damaged);
    }
  }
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
  Format format = Format::Xml;
  EXPECT_EQ(PropertyList::readFile(path, &format), v);
  EXPECT_EQ(format, Format::Binary);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no leftovers
  std::string error;
  EXPECT_TRUE(PropertyList::readFile((dir / "missing.plist").string(), nullptr, &error).isNil());
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(PropertyList::readFile(dir.string()).isNil());  // a folder
  EXPECT_FALSE(PropertyList::writeFile(v, (dir / "no/such/dir.plist").string(), Format::Xml));
}

}  // namespace
