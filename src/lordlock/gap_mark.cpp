#include "lordlock/gap_mark.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

#include "gap_mark_file.h"
#include "lordlock/lordlock.h"
#include "lordlock/make_way.h"

namespace lordlock {

namespace {

// 55 ticks, as a lock's stale wait.
constexpr int64_t kMarkStaleUs = static_cast<int64_t>(kStaleTicks * 1e6 / runtime::kTicksPerSecond);

// The two moments in decimal digits of a fixed width (gap_file::kMarkBytes),
// made without allocating: it is made in the hold. 0: none may follow.
struct MarkText {
  MarkText(int64_t until_us, int64_t follow_by_us) {
    std::snprintf(text, sizeof text, "%020lld\n%020lld\n", static_cast<long long>(until_us),
                  static_cast<long long>(follow_by_us));
  }
  std::string_view view() const { return {text, gap_file::kMarkBytes}; }
  char text[gap_file::kMarkBytes + 1];
};

struct Moments {
  int64_t until;
  int64_t follow_by = 0;  // none: a mark of one line (an older build's) too
};

// The moments a mark's text names, or none.
std::optional<Moments> MarkMoments(const std::string& text) {
  Moments m{-1};
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, m.until);
  if (ec != std::errc() || at == text.data() || (at != end && *at != '\n')) return std::nullopt;
  if (at != end) {
    const auto [at2, ec2] = std::from_chars(at + 1, end, m.follow_by);
    if (ec2 != std::errc() || at2 == at + 1 || at2 == end || *at2 != '\n') m.follow_by = 0;
  }
  return m;
}

}  // namespace

std::string GapMarkName(const std::string& data_name, int slot) {
  return data_name + ".walk" + std::to_string(slot);
}

GapMark::GapMark(runtime::Clock& clock, const std::string& data_name) : clock_(clock) {
  for (int slot = 0; slot < kGapMarkSlots; ++slot) paths_[slot] = GapMarkName(data_name, slot);
}

GapMark::~GapMark() {
  Remove();
}

void GapMark::Prepare() {
  if (slot_ >= 0 && gap_file::Ready(held_)) return;
  Remove();  // taken from us as stale: only let go
  // The moment of the walk's start: already past, it asks nothing.
  const MarkText text(clock_.MonotonicUs(), 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (int slot = 0; slot < kGapMarkSlots; ++slot) {
      const std::string& path = paths_[slot];
      if (pass == 1) {
        // Every slot taken: one whose walk has not marked for a stale wait
        // is free again.
        GapMark::Held id;
        const std::optional<std::string> seen = gap_file::Read(path, id);
        const std::optional<Moments> moment = seen ? MarkMoments(*seen) : std::nullopt;
        if (!moment || clock_.MonotonicUs() - moment->until < kMarkStaleUs) continue;
        gap_file::RemoveIfSame(path, id);
      }
      if (!gap_file::Create(path, text.view(), held_)) continue;
      slot_ = slot;
      if (gap_file::Ready(held_)) return;
      Remove();
    }
  }
}

void GapMark::Creating() noexcept {
  create_us_ = clock_.MonotonicUs();
}

void GapMark::Mark(int64_t gap_us) noexcept {
  const int64_t now = clock_.MonotonicUs();
  const int64_t follow_by =
      !following_ && create_us_ >= 0 ? create_us_ + kPollUs - kFollowSpareUs : 0;
  if (create_us_ >= 0) last_hold_us_ = now - create_us_;
  create_us_ = -1;
  if (slot_ >= 0) gap_file::Write(held_, MarkText(now + gap_us, follow_by).view());
}

int64_t GapMark::OthersUntil(int64_t follow_at_us) const {
  const int64_t now = clock_.MonotonicUs();
  const int64_t at = follow_at_us >= 0 ? follow_at_us : now;
  int64_t until = -1;
  others_seen_ = false;
  following_ = false;
  for (int slot = 0; slot < kGapMarkSlots; ++slot) {
    if (slot == slot_) continue;
    GapMark::Held id;
    const std::optional<std::string> text = gap_file::Read(paths_[slot], id);
    others_seen_ = others_seen_ || text.has_value();
    const std::optional<Moments> m = text ? MarkMoments(*text) : std::nullopt;
    if (!m || m->until <= now || m->until - now > kYieldForUs) continue;
    // Only a walk that has held the lock knows how long its hold is.
    if (last_hold_us_ >= 0 && at + last_hold_us_ <= m->follow_by && m->follow_by - at <= kPollUs) {
      following_ = true;
      continue;
    }
    until = std::max(until, m->until);
  }
  if (until >= 0) following_ = false;
  return until;
}

void GapMark::Remove() noexcept {
  if (slot_ >= 0) gap_file::Remove(paths_[slot_], held_);
  slot_ = -1;
  held_ = {};
}

}  // namespace lordlock
