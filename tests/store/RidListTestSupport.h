#pragma once
// Helpers shared by the row-id list tests: random id sets of several shapes, conversion
// to and from std::set, and a guard that fails a test whose body does not finish.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "store/VxRidList.h"

namespace ridtest {

using Ids = std::set<uint64_t>;

inline platform::Ref<JVMB_QUILLA::VxRidList> listOf(const Ids& ids) {
  auto l = platform::makeRef<JVMB_QUILLA::VxRidList>();
  for (uint64_t r : ids) l->setRid(r);
  return l;
}

inline Ids idsOf(const JVMB_QUILLA::VxRidList& l) {
  Ids ids;
  l.forEachIdInSequence([&](uint64_t r) {
    ids.insert(r);
    return true;
  });
  return ids;
}

enum class Shape { Dense, Sparse, Clustered };

// `n` ids below `range` (plus `base`) in the given shape.
inline Ids randomIds(std::mt19937_64& rng, Shape shape, size_t n, uint64_t range, uint64_t base = 0) {
  Ids ids;
  std::uniform_int_distribution<uint64_t> any(0, range - 1);
  switch (shape) {
    case Shape::Dense: {
      uint64_t from = any(rng) / 2;
      for (uint64_t r = from; ids.size() < n && r < range; ++r) {
        if (rng() % 8) ids.insert(base + r);
      }
      break;
    }
    case Shape::Sparse:
      while (ids.size() < n) ids.insert(base + any(rng));
      break;
    case Shape::Clustered:
      while (ids.size() < n) {
        uint64_t c = any(rng);
        for (int k = 0; k < 40; ++k) ids.insert(base + c + rng() % 300);
      }
      break;
  }
  return ids;
}

// Runs `body` on a thread of its own and fails the test when it has not finished after
// `limit`; the thread is then left behind, so a hang becomes a failure, not a stuck run.
inline void finishesWithin(std::chrono::seconds limit, std::function<void()> body) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([done, body = std::move(body)] {
    body();
    done->set_value();
  }).detach();
  if (f.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "did not finish within " << limit.count() << " s";
  }
}

}  // namespace ridtest

// The names every row-id list test uses.
using JVMB_QUILLA::kVxUnknownRidCount;
using JVMB_QUILLA::VxRidArray;
using JVMB_QUILLA::VxRidList;
using platform::makeRef;
using platform::Ref;
using platform::Value;
using ridtest::Ids;
using ridtest::idsOf;
using ridtest::listOf;
