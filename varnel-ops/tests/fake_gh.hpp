#pragma once
// A scripted `gh` for tests of the pull-request client: each call's working directory and
// arguments are logged, then `body` (sh, with the arguments in "$@") answers it.

#include <string>
#include <vector>

#include "varnel/test_support/git_sandbox.hpp"

namespace varnel::ops::test_aids {

struct GhCall {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const GhCall&) const = default;
};

class FakeGhTest : public varnel::test_support::GitSandbox {
 protected:
  void fake_gh(const std::string& body) {
    const std::string log = varnel::test_support::sh_quote((root() / "gh.log").string());
    write_script("gh", "{ pwd; for a in \"$@\"; do printf '%s\\000' \"$a\"; done; printf '\\036'; } >> " + log + "\n" +
                           body + "\n");
  }

  // The logged calls, oldest first.
  std::vector<GhCall> gh_calls() const {
    std::vector<GhCall> calls;
    const std::string raw = varnel::test_support::read_file(root() / "gh.log");
    for (size_t start = 0, end; (end = raw.find('\036', start)) != std::string::npos; start = end + 1) {
      const std::string record = raw.substr(start, end - start);
      const size_t newline = record.find('\n');
      GhCall call{record.substr(0, newline), {}};
      for (size_t a = newline + 1, z; (z = record.find('\0', a)) != std::string::npos; a = z + 1) {
        call.args.push_back(record.substr(a, z - a));
      }
      calls.push_back(std::move(call));
    }
    return calls;
  }

  std::vector<std::vector<std::string>> gh_argvs() const {
    std::vector<std::vector<std::string>> argvs;
    for (auto& call : gh_calls()) argvs.push_back(call.args);
    return argvs;
  }
};

}  // namespace varnel::ops::test_aids
