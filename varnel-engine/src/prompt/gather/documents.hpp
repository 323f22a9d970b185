#pragma once
// The repository documents a prompt carries: the scratch notes, the wave's roadmap, the
// Markdown files of the root and those of the directories above a working area.
// Documents that cannot be read, are not regular files or are not UTF-8 are skipped.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "varnel/engine/engine_error.hpp"
#include "varnel/engine/process.hpp"
#include "varnel/engine/prompt.hpp"

namespace varnel::prompt {

// The documents of a gathering, listed and put in order first and read afterwards, so
// that the reads of many files can be shared among a few threads. Files are opened by
// their path from an open descriptor of the root, the wave's directory or the top of
// the scratch tree, which stay open until read_into; not by a path from the working
// directory. After an error of an add_ function the list is of no further use.
class DocumentList {
 public:
  // Walks `dir` depth first in the order the system lists each directory, taking every
  // ".md" file as kind "scratch", named relative to the parent of `dir` ("scratch/a.md",
  // and "sub/b.md" for scratch/sub/b.md). Directories reached through symbolic links are
  // walked, each directory at most once, so a link cycle ends. A directory that cannot be
  // listed is an Io error.
  std::expected<void, EngineError> add_scratch(const std::filesystem::path& dir);

  // roadmap/<wave>/README.md first, then the other ".md" files of roadmap/<wave> sorted
  // by name, as kind "roadmap". Nothing when the directory does not exist; Io when it
  // cannot be listed.
  std::expected<void, EngineError> add_roadmap(const std::filesystem::path& repo_root, std::string_view wave);

  // The ".md" files directly in the root, sorted by name, as kind "docs". Io when the
  // root cannot be listed.
  std::expected<void, EngineError> add_root(const std::filesystem::path& repo_root);

  // Reads every file taken so far, appending to `docs`, in the order taken, those that
  // are regular UTF-8 files and could be read; the others are skipped. The list is empty
  // afterwards. Reads run on up to four threads when there are enough files to pay for
  // them; every thread has ended when this returns or throws.
  void read_into(std::vector<ContextDoc>& docs);

  // A file to read, by its path from one of the open directories.
  struct Planned {
    size_t base;            // the place in bases_ of the directory it is read from
    std::string path;       // relative to that directory
    std::string name;       // the document's name
    std::string_view kind;  // a literal
  };

 private:
  // Lists `dir`, keeping it open as the last of bases_: the names of its regular ".md"
  // files sorted byte-wise, or the errno of the failure.
  std::expected<std::vector<std::string>, int> list_base(const std::filesystem::path& dir);

  std::vector<process::Fd> bases_;
  std::vector<Planned> planned_;
  std::vector<char> listing_buffer_;
};

// Each of these takes its documents into a list of its own and reads them at once.
std::expected<void, EngineError> add_scratch_docs(const std::filesystem::path& dir, std::vector<ContextDoc>& docs);
std::expected<void, EngineError> add_roadmap_docs(const std::filesystem::path& repo_root, std::string_view wave,
                                                  std::vector<ContextDoc>& docs);
std::expected<void, EngineError> add_root_docs(const std::filesystem::path& repo_root, std::vector<ContextDoc>& docs);

// The path components of the directories above `area`, outermost first, worked out from
// the text alone: "a/b/c" gives "a", "b"; a top-level area gives none. Empty and "."
// components are dropped.
std::vector<std::string_view> area_parent_components(std::string_view area);

// The ".md" files of each directory above `area`, outermost first, each directory sorted
// by name, as kind "area", named relative to the root. A directory that cannot be listed
// is skipped; one that does not exist ends the walk. `directories_opened`, when given,
// counts the levels the walk tried to open.
std::vector<ContextDoc> area_docs(const std::filesystem::path& repo_root, std::string_view area,
                                  size_t* directories_opened = nullptr);

}  // namespace varnel::prompt
