/*
 * Tests gather_context by capturing every log event it emits and comparing their order, target,
 * level, message and fields against one expected event per phase. SetUp installs a sink that
 * flattens each event into a Seen record, and show renders each field so that varying elapsed
 * times still compare equal. A TempTree supplies the repository files for each test. TearDown
 * removes the sink again, so no later test writes through this fixture's pointer.
 */
#include "varnel/engine/gather.hpp"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "varnel/engine/catalogue.hpp"
#include "varnel/engine/log.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel {
namespace {

// One event as the sink saw it, fields as "name=value" with the value's type.
struct Seen {
  std::string target;
  log::Level level;
  std::string message;
  std::vector<std::string> fields;
};

// Renders a field as name=value. Booleans are spelled out, strings are quoted, and any other
// alternative gets a signed: prefix. An unsigned value named elapsed_ms becomes the literal ms, so
// timing never makes a comparison flaky: elapsed_ms=17 shows as elapsed_ms=ms, while count=3 stays
// count=3.
std::string show(const log::Field& f) {
  return std::string(f.name) + "=" +
         std::visit(
             [&](const auto& v) -> std::string {
               using V = std::decay_t<decltype(v)>;
               if constexpr (std::is_same_v<V, bool>)
                 return v ? "true" : "false";
               else if constexpr (std::is_same_v<V, std::string>)
                 return "'" + v + "'";
               else if constexpr (std::is_same_v<V, uint64_t>)
                 return f.name == "elapsed_ms" ? "ms" : std::to_string(v);
               else
                 return "signed:" + std::to_string(v);
             },
             f.value);
}

class GatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is registered with Level::Trace, and the tests below expect the Debug events of
    // gather_context to arrive through it.
    log::set_sink(
        [this](const log::Event& e) {
          // Target and message are copied into owned strings, so each Seen stands on its own after
          // the callback returns.
          Seen s{std::string(e.target), e.level, std::string(e.message), {}};
          for (const auto& f : e.fields) s.fields.push_back(show(f));
          seen_.push_back(std::move(s));
        },
        log::Level::Trace);
  }
  // Without this, a later test's events would be pushed into this destroyed fixture's seen_
  // through the captured this.
  void TearDown() override { log::set_sink(nullptr); }

  test_support::TempTree tree_;
  std::vector<Seen> seen_;
};

TEST_F(GatherTest, EveryPhaseReportsAnEvent) {
  // The step's front matter lists direction d twice. With the request's own d, that makes three
  // loaded directions, matching count=3 and the size check below.
  tree_.write(".vn/steps/s.md", "---\ndirections: [d, d]\n---\nbody");
  tree_.write(".vn/directions/d.md", "D");
  tree_.write("scratch/n.md", "n");
  tree_.write("README.md", "r");
  tree_.write("a/x.md", "x");
  ContextRequest request;
  request.repo_root = tree_.path();
  request.step = "s";
  request.directions = {"d"};
  request.area = "a/b";
  // With diff_files off, the diff phase still logs an event, reporting tier None and
  // has_diff=false.
  request.diff_files = false;
  auto got = gather_context(request);
  ASSERT_TRUE(got.has_value()) << got.error().display();

  // The events are listed in the order gather_context emits them, each with its elapsed time
  // masked by show.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"loaded step", {"elapsed_ms=ms"}},
      {"loaded directions", {"elapsed_ms=ms", "count=3"}},
      {"gathered docs", {"elapsed_ms=ms", "count=2"}},
      {"gathered diff", {"elapsed_ms=ms", "diff_tier='None'", "has_diff=false"}},
      {"gathered explicit files", {"elapsed_ms=ms", "count=0"}},
      {"read clipboard", {"elapsed_ms=ms", "has_clipboard=false"}},
      {"gathered area docs", {"elapsed_ms=ms", "count=1"}},
      {"gathered context", {"elapsed_ms=ms"}},
  };
  // Sizes are checked first, so the indexed loop below cannot read past either vector.
  ASSERT_EQ(seen_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(seen_[i].target, "varnel_engine::prompt");
    EXPECT_EQ(seen_[i].level, log::Level::Debug);
    EXPECT_EQ(seen_[i].message, expected[i].first);
    EXPECT_EQ(seen_[i].fields, expected[i].second) << expected[i].first;
  }
  // The step's directions first, then the request's, none merged.
  ASSERT_EQ(got->directions.size(), 3u);
  // Only the first direction's content is checked. All three entries are loaded from d.md.
  EXPECT_EQ(got->directions[0].content, "D");
  EXPECT_EQ(got->step->content, "body");
}

TEST_F(GatherTest, NothingAskedForLeavesOnlyTheGuide) {
  ContextRequest request;
  request.repo_root = tree_.path();
  // vndocs and diff_files are switched off, and no step, directions or area are set.
  request.vndocs = false;
  request.diff_files = false;
  request.run_mode = "interactive";
  auto got = gather_context(request);
  ASSERT_TRUE(got.has_value());
  // The product guide is still filled in when nothing else is asked for.
  EXPECT_EQ(got->product_guide, std::string(product_guide()));
  EXPECT_TRUE(got->docs.empty() && got->files.empty() && got->directions.empty() && got->area_docs.empty());
  // Each optional part stays unset, and run_mode and repo_root are passed through as given.
  EXPECT_FALSE(got->step || got->diff || got->clipboard || got->wave || got->message || got->area);
  EXPECT_EQ(got->run_mode, "interactive");
  EXPECT_EQ(got->repo_root, tree_.path().string());
  EXPECT_EQ(got->diff_tier, DiffTier::None);
}

TEST_F(GatherTest, FailureReturnsOnlyTheError) {
  ContextRequest step_missing, direction_missing;
  step_missing.repo_root = direction_missing.repo_root = tree_.path();
  step_missing.step = "nowhere";
  direction_missing.directions = {"nowhere"};
  // A missing step is reported as is, while a missing direction surfaces wrapped as an execution
  // failure.
  const std::pair<ContextRequest, std::string> cases[] = {
      {step_missing, "step not found: nowhere"},
      {direction_missing, "execution failed: direction not found: nowhere"},
  };
  for (const auto& [request, text] : cases) {
    // Cleared per case, so the check below sees only this call's events.
    seen_.clear();
    auto got = gather_context(request);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().display(), text);
    // A failed gather may log earlier phases, but it must not log its final gathered context
    // event.
    EXPECT_TRUE(seen_.empty() || seen_.back().message != "gathered context");
  }
}

}  // namespace
}  // namespace varnel
