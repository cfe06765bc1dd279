/*
 * Implements the one-line edit field as a text, a cursor, the first column shown and a selected
 * flag. HandleKey sorts each key into typing, erasing, moving or switching insert mode; typed
 * characters go through Type, which asks Accepts before it changes the text. Handled keys and new
 * text end in Scroll, so Draw can rely on the cursor being in view.
 */
#include <algorithm>

#include "dialog_internal.h"
#include "runtime/pstring.h"

namespace ui::dialog {

namespace {
constexpr uint8_t kArrowLeft = 0x11, kArrowRight = 0x10;
}  // namespace

// The width is raised to at least 1 because Scroll subtracts 1 from it as an unsigned number.
EditField::EditField(std::string text, std::size_t max_len, int width, bool upper, bool numeric,
                     bool (*takes)(uint8_t))
    : max_len_(max_len),
      width_(std::max(width, 1)),
      upper_(upper),
      numeric_(numeric),
      takes_(takes) {
  SetText(std::move(text));
}

// Cuts the text to the limit but does not run Accepts, so a preset text may hold characters that
// typing would refuse.
void EditField::SetText(std::string text) {
  if (text.size() > max_len_) text.resize(max_len_);
  text_ = std::move(text);
  Select();
}

void EditField::Select() {
  selected_ = true;
  cursor_ = text_.size();
  Scroll();
}

// A number field takes digits anywhere and a minus sign only in front.
bool EditField::Accepts(uint8_t c, std::size_t at, bool replacing) const {
  if (c < 32) return false;
  if (!numeric_) return takes_ == nullptr || takes_(c);
  // With "-5" and the cursor at 0, an inserted 3 would give "3-5" and is refused; in overwrite
  // mode it replaces the minus and gives "35".
  if (c >= '0' && c <= '9') return at > 0 || text_.empty() || text_[0] != '-' || replacing;
  if (c == '-') return at == 0 && (text_.empty() || text_[0] != '-' || replacing);
  return false;
}

bool EditField::Type(uint8_t c) {
  if (upper_) c = static_cast<uint8_t>(runtime::UpCase(static_cast<char>(c)));
  if (selected_) {
    // Tested before the text is cleared, so a refused key leaves the old text and its selection
    // alone.
    if (!Accepts(c, 0, true)) return false;
    text_.clear();
    cursor_ = 0;
    selected_ = false;
  }
  // At the end of the text overwrite mode has nothing to replace and appends, subject to the
  // length limit. A full field still takes overwriting.
  const bool replacing = !insert_ && cursor_ < text_.size();
  if (!Accepts(c, cursor_, replacing)) return false;
  if (replacing) {
    text_[cursor_] = static_cast<char>(c);
  } else {
    if (text_.size() >= max_len_) return false;
    text_.insert(cursor_, 1, static_cast<char>(c));
  }
  ++cursor_;
  return true;
}

// Returns true for an editing key even when it has nothing to do, such as Backspace at the start.
bool EditField::HandleKey(Key k) {
  if (k.ch >= 32) {
    if (!Type(k.ch)) return false;
  } else if (k.IsChar(kBackspace)) {
    // Backspace on a selected text takes off its last character, not the whole text.
    if (cursor_ > 0) text_.erase(--cursor_, 1);
  } else if (k.IsScan(scan::kDel)) {
    if (cursor_ < text_.size()) text_.erase(cursor_, 1);
  } else if (k.IsScan(scan::kLeft)) {
    if (cursor_ > 0) --cursor_;
  } else if (k.IsScan(scan::kRight)) {
    if (cursor_ < text_.size()) ++cursor_;
  } else if (k.IsScan(scan::kHome)) {
    cursor_ = 0;
  } else if (k.IsScan(scan::kEnd)) {
    cursor_ = text_.size();
  } else if (k.IsScan(scan::kIns)) {
    insert_ = !insert_;
  } else {
    return false;  // other control characters and keys are not the field's
  }
  if (k.ch < 32) selected_ = false;
  Scroll();
  return true;
}

// Keeps the cursor in view. At the end of the text it may stand on the
// right arrow cell, so a full field shows all of its last columns.
void EditField::Scroll() {
  const std::size_t w = static_cast<std::size_t>(width_);
  // After the text shrinks, the view moves back so that no columns stay empty on the right while
  // text is hidden on the left.
  first_ = std::min(first_, text_.size() > w ? text_.size() - w : 0);
  // With 12 characters in 8 columns, a cursor at 12 gives first_ 4: characters 4-11 are shown and
  // the cursor stands one cell past them.
  const std::size_t reach = cursor_ < text_.size() ? w - 1 : w;
  if (cursor_ < first_) first_ = cursor_;
  if (cursor_ > first_ + reach) first_ = cursor_ - reach;
}

// Without focus the cursor is left as it was; the caller has to hide it.
void EditField::Draw(TextScreen& scr, int x, int y, bool focused) const {
  const bool more_left = first_ > 0;
  const bool more_right = first_ + static_cast<std::size_t>(width_) < text_.size();
  scr.Put(x, y, more_left ? Cell{kArrowLeft, kFieldArrowAttr} : Cell{' ', kFieldAttr});
  for (int i = 0; i < width_; ++i) {
    const std::size_t at = first_ + static_cast<std::size_t>(i);
    const bool in_text = at < text_.size();
    const uint8_t ch = in_text ? static_cast<uint8_t>(text_[at]) : ' ';
    const uint8_t attr = (in_text && selected_ && focused) ? kFieldSelectedAttr : kFieldAttr;
    scr.Put(x + 1 + i, y, Cell{ch, attr});
  }
  scr.Put(x + 1 + width_, y,
          more_right ? Cell{kArrowRight, kFieldArrowAttr} : Cell{' ', kFieldAttr});
  if (focused) {
    scr.GotoXY(x + 1 + static_cast<int>(cursor_ - first_), y);
    scr.SetCursorVisible(true);
  }
}

}  // namespace ui::dialog
