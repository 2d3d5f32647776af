#include "Journal.h"

#include <windows.h>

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
  const unsigned long since = now - firstChange_;  // unsigned: right across a wrap
  if (since >= capMs_) return 1;                   // due now; a timer of 0 ms would never fire
  const unsigned left = static_cast<unsigned>(capMs_ - since);
  return left < pauseMs_ ? left : pauseMs_;
}
