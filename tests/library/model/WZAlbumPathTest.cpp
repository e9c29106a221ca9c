/*
 * Tests a path of album names held as a list of components, and a store that hands out one shared
 * path object per list. The path cases build a path from a list, change it a component at a time
 * and read back the joined text, the last component and the uuid, which survives only while the
 * list stays the same. Equality and hash must depend on the list alone, because the joined text is
 * ambiguous once a component itself holds a slash. The store cases build on that: repeated lookups
 * must return the same object, first on one thread, then with two threads asking for the same
 * lists at once.
 */
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/model/WZAlbumPath.h"
#include "library/model/WZAlbumPathStore.h"

using platform::makeRef;
using platform::Object;
using platform::Ref;
using QZN::WZAlbumPath;
using QZN::WZAlbumPathStore;
using Components = WZAlbumPath::Components;

namespace {

TEST(WZAlbumPath, FileSafeNames) {
  struct Case {
    std::optional<std::string_view> name;
    std::optional<std::string> safe;
  };
  // Slashes become colons, and a dot is replaced only when it is the first character: "..x" gives
  // "_.x", and "/.x" gives ":.x". An empty name stays empty and an absent one stays absent, so
  // neither gets a substitute.
  const Case cases[] = {
      {"a/b", "a:b"},
      {".hidden", "_hidden"},
      {"..x", "_.x"},
      {"x.y", "x.y"},
      {".", "_"},
      {"/", ":"},
      {"", ""},
      {"/.x", ":.x"},
      {"a//b/", "a::b:"},
      {"\u00e9t\u00e9/2009", "\u00e9t\u00e9:2009"},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WZAlbumPath::fileSafeNameForString(c.name), c.safe) << c.name.value_or("nil");
}

TEST(WZAlbumPath, ComponentsAndTheJoinedPath) {
  WZAlbumPath path(Components{"Trips", "2009", "Beach"});
  EXPECT_EQ(path.albumType(), 1);
  EXPECT_EQ(path.path(), "Trips/2009/Beach");
  EXPECT_EQ(path.lastPathComponent(), "Beach");
  path.removeFirstComponent();
  EXPECT_EQ(path.path(), "2009/Beach");
  path.removeFirstComponent();
  EXPECT_EQ(path.pathComponents(), Components{"Beach"});
  path.removeFirstComponent();  // fewer than two: the list goes
  EXPECT_EQ(path.pathComponents(), std::nullopt);
  EXPECT_EQ(path.path(), std::nullopt);
  EXPECT_EQ(path.lastPathComponent(), std::nullopt);

  // Adding an absent name leaves the list absent, while adding a real one starts a new list. The
  // slash in the name reaches the joined path unchanged; no file-safe replacement happens here.
  path.addPathComponent(std::nullopt);
  EXPECT_EQ(path.pathComponents(), std::nullopt);
  path.addPathComponent("a/b");
  EXPECT_EQ(path.path(), "a/b");
  // An empty list joins to an empty string, unlike an absent list, which has no joined path.
  EXPECT_EQ(WZAlbumPath(Components{}).path(), "");
  EXPECT_EQ(path.description().rfind("WZAlbumPath<0x", 0), 0u);
  EXPECT_NE(path.description().find(">: a/b"), std::string::npos) << path.description();
}

TEST(WZAlbumPath, AChangeOfTheComponentsDropsTheUuid) {
  WZAlbumPath path(Components{"Trips"});
  path.setAlbumUuid("uuid-1");
  path.setPathComponents(Components{"Trips"});  // equal: nothing changes
  EXPECT_EQ(path.albumUuid(), "uuid-1");
  path.addPathComponent("Beach");
  EXPECT_EQ(path.albumUuid(), std::nullopt);
  EXPECT_EQ(path.path(), "Trips/Beach");

  // The uuid is set anew before each change, since the change before has already dropped it and
  // the check would prove nothing.
  path.setAlbumUuid("uuid-2");
  path.setPathComponents(Components{"Home"});
  EXPECT_EQ(path.albumUuid(), std::nullopt);
  EXPECT_EQ(path.path(), "Home");
  path.setAlbumUuid("uuid-3");
  path.removeFirstComponent();
  EXPECT_EQ(path.albumUuid(), std::nullopt);
}

TEST(WZAlbumPath, EqualComponentsAreEqualPathsWhateverTheRest) {
  Ref<WZAlbumPath> a = makeRef<WZAlbumPath>(Components{"Trips", "Beach"});
  Ref<WZAlbumPath> b = makeRef<WZAlbumPath>(Components{"Trips"});
  b->addPathComponent("Beach");
  // Type, uuid and versions are set on one side only, so an equality or hash that read one of them
  // would fail below.
  b->setAlbumType(7);
  b->setAlbumUuid("uuid");
  b->addVersion(makeRef<Object>());
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_TRUE(b->isEqual(a.get()));
  EXPECT_EQ(a->hash(), b->hash());

  struct Case {
    std::optional<Components> left, right;
    bool equal;
  };
  const Case cases[] = {
      {Components{"a/b", "c"}, Components{"a", "b/c"}, false},  // one joined path, two lists
      {Components{"a", "b"}, Components{"b", "a"}, false},
      {Components{"a"}, Components{"a", "a"}, false},
      {Components{"A"}, Components{"a"}, false},
      {Components{}, std::nullopt, true},  // neither has a component
      {Components{}, Components{}, true},
  };
  // Each pair is compared path to path and path to bare list, which must agree. Hashes are
  // compared for equal pairs only, because unequal lists may share one.
  for (const Case& c : cases) {
    WZAlbumPath left(c.left), right(c.right);
    EXPECT_EQ(left.isEqual(&right), c.equal);
    EXPECT_EQ(left.isEqualToPathComponents(c.right), c.equal);
    if (c.equal) {
      EXPECT_EQ(left.hash(), right.hash());
    }
  }
  Object other;
  EXPECT_FALSE(a->isEqual(&other));
  EXPECT_FALSE(a->isEqual(nullptr));
}

TEST(WZAlbumPath, ACopyKeepsComponentsAndTypeOnly) {
  WZAlbumPath path(Components{"Trips", "Beach"});
  path.setAlbumType(3);
  path.setAlbumUuid("uuid");
  path.addVersion(makeRef<Object>());
  Ref<WZAlbumPath> copy = path.copy();
  EXPECT_TRUE(copy->isEqual(&path));
  EXPECT_EQ(copy->albumType(), 3);
  EXPECT_EQ(copy->albumUuid(), std::nullopt);
  EXPECT_TRUE(copy->versions().empty());
  // Adding to the copy must leave the source as it was, so the two may not share one list.
  copy->addPathComponent("More");
  EXPECT_EQ(path.path(), "Trips/Beach");
}

TEST(WZAlbumPathStore, OneObjectPerComponentList) {
  WZAlbumPathStore store;
  // An empty store answers nullopt rather than an empty list. The requests and additions that
  // follow bring no components and must leave it that way.
  EXPECT_EQ(store.allAlbumPaths(), std::nullopt);
  EXPECT_FALSE(store.albumPathForPathComponents(std::nullopt));
  EXPECT_FALSE(store.albumPathForPathComponents(Components{}));
  store.addAlbumPath(nullptr);
  store.addAlbumPath(makeRef<WZAlbumPath>());  // no components, no joined path
  EXPECT_EQ(store.allAlbumPaths(), std::nullopt);

  Ref<WZAlbumPath> beach = store.albumPathForPathComponents(Components{"Trips", "Beach"});
  ASSERT_TRUE(beach);
  EXPECT_EQ(store.albumPathForPathComponents(Components{"Trips", "Beach"}), beach);

  // Both lists join to "a/b/c", so a store keyed by the joined path would give one object for
  // both. Asking again in the opposite order shows that the later list did not displace the
  // earlier one.
  Ref<WZAlbumPath> first = store.albumPathForPathComponents(Components{"a/b", "c"});
  Ref<WZAlbumPath> second = store.albumPathForPathComponents(Components{"a", "b/c"});
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->path(), second->path());
  EXPECT_EQ(store.albumPathForPathComponents(Components{"a", "b/c"}), second);
  EXPECT_EQ(store.albumPathForPathComponents(Components{"a/b", "c"}), first);
  EXPECT_EQ(store.allAlbumPaths()->size(), 3u);

  // A path added from outside is found by its components.
  Ref<WZAlbumPath> added = makeRef<WZAlbumPath>(Components{"Home"});
  store.addAlbumPath(added);
  EXPECT_EQ(store.albumPathForPathComponents(Components{"Home"}), added);
  EXPECT_EQ(store.allAlbumPaths()->size(), 4u);
}

TEST(WZAlbumPathStore, ThreadsAskingAtOnceGetOneObject) {
  WZAlbumPathStore store;
  constexpr int kLists = 200;
  std::vector<Ref<WZAlbumPath>> seen[2];
  // The latch releases both threads together so that their requests overlap. Each thread writes
  // only its own vector, and the vectors are read after the joins, so they need no lock.
  std::latch start(2);
  auto ask = [&](int t) {
    start.arrive_and_wait();
    for (int i = 0; i < kLists; ++i)
      seen[t].push_back(store.albumPathForPathComponents(Components{"Folder", std::to_string(i)}));
  };
  std::thread one(ask, 0), two(ask, 1);
  one.join();
  two.join();
  for (int i = 0; i < kLists; ++i) {
    ASSERT_TRUE(seen[0][i]);
    EXPECT_EQ(seen[0][i], seen[1][i]) << i;
  }
  // 200 lists asked for twice must leave 200 paths, not up to 400.
  EXPECT_EQ(store.allAlbumPaths()->size(), size_t{kLists});
}

}  // namespace
