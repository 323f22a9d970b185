// An agent's message reply (whole JSON, a fenced json block, the braces, or plain lines).
// Only a blank reply is an error; an object with string "title" and "body", written out
// cleanly, is read as exactly those.

#include "varnel/ops/messages.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "varnel/engine/text.hpp"

using varnel::fuzz::escaped;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const auto read = varnel::ops::read_message_reply(reply);
  if (varnel::trim(reply).empty()) {
    FUZZ_CHECK(!read && read.error().display().find("empty message output") != std::string::npos,
               "a blank reply must fail with empty message output");
    return 0;
  }
  FUZZ_CHECK(read.has_value(), "a non-blank reply failed: {} for '{}'", read.error().display(), escaped(reply));

  const auto json = nlohmann::json::parse(reply, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return 0;
  const auto title = json.find("title"), body = json.find("body");
  if (title == json.end() || body == json.end() || !title->is_string() || !body->is_string()) return 0;
  const std::string clean = json.dump();
  const auto again = varnel::ops::read_message_reply(clean);
  FUZZ_CHECK(again && again->title == title->get<std::string>() && again->body == body->get<std::string>(),
             "'{}' not read as its title and body", escaped(clean));
  return 0;
}
