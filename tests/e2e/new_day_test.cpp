// New Day For Player through the terminal: the opening line and its wait,
// the record reset and written in one hold, then one advisory box per reset
// field in order, then the redraw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "e2e_support/editor_fixture.h"
#include "e2e_support/game_node.h"
#include "test_support/test_support.h"

namespace e2e {
namespace {

using NewDayTest = EditorTest;

TEST_F(NewDayTest, ResetsTheRecordWithOneAdvisoryBoxPerField) {
  const Record before = Record("Carl Brewer", "`4Crow")
                            .U8(off::PlayNum, 200)
                            .S16(off::Strength, 100)
                            .S16(off::Charm, -5)
                            .U8(off::Love, 3)
                            .U8(off::Naughty, 1)
                            .U8(off::PotionsBan, 1)
                            .S32(off::Wisdom, 7);
  const Record other("Dana Other", "Dee");
  StartEditor({before, other});
  const auto pressed = std::chrono::steady_clock::now();
  s->Type("*");
  ASSERT_TRUE(s->WaitForText("  Running \"Do New Day for Player\" process. 3-second delay."));
  // In the table's order; the flags are cleared without a box.
  const char* boxes[] = {
      " Resetting LORD Player # field to 160.",   " Resetting the Strength Points field to 0.",
      " Reset negative Charm Points field to 0.", " Resetting the Love Potions field to 0.",
      " Resetting the Wisdom Points field to 0.",
  };
  bool first = true;
  int n = 0;
  for (const char* text : boxes) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(s->WaitForAll({"Advisory:", text}));
    if (first) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - pressed);
      EXPECT_GE(waited.count(), 2900);
      first = false;
    }
    // Escape closes one box only: the remaining rules still run.
    if (++n == 2)
      s->Press(Key::Escape);
    else
      s->Press(Key::Enter);
    ASSERT_TRUE(s->WaitForTextGone(text));
  }
  ASSERT_TRUE(ShowsRecordScreen(1, 2));
  ASSERT_TRUE(
      s->WaitFor([&] { return ValueAt(56, 13, 6) == "None" && s->Text(60, 16, 5) == "Nope!"; },
                 "the reset record on the screen"));
  EXPECT_FALSE(s->ScreenContains("Advisory:"));
  EXPECT_EQ(ValueAt(62, 5, 5), "160");
  EXPECT_EQ(s->Row(18), "  (S) Wisdom Pts Loss : 0");
  EXPECT_EQ(ValueAt(25, 5, 20), "Crow");

  Record want = before;
  want.U8(off::PlayNum, 160)
      .S16(off::Strength, 0)
      .S16(off::Charm, 0)
      .U8(off::Love, 0)
      .U8(off::Naughty, 0)
      .U8(off::PotionsBan, 0)
      .S32(off::Wisdom, 0);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return box.ReadDb() == Concat({want, other});
      },
      "the reset record in the file"))
      << DescribeDifference(Concat({want, other}), box.ReadDb());
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat({want, other})));
}

TEST_F(NewDayTest, RecordWithNothingToResetShowsNoBoxButIsWrittenBack) {
  const Record quiet = Record("Quiet Player", "Mouse").U8(off::PlayNum, 160);
  StartEditor({quiet});
  struct stat st0 {};
  ASSERT_EQ(stat(box.Db().c_str(), &st0), 0);
  s->Type("*");
  ASSERT_TRUE(s->WaitForText("process. 3-second delay."));
  ASSERT_TRUE(s->WaitForTextGone("process. 3-second delay.", 8000));
  ASSERT_TRUE(ShowsRecordScreen(1, 1));
  EXPECT_FALSE(s->ScreenContains("Advisory:"));
  // Unchanged, byte for byte, yet written: its modification time moved.
  ASSERT_TRUE(s->WaitFor(
      [&] {
        struct stat st {};
        return stat(box.Db().c_str(), &st) == 0 && (st.st_mtim.tv_sec != st0.st_mtim.tv_sec ||
                                                    st.st_mtim.tv_nsec != st0.st_mtim.tv_nsec);
      },
      "the record written back"));
  EXPECT_TRUE(DatabaseIs(Concat({quiet})));
  QuitNormally();
}

// Another node changes the record while it is on the screen. New Day reads
// it again after its pause and decides from the file: a box for each field
// the file holds non-zero, the cap on the player number, the new name.
TEST_F(NewDayTest, DecidesFromWhatTheFileHoldsAfterThePause) {
  const Record zero = Record("Zero Four", "Nil").U8(off::PlayNum, 23);
  const Record other("Dana Other", "Dee");
  StartEditor({other, zero});
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  ASSERT_EQ(ValueAt(56, 13, 6), "None");
  ASSERT_EQ(ValueAt(62, 5, 5), "23");

  Record game = zero;
  game.S16(off::Strength, 999)
      .S16(off::Charm, 55)
      .U8(off::PlayNum, 200)
      .RealName("Renamed Elsewhere");
  box.WriteDb({other, game});
  s->Type("*");
  ASSERT_TRUE(s->WaitForText("process. 3-second delay."));
  const char* boxes[] = {" Resetting LORD Player # field to 160.",
                         " Resetting the Strength Points field to 0.",
                         " Resetting the Charm Points field to 0."};
  for (const char* text : boxes) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(s->WaitForAll({"Advisory:", text}));
    // Under the box, the record as the file holds it.
    EXPECT_EQ(ValueAt(25, 4, 50), "Renamed Elsewhere");
    s->Press(Key::Enter);
    ASSERT_TRUE(s->WaitForTextGone(text));
  }
  Record want = game;
  want.S16(off::Strength, 0).S16(off::Charm, 0).U8(off::PlayNum, 160);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return box.ReadDb() == Concat({other, want});
      },
      "the reset record in the file"))
      << DescribeDifference(Concat({other, want}), box.ReadDb());
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return ValueAt(56, 13, 6) == "None" && ValueAt(56, 14, 6) == "None" &&
               ValueAt(62, 5, 5) == "160";
      },
      "the file's record on the screen"))
      << s->Dump();
  EXPECT_FALSE(s->ScreenContains("Advisory:"));
  EXPECT_EQ(ValueAt(25, 4, 50), "Renamed Elsewhere");
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat({other, want})));
}

// The number after `"key":` in `text` from `from` on, or -1.
long long NumberAfter(const std::string& text, const std::string& key, std::size_t from) {
  const std::size_t at = text.find("\"" + key + "\":", from);
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + key.size() + 3));
}

// The game node plays record 2 all through New Day, one visit per turn
// (Visits and GemsTraded up by one). New Day's hold resets what the file
// holds then; the turns played while its boxes are open are kept, for
// nothing is written after them. Every turn is in the file or in the
// journal line's old value.
TEST_F(NewDayTest, BesideTheGameEveryTurnIsKept) {
  const ScopedUmask umask_022(022);
  const Record other("Dana Other", "Dee");
  const Record played = Record("Pat Player", "Pip").S16(off::Strength, 9);
  StartEditor({other, played});
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  box.OpenToAll();  // the node's user must reach and write the database
  GameNode node({box.Db(), 1}, box.root() + "/node.txt");
  const auto gems = [&] { return Record::FromBytes(box.ReadDb(), 1).GetS32(off::GemsTraded); };
  ASSERT_TRUE(s->WaitFor([&] { return gems() >= 3; }, "the game playing")) << node.Output();

  s->Type("*");
  ASSERT_TRUE(s->WaitForAll({"Advisory:", " Resetting the Gems Traded field to 0."}, 8000));
  // Written before the box: the game goes on from 0 while it is open.
  const int32_t at_box = gems();
  ASSERT_TRUE(s->WaitFor([&] { return gems() >= at_box + 3; }, "turns while the box is open"))
      << node.Output();
  node.Stop();
  const auto st = node.Wait();
  ASSERT_TRUE(st && st->exited) << (st ? st->ToString() : "still running");
  const auto report = node.Report();
  ASSERT_TRUE(report) << node.Output();
  const Bytes after_game = box.ReadDb();
  const Record last = Record::FromBytes(after_game, 1);
  EXPECT_EQ(last.GetS32(off::GemsTraded), report->gems);
  EXPECT_EQ(last.GetS16(off::Strength), 0);

  // The boxes tell what the hold reset: GemsTraded, Strength and, unless
  // the turns had just wrapped it to 0, Visits.
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForText(" Resetting the Strength Points field to 0."));
  s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitFor(
      [&] {
        return s->ScreenContains(" Resetting the IGM Visits field to 0.") ||
               !s->ScreenContains("Advisory:");
      },
      "the Visits box or none"));
  if (s->ScreenContains(" Resetting the IGM Visits field to 0.")) s->Press(Key::Enter);
  ASSERT_TRUE(s->WaitForTextGone("Advisory:"));
  ASSERT_TRUE(ShowsRecordScreen(2, 2));
  QuitNormally();
  EXPECT_TRUE(DatabaseIs(after_game));

  // One line for New Day: the game's turns before its hold are its old
  // value, those after it are in the file.
  const std::string jnl = test_support::ReadFile(box.igm() + "/EXPTRADE.JNL");
  ASSERT_EQ(std::count(jnl.begin(), jnl.end(), '\n'), 1) << jnl;
  const std::size_t old_at = jnl.find("\"old\":{");
  ASSERT_NE(old_at, std::string::npos) << jnl;
  EXPECT_EQ(NumberAfter(jnl, "GemsTraded", old_at) + last.GetS32(off::GemsTraded), report->turns)
      << jnl;
}

}  // namespace
}  // namespace e2e
