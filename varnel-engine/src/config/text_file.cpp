/*
 * Reads a file as UTF-8 text through POSIX calls, and answers existence and identity questions by
 * stat. read_text_file opens without blocking, checks through fstat on that same descriptor that
 * it holds a regular file, reads to end of file and only then checks the encoding; has_metadata
 * and same_file follow symbolic links.
 */
#include "config/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "varnel/engine/text.hpp"

namespace varnel {
namespace {

std::unexpected<std::string> os_error(int err) { return std::unexpected(std::string(std::strerror(err))); }

}  // namespace

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  // An embedded NUL would cut the path short at the system call and open some other file, so such
  // a path is reported as not found.
  if (path.native().find('\0') != std::string::npos) return os_error(ENOENT);
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_error(errno);
  // Closes the descriptor on every return after a successful open, the error returns included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st{};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));

  std::string text;
  // st_size only sizes the reservation; reading goes on until read returns 0, so a file that
  // changes size meanwhile is still read to its end.
  text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return os_error(errno);
    }
  }
  if (!is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

bool has_metadata(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return false;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native().find('\0') != std::string::npos || b.native().find('\0') != std::string::npos) return false;
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace varnel
