#include "varnel/engine/process.hpp"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "varnel/engine/interrupts.hpp"

namespace varnel::process {
namespace {

Command sh(std::string script) { return Command{"sh", {"-c", std::move(script)}, {}, {}, false}; }

std::set<std::string> open_descriptors() {
  std::set<std::string> fds;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir)) fds.insert(e->d_name);
  }
  closedir(dir);
  return fds;
}

TEST(ProcessTest, CapturesBothStreamsAndExitCode) {
  auto out = run_captured(sh("printf 'a\\nb'; printf err >&2; exit 3"));
  ASSERT_TRUE(out.has_value()) << out.error().message;
  EXPECT_EQ(out->out, "a\nb");
  EXPECT_EQ(out->err, "err");
  EXPECT_EQ(out->status.code, 3);
  EXPECT_FALSE(out->status.success());
}

TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // 4 MB to each stream, interleaved: a runner that drains one pipe at a time blocks here.
  auto out =
      run_captured(sh("head -c 4194304 /dev/zero | tr '\\0' o & head -c 4194304 /dev/zero | tr '\\0' e >&2; wait"));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->out.size(), 4194304u);
  EXPECT_EQ(out->err.size(), 4194304u);
  EXPECT_EQ(out->out.find_first_not_of('o'), std::string::npos);
  EXPECT_TRUE(out->status.success());
}

TEST(ProcessTest, InputReachesTheChildWhateverItDoesBeforeOrInsteadOfReading) {
  ASSERT_NE(::signal(SIGPIPE, SIG_DFL), SIG_ERR);  // a SIGPIPE raised here would end the test binary
  std::string input(300000, '\0');
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7);
  const auto fds = open_descriptors();
  struct Case {
    const char* script;
    int code;
    size_t out_size;
    std::string err;
  } cases[] = {
      {"cat", 0, input.size(), ""},
      // 50 MB before the first read: a runner that writes all input first never gets here.
      {"head -c 52428800 /dev/zero; wc -c >&2", 0, 52428800, "300000\n"},
      {"exit 7", 7, 0, ""},                            // never reads: the writing just ends
      {"head -c 10 >/dev/null; echo read", 0, 5, ""},  // reads a little, then closes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto out = run_captured(sh(c.script), input);
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_EQ(out->status.code, c.code);
    EXPECT_EQ(out->out.size(), c.out_size);
    EXPECT_EQ(out->err, c.err);
    if (std::string_view(c.script) == "cat") {
      EXPECT_TRUE(out->out == input);
    }
  }
  EXPECT_EQ(run_captured(sh("wc -c"), "")->out, "0\n");  // empty input: end of input at once
  EXPECT_EQ(open_descriptors(), fds);
}

TEST(ProcessTest, MissingProgramIsAnIoErrorWithTheSystemText) {
  auto out = run_captured(Command{"varnel-no-such-program", {}, {}, {}, false});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "No such file or directory");
  auto status = run_inherited(Command{"varnel-no-such-program", {}, {}, {}, false});
  ASSERT_FALSE(status.has_value());
}

TEST(ProcessTest, MissingWorkingDirectoryIsAnIoError) {
  Command c = sh("true");
  c.cwd = "/nonexistent/varnel/dir";
  auto out = run_captured(c);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message, "No such file or directory");
}

TEST(ProcessTest, EmbeddedNulIsRefusedBeforeAnythingRuns) {
  using namespace std::string_literals;
  const std::string marker = "/tmp/varnel-process-nul-" + std::to_string(getpid());
  const auto runs_marker = [&] { return sh("touch " + marker); };
  Command in_program = runs_marker();
  in_program.program = "sh\0ignored"s;
  Command in_argument = runs_marker();
  in_argument.args.push_back("x\0y"s);
  Command in_cwd = runs_marker();
  in_cwd.cwd = "/tmp\0/nonexistent"s;
  Command in_env_value = runs_marker();
  in_env_value.env = {{"VARNEL_A", "x\0y"s}};
  Command in_env_name = runs_marker();
  in_env_name.env = {{"VARNEL_A\0B"s, "x"}};
  const std::pair<Command, const char*> cases[] = {
      {in_program, "embedded null character in the program name"},
      {in_argument, "embedded null character in an argument"},
      {in_cwd, "embedded null character in the working directory"},
      {in_env_value, "embedded null character in an environment entry"},
      {in_env_name, "embedded null character in an environment entry"},
  };
  for (const auto& [command, message] : cases) {
    auto captured = run_captured(command);
    ASSERT_FALSE(captured.has_value()) << message;
    EXPECT_EQ(captured.error().message, message);
    auto inherited = run_inherited(command);
    ASSERT_FALSE(inherited.has_value()) << message;
    EXPECT_EQ(inherited.error().message, message);
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a refused command ran";
  // The same command without the NUL runs: the refusal is about the NUL alone.
  ASSERT_TRUE(run_captured(runs_marker()).has_value());
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
  unlink(marker.c_str());
}

// The longest argument Linux takes is 131072 bytes with its NUL; one more is refused with
// a text that says which argument, before the child exists.
TEST(ProcessTest, AnArgumentLongerThanTheSystemTakesIsRefusedBeforeAnythingRuns) {
  auto longest = run_captured(Command{"sh", {"-c", "exit 0", std::string(131071, 'a')}, {}, {}, false});
  ASSERT_TRUE(longest.has_value()) << longest.error().message;
  EXPECT_TRUE(longest->status.success());

  auto too_long = run_captured(Command{"sh", {"-c", "exit 0", std::string(131072, 'a')}, {}, {}, false});
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().message, "argument 3 of sh is 131072 bytes; the system takes at most 131071");
}

int handed_on = 0;
void count_sigint(int) { ++handed_on; }

// Ctrl-C during a chain of programs: noted, handed on to the handler that was there, and
// no program starts after it until the last scope ends.
TEST(ProcessTest, InterruptScopeNotesSigintAndStopsFurtherStarts) {
  struct sigaction counting{};
  counting.sa_handler = count_sigint;
  struct sigaction saved{};
  ASSERT_EQ(sigaction(SIGINT, &counting, &saved), 0);
  handed_on = 0;
  {
    InterruptScope outer;
    {
      InterruptScope inner;
      EXPECT_FALSE(interrupted());
      EXPECT_TRUE(run_captured(sh("exit 0")).has_value());
      raise(SIGINT);
      EXPECT_TRUE(interrupted());
      EXPECT_EQ(handed_on, 1);
      auto refused = run_captured(sh("exit 0"));
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().message, "interrupted (SIGINT) before sh started");
    }
    EXPECT_TRUE(interrupted()) << "an inner scope's end forgot the interrupt of the outer one";
  }
  EXPECT_FALSE(interrupted());
  EXPECT_TRUE(run_captured(sh("exit 0")).has_value());
  raise(SIGINT);  // the previous handler is back, and nothing is noted
  EXPECT_EQ(handed_on, 2);
  EXPECT_FALSE(interrupted());

  // Where SIGINT is ignored, it stays ignored.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGINT, &ignore, nullptr), 0);
  {
    InterruptScope scope;
    raise(SIGINT);
    EXPECT_FALSE(interrupted());
  }
  ASSERT_EQ(sigaction(SIGINT, &saved, nullptr), 0);
}

TEST(ProcessTest, SignalledChildHasNoExitCode) {
  auto out = run_captured(sh("kill -TERM $$"));
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->status.code.has_value());
  EXPECT_EQ(out->status.signal, SIGTERM);
  EXPECT_EQ(out->status.code_or(1), 1);
}

TEST(ProcessTest, WorkingDirectoryEnvironmentAndStdin) {
  Command c = sh("pwd; printf '%s' \"$VARNEL_A\"; cat");
  c.cwd = "/tmp";
  c.env = {{"VARNEL_A", "x y"}, {"PATH", getenv("PATH")}};
  auto out = run_captured(c);
  ASSERT_TRUE(out.has_value());
  // stdin is /dev/null: cat ends at once.
  EXPECT_EQ(out->out, "/tmp\nx y");
}

TEST(ProcessTest, ChildrenStartWithSigpipeAtDefault) {
  struct sigaction ignore{}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);  // as the Python interpreter does
  auto out = run_captured(sh("grep SigIgn /proc/self/status"));
  sigaction(SIGPIPE, &saved, nullptr);
  ASSERT_TRUE(out.has_value());
  // SIGPIPE is signal 13: bit 12 of the ignored mask.
  const auto mask = std::stoull(out->out.substr(out->out.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ull << 12), 0u) << out->out;
}

TEST(ProcessTest, NoDescriptorOutlivesARun) {
  const auto before = open_descriptors();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run_captured(sh("echo hi; echo there >&2")).has_value());
    ASSERT_TRUE(run_inherited(sh("true")).has_value());
    ASSERT_FALSE(run_captured(Command{"varnel-no-such-program", {}, {}, {}, false}).has_value());
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(ProcessTest, ChildDoesNotInheritAnotherChildsPipes) {
  auto first = spawn_piped(sh("sleep 0.2"));
  ASSERT_TRUE(first.has_value());
  Fd out = first->take_stdout();
  Fd err = first->take_stderr();
  // The second child reports which of the first child's pipe ends it holds: none.
  const std::string probe = "for fd in " + std::to_string(out.get()) + " " + std::to_string(err.get()) +
                            "; do [ -e /proc/$$/fd/$fd ] && echo $fd; done; true";
  auto second = run_captured(sh(probe));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->out, "");
  auto status = first->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->success());
}

TEST(ProcessTest, DroppedChildIsReaped) {
  int pid = -1;
  {
    auto child = spawn_piped(sh("sleep 0.05"));
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
  }
  EXPECT_EQ(kill(pid, 0), -1);  // reaped: no such process
}

}  // namespace
}  // namespace varnel::process
