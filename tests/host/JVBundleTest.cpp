/*
 * Checks how a plug-in bundle folder is read and what the host builds on it: resource paths,
 * localized strings, images and the record of executed scripts. Most tests write a small bundle
 * into a temporary folder, open it through JVBundle and hand it to the class under test. A missing
 * or unusable item is expected as nil or an empty optional. The string table roots and the script
 * record are shared by the whole process, so the tests that touch them put them back or clear
 * them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/JVBundle.h"
#include "host/JVMediaBrowser.h"
#include "host/JVMediaBrowserImageManager.h"
#include "host/JVMediaBrowserUtilities.h"
#include "platform/PropertyList.h"
#include "platform/ScopedEnv.h"
#include "platform/StringsTable.h"
#include "platform/TempDir.h"

using platform::Ref;
using platform::Value;

namespace {

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A PNG header of the given pixel size (the rest of the file does not matter here).
std::string pngHeader(uint32_t width, uint32_t height) {
  std::string h = "\x89PNG\r\n\x1a\n";
  // The explicit length keeps the zero bytes, at which a plain literal would end. They form the
  // big-endian chunk length 13, followed by the chunk name.
  h += std::string("\0\0\0\x0dIHDR", 8);
  for (uint32_t v : {width, height}) {
    // Writes the highest byte first, as PNG requires: 22 becomes 00 00 00 16 in hexadecimal.
    for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((v >> shift) & 0xff);
  }
  // Width and height take 8 of the 13 bytes of the chunk, and these five zeros fill the rest.
  return h + std::string(5, '\0');
}

// The folder must be declared before the path, because members are initialized in order and the
// path is made from it.
struct BundleFixture {
  TempDir dir;
  std::string path = dir.at("quillan.bundle");
  BundleFixture() {
    std::filesystem::create_directories(path + "/Resources");
    // The module named here is not written to the folder: modulePath gives its location without
    // needing the file.
    Value info = Value::dictionary(
        {{"identifier", "org.quillan.source"}, {"module", "libsource.so"}, {"factory", "makeSourcePlugin"}});
    platform::PropertyList::writeFile(info, path + "/Info.plist", platform::PropertyList::Format::Xml);
    writeText(path + "/Resources/flag-overlay-small.png", pngHeader(22, 20));
    // Does not start with the PNG signature, so an image made from it has the size 0 by 0.
    writeText(path + "/Resources/audio.tiff", "II*\0");
  }
};

TEST(JVBundle, ReadsItsInfoFileAndFindsItsResources) {
  BundleFixture f;
  Ref<JVBundle> bundle = JVBundle::createWithPath(f.path);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->bundleIdentifier(), "org.quillan.source");
  EXPECT_EQ(bundle->factoryName(), "makeSourcePlugin");
  EXPECT_EQ(bundle->modulePath(), f.path + "/libsource.so");
  EXPECT_EQ(bundle->pathForResourceOfType("audio", "tiff"), f.path + "/Resources/audio.tiff");
  EXPECT_EQ(bundle->pathForResourceOfType("audio", "png"), std::nullopt);
  // This would lead to the bundle's own Info.plist, which does exist, so the refusal is due to the
  // name leaving the resource folder.
  EXPECT_EQ(bundle->pathForResourceOfType("../Info", "plist"), std::nullopt);

  // The module has to be a plain file name inside the bundle. Paths with a slash, the parent
  // folder and an empty name give no module path, yet the bundle itself still opens.
  const std::pair<const char*, std::optional<std::string>> modules[] = {
      {"../libsource.so", std::nullopt}, {"lib/source.so", std::nullopt}, {"..", std::nullopt}, {"", std::nullopt}};
  for (const auto& [module, expected] : modules) {
    platform::PropertyList::writeFile(Value::dictionary({{"module", module}}), f.path + "/Info.plist",
                                      platform::PropertyList::Format::Xml);
    Ref<JVBundle> b = JVBundle::createWithPath(f.path);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->modulePath(), expected) << module;
  }
}

TEST(JVBundle, IsNilForNoFolderOrADamagedInfoFile) {
  BundleFixture f;
  EXPECT_EQ(JVBundle::createWithPath(f.dir.at("missing.bundle")), nullptr);
  EXPECT_EQ(JVBundle::createWithPath(f.path + "/Resources/audio.tiff"), nullptr);
  // A damaged info file makes the whole bundle nil, whereas a missing one, tried next, counts as
  // an empty dictionary.
  writeText(f.path + "/Info.plist", "<plist><dict>");
  EXPECT_EQ(JVBundle::createWithPath(f.path), nullptr);
  std::filesystem::remove(f.path + "/Info.plist");
  Ref<JVBundle> bare = JVBundle::createWithPath(f.path);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->infoDictionary(), Value::dictionary());
  EXPECT_EQ(bare->modulePath(), std::nullopt);
}

TEST(JVMediaManager, LocalizedStringsComeFromTheBundlesTable) {
  BundleFixture f;
  std::filesystem::create_directories(f.path + "/Resources/en.lproj");
  writeText(f.path + "/Resources/en.lproj/Localizable.strings", "\"QuillaApplicationName\" = \"Quilla\";\n");
  // Overrides the variables that choose the language, so the settings of the machine cannot lead
  // the lookup away from the English table.
  ScopedEnv language("LANGUAGE", nullptr), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr),
      lang("LANG", nullptr);
  // The roots belong to the process and not to the manager, so they are saved here and restored at
  // the end for later tests.
  std::string oldPlugin = platform::StringsTable::resourceRoot(platform::StringsTable::Bundle::Plugin);
  std::string oldHost = platform::StringsTable::resourceRoot(platform::StringsTable::Bundle::Host);
  Ref<JVBundle> bundle = JVBundle::createWithPath(f.path);
  JVMediaBrowser::setStringTableRoots(bundle);
  auto manager = platform::makeRef<JVMediaManager>(bundle, "test.strings");
  EXPECT_EQ(manager->localizedString("QuillaApplicationName"), "Quilla");
  EXPECT_EQ(manager->localizedString("OpenInQuilla"), std::nullopt);
  // The manager still has its bundle, but without the roots it finds no string.
  JVMediaBrowser::setStringTableRoots(nullptr);
  EXPECT_EQ(manager->localizedString("QuillaApplicationName"), std::nullopt);
  platform::StringsTable::setResourceRoots(oldPlugin, oldHost);
}

TEST(JVMediaBrowserImageManager, AnswersAFreshImageOrNil) {
  BundleFixture f;
  Ref<JVBundle> bundle = JVBundle::createWithPath(f.path);
  JVMediaBrowserImageManager& images = JVMediaBrowserImageManager::sharedInstance();
  Ref<JVImage> flag = images.imageNamedInBundle("flag-overlay-small", bundle);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->size(), (JVSize{22, 20}));
  EXPECT_EQ(flag->path(), f.path + "/Resources/flag-overlay-small.png");
  EXPECT_EQ(images.imageNamedInBundle("audio", bundle)->size(), (JVSize{0, 0}));  // not a PNG
  EXPECT_NE(images.imageNamedInBundle("audio.tiff", bundle), nullptr);

  // A caller resizing its image changes nobody else's.
  flag->setSize({16, 16});
  // Changes the size and the flag of the first image, so that the second one shows whether they
  // share state.
  flag->setScalesWhenResized(true);
  Ref<JVImage> again = images.imageNamedInBundle("flag-overlay-small", bundle);
  EXPECT_NE(again, flag);
  EXPECT_EQ(again->size(), (JVSize{22, 20}));
  EXPECT_FALSE(again->scalesWhenResized());

  // A name with a folder in it is refused even when a matching file exists, as for ../Info and
  // Resources/audio.
  for (const char* name : {"missing", "", "../Info", "Resources/audio"}) {
    EXPECT_EQ(images.imageNamedInBundle(name, bundle), nullptr) << name;
  }
  EXPECT_EQ(images.imageNamedInBundle("audio", nullptr), nullptr);
  Ref<JVImage> folder = images.defaultFolderImage();
  ASSERT_NE(folder, nullptr);
  EXPECT_NE(images.defaultFolderImage(), folder);
}

TEST(JVMediaBrowserUtilities, RecordsScriptsInOrder) {
  // The record is shared by the process, so it is emptied before and after to keep scripts of
  // other tests out of the comparison.
  JVMediaBrowserUtilities::clearExecutedScripts();
  JVMediaBrowserUtilities::executeOrvaneScript("tell application \"Quilla\"\nactivate\nend tell");
  JVMediaBrowserUtilities::executeOrvaneScript("select album id 4294967305");
  EXPECT_EQ(
      JVMediaBrowserUtilities::executedScripts(),
      (std::vector<std::string>{"tell application \"Quilla\"\nactivate\nend tell", "select album id 4294967305"}));
  JVMediaBrowserUtilities::clearExecutedScripts();
  EXPECT_TRUE(JVMediaBrowserUtilities::executedScripts().empty());
}

}  // namespace
