// The unit's start-up: defaults and the word list beside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "runtime/errors.h"
#include "test_support/scripted_keyboard.h"
#include "tolvware/tolvware.h"
#include "tolvware_support/temp_dir.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

using tolvware_test::TempDir;

// Runs StartUnit on a temporary directory and checks the state it leaves in the TolvWare object. A
// test may call Dirty first, so that a field left untouched shows up as a wrong value. The word
// list has to be in the directory before StartUnit runs, which is the order Start keeps.
// ExpectListed then compares the word slots: three fixed words, the lines of the file in their
// order, and empty strings in the slots that are left.
class StartUp : public ::testing::Test {
 protected:
  // Everything set to something start-up must undo.
  void Dirty() {
    tw.UseLordColors = true;
    tw.Shadow = false;
    tw.PromptRec = {1, 2, 3, 4, 'x'};
    tw.DateVars = {99, '-', '.'};
    tw.FastVars.StartMode = 0xFFFF;
    tw.IsHoliday = true;
    tw.HolidayNum = 7;
    tw.Err = 9;
    for (auto& s : tw.Cuss) s = "junk";
    for (auto& s : tw.HolDates) s = "01/01/99";
    for (auto& s : tw.HolNames) s = "New Year";
  }
  void Start(const std::string& censor) {
    dir.Write("censor.dat", censor);
    tolvware::StartUnit(tw, dir.path());
  }
  // Slots 4..10 (1-based) as read from the file.
  void ExpectListed(std::initializer_list<const char*> words) {
    EXPECT_EQ(tw.Cuss[0], "FUCK");
    EXPECT_EQ(tw.Cuss[1], "SHIT");
    EXPECT_EQ(tw.Cuss[2], "CUNT");
    std::size_t slot = 3;
    // Nothing checks the index in this loop, so a caller may pass at most as many words as there
    // are slots after the third.
    for (const char* w : words) {
      EXPECT_EQ(tw.Cuss[slot], w) << "slot " << slot + 1;
      ++slot;
    }
    for (; slot < tw.Cuss.size(); ++slot) EXPECT_EQ(tw.Cuss[slot], "") << "slot " << slot + 1;
  }

  TempDir dir;
  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  tolvware::TolvWare tw{scr, kbd};
};

TEST_F(StartUp, SetsEveryDefault) {
  Dirty();
  // StartMode can become 7 only if StartUnit asks the screen, since Dirty has just set it to
  // 0xFFFF.
  scr.SetMode(7);  // the mode the screen service last recorded
  tolvware::StartUnit(tw, dir.path());

  EXPECT_FALSE(tw.UseLordColors);
  EXPECT_TRUE(tw.Shadow);
  EXPECT_EQ(tw.PromptRec.BoxColorLeft, 0x30);
  EXPECT_EQ(tw.PromptRec.BoxColorRight, 0x3F);
  EXPECT_EQ(tw.PromptRec.PromptText, 0x3F);
  EXPECT_EQ(tw.PromptRec.PromptField, 0x1F);
  EXPECT_EQ(tw.PromptRec.PromptChar, '.');
  EXPECT_EQ(tw.DateVars.LastYearNextCentury, 20);
  EXPECT_EQ(tw.DateVars.dSeparator, '/');
  EXPECT_EQ(tw.DateVars.tSeparator, ':');
  EXPECT_EQ(tw.FastVars.StartMode, 7);
  EXPECT_FALSE(tw.IsHoliday);
  EXPECT_EQ(tw.HolidayNum, 0);
  EXPECT_EQ(tw.Err, 0);
  for (const auto& s : tw.HolDates) EXPECT_EQ(s, "");
  for (const auto& s : tw.HolNames) EXPECT_EQ(s, "");
  // No word list: the three built-in words and 17 empty slots.
  ExpectListed({});
}

TEST_F(StartUp, StartModeIsTheScreensModeAtStart) {
  tolvware::StartUnit(tw, dir.path());
  EXPECT_EQ(tw.FastVars.StartMode, ui::TextScreen::kStartMode);
}

TEST_F(StartUp, NineLinesFillSlotsFourToTenWithTheFirstSeven) {
  Start("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\n");
  ExpectListed({"one", "two", "three", "four", "five", "six", "seven"});
}

TEST_F(StartUp, TwoLinesFillTwoSlots) {
  Start("alpha\r\nbeta\r\n");
  ExpectListed({"alpha", "beta"});
}

TEST_F(StartUp, ALastLineWithoutALineEndCounts) {
  // The bare \n between the words also shows that a line may end without a carriage return.
  Start("alpha\nbeta");
  ExpectListed({"alpha", "beta"});
}

TEST_F(StartUp, LinesKeepTheirFirstTenCharactersUnchanged) {
  // The first line has 14 characters and is cut after "fourteen c". In the second, the two leading
  // blanks count towards the ten, and the cut takes the two trailing ones.
  Start("fourteen chars\r\n  bad Word  \r\n\xB0\xB1x\r\n");
  ExpectListed({"fourteen c", "  bad Word", "\xB0\xB1x"});
}

TEST_F(StartUp, EmptyLinesTakeTheirSlots) {
  Start("\r\nsecond\r\n");
  ExpectListed({"", "second"});
}

TEST_F(StartUp, AnEmptyFileLeavesTheSlotsEmpty) {
  // Without the junk from Dirty, empty slots would not prove that an existing but empty file
  // clears them.
  Dirty();
  Start("");
  ExpectListed({});
}

TEST_F(StartUp, EndOfFileMarkEndsTheList) {
  Start("one\r\ntwo\r\n\x1Athree\r\nfour\r\n");
  ExpectListed({"one", "two"});
}

TEST_F(StartUp, DirectoryWithATrailingSeparatorWorksToo) {
  dir.Write("censor.dat", "word\r\n");
  tolvware::StartUnit(tw, dir.path() + "/");
  ExpectListed({"word"});
}

TEST_F(StartUp, NoProgramDirectoryMeansTheCurrentDirectory) {
  dir.Write("censor.dat", "here\r\n");
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before the temporary directory is removed.
  const std::string back = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  tolvware::StartUnit(tw, "");
  ASSERT_EQ(chdir(back.c_str()), 0);
  ExpectListed({"here"});
}

TEST_F(StartUp, AWordListThatCannotBeReadIsARunError) {
  // A directory of that name exists but cannot be read as a file, even by root, whom file
  // permissions would not stop. A missing file is no error.
  ASSERT_EQ(mkdir((dir / "censor.dat").c_str(), 0755), 0);
  EXPECT_THROW(tolvware::StartUnit(tw, dir.path()), runtime::RunError);
}

TEST_F(StartUp, TheRealProgramDirectoryHasNoWordList) {
  // The test program's own directory (the build tree) holds no censor.dat.
  ASSERT_FALSE(tolvware::Exist(tolvware::AddBack(tolvware::DoorDir()) + "censor.dat"));
  Dirty();
  tolvware::StartUnit(tw);
  ExpectListed({});
  EXPECT_TRUE(tw.Shadow);
}

}  // namespace
