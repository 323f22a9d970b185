#include "prompt/gather/documents.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "prompt/gather/read_file.hpp"
#include "varnel/engine/file_names.hpp"
#include "varnel/engine/process.hpp"
#include "varnel/engine/text.hpp"

namespace varnel::prompt {
namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;                 // raw bytes
  unsigned char type = DT_UNKNOWN;  // d_type; DT_UNKNOWN and DT_LNK need a stat
};

EngineError io_error(int err, const fs::path& path) {
  return EngineError::io(fmt::format("{}: {}", std::strerror(err), path.string()));
}

// A directory named by `path`, taken relative to the open directory `at` (or to the
// working directory): the area walk reaches each level from the one above it.
struct Place {
  fs::path path;
  int at = AT_FDCWD;
};

// The entries of `dir` in the order the system gives them, "." and ".." left out.
std::expected<std::vector<Entry>, int> list_directory(const Place& dir) {
  const int fd = ::openat(dir.at, dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  // Closed on every way out, a failed allocation of the list included.
  const std::unique_ptr<DIR, decltype(&::closedir)> d(::fdopendir(fd), &::closedir);
  if (!d) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(err);
  }
  std::vector<Entry> entries;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (!e) break;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), e->d_type});
  }
  if (const int err = errno; err != 0) return std::unexpected(err);
  return entries;
}

// The file type after following symbolic links, without a stat where the listing says.
mode_t followed_type(const Place& dir, const Entry& entry) {
  if (entry.type == DT_DIR) return S_IFDIR;
  if (entry.type == DT_REG) return S_IFREG;
  struct stat st{};
  if (::fstatat(dir.at, (dir.path / entry.name).c_str(), &st, 0) != 0) return 0;
  return st.st_mode & S_IFMT;
}

bool directory_exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The text of a regular UTF-8 file, or nothing.
std::optional<std::string> read_text(const Place& file) {
  auto bytes = read_regular_file_at(file.at, file.path.c_str());
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The names of the regular ".md" files of a listing, sorted byte-wise.
std::vector<std::string> markdown_files(const Place& dir, const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& e : entries) {
    if (file_extension(e.name) == "md" && followed_type(dir, e) == S_IFREG) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct DirId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const DirId&) const = default;
};

class ScratchWalk {
 public:
  explicit ScratchWalk(std::vector<ContextDoc>& docs) : docs_(docs) {}

  std::expected<void, EngineError> walk(const fs::path& dir) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return std::unexpected(io_error(errno, dir));
    if (!walked_.insert({st.st_dev, st.st_ino}).second) return {};  // reached again through a link

    auto entries = list_directory({dir});
    if (!entries) return std::unexpected(io_error(entries.error(), dir));
    const std::string prefix = lossy_utf8(dir.filename().native()) + "/";
    for (const Entry& entry : *entries) {
      const mode_t type = followed_type({dir}, entry);
      if (type == S_IFDIR) {
        if (auto walked = walk(dir / entry.name); !walked) return walked;
      } else if (file_extension(entry.name) == "md") {
        if (auto text = read_text({dir / entry.name})) {
          docs_.push_back({prefix + lossy_utf8(entry.name), std::move(*text), "scratch"});
        }
      }
    }
    return {};
  }

 private:
  std::vector<ContextDoc>& docs_;
  std::set<DirId> walked_;
};

}  // namespace

std::expected<void, EngineError> add_scratch_docs(const fs::path& dir, std::vector<ContextDoc>& docs) {
  return ScratchWalk(docs).walk(dir);
}

std::expected<void, EngineError> add_roadmap_docs(const fs::path& repo_root, std::string_view wave,
                                                  std::vector<ContextDoc>& docs) {
  // Joined as text, so that a wave name cannot replace the root with a path of its own.
  const fs::path dir = repo_root / ("roadmap/" + std::string(wave));
  if (!directory_exists(dir)) return {};
  const std::string prefix = "roadmap/" + lossy_utf8(wave) + "/";
  if (auto readme = read_text({dir / "README.md"})) {
    docs.push_back({prefix + "README.md", std::move(*readme), "roadmap"});
  }

  auto entries = list_directory({dir});
  if (!entries) return std::unexpected(io_error(entries.error(), dir));
  for (const std::string& name : markdown_files({dir}, *entries)) {
    if (name == "README.md") continue;
    if (auto text = read_text({dir / name})) docs.push_back({prefix + lossy_utf8(name), std::move(*text), "roadmap"});
  }
  return {};
}

std::expected<void, EngineError> add_root_docs(const fs::path& repo_root, std::vector<ContextDoc>& docs) {
  auto entries = list_directory({repo_root});
  if (!entries) return std::unexpected(io_error(entries.error(), repo_root));
  for (const std::string& name : markdown_files({repo_root}, *entries)) {
    if (auto text = read_text({repo_root / name})) docs.push_back({lossy_utf8(name), std::move(*text), "docs"});
  }
  return {};
}

std::vector<std::string_view> area_parent_components(std::string_view area) {
  std::vector<std::string_view> parts;
  while (!area.empty()) {
    const size_t slash = area.find('/');
    const std::string_view part = area.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    area = slash == std::string_view::npos ? std::string_view{} : area.substr(slash + 1);
  }
  if (!parts.empty()) parts.pop_back();
  return parts;
}

std::vector<ContextDoc> area_docs(const fs::path& repo_root, std::string_view area, size_t* directories_opened) {
  std::vector<ContextDoc> docs;
  std::set<std::string> names;
  // Each level is opened from the one above it, so the walk costs the same per level
  // however deep the area; and a level that cannot be opened ends it, since nothing
  // below it can be reached by its path either.
  process::Fd dir(::open(repo_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string relative;  // the current level's path from the root, as text
  for (const std::string_view part : area_parent_components(area)) {
    if (!dir) break;
    process::Fd next(::openat(dir.get(), std::string(part).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directories_opened) ++*directories_opened;
    if (!next) break;
    dir = std::move(next);
    if (!relative.empty()) relative += '/';
    relative += part;

    const Place here{".", dir.get()};
    auto entries = list_directory(here);
    if (!entries) continue;
    for (const std::string& file : markdown_files(here, *entries)) {
      std::string name = lossy_utf8(relative + "/" + file);
      if (names.contains(name)) continue;
      if (auto text = read_text({file, dir.get()})) {
        names.insert(name);
        docs.push_back({std::move(name), std::move(*text), "area"});
      }
    }
  }
  return docs;
}

}  // namespace varnel::prompt
