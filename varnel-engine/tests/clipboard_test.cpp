/*
 * Checks read_clipboard against fake xclip, xsel and wl-paste scripts placed on PATH, each logging
 * its name and arguments. The first program that exists decides the result: non-blank output comes
 * back untrimmed, while blank output or a non-zero exit gives nothing, and no later program is
 * tried.
 */
#include "varnel/engine/clipboard.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varnel/test_support/fake_programs.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel {
namespace {

struct Fake {
  std::string name;
  std::string stdout_text;
  int exit_code;
};

struct Case {
  std::string what;
  std::vector<Fake> installed;
  std::optional<std::string> expected;
  std::vector<std::string> ran;  // in order, as "<program> <args>"
};

// Log lines come from "$(basename $0) $*", so a program run with no arguments logs its name and a
// trailing space, as in the wl-paste case.
const Case kCases[] = {
    {"xclip answers, untrimmed",
     {{"xclip", "  hello\\n", 0}, {"xsel", "no", 0}},
     "  hello\n",
     {"xclip -selection clipboard -o"}},
    {"empty xclip stops the search",
     {{"xclip", " \\n\\t", 0}, {"xsel", "no", 0}},
     std::nullopt,
     {"xclip -selection clipboard -o"}},
    {"failing xclip stops the search",
     {{"xclip", "text", 1}, {"xsel", "no", 0}},
     std::nullopt,
     {"xclip -selection clipboard -o"}},
    {"xsel when xclip is missing",
     {{"xsel", "from xsel", 0}, {"wl-paste", "no", 0}},
     "from xsel",
     {"xsel --clipboard --output"}},
    {"wl-paste last", {{"wl-paste", "from wayland", 0}}, "from wayland", {"wl-paste "}},
    {"invalid UTF-8 is replaced",
     {{"xclip", "a\\377b", 0}},
     "a\xEF\xBF\xBD"
     "b",
     {"xclip -selection clipboard -o"}},
    {"nothing installed", {}, std::nullopt, {}},
};

TEST(ClipboardTest, FirstProgramThatStartsDecides) {
  for (const Case& c : kCases) {
    test_support::TempTree tree;
    const auto log = tree / "ran";
    for (const Fake& f : c.installed) {
      // printf expands the escapes in stdout_text, so "\\n" in the table becomes a real newline
      // and an octal escape becomes a single byte.
      tree.script("bin/" + f.name, "echo \"$(/usr/bin/basename \"$0\") $*\" >> '" + log.string() + "'\nprintf '" +
                                       f.stdout_text + "'\nexit " + std::to_string(f.exit_code));
    }
    test_support::PathGuard path(tree / "bin");
    EXPECT_EQ(read_clipboard(), c.expected) << c.what;

    std::vector<std::string> ran;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) ran.push_back(line);
    // The log shows which programs actually ran, proving the search stopped where the table says.
    EXPECT_EQ(ran, c.ran) << c.what;
  }
}

}  // namespace
}  // namespace varnel
