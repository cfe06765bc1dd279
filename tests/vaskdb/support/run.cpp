#include "vaskdb_support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vaskdb_test {

namespace {

int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Child::Child(const std::vector<std::string>& args, const RunOptions& opt)
    : read_limit_(opt.read_limit), timeout_s_(opt.timeout_s) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const std::string binary = opt.binary.empty() ? VASKDB_BINARY : opt.binary;
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string lc = "LC_ALL=" + opt.locale;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    if (!opt.cwd.empty() && chdir(opt.cwd.c_str()) != 0) _exit(251);
    if (opt.as_other_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(250);
    if (opt.file_size_limit != RLIM_INFINITY) {
      const rlimit rl{opt.file_size_limit, opt.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(249);
    }
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = {lc, "PATH=/usr/bin:/bin"};
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(252);
  }
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void Child::Kill(int signo) {
  if (!reaped_ && pid_ > 0) kill(pid_, signo);
}

bool Child::Ended() {
  if (reaped_) return true;
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

Result Child::Finish() {
  Result r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s_);
  char buf[65536];
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    pollfd fds[2];
    int n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("vaskdb hangs");
    if (poll(fds, static_cast<nfds_t>(n), 1000) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out_fd_;
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) (is_out ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      const bool limit_hit = is_out && read_limit_ > 0 && r.out.size() >= read_limit_;
      if (got <= 0 || limit_hit) {
        close(fds[i].fd);
        (is_out ? out_fd_ : err_fd_) = -1;
      }
    }
  }
  if (!reaped_) {
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  r.code = StatusToCode(status_);
  return r;
}

Result Run(const std::vector<std::string>& args, const RunOptions& opt) {
  Child c(args, opt);
  return c.Finish();
}

}  // namespace vaskdb_test
