/*
 * Wraps the gh command-line tool for pull-request work: finding a branch's open pull request,
 * reading its number, state, URL and diff, and creating, editing, readying, closing and
 * squash-merging one. The commands run gh in the given repository through run_captured or
 * run_checked. A failure to start or an interruption comes back as the OpsError, while a non-zero
 * gh exit is read per call: the queries return nothing, and gh_as and run_checked turn it into
 * CommandFailed. The list answer goes through parse_strict_json and read_pr, which keep an entry
 * only when its fields have the expected JSON types.
 */
#include "varnel/ops/pull_request_client.hpp"

#include <charconv>

#include <fmt/format.h>

#include "helpers/strict_json.hpp"
#include "varnel/engine/git.hpp"
#include "varnel/engine/text.hpp"
#include "varnel/ops/git_helpers.hpp"
#include "varnel/ops/programs.hpp"

namespace varnel::ops {
namespace {

// Captured run, so the caller sees the exit status and both streams and decides whether a non-zero
// exit is an error.
OpsResult<Captured> gh(const std::filesystem::path& repo, const Args& args) { return run_captured(repo, "gh", args); }

// The trimmed output of a successful query; nothing for a non-zero exit or empty output.
std::optional<std::string> answer(const Captured& output) {
  if (!output.success()) return std::nullopt;
  // Trimmed so that surrounding white space, such as a final newline, is not part of the value; a
  // blank answer counts as none.
  std::string text(trim(output.out));
  if (text.empty()) return std::nullopt;
  return text;
}

// A command whose failure is CommandFailed with the fixed text `command`.
OpsResult<Captured> gh_as(const std::filesystem::path& repo, const Args& args, std::string_view command) {
  auto output = gh(repo, args);
  // A failure to start gh, or an interruption, passes through unchanged. Only a completed run with
  // a non-zero exit becomes CommandFailed. That error names the fixed `command` text rather than
  // the argument list, which for create and edit holds the title and body.
  if (!output) return output;
  if (!output->success()) {
    return std::unexpected(OpsError::command_failed(std::string(command), stderr_text(*output)));
  }
  return output;
}

// Keeps an entry only when url and state are strings and number is an unsigned integer. isDraft
// may be absent, read as false, but when present it must be a boolean; other fields are ignored.
// For example, {"url":"u","state":"OPEN","number":5} gives draft false and number 5, while
// "number":-5 or "number":"5" rejects the entry.
std::optional<GhPr> read_pr(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto url = entry.find("url");
  const auto state = entry.find("state");
  const auto number = entry.find("number");
  const auto draft = entry.find("isDraft");
  if (url == entry.end() || !url->is_string() || state == entry.end() || !state->is_string() || number == entry.end() ||
      !number->is_number_unsigned() || (draft != entry.end() && !draft->is_boolean())) {
    return std::nullopt;
  }
  return GhPr{url->get<std::string>(), state->get<std::string>(), draft != entry.end() && draft->get<bool>(),
              number->get<uint64_t>()};
}

}  // namespace

// ASCII-only uppercasing: bytes outside a–z, UTF-8 multibyte ones included, pass through, so
// "open" and "Open" both become "OPEN" whatever the locale.
std::string upper_state(std::string_view state) {
  std::string upper(state);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// All or nothing: text that is not a strict JSON array, or any single entry that read_pr rejects,
// yields nothing rather than a partial list. An empty array yields an empty list.
std::optional<std::vector<GhPr>> read_pr_list(std::string_view json) {
  auto value = parse_strict_json(json);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<GhPr> list;
  list.reserve(value->size());
  for (const auto& entry : *value) {
    auto pr = read_pr(entry);
    if (!pr) return std::nullopt;
    list.push_back(std::move(*pr));
  }
  return list;
}

// Looks up by the checked-out branch's name; a detached HEAD fails with "not on a branch" before
// gh runs.
OpsResult<std::optional<GhPr>> find_open_pr(const std::filesystem::path& repo) {
  auto branch = checked_out_branch(repo);
  if (!branch) return failure_of(branch);
  return find_open_pr_of(repo, *branch);
}

OpsResult<std::optional<GhPr>> find_open_pr_of(const std::filesystem::path& repo, std::string_view branch) {
  auto output = gh(repo, {"pr", "list", "--head", std::string(branch), "--json", "url,state,isDraft,number"});
  if (!output) return failure_of(output);
  // A non-zero gh exit is read as no open pull request; only a failure to run gh or an
  // interruption propagates.
  if (!output->success()) return std::nullopt;
  // Unreadable JSON is treated like an empty list. The first entry whose uppercased state is OPEN
  // wins, so merged or closed ones with the same head are skipped.
  for (auto& pr : read_pr_list(output->out).value_or(std::vector<GhPr>{})) {
    if (upper_state(pr.state) == "OPEN") return std::move(pr);
  }
  return std::nullopt;
}

OpsResult<bool> has_open_pr(const std::filesystem::path& repo) {
  auto pr = find_open_pr(repo);
  if (!pr) return failure_of(pr);
  return pr->has_value();
}

OpsResult<std::optional<uint64_t>> pr_number(const std::filesystem::path& repo) {
  // Without a number gh views the pull request of the checked-out branch; -q reduces the JSON to
  // the bare number text.
  auto output = gh(repo, {"pr", "view", "--json", "number", "-q", ".number"});
  if (!output) return failure_of(output);
  auto text = answer(*output);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  // from_chars takes no leading '+', so it is dropped first: "+5" gives 5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text must be digits. "12x", "-3", a lone "+" and a value past the uint64_t range all
  // give nothing.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

OpsResult<std::optional<std::string>> pr_state(const std::filesystem::path& repo, uint64_t number) {
  // The state text as gh prints it, trimmed and not case-normalised; nothing when gh fails or
  // prints nothing.
  auto output = gh(repo, {"pr", "view", std::to_string(number), "--json", "state", "-q", ".state"});
  if (!output) return failure_of(output);
  return answer(*output);
}

std::optional<std::string> pr_view_url(const std::filesystem::path& repo) {
  // Any failure of run_checked, an interruption included, becomes nothing here.
  auto url = run_checked(repo, "gh", {"pr", "view", "--json", "url", "-q", ".url"});
  if (!url) return std::nullopt;
  std::string text(trim(*url));
  if (text.empty()) return std::nullopt;
  return text;
}

OpsResult<std::optional<std::string>> pr_diff(const std::filesystem::path& repo) {
  auto output = gh(repo, {"pr", "diff"});
  if (!output) return failure_of(output);
  // A failed gh and a blank diff both mean nothing; otherwise the untrimmed output is returned, so
  // the diff keeps its exact text.
  if (!output->success() || trim(output->out).empty()) return std::nullopt;
  return std::move(output->out);
}

OpsResult<std::string> pr_create(const std::filesystem::path& repo, std::string_view title, std::string_view body,
                                 std::string_view base) {
  auto output = gh_as(
      repo, {"pr", "create", "--title", std::string(title), "--body", std::string(body), "--base", std::string(base)},
      "gh pr create");
  if (!output) return failure_of(output);
  // gh pr create prints the new pull request's URL, and that URL, trimmed, is the result.
  return std::string(trim(output->out));
}

OpsResult<void> pr_edit(const std::filesystem::path& repo, uint64_t number, std::string_view title,
                        std::string_view body) {
  auto output =
      gh_as(repo, {"pr", "edit", std::to_string(number), "--title", std::string(title), "--body", std::string(body)},
            "gh pr edit");
  if (!output) return failure_of(output);
  return {};
}

OpsResult<void> pr_edit_current(const std::filesystem::path& repo, std::string_view title, std::string_view body) {
  // Edits the pull request of the checked-out branch. run_checked folds a non-zero exit and a
  // failure to start into CommandFailed with the full command line.
  auto done = run_checked(repo, "gh", {"pr", "edit", "--title", std::string(title), "--body", std::string(body)});
  if (!done) return failure_of(done);
  return {};
}

OpsResult<void> pr_close(const std::filesystem::path& repo, uint64_t number) {
  auto output = gh_as(repo, {"pr", "close", std::to_string(number)}, "gh pr close");
  if (!output) return failure_of(output);
  return {};
}

OpsResult<void> pr_ready(const std::filesystem::path& repo, uint64_t number) {
  auto output = gh_as(repo, {"pr", "ready", std::to_string(number)}, "gh pr ready");
  if (!output) return failure_of(output);
  return {};
}

OpsResult<void> pr_ready_current(const std::filesystem::path& repo) {
  auto ready = run_checked(repo, "gh", {"pr", "ready"});
  // Only an interruption is an error here; any other failure of gh pr ready is ignored and the
  // call succeeds.
  if (!ready && ready.error().interruption()) return failure_of(ready);
  return {};
}

// The number, when given, goes right after merge. --body is added only when the body has text
// other than white space. For example, (7, "Fix", "") gives pr merge 7 --squash --auto --subject
// Fix.
Args squash_auto_merge_args(std::optional<uint64_t> number, std::string_view subject, std::string_view body) {
  Args args{"pr", "merge"};
  if (number) args.push_back(std::to_string(*number));
  args.insert(args.end(), {"--squash", "--auto", "--subject", std::string(subject)});
  if (!trim(body).empty()) args.insert(args.end(), {"--body", std::string(body)});
  return args;
}

OpsResult<void> pr_merge_squash_auto(const std::filesystem::path& repo, std::string_view subject,
                                     std::string_view body) {
  // With no number, gh merges the checked-out branch's pull request.
  auto done = run_checked(repo, "gh", squash_auto_merge_args(std::nullopt, subject, body));
  if (!done) return failure_of(done);
  return {};
}

OpsResult<void> ensure_draft_pr(const std::filesystem::path& repo, Reporter& reporter) {
  // Without gh this succeeds quietly, and it does nothing when a pull request is already open.
  // --fill takes the title and body from the commits.
  if (!gh_available()) return {};
  auto open = has_open_pr(repo);
  if (!open) return failure_of(open);
  if (*open) return {};
  auto output = gh(repo, {"pr", "create", "--draft", "--fill"});
  if (!output) return failure_of(output);
  // A draft is a convenience; the push it follows has already succeeded.
  if (!output->success()) reporter.info(fmt::format("Draft PR creation failed: {}", stderr_text(*output)));
  return {};
}

}  // namespace varnel::ops
