// KORVALIN.CFG of any content through ReadConfig, and the first run (no
// file) with any keys typed into the installation dialog.
//
// Input: a mode byte, then the file's content (even mode) or the keys
// typed on the first run (odd mode).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/editor.h"
#include "fuzz_support.h"
#include "runtime/clock.h"
#include "test_support/scripted_keyboard.h"
#include "test_support/test_clock.h"
#include "ui/keyboard.h"
#include "ui/text_screen.h"

namespace {

// The program reads KORVALIN.CFG from the current directory: each input
// runs in a scratch one, and the fuzzer's own directory is entered again
// afterwards, where libFuzzer reads and writes its corpus by relative paths.
class InScratchDir {
 public:
  InScratchDir() {
    static const fuzz::ScratchDir dir;
    FUZZ_CHECK(getcwd(back_, sizeof back_) != nullptr, "cannot tell the current directory");
    FUZZ_CHECK(chdir(dir.path().c_str()) == 0, "cannot enter %s", dir.path().c_str());
  }
  ~InScratchDir() {
    if (chdir(back_) != 0) std::abort();
  }
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;

 private:
  char back_[4096];
};

void PutFile(const std::string& content) {
  const int fd = open(editor::CfgName, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0, "cannot create %s", editor::CfgName);
  FUZZ_CHECK(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
             "cannot write %s", editor::CfgName);
  close(fd);
}

std::string GetFile() {
  std::string out;
  const int fd = open(editor::CfgName, O_RDONLY);
  FUZZ_CHECK(fd >= 0, "%s is missing", editor::CfgName);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

// The first line of a text file's content: up to the first line feed, with
// a carriage return before it dropped; a character 26 ends the text. A
// UTF-8 byte-order mark in front is no part of the line.
std::string FirstLine(const std::string& content) {
  std::string text = content.substr(0, content.find('\x1A'));
  std::string line = text.substr(0, text.find('\n'));
  if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return line;
}

// IGMDir is the start of the first line, all of it when it fits.
void CheckIGMDir(const std::string& igm_dir, const std::string& line) {
  FUZZ_CHECK(line.compare(0, igm_dir.size(), igm_dir) == 0 && igm_dir.size() <= line.size(),
             "IGMDir \"%s\" is not the start of the first line", igm_dir.c_str());
  if (line.size() <= 80) FUZZ_CHECK(igm_dir == line, "IGMDir \"%s\" cut short", igm_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const InScratchDir scratch;
  fuzz::Bytes in(data, size);
  const bool first_run = (in.U8() & 1) != 0;
  const std::string rest = in.Rest();

  ui::TextScreen scr;
  test_support::ScriptedKeyboard kbd;
  test_support::TestClock clock;
  editor::Editor e(scr, kbd, clock);
  editor::StartUpSettings(e);
  // Hiding the cursor is a change of the screen; from here on nothing may draw.
  const uint64_t settled = scr.Generation();

  if (!first_run) {
    PutFile(rest);
    editor::ReadConfig(e);
    FUZZ_CHECK(GetFile() == rest, "ReadConfig changed the file");
    CheckIGMDir(e.IGMDir, FirstLine(rest));
    FUZZ_CHECK(scr.Generation() == settled, "ReadConfig drew on the screen");
    return 0;
  }

  unlink(editor::CfgName);
  // The typed keys, then Enter and Escapes: whatever the keys left open (a
  // button with the focus), the dialog ends.
  kbd.Type(rest).Type("\r\x1b\x1b");
  const ui::TextScreen before = scr;
  editor::ReadConfig(e);
  FUZZ_CHECK(fuzz::SameScreen(scr, before), "the installation dialog left the screen changed");
  // One line ending in CR LF, the directory with its separator (or nothing).
  const std::string file = GetFile();
  FUZZ_CHECK(file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0,
             "the file does not end its line");
  const std::string line = file.substr(0, file.size() - 2);
  FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos &&
                 line.find('\x1A') == std::string::npos,
             "the file holds more than one line");
  const char last = line.empty() ? '/' : line.back();
  FUZZ_CHECK(last == '/' || last == '\\' || last == ':', "the directory ends in '%c'", last);
  CheckIGMDir(e.IGMDir, line);
  return 0;
}
