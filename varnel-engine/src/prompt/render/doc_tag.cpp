/*
 * Derives the tag name a document's block is written under, and names diff tiers for the debug
 * log.
 */
#include "varnel/engine/prompt.hpp"
#include "varnel/engine/text.hpp"

namespace varnel {

std::string doc_tag(std::string_view name) {
  // The last component, ignoring trailing separators and "." components; ".." or
  // nothing at all means there is no last component.
  std::string_view rest = name;
  std::string_view last;
  while (!rest.empty()) {
    const size_t slash = rest.rfind('/');
    const std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    if (component.empty() || component == ".") continue;
    last = component;
    break;
  }
  // For example, "docs/" gives "docs", while "a/.." or an empty name falls back to the whole name,
  // made into valid UTF-8.
  if (last.empty() || last == "..") return lossy_utf8(name);
  const size_t dot = last.rfind('.');
  // A leading dot keeps the whole component, so ".github" stays ".github". Otherwise only the last
  // extension is dropped, so "notes.v2.md" gives "notes.v2".
  return lossy_utf8(dot == 0 || dot == std::string_view::npos ? last : last.substr(0, dot));
}

std::string_view diff_tier_name(DiffTier tier) {
  switch (tier) {
    case DiffTier::UnifiedDiff:
      return "UnifiedDiff";
    case DiffTier::StatOnly:
      return "StatOnly";
    case DiffTier::None:
      return "None";
  }
  // Reached only for a value outside the three enumerators.
  return "None";
}

}  // namespace varnel
