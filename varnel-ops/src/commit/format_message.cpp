/*
 * Builds a commit message: "vn", the flow parents, the task, then the title; the body follows a
 * blank line unless it is only white space. Task "fix" with parents "a","b" gives "vn a b fix:
 * title".
 */
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varnel/engine/text.hpp"
#include "varnel/ops/commit.hpp"

namespace varnel::ops {

std::string format_commit_message(std::string_view task, const std::vector<std::string>& flow_parents,
                                  std::string_view title, std::string_view body) {
  const std::string prefix =
      flow_parents.empty() ? fmt::format("vn {}", task) : fmt::format("vn {} {}", fmt::join(flow_parents, " "), task);
  if (trim(body).empty()) return fmt::format("{}: {}", prefix, title);
  return fmt::format("{}: {}\n\n{}", prefix, title, body);
}

}  // namespace varnel::ops
