#include "varnel/engine/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "varnel/engine/interrupts.hpp"

extern char** environ;

namespace varnel::process {

std::string IoError::display() const { return fmt::format("io error: {}", message); }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

namespace {

IoError os_error(int err) { return IoError{std::strerror(err)}; }

struct Pipe {
  Fd read;
  Fd write;
};

std::expected<Pipe, IoError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The child's environment: the caller's, with `overrides` replacing or adding entries.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  return env;
}

// The system calls read these as C strings: a NUL would cut one short and run something
// other than what was asked, so such a command is refused.
std::expected<void, IoError> refuse_embedded_nul(const Command& command) {
  const auto holds_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  const char* where = nullptr;
  if (holds_nul(command.program)) where = "the program name";
  for (const auto& arg : command.args) {
    if (!where && holds_nul(arg)) where = "an argument";
  }
  if (!where && command.cwd && holds_nul(*command.cwd)) where = "the working directory";
  for (const auto& [name, value] : command.env) {
    if (!where && (holds_nul(name) || holds_nul(value))) where = "an environment entry";
  }
  if (where) return std::unexpected(IoError{std::string("embedded null character in ") + where});
  return {};
}

// Linux refuses to start a program with one argument of 128 KiB or more (MAX_ARG_STRLEN,
// the terminating NUL included) and says only "Argument list too long"; this says which.
constexpr size_t kMaxArgumentBytes = 131072;

std::expected<void, IoError> refuse_oversized_argument(const Command& command) {
  for (size_t i = 0; i < command.args.size(); ++i) {
    if (command.args[i].size() + 1 > kMaxArgumentBytes) {
      return std::unexpected(IoError{"argument " + std::to_string(i + 1) + " of " + command.program + " is " +
                                     std::to_string(command.args[i].size()) + " bytes; the system takes at most " +
                                     std::to_string(kMaxArgumentBytes - 1)});
    }
  }
  return {};
}

// Owns the posix_spawn attribute and file-action objects for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr_, &empty);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void dup_to(int fd, int target) {
    posix_spawn_file_actions_adddup2(&actions_, fd, target);
    if (target == 0) stdin_set_ = true;
  }
  void null_stdin() { posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0); }
  void chdir(const std::string& dir) { posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()); }

  // Starts the child; returns its pid.
  std::expected<int, IoError> start(const Command& command) {
    if (interrupted()) return std::unexpected(IoError{"interrupted (SIGINT) before " + command.program + " started"});
    if (auto valid = refuse_embedded_nul(command); !valid) return std::unexpected(valid.error());
    if (auto valid = refuse_oversized_argument(command); !valid) return std::unexpected(valid.error());
    if (command.cwd) chdir(*command.cwd);
    if (!command.inherit_stdin && !stdin_set_) null_stdin();

    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> env_storage;
    std::vector<char*> envp;
    char** env = environ;
    if (!command.env.empty()) {
      env_storage = child_environment(command.env);
      for (auto& e : env_storage) envp.push_back(e.data());
      envp.push_back(nullptr);
      env = envp.data();
    }

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, command.program.c_str(), &actions_, &attr_, argv.data(), env);
    if (rc != 0) return std::unexpected(os_error(rc));
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool stdin_set_ = false;
};

std::expected<ExitStatus, IoError> wait_for(int pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) >= 0) break;
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// write(2) with SIGPIPE blocked in this thread; a SIGPIPE the write raised is taken back
// before the mask is restored, so a reader that has gone shows only as EPIPE (or a short
// count), whether the process ignores SIGPIPE (Python does) or would die of it.
ssize_t write_quietly(int fd, const char* data, size_t size) {
  sigset_t pipe_only, saved, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &saved);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE);
  const ssize_t n = ::write(fd, data, size);
  const int write_errno = errno;
  // Not only on EPIPE: a write that the reader's going cut short returns its count and
  // still raises SIGPIPE.
  if (!already_pending) {
    const timespec no_wait{0, 0};
    while (::sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = write_errno;
  return n;
}

// Reads both output pipes until each reaches end of input, whichever has data first, and
// meanwhile writes `input` to `in_fd` (non-blocking) as the child takes it, closing it at
// the end or when the child stops reading.
void drain(Fd& out_fd, Fd& err_fd, Fd& in_fd, std::string_view input, std::string& out, std::string& err) {
  constexpr size_t chunk = 65536;
  char buffer[chunk];
  if (in_fd && (input.empty() || ::fcntl(in_fd.get(), F_SETFL, O_NONBLOCK) != 0)) in_fd.reset();
  pollfd fds[3] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}, {in_fd ? in_fd.get() : -1, POLLOUT, 0}};
  std::string* sinks[2] = {&out, &err};
  int readers = 2;
  while (readers > 0 || in_fd) {
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --readers;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write_quietly(in_fd.get(), input.data(), std::min(input.size(), chunk));
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        in_fd.reset();  // end of input for the child; or it has stopped reading
        fds[2].fd = -1;
      }
    }
  }
  out_fd.reset();
  err_fd.reset();
  in_fd.reset();
}

}  // namespace

std::expected<Output, IoError> run_captured(const Command& command, std::optional<std::string_view> input) {
  auto child = spawn_piped(command, input.has_value());
  if (!child) return std::unexpected(child.error());
  Fd out_fd = child->take_stdout();
  Fd err_fd = child->take_stderr();
  Fd in_fd = child->take_stdin();
  Output output;
  drain(out_fd, err_fd, in_fd, input.value_or(std::string_view()), output.out, output.err);
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  output.status = *status;
  return output;
}

std::expected<ExitStatus, IoError> run_inherited(const Command& command) {
  SpawnSetup setup;
  auto pid = setup.start(command);
  if (!pid) return std::unexpected(pid.error());
  return wait_for(*pid);
}

std::expected<Child, IoError> spawn_piped(const Command& command, bool pipe_stdin) {
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  Pipe in;
  if (pipe_stdin) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    in = std::move(*made);
  }
  SpawnSetup setup;
  setup.dup_to(out->write.get(), 1);
  setup.dup_to(err->write.get(), 2);
  if (in.read) setup.dup_to(in.read.get(), 0);
  auto pid = setup.start(command);
  if (!pid) return std::unexpected(pid.error());
  // Our copies of the child's ends close here: the reads see end of input when the child
  // exits, and writes see EPIPE once it stops reading.
  return Child(*pid, std::move(out->read), std::move(err->read), std::move(in.write));
}

std::expected<Child, IoError> spawn_inherited(const Command& command) {
  SpawnSetup setup;
  auto pid = setup.start(command);
  if (!pid) return std::unexpected(pid.error());
  return Child(*pid, Fd(), Fd());
}

bool write_to_pipe(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write_quietly(fd, data.data(), data.size());
    if (n >= 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      in_(std::move(other.in_)) {}

Child::~Child() {
  if (pid_ > 0) {
    in_.reset();
    out_.reset();
    err_.reset();
    (void)wait_for(pid_);
  }
}

std::expected<ExitStatus, IoError> Child::wait() {
  if (pid_ <= 0) return std::unexpected(IoError{"child already waited for"});
  auto status = wait_for(std::exchange(pid_, -1));
  return status;
}

}  // namespace varnel::process
