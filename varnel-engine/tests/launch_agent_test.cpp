/*
 * Tests launch_agent with fake agent scripts written into a temporary directory that PathGuard
 * makes the search path. EventRecorder captures the agent runner's log events so each test can
 * check their order, levels and fields, and mode builds the three option combinations. The cases
 * cover each mode's event sequence, the system prompt variable that only gemini receives, io
 * errors for a missing program or working directory, and the 131072-byte limit. At that limit a
 * headless prompt moves from the last argument to standard input, while an interactive session
 * refuses it.
 */
#include <signal.h>

#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "varnel/engine/agent.hpp"
#include "varnel/engine/log.hpp"
#include "varnel/test_support/fake_programs.hpp"
#include "varnel/test_support/open_descriptors.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel {
namespace {

using test_support::PathGuard;
using test_support::read_file;
using test_support::TempTree;
using test_support::write_script;

// Owned copy of one event, with the message and field names turned into std::string.
struct Seen {
  std::string message;
  log::Level level;
  std::vector<std::pair<std::string, log::Value>> fields;
};

// Records the agent runner's events for the length of a test.
class EventRecorder {
 public:
  // Keeps only events whose target is the agent runner, at Debug level and above. The mutex guards
  // events_ between the sink and events().
  EventRecorder() {
    log::set_sink(
        [this](const log::Event& e) {
          if (e.target != "varnel_engine::agent") return;
          Seen seen{std::string(e.message), e.level, {}};
          for (const auto& f : e.fields) seen.fields.emplace_back(std::string(f.name), f.value);
          std::lock_guard lock(mutex_);
          events_.push_back(std::move(seen));
        },
        log::Level::Debug);
  }
  // Clearing the sink ends the recording, so each recorder must go out of scope before the next is
  // built.
  ~EventRecorder() { log::set_sink(nullptr); }
  // Returns a copy taken under the lock.
  std::vector<Seen> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> events_;
};

// headless false with stream false is an interactive session; stream matters only for headless
// runs.
AgentLaunchOptions mode(bool headless, bool stream) {
  AgentLaunchOptions o;
  o.headless = headless;
  o.stream = stream;
  return o;
}

// Every mode logs the same two preparation events and then its own. Only "agent produced first
// output" is at Info level. The spawn event carries program, args and prompt_via, and every other
// event carries only elapsed_ms.
TEST(LaunchAgentTest, EachModeEmitsItsEventsInOrder) {
  TempTree dir;
  write_script(dir.path(), "claude", "echo hello");
  PathGuard path(dir.path());
  const std::vector<std::string> common = {"launch_agent prepared command", "spawning agent command"};
  struct {
    AgentLaunchOptions options;
    std::vector<std::string> messages;
  } cases[] = {
      {mode(false, false), {"agent spawned (interactive)", "agent interactive completed"}},
      {mode(true, false), {"agent batch completed"}},
      {mode(true, true), {"agent spawned", "agent produced first output", "agent streaming completed"}},
  };
  for (auto& c : cases) {
    c.options.event_rendering = EventRendering::Plain;  // keeps the echo to plain text
    EventRecorder recorder;
    // The variant after the colon reaches the command as "--model opus". The empty prompt makes
    // prompt_via "none".
    auto result = launch_agent("claude:opus", "", c.options);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    const auto events = recorder.events();
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    std::vector<std::string> messages;
    for (const auto& e : events) messages.push_back(e.message);
    EXPECT_EQ(messages, expected);
    for (const auto& e : events) {
      SCOPED_TRACE(e.message);
      EXPECT_EQ(e.level, e.message == "agent produced first output" ? log::Level::Info : log::Level::Debug);
      if (e.message == "spawning agent command") {
        ASSERT_EQ(e.fields.size(), 3u);
        EXPECT_EQ(e.fields[0].first, "program");
        EXPECT_EQ(std::get<std::string>(e.fields[0].second), "claude");
        EXPECT_EQ(e.fields[1].first, "args");
        EXPECT_NE(std::get<std::string>(e.fields[1].second).find("\"--model\", \"opus\""), std::string::npos);
        EXPECT_EQ(e.fields[2].first, "prompt_via");
        EXPECT_EQ(std::get<std::string>(e.fields[2].second), "none");
      } else {
        ASSERT_EQ(e.fields.size(), 1u);
        EXPECT_EQ(e.fields[0].first, "elapsed_ms");
        EXPECT_TRUE(std::holds_alternative<uint64_t>(e.fields[0].second));
      }
    }
  }
}

TEST(LaunchAgentTest, GeminiAloneGetsTheSystemPromptThroughItsEnvironment) {
  TempTree dir;
  for (const char* name : {"gemini", "claude", "codex"}) {
    // Each script prints GEMINI_SYSTEM_MD or "unset", so standard output shows whether the
    // variable was set.
    write_script(dir.path(), name, "printf '%s' \"${GEMINI_SYSTEM_MD-unset}\"");
  }
  PathGuard path(dir.path());
  AgentLaunchOptions o = mode(true, false);
  // The byte that is not valid text reaches the script replaced, as the expected strings show.
  o.system_prompt_file = "/tmp/sys \xFF.md";
  struct {
    const char* model;
    const char* seen;
  } cases[] = {{"gemini", "/tmp/sys \xEF\xBF\xBD.md"},
               {"gemini:flash", "/tmp/sys \xEF\xBF\xBD.md"},
               {"claude", "unset"},
               {"codex", "unset"}};
  for (const auto& c : cases) {
    auto result = launch_agent(c.model, "", o);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standard_output, c.seen) << c.model;
  }
  // Without a system prompt file, gemini gets no variable either.
  o.system_prompt_file.reset();
  EXPECT_EQ(launch_agent("gemini", "", o)->standard_output, "unset");
}

TEST(LaunchAgentTest, MissingAgentIsAnIoErrorInEveryMode) {
  TempTree dir;
  // The directory holds no scripts, so "claude" cannot be found.
  PathGuard path(dir.path());  // and no system program
  for (const auto& o : {mode(false, false), mode(true, false), mode(true, true)}) {
    auto result = launch_agent("claude", "prompt", o);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "io error: No such file or directory");
  }
}

TEST(LaunchAgentTest, MissingWorkingDirectoryIsAnIoError) {
  TempTree dir;
  write_script(dir.path(), "claude", "true");
  PathGuard path(dir.path());
  AgentLaunchOptions o = mode(true, false);
  // The program exists, so the error comes from the missing directory alone.
  o.cwd = dir.path() / "gone";
  auto result = launch_agent("claude", "", o);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "io error: No such file or directory");
}

// The prompt_via field of the "spawning agent command" event.
std::string prompt_via(EventRecorder& recorder) {
  for (const auto& e : recorder.events()) {
    if (e.message != "spawning agent command") continue;
    for (const auto& [name, value] : e.fields) {
      if (name == "prompt_via") return std::get<std::string>(value);
    }
  }
  return "missing";
}

TEST(LaunchAgentTest, HeadlessPromptsTooLargeForOneArgumentGoInOnStdin) {
  ASSERT_NE(::signal(SIGPIPE, SIG_DFL), SIG_ERR);  // the engine must not rely on SIGPIPE being ignored
  TempTree dir;
  // Each fake records its argument count and its last argument, and reads its stdin only
  // when no prompt argument came (a small streaming run's stdin is the test's own).
  for (const char* name : {"claude", "codex", "gemini"}) {
    write_script(dir.path(), name,
                 "for last; do :; done\nprintf '%s' \"$last\" > \"$0.last\"\n"
                 "if [ ${#last} -lt 131072 ]; then cat > \"$0.stdin\"; else : > \"$0.stdin\"; fi\necho done");
  }
  // Lists cat, which the fakes run.
  PathGuard path(dir.path(), {"cat"});
  for (const char* agent : {"claude", "codex", "gemini"}) {
    for (bool stream : {false, true}) {
      // 131071 bytes plus the terminating NUL is the longest argument, and one byte more sends the
      // prompt to standard input.
      for (size_t size : {size_t{131071}, size_t{131072}, size_t{300000}}) {
        SCOPED_TRACE(std::string(agent) + (stream ? " streaming " : " batch ") + std::to_string(size));
        std::string prompt(size, 'p');
        // Distinct first and last bytes make truncation at either end show as a mismatch.
        prompt.front() = '<';
        prompt.back() = '>';
        const bool via_stdin = size >= 131072;
        EventRecorder recorder;
        auto result = launch_agent(agent, prompt, mode(true, stream));
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(result->exit_code, 0);
        EXPECT_EQ(result->standard_output, "done\n");
        EXPECT_EQ(prompt_via(recorder), via_stdin ? "stdin" : "argument");
        const std::string last = read_file(dir.path() / (std::string(agent) + ".last"));
        const std::string input = read_file(dir.path() / (std::string(agent) + ".stdin"));
        // When the prompt went through standard input, the last argument must be something else.
        EXPECT_EQ(last == prompt, !via_stdin);
        EXPECT_TRUE(input == (via_stdin ? prompt : "")) << input.size();
      }
    }
  }
}

TEST(LaunchAgentTest, AnInteractiveSessionRefusesAPromptTooLargeForOneArgumentBeforeStarting) {
  TempTree dir;
  write_script(dir.path(), "claude", "touch \"$0.started\"");
  PathGuard path(dir.path(), {"touch"});
  // 131072 bytes is one more than an argument holds.
  auto result = launch_agent("claude", std::string(131072, 'p'), mode(false, false));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(),
            "execution failed: prompt of 131072 bytes is too large for an interactive session: a program argument "
            "holds at most 131071 bytes; a headless run (auto) passes it on standard input");
  // The refusal comes before the spawn, so the script never created its marker file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "claude.started"));
}

}  // namespace
}  // namespace varnel
