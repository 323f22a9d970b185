/*
 * Tests wait_for_state, which keeps asking a state query until the request is merged or closed or
 * ten minutes pass, and free_branch_name, which draws words until a branch name is free. FakeTime
 * hands the wait a clock that stands still except when the wait sleeps or a test moves it. Ten
 * minutes of polling therefore run at once, and every pause and the time of every query can be
 * checked.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varnel/ops/next.hpp"

namespace varnel::ops {
namespace {

using namespace std::chrono_literals;
using State = OpsResult<std::optional<std::string>>;

// A clock that moves only when the wait sleeps, plus whatever each query costs.
struct FakeTime {
  // Starts at the clock's zero point; only sleeps and the tests move it.
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::chrono::steady_clock::duration> query_times;  // time at each query, from the start

  // Both lambdas capture this, so the FakeTime must outlive the WaitClock they form.
  WaitClock clock() {
    return {[this] { return now; },
            [this](std::chrono::seconds d) {
              sleeps.push_back(d);
              now += d;
            }};
  }
};

// States are compared without regard to case. A missing or empty state, OPEN or DRAFT all mean
// pause and ask again. Pauses fall only between queries, so n queries give n - 1 sleeps: OPEN,
// none, merged is three queries and two sleeps.
TEST(MergeWaitTest, StopsOnMergedOrClosedInAnyCase) {
  struct Case {
    std::vector<std::optional<std::string>> states;
    std::optional<std::string> error;  // none: success
    size_t sleeps;
  };
  const Case cases[] = {
      {{"MERGED"}, std::nullopt, 0},
      {{"OPEN", std::nullopt, "merged"}, std::nullopt, 2},
      {{"OPEN", "Closed"}, "PR closed without merge", 1},
      {{"DRAFT", "", "CLOSED"}, "PR closed without merge", 2},
  };
  for (const Case& c : cases) {
    FakeTime time;
    size_t asked = 0;
    auto result = wait_for_state([&]() -> State { return c.states.at(asked++); }, time.clock());
    EXPECT_EQ(asked, c.states.size());
    EXPECT_EQ(time.sleeps.size(), c.sleeps);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().display(), *c.error);
    } else {
      EXPECT_TRUE(result) << result.error().display();
    }
  }
}

TEST(MergeWaitTest, GivesUpAfterTenMinutesOfFiveSecondPauses) {
  FakeTime time;
  const auto start = time.now;
  auto result = wait_for_state(
      [&]() -> State {
        time.query_times.push_back(time.now - start);
        return std::optional<std::string>("OPEN");
      },
      time.clock());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "timeout waiting for merge");
  // Queries at 0, 5, ..., 595 seconds: the time is checked before each one.
  ASSERT_EQ(time.query_times.size(), 120u);
  // The 121st check would read 600 s, the limit, so no query follows it.
  EXPECT_EQ(time.query_times.back(), 595s);
  for (auto pause : time.sleeps) EXPECT_EQ(pause, 5s);
}

TEST(MergeWaitTest, CountsWholeSecondsOfTheClockNotQueries) {
  // Slow queries (4.5 s each) eat into the ten minutes; 599.9 s is not yet 600 whole seconds.
  FakeTime time;
  size_t asked = 0;
  auto result = wait_for_state(
      [&]() -> State {
        ++asked;
        time.now += 4500ms;
        return std::optional<std::string>("OPEN");
      },
      time.clock());
  ASSERT_FALSE(result);
  EXPECT_EQ(asked, 64u);  // the check before query n + 1 reads 9.5 n s: 598.5 at n = 63, 608 at 64

  FakeTime edge;
  size_t edge_asked = 0;
  auto edge_result = wait_for_state(
      [&]() -> State {
        if (++edge_asked == 1) edge.now += 594900ms;  // the next check reads 599.9 s
        return std::optional<std::string>(edge_asked == 2 ? "MERGED" : "OPEN");
      },
      edge.clock());
  EXPECT_TRUE(edge_result);
  EXPECT_EQ(edge_asked, 2u);
}

// The third query's error is returned as it is, and no fourth query is made.
TEST(MergeWaitTest, AQueryErrorEndsTheWait) {
  FakeTime time;
  size_t asked = 0;
  auto result = wait_for_state(
      [&]() -> State {
        if (++asked == 3) return std::unexpected(OpsError::io("No such file or directory"));
        return std::optional<std::string>("OPEN");
      },
      time.clock());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "io error: No such file or directory");
  EXPECT_EQ(asked, 3u);
}

TEST(FreeBranchNameTest, AppendsWordsUntilTheNameIsFree) {
  std::vector<std::string> asked;
  int drawn = 0;
  auto name = free_branch_name(
      "wave",
      [&](std::string_view n) {
        asked.emplace_back(n);
        return asked.size() < 3;
      },
      [&] { return "w" + std::to_string(++drawn); });
  EXPECT_EQ(name, "wave.w1.w2");
  EXPECT_EQ(asked, (std::vector<std::string>{"wave", "wave.w1", "wave.w1.w2"}));

  EXPECT_EQ(free_branch_name("free", [](std::string_view) { return false; }, [] { return std::string("x"); }), "free");
}

}  // namespace
}  // namespace varnel::ops
