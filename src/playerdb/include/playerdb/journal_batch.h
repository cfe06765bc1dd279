// The journal lines of one write of the database, as one value. The writer
// makes it from the records it means to change, before the hold where it
// can; in the hold it amends the lines of any record the file no longer
// holds as they were made from, and the journal commits it: numbers the
// lines, writes them ahead of the data, and takes them back if the data
// write fails.
//
// The lines are laid out as they will be written, numbered on from the
// number the journal expects to give next, so that a commit whose guess
// holds writes them as they stand; any other commit numbers them afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playerdb/journal_line.h"
#include "playerdb/record.h"

namespace playerdb {

class JournalBatch {
 public:
  // One line of the batch: its record (0-based), what follows its number,
  // line end included, and whether it was made again in the hold.
  struct Line {
    uint64_t n;
    std::string_view after_seq;
    bool remade;
  };

  // Empty, its room kept, for the lines of the next write: every line says
  // `head` (who and when; its seq, the number the first line is likely to
  // get) and, on an undo, the entry it undoes.
  void Start(const LineHead& head, std::optional<uint64_t> undoes);
  // Room for the lines of `records` records, made and its pages touched
  // here, with no lock held, rather than in the hold.
  void Reserve(uint64_t records);

  // Record `n` is to change from `before` to `after`: its line, none when
  // no value changes. Records are added in record order.
  void Add(uint64_t n, const Potions_Info& before, const Potions_Info& after);
  // In the hold: record `n` is to change from `before` to `after` as the
  // file holds it now, not as its line was added from (or it was added with
  // no line). Its line is made again from these bytes; none when no value
  // changes.
  void Amend(uint64_t n, const Potions_Info& before, const Potions_Info& after);

  std::size_t lines() const { return marks_.size(); }
  Line line(std::size_t i) const;
  // A line could not be made (out of memory): the batch tells no change,
  // and its commit tells the journal's trouble.
  bool lost() const { return lost_; }
  void Lose();

  // The lines as they are to be written, numbered on from `first`, after a
  // line end when the journal ends inside a line. A view into the batch,
  // good until it changes. May throw std::bad_alloc.
  std::string_view Numbered(uint64_t first, bool after_torn);

 private:
  // A line: bytes [tail, end) of text_ (remade_ when remade) follow its
  // number.
  struct Mark {
    uint64_t n;
    std::size_t tail, end;
    bool remade;
  };

  // Lines laid out in room made ahead: each is written straight into it,
  // the room neither filled first nor grown for each line.
  class Text {
   public:
    // Room for `bytes` more at the end; may throw std::bad_alloc.
    char* Room(std::size_t bytes);
    // What was written into the room ends at `end`.
    void Used(const char* end) { used_ = static_cast<std::size_t>(end - room_.data()); }
    // Room for `bytes` in all, made (and its pages touched) now.
    void Reserve(std::size_t bytes);
    void clear() { used_ = 0; }
    std::size_t size() const { return used_; }
    std::string_view view() const { return {room_.data(), used_}; }

   private:
    std::string room_;
    std::size_t used_ = 0;
  };
  // Record `n`'s line into `text`, numbered `seq` (with no number when
  // nothing): false, with nothing written, when no value changes.
  bool Put(Text& text, std::optional<uint64_t> seq, uint64_t n, const Potions_Info& before,
           const Potions_Info& after, std::size_t& tail);

  std::string head_json_;
  std::optional<uint64_t> undoes_;
  uint64_t first_ = 1;  // the number of the first line in text_
  Text text_;           // the lines added, numbered from first_
  Text remade_;         // the lines made again, without their numbers
  std::string numbered_;
  std::vector<Mark> marks_;  // in record order
  bool as_added_ = true;     // text_ holds every line, in order
  bool lost_ = false;
};

}  // namespace playerdb
