// Files in memory for the notes file's rules, with what the platform does to files
// held open, read-only or in the way, and a fault at any one step: the step of that
// number fails as the platform's call can fail.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "NotesFileRules.h"

class MemoryFileSystem : public wholefile::FileSystem {
 public:
  struct Node {
    std::string bytes;
    bool readOnly = false;
    bool held = false;  // open in another program, without sharing
    int readers = 0;    // opens of this process that share reading
    int exclusive = 0;  // opens of this process that share nothing
    std::uint64_t lastWrite = 0;
    std::uint64_t sizeShown = 0;  // when not 0, the size the file claims
    std::uint64_t id = 0;         // the file's number on the volume
  };

  // Files as they are now, by name; a second name shares its node.
  std::map<std::string, std::shared_ptr<Node>> files;
  std::set<std::string> directories;
  // Symbolic links by name, and the names they point to: opens and looks follow them.
  std::map<std::string, std::string> symbolicLinks;
  bool links = true;  // the volume gives a file a second name
  unsigned long processId = 100;
  std::set<unsigned long> running;  // other processes at work

  // The step of this number fails (1 for the first after the count was reset); 0: none.
  int failAt = 0;
  int steps = 0;
  // One line a step: "<operation> <name>[ <name>]".
  std::vector<std::string> log;

  void Put(const std::string& name, const std::string& bytes, std::uint64_t lastWrite = 0);
  std::string Bytes(const std::string& name) const;
  bool Has(const std::string& name) const { return files.count(name) || directories.count(name); }
  // Every name, files and directories, in order.
  std::vector<std::string> Names() const;
  // Names of temporaries of a process ("<name>.<kind><pid>.tmp").
  static std::string Temporary(const std::string& name, unsigned long process,
                               const char* kind = "");

  Lookup Find(const std::string& name, wholefile::Entry& entry) override;
  Lookup Identify(const std::string& name, wholefile::Entry& entry, std::string& target) override;
  std::unique_ptr<wholefile::OpenFile> Open(const std::string& name, Access access) override;
  bool MoveReplacing(const std::string& from, const std::string& to) override;
  bool Move(const std::string& from, const std::string& to) override;
  bool Link(const std::string& link, const std::string& existing) override;
  Replaced ReplaceKeeping(const std::string& target, const std::string& replacement,
                          const std::string& backup) override;
  bool Remove(const std::string& name) override;
  bool ListTemporaries(const std::string& fileName, std::vector<wholefile::Listed>& found) override;
  unsigned long ProcessId() override { return processId; }
  bool MayBeWriting(unsigned long process, std::uint64_t lastWrite) override;

  // Counts a step; true when it is the one to fail.
  bool Fails(const std::string& what);
  std::uint64_t Tick() { return ++clock_; }

 private:
  bool Movable(const std::string& from, const std::string& to) const;
  const std::string& Followed(const std::string& name) const;
  std::uint64_t clock_ = 1000;
  std::uint64_t lastId_ = 0;
};

// A code page of 256 characters for the tests, as the common Western one maps them:
// every byte a character, each character back to its byte.
class WesternCodePage : public notestext::CodePage {
 public:
  std::size_t MaxBytesPerUnit() override { return 1; }
  bool ToText(std::string_view bytes, std::u16string& text) override;
  bool ToBytes(std::u16string_view text, char* out, std::size_t& count) override;
  bool RoundTrips() override { return true; }
};

// A double-byte code page for the tests: ASCII, and the pairs A1 A1 and A2 A2 both for
// U+3000 (written back as A1 A1), A3 A3 for U+65E5; a lone A1, A2 or A3 is no
// character.
class PairedCodePage : public notestext::CodePage {
 public:
  std::size_t MaxBytesPerUnit() override { return 2; }
  bool ToText(std::string_view bytes, std::u16string& text) override;
  bool ToBytes(std::u16string_view text, char* out, std::size_t& count) override;
  bool RoundTrips() override { return false; }
};

// A memo of the notes in memory, its text in UTF-8 for the tests: it takes a text up
// to its first zero character, as the edit control does, and at most `capacity`
// UTF-16 units.
class MemoryMemo : public NotesMemo {
 public:
  std::string text;
  bool modified = false;
  std::size_t capacity = 1 << 20;
  int changes = 0;
  int busy = 0;
  int idleTextCalls = 0;  // the text went in or out while the user was not told to wait

  void Type(const std::string& more) {
    text += more;
    modified = true;
  }

  std::size_t TextLength() override;
  void ReadText(const std::function<void(std::u16string_view)>& read) override;
  bool ReplaceText(const std::u16string& whole) override;
  bool Modified() override { return modified; }
  void SetModified(bool on) override { modified = on; }
  void Changed() override { ++changes; }
  void Busy(bool on) override { busy += on ? 1 : -1; }
  notestext::CodePage& FileCodePage() override { return *codePage; }

  WesternCodePage western;
  notestext::CodePage* codePage = &western;
};
