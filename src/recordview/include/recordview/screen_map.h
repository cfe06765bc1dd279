// The record screen's map for everything that is no field: where each item
// and message goes. The fields' places are their rows of kScreenFields.
#pragma once

#include <cstdint>

namespace recordview::screen {

// An item: position, whether it ends its line, text.
struct Item {
  uint8_t col, row;
  bool line_end;
  const char* text;
};

// Row 1 is the centred title, row 2 the centred heading with the count.
inline constexpr const char* kTitleHead = "`%** `@ Vask Shop Player Editor `$";
inline constexpr const char* kTitleTail = " `%**";
inline constexpr const char* kRecordHeading = "`!EXPTRADE.DAT `%Record Number: ";
inline constexpr Item kBlankRow3 = {1, 3, true, " "};
inline constexpr Item kCommands[] = {
    {1, 19, true, " "},
    {3, 20, false, "`#(`0X`#) `%Search By Player's Name"},
    {35, 20, true, "`#(`0]`#) `%Advance One Record"},
    {3, 21, false, "`#(`0[`#) `%Back Up One Record"},
    {35, 21, true, "`#(`0*`#) `%New Day For Player"},
    {1, 22, true, " "},
};
// The count line: head, the count, tail.
inline constexpr Item kCountLine = {3, 22, true, "  `!    There are `0"};
inline constexpr const char* kCountTail = " `%records `!in the database file.";
inline constexpr Item kFooter = {3, 23, false,
                                 "  `$    Input key to change, or `%Q `$to quit and save."};

// Messages from row 25: what is written there with a line end scrolls the
// screen, so a two-line message ends on rows 23 and 24.
inline constexpr uint8_t kMessageRow = 25;
inline constexpr uint8_t kPlayNumMessageCol = 1;
inline constexpr uint8_t kNewDayMessageCol = 5;
// The notice of a long wait for another node's lock: written without a line
// end, so nothing scrolls, and the row is put back afterwards.
inline constexpr uint8_t kLockedNoticeCol = 1;
// The 3-second notices of the added keys (read-only, no record to go to):
// likewise without a line end.
inline constexpr uint8_t kNoticeCol = 1;

// A read-only session says so at the right end of row 1, clear of the
// centred title (columns 22 to 57), and on row 25 at start.
inline constexpr Item kReadOnlyMarker = {71, 1, false, "`@READ-ONLY"};
inline constexpr const char* kReadOnlyStartNotice =
    "  `@Read-only session: `!the database is open for reading; nothing can be changed.";

}  // namespace recordview::screen
