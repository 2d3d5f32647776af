#include "Journal.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "SysUtils.h"
#include "WholeFile.h"

using namespace wholefile;

TJournal::TJournal(std::string notesFileName) : name_(std::move(notesFileName) + ".journal") {}

bool TJournal::Write(const std::string& text) const {
  try {
    TemporaryFile fresh(name_);
    WriteWhole(fresh.Name(), text, name_);
    if (!MoveReplacing(fresh.Name(), name_)) return false;
    fresh.Keep();
    return true;
  } catch (const std::exception&) {
    return false;  // the journal stays quiet: the next change tries again
  }
}

bool TJournal::Read(std::string& text) const { return ReadIfReadable(name_, text); }

void TJournal::Remove() const { DeleteFileA(name_.c_str()); }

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
  return static_cast<unsigned>(std::min(capMs_ - sinceFirst, pauseMs_ - sinceLast));
}
