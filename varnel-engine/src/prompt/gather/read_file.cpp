#include "prompt/gather/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "varnel/engine/process.hpp"

namespace varnel::prompt {
namespace {

// Reads from `fd` into bytes[filled, size), stopping at the end of the file, when the
// space is full, or once `known` bytes (the size fstat reported) have come. Returns 0,
// or the errno of a failed read; `ended` tells whether the file is known to be done.
int read_into(int fd, char* bytes, size_t size, size_t known, size_t& filled, bool& ended) {
  while (filled < size) {
    const ssize_t n = ::read(fd, bytes + filled, size - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      ended = true;
      return 0;
    }
    filled += static_cast<size_t>(n);
    if (filled == known && known > 0) {
      ended = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path) {
  return read_regular_file_at(AT_FDCWD, path.c_str());
}

std::expected<std::string, int> read_regular_file_at(int dir_fd, const char* path) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait. The type is checked on
  // the open descriptor, so a file swapped after the check is never read.
  process::Fd fd(::openat(dir_fd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return std::unexpected(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);

  // Room for one byte more than fstat reported: when one read brings exactly the
  // reported size, the file has ended, and a file of known size costs one call. Anything
  // else (a file that grew or shrank, one that reports no size) is read on to its end.
  // The first block is not cleared before the read fills it.
  const size_t known = static_cast<size_t>(st.st_size);
  std::string bytes;
  size_t filled = 0;
  bool ended = false;
  int err = 0;
  bytes.resize_and_overwrite(known + 1, [&](char* data, size_t size) {
    err = read_into(fd.get(), data, size, known, filled, ended);
    return filled;
  });
  while (err == 0 && !ended) {
    bytes.resize(bytes.size() * 2 + 1);
    err = read_into(fd.get(), bytes.data(), bytes.size(), known, filled, ended);
    bytes.resize(filled);
  }
  if (err != 0) return std::unexpected(err);
  return bytes;
}

}  // namespace varnel::prompt
