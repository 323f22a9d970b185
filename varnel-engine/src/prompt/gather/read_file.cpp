#include "prompt/gather/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "varnel/engine/process.hpp"

namespace varnel::prompt {

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path) {
  return read_regular_file_at(AT_FDCWD, path);
}

std::expected<std::string, int> read_regular_file_at(int dir_fd, const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait. The type is checked on
  // the open descriptor, so a file swapped after the check is never read.
  process::Fd fd(::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);

  // Room for one byte more than fstat reported: when one read brings exactly the
  // reported size, the file has ended, and a file of known size costs one call. Anything
  // else (a file that grew or shrank, one that reports no size) is read on to its end.
  const size_t known = static_cast<size_t>(st.st_size);
  std::string bytes(known + 1, '\0');
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
    if (filled == known && known > 0) break;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace varnel::prompt
