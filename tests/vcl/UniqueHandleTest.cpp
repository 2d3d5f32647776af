// The owner of every kind of handle, on a kind that records what it gives back.
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Both kinds below append here, so the log keeps handles in the order they were closed, repeats
// included.
std::vector<int> closed;

struct RecordedKind {
  using Handle = int;
  static Handle None() { return 0; }
  static void Close(Handle handle) { closed.push_back(handle); }
};
using Owner = UniqueHandle<RecordedKind>;

class UniqueHandleTest : public testing::Test {
 protected:
  // The log is a global that outlives each test; without this, handles closed by an earlier test
  // would upset the comparisons.
  void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, AnOwnerGivesBackWhatItHoldsOnceAndNothingElse) {
  {
    Owner none;
    EXPECT_FALSE(none);
    Owner owner(1);
    EXPECT_TRUE(owner);
    owner.reset(2);
    EXPECT_EQ(closed, std::vector<int>{1}) << "taking another frees the one held";
    owner.reset(2);
    EXPECT_EQ(closed, std::vector<int>{1}) << "taking the same one again frees nothing";
    Owner handedOn(3);
    EXPECT_EQ(handedOn.release(), 3);
    EXPECT_FALSE(handedOn);
  }
  // Leaving the block destroys all three owners, but just one still holds a handle, so 2 joins the
  // 1 logged by the first reset.
  EXPECT_EQ(closed, (std::vector<int>{1, 2})) << "the released one and none are not freed";
}

TEST_F(UniqueHandleTest, MovingHandsTheHandleOnAndTheOwnerMovedFromFreesNothing) {
  {
    Owner first(1);
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 1);
    Owner third(3);
    third = std::move(second);
    EXPECT_EQ(closed, std::vector<int>{3}) << "the one it held before goes";
    EXPECT_EQ(third.get(), 1);
    Owner& same = third;
    third = std::move(same);
    EXPECT_EQ(third.get(), 1) << "moved onto itself it keeps its handle";
    EXPECT_EQ(closed, std::vector<int>{3});
  }
  // Handle 1 passed through three owners, yet is closed once, by the last.
  EXPECT_EQ(closed, (std::vector<int>{3, 1}));
}

// A kind whose close can fail: handles below 0 refuse to close.
struct FailingKind {
  using Handle = int;
  static Handle None() { return 0; }
  static bool Close(Handle handle) {
    closed.push_back(handle);
    // The attempt is logged before the result is known, so refused handles show up too.
    return handle > 0;
  }
};

TEST_F(UniqueHandleTest, CloseFreesAtOnceAndSaysWhetherTheCloseSucceeded) {
  UniqueHandle<FailingKind> good(1), bad(-1), none;
  EXPECT_TRUE(good.close());
  EXPECT_FALSE(good) << "a closed owner holds none";
  EXPECT_FALSE(bad.close());
  EXPECT_FALSE(bad) << "a failed close is not tried again";
  // An empty owner must succeed without calling Close, which would log 0 and return false for it.
  EXPECT_TRUE(none.close());
  // The owners are still alive here, so the log covers the explicit closes, not their destructors.
  EXPECT_EQ(closed, (std::vector<int>{1, -1}));
}

}  // namespace
