/*
 * Keeps one file beside the notes, replaced whole on each write, and works out when the next write
 * is due. A write fills a temporary file that then takes the journal's name in one move, so the
 * previous journal stands until that move. The schedule has no timer of its own: its caller passes
 * in the clock and waits the milliseconds it gets back.
 */
#include "Journal.h"

#include <algorithm>
#include <utility>

#include "SysUtils.h"
#include "WholeFile.h"

using namespace wholefile;

TJournal::TJournal(std::string notesFileName, FileSystem& files)
    : files_(files), name_(std::move(notesFileName) + ".journal") {}

bool TJournal::Write(std::string_view text) const {
  try {
    // Set before the first step that can fail, so that a later Remove looks at the disk even after
    // a write that threw.
    mayExist_ = true;
    TemporaryFile fresh(files_, name_, &temporaryLeft_);
    WriteWhole(files_, fresh.Name(), text, name_);
    if (!files_.MoveReplacing(fresh.Name(), name_)) return false;
    fresh.Keep();
    return true;
  } catch (const std::exception&) {
    return false;  // the journal stays quiet: the next change tries again
  }
}

bool TJournal::Read(std::string& text) const {
  if (ReadIfReadable(files_, name_, text)) return mayExist_ = true;
  return false;
}

bool TJournal::Remove() const {
  if (!mayExist_) return true;
  Entry entry;
  const FileSystem::Lookup lookup = files_.Find(name_, entry);
  if (lookup == FileSystem::Lookup::Missing ||
      (lookup == FileSystem::Lookup::Found && !entry.directory && files_.Remove(name_))) {
    mayExist_ = false;
    return true;
  }
  // The file could not be looked at, so only a removal that succeeds counts; mayExist_ stays true.
  if (lookup == FileSystem::Lookup::Failed) return files_.Remove(name_);
  return entry.directory;  // a directory is no journal
}

unsigned TJournalSchedule::Changed(unsigned long now) {
  if (!pending_) {
    pending_ = true;
    firstChange_ = now;
  }
  lastChange_ = now;
  const unsigned left = Left(now);
  return left > 0 ? left : 1;  // due now; a timer of 0 ms would never fire
}

unsigned TJournalSchedule::Left(unsigned long now) const {
  // Unsigned differences: right across a wrap of the clock.
  const unsigned long sinceFirst = now - firstChange_, sinceLast = now - lastChange_;
  if (sinceFirst >= capMs_ || sinceLast >= pauseMs_) return 0;
  // Neither subtraction can wrap after the test above. With 2000 and 10000, a change 9000 ms after
  // the first gives min(1000, 2000) = 1000.
  return static_cast<unsigned>(std::min(capMs_ - sinceFirst, pauseMs_ - sinceLast));
}
