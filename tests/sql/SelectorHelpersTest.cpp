/*
 * Checks calling methods by name, at once or through an operation queue, and reading a getter's
 * value by name. Target, Other and Sub register getters and methods under string names, and the
 * tests look these up with options that give the argument count and return kind. A lookup that
 * finds nothing is expected to give nil, false or no call at all, not an error. A queued perform
 * need not have run when its call returns, so the test drains the queue before it reads what
 * Target recorded. The value selector tests pass objects of unlike classes to one selector, so
 * that a getter found for one class cannot go unnoticed when used on another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Class.h"
#include "platform/Exception.h"
#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "sql/VxConstants.h"
#include "sql/VxMessageOptions.h"
#include "sql/VxSelector.h"
#include "sql/VxSelectorOperation.h"
#include "sql/VxValueSelector.h"

using JVMB_QUILLA::gKFalse;
using JVMB_QUILLA::gKTrue;
using JVMB_QUILLA::VxMessageOptions;
using JVMB_QUILLA::VxSelector;
using JVMB_QUILLA::VxSelectorOperation;
using JVMB_QUILLA::VxSelf;
using JVMB_QUILLA::VxValueSelector;
using platform::Class;
using platform::makeRef;
using platform::Ref;
using platform::Value;

namespace sel {

// A target with getters of every declared kind and methods of several arities.
class Target : public platform::Object {
  QUILLAN_CLASS
 public:
  bool flag = true;
  // Negative, so that reading the signed getter as unsigned would show up: the tests expect
  // Value(-1).
  int32_t small = -1;
  std::string name = "t";
  // Guards calls while a recording method writes it. The tests read calls without the lock, so
  // they do so only after the queue has drained or start() has returned.
  std::mutex mu;
  std::vector<Value> calls;  // arguments of the last call of "recordWithAnd"
  // Counted outside mu, so read it only when no queued "touch" is pending.
  int voidCalls = 0;
};

QUILLAN_DEFINE_CLASS(Target, platform::Object, nullptr, [](Class& c) {
  c.addGetter<Target>("flag", Class::Kind::Bool, [](const Target& t) { return Value(t.flag); });
  c.addGetter<Target>("small", Class::Kind::Int32, [](const Target& t) { return Value(t.small); });
  // All 32 bits are set: unsigned this is 4294967295, while the same bits read as signed would be
  // -1.
  c.addGetter<Target>("mask", Class::Kind::UInt32, [](const Target&) { return Value(0xFFFFFFFFu); });
  // This is 1099511627776, whose low 32 bits are all zero. The value selector is expected to give
  // nil for this kind, not a truncated 0.
  c.addGetter<Target>("big", Class::Kind::Int64, [](const Target&) { return Value(int64_t{1} << 40); });
  c.addGetter<Target>("ratio", Class::Kind::Double, [](const Target&) { return Value(0.5); });
  c.addGetter<Target>("name", Class::Kind::Object, [](const Target& t) { return Value(t.name); });
  // Hands its argument back, so one perform shows both that the argument arrived and that the
  // result was returned.
  c.addMethod<Target>("echo", 1, Class::Kind::Object, [](Target&, std::span<const Value> a) { return a[0]; });
  c.addMethod<Target>("isBig", 1, Class::Kind::Bool,
                      [](Target&, std::span<const Value> a) { return Value(a[0].intValue() > 10); });
  c.addMethod<Target>("touch", 0, Class::Kind::Void, [](Target& t, std::span<const Value>) {
    ++t.voidCalls;
    return Value();
  });
  c.addMethod<Target>("recordWithAnd", 3, Class::Kind::Void, [](Target& t, std::span<const Value> a) {
    std::lock_guard<std::mutex> g(t.mu);
    // assign replaces the earlier list, so calls holds the last perform only; nil arguments keep
    // their positions in it.
    t.calls.assign(a.begin(), a.end());
    return Value();
  });
  c.addMethod<Target>("remember", 1, Class::Kind::Void, [](Target& t, std::span<const Value> a) {
    std::lock_guard<std::mutex> g(t.mu);
    t.calls.assign(a.begin(), a.end());
    return Value();
  });
  c.addMethod<Target>("fail", 0, Class::Kind::Void, [](Target&, std::span<const Value>) -> Value {
    throw platform::Exception("NSGenericException", "failed");
  });
})

// An unrelated class declaring the same getter names with other implementations (and,
// for "small", another kind).
class Other : public platform::Object {
  QUILLAN_CLASS
 public:
  bool flag = false;
};

QUILLAN_DEFINE_CLASS(Other, platform::Object, nullptr, [](Class& c) {
  c.addGetter<Other>("flag", Class::Kind::Bool, [](const Other& o) { return Value(o.flag); });
  c.addGetter<Other>("small", Class::Kind::UInt32, [](const Other&) { return Value(7u); });
  // An object getter in Target but a Bool here, so a selector that kept Target's kind would
  // misread this one.
  c.addGetter<Other>("name", Class::Kind::Bool, [](const Other&) { return Value(true); });
})

// A subclass that overrides one getter.
class Sub : public Target {
  QUILLAN_CLASS
};

QUILLAN_DEFINE_CLASS(Sub, Target, nullptr, [](Class& c) {
  // Only "small" is registered here. The other names are found through the parent class given in
  // the definition, so a Sub still answers "flag" with Target's getter.
  c.addGetter<Sub>("small", Class::Kind::Int32, [](const Sub&) { return Value(42); });
})

TEST(MessageOptions, SharedTable) {
  // Three kinds and five counts make 15 combinations. In the tests below, kind 0 goes with
  // performs that return an object, 1 with void ones and 2 with BOOL ones.
  for (int32_t kind = 0; kind <= 2; ++kind) {
    for (uint64_t n = 0; n <= 4; ++n) {
      Ref<VxMessageOptions> o = VxMessageOptions::messageOptionsForCountReturnType(n, kind);
      ASSERT_TRUE(o);
      EXPECT_EQ(o->returnType(), kind);
      EXPECT_EQ(o->numberOfArguments(), n);
      EXPECT_EQ(o, VxMessageOptions::messageOptionsForCountReturnType(n, kind));  // the same instance
    }
  }
  // Each call steps just outside one range: count 5 is past 4, kind 3 is past 2 and kind -1 is
  // below 0. The shared table answers with a null reference.
  EXPECT_FALSE(VxMessageOptions::messageOptionsForCountReturnType(5, 0));
  EXPECT_FALSE(VxMessageOptions::messageOptionsForCountReturnType(0, 3));
  EXPECT_FALSE(VxMessageOptions::messageOptionsForCountReturnType(0, -1));
  Ref<VxMessageOptions> own = VxMessageOptions::newMessageOptionsForCountReturnType(7, 9);  // no range check
  EXPECT_EQ(own->numberOfArguments(), 7u);
  // The two references are compared by identity: the "new" function makes its own object even for
  // a pair that the shared table covers.
  EXPECT_NE(VxMessageOptions::newMessageOptionsForCountReturnType(0, 1),
            VxMessageOptions::messageOptionsForCountReturnType(0, 1));
}

TEST(Selector, PerformsAtOnce) {
  auto t = makeRef<Target>();
  auto one = [](int32_t kind) { return VxMessageOptions::messageOptionsForCountReturnType(1, kind); };
  auto echo = makeRef<VxSelector>("echo", one(0));
  EXPECT_EQ(echo->performIdSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), "hi"), Value("hi"));
  EXPECT_TRUE(makeRef<VxSelector>("isBig", one(2))->performBoolSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), 11));
  // Null options still find "touch", which takes no arguments, so voidCalls goes from 0 to 1.
  makeRef<VxSelector>("touch", nullptr)->performVoidSelectorOnObjectArg1Arg2Arg3Arg4(t.get());
  EXPECT_EQ(t->voidCalls, 1);
  // A getter answers a perform without arguments.
  EXPECT_EQ(makeRef<VxSelector>("name", nullptr)->performIdSelectorOnObjectArg1Arg2Arg3Arg4(t.get()), Value("t"));

  // Nothing responds: nil target, missing method, another arity, more than four arguments.
  EXPECT_TRUE(echo->performIdSelectorOnObjectArg1Arg2Arg3Arg4(nullptr, "hi").isNil());
  // A perform that finds no method gives the empty result of its form: nil here, false for the
  // BOOL form below.
  EXPECT_TRUE(makeRef<VxSelector>("missing", one(0))->performIdSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), 1).isNil());
  EXPECT_FALSE(makeRef<VxSelector>("missing", one(2))->performBoolSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), 1));
  auto two = VxMessageOptions::messageOptionsForCountReturnType(2, 0);
  EXPECT_TRUE(makeRef<VxSelector>("echo", two)->performIdSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), 1, 2).isNil());
  // The shared table ends at four arguments, so options for five have to be created separately.
  auto five = VxMessageOptions::newMessageOptionsForCountReturnType(5, 0);
  EXPECT_TRUE(makeRef<VxSelector>("echo", five)->performIdSelectorOnObjectArg1Arg2Arg3Arg4(t.get(), 1).isNil());

  auto s = makeRef<VxSelector>("echo", one(0));
  EXPECT_EQ(s->selectorPriority(), 0);
  std::string d = s->description();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. What follows 0x is left unchecked; the next line compares just the last six characters.
  EXPECT_EQ(d.rfind("<VxSelector: 0x", 0), 0u) << d;
  EXPECT_EQ(d.substr(d.size() - 6), "> echo");
  EXPECT_EQ(VxSelector::argumentKeys().size(), 8u);
  EXPECT_EQ(VxSelector::argumentKeys()[7], "arg8");
}

TEST(Selector, QueuedPerforms) {
  std::vector<std::string> log;
  // The sink holds a reference to the local log, so the old sink must be restored before this
  // function returns. An ASSERT added before that point could return early and leave the sink with
  // a dangling reference.
  auto oldSink = platform::setConsoleLogSink([&](std::string_view l) { log.emplace_back(l); });
  auto queue = makeRef<platform::OperationQueue>();
  auto t = makeRef<Target>();
  auto voidOf = [](uint64_t n) { return VxMessageOptions::messageOptionsForCountReturnType(n, 1); };
  auto record = makeRef<VxSelector>("recordWithAnd", voidOf(3));

  auto remember = makeRef<VxSelector>("remember", voidOf(1));
  remember->asycPerformSelectorOnQueueForTargetWithObjects(queue.get(), t, "one");
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(t->calls, (std::vector<Value>{"one"}));
  // An explicit nil counts as an argument: "remember" must receive a list of one nil, not an empty
  // list.
  remember->asycPerformSelectorOnQueueForTargetWithObjects(queue.get(), t, Value());
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(t->calls, (std::vector<Value>{Value()}));

  // The first object and the two further ones fill the three arguments. The nil in the middle must
  // not be dropped, or 3 would move into second place.
  record->asycPerformSelectorOnQueueForTargetWithObjects(queue.get(), t, "a", {Value(), 3});
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(t->calls, (std::vector<Value>{"a", Value(), 3}));

  // A short list of further objects leaves the rest nil; a nil first object stays nil.
  record->asycPerformSelectorOnQueueForTargetWithObjects(queue.get(), t, Value(), {"b"});
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(t->calls, (std::vector<Value>{Value(), "b", Value()}));

  // With no objects at all, and nothing for a nil queue or target.
  makeRef<VxSelector>("touch", voidOf(0))->asycPerformSelectorOnQueueForTarget(queue.get(), t);
  makeRef<VxSelector>("touch", voidOf(0))->asycPerformSelectorOnQueueForTarget(nullptr, t);
  makeRef<VxSelector>("touch", voidOf(0))->asycPerformSelectorOnQueueForTarget(queue.get(), nullptr);
  // A perform that raises is swallowed by its operation, without a log line.
  makeRef<VxSelector>("fail", voidOf(0))->asycPerformSelectorOnQueueForTarget(queue.get(), t);
  queue->waitUntilAllOperationsAreFinished();
  // Of the three queued performs of "touch", only one had both a queue and a target, so the count
  // is 1.
  EXPECT_EQ(t->voidCalls, 1);
  platform::setConsoleLogSink(oldSink);
  EXPECT_TRUE(log.empty());

  // The operation made from this selector below is expected to carry the same priority.
  record->setSelectorPriority(platform::kQueuePriorityHigh);
  // With "x" these make five objects for options that allow three arguments, so 3 and 4 are
  // dropped and the method gets "x", 1, 2.
  Value more[] = {1, 2, 3, 4};
  Ref<VxSelectorOperation> op = record->newSelectorOperationForTargetWithObjectAdditionalObjects(t, "x", more);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->queuePriority(), platform::kQueuePriorityHigh);
  // Index 4 lies outside the three arguments; the check after start() shows that none of them
  // became "y".
  op->setArgumentAtIndex("y", 4);  // ignored
  // Runs the operation directly instead of through a queue, so calls can be read on the next line.
  op->start();
  EXPECT_EQ(t->calls, (std::vector<Value>{"x", 1, 2}));  // only as many as the options say
  EXPECT_FALSE(record->newSelectorOperationForTargetWithObjectAdditionalObjects(nullptr, "x", {}));
  EXPECT_FALSE(VxSelectorOperation::createWithTargetSelector(t, nullptr));
  EXPECT_FALSE(VxSelectorOperation::createWithTargetSelector(nullptr, record));
}

TEST(ValueSelector, EveryKind) {
  auto t = makeRef<Target>();
  struct Case {
    const char* name;
    // A nil here marks a name that cannot be resolved; the loop also derives from it whether
    // setupForTarget should succeed.
    Value expected;
  };
  const Case cases[] = {
      {"flag", gKTrue},     {"small", Value(-1)}, {"mask", Value(std::numeric_limits<uint32_t>::max())},
      {"name", Value("t")}, {"big", Value()},  // 64-bit integers are not supported
      {"ratio", Value()},                      // nor doubles
      {"unknown", Value()},                    // nor missing getters
  };
  for (const Case& c : cases) {
    VxValueSelector s(c.name);
    Value v = s.valueFromTarget(t);
    EXPECT_EQ(v, c.expected) << c.name;
    // Equal values can differ in kind: in the mixed class test Value(7) equals a result whose kind
    // is UInt. The kind therefore needs its own check.
    EXPECT_EQ(v.kind(), c.expected.kind()) << c.name;
    EXPECT_EQ(s.setupForTarget(t.get()), !c.expected.isNil()) << c.name;  // unsupported ones try again
  }
  t->flag = false;
  Value no = VxValueSelector("flag").valueFromTarget(t);
  EXPECT_EQ(no, gKFalse);
  EXPECT_TRUE(no.isBool());
  EXPECT_GT(VxValueSelector("mask").valueFromTarget(t).longLongValue(), 0);  // unsigned, not -1

  // A selector made from VxSelf answers with the target itself and calls no getter. That is why
  // setup succeeds even without a target, while a null target still yields nil.
  VxValueSelector self(VxSelf);
  EXPECT_EQ(self.valueFromTarget(t).object(), t);
  EXPECT_TRUE(self.setupForTarget(nullptr));
  EXPECT_TRUE(self.valueFromTarget(Ref<Target>()).isNil());
  EXPECT_TRUE(VxValueSelector("flag").valueFromTarget(Value(3)).isNil());  // not an object
}

TEST(ValueSelector, MixedClassesEachAnswerTheirOwnValue) {
  auto t = makeRef<Target>();
  auto o = makeRef<Other>();
  auto sub = makeRef<Sub>();
  // Each selector serves several classes in turn, so what it resolved for one target must not be
  // applied blindly to the next. Keep the targets alternating: with a fresh selector per class
  // these checks would prove nothing about that.
  VxValueSelector flag("flag"), small("small"), name("name");
  EXPECT_EQ(flag.valueFromTarget(t), gKTrue);
  EXPECT_EQ(flag.valueFromTarget(o), gKFalse);  // Other's own getter, not Target's
  // Sub has no "flag" of its own, so the selector must get back to Target's getter right after it
  // served Other.
  EXPECT_EQ(flag.valueFromTarget(sub), gKTrue);
  EXPECT_EQ(small.valueFromTarget(t), Value(-1));
  EXPECT_EQ(small.valueFromTarget(sub), Value(42));  // the override
  Value seven = small.valueFromTarget(o);            // declared unsigned there
  EXPECT_EQ(seven, Value(7));
  EXPECT_EQ(seven.kind(), Value::Kind::UInt);
  EXPECT_EQ(name.valueFromTarget(t), Value("t"));
  EXPECT_EQ(name.valueFromTarget(o), gKTrue);  // a BOOL getter of the same name

  // Resolution fails on a target without the getter and succeeds on the next one.
  VxValueSelector mask("mask");
  EXPECT_TRUE(mask.valueFromTarget(o).isNil());
  EXPECT_FALSE(mask.setupForTarget(o.get()));
  EXPECT_EQ(mask.valueFromTarget(t), Value(0xFFFFFFFFu));
  EXPECT_TRUE(mask.valueFromTarget(o).isNil());  // resolved, but Other still has no getter
}

TEST(ValueSelector, ValuesFromObjects) {
  auto a = makeRef<Target>(), b = makeRef<Target>(), c = makeRef<Target>();
  c->name = "c";
  VxValueSelector name("name");
  // Both objects are named "t", so the set holds a single element.
  EXPECT_EQ(name.valuesFromObjects(std::vector<Ref<Target>>{a, b}), Value::set({"t"}));
  // The number 1 is not an object and adds nothing, but it does not spoil the result: "t" from a
  // and "c" from c remain.
  EXPECT_EQ(name.valuesFromObjects(std::vector<Value>{a, Value(1), c}), Value::set({"t", "c"}));
  // When no object yields a value the result is nil, not an empty set; an empty input list gives
  // the same.
  EXPECT_TRUE(VxValueSelector("unknown").valuesFromObjects(std::vector<Ref<Target>>{a, b}).isNil());
  EXPECT_TRUE(name.valuesFromObjects(std::vector<Ref<Target>>{}).isNil());
}

}  // namespace sel
