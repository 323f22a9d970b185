#include "helpers/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace varnel::ops {

std::optional<nlohmann::json> parse_strict_json(std::string_view text) {
  using nlohmann::json;
  // The keys seen so far in each object being read, innermost last.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  bool repeated_key = false;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get_ref<const std::string&>()).second) repeated_key = true;
        break;
      default:
        break;
    }
    return true;
  };
  try {
    json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated_key) return std::nullopt;
    return value;
  } catch (...) {
    // Allocation failure on a huge document: unreadable like any other.
    return std::nullopt;
  }
}

}  // namespace varnel::ops
