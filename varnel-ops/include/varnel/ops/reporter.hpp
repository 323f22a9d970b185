#pragma once
// How a workflow shows progress and asks the user. Every workflow takes a Reporter last
// and hands it on to the steps it calls.

#include <string_view>

namespace varnel::ops {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One progress line.
  virtual void info(std::string_view text) = 0;
  // A yes/no question; true means yes.
  virtual bool confirm(std::string_view question) = 0;
};

// Shows nothing and answers every question with yes: what the Python entry points pass,
// so that no ops call prints or waits for an answer.
class SilentReporter final : public Reporter {
 public:
  void info(std::string_view) override {}
  bool confirm(std::string_view) override { return true; }
};

}  // namespace varnel::ops
