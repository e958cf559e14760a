// The runner that reads many files side by side: results in the given
// order, never more than the allowed number of items ahead, failures
// handed to the caller.
#include "tonleim-tag/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace tagtool {
namespace {

TEST(OrderedWorkTest, ResultsComeInOrderAndWorkStaysWithinReach) {
  // The same check with one, two and four threads: 500 items each, at most 6 ahead.
  for (const size_t threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    constexpr size_t kCount = 500, kAhead = 6;
    std::atomic<size_t> delivered{0};
    std::atomic<size_t> farthest{0};
    std::vector<size_t> order;
    OrderedWork<std::string>::Run(
        kCount, threads, kAhead,
        [&](size_t index) {
          // delivered counts results already handed over and this index is not among them, so
          // reach is never negative; with nothing delivered yet, items 0 to 6 give reach 0 to 6.
          const size_t reach = index - delivered.load();
          size_t seen = farthest.load();
          // Keeps the largest reach any thread has seen: a failed exchange reloads seen, and the
          // loop ends once reach is no larger or the store succeeded.
          while (reach > seen && !farthest.compare_exchange_weak(seen, reach)) {
          }
          return std::to_string(index);
        },
        [&](std::string& result) {
          order.push_back(std::stoul(result));
          delivered = order.size();
        });
    ASSERT_EQ(order.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
    // Reach equal to kAhead is allowed, anything beyond it is not.
    EXPECT_LE(farthest.load(), kAhead);
  }
}

TEST(OrderedWorkTest, AFailureReachesTheCallerAndStopsTheRest) {
  std::vector<int> delivered;
  EXPECT_THROW(OrderedWork<int>::Run(
                   100, 2, 4,
                   [](size_t index) {
                     if (index == 10) throw std::runtime_error("broken");
                     return static_cast<int>(index);
                   },
                   [&](int& result) { delivered.push_back(result); }),
               std::runtime_error);
  // Item 10 throws: exactly items 0 to 9 reach the consumer, in order, even though later items may
  // already have been computed by the second thread.
  ASSERT_EQ(delivered.size(), 10u);
  EXPECT_EQ(delivered.back(), 9);
}

}  // namespace
}  // namespace tagtool
