/*
 * Tests the pull request client against a gh replaced by a shell script. Each case installs a
 * script with fake_gh and calls a client function in a sandbox repository. It then checks the
 * returned value and what gh was given, through gh_argvs or, where the working directory matters,
 * gh_calls. The cases cover reading gh's JSON list, queries that treat gh failures as no answer,
 * actions that name their failures, choosing the base for a stacked branch, and draft creation.
 */
#include "varnel/ops/pull_request_client.hpp"

#include <gtest/gtest.h>

#include "fake_gh.hpp"
#include "ops_testing.hpp"

namespace varnel::ops {
namespace {

namespace fs = std::filesystem;
using test_aids::FakeGhTest;
using test_aids::ok;
using test_aids::RecordingReporter;
using Argvs = std::vector<std::vector<std::string>>;

// read_pr_list accepts one JSON array of objects, each with a string url and state and a whole
// number. isDraft is optional, whitespace around the array is allowed, and unknown keys of any
// shape are ignored.
TEST(ReadPrListTest, ReadsOnlyWellFormedLists) {
  const std::string pr = R"({"url":"u1","state":"OPEN","isDraft":true,"number":7})";
  EXPECT_EQ(read_pr_list("[]"), std::vector<GhPr>{});
  // The second object lists its keys in another order and has no isDraft, so it reads false; its
  // lowercase state is kept as given.
  EXPECT_EQ(read_pr_list(" [" + pr +
                         R"(, {"number":8,"state":"closed","url":"u2","extra":[1,{"a":null}]}])"
                         "\n"),
            (std::vector<GhPr>{{"u1", "OPEN", true, 7}, {"u2", "closed", false, 8}}));

  // Each of these yields nullopt, never a partial list. Duplicate keys are refused even inside an
  // ignored value. number must be an unquoted, non-negative integer that fits in uint64_t, and
  // isDraft, when present, must be a boolean.
  const std::string unreadable[] = {
      "",
      "not json",
      "[" + pr,                                                // half a document
      "[" + pr + "] trailing",                                 // text after the value
      "[" + pr + "][]",                                        // two values
      pr,                                                      // not a list
      R"([{"url":"u","state":"OPEN","url":"v","number":1}])",  // repeated key
      R"([{"url":"u","state":"OPEN","number":1,"x":{"a":1,"a":2}}])",
      R"([{"state":"OPEN","number":1}])",  // no url
      R"([{"url":"u","number":1}])",       // no state
      R"([{"url":"u","state":"OPEN"}])",   // no number
      R"([{"url":"u","state":"OPEN","number":-1}])",
      R"([{"url":"u","state":"OPEN","number":1.5}])",
      R"([{"url":"u","state":"OPEN","number":"1"}])",
      R"([{"url":"u","state":"OPEN","number":18446744073709551616}])",
      R"([{"url":"u","state":"OPEN","number":1,"isDraft":null}])",
      R"([{"url":7,"state":"OPEN","number":1}])",
      R"([1])",
  };
  for (const auto& text : unreadable) EXPECT_EQ(read_pr_list(text), std::nullopt) << text;
  // Nesting arrays 100000 deep must also give nullopt.
  EXPECT_EQ(read_pr_list(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}

class PullRequestClientTest : public FakeGhTest {
 protected:
  // A worktree on branch `child`, stacked on the pushed branch `parent`, whose upstream it
  // tracks.
  fs::path stacked_child() {
    // Pushing with -u creates origin/parent. The child worktree then takes that as its upstream,
    // which pr_base_branch reads as the parent.
    git(repo, {"checkout", "-q", "-b", "parent"});
    git(repo, {"push", "-q", "-u", "origin", "parent"});
    const fs::path child = root() / "repo.child";
    git(repo, {"worktree", "add", "-q", "-b", "child", child.string(), "parent"});
    git(child, {"branch", "-q", "--set-upstream-to", "origin/parent"});
    return child;
  }
};

TEST_F(PullRequestClientTest, FindOpenPrAsksForTheCurrentBranchAndKeepsTheFirstOpenOne) {
  git(repo, {"checkout", "-q", "-b", "it's-\"x\""});
  fake_gh(R"(echo '[{"url":"c","state":"CLOSED","number":1},{"url":"o","state":"open","number":2},)"
          R"({"url":"p","state":"OPEN","number":3}]')");
  // The branch name, quotes included, reaches gh as one argument. State is matched regardless of
  // case: CLOSED is skipped, and the lowercase open entry wins over the later OPEN one.
  auto found = find_open_pr(repo);
  ASSERT_TRUE(found) << found.error().display();
  EXPECT_EQ(*found, (GhPr{"o", "open", false, 2}));
  EXPECT_EQ(gh_calls(),
            (std::vector<test_aids::GhCall>{
                {repo.string(), {"pr", "list", "--head", "it's-\"x\"", "--json", "url,state,isDraft,number"}}}));
  EXPECT_EQ(ok(has_open_pr(repo)), true);

  // Each script gives false, not an error: an empty list, only a merged PR, cut-short JSON, a
  // banner before the list (output is not searched for JSON), and gh exiting nonzero.
  const std::string no_pr[] = {
      "echo '[]'",
      R"(echo '[{"url":"m","state":"MERGED","number":4}]')",
      "echo '[{\"url\":\"o\",\"state\":\"OPEN\"'",  // cut short
      "echo 'Welcome to GitHub CLI!'; echo '[]'",
      "echo 'authentication required' >&2; exit 4",
  };
  for (const auto& script : no_pr) {
    fake_gh(script);
    EXPECT_EQ(ok(has_open_pr(repo)), false) << script;
  }

  git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(find_open_pr(repo).error().display(), "not on a branch");
  remove_program("gh");
  // main is checked out while the real git is still on the PATH. only_fakes_on_path then leaves
  // neither git nor gh, and the failure comes back with the Git kind.
  git(repo, {"checkout", "-q", "main"});
  only_fakes_on_path();
  EXPECT_EQ(has_open_pr(repo).error().kind, OpsError::Kind::Git);  // git itself is gone too
}

TEST_F(PullRequestClientTest, QueriesReadTrimmedAnswersAndTreatFailuresAsNone) {
  // Numbers are trimmed and may carry a leading plus, so ' +7 \n' reads 7. Empty output,
  // non-digits, a negative value or a nonzero exit (even after printing 42) all give nullopt.
  const std::pair<std::string, std::optional<uint64_t>> numbers[] = {
      {"echo 42", 42},           {"printf ' +7 \\n'", 7},           {"true", std::nullopt}, {"echo abc", std::nullopt},
      {"echo -3", std::nullopt}, {"echo 42; exit 1", std::nullopt},
  };
  for (const auto& [script, number] : numbers) {
    fake_gh(script);
    EXPECT_EQ(ok(pr_number(repo)), number) << script;
  }
  fake_gh("echo ' MERGED '");
  EXPECT_EQ(ok(pr_state(repo, 12)), "MERGED");
  // The diff is returned untrimmed, trailing newline included.
  fake_gh("printf 'diff --git a/x b/x\\n'");
  EXPECT_EQ(ok(pr_diff(repo)), "diff --git a/x b/x\n");
  fake_gh("echo https://example.invalid/pr/1");
  EXPECT_EQ(pr_view_url(repo), "https://example.invalid/pr/1");
  // pr_state passes the number as an argument of its own.
  EXPECT_EQ(gh_argvs(), (Argvs{{"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "--json", "number", "-q", ".number"},
                               {"pr", "view", "12", "--json", "state", "-q", ".state"},
                               {"pr", "diff"},
                               {"pr", "view", "--json", "url", "-q", ".url"}}));

  // A failing gh counts as no answer for state, diff and URL, not as an error; a diff of only
  // blanks is also none.
  fake_gh("echo 'no pull requests found' >&2; exit 1");
  EXPECT_EQ(ok(pr_state(repo, 12)), std::nullopt);
  EXPECT_EQ(ok(pr_diff(repo)), std::nullopt);
  EXPECT_EQ(pr_view_url(repo), std::nullopt);
  fake_gh("echo '  '");
  EXPECT_EQ(ok(pr_diff(repo)), std::nullopt);

  // With gh missing, the results split: pr_view_url stays nullopt and pr_ready_current still
  // succeeds, while pr_number and pr_diff return Io errors.
  remove_program("gh");
  EXPECT_EQ(pr_view_url(repo), std::nullopt);
  ASSERT_TRUE(pr_ready_current(repo));
  EXPECT_EQ(pr_number(repo).error().kind, OpsError::Kind::Io);
  EXPECT_EQ(pr_diff(repo).error().kind, OpsError::Kind::Io);
}

TEST_F(PullRequestClientTest, ActionsPassTextsAsSingleArgumentsAndNameTheirFailures) {
  // The title and body hold quotes, a leading dash, $() and backticks. The recorded argv shows
  // each one passed verbatim as a single argument.
  const std::string title = "fix: \"quoted\" title";
  const std::string body = "-starts like a flag\n\nand $(has) `shell` text";
  fake_gh("echo ' https://example.invalid/pr/9 '");
  EXPECT_EQ(ok(pr_create(repo, title, body, "main")), "https://example.invalid/pr/9");
  ASSERT_TRUE(pr_edit(repo, 9, title, body));
  ASSERT_TRUE(pr_edit_current(repo, title, body));
  ASSERT_TRUE(pr_ready(repo, 9));
  // A body of only blanks leaves out --body.
  ASSERT_TRUE(pr_merge_squash_auto(repo, "subject", "   \n"));
  ASSERT_TRUE(pr_merge_squash_auto(repo, "subject", body));
  EXPECT_EQ(gh_argvs(), (Argvs{{"pr", "create", "--title", title, "--body", body, "--base", "main"},
                               {"pr", "edit", "9", "--title", title, "--body", body},
                               {"pr", "edit", "--title", title, "--body", body},
                               {"pr", "ready", "9"},
                               {"pr", "merge", "--squash", "--auto", "--subject", "subject"},
                               {"pr", "merge", "--squash", "--auto", "--subject", "subject", "--body", body}}));
  // Given a number, squash_auto_merge_args puts it right after merge and keeps the body untrimmed.
  EXPECT_EQ(squash_auto_merge_args(7, "s", " b "),
            (Args{"pr", "merge", "7", "--squash", "--auto", "--subject", "s", "--body", " b "}));

  // On failure, the stderr trimmed to "refused" becomes the detail. create, edit and ready name
  // only gh pr and the subcommand, while edit_current and merge name every argument.
  fake_gh("echo '  refused  ' >&2; exit 1");
  EXPECT_EQ(pr_create(repo, "t", "b", "main").error().display(), "command failed: gh pr create\nrefused");
  EXPECT_EQ(pr_edit(repo, 9, "t", "b").error().display(), "command failed: gh pr edit\nrefused");
  EXPECT_EQ(pr_ready(repo, 9).error().display(), "command failed: gh pr ready\nrefused");
  EXPECT_EQ(pr_edit_current(repo, "t", "b").error().display(),
            "command failed: gh pr edit --title t --body b\nrefused");
  EXPECT_EQ(pr_merge_squash_auto(repo, "s", "").error().display(),
            "command failed: gh pr merge --squash --auto --subject s\nrefused");
}

TEST_F(PullRequestClientTest, BaseBranchFollowsTheParentUntilItsPullRequestMerged) {
  const fs::path child = stacked_child();

  // The base stays the parent while its PR is open or gh fails, and becomes the default branch
  // once the state reads merged in any case.
  fake_gh("echo OPEN");
  EXPECT_EQ(ok(pr_base_branch(child)), "parent");
  fake_gh("echo merged");
  EXPECT_EQ(ok(pr_base_branch(child)), "main");
  fake_gh("exit 1");
  EXPECT_EQ(ok(pr_base_branch(child)), "parent");
  EXPECT_EQ(gh_calls().back(),
            (test_aids::GhCall{child.string(), {"pr", "view", "parent", "--json", "state", "-q", ".state"}}));

  // A branch with no upstream of its own targets the default branch; gh is not asked.
  const size_t asked = gh_calls().size();
  git(child, {"branch", "-q", "--unset-upstream"});
  EXPECT_EQ(ok(pr_base_branch(child)), "main");
  EXPECT_EQ(gh_calls().size(), asked);
  git(child, {"checkout", "-q", "--detach"});
  EXPECT_EQ(pr_base_branch(child).error().display(), "not on a branch");
}

TEST_F(PullRequestClientTest, BaseBranchAfterTheParentMergedIsTheDefaultBranchWhateverItsName) {
  // Pushing main as master and pointing origin's HEAD at it makes master the default branch, so a
  // merged parent yields master.
  git(repo, {"push", "-q", "origin", "main:master"});
  git(repo, {"remote", "set-head", "origin", "master"});
  const fs::path child = stacked_child();

  fake_gh("echo MERGED");
  EXPECT_EQ(ok(pr_base_branch(child)), "master");
  fake_gh("echo OPEN");
  EXPECT_EQ(ok(pr_base_branch(child)), "parent");
}

TEST_F(PullRequestClientTest, EnsureDraftPrCreatesOnlyWhenNoneIsOpenAndNeverFailsOnRefusal) {
  RecordingReporter reporter;
  // Any other command exits 9. The last call being pr list shows that no create followed an open
  // PR.
  fake_gh(R"(case "$1 $2" in
  "--version ") echo 'gh version 2.23.0' ;;
  "pr list") echo '[{"url":"o","state":"OPEN","number":2}]' ;;
  *) exit 9 ;;
esac)");
  ASSERT_TRUE(ensure_draft_pr(repo, reporter));
  EXPECT_EQ(gh_argvs().back()[1], "list");

  // No PR is open now and pr create fails. ensure_draft_pr still succeeds, having run create with
  // --draft --fill, and reports the trimmed stderr through the reporter.
  fake_gh(R"(case "$1 $2" in
  "--version ") echo 'gh version 2.23.0' ;;
  "pr list") echo '[]' ;;
  "pr create") echo ' no commits between main and main ' >&2; exit 1 ;;
esac)");
  ASSERT_TRUE(ensure_draft_pr(repo, reporter));
  EXPECT_EQ(gh_argvs().back(), (std::vector<std::string>{"pr", "create", "--draft", "--fill"}));
  EXPECT_EQ(reporter.infos, std::vector<std::string>{"Draft PR creation failed: no commits between main and main"});

  // Without gh nothing runs and nothing is reported.
  remove_program("gh");
  reporter.infos.clear();
  ASSERT_TRUE(ensure_draft_pr(repo, reporter));
  EXPECT_TRUE(reporter.infos.empty());
}

}  // namespace
}  // namespace varnel::ops
