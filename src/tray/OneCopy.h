// One copy of the program per notes file. The copy started first in a directory holds
// a named mutex for that directory's notes file; a later start there asks it, through
// a hidden window of the same name, to show its notes window, and ends without having
// read or written anything. Copies in other directories hold other names.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "WinCore.h"

class TOneCopy {
 public:
  // The name of the mutex and of the listening window for the notes file `fileName`
  // in the current directory: the same for every path that reaches that file (the
  // file system ignores case; links, mapped drives and other drives' paths lead to
  // the same directory), without backslashes.
  static std::string NameFor(const std::string& fileName);
  // The message that asks the first copy to show its notes window.
  static UINT ShowMessage();

  explicit TOneCopy(const std::string& fileName);
  ~TOneCopy();
  TOneCopy(const TOneCopy&) = delete;
  TOneCopy& operator=(const TOneCopy&) = delete;

  // True when this process is now the one copy for the notes file (then it listens
  // for later starts). Otherwise the running copy has been asked to show its notes
  // window (or could not be reached within `waitMs` while it starts or ends), and
  // this process must end at once.
  bool Claim(DWORD waitMs = 10000);

  // What a later start's request runs in the first copy; nothing until it is set.
  std::function<void()> OnShowRequest;
  // The copy is ending: later starts wait for the claim instead of asking it.
  void StopListening();

 private:
  bool TellRunningCopy() const;

  std::string name_;
  UniqueKernelObject mutex_;
  UniqueMutexOwnership ownership_;  // after the mutex: given back before it closes
  THiddenWindow window_;
};
