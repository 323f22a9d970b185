/*
 * Checks build_agent_command against a table of agent names and launch options, comparing the
 * whole argument vector and its order for each case. The cases cover claude, codex and gemini, and
 * names that fall back to claude's arguments: an unknown name, the empty string, and "Claude" and
 * "Codex" spelled with a capital. A mismatch prints the agent's name and the expected vector.
 */
#include <gtest/gtest.h>

#include "varnel/engine/agent.hpp"

namespace varnel {
namespace {

using Argv = std::vector<std::string>;

// One input and the exact argument vector it must produce.
struct Case {
  const char* agent;
  AgentLaunchOptions options;
  Argv argv;
};

// The arguments are positional: headless, stream, skip_permissions and chrome, then the optional
// model variant, working directory and system prompt file.
AgentLaunchOptions opts(bool headless, bool stream, bool skip, bool chrome, std::optional<std::string> variant = {},
                        std::optional<std::filesystem::path> cwd = {},
                        std::optional<std::filesystem::path> system_prompt_file = {}) {
  AgentLaunchOptions o;
  o.headless = headless;
  o.stream = stream;
  o.skip_permissions = skip;
  o.chrome = chrome;
  o.model_variant = std::move(variant);
  o.cwd = std::move(cwd);
  o.system_prompt_file = std::move(system_prompt_file);
  return o;
}

TEST(AgentCommandTest, BuildsEachAgentsArgumentVector) {
  // Headless claude runs always get --dangerously-skip-permissions and drop the cwd. A path byte
  // that is not UTF-8 comes out as the three bytes of U+FFFD. Codex takes the model and
  // instructions file as quoted -c settings, and passes --json even outside headless runs. Gemini
  // ignores the working directory, the prompt file and chrome.
  const Case cases[] = {
      // claude
      {"claude",
       opts(true, true, false, false, "opus"),
       {"claude", "--model", "opus", "--print", "--dangerously-skip-permissions", "--output-format", "stream-json",
        "--verbose"}},
      {"claude", opts(false, false, true, true), {"claude", "--chrome", "--dangerously-skip-permissions"}},
      {"claude", opts(false, true, false, false), {"claude"}},  // no event stream outside headless runs
      {"claude",
       opts(true, false, false, true, "sonnet", "/r", "/p/sys.md"),
       {"claude", "--chrome", "--model", "sonnet", "--append-system-prompt-file", "/p/sys.md", "--print",
        "--dangerously-skip-permissions"}},
      {"claude",
       opts(false, false, false, false, {}, {}, "/p/\xFFsys.md"),
       {"claude", "--append-system-prompt-file", "/p/\xEF\xBF\xBDsys.md"}},
      {"foo", opts(false, false, true, false), {"claude", "--dangerously-skip-permissions"}},
      {"Claude", opts(true, false, false, false), {"claude", "--print", "--dangerously-skip-permissions"}},
      {"", opts(false, false, false, false), {"claude"}},
      // codex
      {"codex",
       opts(true, false, false, false, {}, "/r"),
       {"codex", "exec", "-C", "/r", "--sandbox", "workspace-write"}},  // no --full-auto: codex rejects it
      {"codex",
       opts(false, false, true, false, "o3"),
       {"codex", "-c", "model=\"o3\"", "--sandbox", "danger-full-access", "-c", "approval_policy=\"never\""}},
      {"codex", opts(false, true, false, true), {"codex", "--json", "--sandbox", "workspace-write"}},
      {"codex",
       opts(true, true, true, false, "gpt-5", "/w d", "/s.md"),
       {"codex", "exec", "-c", "model_instructions_file=\"/s.md\"", "-c", "model=\"gpt-5\"", "-C", "/w d", "--json",
        "--sandbox", "danger-full-access", "-c", "approval_policy=\"never\""}},
      {"Codex", opts(true, false, false, false), {"claude", "--print", "--dangerously-skip-permissions"}},
      // gemini: the system prompt goes through the environment, and `auto` and `chrome` change nothing
      {"gemini",
       opts(true, true, true, false, "2.5-pro"),
       {"gemini", "-m", "2.5-pro", "--output-format", "stream-json", "--yolo"}},
      {"gemini",
       opts(false, true, true, true, "2.5-pro", "/r", "/s.md"),
       {"gemini", "-m", "2.5-pro", "--output-format", "stream-json", "--yolo"}},
      {"gemini", opts(true, false, false, true), {"gemini"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_agent_command(c.agent, c.options), c.argv) << c.agent << " " << testing::PrintToString(c.argv);
  }
}

}  // namespace
}  // namespace varnel
