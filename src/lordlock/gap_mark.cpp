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

// The moment in decimal digits of a fixed width (gap_file::kMarkBytes),
// made without allocating: it is made in the hold.
struct MarkText {
  explicit MarkText(int64_t until_us) {
    std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(until_us));
  }
  std::string_view view() const { return {text, gap_file::kMarkBytes}; }
  char text[gap_file::kMarkBytes + 1];
};

// The moment a mark's text names, or none.
std::optional<int64_t> MarkMoment(const std::string& text) {
  int64_t until = -1;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, until);
  if (ec != std::errc() || at == text.data() || (at != end && *at != '\n')) return std::nullopt;
  return until;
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
  const MarkText text(clock_.MonotonicUs());
  for (int pass = 0; pass < 2; ++pass) {
    for (int slot = 0; slot < kGapMarkSlots; ++slot) {
      const std::string& path = paths_[slot];
      if (pass == 1) {
        // Every slot taken: one whose walk has not marked for a stale wait
        // is free again.
        GapMark::Held id;
        const std::optional<std::string> seen = gap_file::Read(path, id);
        const std::optional<int64_t> moment = seen ? MarkMoment(*seen) : std::nullopt;
        if (!moment || clock_.MonotonicUs() - *moment < kMarkStaleUs) continue;
        gap_file::RemoveIfSame(path, id);
      }
      if (!gap_file::Create(path, text.view(), held_)) continue;
      slot_ = slot;
      if (gap_file::Ready(held_)) return;
      Remove();
    }
  }
}

void GapMark::Mark(int64_t gap_us) noexcept {
  if (slot_ >= 0) gap_file::Write(held_, MarkText(clock_.MonotonicUs() + gap_us).view());
}

int64_t GapMark::OthersUntil() const {
  const int64_t now = clock_.MonotonicUs();
  int64_t until = -1;
  others_seen_ = false;
  for (int slot = 0; slot < kGapMarkSlots; ++slot) {
    if (slot == slot_) continue;
    GapMark::Held id;
    const std::optional<std::string> text = gap_file::Read(paths_[slot], id);
    others_seen_ = others_seen_ || text.has_value();
    const std::optional<int64_t> moment = text ? MarkMoment(*text) : std::nullopt;
    if (moment && *moment > now && *moment - now <= kYieldForUs) until = std::max(until, *moment);
  }
  return until;
}

void GapMark::Remove() noexcept {
  if (slot_ >= 0) gap_file::Remove(paths_[slot_], held_);
  slot_ = -1;
  held_ = {};
}

}  // namespace lordlock
