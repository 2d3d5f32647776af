#include "Journal.h"

#include <utility>

#include "SysUtils.h"
#include "WholeFile.h"

using namespace wholefile;

TJournal::TJournal(std::string notesFileName, FileSystem& files)
    : files_(files), name_(std::move(notesFileName) + ".journal") {}

bool TJournal::Write(const std::string& text) const {
  try {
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

void TJournal::Remove() const {
  if (!mayExist_) return;
  Entry entry;
  const FileSystem::Lookup lookup = files_.Find(name_, entry);
  if (lookup == FileSystem::Lookup::Missing ||
      (lookup == FileSystem::Lookup::Found && !entry.directory && files_.Remove(name_)))
    mayExist_ = false;
  else if (lookup == FileSystem::Lookup::Failed)
    files_.Remove(name_);
}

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
