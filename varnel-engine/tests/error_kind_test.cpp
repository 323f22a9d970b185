/*
 * Checks that each error kind displays with the same prefix whether LoadError or EngineError
 * carries it, and that an I/O failure from the process, git, engine or loading layer reads
 * identically. The message follows the prefix untouched: empty text leaves a trailing space and a
 * newline is kept.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "varnel/engine/catalogue.hpp"
#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/git_error.hpp"
#include "varnel/engine/process.hpp"

namespace varnel {
namespace {

// Both error types word every kind alike, whichever of them produces it.
TEST(ErrorKindTest, LoadAndEngineErrorsDisplayEachKindWithItsPrefix) {
  using Kind = ErrorKind;
  // ErrorKind is shared, so one table drives both error types.
  const std::pair<Kind, const char*> cases[] = {
      {Kind::FlowNotFound, "flow not found: x"},
      {Kind::StepNotFound, "step not found: x"},
      {Kind::DirectionNotFound, "direction not found: x"},
      {Kind::InvalidFlow, "invalid flow: x"},
      {Kind::InvalidStep, "invalid step: x"},
      {Kind::InvalidDirection, "invalid direction: x"},
      {Kind::ExecutionFailed, "execution failed: x"},
      {Kind::Worktree, "worktree error: x"},
      {Kind::Store, "store error: x"},
      {Kind::Io, "io error: x"},
  };
  for (const auto& [kind, text] : cases) {
    EXPECT_EQ((LoadError{kind, "x"}.display()), text);
    EXPECT_EQ((EngineError{kind, "x"}.display()), text);
  }
  EXPECT_EQ(EngineError::execution_failed("").display(), "execution failed: ");
  EXPECT_EQ(LoadError::io("a\nb").display(), "io error: a\nb");
}

// A program that cannot start reads the same whichever layer reports it.
TEST(ErrorKindTest, EveryErrorTypeWordsAnIoFailureAlike) {
  const std::string text = "io error: No such file or directory";
  EXPECT_EQ(process::IoError{"No such file or directory"}.display(), text);
  EXPECT_EQ(GitError::io("No such file or directory").display(), text);
  EXPECT_EQ(EngineError::io("No such file or directory").display(), text);
  EXPECT_EQ(LoadError::io("No such file or directory").display(), text);
}

}  // namespace
}  // namespace varnel
