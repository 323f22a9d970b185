/*
 * Runs workflow steps against fake claude and codex scripts placed first on PATH. The scripts log
 * their arguments and working directory, print fixed output and exit with 3. The tests cover the
 * argument lists built from Config, the ContextRequest built for workflows, and run_step both for
 * a missing step and for one that renders and runs.
 */
#include "varnel/engine/step_runner.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "varnel/test_support/fake_programs.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test_support::PathGuard;
using test_support::read_file;
using test_support::TempTree;
using test_support::write_script;

// An agent that records its arguments (one a line) and working directory under `dir`.
void fake_agent(const TempTree& t, const std::string& name) {
  // The log sits in the temporary tree, so each test reads back exactly what one agent received.
  const std::string log = (t.path() / (name + ".log")).string();
  write_script(t / "bin", name,
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log + "'\npwd >> '" + log +
                   "'\necho reply\necho note >&2\nexit 3");
}

class StepRunnerTest : public ::testing::Test {
 protected:
  // t is declared before path_, and members initialise in declaration order, so the tree exists by
  // the time bin is made and put on PATH.
  StepRunnerTest() : path_(t.mkdir("bin")) {
    t.mkdir("repo");
    fake_agent(t, "claude");
    fake_agent(t, "codex");
  }
  TempTree t;
  PathGuard path_;
};

TEST_F(StepRunnerTest, TheConfiguredAgentRunsHeadlessWithPermissionsSkippedInTheRepository) {
  Config config;
  config.agent_model = "claude:sonnet";
  config.chrome = true;
  config.yolo = false;  // workflows skip permissions whatever yolo says
  const fs::path repo = t / "repo";
  auto out = run_configured_agent(config, repo, "fix it");
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_EQ(out->exit_code, 3);  // the caller judges the exit
  EXPECT_EQ(out->standard_output, "reply\n");
  EXPECT_EQ(out->standard_error, "note\n");
  // --chrome comes from chrome, and the part of agent_model after the colon becomes the --model
  // value. The prompt is the last argument, and the logged working directory is the repository.
  EXPECT_EQ(read_file(t / "claude.log"),
            "--chrome\n--model\nsonnet\n--print\n--dangerously-skip-permissions\nfix it\n" + repo.string() + "\n");

  config.agent_model = "codex:o3";
  ASSERT_TRUE(run_configured_agent(config, repo, "p"));
  // codex gets the model and approval policy as -c overrides, and the repository both through -C
  // and as its working directory.
  EXPECT_EQ(read_file(t / "codex.log"), "exec\n-c\nmodel=\"o3\"\n-C\n" + repo.string() +
                                            "\n--sandbox\ndanger-full-access\n-c\napproval_policy=\"never\"\np\n" +
                                            repo.string() + "\n");
}

TEST_F(StepRunnerTest, WorkflowRequestsTakeTheConfiguredDirectionsAreaAndSwitches) {
  Config config;
  EXPECT_TRUE(configured_context_request("r", config).directions.empty());
  EXPECT_FALSE(configured_context_request("r", config).clipboard);

  config.direction = std::vector<std::string>{"ceo", "craft"};
  config.area = "src/api";
  config.vndocs = false;
  config.diff_files = false;
  config.diff = true;
  config.paste = true;
  const ContextRequest request = configured_context_request("r", config);
  EXPECT_EQ(request.repo_root, fs::path("r"));
  EXPECT_EQ(request.directions, (std::vector<std::string>{"ceo", "craft"}));
  EXPECT_EQ(request.area, "src/api");
  // Workflow requests run in auto mode and leave step and wave unset.
  EXPECT_EQ(request.run_mode, "auto");
  EXPECT_FALSE(request.step);
  EXPECT_FALSE(request.wave);
  EXPECT_FALSE(request.vndocs);
  EXPECT_FALSE(request.diff_files);
  EXPECT_TRUE(request.diff);
  EXPECT_TRUE(request.clipboard);
}

TEST_F(StepRunnerTest, AStepThatCannotBeGatheredStartsNoAgent) {
  // HOME points into the temporary tree, so any home-directory lookup stays inside it.
  test_support::ScopedEnv home("HOME", (t / "repo").string());
  StepRequest request;
  request.step = "no-such-step";
  request.repo_root = t / "repo";
  auto out = run_step(request);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().display(), "step not found: no-such-step");
  // The failure comes before any agent launches, so no log appears.
  EXPECT_FALSE(fs::exists(t / "claude.log"));
}

TEST_F(StepRunnerTest, AStepRunsTheRequestedModelOnItsRenderedPrompt) {
  test_support::ScopedEnv home("HOME", (t / "repo").string());
  t.write("repo/.vn/steps/hello.md", "Say hello.");
  // The repository config picks codex and turns off vndocs and diff_files. The request gathered
  // below repeats those switches so that its prompt matches the one run_step rendered.
  t.write("repo/.vn/config.yaml", "agent_model: codex\nyolo: true\nvndocs: false\ndiff_files: false\n");
  StepRequest request;
  request.step = "hello";
  request.repo_root = t / "repo";
  request.model = "claude:haiku";  // over the configured codex
  auto out = run_step(request);
  ASSERT_TRUE(out) << out.error().display();
  EXPECT_FALSE(fs::exists(t / "codex.log"));

  ContextRequest gathered;
  gathered.repo_root = t / "repo";
  gathered.step = "hello";
  gathered.run_mode = "auto";
  gathered.vndocs = false;
  gathered.diff_files = false;
  auto prompt = gather_prompt(gathered);
  ASSERT_TRUE(prompt) << prompt.error().display();
  EXPECT_NE(prompt->find("<vn:step:hello>\nSay hello.\n</vn:step:hello>"), std::string::npos);
  // No --chrome appears because nothing enables it, and the prompt argument equals gather_prompt's
  // output byte for byte.
  EXPECT_EQ(read_file(t / "claude.log"), "--model\nhaiku\n--print\n--dangerously-skip-permissions\n" + *prompt + "\n" +
                                             (t / "repo").string() + "\n");
}

}  // namespace
}  // namespace varnel
