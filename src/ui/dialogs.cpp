#include "ui/dialogs.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "dialog_internal.h"
#include "runtime/number.h"
#include "runtime/pstring.h"

namespace ui {

using dialog::Key;
using dialog::Rect;

namespace {

constexpr std::string_view kOK = "   ~O~K   ";
constexpr std::string_view kCancel = " ~C~ancel ";
constexpr std::string_view kHelp = " ~H~elp ";
constexpr std::string_view kYes = "   ~Y~es   ";
constexpr std::string_view kNo = "   ~N~o   ";
constexpr std::string_view kStop = "  ~S~top  ";

// Above this the edit field scrolls instead of growing.
constexpr int kMaxFieldWidth = 30;
constexpr int kContentMax = dialog::kMaxWidth - 2 * dialog::kSideCells;
// Frame, blank, lines, blank, buttons, frame.
constexpr int kBoxRowsBesideText = 5;
constexpr std::string_view kSpinArrows = "\x18\x19";

int Cols(std::string_view s) {
  return static_cast<int>(s.size());
}

// Content width that leaves the title its room in the top line.
int ContentForTitle(std::string_view title, bool no_close) {
  return dialog::WindowWidthForTitle(title, no_close) - 2 * dialog::kSideCells;
}

// What a prompt dialog needs to know about its field beyond the text.
struct FieldRules {
  std::size_t max_len = 0;
  int width = 1;
  bool upper = false;
  bool numeric = false;
  bool spin = false;
  // The typed bytes a text field takes; nothing: every byte from 0x20 up.
  bool (*takes)(uint8_t) = nullptr;
  // True when the text may be taken; may tell the operator why not.
  std::function<bool(Gold&, const std::string&)> accept;
  // The text after a spin step of +1 or -1, or nothing to refuse it.
  std::function<std::optional<std::string>(const std::string&, int)> step;
};

// The string and number dialogs: prompt, field, OK, Cancel and, when the
// help hook is set, Help. Returns nothing on Escape or Cancel.
std::optional<std::string> RunPrompt(Gold& g, uint8_t X, uint8_t Y, std::string_view prompt,
                                     std::string_view title, std::string text,
                                     const FieldRules& rules) {
  TextScreen& scr = g.scr;
  std::vector<std::string_view> labels{kOK, kCancel};
  if (g.ReadVars.ReadHelp) labels.push_back(kHelp);
  constexpr int kFocusField = -1;
  constexpr int kOKButton = 0, kCancelButton = 1, kHelpButton = 2;

  dialog::EditField field(std::move(text), rules.max_len, rules.width, rules.upper, rules.numeric,
                          rules.takes);
  const int field_cells = field.Cells() + (rules.spin ? 1 + Cols(kSpinArrows) : 0);
  const int content =
      std::min(kContentMax, std::max({Cols(prompt), field_cells, dialog::ButtonRowWidth(labels),
                                      ContentForTitle(title, g.WinNoClose)}));
  const Rect r = dialog::PlaceWindow(X, Y, content + 2 * dialog::kSideCells, 7);
  const int left = r.x + dialog::kSideCells;
  const int prompt_row = r.y + 2, field_row = r.y + 3, button_row = r.y + 5;
  const std::vector<int> button_cols = dialog::ButtonColumns(r, labels);
  dialog::ScreenGuard guard(scr, r);

  int focus = kFocusField;
  auto draw_frame = [&] {
    dialog::DrawWindow(scr, r, title, g.WinNoClose);
    scr.PutText(left, prompt_row, prompt.substr(0, static_cast<std::size_t>(content)),
                dialog::kBodyAttr);
    if (rules.spin)
      scr.PutText(left + field.Cells() + 1, field_row, kSpinArrows, dialog::kSpinAttr);
  };
  auto draw_state = [&] {
    scr.SetCursorVisible(false);
    field.Draw(scr, left, field_row, focus == kFocusField);
    for (std::size_t i = 0; i < labels.size(); ++i)
      dialog::DrawButton(scr, button_cols[i], button_row, labels[i], focus == static_cast<int>(i));
  };
  // A refused entry sends the operator back into the field.
  auto accepted = [&] {
    if (!rules.accept || rules.accept(g, field.Text())) return true;
    focus = kFocusField;
    field.Select();
    return false;
  };
  auto help = [&] {
    g.ReadVars.ReadHelp();
    draw_frame();  // the hook may have drawn over the window
  };

  draw_frame();
  for (;;) {
    draw_state();
    const Key k = dialog::ReadKey(g.kbd);
    int press = dialog::ButtonForAlt(labels, k);
    if (k.IsScan(scan::kF1) && g.ReadVars.ReadHelp) press = kHelpButton;
    if (k.IsChar(kEsc)) press = kCancelButton;

    if (press < 0 && (k.IsChar(kTab) || k.IsScan(scan::kShiftTab))) {
      if (focus == kFocusField && !accepted()) continue;
      const int stops = static_cast<int>(labels.size()) + 1;  // the buttons and the field
      const int step = k.IsChar(kTab) ? 1 : stops - 1;
      focus = (focus + 1 + step) % stops - 1;
      if (focus == kFocusField) field.Select();
      continue;
    }
    if (press < 0 && focus == kFocusField) {
      if (k.IsChar(kEnter)) {
        press = kOKButton;
      } else if (rules.spin && rules.step && (k.IsScan(scan::kUp) || k.IsScan(scan::kDown))) {
        if (auto t = rules.step(field.Text(), k.IsScan(scan::kUp) ? 1 : -1))
          field.SetText(std::move(*t));
      } else if (!field.HandleKey(k) && k.ch >= 32) {
        // A typed character the field refuses beeps: a letter, a misplaced
        // minus or a digit beyond a number field's width, any character
        // beyond a full text field. Dropped silently, it would leave the
        // operator to store a number or a name other than the one typed.
        scr.Beep();
      }
    } else if (press < 0) {
      if (k.IsChar(kEnter) || k.IsChar(' ')) {
        press = focus;
      } else if (k.IsScan(scan::kLeft) || k.IsScan(scan::kRight)) {
        const int n = static_cast<int>(labels.size());
        focus = (focus + (k.IsScan(scan::kRight) ? 1 : n - 1)) % n;
      }
    }

    if (press == kOKButton) {
      if (accepted()) return field.Text();
    } else if (press == kCancelButton) {
      return std::nullopt;
    } else if (press == kHelpButton) {
      help();
    }
  }
}

// PromptOK and PromptYesNo: lines of text over a row of buttons. Returns the
// button pressed, or -1 for Escape. Besides Alt+letter, the plain hot letter
// presses a button, since nothing here takes typed text.
int RunMessageBox(Gold& g, std::string_view title, std::string_view text,
                  const std::vector<std::string_view>& labels) {
  TextScreen& scr = g.scr;
  const auto lines = dialog::SplitLines(text, dialog::kMaxHeight - kBoxRowsBesideText, kContentMax);
  int content = std::max(dialog::ButtonRowWidth(labels), ContentForTitle(title, g.WinNoClose));
  for (const auto& l : lines) content = std::max(content, Cols(l));
  content = std::min(content, kContentMax);
  const Rect r = dialog::PlaceWindow(0, 0, content + 2 * dialog::kSideCells,
                                     static_cast<int>(lines.size()) + kBoxRowsBesideText);
  const int button_row = r.Bottom() - 1;
  const std::vector<int> button_cols = dialog::ButtonColumns(r, labels);
  dialog::ScreenGuard guard(scr, r);

  dialog::DrawWindow(scr, r, title, g.WinNoClose);
  for (std::size_t i = 0; i < lines.size(); ++i)
    scr.PutText(r.x + dialog::kSideCells, r.y + 2 + static_cast<int>(i), lines[i],
                dialog::kBodyAttr);
  scr.SetCursorVisible(false);

  const int n = static_cast<int>(labels.size());
  int focus = 0;
  for (;;) {
    for (int i = 0; i < n; ++i)
      dialog::DrawButton(scr, button_cols[static_cast<std::size_t>(i)], button_row,
                         labels[static_cast<std::size_t>(i)], i == focus);
    const Key k = dialog::ReadKey(g.kbd);
    if (k.IsChar(kEsc)) return -1;
    if (k.IsChar(kEnter) || k.IsChar(' ')) return focus;
    if (const int b = dialog::ButtonForAlt(labels, k); b >= 0) return b;
    for (int i = 0; i < n; ++i)
      if (k.ch != 0 && runtime::UpCase(static_cast<char>(k.ch)) ==
                           dialog::HotLetter(labels[static_cast<std::size_t>(i)]))
        return i;
    if (k.IsChar(kTab) || k.IsScan(scan::kRight) || k.IsScan(scan::kDown)) {
      focus = (focus + 1) % n;
    } else if (k.IsScan(scan::kShiftTab) || k.IsScan(scan::kLeft) || k.IsScan(scan::kUp)) {
      focus = (focus + n - 1) % n;
    }
  }
}

// An empty number field is 0; anything else follows the typed-number rule.
std::optional<int64_t> ParseNumber(const std::string& s) {
  if (s.empty()) return 0;
  return runtime::TypedNumber(s);
}

struct NumRange {
  int32_t min, max;
};

bool AcceptNumber(Gold& g, const std::string& text, const NumRange& range) {
  const auto v = ParseNumber(text);
  if (v && *v >= range.min && *v <= range.max) return true;
  g.scr.Beep();
  PromptOK(g, " Validation Error ",
           v ? "Error value must be in the range " + std::to_string(range.min) + " to " +
                   std::to_string(range.max)
             : std::string("Invalid number - make correction!"));
  return false;
}

// Steps from the value shown; one outside the range comes back to its edge.
std::optional<std::string> StepNumber(const std::string& text, int delta, const NumRange& range) {
  const auto v = ParseNumber(text);
  if (!v || range.min > range.max) return std::nullopt;
  return std::to_string(std::clamp<int64_t>(*v + delta, range.min, range.max));
}

}  // namespace

std::string PromptStr(Gold& g, uint8_t X, uint8_t Y, uint8_t Len, const std::string& Prompt,
                      const std::string& Title, const std::string& Default, bool Upper,
                      bool (*Takes)(uint8_t)) {
  FieldRules rules;
  rules.max_len = Len;
  rules.width = std::min<int>(Len, kMaxFieldWidth);
  rules.upper = Upper;
  rules.takes = Takes;
  auto text = RunPrompt(g, X, Y, Prompt, Title, Default, rules);
  g.accepted = text.has_value();
  return text ? *text : Default;
}

int32_t PromptNum(Gold& g, uint8_t X, uint8_t Y, const std::string& Prompt,
                  const std::string& Title, int32_t Default, int32_t Min, int32_t Max, bool Spin) {
  const NumRange range{Min, Max};
  const std::string shown = std::to_string(Default);
  FieldRules rules;
  // A Default from outside the range may be longer (a Wisdom of
  // -2147483648 in a field for -500 million): the field grows to show it
  // whole, its minus sign not scrolled out behind the arrow.
  rules.width = static_cast<int>(
      std::max({std::to_string(Min).size(), std::to_string(Max).size(), shown.size()}));
  rules.max_len = static_cast<std::size_t>(rules.width);
  rules.numeric = true;
  rules.spin = Spin;
  rules.accept = [range](Gold& gold, const std::string& text) {
    return AcceptNumber(gold, text, range);
  };
  rules.step = [range](const std::string& text, int delta) {
    return StepNumber(text, delta, range);
  };
  auto text = RunPrompt(g, X, Y, Prompt, Title, shown, rules);
  g.accepted = text.has_value();
  if (!text) return Default;
  return static_cast<int32_t>(ParseNumber(*text).value_or(Default));
}

void PromptOK(Gold& g, const std::string& Title, const std::string& Text) {
  RunMessageBox(g, Title, Text, {kOK});
}

uint8_t PromptYesNo(Gold& g, const std::string& Title, const std::string& Text) {
  return RunMessageBox(g, Title, Text, {kYes, kNo}) == 0 ? 1 : 2;
}

uint8_t PromptYesNoStop(Gold& g, const std::string& Title, const std::string& Text) {
  switch (RunMessageBox(g, Title, Text, {kYes, kNo, kStop})) {
    case 0:
      return 1;
    case 2:
      return 3;
    default:
      return 2;
  }
}

void CursorOff(Gold& g) {
  g.scr.SetCursorVisible(false);
}

void ResetStartUpMode(Gold& g) {
  g.scr.SetMode(TextScreen::kStartMode);
}

}  // namespace ui
