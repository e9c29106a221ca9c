#include <gtest/gtest.h>

#include "platform/ApplicationLookup.h"
#include "platform/TempDir.h"

using platform::ApplicationLookup;
using platform::fourCharCode;

TEST(ApplicationLookup, AnswersARegisteredApplicationWhileItExists) {
  TempDir dir;
  constexpr uint32_t code = fourCharCode("TsT1");
  static_assert(code == 0x54735431);
  EXPECT_FALSE(ApplicationLookup::applicationPathForCreatorCode(code));
  ApplicationLookup::registerApplication(code, dir.path());
  EXPECT_EQ(ApplicationLookup::applicationPathForCreatorCode(code), dir.path());
  EXPECT_FALSE(ApplicationLookup::applicationPathForCreatorCode(fourCharCode("TsT2")));
  ApplicationLookup::registerApplication(code, dir.at("gone.app"));
  EXPECT_FALSE(ApplicationLookup::applicationPathForCreatorCode(code)) << "nothing at the registered path";
  ApplicationLookup::registerApplication(code, dir.path());
  ApplicationLookup::registerApplication(code, "");
  EXPECT_FALSE(ApplicationLookup::applicationPathForCreatorCode(code)) << "removed";
}
