// The journal of changes: one line per change of one record (see
// journal_line.h), appended beside the database (EXPTRADE.JNL) in the same
// lock hold as the write it tells of, ahead of that write, so its order is
// the file's; a write that fails takes its line back.
//
// Past kJournalLimit bytes the journal becomes EXPTRADE.JN1, each older part
// moves one place back (.JN1 to .JN2 ... .JN8 to .JN9, the .JN9 before it
// going out) and a new one starts; the sequence goes on, each number greater
// than every number the journal holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "playerdb/database.h"
#include "playerdb/journal_line.h"
#include "playerdb/journal_reader.h"
#include "playerdb/record.h"
#include "runtime/file.h"

namespace playerdb {

inline constexpr uint64_t kJournalLimit = 8u << 20;
// The older parts kept beside the journal: some 80 MB of history in all.
inline constexpr int kJournalParts = 9;

// The journal beside the database at `db_path`, and its older parts,
// `part` 1 (the newest, EXPTRADE.JN1) to kJournalParts.
std::string JournalPath(const std::string& db_path);
std::string JournalPartPath(const std::string& db_path, int part);
std::string OldJournalPath(const std::string& db_path);  // part 1

// What rotations pushed out of the last part: entries numbered from
// `first` on, `entries` of them, and the oldest entry kept after them
// (nothing when no part holds one).
struct Dropped {
  uint64_t first = 0;
  uint64_t entries = 0;
  std::optional<uint64_t> oldest_kept;
  std::string oldest_time;  // its time, as the line gives it
};

// Adds what a later hold pushed out to what earlier ones did.
void AddDropped(Dropped& into, const Dropped& later);

// What the journal tells the program that writes, one at a time:
// - `trouble`, once, on the first change that could not be journalled,
//   with the reason. Told in the lock hold: it must only take note.
// - `dropped`, what a hold's rotation pushed out of the last part, once the
//   hold is over.
struct JournalNotice {
  std::string trouble;
  std::optional<Dropped> dropped;
};

// Appends the lines; a Database opened with it calls it in its hold.
class Journal final : public ChangeSink {
 public:
  // `program`: the name that each line gives; `told`: the program's one
  // callback for the journal's notices.
  explicit Journal(std::string program, std::function<void(const JournalNotice&)> told = {});
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Learns, once, the user and host its lines give: the user's name is read
  // from a file, so never in a lock hold. SetDatabase does it if nobody
  // did before.
  void Identify();
  bool identified() const { return identified_; }
  // The database whose journal this is; set with no lock held, by the
  // Database opened with it.
  void SetDatabase(const std::string& db_path);
  // The entry the next changes undo, if any.
  void SetUndoes(std::optional<uint64_t> seq) { undoes_ = seq; }
  // The size past which the journal is rotated.
  void SetLimit(uint64_t bytes) { limit_ = bytes; }
  // The sequence number of the last line this appended.
  std::optional<uint64_t> last_seq() const { return last_seq_; }

  // Begins the lines of a write: this hold's time (taken now, with no lock
  // held for a walk's batch), the program, user and host, and the number
  // after this process's last line, right unless another process journalled
  // since, which Commit finds.
  void Start(JournalBatch& lines) override;
  // The lines of one write of the database in one write of the journal,
  // ahead of it, numbered on from the last line the journal holds.
  void Commit(JournalBatch& batch) override;
  void TakeBack() override;
  void HoldEnd() override;

 private:
  // The journal file as this process's last write left it.
  struct Known {
    bool valid = false;
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t ctime_ns = 0;
    static Known Of(const runtime::FileInfo& info);
    bool operator==(const Known&) const = default;
  };
  bool Open(std::string& why);
  void Trouble(const std::string& why);

  std::string program_, user_, host_;
  bool identified_ = false;
  std::string path_;
  std::vector<std::string> parts_;  // .JN1 to .JN9
  // The last part a rotation pushed out, moved aside in the hold and looked
  // at and removed when it is over, through `aside_`.
  std::string aside_path_;
  bool remove_aside_ = false;
  runtime::File aside_;
  // What this hold's rotation pushed out, told once it is over.
  std::optional<Dropped> dropped_;
  void NoteDropped();
  std::function<void(const JournalNotice&)> told_;
  bool told_once_ = false;
  std::optional<uint64_t> undoes_;
  std::optional<uint64_t> last_seq_;
  uint64_t limit_ = kJournalLimit;
  // Within one hold: the open journal, the next sequence number, and
  // whether the file ends inside a line (a torn one).
  runtime::File file_;
  uint64_t next_seq_ = 1;
  bool torn_end_ = false;
  // The journal's size as this hold knows it: at the open, then after each
  // write.
  uint64_t end_ = 0;
  // What the last Commit of the hold changed, for TakeBack().
  bool ahead_ = false;
  uint64_t ahead_end_ = 0;
  bool ahead_torn_ = false;
  std::optional<uint64_t> ahead_last_;
  Known known_;
};

}  // namespace playerdb
