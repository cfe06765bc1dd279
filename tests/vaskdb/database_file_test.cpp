// What vaskdb does when EXPTRADE.DAT is not a database file it may use (a
// named pipe, a directory, a device, a link of another user's), when it is
// empty, when KORVALIN.CFG is not a file it may read (the same kinds), and
// when KORVALIN.CFG's line was cut.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "vaskdb_support/fixture.h"

namespace vaskdb_test {
namespace {

namespace fs = std::filesystem;

// Every command, reading and changing.
const std::vector<std::vector<std::string>> kCommands = {
    {"list"},  {"list", "--format=ansi"}, {"export"},          {"show", "1"},
    {"check"}, {"set", "1", "Love=1"},    {"newday", "--all"}, {"newday", "1"},
};

struct EntryCase {
  const char* name;
  std::function<bool(const e2e::Sandbox&)> make;  // makes EXPTRADE.DAT
  int code;
  std::string says;  // what standard error says after the path
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.name;
}

// Every command of kCommands refused with exit `code` and exactly `err`,
// nothing on standard output and no lock left. A command that hangs (a
// named pipe used to block the open for ever) fails at its deadline.
class RefusalTest : public VaskdbTest {
 protected:
  void ExpectEveryCommandRefused(int code, const std::string& err) {
    RunOptions opt;
    opt.timeout_s = 10;
    for (const auto& args : kCommands) {
      SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
      Result r;
      try {
        r = V(args, opt);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();  // it hung
        continue;
      }
      EXPECT_EQ(r.code, code) << r.err;
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(box.LockFiles().empty());
    }
  }
};

class EntryTest : public RefusalTest, public ::testing::WithParamInterface<EntryCase> {};

// Refused at once with the path and what it is, the run-time error's number,
// one line, nothing on standard output, no lock left, nothing changed.
TEST_P(EntryTest, IsRefusedWithWhatItIs) {
  const EntryCase& c = GetParam();
  box.WriteDb({Record("Real", "Real")}, "real.dat");
  const e2e::Bytes real = box.ReadDb("real.dat");
  ASSERT_TRUE(c.make(box));
  ExpectEveryCommandRefused(c.code, "vaskdb: Runtime error " + std::to_string(c.code) +
                                        " at open: " + box.Db() + ": " + c.says + "\n");
  EXPECT_EQ(box.ReadDb("real.dat"), real);
}

bool MakeLink(const std::string& target, const std::string& at) {
  return symlink(target.c_str(), at.c_str()) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(
        EntryCase{"Fifo", [](const e2e::Sandbox& b) { return mkfifo(b.Db().c_str(), 0666) == 0; },
                  5, "a named pipe (FIFO), not a regular file"},
        EntryCase{"Directory",
                  [](const e2e::Sandbox& b) { return mkdir(b.Db().c_str(), 0755) == 0; }, 5,
                  "a directory, not a regular file"},
        EntryCase{"LinkToADevice",
                  [](const e2e::Sandbox& b) { return MakeLink("/dev/zero", b.Db()); }, 5,
                  "a symbolic link to /dev/zero, a character device, not a regular file"},
        EntryCase{"LinkToAFifo",
                  [](const e2e::Sandbox& b) {
                    return mkfifo(b.Db("pipe").c_str(), 0666) == 0 && MakeLink("pipe", b.Db());
                  },
                  5, "a symbolic link to pipe, a named pipe (FIFO), not a regular file"},
        EntryCase{"DanglingLink",
                  [](const e2e::Sandbox& b) { return MakeLink("gone.dat", b.Db()); }, 2,
                  "a symbolic link to gone.dat, which is not there"}),
    [](const auto& info) { return std::string(info.param.name); });

using DatabaseFileTest = VaskdbTest;

// The nightly job runs as root over a module directory that others may
// write. A link put there by another user must not lead vaskdb to a file
// only root may read (into the public bulletin) or write.
TEST_F(DatabaseFileTest, ALinkOfAnotherUserIsNotFollowed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  const std::string secret = box.root() + "/shadow";
  box.WriteDb({Record("root:$6$secret", "hash")}, "../shadow");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const e2e::Bytes before = e2e::Sandbox::ReadFile(secret);
  ASSERT_TRUE(MakeLink(secret, box.Db()));
  ASSERT_EQ(lchown(box.Db().c_str(), test_support::kNobody, test_support::kNogroup), 0);
  for (const auto& args : kCommands) {
    SCOPED_TRACE(args[0]);
    const Result r = V(args);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(r.err, "vaskdb: Runtime error 5 at open: " + box.Db() +
                         ": a symbolic link owned by another user (uid 65534), not followed\n");
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_TRUE(box.LockFiles().empty());
  }
  EXPECT_EQ(e2e::Sandbox::ReadFile(secret), before);
}

// The operator's own link (here root's, or the user's who runs the tests)
// is the database.
TEST_F(DatabaseFileTest, ALinkOfTheUsersOwnIsFollowed) {
  box.WriteDb({Record("Alice", "Queen")}, "real.dat");
  ASSERT_TRUE(MakeLink("real.dat", box.Db()));
  const Result list = V({"list", "--format=csv"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Alice"), std::string::npos) << list.out;
  const Result set = V({"set", "1", "Love=7"});
  EXPECT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(Record::FromBytes(box.ReadDb("real.dat"), 0).GetU8(off::Love), 7);
  EXPECT_TRUE(fs::is_symlink(box.Db()));
}

// A new install has an empty database: every command says so and names the
// file. A command that names a record has none to act on; the others go on
// over no records.
TEST_F(DatabaseFileTest, AnEmptyDatabaseIsToldAsSuch) {
  box.WriteDb({});
  const std::string empty = box.Db() +
                            ": the database is empty (0 bytes): no player has entered The Vask "
                            "Shop yet";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"list"}, 0, "", "vaskdb: " + empty + "\n"},
      {{"export"}, 0, "[\n]\n", "vaskdb: " + empty + "\n"},
      {{"check"}, 0, "0 records, 0 problems\n", "vaskdb: " + empty + "\n"},
      {{"newday", "--all"}, 0, "newday: 0 records, 0 changed\n", "vaskdb: " + empty + "\n"},
      {{"show", "1"}, 2, "", "vaskdb: no record 1 in the database: " + empty + "\n"},
      {{"set", "1", "Love=1"}, 2, "", "vaskdb: no record 1 in the database: " + empty + "\n"},
      {{"newday", "1"}, 2, "", "vaskdb: no record 1 in the database: " + empty + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Result r = V(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(box.LockFiles().empty());
    EXPECT_TRUE(box.ReadDb().empty());
  }
}

// A hand-edited KORVALIN.CFG line of more than 80 characters loses its end:
// when the database is then not found, the message says the path is cut.
TEST_F(DatabaseFileTest, AConfigurationLineCutAt80IsToldWhenNothingIsFound) {
  const std::string meant = box.igm() + "/" + std::string(90, 'd') + "/";
  fs::create_directories(meant);
  box.WriteDb({Record("A", "A")}, std::string(90, 'd') + "/EXPTRADE.DAT");
  const std::string cut = meant.substr(0, 80);
  const std::string short80 = (box.igm() + "/" + std::string(80, 'e')).substr(0, 80);
  struct Case {
    std::string line;
    std::string err;
  };
  const std::vector<Case> cases = {
      {meant, "vaskdb: no database: " + cut +
                  "ExpTrade.dat was not found (the line in KORVALIN.CFG has more than 80 "
                  "characters: the path is cut)\n"},
      {short80, "vaskdb: no database: " + short80 + "ExpTrade.dat was not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    box.WriteConfigLine(c.line + "\r\n");
    const Result r = V({"list"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // Named whole with --dir, it is found.
  EXPECT_EQ(V({"--dir", meant, "list"}).code, 0);
}

struct CfgCase {
  const char* name;
  bool needs_root;  // only root can give a link to another user (lchown)
  std::function<bool(const e2e::Sandbox&, const std::string& cfg)> make;
  std::string says;  // what standard error says after the name
};

void PrintTo(const CfgCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigEntryTest : public RefusalTest, public ::testing::WithParamInterface<CfgCase> {};

// KORVALIN.CFG is opened as the database is: a named pipe used to hang
// every command, and another user's link to a file only root may read put
// that file's first line into the message that no database was found.
TEST_P(ConfigEntryTest, IsRefusedWithWhatItIs) {
  const CfgCase& c = GetParam();
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "needs root: only root can give a link to another user (lchown)";
  box.WriteDb({Record("Real", "Real")});
  const e2e::Bytes db = box.ReadDb();
  const std::string secret = box.root() + "/shadow";
  e2e::Sandbox::WriteFile(secret, "root:$6$secret:19000:0:99999:7:::\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  fs::remove(cfg);
  ASSERT_TRUE(c.make(box, cfg));
  ExpectEveryCommandRefused(5, "vaskdb: Runtime error 5 at open: KORVALIN.CFG: " + c.says + "\n");
  EXPECT_EQ(box.ReadDb(), db);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ConfigEntryTest,
    ::testing::Values(CfgCase{"Fifo", false,
                              [](const e2e::Sandbox&, const std::string& cfg) {
                                return mkfifo(cfg.c_str(), 0666) == 0;
                              },
                              "a named pipe (FIFO), not a regular file"},
                      CfgCase{"Directory", false,
                              [](const e2e::Sandbox&, const std::string& cfg) {
                                return mkdir(cfg.c_str(), 0755) == 0;
                              },
                              "a directory, not a regular file"},
                      CfgCase{"AnotherUsersLinkToShadow", true,
                              [](const e2e::Sandbox& b, const std::string& cfg) {
                                return MakeLink(b.root() + "/shadow", cfg) &&
                                       lchown(cfg.c_str(), test_support::kNobody,
                                              test_support::kNogroup) == 0;
                              },
                              "a symbolic link owned by another user (uid 65534), not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

// The operator's own link to the configuration is followed.
TEST_F(DatabaseFileTest, AConfigurationLinkOfTheUsersOwnIsFollowed) {
  box.WriteDb({Record("Alice", "Queen")});
  const std::string cfg = box.run() + "/KORVALIN.CFG";
  fs::rename(cfg, box.root() + "/module.cfg");
  ASSERT_TRUE(MakeLink("../module.cfg", cfg));
  const Result r = V({"list", "--format=csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Alice"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vaskdb_test
