// The program's own start-up, its configuration file and its two ways out.
#include <array>
#include <string>

#include "internal.h"
#include "playerdb/config.h"
#include "runtime/cp437.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/pstring.h"
#include "tolvware/tolvware.h"
#include "ui/dialogs.h"

namespace editor {

namespace {

using playerdb::kIGMDirCap;

constexpr const char* kMakerNotice = " Player editor for The Vask Shop IGM.";
constexpr const char* kCutLine =
    "  `!The line in `%KORVALIN.CFG `!has more than 80 characters: the path above is cut.";
constexpr const char* kNoSeparatorLine =
    "  `!The line in `%KORVALIN.CFG `!does not end in `%/`!: the name was put right after it.";
constexpr const char* kDedication = " For every sysop who keeps a board running.";

}  // namespace

std::string MakeConfig(Editor& e) {
  const std::string IGMLoc =
      runtime::Cap(ui::PromptStr(e.gold, 0, 0, 60, "Enter directory path to VaskShop IGM",
                                 " Installation ", "", false),
                   kIGMDirCap);
  // The directory is used as a bare prefix of the database name, so it is
  // stored with its separator, and as the file system names it: the dialog
  // gives CP437, the file system here takes UTF-8.
  const std::string line = runtime::Cap(runtime::Cp437ToUtf8(tolvware::AddBack(IGMLoc)));
  if (!e.read_only) tolvware::AddText(line, CfgName, true);
  return line;
}

void ReadConfig(Editor& e) {
  if (e.dir_option) {
    // Not capped to the configuration's 80: the option was checked to
    // leave room for the database's name.
    e.IGMDir = tolvware::AddBack(*e.dir_option);
    return;
  }
  playerdb::ConfigLine line;
  if (tolvware::Exist(CfgName)) {
    line = playerdb::ReadConfigLine(CfgName);
  } else if (e.read_only) {
    // A read-only session writes nothing: the answer serves this session
    // as the file would have given it back.
    line = playerdb::ConfigLineOf(MakeConfig(e));
  } else {
    MakeConfig(e);
    line = playerdb::ReadConfigLine(CfgName);
  }
  e.IGMDir = line.dir;
  e.igm_dir_cut = line.cut;
}

void ShowErrorScreen(Editor& e) {
  const std::array<std::string, 10> lines = {
      " ",
      "  `@ERROR:  `0KORVALIN `!could not locate `@The Vask Shop's ",
      "  `%Exptrade.dat `!file, which is `%REQUIRED `!for you to edit ",
      "  `!the IGM's player database records.",
      " ",
      "  `0KORVALIN `!looked for this file, which was not found: ",
      "    `$",  // then the path
      " ",
      "  `!Terminating `0KORVALIN `!immediately.  ",
      e.dir_option ? "  `!The directory was given with `%--dir`!."
      : e.read_only && !tolvware::Exist(CfgName)
          ? "  `!The directory was typed in for this read-only session and not stored."
          : "  `!The directory comes from `%./KORVALIN.CFG`!; delete that file to be asked again.",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    tolvware::Cwrite(e.tw, lines[i]);
    // Plain text: a tilde or a backtick in a path is no colour code.
    if (i == 6) e.scr.Write(runtime::NameToCp437(e.Vask_FN));
    e.scr.NewLine();
  }
  // A path that did not fit the line may be why nothing was found.
  // So may a hand-written line without its separator, the database's name
  // then run into the directory's last name. The other ways to a
  // directory add the separator; a cut line has said why already.
  const bool no_separator = !e.dir_option && !e.igm_dir_cut && !e.IGMDir.empty() &&
                            runtime::kDirDelimiters.find(e.IGMDir.back()) == std::string::npos;
  if (e.igm_dir_cut || no_separator) {
    tolvware::Cwrite(e.tw, e.igm_dir_cut ? kCutLine : kNoSeparatorLine);
    e.scr.NewLine();
  }
}

void ExitScreen(Editor& e) {
  const std::string text = std::string("KORVALIN.EXE ") + Version + "." + kMakerNotice + "|" +
                           "** Version: " + Version + "." + kDedication + "|" +
                           "Compiled on:  " + Compile_Date + ".  ** January 2006. " + "|" + "|" +
                           "  EXPTRADE.DAT Path: " + runtime::NameToCp437(e.Vask_FN);
  ui::PromptOK(e.gold, " The Vask Shop Player Editor Credits: ", text);
}

void StartUpSettings(Editor& e) {
  ui::CursorOff(e.gold);
  e.tw.UseLordColors = true;
  e.gold.ReadVars.ReadHelp = nullptr;
  e.gold.WinNoClose = true;
}

int Program(Editor& e) {
  e.scr.ClrScr();
  StartUpSettings(e);
  e.RecordNum = 0;
  ReadConfig(e);
  e.Vask_FN = DatabasePath(e.IGMDir);
  if (!tolvware::Exist(e.Vask_FN)) {
    ShowErrorScreen(e);
    // A missing database is a failure: file not found.
    return runtime::kFileNotFound;
  }
  // A session that may write learns the journal's user and host here, once,
  // rather than in the first edit; a read-only one never does.
  if (!e.read_only) e.journal.Identify();
  READ_SHOP_FILE(e);
  RunEditor(e);
  ExitScreen(e);
  ui::ResetStartUpMode(e.gold);
  return 0;
}

}  // namespace editor
