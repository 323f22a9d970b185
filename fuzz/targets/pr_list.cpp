// `gh pr list --json url,state,isDraft,number`: the strict reader accepts a list only when
// a lenient JSON parse sees the same array, and every pull request it returns carries the
// values of the matching element.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "varnel/ops/pull_request_client.hpp"

using varnel::fuzz::escaped;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = varnel::ops::read_pr_list(text);
  if (!list) return 0;
  const auto json = nlohmann::json::parse(text, nullptr, false);
  FUZZ_CHECK(!json.is_discarded() && json.is_array(), "a list read from what is no JSON array: '{}'", escaped(text));
  FUZZ_CHECK(json.size() == list->size(), "{} pull requests from {} elements", list->size(), json.size());
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& pr = (*list)[i];
    const auto& element = json[i];
    FUZZ_CHECK(element.is_object() && element["url"] == pr.url && element["state"] == pr.state, "element {} of '{}'", i,
               escaped(text));
    FUZZ_CHECK(element["number"].is_number_unsigned() && element["number"].get<uint64_t>() == pr.number,
               "number of element {} of '{}'", i, escaped(text));
    FUZZ_CHECK(pr.is_draft == (element.contains("isDraft") && element["isDraft"] == true), "isDraft of element {}", i);
  }
  return 0;
}
