/*
 * Runs shell scripts through run_streaming and checks what it captures, what it echoes to the
 * given targets, and what it leaves behind. The cases cover raw echo of odd line endings and bytes
 * that are not UTF-8, rendered modes that turn JSON event lines into short summaries, echo of each
 * line before the child writes the next, large output on both streams at once, input written while
 * output is read, and descriptor and thread counts before and after runs. sh wraps a script as a
 * Command run by sh -c, and EchoFiles gives file-backed echo targets that a test reads back.
 */
#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "agent/streaming.hpp"
#include "varnel/test_support/fake_programs.hpp"
#include "varnel/test_support/open_descriptors.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel::agent {
namespace {

using test_support::proc_entries;
using test_support::read_file;
using test_support::TempTree;

process::Command sh(std::string script) { return process::Command{"sh", {"-c", std::move(script)}, {}, {}, false}; }

// Echo targets that are files, so the test can read back what was shown.
struct EchoFiles {
  TempTree dir;
  // O_CLOEXEC keeps these descriptors out of the child, so only the targets handed to
  // run_streaming reach what it shows.
  process::Fd out{::open((dir.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  process::Fd err{::open((dir.path() / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};

  EchoTargets targets() const { return {out.get(), err.get()}; }
  std::string shown_out() const { return read_file(dir.path() / "out"); }
  std::string shown_err() const { return read_file(dir.path() / "err"); }
};

// Sorting makes the comparison independent of how the two streams interleave; every line, even an
// unterminated last one, comes back ending in "\n".
std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const auto& l : lines) joined += l + "\n";
  return joined;
}

TEST(AgentStreamingTest, RawLinesAreEchoedAndCapturedAsTheyWere) {
  EchoFiles echo;
  // CRLF, a bare CR, a line longer than the reader's buffer, a line that is not UTF-8 with
  // more output after it, and a final line without a terminator.
  auto result = run_streaming(sh("printf 'one\\r\\ntwo\\n'; printf 'a\\rb\\n'; printf 'e1\\r\\n' >&2;"
                                 "head -c 20000 /dev/zero | tr '\\0' x; echo;"
                                 "printf 'bad \\377 byte\\n'; printf 'after\\n'; printf 'e2' >&2; printf last; exit 3"),
                              EventRendering::Raw, echo.targets());
  ASSERT_TRUE(result.has_value()) << result.error().display();
  // CRLF becomes LF, a CR inside a line stays, byte 0xFF becomes the three bytes of U+FFFD, and
  // the unterminated "last" gets a newline.
  const std::string out = "one\ntwo\na\rb\n" + std::string(20000, 'x') + "\nbad \xEF\xBF\xBD byte\nafter\nlast\n";
  // A nonzero exit is reported in the output, not as an error.
  EXPECT_EQ(result->exit_code, 3);
  EXPECT_EQ(result->standard_output, out);
  EXPECT_EQ(result->standard_error, "e1\ne2\n");
  EXPECT_EQ(echo.shown_out(), out);
  EXPECT_EQ(echo.shown_err(), "e1\ne2\n");
}

// Captured stdout keeps every line as written. On stdout, only assistant text is shown: "Hi", the
// plain line, then " there" with no newline added. The tool use and the result (duration_ms 2000
// as "ok (2s)") go to stderr, while the system event shows nothing. On stderr, the event line is
// captured but hidden, and the warning passes through.
TEST(AgentStreamingTest, RenderedModesShowEventsAndHideEventLinesOnStderr) {
  const std::string script =
      R"(printf '%s\n' '{"type":"assistant","message":{"content":[{"type":"text","text":"Hi"},)"
      R"({"type":"tool_use","name":"Read","input":{"file_path":"a.py"}}]}}' 'plain text' '{"type":"system"}' )"
      R"('{"type":"message","role":"assistant","content":" there"}' '{"type":"result","duration_ms":2000}';)"
      R"(printf '%s\n' '{"type":"result"}' 'warning: x' >&2)";
  const std::string captured_out = R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hi"},)"
                                   R"({"type":"tool_use","name":"Read","input":{"file_path":"a.py"}}]}})"
                                   "\nplain text\n"
                                   R"({"type":"system"})"
                                   "\n"
                                   R"({"type":"message","role":"assistant","content":" there"})"
                                   "\n"
                                   R"({"type":"result","duration_ms":2000})"
                                   "\n";
  // In colour, the result is green and the tool line grey; sorting puts both escaped lines before
  // "warning: x".
  struct {
    EventRendering rendering;
    std::string shown_err;  // sorted: the two streams interleave as they arrive
  } cases[] = {
      {EventRendering::Plain, "-> Read  a.py\nok (2s)\nwarning: x\n"},
      {EventRendering::Color, "\x1b[32mok (2s)\x1b[0m\n\x1b[90m-> Read  a.py\x1b[0m\nwarning: x\n"},
  };
  for (const auto& c : cases) {
    EchoFiles echo;
    auto result = run_streaming(sh(script), c.rendering, echo.targets());
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->standard_output, captured_out);
    EXPECT_EQ(result->standard_error, "{\"type\":\"result\"}\nwarning: x\n");
    EXPECT_EQ(echo.shown_out(), "Hiplain text\n there");
    EXPECT_EQ(sorted_lines(echo.shown_err()), c.shown_err);
  }
}

TEST(AgentStreamingTest, EachLineIsShownBeforeTheAgentWritesTheNext) {
  EchoFiles echo;
  const auto go = echo.dir.path() / "go";
  // The agent waits for the test to have seen its first line before it writes the second.
  const std::string script =
      "printf 'first\\n'; while [ ! -e '" + go.string() + "' ]; do sleep 0.01; done; echo second";
  std::expected<AgentOutput, EngineError> result;
  // run_streaming runs on its own thread, so the test can poll the echo file while the child still
  // waits.
  std::thread run([&] { result = run_streaming(sh(script), EventRendering::Raw, echo.targets()); });
  bool seen = false;
  // If the first line is never shown, the loop gives up after 20 seconds and the go file is still
  // created, so the test fails instead of hanging.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !seen && std::chrono::steady_clock::now() < deadline;) {
    seen = echo.shown_out() == "first\n";
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ofstream(go) << "";
  run.join();
  EXPECT_TRUE(seen) << "the first line was not shown while the agent was still running";
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_output, "first\nsecond\n");
}

TEST(AgentStreamingTest, LargeOutputOnBothStreamsIsCapturedWithoutDeadlock) {
  process::Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  // 8 MB of 100-byte lines to each stream at the same time.
  const std::string o(99, 'o'), e(99, 'e');
  // 83886 lines of 100 bytes give 8388600 bytes per stream, written to both streams at once. Both
  // pipes fill unless they are drained together.
  auto result = run_streaming(sh("yes " + o + " | head -n 83886 & yes " + e + " | head -n 83886 >&2; wait"),
                              EventRendering::Raw, {null.get(), null.get()});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_output.size(), 8388600u);
  EXPECT_EQ(result->standard_error.size(), 8388600u);
  EXPECT_EQ(result->standard_output.find_first_not_of("o\n"), std::string::npos);
  EXPECT_EQ(result->standard_error.find_first_not_of("e\n"), std::string::npos);
}

TEST(AgentStreamingTest, InputIsWrittenWhileTheAgentsOutputIsShown) {
  // The "exit 5" case leaves the input unread, so the run must end without a SIGPIPE reaching the
  // process.
  ASSERT_NE(::signal(SIGPIPE, SIG_DFL), SIG_ERR);  // a SIGPIPE raised here would end the test binary
  process::Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const auto fds = proc_entries("/proc/self/fd");
  const auto threads = proc_entries("/proc/self/task");
  const std::string input(300000, 'i');
  // The first script writes 50 MB (52428800 bytes) before reading stdin, so the 300000 input bytes
  // must be written while output is drained; wc then reports them on stderr. The second exits
  // without reading any input.
  struct Case {
    const char* script;
    int code;
    size_t out_size;
    std::string err;
  } cases[] = {
      // 50 MB of output before the first read.
      {"yes xxxxxxxxx | head -c 52428800; wc -c >&2", 0, 52428800, "300000\n"},
      {"exit 5", 5, 0, ""},  // never reads
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = run_streaming(sh(c.script), EventRendering::Raw, {null.get(), null.get()}, input);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(result->exit_code, c.code);
    EXPECT_EQ(result->standard_output.size(), c.out_size);
    EXPECT_EQ(result->standard_error, c.err);
  }
  // Every descriptor and thread the runs opened is gone afterwards.
  EXPECT_EQ(proc_entries("/proc/self/fd"), fds);
  EXPECT_EQ(test_support::threads_after_joins(threads), threads);
}

TEST(AgentStreamingTest, NoDescriptorOrThreadOutlivesARun) {
  process::Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const auto fds = proc_entries("/proc/self/fd");
  const auto threads = proc_entries("/proc/self/task");
  // A normal run, a shell killed by SIGKILL, and one that closes its stdout and stderr while still
  // running must all return a result.
  for (const char* script : {"echo out; echo err >&2", "kill -KILL $$", "exec 1>&- 2>&-; sleep 0.05"}) {
    auto result = run_streaming(sh(script), EventRendering::Plain, {null.get(), null.get()});
    ASSERT_TRUE(result.has_value()) << script;
  }
  auto killed = run_streaming(sh("echo partial; kill -KILL $$"), EventRendering::Raw, {null.get(), null.get()});
  ASSERT_TRUE(killed.has_value());
  // A child killed by a signal gives exit code 1 here, and the output it wrote before dying is
  // kept.
  EXPECT_EQ(killed->exit_code, 1);
  EXPECT_EQ(killed->standard_output, "partial\n");
  // A program that cannot be started is an error rather than an AgentOutput.
  auto missing = run_streaming(process::Command{"varnel-no-such-agent", {}, {}, {}, false}, EventRendering::Raw);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "io error: No such file or directory");
  EXPECT_EQ(proc_entries("/proc/self/fd"), fds);
  EXPECT_EQ(test_support::threads_after_joins(threads), threads);
}

}  // namespace
}  // namespace varnel::agent
