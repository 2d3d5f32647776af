// The steps by which the notes keep their files whole: a new text goes to a temporary
// file of this process beside its target, reaches the disk, and then takes the
// target's name in one step; temporaries of processes that were ended in the middle
// are cleared away later.
#pragma once

#include <string>
#include <string_view>

#include "FileSystem.h"
#include "SysUtils.h"

namespace wholefile {

// A file of this process beside `name` ("<name>.<pid>.tmp"), removed when it goes
// unless it was kept; `*left` becomes true when it is there and cannot be removed.
class TemporaryFile {
 public:
  TemporaryFile(FileSystem& files, const std::string& name, bool* left = nullptr)
      : files_(files),
        name_(name + "." + std::to_string(files.ProcessId()) + ".tmp"),
        left_(left) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    Entry entry;
    if (!kept_ && !files_.Remove(name_) && left_ &&
        files_.Find(name_, entry) != FileSystem::Lookup::Missing)
      *left_ = true;
  }
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  FileSystem& files_;
  std::string name_;
  bool* left_;
  bool kept_ = false;
};

extern const char kTextTooLong[];

EFCreateError CannotCreate(const std::string& name);

// The whole file from its start. Raises "Stream read error", or "Text exceeds memo
// capacity" for more than the memo could ever take.
std::string ReadWhole(OpenFile& file);

// The whole file of that name into `bytes`; false when there is none, it is a
// directory, or it cannot be opened or read (held by another program).
bool ReadIfReadable(FileSystem& files, const std::string& name, std::string& bytes);

// The text in a file of that name, created anew, on the disk when this returns.
// Raises "Cannot create file <shownName>" or "Stream write error".
void WriteWhole(FileSystem& files, const std::string& name, std::string_view text,
                const std::string& shownName);

// Removes what saves of `fileName` and of its journal left behind when their process
// was ended in the middle. A file still open (a save at work) cannot be removed and
// stays. True when something that may be such a temporary is still there (or the
// directory could not be listed), so that a later save looks again.
bool RemoveStaleTemporaries(FileSystem& files, const std::string& fileName);

}  // namespace wholefile
