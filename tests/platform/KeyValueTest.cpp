// Key-value lookup: key paths through related objects, "@count" of collections, objects that
// answer their own paths, and the value-transformer registry.
#include <gtest/gtest.h>

#include "platform/Class.h"
#include "platform/KeyValue.h"
#include "platform/ValueTransformer.h"

namespace kvtest {

using platform::Class;
using platform::Object;
using platform::Ref;
using platform::Value;

// A node with a name, a related node, tags, and paths under "own." that it answers itself.
class Node : public Object {
  QUILLAN_CLASS
 public:
  Node(std::string name, Ref<Node> next, Value tags)
      : name(std::move(name)), next(std::move(next)), tags(std::move(tags)) {}
  std::string name;
  Ref<Node> next;
  Value tags;
};

// Getters are registered by name, and these names are what a key path can step through; an
// undeclared name gives nil.
QUILLAN_DEFINE_CLASS(Node, Object, nullptr, [](Class& c) {
  c.addGetter<Node>("name", Class::Kind::Object, [](const Node& n) { return Value(n.name); });
  c.addGetter<Node>("next", Class::Kind::Object, [](const Node& n) { return Value(n.next); });
  c.addGetter<Node>("tags", Class::Kind::Object, [](const Node& n) { return n.tags; });
  // Lookup hands an object its whole remaining path when its class declares this method, so a node
  // can answer paths that match no getter.
  c.addMethod<Node>("valueForKeyPath", 1, Class::Kind::Object, [](Node& n, std::span<const Value> a) {
    std::string path = a[0].stringValue();
    if (path.rfind("own.", 0) == 0) return Value(n.name + ":" + path.substr(4));
    // Uses the key-by-key walk rather than `valueForKeyPath`, which would call this method again
    // with the same path and never end.
    return platform::valueForKeyPathByKeys(Value(Ref<Node>(&n)), path);
  });
})

TEST(KeyValueTest, PathsThroughRelationsCountsAndOwnAnswers) {
  // Built from the end of the chain backwards, because each node takes its next one when it is
  // made.
  auto last = platform::makeRef<Node>("c", nullptr, Value::set({"x", "y", "z"}));
  auto middle = platform::makeRef<Node>("b", last, Value());
  auto first = platform::makeRef<Node>("a", middle, Value::array({1, 2}));
  Value root(first);
  struct Case {
    const char* path;
    Value expected;
  } cases[] = {
      {"name", Value("a")},
      {"next.name", Value("b")},
      {"next.next.name", Value("c")},
      {"next.next.next.name", Value()},  // nil on the way ends the walk
      {"tags.@count", Value(2)},
      {"next.next.tags.@count", Value(3)},
      {"next.tags.@count", Value()},  // no collection
      {"own.thing", Value("a:thing")},
      {"next.own.thing", Value("b:thing")},  // objects reached later answer too
      {"undeclared", Value()},
  };
  // For next.own.thing the first node sees no "own." prefix and walks by keys to b, which gets
  // own.thing and answers b:thing.
  for (const Case& c : cases) EXPECT_EQ(platform::valueForKeyPath(root, c.path), c.expected) << c.path;
  EXPECT_EQ(platform::valueForKeyPath(Value::dictionary({{"k", Value::array({1, 2, 3})}}), "k.@count"), Value(3));
}

// Gives the forward direction alone; values that are not numbers become nil, and the reverse is
// left to the base class, which answers nil.
class Doubler : public platform::ValueTransformer {
 public:
  Value transformedValue(const Value& v) const override { return v.isNumber() ? Value(v.doubleValue() * 2) : Value(); }
};

TEST(KeyValueTest, TransformersByName) {
  EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName("StringToDate"));  // none at first
  auto doubler = platform::makeRef<Doubler>();
  platform::ValueTransformer::setValueTransformerForName(doubler, "Doubler");
  Ref<platform::ValueTransformer> found = platform::ValueTransformer::valueTransformerForName("Doubler");
  ASSERT_EQ(found, doubler);
  EXPECT_EQ(found->transformedValue(Value(2)), Value(4.0));
  EXPECT_EQ(found->reverseTransformedValue(Value(4)), Value());  // no reverse
  // Registering null removes the name, which also keeps this entry from reaching tests that run
  // later in the process.
  platform::ValueTransformer::setValueTransformerForName(nullptr, "Doubler");
  EXPECT_FALSE(platform::ValueTransformer::valueTransformerForName("Doubler"));
}

}  // namespace kvtest
