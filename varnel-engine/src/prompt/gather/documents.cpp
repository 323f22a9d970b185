#include "prompt/gather/documents.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "prompt/gather/read_file.hpp"
#include "varnel/engine/file_names.hpp"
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

// The entries of the open directory `fd` in the order the system gives them, "." and
// ".." left out. `buffer` is reused from one listing to the next.
std::expected<std::vector<Entry>, int> list_open_directory(int fd, std::vector<char>& buffer) {
  if (buffer.empty()) buffer.resize(32 * 1024);
  std::vector<Entry> entries;
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), e->d_type});
    }
  }
  return entries;
}

// The file type of the entry `name` of the open directory `dir` after following symbolic
// links, without a stat where the listing says.
mode_t followed_type(int dir, const Entry& entry) {
  if (entry.type == DT_DIR) return S_IFDIR;
  if (entry.type == DT_REG) return S_IFREG;
  struct stat st{};
  if (::fstatat(dir, entry.name.c_str(), &st, 0) != 0) return 0;
  return st.st_mode & S_IFMT;
}

bool directory_exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The text of a regular UTF-8 file, or nothing.
std::optional<std::string> read_text(int dir_fd, const char* path) {
  auto bytes = read_regular_file_at(dir_fd, path);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The names of the regular ".md" files of the open directory `dir`, sorted byte-wise.
std::vector<std::string> markdown_files(int dir, const std::vector<Entry>& entries) {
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

// Lists the scratch tree, taking its files in the order of the walk. The top stays open
// for the reads; every directory and file below it is reached by its path from the top,
// and each directory is closed once listed, so that neither a deep nor a wide tree holds
// a descriptor per directory.
class ScratchWalk {
 public:
  ScratchWalk(std::vector<process::Fd>& bases, std::vector<DocumentList::Planned>& planned, std::vector<char>& buffer)
      : bases_(bases), planned_(planned), buffer_(buffer) {}

  // `full` names the directory in errors and gives its documents' prefix; `relative` is
  // its path from the top, empty for the top itself.
  std::expected<void, EngineError> walk(const fs::path& full, const std::string& relative) {
    const bool top = relative.empty();
    const int at = top ? AT_FDCWD : bases_[top_base_].get();
    const char* here = top ? full.c_str() : relative.c_str();
    struct stat st{};
    if (::fstatat(at, here, &st, 0) != 0) return std::unexpected(io_error(errno, full));
    if (!walked_.insert({st.st_dev, st.st_ino}).second) return {};  // reached again through a link

    std::vector<Entry> entries;
    std::vector<mode_t> types;
    {
      process::Fd dir(::openat(at, here, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!dir) return std::unexpected(io_error(errno, full));
      auto listed = list_open_directory(dir.get(), buffer_);
      if (!listed) return std::unexpected(io_error(listed.error(), full));
      entries = std::move(*listed);
      types.reserve(entries.size());
      for (const Entry& entry : entries) types.push_back(followed_type(dir.get(), entry));
      if (top) {
        bases_.push_back(std::move(dir));
        top_base_ = bases_.size() - 1;
      }
    }

    const std::string prefix = lossy_utf8(full.filename().native()) + "/";
    const std::string below = top ? std::string() : relative + "/";
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& name = entries[i].name;
      if (types[i] == S_IFDIR) {
        if (auto walked = walk(full / name, below + name); !walked) return walked;
      } else if (file_extension(name) == "md") {
        planned_.push_back({top_base_, below + name, prefix + lossy_utf8(name), "scratch"});
      }
    }
    return {};
  }

 private:
  std::vector<process::Fd>& bases_;
  std::vector<DocumentList::Planned>& planned_;
  std::vector<char>& buffer_;
  std::set<DirId> walked_;
  size_t top_base_ = 0;  // the top's place in bases_, once open
};

// Below this many files, or this many per thread, the reads stay on the calling thread:
// starting a thread costs about as much as reading a few dozen small files.
constexpr size_t kFilesPerThread = 32;
constexpr unsigned kMaxThreads = 4;
// Threads take work in runs of this many items: few enough that a thread that starts
// late, on a busy machine, keeps the others waiting little at the end.
constexpr size_t kChunk = 4;

// Hands out the indices below a count in runs of kChunk to whichever thread asks.
class WorkQueue {
 public:
  explicit WorkQueue(size_t count) : count_(count) {}

  // The next index for a thread whose run is [at, end): false when nothing is left or
  // another thread has failed.
  bool next(size_t& at, size_t& end, size_t& i) {
    if (at == end) {
      if (stopped_.load(std::memory_order_relaxed)) return false;
      at = next_.fetch_add(kChunk, std::memory_order_relaxed);
      if (at >= count_) return false;
      end = std::min(count_, at + kChunk);
    }
    i = at++;
    return true;
  }

  void stop() { stopped_ = true; }

 private:
  const size_t count_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stopped_{false};
};

// The cores this process may run on: those of its affinity mask, which a container or
// taskset may narrow, at least one.
size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls work(i) for every i below `count`, each on exactly one of the calling thread and
// up to kMaxThreads - 1 more. The first exception stops the others taking more work and
// is thrown again once every thread has ended.
template <class Work>
void share_work(size_t count, const Work& work) {
  WorkQueue queue(count);
  std::exception_ptr error;
  std::mutex error_lock;
  auto run = [&]() noexcept {
    try {
      size_t at = 0, end = 0;
      for (size_t i; queue.next(at, end, i);) work(i);
    } catch (...) {
      const std::lock_guard lock(error_lock);
      if (!error) error = std::current_exception();
      queue.stop();
    }
  };

  const size_t cores = usable_cores();
  const size_t threads_wanted = std::min<size_t>({cores, kMaxThreads, count / kFilesPerThread});
  const size_t helpers = threads_wanted > 1 ? threads_wanted - 1 : 0;
  std::vector<std::thread> threads;
  {
    // Joined on every way out of this block; a thread that cannot be started leaves its
    // share to the others.
    struct JoinAll {
      std::vector<std::thread>& threads;
      ~JoinAll() {
        for (std::thread& t : threads) t.join();
      }
    } join_all{threads};
    if (helpers > 0) {
      // The helpers start with every signal blocked, so that signals keep going to the
      // threads of the host, which expects them there.
      sigset_t all, before;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &before);
      try {
        threads.reserve(helpers);
        for (size_t i = 0; i < helpers; ++i) threads.emplace_back(run);
      } catch (...) {
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    run();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

std::expected<void, EngineError> DocumentList::add_scratch(const fs::path& dir) {
  return ScratchWalk(bases_, planned_, listing_buffer_).walk(dir, "");
}

std::expected<std::vector<std::string>, int> DocumentList::list_base(const fs::path& dir) {
  process::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  auto entries = list_open_directory(fd.get(), listing_buffer_);
  if (!entries) return std::unexpected(entries.error());
  auto names = markdown_files(fd.get(), *entries);
  bases_.push_back(std::move(fd));
  return names;
}

std::expected<void, EngineError> DocumentList::add_roadmap(const fs::path& repo_root, std::string_view wave) {
  // Joined as text, so that a wave name cannot replace the root with a path of its own.
  const fs::path dir = repo_root / ("roadmap/" + std::string(wave));
  if (!directory_exists(dir)) return {};
  auto names = list_base(dir);
  if (!names) return std::unexpected(io_error(names.error(), dir));
  const size_t base = bases_.size() - 1;
  const std::string prefix = "roadmap/" + lossy_utf8(wave) + "/";
  planned_.push_back({base, "README.md", prefix + "README.md", "roadmap"});
  for (std::string& name : *names) {
    if (name == "README.md") continue;
    std::string doc = prefix + lossy_utf8(name);
    planned_.push_back({base, std::move(name), std::move(doc), "roadmap"});
  }
  return {};
}

std::expected<void, EngineError> DocumentList::add_root(const fs::path& repo_root) {
  auto names = list_base(repo_root);
  if (!names) return std::unexpected(io_error(names.error(), repo_root));
  const size_t base = bases_.size() - 1;
  for (std::string& name : *names) {
    std::string doc = lossy_utf8(name);
    planned_.push_back({base, std::move(name), std::move(doc), "docs"});
  }
  return {};
}

void DocumentList::read_into(std::vector<ContextDoc>& docs) {
  std::vector<std::optional<std::string>> texts(planned_.size());
  share_work(planned_.size(), [&](size_t i) {
    const Planned& file = planned_[i];
    texts[i] = read_text(bases_[file.base].get(), file.path.c_str());
  });
  docs.reserve(docs.size() + planned_.size());
  for (size_t i = 0; i < planned_.size(); ++i) {
    if (texts[i]) docs.push_back({std::move(planned_[i].name), std::move(*texts[i]), std::string(planned_[i].kind)});
  }
  planned_.clear();
  bases_.clear();
}

std::expected<void, EngineError> add_scratch_docs(const fs::path& dir, std::vector<ContextDoc>& docs) {
  DocumentList list;
  if (auto added = list.add_scratch(dir); !added) return added;
  list.read_into(docs);
  return {};
}

std::expected<void, EngineError> add_roadmap_docs(const fs::path& repo_root, std::string_view wave,
                                                  std::vector<ContextDoc>& docs) {
  DocumentList list;
  if (auto added = list.add_roadmap(repo_root, wave); !added) return added;
  list.read_into(docs);
  return {};
}

std::expected<void, EngineError> add_root_docs(const fs::path& repo_root, std::vector<ContextDoc>& docs) {
  DocumentList list;
  if (auto added = list.add_root(repo_root); !added) return added;
  list.read_into(docs);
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
  std::vector<char> buffer;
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

    const process::Fd listed(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed) continue;
    auto entries = list_open_directory(listed.get(), buffer);
    if (!entries) continue;
    for (const std::string& file : markdown_files(listed.get(), *entries)) {
      std::string name = lossy_utf8(relative + "/" + file);
      if (names.contains(name)) continue;
      if (auto text = read_text(dir.get(), file.c_str())) {
        names.insert(name);
        docs.push_back({std::move(name), std::move(*text), "area"});
      }
    }
  }
  return docs;
}

}  // namespace varnel::prompt
