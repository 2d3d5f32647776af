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

bool TJournal::Read(std::string& text) const {
  const DWORD attributes = GetFileAttributesA(name_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  ScopedHandle file(CreateFileA(name_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr));
  if (!file.Valid()) return false;
  try {
    text = ReadWholeFile(file.Get());
  } catch (const Exception&) {
    return false;
  }
  return true;
}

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
