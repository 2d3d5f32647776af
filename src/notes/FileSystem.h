// The few file operations by which the notes keep their files whole: the platform's
// files in the program, files in memory in its tests. Names are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wholefile {

// A directory entry as its attributes show it; times in 100 ns steps. The volume and
// the file's number on it, which tell one file from another whatever its names, come
// only from Identify (0 when the volume has none).
struct Entry {
  bool directory = false;
  bool readOnly = false;
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;
  std::uint32_t volume = 0;
  std::uint64_t fileId = 0;
};

// An open file; closed when it goes, if it was not closed before.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual bool Size(std::uint64_t& size) = 0;
  // Up to `want` bytes from the current position; `got` is 0 at the end.
  virtual bool Read(char* into, std::size_t want, std::size_t& got) = 0;
  // All `count` bytes, or false.
  virtual bool Write(const char* from, std::size_t count) = 0;
  // The bytes written so far are on the disk.
  virtual bool Flush() = 0;
  virtual bool Close() = 0;
};

// A file of a directory listing.
struct Listed {
  std::string name;  // without its directory
  std::uint64_t lastWrite = 0;
};

class FileSystem {
 public:
  enum class Lookup { Found, Missing, Failed };
  enum class Access {
    Read,        // an existing file, while nobody else opens it
    ReadShared,  // an existing file, beside other readers
    ReadWrite,   // an existing file, while nobody else opens it
    Create,      // a file made anew (emptied when it exists), while nobody else opens it
  };
  enum class Replaced { Yes, No, TargetKept };

  virtual ~FileSystem() = default;

  // Missing only when nothing of that name exists; Failed when the entry cannot be
  // looked at.
  virtual Lookup Find(const std::string& name, Entry& entry) = 0;
  // As Find, with the file's identity; `target` becomes the name of the file that
  // `name` leads to: `name` itself, or where a symbolic link points.
  virtual Lookup Identify(const std::string& name, Entry& entry, std::string& target) = 0;
  virtual std::unique_ptr<OpenFile> Open(const std::string& name, Access access) = 0;
  // `from` takes the name `to` in one step, replacing what had it.
  virtual bool MoveReplacing(const std::string& from, const std::string& to) = 0;
  // `from` takes the name `to`, which must be free.
  virtual bool Move(const std::string& from, const std::string& to) = 0;
  // A second name for an existing file.
  virtual bool Link(const std::string& link, const std::string& existing) = 0;
  // The platform's replace: `target` becomes `backup`, `replacement` takes the target's
  // name. No: nothing or only the first step was done; TargetKept: the target stays
  // under its name.
  virtual Replaced ReplaceKeeping(const std::string& target, const std::string& replacement,
                                  const std::string& backup) = 0;
  virtual bool Remove(const std::string& name) = 0;
  // The files (no directories) beside `fileName` whose names are `fileName`, a dot,
  // anything and ".tmp"; false when the directory cannot be listed.
  virtual bool ListTemporaries(const std::string& fileName, std::vector<Listed>& files) = 0;
  virtual unsigned long ProcessId() = 0;
  // Whether another process of that id runs and may have written a file at
  // `lastWrite`: it was started before then. One that cannot be asked counts as
  // running.
  virtual bool MayBeWriting(unsigned long process, std::uint64_t lastWrite) = 0;
};

}  // namespace wholefile
