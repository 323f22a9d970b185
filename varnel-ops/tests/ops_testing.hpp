#pragma once
// Small aids for the ops tests: a reporter that records, and unwrapping of results.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "varnel/ops/ops_error.hpp"
#include "varnel/ops/reporter.hpp"

namespace varnel::ops::test_aids {

// The value of `result`; a test failure (and a default value) when it is an error.
template <typename T>
T ok(OpsResult<T> result) {
  if (result) return std::move(*result);
  ADD_FAILURE() << "unexpected error: " << result.error().display();
  return T{};
}

// A Reporter that keeps what it was told and answers questions from `answer`.
class RecordingReporter final : public Reporter {
 public:
  void info(std::string_view text) override { infos.emplace_back(text); }
  bool confirm(std::string_view question) override {
    questions.emplace_back(question);
    return answer;
  }

  std::vector<std::string> infos;
  std::vector<std::string> questions;
  bool answer = true;
};

}  // namespace varnel::ops::test_aids
