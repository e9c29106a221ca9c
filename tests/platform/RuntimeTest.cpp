/*
 * Exercises the platform runtime layer through GoogleTest: class registration and dispatch by
 * name, reference counting, dates, UTF-16 conversion, UUIDs, a recursive lock and the console log
 * sink. Two small classes, a base and a subclass, are registered through macros whose callbacks
 * attach getters and methods by string name. The first test then reaches them by those names, and
 * the reference-count test reuses the same classes. The remaining tests need no fixture, but the
 * log test swaps a shared sink and must put the old one back.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "platform/Class.h"
#include "platform/Date.h"
#include "platform/Locks.h"
#include "platform/Log.h"
#include "platform/Utf16.h"
#include "platform/Uuid.h"

using platform::Class;
using platform::Ref;
using platform::Value;

namespace rt {

class Animal : public platform::Object {
  QUILLAN_CLASS
 public:
  virtual int32_t legs() const { return 4; }
  bool tame = true;
  std::string last;
};

class Bird : public Animal {
  QUILLAN_CLASS
 public:
  int32_t legs() const override { return 2; }
};

QUILLAN_DEFINE_CLASS(
    Animal, platform::Object, [] { return Ref<platform::Object>(new Animal); },
    [](Class& c) {
      // The lambda takes the base type but calls a virtual function, so one registration yields 4
      // for an Animal and 2 for a Bird.
      c.addGetter<Animal>("legs", Class::Kind::Int32, [](const Animal& a) { return Value(a.legs()); });
      c.addGetter<Animal>("tame", Class::Kind::Bool, [](const Animal& a) { return Value(a.tame); });
      c.addGetter<Animal>("weight", Class::Kind::Double, [](const Animal&) { return Value(3.5); });
      // 2^40 does not fit in 32 bits, and the int64_t operand keeps the shift itself from
      // overflowing an int.
      c.addGetter<Animal>("id", Class::Kind::Int64, [](const Animal&) { return Value(int64_t{1} << 40); });
      c.addGetter<Animal>("mask", Class::Kind::UInt32, [](const Animal&) { return Value(0xFFFFFFFFu); });
      // The body indexes v[0] to v[3] with no size check, so it relies on the declared arity of 4
      // being enforced before the call.
      c.addMethod<Animal>("joinWithAndAnd", 4, Class::Kind::Object, [](Animal& a, std::span<const Value> v) {
        a.last = v[0].stringValue() + v[1].stringValue() + v[2].stringValue() + v[3].stringValue();
        return Value(a.last);
      });
    })

QUILLAN_DEFINE_CLASS_NAMED(Bird, "QZN_Bird", Animal, nullptr, [](Class& c) {
  c.addGetter<Bird>("tame", Class::Kind::Bool, [](const Bird&) { return Value(false); });
})

TEST(Runtime, ClassRegistryGettersAndMethods) {
  Ref<Animal> a(new Animal);
  Ref<Bird> b(new Bird);
  EXPECT_EQ(platform::valueForGetter(*a, "legs"), Value(4));
  EXPECT_EQ(platform::valueForGetter(*b, "legs"), Value(2));  // virtual through the same getter
  EXPECT_EQ(platform::valueForGetter(*a, "tame"), Value(true));
  EXPECT_EQ(platform::valueForGetter(*b, "tame"), Value(false));  // subclass override, per class
  EXPECT_EQ(platform::valueForGetter(*a, "tame"), Value(true));   // nothing cached across targets
  EXPECT_TRUE(platform::valueForGetter(*a, "unknownName").isNil());
  EXPECT_EQ(a->getClass()->getter("weight")->kind, Class::Kind::Double);
  EXPECT_EQ(a->getClass()->getter("id")->kind, Class::Kind::Int64);
  EXPECT_EQ(platform::valueForGetter(*a, "mask"), Value(0xFFFFFFFFu));

  bool found = false;
  Value args[] = {"a", 1, 2.5, true};
  // Each argument is joined in its string form: "a", "1", "2.5", and "1" for true, giving
  // "a12.51". The method is registered on the base class but found through the subclass.
  EXPECT_EQ(platform::performMethod(*b, "joinWithAndAnd", args, &found), Value("a12.51"));
  EXPECT_TRUE(found);
  platform::performMethod(*b, "joinWithAndAnd", std::span<const Value>(args, 2), &found);
  EXPECT_FALSE(found);  // wrong arity does not respond
  platform::performMethod(*b, "dealloc", {}, &found);
  EXPECT_FALSE(found);

  EXPECT_TRUE(b->isKindOfClass(Animal::staticClass()));
  EXPECT_FALSE(a->isKindOfClass(Bird::staticClass()));
  EXPECT_EQ(Class::named("QZN_Bird"), Bird::staticClass());
  EXPECT_EQ(Class::named("Animal"), Animal::staticClass());
  EXPECT_EQ(Class::named("NoSuchClass"), nullptr);
  Ref<platform::Object> made = Class::named("Animal")->create();
  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run on a
  // null Ref.
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isKindOfClass(Animal::staticClass()));
  EXPECT_FALSE(Bird::staticClass()->hasFactory());
}

TEST(Runtime, RetainCountUnderConcurrentCopies) {
  Ref<Animal> a(new Animal);
  constexpr int kThreads = 8;
  // The workers release each other through start. The main thread also arrives at copied, hence
  // the extra count, and done keeps every worker's copies alive until the total has been read.
  std::latch start(kThreads), copied(kThreads + 1), done(1);
  std::vector<std::thread> ts;
  for (int i = 0; i < kThreads; ++i) {
    ts.emplace_back([&] {
      start.arrive_and_wait();
      std::vector<Ref<Animal>> mine(1000, a);
      copied.count_down();
      done.wait();
    });
  }
  copied.arrive_and_wait();
  // One reference held here plus 8 threads times 1000 copies makes 8001. The lambdas capture by
  // reference, so they add nothing.
  EXPECT_EQ(a->retainCount(), 1u + kThreads * 1000u);
  done.count_down();
  // Joining first ensures every worker's vector is destroyed before the count is expected to
  // return to 1.
  for (auto& t : ts) t.join();
  EXPECT_EQ(a->retainCount(), 1u);
  Ref<platform::Object> o = a;
  EXPECT_EQ(platform::refCast<Bird>(o), nullptr);
  EXPECT_EQ(platform::refCast<Animal>(o), a);
}

TEST(Runtime, Dates) {
  using platform::Date;
  EXPECT_EQ(Date(0).timeIntervalSince1970(), 978307200.0);
  EXPECT_EQ(Date::fromUnix(978307200.0).timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(Date(0).description(), "2001-01-01 00:00:00 +0000");
  EXPECT_EQ(Date(-978307200.0).description(), "1970-01-01 00:00:00 +0000");
  EXPECT_LT(Date::distantPast(), Date::now());
  EXPECT_LT(Date::now(), Date::distantFuture());
  EXPECT_EQ(Date::distantFuture().description(), "4001-01-01 00:00:00 +0000");
  // That is 730487 whole days of 86400 seconds before the 2001 reference date.
  EXPECT_EQ(Date::distantPast().timeIntervalSinceReferenceDate(), -63114076800.0);
}

TEST(Runtime, Utf16Counts) {
  EXPECT_EQ(platform::utf16Length("abc"), 3u);
  EXPECT_EQ(platform::utf16Length("\xC3\xA9"), 1u);          // é
  EXPECT_EQ(platform::utf16Length("\xF0\x9F\x98\x80"), 2u);  // U+1F600
  EXPECT_EQ(platform::utf16Length("\xFF"), 1u);              // invalid byte
  // Mixes one-, two- and four-byte sequences, so the round trip also covers a surrogate pair.
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80z";
  EXPECT_EQ(platform::utf16ToUtf8(platform::utf8ToUtf16(s)), s);
}

TEST(Runtime, UuidBits) {
  auto a = platform::randomUuidBytes(), b = platform::randomUuidBytes();
  EXPECT_NE(a, b);
  // The high nibble of byte 6 holds the version, 4 for random UUIDs; the top two bits of byte 8
  // hold the variant, binary 10.
  EXPECT_EQ(a[6] >> 4, 4);
  EXPECT_EQ(a[8] >> 6, 2);
  EXPECT_EQ(platform::uuidString(a).size(), 36u);
}

TEST(Runtime, RecursiveLockKnowsOwner) {
  platform::RecursiveLock l;
  l.lock();
  l.lock();
  EXPECT_TRUE(l.isHeldByCurrentThread());
  EXPECT_EQ(l.depthForCurrentThread(), 2u);
  // Starts as true so that the false seen after the join can only come from the failed try_lock.
  bool other = true;
  std::thread([&] { other = l.try_lock(); }).join();
  EXPECT_FALSE(other);
  l.unlock();
  l.unlock();
  EXPECT_FALSE(l.isHeldByCurrentThread());
  std::thread([&] {
    other = l.try_lock();
    // The thread that took the lock must release it before exiting.
    if (other) l.unlock();
  }).join();
  EXPECT_TRUE(other);
}

TEST(Runtime, ConsoleLogCapture) {
  std::vector<std::string> lines;
  auto old = platform::setConsoleLogSink([&](std::string_view l) { lines.emplace_back(l); });
  platform::consoleLog("hello");
  // The sink captures lines by reference, so it is replaced before that vector goes out of scope,
  // and before the ASSERT that could return early.
  platform::setConsoleLogSink(old);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "hello");
}

}  // namespace rt
