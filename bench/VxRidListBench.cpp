// Row-id list set operations and iteration over lists of 1,000,000 ids, side by side with
// CRoaring bitmaps (when built with it) and std::set_* over sorted vectors. After the
// runs a table gives each time as a ratio to the row-id list's time.
//
// Shapes: "dense" (1,000,000 ids drawn from 1,050,000 consecutive ids; the two operands
// overlap by about three quarters) and "1in16" (1,000,000 ids, each id of a 16,000,000 range
// present with probability 1/16, operands independent). Each set operation makes a new
// result from two unchanged operands: the row-id list copies its receiver (blocks shared,
// copied when written) and works in place, CRoaring makes a new bitmap, std::set_* appends
// to a reserved vector.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "store/VxRidIter.h"
#include "store/VxRidList.h"

#ifdef QUILLAN_HAVE_ROARING
#include <roaring/roaring.h>
#endif

using JVMB_QUILLA::VxRidIter;
using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;

namespace {

// Number of ids in each operand. A range given to draw must be at least this long, or the operand
// comes out shorter.
constexpr size_t kIds = 1000000;

// One pair of operands, with the same ids held in every form that is timed, so all contestants of
// a shape work on equal input.
struct Operands {
  std::vector<uint64_t> a, b;  // sorted
  Ref<VxRidList> la, lb;
#ifdef QUILLAN_HAVE_ROARING
  // Plain pointers: copying an Operands copies the pointer and not the bitmap. The cached pair
  // keeps them for the whole run.
  roaring_bitmap_t* ra = nullptr;
  roaring_bitmap_t* rb = nullptr;
#endif
};

// Lays out the whole range in memory and samples from it, so a 16,000,000 range takes 128 MB until
// the return.
std::vector<uint64_t> draw(std::mt19937_64& rng, uint64_t from, uint64_t range, size_t n) {
  // n distinct ids of [from, from + range), sorted.
  std::vector<uint64_t> all(range);
  for (uint64_t k = 0; k < range; ++k) all[k] = from + k;
  std::vector<uint64_t> out;
  out.reserve(n);
  // Over forward iterators std::sample keeps the input order and picks no element twice. The
  // result is therefore sorted without a sort, which the std::set_* calls rely on. With n above
  // range it would give just range ids.
  std::sample(all.begin(), all.end(), std::back_inserter(out), n, rng);
  return out;
}

Operands make(const std::string& shape) {
  // A fixed seed per shape makes repeated runs with the same standard library compare the same
  // ids.
  std::mt19937_64 rng(shape == "dense" ? 1 : 2);
  Operands o;
  if (shape == "dense") {
    o.a = draw(rng, 0, 1050000, kIds);
    // The ranges [0, 1050000) and [250000, 1300000) share 800,000 ids. Each is in an operand with
    // probability 1/1.05, so about 800,000 / 1.1025 = 726,000 ids are in both.
    o.b = draw(rng, 250000, 1050000, kIds);
  } else {
    o.a = draw(rng, 0, 16 * kIds, kIds);
    // The generator goes on from where the first draw left it, so the operands differ. About
    // 1,000,000 / 16 = 62,500 ids are in both.
    o.b = draw(rng, 0, 16 * kIds, kIds);
  }
  o.la = makeRef<VxRidList>();
  o.lb = makeRef<VxRidList>();
  for (uint64_t r : o.a) o.la->setRid(r);
  for (uint64_t r : o.b) o.lb->setRid(r);
#ifdef QUILLAN_HAVE_ROARING
  o.ra = roaring_bitmap_create();
  o.rb = roaring_bitmap_create();
  // These bitmaps hold 32-bit values. The cast loses nothing because the largest id of either
  // shape is below 16,000,000.
  for (uint64_t r : o.a) roaring_bitmap_add(o.ra, static_cast<uint32_t>(r));
  for (uint64_t r : o.b) roaring_bitmap_add(o.rb, static_cast<uint32_t>(r));
  roaring_bitmap_run_optimize(o.ra);
  roaring_bitmap_run_optimize(o.rb);
#endif
  return o;
}

// Builds a shape's operands on first use and keeps them. Callers fetch them before their timing
// loop, so building is not timed, and a benchmark function that is called again finds them ready.
// The reference stays valid when another shape is added, since std::map doesn't move its elements.
const Operands& operands(const std::string& shape) {
  static std::map<std::string, Operands> cache;
  auto it = cache.find(shape);
  if (it == cache.end()) it = cache.emplace(shape, make(shape)).first;
  return it->second;
}

enum class Op { And, Or, Diff };

void ridList(benchmark::State& state, Op op, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    // The copy is part of the timed work: the operation changes its receiver, and the cached
    // operand must stay as it was for the next iteration.
    Ref<VxRidList> x = o.la->copy();
    if (op == Op::And) x->andRids(o.lb.get());
    if (op == Op::Or) x->orRids(o.lb.get());
    if (op == Op::Diff) x->diffRids(o.lb.get());
    benchmark::DoNotOptimize(x->_arrayCount());
  }
}

void stdSorted(benchmark::State& state, Op op, std::string shape) {
  const Operands& o = operands(shape);
  std::vector<uint64_t> out;
  // Room for the largest possible union, 2,000,000 ids. Clearing keeps the capacity, so no
  // iteration allocates.
  out.reserve(o.a.size() + o.b.size());
  for (auto _ : state) {
    out.clear();
    auto put = std::back_inserter(out);
    if (op == Op::And) std::set_intersection(o.a.begin(), o.a.end(), o.b.begin(), o.b.end(), put);
    if (op == Op::Or) std::set_union(o.a.begin(), o.a.end(), o.b.begin(), o.b.end(), put);
    // Order matters here: the result is the ids of a that are not in b, as with
    // roaring_bitmap_andnot.
    if (op == Op::Diff) std::set_difference(o.a.begin(), o.a.end(), o.b.begin(), o.b.end(), put);
    benchmark::DoNotOptimize(out.data());
  }
}

#ifdef QUILLAN_HAVE_ROARING
void roaring(benchmark::State& state, Op op, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    roaring_bitmap_t* x = op == Op::And  ? roaring_bitmap_and(o.ra, o.rb)
                          : op == Op::Or ? roaring_bitmap_or(o.ra, o.rb)
                                         : roaring_bitmap_andnot(o.ra, o.rb);
    benchmark::DoNotOptimize(x);
    // Each iteration frees its own result, inside the timing, as the list's result is also
    // released within its loop.
    roaring_bitmap_free(x);
  }
}

// Callback for roaring_iterate, with the running sum passed through the untyped pointer. Returning
// false would end the walk early.
bool addTo(uint32_t value, void* sum) {
  *static_cast<uint64_t*>(sum) += value;
  return true;
}

void roaringWalk(benchmark::State& state, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    uint64_t sum = 0;
    roaring_iterate(o.ra, addTo, &sum);
    benchmark::DoNotOptimize(sum);
  }
}
#endif

void ridIterWalk(benchmark::State& state, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    // A walk uses the iterator up, so each iteration starts a new one.
    VxRidIter it(o.la);
    uint64_t r, sum = 0;
    while (it.nextRid(&r)) sum += r;
    benchmark::DoNotOptimize(sum);
  }
}

// The same sum as in ridIterWalk, but through a callback, so that the table can set both ways of
// walking the list against the others.
void ridSequenceWalk(benchmark::State& state, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    uint64_t sum = 0;
    o.la->forEachId([&](uint64_t r) {
      sum += r;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
}

void vectorWalk(benchmark::State& state, std::string shape) {
  const Operands& o = operands(shape);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t r : o.a) sum += r;
    benchmark::DoNotOptimize(sum);
  }
}

// Finds times by benchmark name, so the "operation/shape/contestant" strings built here must match
// those in registerAll exactly. If the list takes 200 and CRoaring 50, the row shows 0.25.
void printRatios(const quillanbench::RatioReporter& r) {
  std::printf("\nTime as a multiple of the row-id list's time (below 1: faster than the list)\n");
  std::printf("%-14s %-10s %12s %12s\n", "operation", "shape", "CRoaring", "std sorted");
  for (const char* op : {"and", "or", "diff", "walk"}) {
    for (const char* shape : {"dense", "1in16"}) {
      const bool walk = std::string(op) == "walk";
      std::string base = std::string(op) + "/" + shape + "/";
      std::string list = base + (walk ? "VxRidIter" : "VxRidList");
      // Without a time for the list there is nothing to divide by, so the row is left out; for a
      // walk this drops the forEachId row too.
      if (r.seconds(list) < 0) continue;
      std::printf("%-14s %-10s %12.2f %12.2f\n", op, shape, r.ratio(base + "CRoaring", list),
                  r.ratio(base + "std", list));
      // A second row for walks, with forEachId's time as the divisor instead of VxRidIter's.
      if (walk) {
        std::printf("%-14s %-10s %12.2f %12.2f\n", "walk (forEach)", shape,
                    r.ratio(base + "CRoaring", base + "forEachId"), r.ratio(base + "std", base + "forEachId"));
      }
    }
  }
}

void registerAll() {
  struct {
    const char* name;
    Op op;
  } ops[] = {{"and", Op::And}, {"or", Op::Or}, {"diff", Op::Diff}};
  for (std::string shape : {"dense", "1in16"}) {
    for (const auto& op : ops) {
      std::string base = std::string(op.name) + "/" + shape + "/";
      // The operation and shape are passed along as extra arguments. The benchmark functions take
      // the shape by value, so they don't depend on the loop variable, which is gone by the time
      // they run.
      benchmark::RegisterBenchmark((base + "VxRidList").c_str(), ridList, op.op, shape)->Unit(benchmark::kMicrosecond);
#ifdef QUILLAN_HAVE_ROARING
      benchmark::RegisterBenchmark((base + "CRoaring").c_str(), roaring, op.op, shape)->Unit(benchmark::kMicrosecond);
#endif
      benchmark::RegisterBenchmark((base + "std").c_str(), stdSorted, op.op, shape)->Unit(benchmark::kMicrosecond);
    }
    std::string base = "walk/" + shape + "/";
    // Walks read only operand a and have no operation to pass.
    benchmark::RegisterBenchmark((base + "VxRidIter").c_str(), ridIterWalk, shape)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "forEachId").c_str(), ridSequenceWalk, shape)->Unit(benchmark::kMicrosecond);
#ifdef QUILLAN_HAVE_ROARING
    benchmark::RegisterBenchmark((base + "CRoaring").c_str(), roaringWalk, shape)->Unit(benchmark::kMicrosecond);
#endif
    benchmark::RegisterBenchmark((base + "std").c_str(), vectorWalk, shape)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come first, since only benchmarks registered by then can be run.
  registerAll();
  return quillanbench::runWithRatios(argc, argv, printRatios);
}
