#include "NotesFile.h"

#include <utility>

#include "CodePage.h"
#include "WinFileSystem.h"

void TNotesMemo::Busy(bool busy) {
  if (busy && busy_++ == 0) wait_.emplace();
  if (!busy && --busy_ == 0) wait_.reset();
}

const LeadByteSet& TNotesMemo::LeadBytes() { return AnsiLeadBytes(); }

TNotesFile::TNotesFile(TMemo& memo, std::string fileName)
    : TNotesMemo(memo), TNotesFileRules(*this, wholefile::PlatformFiles(), std::move(fileName)) {}
