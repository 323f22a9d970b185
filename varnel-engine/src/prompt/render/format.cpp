/*
 * Renders gathered prompt components as text. format_parts adds string pieces to a TextParts in a
 * fixed section order: product guide, run mode, wave, docs, summaries, area docs, directions,
 * step, changes, clipboard, then message. join then concatenates them into a single string. Each
 * optional field is written only when present, and each list only when it is not empty.
 */
#include <initializer_list>
#include <string>
#include <string_view>

#include "varnel/engine/prompt.hpp"

namespace varnel {
namespace {

constexpr std::string_view kAutoMode =
    "Run mode is auto (headless). Proceed without pausing for questions. If you need clarification, make the "
    "best assumption you can and append any open questions to `scratch/questions.md`.";
constexpr std::string_view kInteractiveMode =
    "Run mode is interactive. This is a conversation\u2014ask questions, propose approaches, and wait for "
    "feedback before taking major actions.";

// Sections are separated by one blank line.
void section(TextParts& p, std::initializer_list<std::string_view> parts) {
  // The separator goes only between sections, so the prompt never starts with blank lines. Pieces
  // added directly with p.add continue the current section.
  if (!p.empty()) p.add({"\n\n"});
  p.add(parts);
}

void document_blocks(TextParts& p, const std::vector<ContextDoc>& docs) {
  for (size_t i = 0; i < docs.size(); ++i) {
    // doc_tag returns a temporary, so the tag is taken through keep before its view is used twice
    // below. For example, "docs/STYLE.md" becomes <vn:STYLE>.
    const std::string_view tag = p.keep(doc_tag(docs[i].name));
    // Every block after the first is preceded by a blank line.
    p.add({i ? "\n\n<vn:" : "<vn:", tag, ">\n", docs[i].content, "\n</vn:", tag, ">"});
  }
}

void direction_block(TextParts& p, const Direction& direction) {
  p.add({"<vn:direction:", direction.name, ">\n", direction.content, "\n</vn:direction:", direction.name, ">"});
}

}  // namespace

// Reserving size_ lets the appends below fill the string without growing it again.
std::string TextParts::join() const {
  std::string out;
  out.reserve(size_);
  for (const std::string_view part : parts_) out.append(part);
  return out;
}

std::string PromptComponents::format() const { return format_parts().join(); }

TextParts PromptComponents::format_parts() const {
  TextParts p;
  if (product_guide) section(p, {"<vn:varnel>\n", *product_guide, "\n</vn:varnel>"});
  // Any other run_mode, including an empty one, adds no mode section.
  if (run_mode == "auto") section(p, {kAutoMode});
  if (run_mode == "interactive") section(p, {kInteractiveMode});
  if (wave) {
    section(p, {"<vn:wave name=\"", *wave, "\">\nYou are building toward the ", *wave,
                " program of work.\nRoadmap context is included in docs below.\n</vn:wave>"});
  }
  if (!docs.empty()) {
    section(p, {"Repository documentation. Follow STYLE carefully. May include design artifacts (scratch/) and "
                "internal docs (reports/).\n\n<vn:docs>\n"});
    document_blocks(p, docs);
    p.add({"\n</vn:docs>"});
  }
  if (!summaries.empty()) {
    section(p, {"Pre-generated codebase summaries.\n\n<vn:summaries>\n"});
    for (size_t i = 0; i < summaries.size(); ++i) {
      p.add({i ? "\n\n<vn:summary path=\"" : "<vn:summary path=\"", summaries[i].name, "\">\n", summaries[i].content,
             "\n</vn:summary>"});
    }
    p.add({"\n</vn:summaries>"});
  }
  if (!area_docs.empty()) {
    // Without an area name, the heading reads `area`.
    section(p, {"Area docs for `", area ? std::string_view(*area) : std::string_view("area"),
                "`. Architectural context from parent directories.\n\n<vn:area>\n"});
    document_blocks(p, area_docs);
    p.add({"\n</vn:area>"});
  }
  // A single direction is written bare under its heading. Two or more are wrapped in one
  // directions block and separated by a single newline.
  if (directions.size() == 1) {
    section(p, {"Direction for this work.\n\n"});
    direction_block(p, directions.front());
  } else if (directions.size() > 1) {
    section(p, {"Directions for this work.\n\n<vn:directions>\n"});
    for (size_t i = 0; i < directions.size(); ++i) {
      if (i) p.add({"\n"});
      direction_block(p, directions[i]);
    }
    p.add({"\n</vn:directions>"});
  }
  if (step) {
    section(p, {"The step.\n\n<vn:step:", step->name, ">\n", step->content, "\n</vn:step:", step->name, ">"});
  }
  // One heading covers both parts, so reference files without a diff still appear under the diff
  // heading.
  if (diff || !files.empty()) {
    section(p, {"Changes on this branch (diff against main).\n\n"});
    if (diff) p.add({"<vn:diff>\n", *diff, "\n</vn:diff>"});
    if (!files.empty()) {
      // A blank line separates the diff from the files only when both are present.
      if (diff) p.add({"\n\n"});
      p.add({"Reference files for this task. Includes parent documentation for context.\n<vn:files>"});
      for (const ContextDoc& file : files) {
        p.add({"\n<vn:file path=\"", file.name, "\">\n", file.content, "\n</vn:file>"});
      }
      p.add({"\n</vn:files>"});
    }
  }
  if (clipboard) section(p, {"Content from clipboard.\n\n<vn:clipboard>\n", *clipboard, "\n</vn:clipboard>"});
  if (message) section(p, {"Additional instructions from user.\n\n<vn:message>\n", *message, "\n</vn:message>"});
  return p;
}

}  // namespace varnel
