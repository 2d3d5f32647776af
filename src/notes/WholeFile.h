// The steps by which the notes keep their files whole: a new text goes to a temporary
// file of this process beside its target, reaches the disk, and then takes the
// target's name in one step; temporaries of processes that were ended in the middle
// are cleared away later.
#pragma once

#include <windows.h>

#include <string>

#include "SysUtils.h"

namespace wholefile {

// A file or process handle, closed when it goes.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { Close(); }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE Get() const { return handle_; }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

// A file of this process beside `name` ("<name>.<pid>.tmp"), deleted when it goes
// unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& name)
      : name_(name + "." + std::to_string(GetCurrentProcessId()) + ".tmp") {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) DeleteFileA(name_.c_str());
  }
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

extern const char kTextTooLong[];

EFCreateError CannotCreate(const std::string& name);

// The whole file from its start. Raises "Stream read error", or "Text exceeds memo
// capacity" for more than the memo could ever take.
std::string ReadWholeFile(HANDLE file);

// The whole file of that name into `bytes`; false when there is none, it is a
// directory, or it cannot be opened or read (held by another program).
bool ReadIfReadable(const std::string& name, std::string& bytes);

// The text in a file of that name, created anew, on the disk when this returns.
// Raises "Cannot create file <shownName>" or "Stream write error".
void WriteWhole(const std::string& name, const std::string& text, const std::string& shownName);

// `from` takes the name `to` in one step, replacing what had it.
bool MoveReplacing(const std::string& from, const std::string& to);

// Removes what saves of `fileName` and of its journal left behind when their process
// was ended in the middle. A file still open (a save at work) cannot be deleted and
// stays.
void RemoveStaleTemporaries(const std::string& fileName);

}  // namespace wholefile
