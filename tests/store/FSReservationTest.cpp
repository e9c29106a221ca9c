// File reservations against an injected service: granted, refused, missing; the registry's
// slots.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "store/StoreTestSupport.h"
#include "store/VxFSReservation.h"

namespace {

using namespace JVMB_QUILLA;

// A service whose answers the test sets; it records its calls and never sleeps.
struct FakeService : VxFSReservationService {
  // By default the service is complete and grants everything; a test switches off the part it
  // wants missing.
  bool loads = true, create = true, acquireEntry = true, relinquishEntry = true;
  int refusals = 0;  // acquire calls to refuse before granting
  bool nullHandles = false;
  int acquires = 0, relinquishes = 0, released = 0, made = 0;
  std::vector<unsigned> sleeps;

  bool libraryLoads() override { return loads; }
  bool hasCreateWithPath() override { return create; }
  bool hasAcquire() override { return acquireEntry; }
  bool hasRelinquish() override { return relinquishEntry; }
  void* createWithPath(const std::string&) override {
    ++made;
    // Handles are made-up non-null addresses, 0x1001 for the first, then 0x1002. They are only
    // passed around, and must not be dereferenced.
    return nullHandles ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + made));
  }
  int32_t acquire(void*, uint32_t flags) override {
    EXPECT_EQ(flags, VxFSReservation::kAcquireFlags);
    ++acquires;
    // The counter drops on each call, even below zero. With refusals at 1 the answers are -1, then
    // 0 from there on, so a test that wants more refusals sets it again.
    return refusals-- > 0 ? -1 : 0;
  }
  void relinquish(void*) override { ++relinquishes; }
  void releaseHandle(void*) override { ++released; }
  void sleepSeconds(unsigned s) override { sleeps.push_back(s); }
};

class FSReservation : public ::testing::Test {
 protected:
  void SetUp() override {
    service = std::make_shared<FakeService>();
    VxFSReservation::setService(service);
  }
  // The fake is taken out after each test, so the last test, which has no fixture, does not meet
  // it.
  void TearDown() override { VxFSReservation::setService(nullptr); }
  std::shared_ptr<FakeService> service;
};

TEST_F(FSReservation, WithoutTheServiceAReservationCountsAsGranted) {
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    // Pass 0 takes away the library, pass 1 the create and acquire entries, and pass 2 the acquire
    // entry alone.
    service->loads = missing != 0;
    service->create = missing != 1;
    service->acquireEntry = missing != 2 && missing != 1;
    auto r = VxFSReservation::createWithPath("/tmp/x");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->acquireReservation());
    r->releaseReservation();
    EXPECT_FALSE(r->isAcquired());
  }
  // The grants came without asking the service, and releasing them had nothing to give back.
  EXPECT_EQ(service->acquires, 0);
  EXPECT_EQ(service->relinquishes, 0);
  EXPECT_FALSE(VxFSReservation::createWithPath(""));
}

TEST_F(FSReservation, InstanceAcquireRetryAndRelease) {
  storetest::TempDir dir;
  std::string path = dir.file("Library.db");
  std::ofstream(path) << "x";
  service->refusals = 1;
  auto r = VxFSReservation::createWithPath(path);
  EXPECT_FALSE(r->acquireReservation());  // refused: the handle is kept for the next try
  EXPECT_TRUE(r->acquireReservation());
  // One handle served both the refused and the granted attempt, so a refusal does not cost a new
  // handle.
  EXPECT_EQ(service->made, 1);
  EXPECT_TRUE(r->acquireReservation());  // held: the service is not asked again
  EXPECT_EQ(service->acquires, 2);
  r->releaseReservation();
  EXPECT_FALSE(r->isAcquired());
  EXPECT_EQ(service->relinquishes, 1);
  EXPECT_EQ(service->released, 1);
  // A second release finds nothing held and must not reach the service again.
  r->releaseReservation();
  EXPECT_EQ(service->relinquishes, 1);

  service->nullHandles = true;
  auto nullHandle = VxFSReservation::createWithPath(path);
  EXPECT_FALSE(nullHandle->acquireReservation());
  // The count is still 2: a null handle fails the attempt before acquire is called.
  EXPECT_EQ(service->acquires, 2);
}

TEST_F(FSReservation, RegistryRefusesAfterFiveAttempts) {
  service->refusals = 5;
  EXPECT_FALSE(VxFSReservation::acquireReservationForPath("/tmp/a"));
  EXPECT_EQ(service->acquires, 5);
  // Each refusal is followed by a sleep of one second, the fifth included, so a full failure takes
  // about five seconds with a service that really sleeps.
  EXPECT_EQ(service->sleeps, (std::vector<unsigned>{1, 1, 1, 1, 1}));
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/a"), -1);
  // Four refusals leave the fifth and last attempt to succeed, which brings the total to 5 + 5 =
  // 10 calls. Slot -1 means the path is not registered.
  service->refusals = 4;
  EXPECT_TRUE(VxFSReservation::acquireReservationForPath("/tmp/a"));
  EXPECT_EQ(service->acquires, 10);
  VxFSReservation::releaseReservationForPath("/tmp/a");
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/a"), -1);
}

TEST_F(FSReservation, RegistrySlotsMoveDownOnRelease) {
  for (const char* p : {"/tmp/A", "/tmp/B", "/tmp/C"}) ASSERT_TRUE(VxFSReservation::acquireReservationForPath(p));
  // Slots count from 0 in the order of acquiring: A has 0, B has 1 and C has 2. Releasing B moves
  // C down to 1, so a slot number is not a lasting name for a path.
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/C"), 2);
  VxFSReservation::releaseReservationForPath("/tmp/B");
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/A"), 0);
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/C"), 1);
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/B"), -1);
  VxFSReservation::releaseReservationForPath("/tmp/never");
  // The one call is B's; a path that was never registered does not reach the service.
  EXPECT_EQ(service->relinquishes, 1);
  service->relinquishEntry = false;  // without the entry point the registration stays
  VxFSReservation::releaseReservationForPath("/tmp/A");
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/A"), 0);
  service->relinquishEntry = true;
  // A was still registered after the release that had no entry point, so it can be released now.
  // Dropping A and C also leaves no slots taken for later tests.
  VxFSReservation::releaseReservationForPath("/tmp/A");
  VxFSReservation::releaseReservationForPath("/tmp/C");
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/C"), -1);
  // Without the library the registry refuses; with it but without an entry it grants.
  service->loads = false;
  // The registry differs here from a single reservation, which counts as granted when the library
  // does not load.
  EXPECT_FALSE(VxFSReservation::acquireReservationForPath("/tmp/D"));
  service->loads = true;
  service->acquireEntry = false;
  EXPECT_TRUE(VxFSReservation::acquireReservationForPath("/tmp/D"));
  // This grant is not recorded, so the path has no slot although the caller was told yes.
  EXPECT_EQ(VxFSReservation::registrySlotForPathForTesting("/tmp/D"), -1);
}

TEST(FSReservationDefaultService, ThisSystemHasNoServiceSoReservationsAreGranted) {
  auto r = VxFSReservation::createWithPath("/tmp/anything");
  EXPECT_TRUE(r->acquireReservation());
  r->releaseReservation();
  EXPECT_FALSE(VxFSReservation::acquireReservationForPath("/tmp/anything"));  // the library does not load
}

}  // namespace
