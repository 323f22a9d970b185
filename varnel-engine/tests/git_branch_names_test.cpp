/*
 * Tests branch-name generation: slugify_name_part folding text into a name part,
 * random_branch_words drawing a two-word suffix, and generate_branch_name filling templates.
 * BranchNamesTest runs in a GitSandbox and saves USER in SetUp, because the template tests change
 * it. TearDown restores USER, or unsets it if it was absent, before the sandbox's own teardown.
 * Expected user slugs come from the sandbox's git config, from USER, or from the user fallback.
 */
#include <ctime>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "varnel/engine/branch_names.hpp"
#include "varnel/test_support/git_sandbox.hpp"

namespace varnel {
namespace {

using test_support::GitSandbox;

class BranchNamesTest : public GitSandbox {
 protected:
  void SetUp() override {
    GitSandbox::SetUp();
    const char* user = getenv("USER");
    // getenv gives null when USER is unset. That absence is recorded, so TearDown unsets USER
    // instead of setting it to an empty value.
    saved_user_ = user ? std::optional<std::string>(user) : std::nullopt;
  }
  void TearDown() override {
    if (saved_user_) {
      ::setenv("USER", saved_user_->c_str(), 1);
    } else {
      ::unsetenv("USER");
    }
    GitSandbox::TearDown();
  }

  // The local time as `format`, taken around a call so that a minute boundary can be told.
  static std::string now(const char* format) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller-owned tm. strftime returns the count of characters written, or
    // 0 if they do not fit in 32 bytes, in which case the string is empty.
    localtime_r(&t, &local);
    char buffer[32];
    return std::string(buffer, std::strftime(buffer, sizeof buffer, format, &local));
  }

  std::optional<std::string> saved_user_;
};

TEST(SlugifyTest, KeepsAsciiNameCharactersAndFoldsTheRest) {
  // Letters are lowercased, and runs of other characters, including spaces, slashes and non-ASCII
  // bytes, collapse to one dash. Underscores and dots are kept, leading and trailing dashes are
  // trimmed, and a result with nothing left becomes user.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Add Login Page", "add-login-page"},
      {"feat/Login Page", "feat-login-page"},
      {"--a__b--", "a__b"},
      {"build1.2", "build1.2"},
      {"\xc3\x9c"
       "berFix",
       "berfix"},
      {"!!!", "user"},
      {"", "user"},
      {"a - b", "a-b"},
      {"a--!!--b", "a-b"},
      {"  Jane   Doe ", "jane-doe"},
      {"x\xff\xfey", "x-y"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(slugify_name_part(text), slug) << text;
}

TEST(RandomWordsTest, DrawsEveryWordOfBothLists) {
  std::set<std::string> first, second;
  // Each draw must be exactly two words joined by a single dash, so no word in either list
  // contains a dash.
  for (int i = 0; i < 3000; ++i) {
    const std::string words = random_branch_words();
    const size_t dash = words.find('-');
    ASSERT_NE(dash, std::string::npos) << words;
    ASSERT_EQ(words.find('-', dash + 1), std::string::npos) << words;
    first.insert(words.substr(0, dash));
    second.insert(words.substr(dash + 1));
  }
  // 3000 draws miss one of 34 equally likely words with probability below 1e-36.
  EXPECT_EQ(first.size(), 34u);
  // The second list holds 26 words, fewer than the first, so 3000 draws cover it even more surely.
  EXPECT_EQ(second.size(), 26u);
  EXPECT_TRUE(first.count("aurora") && first.count("zephyr") && second.count("allegro") && second.count("waltz"));
}

TEST_F(BranchNamesTest, DefaultTemplateUsesGitUserTimeAndWords) {
  git(repo, {"config", "user.name", "Jane Doe"});
  // The name's timestamp must equal one of the readings taken before and after the call, so a
  // minute rollover during the call does not fail the test.
  const std::string before = now("%Y%m%d_%H%M");
  auto name = generate_branch_name("api", std::nullopt, repo);
  const std::string after = now("%Y%m%d_%H%M");
  ASSERT_TRUE(name) << name.error().display();
  std::smatch m;
  // The default template gives the user slug, the first argument, the date and time to the minute,
  // and two random words, with dots between the parts. jane-doe comes from git's user.name.
  ASSERT_TRUE(std::regex_match(*name, m, std::regex(R"(jane-doe\.api\.(\d{8}_\d{4})\.([a-z]+)-([a-z]+))"))) << *name;
  EXPECT_TRUE(m[1] == before || m[1] == after) << *name;
}

TEST_F(BranchNamesTest, TemplatesAndUserFallbacks) {
  log_git_calls();
  auto only_name = generate_branch_name("Add Login Page", "{name}", repo);
  EXPECT_EQ(only_name.value(), "add-login-page");
  // A template of {name} alone runs no git command at all.
  EXPECT_TRUE(git_calls().empty());

  auto dated = generate_branch_name("x", "{date}-{ts}", repo);
  ASSERT_TRUE(dated);
  EXPECT_TRUE(std::regex_match(*dated, std::regex(R"(\d{8}-\d{8}_\d{4})"))) << *dated;
  // {date} equals the first eight digits of {ts}, the date part before the underscore.
  EXPECT_EQ(dated->substr(0, 8), dated->substr(9, 8));
  // This template has no {user}, yet exactly one git config user.name call is made.
  EXPECT_EQ(git_calls(), (std::vector<std::vector<std::string>>{{"config", "user.name"}}));

  // Unknown placeholders stay; every occurrence is filled; no slug of the whole.
  EXPECT_EQ(generate_branch_name("My Fix", "{name}/{user}/{other}/{name}", repo).value(),
            "my-fix/varnel-test/{other}/my-fix");

  // user.name unset: $USER, then "user".
  std::filesystem::remove(root() / "home" / ".gitconfig");
  ::setenv("USER", "Ops Bot", 1);
  // With the sandbox's gitconfig removed, USER is slugified: Ops Bot gives ops-bot.
  EXPECT_EQ(generate_branch_name("n", "{user}", repo).value(), "ops-bot");
  ::setenv("USER", "\xff", 1);
  // A USER that slugifies to nothing gives the user fallback.
  EXPECT_EQ(generate_branch_name("n", "{user}", repo).value(), "user");
  ::unsetenv("USER");
  EXPECT_EQ(generate_branch_name("n", "{user}.{name}", repo).value(), "user.n");

  remove_program("git");
  only_fakes_on_path();
  // With git gone from PATH, the default template fails with an io error carrying the errno text,
  // while {name} needs no git and still succeeds.
  auto missing = generate_branch_name("n", std::nullopt, repo);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "io error: No such file or directory");
  EXPECT_EQ(generate_branch_name("n", "{name}", repo).value(), "n");
}

}  // namespace
}  // namespace varnel
