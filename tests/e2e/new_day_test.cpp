// New Day For Player through the terminal: the opening line and its wait,
// one advisory box per reset field in order, then the redraw and the write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "e2e_support/editor_fixture.h"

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
  // The record is written after the redraw.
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

}  // namespace
}  // namespace e2e
