/*
 * Exercises how load_step and load_direction find their text, with HOME pointed at a temporary
 * directory so the user-level files are under the test's control. Steps are searched in the
 * repository's .vn/steps and .claude/commands, then the same two places under home, then the
 * built-in text. The first place holding the file wins, and a file that is found but cannot be
 * read or parsed stops the search with an error. Directions come only from the repository's
 * .vn/directions or the built-ins.
 */
#include "varnel/engine/catalogue.hpp"

#include <set>

#include <gtest/gtest.h>

#include "varnel/test_support/temp_tree.hpp"

namespace varnel {
namespace {

using test_support::ScopedEnv;
using test_support::TempTree;

class CatalogueTest : public ::testing::Test {
 protected:
  TempTree tree;
  std::filesystem::path home = tree.mkdir("home");
  std::filesystem::path repo = tree.mkdir("repo");
  // Member initialisers run in declaration order, so the home directory exists before HOME is set
  // to it.
  ScopedEnv home_env{"HOME", home.string()};
};

TEST_F(CatalogueTest, StepFilesAreFoundInOrderBeforeTheBuiltIn) {
  const char* const places[] = {"repo/.vn/steps", "repo/.claude/commands", "home/.vn/steps", "home/.claude/commands"};
  // Each case names the places that hold a commit.md. The winner is the lowest index present: {1,
  // 3} gives 1 because the repository's .claude/commands is searched before home's.
  struct Case {
    std::set<int> present;  // indexes into `places`
    int expected;           // the place that wins; -1: the built-in text
  } cases[] = {
      {{}, -1},          {{0}, 0},       {{1}, 1},    {{2}, 2},    {{3}, 3},
      {{0, 1, 2, 3}, 0}, {{1, 2, 3}, 1}, {{2, 3}, 2}, {{1, 3}, 1}, {{0, 2}, 0},
  };
  for (const Case& c : cases) {
    // Both trees are cleared so each case starts with only its own files.
    std::filesystem::remove_all(repo), std::filesystem::remove_all(home);
    for (int i : c.present) tree.write(std::string(places[i]) + "/commit.md", std::string("from ") + places[i]);
    const auto step = load_step("commit", repo);
    ASSERT_TRUE(step.has_value()) << step.error().display();
    EXPECT_EQ(step->name, "commit");
    if (c.expected < 0) {
      EXPECT_TRUE(step->content.starts_with("# Commit\n")) << step->content;
    } else {
      EXPECT_EQ(step->content, std::string("from ") + places[c.expected]);
    }
  }
}

TEST_F(CatalogueTest, StepRecordsFrontmatterAndTheRequestedName) {
  tree.write("repo/.vn/steps/ship-it.md",
             "---\nmodel: codex\ninteractive: true\ndirections: [ceo, flow]\n---\nShip.\n");
  const auto step = load_step("ship-it", repo);
  ASSERT_TRUE(step.has_value()) << step.error().display();
  // Frontmatter fills directions, model and interactive, content keeps only the body, and name is
  // the name that was asked for.
  EXPECT_EQ(*step, (Step{"ship-it", {"ceo", "flow"}, "codex", "Ship.\n", true}));

  tree.write("repo/.vn/steps/sub/nested.md", "nested");
  // A slash in the name reaches a subdirectory of the steps folder.
  EXPECT_EQ(load_step("sub/nested", repo)->content, "nested");
}

TEST_F(CatalogueTest, AStepThatExistsButCannotBeReadIsAnErrorNotSkipped) {
  // A directory at the first candidate path counts as found but unreadable, so the readable file
  // in .claude/commands is never reached.
  tree.mkdir("repo/.vn/steps/commit.md");
  tree.write("repo/.claude/commands/commit.md", "later candidate");
  auto step = load_step("commit", repo);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().kind, LoadError::Kind::Io);
  EXPECT_EQ(step.error().display(), "io error: Is a directory");

  std::filesystem::remove_all(repo / ".vn");
  // Bytes that are not valid UTF-8 are an Io error, not a reason to skip the candidate.
  tree.write("repo/.claude/commands/commit.md", "caf\xE9");
  step = load_step("commit", repo);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().display(), "io error: stream did not contain valid UTF-8");

  // An unterminated flow sequence in the frontmatter makes the step InvalidStep rather than Io.
  tree.write("repo/.claude/commands/commit.md", "---\nmodel: [\n---\n");
  step = load_step("commit", repo);
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().kind, LoadError::Kind::InvalidStep);
}

TEST_F(CatalogueTest, UnknownOrUnsafeStepNamesAreNotFound) {
  const TempTree elsewhere;
  elsewhere.write("outside.md", "must not be read");
  const std::string absolute = (elsewhere / "outside").string();
  // An unknown name, a name differing only in case, an absolute path to a real file outside the
  // repository, and a name with an embedded NUL all give StepNotFound, and the message repeats the
  // name exactly as given.
  const std::string names[] = {"deploy", "Commit", absolute, std::string("commit\0x", 8)};
  for (const std::string& name : names) {
    const auto step = load_step(name, repo);
    ASSERT_FALSE(step.has_value()) << name;
    EXPECT_EQ(step.error().kind, LoadError::Kind::StepNotFound);
    EXPECT_EQ(step.error().display(), "step not found: " + name);
  }
}

TEST_F(CatalogueTest, DirectionsComeFromTheRepositoryOrTheBuiltIns) {
  auto direction = load_direction("flow", repo);
  ASSERT_TRUE(direction.has_value());
  EXPECT_EQ(direction->source, "builtin:flow");
  EXPECT_EQ(direction->content, *builtin_direction("flow"));

  // A repository direction overrides the built-in. Its text is kept whole, including lines that
  // look like frontmatter, and its source is the file's path instead of a builtin: label.
  const auto path = tree.write("repo/.vn/directions/flow.md", "---\nnot: frontmatter\n---\nours");
  direction = load_direction("flow", repo);
  ASSERT_TRUE(direction.has_value());
  EXPECT_EQ(*direction, (Direction{"flow", "---\nnot: frontmatter\n---\nours", path.string()}));

  // Unlike steps, directions are never looked up under the home directory.
  tree.write("home/.vn/directions/mine.md", "home directions are not looked up");
  direction = load_direction("mine", repo);
  ASSERT_FALSE(direction.has_value());
  EXPECT_EQ(direction.error().display(), "direction not found: mine");

  tree.mkdir("repo/.vn/directions/ceo.md");
  direction = load_direction("ceo", repo);
  ASSERT_FALSE(direction.has_value());
  EXPECT_EQ(direction.error().display(), "io error: Is a directory");
}

}  // namespace
}  // namespace varnel
