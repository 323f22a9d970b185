#pragma once
// The gathered pieces of one agent prompt, and their rendering into the prompt text
// whose sections are wrapped in `vn:` tags.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/catalogue.hpp"

namespace varnel {

struct ContextDoc {
  std::string name;     // a label, usually a path relative to the repository root
  std::string content;  // the whole text
  std::string kind;     // "scratch", "roadmap", "docs", "area" or "diff_files"

  bool operator==(const ContextDoc&) const = default;
};

// A text as the views that make it up, in order: a prompt runs to megabytes, and each
// consumer copies it once, into storage of its final size (a std::string, a Python str).
class TextParts {
 public:
  TextParts() = default;
  // The views may point into the parts' own kept texts, which must not move.
  TextParts(const TextParts&) = delete;
  TextParts& operator=(const TextParts&) = delete;
  TextParts(TextParts&&) = default;
  TextParts& operator=(TextParts&&) = default;

  void add(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
      parts_.push_back(part);
      size_ += part.size();
    }
  }

  // Keeps a computed text alive as long as the parts, for views into it.
  std::string_view keep(std::string text) { return kept_.emplace_back(std::move(text)); }

  const std::vector<std::string_view>& parts() const { return parts_; }
  size_t size() const { return size_; }
  bool empty() const { return parts_.empty(); }

  std::string join() const;

 private:
  std::vector<std::string_view> parts_;
  std::deque<std::string> kept_;  // a deque never moves what it holds
  size_t size_ = 0;
};

// The form in which the branch's changes were included.
enum class DiffTier { UnifiedDiff, StatOnly, None };

// "UnifiedDiff", "StatOnly" or "None".
std::string_view diff_tier_name(DiffTier tier);

struct PromptComponents {
  std::vector<ContextDoc> docs;
  std::vector<ContextDoc> files;
  std::string repo_root;
  std::vector<Direction> directions;
  std::vector<ContextDoc> summaries;
  std::vector<ContextDoc> area_docs;
  std::optional<std::string> run_mode;  // "auto" and "interactive" add a section
  std::optional<std::string> diff;
  std::optional<Step> step;
  std::optional<std::string> clipboard;
  std::optional<std::string> wave;
  std::optional<std::string> product_guide;
  std::optional<std::string> message;
  std::optional<std::string> area;
  uint64_t changed_files = 0;
  DiffTier diff_tier = DiffTier::None;

  // The prompt text: the present sections in their fixed order, joined by blank lines.
  // Contents are inserted verbatim. An empty record renders as "".
  std::string format() const;
  // The same text as its parts, which view this record: it must outlive them and not
  // change while they are in use.
  TextParts format_parts() const;

  // An estimate of the content's tokens: one count_tokens call per piece of content
  // (step, each direction, guide, diff, each file, document, summary and area document,
  // clipboard), summed. Headings, tags, names and separators are not counted.
  uint64_t token_count() const;
};

// The tag of a document: the file stem of `name` ("README" for "roadmap/w/README.md"),
// or the whole name, made valid UTF-8, when it has no last component.
std::string doc_tag(std::string_view name);

}  // namespace varnel
