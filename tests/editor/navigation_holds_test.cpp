// A move to another record costs at most two locked accesses: a count and a
// read. Each access creates the lock file once and removes it; inotify sees
// both, so no two creations in a row are merged into one event.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "editor_support/editor_harness.h"
#include "internal.h"

namespace editor {
namespace {

using testing::EditorHarness;

// Counts the creations of the lock file in a directory.
class LockTakes {
 public:
  explicit LockTakes(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE), 0)
        << std::strerror(errno);
  }
  ~LockTakes() { close(fd_); }
  LockTakes(const LockTakes&) = delete;
  LockTakes& operator=(const LockTakes&) = delete;

  // The creations since the last call.
  int Take() {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t got = read(fd_, buf, sizeof buf);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        if ((ev->mask & IN_CREATE) != 0 && ev->len > 0 && std::string(ev->name) == "ExpTrade.daX")
          ++n;
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return n;
  }

 private:
  int fd_;
};

struct Move {
  const char* name;
  uint32_t from;
  char key;
  uint32_t to;
};

class NavigationHoldsTest : public ::testing::TestWithParam<Move> {};

TEST_P(NavigationHoldsTest, AMoveCountsOnceAndReadsOnce) {
  const Move& m = GetParam();
  EditorHarness h;
  h.StartUnits();
  h.LoadDatabase(testing::TestPlayers(5));
  h.e.RecordNum = m.from;
  READ_SHOP_FILE(h.e);

  LockTakes takes(h.dir.path());
  // The first key read follows the first full screen; the second follows
  // the move: what lies between is the move's own accesses.
  int reads = 0, during_move = -1;
  h.kbd.on_read = [&] {
    if (++reads == 1)
      takes.Take();
    else if (reads == 2)
      during_move = takes.Take();
  };
  h.kbd.Char(static_cast<uint8_t>(m.key)).Type("Q");
  RunEditor(h.e);

  EXPECT_EQ(during_move, 2) << "one count and one read";
  EXPECT_EQ(h.e.RecordNum, m.to);
  EXPECT_EQ(h.e.TPEdit, testing::TestPlayer(m.to));
  const std::string heading = std::to_string(m.to + 1) + " of 5";
  EXPECT_NE(testing::Row(h.scr, 2).find(heading), std::string::npos) << testing::Row(h.scr, 2);
  EXPECT_NE(testing::Row(h.scr, screen::kCountLine.row).find("There are 5 records"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Moves, NavigationHoldsTest,
                         ::testing::Values(Move{"Next", 1, ']', 2}, Move{"NextWraps", 4, ']', 0},
                                           Move{"Previous", 3, '[', 2},
                                           Move{"PreviousWraps", 0, '[', 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace editor
