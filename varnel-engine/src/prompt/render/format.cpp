#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/prompt.hpp"

namespace varnel {
namespace {

constexpr std::string_view kAutoMode =
    "Run mode is auto (headless). Proceed without pausing for questions. If you need clarification, make the "
    "best assumption you can and append any open questions to `scratch/questions.md`.";
constexpr std::string_view kInteractiveMode =
    "Run mode is interactive. This is a conversation\u2014ask questions, propose approaches, and wait for "
    "feedback before taking major actions.";

// The prompt as a list of views into the record and the fixed texts, so that the text is
// copied once, into a buffer of its final size. Prompts run to megabytes.
class Pieces {
 public:
  // Starts a section: sections are separated by one blank line.
  void section(std::initializer_list<std::string_view> parts) {
    if (!parts_.empty()) add({"\n\n"});
    add(parts);
  }

  void add(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
      parts_.push_back(part);
      size_ += part.size();
    }
  }

  // Keeps a computed text alive until the prompt is joined.
  std::string_view keep(std::string text) { return kept_.emplace_back(std::move(text)); }

  std::string join() const {
    std::string out;
    out.reserve(size_);
    for (const std::string_view part : parts_) out.append(part);
    return out;
  }

 private:
  std::vector<std::string_view> parts_;
  std::deque<std::string> kept_;  // a deque never moves what it holds
  size_t size_ = 0;
};

void document_blocks(Pieces& p, const std::vector<ContextDoc>& docs) {
  for (size_t i = 0; i < docs.size(); ++i) {
    const std::string_view tag = p.keep(doc_tag(docs[i].name));
    p.add({i ? "\n\n<vn:" : "<vn:", tag, ">\n", docs[i].content, "\n</vn:", tag, ">"});
  }
}

void direction_block(Pieces& p, const Direction& direction) {
  p.add({"<vn:direction:", direction.name, ">\n", direction.content, "\n</vn:direction:", direction.name, ">"});
}

}  // namespace

std::string PromptComponents::format() const {
  Pieces p;
  if (product_guide) p.section({"<vn:varnel>\n", *product_guide, "\n</vn:varnel>"});
  if (run_mode == "auto") p.section({kAutoMode});
  if (run_mode == "interactive") p.section({kInteractiveMode});
  if (wave) {
    p.section({"<vn:wave name=\"", *wave, "\">\nYou are building toward the ", *wave,
               " program of work.\nRoadmap context is included in docs below.\n</vn:wave>"});
  }
  if (!docs.empty()) {
    p.section(
        {"Repository documentation. Follow STYLE carefully. May include design artifacts (scratch/) and "
         "internal docs (reports/).\n\n<vn:docs>\n"});
    document_blocks(p, docs);
    p.add({"\n</vn:docs>"});
  }
  if (!summaries.empty()) {
    p.section({"Pre-generated codebase summaries.\n\n<vn:summaries>\n"});
    for (size_t i = 0; i < summaries.size(); ++i) {
      p.add({i ? "\n\n<vn:summary path=\"" : "<vn:summary path=\"", summaries[i].name, "\">\n", summaries[i].content,
             "\n</vn:summary>"});
    }
    p.add({"\n</vn:summaries>"});
  }
  if (!area_docs.empty()) {
    p.section({"Area docs for `", area ? std::string_view(*area) : std::string_view("area"),
               "`. Architectural context from parent directories.\n\n<vn:area>\n"});
    document_blocks(p, area_docs);
    p.add({"\n</vn:area>"});
  }
  if (directions.size() == 1) {
    p.section({"Direction for this work.\n\n"});
    direction_block(p, directions.front());
  } else if (directions.size() > 1) {
    p.section({"Directions for this work.\n\n<vn:directions>\n"});
    for (size_t i = 0; i < directions.size(); ++i) {
      if (i) p.add({"\n"});
      direction_block(p, directions[i]);
    }
    p.add({"\n</vn:directions>"});
  }
  if (step) {
    p.section({"The step.\n\n<vn:step:", step->name, ">\n", step->content, "\n</vn:step:", step->name, ">"});
  }
  if (diff || !files.empty()) {
    p.section({"Changes on this branch (diff against main).\n\n"});
    if (diff) p.add({"<vn:diff>\n", *diff, "\n</vn:diff>"});
    if (!files.empty()) {
      if (diff) p.add({"\n\n"});
      p.add({"Reference files for this task. Includes parent documentation for context.\n<vn:files>"});
      for (const ContextDoc& file : files) {
        p.add({"\n<vn:file path=\"", file.name, "\">\n", file.content, "\n</vn:file>"});
      }
      p.add({"\n</vn:files>"});
    }
  }
  if (clipboard) p.section({"Content from clipboard.\n\n<vn:clipboard>\n", *clipboard, "\n</vn:clipboard>"});
  if (message) p.section({"Additional instructions from user.\n\n<vn:message>\n", *message, "\n</vn:message>"});
  return p.join();
}

}  // namespace varnel
