// Property lists against Python's plistlib (tests/platform/plist_interop.py): the values it
// writes read right in both forms and come back to it unchanged through our writers, and
// values we generate come back to us unchanged through it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "TempDir.h"
#include "platform/PropertyList.h"
#include "platform/Utf16.h"

using platform::Bytes;
using platform::Date;
using platform::PropertyList;
using platform::Value;
using platform::ValueArray;
using Format = PropertyList::Format;

namespace {

// The environment variable wins when it is set. Otherwise the script is looked for beside this
// source file, which works only while the path recorded at compile time can still be reached from
// the current folder.
std::string script() {
  if (const char* root = std::getenv("QUILLAN_SOURCE_DIR"))
    return std::string(root) + "/tests/platform/plist_interop.py";
  return (std::filesystem::path(__FILE__).parent_path() / "plist_interop.py").string();
}

// Runs the script; its complaints go to the test's output.
int python(const std::string& command, const std::string& folder) {
  // The single quotes keep a path that contains spaces together as one word for the shell that
  // system() starts.
  std::string line = "python3 '" + script() + "' " + command + " '" + folder + "'";
  int status = std::system(line.c_str());
  // Gives the exit status of the script, or -1 if it did not exit normally, so the callers need to
  // compare with 0 alone.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first difference between two values, kinds included (an integer is not a real nor a
// boolean; -0.0 is not 0.0); empty when there is none.
std::string difference(const Value& a, const Value& b, const std::string& where = "value") {
  // Signed and unsigned integers count as one kind: 255 held as Int matches 255 held as UInt, and
  // the values themselves are compared further down. Every other change of kind is reported.
  auto category = [](const Value& v) { return v.kind() == Value::Kind::UInt ? Value::Kind::Int : v.kind(); };
  if (category(a) != category(b)) return where + ": " + a.description() + " against " + b.description();
  switch (a.kind()) {
    case Value::Kind::Double:
      // Comparing bits tells -0.0 from 0.0, which the ordinary comparison calls equal.
      if (std::bit_cast<uint64_t>(a.doubleValue()) != std::bit_cast<uint64_t>(b.doubleValue())) {
        return where + ": " + a.stringValue() + " against " + b.stringValue();
      }
      return {};
    case Value::Kind::Array:
      if (a.count() != b.count())
        return where + ": " + std::to_string(a.count()) + " against " + std::to_string(b.count());
      // The index is added to the location on the way down, so a mismatch deep inside names its
      // place, such as "value[2][0]".
      for (size_t i = 0; i < a.count(); ++i) {
        std::string d = difference(a.at(i), b.at(i), where + "[" + std::to_string(i) + "]");
        if (!d.empty()) return d;
      }
      return {};
    case Value::Kind::Dictionary:
      if (a.count() != b.count())
        return where + ": " + std::to_string(a.count()) + " keys against " + std::to_string(b.count());
      // The counts are equal at this point, so going through the keys of one side is enough to
      // cover both.
      for (const auto& [k, v] : a.dictionaryValue()) {
        std::string d = difference(v, b[k], where + "[" + k.text() + "]");
        if (!d.empty()) return d;
      }
      return {};
    default:
      return a == b ? std::string() : where + ": " + a.description() + " against " + b.description();
  }
}

// Values of every kind: 64-bit edges, texts of every plane (none XML cannot carry, no
// carriage return, which plistlib's XML writer turns into a line feed), dates across the
// years 0001-9999 in whole seconds, UIDs, deep and wide containers.
class Generator {
 public:
  // A fixed seed gives the same values in every run, so a failing file number can be tracked down
  // again.
  explicit Generator(uint64_t seed) : rng_(seed) {}

  Value leaf() {
    // Seven draws pick a kind of their own; the eighth falls to the default and gives an empty
    // text.
    switch (pick(8)) {
      case 0: {
        const Value edges[] = {0,
                               1,
                               -1,
                               std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min(),
                               std::numeric_limits<uint64_t>::max(),
                               uint64_t{1} << 63,
                               255,
                               256,
                               65536};
        // Two times out of three an edge value, otherwise 64 random bits taken as a signed number.
        return pick(3) ? edges[pick(std::size(edges))] : Value(static_cast<int64_t>(rng_()));
      }
      case 1: {
        // No 0.0: plistlib's binary writer takes it and -0.0 for one value.
        const double edges[] = {-0.0,
                                5e-324,
                                1.7976931348623157e308,
                                0.1,
                                1.0 / 3,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
        // Any pattern of 64 bits is taken as a double, which reaches very small and very large
        // magnitudes alike. Patterns that happen to be NaN are replaced by an edge value.
        double d = std::bit_cast<double>(rng_());
        return pick(2) || std::isnan(d) ? Value(edges[pick(std::size(edges))]) : Value(d);
      }
      case 2:
        return Value(pick(2) == 1);
      case 3:
        return text(pick(30));
      case 4: {
        Bytes b(pick(200));
        for (auto& x : b) x = static_cast<uint8_t>(rng_());
        return Value::data(std::move(b));
      }
      case 5: {
        constexpr int64_t first = -62135596800, last = 253402300799;  // years 0001 and 9999
        // The remainder is added to the first second of the year 0001, so the result stays within
        // the range. All these whole numbers are far below 2 to the 53rd, so the conversion to
        // double loses nothing.
        return Value(Date::fromUnix(static_cast<double>(first + static_cast<int64_t>(rng_() % (last - first)))));
      }
      case 6:
        // Half of the UIDs lie below 300, on both sides of the one-byte limit. The others are
        // shifted by 0 to 63 bits, which spreads them over all widths.
        return PropertyList::uid(pick(2) ? pick(300) : rng_() >> pick(64));
      default:
        return Value("");
    }
  }

  // The depth falls by one with every level and forces a leaf at 0, so the recursion ends. Above
  // that, three draws in ten are leaves as well, and a container gets 0 to 5 entries.
  Value tree(int depth) {
    if (depth == 0 || pick(10) < 3) return leaf();
    size_t n = pick(6);
    if (pick(2)) {
      ValueArray items;
      for (size_t i = 0; i < n; ++i) items.push_back(tree(depth - 1));
      return Value::array(std::move(items));
    }
    platform::ValueDictionary d;
    // Short random keys may repeat, and the later value then replaces the earlier one, so the
    // dictionary can end up with fewer than n entries.
    for (size_t i = 0; i < n; ++i) d[text(pick(10))] = tree(depth - 1);
    return Value::dictionary(std::move(d));
  }

  // The length counts UTF-16 units, not characters. A character beyond 0xFFFF adds two, so the
  // result can be one unit longer than asked for.
  Value text(size_t n) {
    std::u16string units;
    while (units.size() < n) {
      char32_t c = 0;
      switch (pick(5)) {
        case 0:
          c = 0x20 + static_cast<char32_t>(pick(0x5F));
          break;
        case 1:
          // Runs from 0xA0 to 0xD7FF and stops just before the surrogates, which are not
          // characters by themselves.
          c = 0xA0 + static_cast<char32_t>(pick(0xD800 - 0xA0));
          break;
        case 2:
          // Runs from 0xE000 to 0xFFFD, leaving out 0xFFFE and 0xFFFF, which XML does not allow.
          c = 0xE000 + static_cast<char32_t>(pick(0xFFFE - 0xE000));
          break;
        case 3:
          c = 0x10000 + static_cast<char32_t>(pick(0x100000));
          break;
        default:
          c = U"\t\n<>&"[pick(5)];
      }
      if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
      } else {
        // Splits the character into a surrogate pair. For 0x1F4F7 the rest after subtracting
        // 0x10000 is 0xF4F7: its upper part 0x3D gives 0xD83D and its low ten bits 0x0F7 give
        // 0xDCF7.
        units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      }
    }
    return Value(platform::utf16ToUtf8(units));
  }

 private:
  // The argument must not be 0. A plain remainder gives the same numbers with every standard
  // library, which the standard distributions do not promise.
  uint64_t pick(uint64_t n) { return rng_() % n; }
  std::mt19937_64 rng_;
};

// Returns the same list in every run. The position in it becomes the number in the file names, so
// it ties a written file to the value it is compared with later.
std::vector<Value> ourValues() {
  Generator g(52);
  std::vector<Value> out;
  Value deep = "bottom";
  // Each pass wraps the value once more, which makes 300 nested arrays around one text.
  for (int i = 0; i < 300; ++i) deep = Value::array({deep});
  out.push_back(deep);
  ValueArray wide;
  for (int i = 0; i < 20000; ++i) wide.push_back(g.leaf());
  out.push_back(Value::array(std::move(wide)));
  for (int i = 0; i < 60; ++i) out.push_back(g.tree(6));
  return out;
}

std::string extension(Format f) { return f == Format::Xml ? "xml" : "bin"; }

TEST(PropertyListInterop, PythonValuesReadRightAndGoBackUnchanged) {
  TempDir temp;
  ASSERT_EQ(python("write", temp.path()), 0) << "python3 with plistlib is needed (scripts/test installs it)";
  int n = 0;
  // The files are numbered without gaps from 0, and the first missing number ends the loop, which
  // leaves n as the count of values read.
  for (;; ++n) {
    std::string stem = temp.at("py-" + std::to_string(n));
    if (!std::filesystem::exists(stem + ".bin")) break;
    std::string error;
    Value xml = PropertyList::readFile(stem + ".xml", nullptr, &error);
    ASSERT_FALSE(xml.isNil()) << stem << ".xml: " << error;
    Value bin = PropertyList::readFile(stem + ".bin", nullptr, &error);
    ASSERT_FALSE(bin.isNil()) << stem << ".bin: " << error;
    // Both files hold the same value, so the two readers check each other here, before anything is
    // written back.
    EXPECT_EQ(difference(xml, bin), "") << stem;
    // The value goes back out in both forms under names with its number, for the script to compare
    // with its own originals.
    for (Format f : {Format::Xml, Format::Binary}) {
      EXPECT_TRUE(PropertyList::writeFile(bin, temp.at("ours-py-" + std::to_string(n) + "." + extension(f)), f, &error))
          << error;
    }
  }
  // Without a lower bound, an empty folder would end the loop at once and the test would pass
  // having compared nothing.
  EXPECT_GT(n, 60);
  EXPECT_EQ(python("check", temp.path()), 0);
}

TEST(PropertyListInterop, OurValuesComeBackUnchangedThroughPython) {
  TempDir temp;
  std::vector<Value> values = ourValues();
  // What only the binary form carries: a NUL, fractions of seconds, a carriage return.
  values.push_back(Value::dictionary({{"nul", std::string("a\0b\r", 4)}, {"when", Date(0.25)}}));
  for (size_t i = 0; i < values.size(); ++i) {
    for (Format f : {Format::Xml, Format::Binary}) {
      // The value appended last cannot be written as XML, so that one combination is skipped. The
      // reading loop below needs the same condition, or it would look for a file that was not
      // written.
      if (f == Format::Xml && i + 1 == values.size()) continue;
      std::string error;
      ASSERT_TRUE(
          PropertyList::writeFile(values[i], temp.at("cpp-" + std::to_string(i) + "." + extension(f)), f, &error))
          << i << ": " << error;
    }
  }
  ASSERT_EQ(python("rewrite", temp.path()), 0) << "python3 with plistlib is needed (scripts/test installs it)";
  for (size_t i = 0; i < values.size(); ++i) {
    for (Format f : {Format::Xml, Format::Binary}) {
      if (f == Format::Xml && i + 1 == values.size()) continue;
      // The script stores its rewritten copy beside the original with ".py" before the extension,
      // for example "cpp-3.py.xml", so the comparison cannot pick up our own file by mistake.
      std::string path = temp.at("cpp-" + std::to_string(i) + ".py." + extension(f));
      std::string error;
      Value back = PropertyList::readFile(path, nullptr, &error);
      ASSERT_FALSE(back.isNil()) << path << ": " << error;
      EXPECT_EQ(difference(values[i], back), "") << path;
    }
  }
}

}  // namespace
