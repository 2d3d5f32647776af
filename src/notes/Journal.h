// The notes journal "scrivlo.svl.journal" beside the notes file: the memo's whole text,
// written a moment after the user stopped typing, so that a crash, a killed process or
// a power cut loses no more than that moment. Every save of the notes file removes it,
// so a journal found at a start means that the last run did not end in order.
#pragma once

#include <string>
#include <string_view>

#include "FileSystem.h"

class TJournal {
 public:
  TJournal(std::string notesFileName, wholefile::FileSystem& files);

  const std::string& Name() const { return name_; }

  // The bytes, whole, in place of the previous journal. False when anything failed
  // (a full disk, a directory of that name, a read-only journal): the previous
  // journal is then as it was and nothing is left behind.
  bool Write(std::string_view bytes) const;
  // The journal's bytes into `text`; false when there is no journal or it cannot be
  // read (a directory of that name, a file held by another program).
  bool Read(std::string& text) const;
  // Removes the journal file; a directory of that name stays. False when a journal
  // file is still there (read-only, held by another program).
  bool Remove() const;
  // A write left its temporary file behind: a save should look for it.
  bool LeftTemporary() const { return temporaryLeft_; }
  void TemporariesSwept() const { temporaryLeft_ = false; }

 private:
  wholefile::FileSystem& files_;
  std::string name_;
  // Only this process writes the journal beside its notes: once it is gone, removing
  // it again (a costly look-up of a missing name in a large folder) waits for the
  // next write.
  mutable bool mayExist_ = true;
  mutable bool temporaryLeft_ = false;
};

// When the journal is due: a pause after the last change, but never later than a cap
// after the first change that the journal does not hold yet, so that typing without
// a pause is still journalled every few seconds. Times are in milliseconds of one
// clock that may wrap around.
class TJournalSchedule {
 public:
  static constexpr unsigned kPauseMs = 2000;
  static constexpr unsigned kCapMs = 10000;

  explicit TJournalSchedule(unsigned pauseMs = kPauseMs, unsigned capMs = kCapMs)
      : pauseMs_(pauseMs), capMs_(capMs) {}

  // A change at `now`: the delay from now until the journal is due (at least 1).
  unsigned Changed(unsigned long now);
  // The time from `now` until the journal is due; 0 when it is due.
  unsigned Left(unsigned long now) const;
  // The memo's text is on the disk (in the journal or the notes file): the next
  // change starts a new period.
  void Written() { pending_ = false; }
  bool Pending() const { return pending_; }
  // A pause of 0 keeps the journal off (for measuring the key path without it).
  bool On() const { return pauseMs_ != 0; }

 private:
  unsigned pauseMs_;
  unsigned capMs_;
  bool pending_ = false;
  unsigned long firstChange_ = 0;
  unsigned long lastChange_ = 0;
};
