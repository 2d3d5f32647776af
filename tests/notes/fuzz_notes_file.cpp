// The notes file's rules under a random run of loads, typing, saves, journals, files
// changed or held by other programs, and a failure at any step: a failed save leaves
// the notes file as it was, a save that succeeded holds the memo's text, the backup
// is only ever the previous one or the notes file's old bytes, and a save without a
// failure leaves no temporary of this process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "MemoryFileSystem.h"
#include "NotesFileRules.h"
#include "SysUtils.h"

namespace {

const std::string kNotes = "scrivlo.svl";
const std::string kBackup = "scrivlo.svl.bak";

// Traps instead of using assert, so a broken rule stops the fuzzer even in a build with NDEBUG.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One input's run: its bytes choose the steps and their details, and the memo, files and rules
// start fresh, so the same input repeats the same run.
class Run {
 public:
  Run(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // Ends because each step takes at least its own byte.
  void Go() {
    while (at_ < size_) Step(Next());
  }

 private:
  // Past the end it gives 0, so a step cut short by the end of the input still has definite
  // details.
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

  void Step(std::uint8_t op) {
    static const char* const kTexts[] = {"a", "b\r\n", "\n", "\r"};
    // The remainder picks the step, and in several steps the top bit picks a variant: 8 flips the
    // notes file's read-only flag, 134 (also 8 modulo 14) the backup's.
    switch (op % 14) {
      case 0:
        Try([&] { notes_.Load(); });
        break;
      case 1:
        memo_.Type(std::string(1 + Next() % 3, static_cast<char>('a' + op % 26)) +
                   (op & 0x80 ? "\r\n" : ""));
        break;
      case 2:
        Save();
        break;
      case 3:
        memo_.text.clear();
        memo_.modified = false;
        notes_.MemoTextReplacedByUser();
        break;
      case 4:
        Try([&] { notes_.RecoverJournal(); });
        break;
      case 5:
        notes_.Journal().Write(memo_.text);
        break;
      case 6:
        // Sets the failure 1 to 24 file steps ahead, counted from now: at step 10 a byte of 5
        // gives 16. It may thus strike in a later operation than the next.
        files_.failAt = files_.steps + 1 + Next() % 24;
        break;
      case 7:
        if (files_.files.count(kNotes)) files_.files[kNotes]->held ^= true;
        break;
      case 8: {
        const std::string& name = op & 0x80 ? kBackup : kNotes;
        if (files_.files.count(name)) files_.files[name]->readOnly ^= true;
        break;
      }
      case 9: {
        // Processes 7 to 9 stand for other programs' runs, apart from the 100 that Save looks for
        // in temporary names.
        const unsigned long process = 7 + Next() % 3;
        const char* kinds[] = {"", "bak.", "journal."};
        files_.Put(MemoryFileSystem::Temporary(kNotes, process, kinds[op % 3]), "half");
        if (op & 0x80)
          files_.running.insert(process);
        else
          files_.running.erase(process);
        break;
      }
      case 10:
        files_.links = !files_.links;
        break;
      case 11: {
        // A file held by another program is left alone, as a further program could not replace it.
        if (files_.files.count(kNotes) && files_.files[kNotes]->held) break;
        std::string bytes;
        for (int n = Next() % 6; n > 0; --n) bytes += kTexts[Next() % 4];
        // The explicit length keeps the NUL, so the file has a zero byte inside its text.
        if (op & 0x80) bytes += std::string("\0z", 2);
        files_.Put(kNotes, bytes);
        break;
      }
      case 12:
        // Four is less than the file step above can write: two "b\r\n" pieces are already six
        // bytes.
        memo_.capacity = op & 0x80 ? 4 : 1 << 20;
        break;
      case 13:
        // A directory takes the backup's name when no file has it, so this step never makes the
        // name both.
        if (files_.directories.count(kBackup))
          files_.directories.erase(kBackup);
        else if (!files_.files.count(kBackup))
          files_.directories.insert(kBackup);
        break;
    }
  }

  // Turns the program's own errors into false. Other exceptions pass through and end the run as a
  // crash.
  template <class F>
  bool Try(F&& step) {
    try {
      step();
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

  void Save() {
    const bool existed = files_.files.count(kNotes) > 0;
    const std::string before = files_.Bytes(kNotes);
    const std::string backup = files_.Bytes(kBackup);
    const std::string text = memo_.text;
    const int from = files_.steps;
    const bool saved = Try([&] { notes_.Save(); });
    // True when the planned failure fell within this save: with 10 steps before and 18 after, 16
    // counts and 20 is still to come.
    const bool failure = files_.failAt > from && files_.failAt <= files_.steps;
    if (saved && files_.files.count(kNotes)) {
      const std::string after = files_.Bytes(kNotes);
      Check(after == text || after == before);  // unchanged: not written
    }
    if (!saved && existed) Check(files_.Bytes(kNotes) == before);
    const std::string kept = files_.Bytes(kBackup);
    Check(kept == backup || kept == before || (failure && kept == "<none>"));
    if (saved && !failure)
      for (const std::string& name : files_.Names())
        Check(name.find(".100.tmp") == std::string::npos);
    Check(memo_.idleTextCalls == 0);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  MemoryFileSystem files_;
  MemoryMemo memo_;
  // Declared last because it is built from the memo and the files, which must exist first and
  // outlive it.
  TNotesFileRules notes_{memo_, files_};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run(data, size).Go();
  return 0;
}
