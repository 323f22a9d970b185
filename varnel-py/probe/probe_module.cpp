// _varnel_probe: a test-only module, never part of the installed surface. It carries
// its own copy of `engine` and `ops` plus functions that make result instances from
// plain arguments and use every parameter kind, so the binding kit can be tested from
// Python before the operations that return those values exist.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "bind/bind.hpp"
#include "engine/registry.hpp"
#include "ops/registry.hpp"
#include "ops/results.hpp"
#include "varnel/engine/agent.hpp"
#include "varnel/engine/gather.hpp"
#include "varnel/engine/land.hpp"
#include "varnel/engine/rebase.hpp"
#include "varnel/engine/worktrees.hpp"
#include "varnel/ops/pull_request.hpp"

namespace varnel::py {
namespace {

std::expected<int32_t, bind::Failure> parse_int(const std::string& text) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::unexpected(bind::Failure{"not an int32"});
  return value;
}

std::expected<AgentOutput, bind::Failure> launch_result(std::string exit_code, std::string out, std::string err) {
  auto code = parse_int(exit_code);
  if (!code) return std::unexpected(code.error());
  return AgentOutput{.exit_code = *code, .standard_output = std::move(out), .standard_error = std::move(err)};
}

RebaseOutcome rebase_result(bool success, std::optional<std::vector<std::string>> conflicts,
                            std::optional<std::string> new_head) {
  return {.success = success, .conflicts = std::move(conflicts), .new_head = std::move(new_head)};
}

BranchInfo branch_info(std::string old_branch, std::string old_head, std::string new_branch) {
  return {.old_branch = std::move(old_branch), .old_head = std::move(old_head), .new_branch = std::move(new_branch)};
}

LandOutcome land_result(std::string merged_commit, bool branch_deleted) {
  return {.merged_commit = std::move(merged_commit), .branch_deleted = branch_deleted};
}

ops::PrOutcome pr_result(std::string url, bool created, bool updated) {
  return {.url = std::move(url), .created = created, .updated = updated};
}
ops_results::LandResult ops_land_result(bool merged) { return {merged}; }
ops_results::NextResult next_result(std::string new_branch) { return {std::move(new_branch)}; }
ops_results::RebaseResult ops_rebase_result(bool success) { return {success}; }

// Every kind at once; returns what each converted to.
std::tuple<std::string, std::optional<std::string>, std::string, bool, std::optional<std::vector<std::string>>> kinds(
    std::string text, std::optional<std::string> optional_text, std::string defaulted, bool flag,
    std::optional<std::vector<std::string>> texts) {
  return {std::move(text), std::move(optional_text), std::move(defaulted), flag, std::move(texts)};
}

// The bytes each text form makes of its argument, as hex, so that no conversion back
// to str hides them. `path` is a path by its name.
std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::tuple<std::string, std::string, std::string, std::string> forms(std::string path, std::string checked,
                                                                     std::string with_nul, std::string tokens) {
  return {hex(path), hex(checked), hex(with_nul), hex(tokens)};
}

std::expected<void, bind::Failure> fail(std::string text) { return std::unexpected(bind::Failure{std::move(text)}); }

// Throws what `kind` names, to show that no C++ exception reaches the interpreter.
bool fault(std::string kind) {
  if (kind == "runtime_error") throw std::runtime_error("broken invariant");
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "int") throw 42;
  return true;
}

// Counts the records alive, to show that dropping an instance frees its record.
int64_t live_records = 0;
struct Tracker {
  Tracker() noexcept { ++live_records; }
  Tracker(const Tracker&) noexcept { ++live_records; }
  Tracker(Tracker&&) noexcept { ++live_records; }
  Tracker& operator=(const Tracker&) = default;
  Tracker& operator=(Tracker&&) = default;
  ~Tracker() { --live_records; }
};

int64_t live_notes() { return live_records; }

// A class with methods and a computed property, as PyPromptComponents has.
struct Note {
  std::string text;
  Tracker tracker;
};

std::string note_upper(const Note& note) {
  std::string out = note.text;
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

std::expected<uint64_t, bind::Failure> note_length(const Note& note) {
  if (note.text.empty()) return std::unexpected(bind::Failure{"empty note"});
  return note.text.size();
}

std::optional<std::string> note_first_word(const Note& note) {
  const size_t space = note.text.find(' ');
  if (space == std::string::npos) return std::nullopt;
  return note.text.substr(0, space);
}

Note note(std::string text) { return {std::move(text), {}}; }

// The UTF-8 size of a text taken as py_count_tokens takes it: the benchmark times the
// crossing from str to UTF-8 on its own with it.
uint64_t text_size(bind::Utf8Text text) { return text.view().size(); }

// The bytes py_count_tokens counts for a str, in hexadecimal.
std::string token_bytes(bind::Utf8Text text) { return hex(std::string(text.view())); }

// The str the module builds of a text given as parts: a list of bytes, one per part.
PyObject* joined(PyObject*, PyObject* list) {
  const bind::Ref items = bind::Ref::steal(PySequence_Fast(list, "joined() takes a list of bytes"));
  if (!items) return nullptr;
  std::vector<std::string_view> parts;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.get()); ++i) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(PySequence_Fast_GET_ITEM(items.get(), i), &data, &size) < 0) return nullptr;
    parts.emplace_back(data, static_cast<size_t>(size));
  }
  return bind::joined_text(parts);
}

PyMethodDef joined_def = {"joined", joined, METH_O, nullptr};

// The rendering the module once used (each section formatted on its own, then joined),
// kept as the peer of format() in the gathering benchmark.
std::string document_blocks_by_sections(const std::vector<ContextDoc>& docs) {
  std::string out;
  for (const ContextDoc& doc : docs) {
    if (!out.empty()) out += "\n\n";
    const std::string tag = doc_tag(doc.name);
    fmt::format_to(std::back_inserter(out), "<vn:{0}>\n{1}\n</vn:{0}>", tag, doc.content);
  }
  return out;
}

std::string format_by_sections(const PromptComponents& c) {
  std::vector<std::string> sections;
  if (c.product_guide) sections.push_back(fmt::format("<vn:varnel>\n{}\n</vn:varnel>", *c.product_guide));
  if (c.run_mode == "auto" || c.run_mode == "interactive") {
    return "run modes are not part of the benchmark";
  }
  if (c.wave) return "waves are not part of the benchmark";
  if (!c.docs.empty()) {
    sections.push_back(
        fmt::format("Repository documentation. Follow STYLE carefully. May include design artifacts (scratch/) and "
                    "internal docs (reports/).\n\n<vn:docs>\n{}\n</vn:docs>",
                    document_blocks_by_sections(c.docs)));
  }
  if (!c.summaries.empty() || !c.area_docs.empty() || !c.directions.empty() || c.step || !c.files.empty() ||
      c.clipboard || c.message) {
    return "only the guide, documents and a diff are part of the benchmark";
  }
  if (c.diff) {
    sections.push_back(fmt::format("Changes on this branch (diff against main).\n\n{}",
                                   fmt::format("<vn:diff>\n{}\n</vn:diff>", *c.diff)));
  }
  std::string prompt;
  for (const std::string& section : sections) {
    if (!prompt.empty()) prompt += "\n\n";
    prompt += section;
  }
  return prompt;
}

// A gathered prompt that renders both ways.
struct TwoRenderings {
  PromptComponents components;
};

TextParts two_format(const TwoRenderings& r) { return r.components.format_parts(); }
std::string two_format_by_sections(const TwoRenderings& r) { return format_by_sections(r.components); }

std::expected<TwoRenderings, bind::Failure> gather_two_renderings(std::string repo_root) {
  auto gathered = gather_context(ContextRequest{.repo_root = repo_root});
  if (!gathered) return std::unexpected(bind::Failure{gathered.error().display()});
  return TwoRenderings{std::move(*gathered)};
}

// What the system alone costs to read `paths` below `root`: each opened, measured, read
// whole (if under 64 kB) and closed, on the calling thread, with nothing kept. The
// gathering benchmark's floor. Returns the bytes read.
std::expected<uint64_t, bind::Failure> read_files(std::string root, std::optional<std::vector<std::string>> paths) {
  const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::unexpected(bind::Failure{"cannot open " + root});
  std::vector<char> buffer(1 << 16);
  uint64_t total = 0;
  for (const std::string& path : paths.value_or(std::vector<std::string>{})) {
    const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data(), static_cast<size_t>(st.st_size) + 1);
      if (n > 0) total += static_cast<uint64_t>(n);
    }
    ::close(fd);
  }
  ::close(dir);
  return total;
}

bool add_probe_members(PyObject* m) {
  using bind::Flag, bind::OptionalText, bind::Text, bind::TextList, bind::DefaultedText;
  return bind::add_member(m, "engine", build_engine_module()) && bind::add_member(m, "ops", build_ops_module()) &&
         bind::ResultClass<Note>("Note")
             .property<&Note::text>("text")
             .property<&note_first_word>("first_word")
             .method<&note_upper>("upper")
             .method<&note_length>("length")
             .add_to(m) &&
         bind::ResultClass<TwoRenderings>("TwoRenderings")
             .method<&two_format>("format")
             .method<&two_format_by_sections>("format_by_sections")
             .add_to(m) &&
         bind::add_function<gather_two_renderings>(m, "gather_two_renderings", Text{"repo_root"}) &&
         bind::add_function<read_files>(m, "read_files", Text{"root"}, TextList{"paths"}) &&
         bind::add_function<launch_result>(m, "launch_result", Text{"exit_code"},
                                           Text{"stdout", bind::TextForm::WithNul},
                                           Text{"stderr", bind::TextForm::WithNul}) &&
         bind::add_function<rebase_result>(m, "rebase_result", Flag{"success", false}, TextList{"conflicts"},
                                           OptionalText{"new_head"}) &&
         bind::add_function<branch_info>(m, "branch_info", Text{"old_branch"}, Text{"old_head"}, Text{"new_branch"}) &&
         bind::add_function<land_result>(m, "land_result", Text{"merged_commit"}, Flag{"branch_deleted", false}) &&
         bind::add_function<pr_result>(m, "pr_result", Text{"url"}, Flag{"created", false}, Flag{"updated", false}) &&
         bind::add_function<ops_land_result>(m, "ops_land_result", Flag{"merged", false}) &&
         bind::add_function<next_result>(m, "next_result", Text{"new_branch"}) &&
         bind::add_function<ops_rebase_result>(m, "ops_rebase_result", Flag{"success", false}) &&
         bind::add_function<note>(m, "note", Text{"text"}) && bind::add_function<live_notes>(m, "live_notes") &&
         bind::add_function<kinds>(m, "kinds", Text{"text"}, OptionalText{"optional_text"},
                                   DefaultedText{"defaulted", "main"}, Flag{"flag", true}, TextList{"texts"}) &&
         bind::add_function<forms>(m, "forms", Text{"path"}, Text{"checked"}, Text{"with_nul", bind::TextForm::WithNul},
                                   Text{"tokens", bind::TextForm::Tokens}) &&
         bind::add_function<fail>(m, "fail", Text{"text", bind::TextForm::WithNul}) &&
         bind::add_function<fault>(m, "fault", Text{"kind"}) &&
         bind::add_function<text_size>(m, "text_size", bind::TokenText{"text"}) &&
         bind::add_function<token_bytes>(m, "token_bytes", bind::TokenText{"text"}) &&
         bind::add_member(m, "joined", bind::Ref::steal(PyCFunction_NewEx(&joined_def, nullptr, nullptr)));
}

PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_varnel_probe", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace varnel::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__varnel_probe() {
  return varnel::bind::guarded("PyInit__varnel_probe", []() -> PyObject* {
    varnel::bind::Ref module = varnel::bind::new_module(varnel::py::probe_def);
    if (!module || !varnel::py::add_probe_members(module.get())) return nullptr;
    return module.release();
  });
}
