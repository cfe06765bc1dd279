// The editor and the game on another node change the same player's record
// at the same time, both under the lock convention. Every change of both
// sides must end up in the file: the editor's write-back keeps the game's
// changes to the fields it did not edit, and no record is ever torn.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "support/editor_fixture.h"
#include "support/process.h"
#include "support/test_support.h"

namespace e2e {
namespace {

// The game counts Visits and GemsTraded; the editor changes these three.
struct Edited {
  const char* key;
  const char* title;
  std::size_t offset;
  int col, row;
};
constexpr Edited kEdited[] = {
    {"I", " Strength Points Change ", off::Strength, 56, 13},
    {"J", " Defense Points Change ", off::Defense, 25, 14},
    {"K", " Charm Points Change ", off::Charm, 56, 14},
};

constexpr int kEdits = 120;
constexpr int kGameRounds = 6000;

using ConcurrencyTest = EditorTest;

TEST_F(ConcurrencyTest, EditorAndGameKeepEachOthersChanges) {
  const Record shared = Record("Gina Gamer", "`5Gem")
                            .U8(off::Visits, 250)  // wraps at 256 during the run
                            .S32(off::GemsTraded, 1000)
                            .S16(off::Strength, 1)
                            .S16(off::Defense, 2)
                            .S16(off::Charm, 3)
                            .S32(off::Elixirs, 5)
                            .S32(off::ExpLimit, 123456)
                            .S32(off::Wisdom, -9)
                            .U8(off::Naughty, 1);
  const Record first("Alice Jones", "Queen"), last("Carl Brewer", "Crow");
  StartEditor({first, shared, last});
  s->Type("]");
  ASSERT_TRUE(ShowsRecordScreen(2, 3));

  const std::string game_out = box.root() + "/fakegame.txt";
  Process game({FAKEGAME_BINARY, box.Db(), "1", std::to_string(kGameRounds), "1"}, game_out);

  Record want = shared;
  int edits_while_game_ran = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kEdits; ++i) {
    const Edited& e = kEdited[i % 3];
    const std::string value = std::to_string(100 + i);
    SCOPED_TRACE("edit " + std::to_string(i) + ": " + e.title + value);
    s->Type(e.key);
    ASSERT_TRUE(s->WaitForText(e.title));
    s->Type(value + "\r");
    ASSERT_TRUE(s->WaitFor(
        [&] { return !s->ScreenContains(e.title) && s->Text(e.col, e.row, 6) == value + "   "; },
        value + " on the screen"));
    want.S16(e.offset, static_cast<int16_t>(100 + i));
    if (game.Running()) ++edits_while_game_ran;

    // Whatever moment the file is looked at, the fields neither side
    // touches are intact and the editor's last change is there.
    const Record now = Record::FromBytes(box.ReadDb(), 1);
    ASSERT_EQ(now.GetStr(off::RealName), "Gina Gamer");
    ASSERT_EQ(now.GetStr(off::LordName), "`5Gem");
    ASSERT_EQ(now.GetS32(off::Elixirs), 5);
    ASSERT_EQ(now.GetS32(off::Wisdom), -9);
    ASSERT_EQ(now.GetS16(e.offset), 100 + i) << "the editor's write is in the file";
    ASSERT_GE(now.GetS32(off::GemsTraded), 1000);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  auto st = game.Wait(60000);
  ASSERT_TRUE(st && st->exited && st->code == 0) << (st ? st->ToString() : "still running");
  const std::string line = test_support::ReadFile(game_out);
  std::istringstream words(line);
  std::string w1, w2, w3;
  long long rounds = -1, visits = -1, gems = -1;
  words >> w1 >> rounds >> w2 >> visits >> w3 >> gems;
  ASSERT_EQ(rounds, kGameRounds) << line;
  EXPECT_GE(edits_while_game_ran, kEdits / 2)
      << "the game ended too soon to overlap the edits (" << took.count() << " ms of edits)";

  want.S32(off::GemsTraded, 1000 + kGameRounds);
  want.U8(off::Visits, static_cast<uint8_t>((250 + kGameRounds) % 256));
  EXPECT_EQ(gems, 1000 + kGameRounds);
  EXPECT_EQ(visits, (250 + kGameRounds) % 256);
  EXPECT_TRUE(DatabaseIs(Concat({first, want, last})));

  QuitNormally();
  EXPECT_TRUE(DatabaseIs(Concat({first, want, last})));
}

}  // namespace
}  // namespace e2e
