/*
 * Builds branch names from a template whose placeholders take a slug of the given name, a slug of
 * the git user, the local time and two random words. slugify_name_part keeps ASCII letters,
 * digits, '_', '.' and '-', folded to lower case; user_slug tries git's user.name, then $USER,
 * then "user". Unless the template is exactly "{name}", git is run and the clock read even when
 * the template names neither.
 */
#include "varnel/engine/branch_names.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <random>

#include "varnel/engine/text.hpp"

namespace varnel {

namespace {

// With 26 second words this gives 34 × 26 = 884 pairs.
constexpr std::array<std::string_view, 34> kFirstWords = {
    "aurora", "cascade", "crystal", "drift", "echo", "ember", "fern",  "flume", "frost", "glade",  "grove", "haze",
    "ivy",    "jade",    "luna",    "mist",  "nova", "opal",  "petal", "prism", "rain",  "ripple", "sage",  "shade",
    "spark",  "star",    "stone",   "storm", "tide", "vale",  "wave",  "wisp",  "wren",  "zephyr"};

constexpr std::array<std::string_view, 26> kSecondWords = {
    "allegro", "aria",    "ballad", "cadence", "canon", "chord",  "coda",  "duet", "forte",
    "fugue",   "harmony", "hymn",   "lilt",    "lyric", "melody", "motif", "opus", "prelude",
    "refrain", "rondo",   "sonata", "tempo",   "trill", "tune",   "verse", "waltz"};

bool is_kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value holding the placeholder is not
  // expanded again: "{name}" replaced by "{name}x" makes one substitution.
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

std::string format_local(const std::tm& time, const char* format) {
  char buffer[32];
  // strftime gives 0 when the result does not fit the 32 bytes, which yields an empty string.
  const size_t n = std::strftime(buffer, sizeof buffer, format, &time);
  return std::string(buffer, n);
}

GitResult<std::string> user_slug(const std::filesystem::path& repo) {
  auto out = run_git_output(repo, {"config", "user.name"});
  if (!out) return std::unexpected(std::move(out.error()));
  // An unset user.name makes git fail and falls through to $USER; a failure to run git at all is
  // returned as the error.
  if (out->status.success()) {
    const std::string text = lossy_utf8(out->out);
    if (const std::string_view name = trim(text); !name.empty()) return slugify_name_part(name);
  }
  const char* user = std::getenv("USER");
  // An unset $USER, or one that is not valid UTF-8, gives "user".
  return slugify_name_part(user && is_valid_utf8(user) ? user : "user");
}

}  // namespace

std::string slugify_name_part(std::string_view text) {
  // Bytes, not characters: every byte of a multi-byte character is dropped, and a run of
  // dropped bytes gives one "-" just as a run of dropped characters would.
  std::string slug;
  slug.reserve(text.size());
  bool previous_dropped = false;
  for (char c : text) {
    if (is_kept(c)) {
      // ASCII capitals are folded to lower case; every other kept byte is copied as it is.
      slug.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      previous_dropped = false;
    } else {
      if (!previous_dropped) slug.push_back('-');
      previous_dropped = true;
    }
  }
  // Example: "--a  b-" becomes "--a-b-" after the first pass; this pass skips the leading dashes
  // and repeated ones, giving "a-b-", and the trailing dash goes below, leaving "a-b".
  std::string result;
  result.reserve(slug.size());
  for (char c : slug) {
    if (c == '-' && (result.empty() || result.back() == '-')) continue;
    result.push_back(c);
  }
  if (!result.empty() && result.back() == '-') result.pop_back();
  // A text with nothing kept, such as "" or "!!!", gives "user".
  return result.empty() ? std::string("user") : result;
}

std::string random_branch_words() {
  // One generator per thread, seeded once from random_device.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> first(0, kFirstWords.size() - 1);
  std::uniform_int_distribution<size_t> second(0, kSecondWords.size() - 1);
  std::string words(kFirstWords[first(generator)]);
  words += '-';
  words += kSecondWords[second(generator)];
  return words;
}

GitResult<std::string> generate_branch_name(std::string_view name, std::optional<std::string_view> branch_template,
                                            const std::filesystem::path& repo) {
  const std::string_view pattern = branch_template.value_or(kDefaultBranchTemplate);
  // Exactly "{name}" needs neither git nor the clock, so neither is touched.
  if (pattern == "{name}") return slugify_name_part(name);

  auto user = user_slug(repo);
  if (!user) return std::unexpected(std::move(user.error()));
  const std::string name_slug = slugify_name_part(name);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string timestamp = format_local(local, "%Y%m%d_%H%M");
  const std::string date = format_local(local, "%Y%m%d");
  const std::string words = random_branch_words();

  // The slugs, stamps and words hold no braces, so a substituted value never forms a later
  // placeholder and the order of replacements does not matter.
  std::string result(pattern);
  replace_all(result, "{name}", name_slug);
  replace_all(result, "{user}", *user);
  replace_all(result, "{timestamp}", timestamp);
  // "{ts}" is a short form of "{timestamp}".
  replace_all(result, "{ts}", timestamp);
  replace_all(result, "{date}", date);
  replace_all(result, "{words}", words);
  return result;
}

}  // namespace varnel
