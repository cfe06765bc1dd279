/*
 * Starts a program in a forked child, reads its captured output and collects its end. The
 * constructor prepares arguments, pipes and any copy of the program, forks, then waits on a report
 * pipe: end of file means the exec went through, a Failure record names the step that did not.
 * Reap alone collects the process and stores the result in status_; Wait, Collect, Running and the
 * destructor all go through it. Once status_ is set, the process is neither waited for nor
 * signalled again.
 */
#include "test_support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace test_support {
namespace {

// The step a child failed at, sent back with its errno before it ends
// with the step's exit code.
enum class Step : int { Output, Directory, Limit, Groups, Group, User, Exec };

// Sent as raw bytes between two copies of the same process, so layout and byte order agree. It is
// far below PIPE_BUF, so the write arrives whole.
struct Failure {
  Step step;
  int err;
};

int ExitCodeOf(Step step) {
  switch (step) {
    case Step::Directory:
      return 126;
    case Step::Limit:
      return 125;
    case Step::Groups:
    case Step::Group:
    case Step::User:
      return 124;
    default:
      return 127;
  }
}

// `path` is the file handed to execve, which may be the copy, while the message opens with the
// name the test gave.
std::string Describe(const ProgramStart& start, const std::string& path, Failure f) {
  std::string what;
  switch (f.step) {
    case Step::Output:
      what = "open " + start.output_file;
      break;
    case Step::Directory:
      what = "chdir " + start.cwd;
      break;
    case Step::Limit:
      what = "setrlimit";
      break;
    case Step::Groups:
      what = "setgroups";
      break;
    case Step::Group:
      what = "setgid " + std::to_string(start.gid.value_or(0));
      break;
    case Step::User:
      what = "setuid " + std::to_string(start.uid.value_or(0));
      break;
    case Step::Exec:
      what = "execve " + path;
      break;
  }
  return "cannot start " + start.argv.at(0) + ": " + what + ": " + std::strerror(f.err);
}

// errno is taken first, before the write can change it. _exit skips the handlers and buffers
// copied from the parent.
[[noreturn]] void Fail(int report, Step step) {
  const Failure f{step, errno};
  (void)!write(report, &f, sizeof f);
  _exit(ExitCodeOf(step));
}

// Everything after the fork, in the child. Only async-signal-safe calls:
// the parent may have other threads.
[[noreturn]] void RunChild(const ProgramStart& start, int terminal, int report, const int* captured,
                           char* const* argv, char* const* envp) {
  auto fail = [report](Step step) { Fail(report, step); };
  if (terminal >= 0) {
    // Only a session leader without a controlling terminal can take one, so setsid comes before
    // TIOCSCTTY.
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
  }
  if (terminal < 0 || start.stdin_devnull) {
    const int fd = open("/dev/null", O_RDONLY);
    dup2(fd, 0);
  }
  if (!start.output_file.empty()) {
    const int fd = open(start.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) fail(Step::Output);
    dup2(fd, 1);
    dup2(fd, 2);
  }
  if (captured != nullptr) {
    // Descriptors made by dup2 lack the close-on-exec flag, so 1 and 2 outlive the exec though the
    // pipes were opened with O_CLOEXEC.
    dup2(captured[0], 1);
    dup2(captured[1], 2);
  }
  // The report pipe stays open until the exec closes it.
  if (report > 3) close_range(3, static_cast<unsigned>(report) - 1, 0);
  // With `report` at 7, descriptors 3 to 6 and 8 upwards are closed, and the exec closes 7: the
  // program starts with 0, 1 and 2.
  close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  // Blocked and ignored signals are inherited through an exec, so both are reset. SIGKILL and
  // SIGSTOP refuse the call, which does no harm.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  if (!start.cwd.empty() && chdir(start.cwd.c_str()) != 0) fail(Step::Directory);
  if (start.file_size_limit) {
    // Soft and hard limit alike, so an unprivileged program cannot raise it again. This precedes
    // the change of user because raising a hard limit needs privilege.
    const rlimit rl{*start.file_size_limit, *start.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) fail(Step::Limit);
  }
  if (start.address_space_limit) {
    const rlimit rl{*start.address_space_limit, *start.address_space_limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) fail(Step::Limit);
  }
  // Another user's program keeps none of our supplementary groups (root's
  // among them): they would give it what its own user may not have.
  if ((start.uid || start.gid) && setgroups(0, nullptr) != 0) fail(Step::Groups);
  // Group before user: after setuid the process may no longer have the right to change its group.
  if (start.gid && setgid(*start.gid) != 0) fail(Step::Group);
  if (start.uid && setuid(*start.uid) != 0) fail(Step::User);
  if (envp != nullptr)
    execve(argv[0], argv, envp);
  else
    execv(argv[0], argv);
  // Reached only when the exec failed, since a successful one does not return.
  Fail(report, Step::Exec);
}

}  // namespace

Program::Program(const ProgramStart& start, int terminal) {
  std::vector<std::string> argv_s = start.argv;
  if (argv_s.empty()) {
    start_error_ = "no program named";
    // With a status already stored and pid_ still -1, Reap and Wait return this at once and Signal
    // does nothing.
    status_ = ExitStatus{true, 127, 0, start_error_};
    return;
  }
  if (start.uid) {
    // The copy's directory and file are open to all for reading and
    // running, to no one else for writing.
    try {
      // Kept as a member so that the copy lasts as long as this object; the destructor's body ends
      // the program before members are destroyed.
      copy_dir_ = std::make_unique<ScratchDir>("korvalin-program");
      chmod(copy_dir_->path().c_str(), 0755);
      const std::string copy =
          copy_dir_->File(std::filesystem::path(argv_s[0]).filename().string());
      std::filesystem::copy_file(argv_s[0], copy);
      chmod(copy.c_str(), 0755);
      argv_s[0] = copy;
    } catch (const std::exception& e) {
      start_error_ = "cannot copy " + start.argv[0] + " for user " + std::to_string(*start.uid) +
                     ": " + e.what();
      status_ = ExitStatus{true, 127, 0, start_error_};
      return;
    }
  }
  // Everything the child needs is built before the fork.
  std::vector<std::string> env_s = start.env.value_or(std::vector<std::string>{});
  std::vector<char*> argv, envp;
  // These pointers lead into the strings of argv_s and env_s, which must not change from here to
  // the fork.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int report[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0 ||
      (start.capture && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0))) {
    start_error_ = "cannot start " + start.argv[0] + ": pipe: " + std::strerror(errno);
    status_ = ExitStatus{true, 127, 0, start_error_};
    for (int fd : {report[0], report[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    return;
  }
  const int captured[2] = {out[1], err[1]};
  pid_ = fork();
  if (pid_ == 0)
    RunChild(start, terminal, report[1], start.capture ? captured : nullptr, argv.data(),
             start.env ? envp.data() : nullptr);
  // Saved because the closes below may overwrite it.
  const int fork_errno = errno;
  // While the parent held this end too, the read below would never see end of file.
  close(report[1]);
  if (start.capture) {
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  if (pid_ < 0) {
    close(report[0]);
    CloseCaptured();
    start_error_ = "cannot start " + start.argv[0] + ": fork: " + std::strerror(fork_errno);
    status_ = ExitStatus{true, 127, 0, start_error_};
    return;
  }
  // The report's end closes at the exec; a failure comes before that.
  Failure f{};
  ssize_t n;
  do {
    n = read(report[0], &f, sizeof f);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // The failed child still has to be reaped, so pid_ stays set and status_ empty. A missing cwd,
  // for example, gives a "chdir" message here and exit code 126 from Reap.
  if (n == static_cast<ssize_t>(sizeof f)) start_error_ = Describe(start, argv_s[0], f);
}

Program::~Program() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  CloseCaptured();
}

void Program::CloseCaptured() {
  for (int* fd : {&out_fd_, &err_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool Program::Collect(Captured& into, int timeout_ms, std::size_t out_limit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  // Both pipes are read as they fill: a program that writes much to one
  // while we wait on the other would otherwise stall.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // What has been read so far stays in `into`, and the pipes stay open.
    if (left.count() <= 0) return false;
    pollfd fds[2];
    nfds_t n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    // Sleeps a second at most; a timeout or an interrupted poll goes back to the deadline check.
    if (poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out_fd_;
      std::string& text = is_out ? into.out : into.err;
      ssize_t got;
      do {
        got = read(fds[i].fd, buf, sizeof buf);
      } while (got < 0 && errno == EINTR);
      if (got > 0) text.append(buf, static_cast<std::size_t>(got));
      // Checked after a whole read, so the text may pass the limit: with a limit of 10, a first
      // read of 4096 bytes keeps all 4096.
      const bool limit_hit = is_out && out_limit > 0 && text.size() >= out_limit;
      // End of file and a read error both finish this pipe. Closing it at the limit makes the
      // program's later writes fail with SIGPIPE or EPIPE.
      if (got <= 0 || limit_hit) {
        close(fds[i].fd);
        (is_out ? out_fd_ : err_fd_) = -1;
      }
    }
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // With no time left, Wait still looks once, so a program that has already ended counts as
  // finished.
  return Wait(static_cast<int>(std::max<long long>(left.count(), 0))).has_value();
}

Finished RunCaptured(ProgramStart start, int timeout_ms) {
  start.capture = true;
  Program p(start);
  Finished f;
  f.timed_out = !p.Collect(f.output, timeout_ms);
  // Without the kill, the blocking Reap below could wait for as long as the program runs.
  if (f.timed_out) p.Signal(SIGKILL);
  f.status = p.Reap(true).value_or(ExitStatus{});
  if (f.status.start_error.empty()) f.status.start_error = p.start_error();
  return f;
}

std::optional<ExitStatus> Program::Reap(bool block, rusage* usage) {
  // A process can be collected once only, so later calls get the stored status and leave `usage`
  // untouched.
  if (status_ || pid_ <= 0) return status_;
  int st = 0;
  pid_t r;
  do {
    r = wait4(pid_, &st, block ? 0 : WNOHANG, usage);
  } while (r < 0 && errno == EINTR);
  // wait4 gives 0 under WNOHANG while the program still runs.
  if (r != pid_) return std::nullopt;
  status_ = ExitStatus::Of(st);
  status_->start_error = start_error_;
  return status_;
}

std::optional<ExitStatus> Program::Wait(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Running reaps as a side effect, which is how status_ gets filled before the return.
  while (Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return status_;
}

void Program::Signal(int signo) {
  // A collected pid may be given to another process, so it is not signalled any more.
  if (pid_ > 0 && !status_) kill(pid_, signo);
}

}  // namespace test_support
