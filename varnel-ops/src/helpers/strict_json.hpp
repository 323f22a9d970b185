#pragma once
// JSON read strictly, for the answers of gh and of agents.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnel::ops {

// `text` as exactly one JSON value with nothing but white space around it. Nothing when it
// is not JSON, when anything else follows, or when any object repeats a key. Nesting depth
// is not limited: the reader keeps its own stack.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace varnel::ops
