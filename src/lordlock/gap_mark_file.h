// The file operations of the walks' gap marks (gap_mark.h), one
// implementation a system: gap_mark_posix.cpp, gap_mark_windows.cpp. None of
// them reports an error: the marks are advice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lordlock/gap_mark.h"

namespace lordlock::gap_file {

// Every mark holds this many bytes: two lines of 20 digits. A walk that
// reads only the first line (one of an older build) still keeps the gap.
inline constexpr std::size_t kMarkBytes = 42;

// Creates the mark at `path` exclusively, readable by every user, holding
// `text` (kMarkBytes), and maps it for writing; `held` gets it. False when
// there is a file there already or it could not be made.
bool Create(const std::string& path, std::string_view text, GapMark::Held& held);
// Whether the held mark is still at its name (no other walk removed it as
// stale); its page is written once, so that a write in the hold finds it
// writable.
bool Ready(GapMark::Held& held);
// Writes `text` (kMarkBytes) into the mapped mark.
void Write(GapMark::Held& held, std::string_view text) noexcept;
// A mark at `path` that is no one's of this process: its text, and its
// identity in `id`; none when there is no regular file or it cannot be read.
std::optional<std::string> Read(const std::string& path, GapMark::Held& id);
// Removes the mark at `path` if it is still the file `id` names (a stale
// one, judged by its text).
void RemoveIfSame(const std::string& path, const GapMark::Held& id) noexcept;
// Removes the mark at `path` if it is still the one held, and lets it go.
void Remove(const std::string& path, GapMark::Held& held) noexcept;

}  // namespace lordlock::gap_file
