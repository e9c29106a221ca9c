/*
 * Checks how a dotted key path is split at its first and last dot, asking one splitter twice so
 * that remembered answers are compared with computed ones.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sql/VxKeyPathSplitter.h"

using JVMB_QUILLA::VxKeyPathSplitter;

namespace kps {

TEST(KeyPathSplitter, FirstAndLastComponents) {
  struct Case {
    const char* path;
    std::optional<std::string> first, last;
  };
  // Without a dot there is no last component (nil), while a dot at either end yields empty text:
  // "trail." gives "trail" and "".
  const Case cases[] = {
      {"custom.default", "custom", "default"},
      {"a.b.c", "a", "c"},
      {"nodot", "nodot", std::nullopt},
      {"", std::nullopt, std::nullopt},
      {".lead", "", "lead"},
      {"trail.", "trail", ""},
      {"a..b", "a", "b"},
      {".", "", ""},
  };
  VxKeyPathSplitter splitter;
  for (int round = 0; round < 2; ++round) {  // the second round answers from the caches
    for (const Case& c : cases) {
      EXPECT_EQ(splitter.firstComponentForKeyPath(c.path), c.first) << c.path << " round " << round;
      EXPECT_EQ(splitter.lastComponentForKeyPath(c.path), c.last) << c.path << " round " << round;
    }
  }
}

}  // namespace kps
