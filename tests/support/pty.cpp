/*
 * Runs a program on the slave end of a pseudo-terminal while the caller plays the terminal at the
 * master end. The methods work through master_, which becomes -1 once hung up, and test for that
 * before they use it. Reads and writes on the master do not block, so waiting is done with poll.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_support/program.h"

namespace test_support {

Pty::Pty(const ProgramStart& start, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // Set before the program starts, so that it does not inherit the master: a copy held there would
  // keep the terminal alive after HangUp.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave, &initial_modes_);
  program_ = std::make_unique<Program>(start, slave);
  // While this copy stayed open, Read would not meet the end once the program had closed its side.
  close(slave);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  program_.reset();  // a program still running is ended first
  if (master_ >= 0) close(master_);
}

Pty::Output Pty::Read(std::string& out, int timeout_ms) {
  if (master_ < 0) return Output::End;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return Output::None;
  bool got = false;
  char buf[65536];
  // Reads until nothing is left, so End can come from a call that also added bytes to out.
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EIO: the program's side is closed.
    if (n == 0 || (n < 0 && errno != EAGAIN)) return Output::End;
    return got ? Output::Some : Output::None;
  }
}

int Pty::Write(std::string_view bytes, const std::function<void()>& drain) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t w = write(master_, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
    } else if (w < 0 && errno == EAGAIN) {
      // A program stuck writing its own output may not read its input; drain can take that output
      // away. Without drain, wait up to 10 ms for room and try again.
      if (drain) {
        drain();
      } else {
        pollfd p{master_, POLLOUT, 0};
        poll(&p, 1, 10);
      }
    } else if (w < 0 && errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

int Pty::WriteToTerminal(std::string_view bytes) {
  if (master_ < 0) return EIO;
  const char* name = ptsname(master_);
  if (name == nullptr) return errno;
  const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  while (!bytes.empty()) {
    const ssize_t w = write(fd, bytes.data(), bytes.size());
    if (w > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(w));
    } else if (w < 0 && errno != EINTR) {
      err = errno;
      break;
    }
  }
  close(fd);
  return err;
}

void Pty::Resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

void Pty::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<termios> Pty::CurrentModes() const {
  if (master_ < 0) return std::nullopt;
  termios t{};
  if (tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

}  // namespace test_support
