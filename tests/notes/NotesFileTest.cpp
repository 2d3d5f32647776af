// The notes file with a real memo, real files and a real second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Journal.h"
#include "NotesFile.h"
#include "SysUtils.h"
#include "WinTestSupport.h"

namespace {

const char kNotes[] = "scrivlo.svl";

class NotesFileTest : public testing::Test {
 protected:
  NotesFileTest() {
    memo_.SetParentWindow(host_.Handle());
    memo_.SetBounds(0, 0, 400, 352);
    memo_.SetMaxLength(0);
    memo_.OnChange = [this](TObject*) { ++changes_; };
  }

  // As the user types: one undoable edit at the selection.
  void Type(const char* text) {
    SendMessageA(memo_.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  void Select(int start, int end) {
    SendMessageA(memo_.Handle(), EM_SETSEL, static_cast<WPARAM>(start), end);
  }
  std::pair<DWORD, DWORD> Selection() {
    DWORD start = 0, end = 0;
    SendMessageA(memo_.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  bool CanUndo() { return SendMessageA(memo_.Handle(), EM_CANUNDO, 0, 0) != 0; }

  template <class E>
  void ExpectError(void (TNotesFile::*operation)(), const std::string& message) {
    try {
      (notes_.*operation)();
      ADD_FAILURE() << "no error, expected \"" << message << "\"";
    } catch (const E& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }

  TemporaryCurrentDirectory dir_;
  HostWindow host_;
  TMemo memo_{nullptr};
  TNotesFile notes_{memo_};
  int changes_ = 0;
};

struct BytesCase {
  std::string file;
  std::string memo;  // also what the next save writes
};

TEST_F(NotesFileTest, LoadTurnsLoneLineBreaksIntoPairsAndSaveWritesTheMemo) {
  const BytesCase cases[] = {
      {"a\nb\rc", "a\r\nb\r\nc"},
      {"a\r\r\nb", "a\r\n\r\nb"},
      {"a\n\rb", "a\r\n\r\nb"},
      {"\r", "\r\n"},
      {"\n", "\r\n"},
      {"end\r", "end\r\n"},
      {"line\r\n", "line\r\n"},
      {"line", "line"},
      {"\r\n\r\n", "\r\n\r\n"},
      {"x\n\ny", "x\r\n\r\ny"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("file \"" + c.file + "\"");
    WriteFileBytes(kNotes, c.file);
    memo_.ReplaceText("something else");
    changes_ = 0;
    ASSERT_TRUE(notes_.Exists());
    notes_.Load();
    EXPECT_EQ(memo_.Text(), c.memo);
    EXPECT_EQ(memo_.GetTextLen(), static_cast<int>(c.memo.size()));
    EXPECT_EQ(changes_, 1) << "one change notification per load that changed the memo";
    EXPECT_FALSE(memo_.Modified());
    notes_.Save();
    EXPECT_EQ(ReadFileBytes(kNotes), c.memo);
  }
}

TEST_F(NotesFileTest, EmptyNotesAreAFileOfZeroBytes) {
  WriteFileBytes(kNotes, "");
  memo_.ReplaceText("x");
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "");
  EXPECT_EQ(changes_, 1);
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes}) << "no temporary file left";
}

TEST_F(NotesFileTest, LoadingTheSameTextTouchesNothing) {
  WriteFileBytes(kNotes, "first line\r\nsecond line\r\n");
  notes_.Load();
  Select(12, 12);
  Type("typed ");
  ASSERT_TRUE(memo_.Modified());
  ASSERT_TRUE(CanUndo());
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "first line\r\ntyped second line\r\n");
  EXPECT_TRUE(memo_.Modified()) << "saving leaves the modified flag";
  EXPECT_TRUE(CanUndo()) << "saving leaves the undo step";

  Select(3, 9);
  changes_ = 0;
  notes_.Load();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(Selection(), std::make_pair(DWORD(3), DWORD(9)));
  EXPECT_TRUE(CanUndo());
  EXPECT_TRUE(memo_.Modified());

  // A file with lone LFs that normalises to the memo's text is the same text too.
  WriteFileBytes(kNotes, "first line\ntyped second line\n");
  notes_.Load();
  EXPECT_EQ(changes_, 0);
  EXPECT_TRUE(CanUndo());
  EXPECT_EQ(Selection(), std::make_pair(DWORD(3), DWORD(9)));
}

TEST_F(NotesFileTest, LoadingAChangedFileGivesAFreshMemo) {
  WriteFileBytes(kNotes, "old notes");
  notes_.Load();
  Select(9, 9);
  Type(" and more");
  Select(2, 5);
  WriteFileBytes(kNotes, "changed by another program");
  changes_ = 0;
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "changed by another program");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(Selection(), std::make_pair(DWORD(0), DWORD(0)));
  EXPECT_FALSE(CanUndo());
  EXPECT_FALSE(memo_.Modified());
}

TEST_F(NotesFileTest, AWrappedLineStaysOneLineInTheFile) {
  memo_.SetBounds(0, 0, 120, 200);
  const std::string line =
      "a long paragraph of notes that the memo has to wrap over several display lines";
  WriteFileBytes(kNotes, line);
  notes_.Load();
  EXPECT_GT(SendMessageA(memo_.Handle(), EM_GETLINECOUNT, 0, 0), 2);
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), line);
}

TEST_F(NotesFileTest, EveryAnsiByteSurvivesLoadAndSave) {
  std::string bytes;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') bytes += static_cast<char>(b);
  bytes += "\r\n" + bytes + "\r\n";
  WriteFileBytes(kNotes, bytes);
  notes_.Load();
  EXPECT_EQ(memo_.GetTextLen(), static_cast<int>(bytes.size()));
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), bytes);
}

TEST_F(NotesFileTest, AZeroByteEndsTheMemoTextAndTheFileIsKeptAsBackup) {
  const std::string file("before\0after\r\nmore", 18);
  WriteFileBytes(kNotes, file);
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "before");
  EXPECT_EQ(changes_, 1);

  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "before");
  EXPECT_EQ(ReadFileBytes(notes_.BackupName()), file);

  // Later saves replace the notes file but not the backup of the lost bytes.
  Type("x");
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "xbefore");
  EXPECT_EQ(ReadFileBytes(notes_.BackupName()), file);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak"}));
}

TEST_F(NotesFileTest, MissingFileAndDirectoryOfThatName) {
  EXPECT_FALSE(notes_.Exists());
  memo_.ReplaceText("first notes");
  notes_.MemoTextReplacedByUser();
  notes_.Save();  // the first save creates the file
  EXPECT_EQ(ReadFileBytes(kNotes), "first notes");

  DeleteFileA(kNotes);
  ASSERT_TRUE(CreateDirectoryA(kNotes, nullptr));
  EXPECT_FALSE(notes_.Exists());
  ExpectError<EFCreateError>(&TNotesFile::Save, "Cannot create file scrivlo.svl");
  EXPECT_EQ(GetFileAttributesA(kNotes) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes});
}

TEST_F(NotesFileTest, AFileHeldByAnotherProgramCanNeitherBeLoadedNorSaved) {
  WriteFileBytes(kNotes, "held notes");
  memo_.ReplaceText("memo text");
  notes_.MemoTextReplacedByUser();
  {
    FileHeldByOtherProcess holder(kNotes);
    ExpectError<EFOpenError>(&TNotesFile::Load, "Cannot open file scrivlo.svl");
    EXPECT_EQ(memo_.Text(), "memo text");
    EXPECT_EQ(changes_, 0);
    ExpectError<EFCreateError>(&TNotesFile::Save, "Cannot create file scrivlo.svl");
  }
  EXPECT_EQ(ReadFileBytes(kNotes), "held notes");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes});
  notes_.Save();  // released: the save goes through
  EXPECT_EQ(ReadFileBytes(kNotes), "memo text");
}

TEST_F(NotesFileTest, AReadOnlyFileLoadsButCannotBeSaved) {
  WriteFileBytes(kNotes, "read-only notes");
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "read-only notes");
  Type("more ");
  ExpectError<EFCreateError>(&TNotesFile::Save, "Cannot create file scrivlo.svl");
  EXPECT_EQ(ReadFileBytes(kNotes), "read-only notes");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes});
}

// A memo whose control has no room for new text, as a full edit control answers.
LRESULT CALLBACK RefuseSetText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "TestPrevProc"));
  if (message == WM_SETTEXT) return FALSE;
  return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

// The memo's window procedure replaced while this lives.
class SubclassedMemo {
 public:
  SubclassedMemo(TMemo& memo, WNDPROC procedure) : edit_(memo.Handle()) {
    SetPropA(edit_, "TestPrevProc",
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure))));
  }
  ~SubclassedMemo() {
    SetWindowLongPtrA(edit_, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(GetPropA(edit_, "TestPrevProc")));
    RemovePropA(edit_, "TestPrevProc");
  }
  SubclassedMemo(const SubclassedMemo&) = delete;
  SubclassedMemo& operator=(const SubclassedMemo&) = delete;

 private:
  HWND edit_;
};

// The ways a memo comes to hold something other than the notes file's text.
enum class NeverHeld { NotLoaded, LoadFailedWhileHeld, RefusedByTheMemo };

TEST_F(NotesFileTest, AMemoThatNeverHeldTheFileIsWrittenOnlyOnceChangedAndThenAfterABackup) {
  const std::string stored = "stored notes\r\nsecond line";
  for (NeverHeld how :
       {NeverHeld::NotLoaded, NeverHeld::LoadFailedWhileHeld, NeverHeld::RefusedByTheMemo}) {
    SCOPED_TRACE("case " + std::to_string(static_cast<int>(how)));
    TemporaryCurrentDirectory dir;
    WriteFileBytes(kNotes, stored);
    memo_.ReplaceText("");
    TNotesFile notes(memo_);
    if (how == NeverHeld::LoadFailedWhileHeld) {
      FileHeldByOtherProcess holder(kNotes);
      EXPECT_THROW(notes.Load(), EFOpenError);
      // Still held: an unchanged memo is no reason to fail (the window can close).
      EXPECT_NO_THROW(notes.Save());
    } else if (how == NeverHeld::RefusedByTheMemo) {
      SubclassedMemo refusing(memo_, RefuseSetText);
      EXPECT_THROW(notes.Load(), EInvalidOperation);
    }

    // Unchanged: the save neither writes nor reads; the memo keeps its empty text.
    notes.Save();
    EXPECT_EQ(ReadFileBytes(kNotes), stored);
    EXPECT_EQ(memo_.Text(), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{kNotes});

    // Typed: the file's bytes go to the backup, the typing to the file.
    Type("typed while the file was away");
    notes.Save();
    EXPECT_EQ(ReadFileBytes(kNotes), "typed while the file was away");
    EXPECT_EQ(ReadFileBytes(notes.BackupName()), stored);

    // From now on the file holds the memo's text: later saves keep that backup.
    Type(" and more");
    notes.Save();
    EXPECT_EQ(ReadFileBytes(kNotes), "typed while the file was away and more");
    EXPECT_EQ(ReadFileBytes(notes.BackupName()), stored);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak"}));
  }
}

TEST_F(NotesFileTest, AConfirmedClearCountsAsAChangeAndKeepsTheBackup) {
  WriteFileBytes(kNotes, "stored notes");
  WriteFileBytes("scrivlo.svl.bak", "an older backup");
  notes_.Save();  // before the first showing: nothing of the user's
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "an older backup");
  memo_.ReplaceText("");
  notes_.MemoTextReplacedByUser();
  ASSERT_FALSE(memo_.Modified());
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "");
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "stored notes");
}

TEST_F(NotesFileTest, AChangedMemoWithTheFileHeldFailsAndWritesOnceReleased) {
  WriteFileBytes(kNotes, "held notes");
  {
    FileHeldByOtherProcess holder(kNotes);
    ExpectError<EFOpenError>(&TNotesFile::Load, "Cannot open file scrivlo.svl");
    Type("typed");
    ExpectError<EFCreateError>(&TNotesFile::Save, "Cannot create file scrivlo.svl");
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes}) << "nothing written while held";
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "typed");
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "held notes");
}

// Something in the backup's way: the save fails and both files stay byte for byte.
TEST_F(NotesFileTest, ABackupThatCannotBeMadeLeavesTheFileAndThePreviousBackup) {
  enum class Way { Held, ReadOnly, Directory };
  for (Way way : {Way::Held, Way::ReadOnly, Way::Directory}) {
    SCOPED_TRACE("case " + std::to_string(static_cast<int>(way)));
    TemporaryCurrentDirectory dir;
    const std::string file("old\0notes", 9);  // a zero byte: the memo takes "old" only
    WriteFileBytes(kNotes, file);
    if (way == Way::Directory) {
      ASSERT_TRUE(CreateDirectoryA("scrivlo.svl.bak", nullptr));
    } else {
      WriteFileBytes("scrivlo.svl.bak", "previous backup");
    }
    if (way == Way::ReadOnly) {
      ASSERT_TRUE(SetFileAttributesA("scrivlo.svl.bak", FILE_ATTRIBUTE_READONLY));
    }
    TNotesFile notes(memo_);
    notes.Load();
    Type("new ");
    {
      std::unique_ptr<FileHeldByOtherProcess> holder;
      if (way == Way::Held) holder = std::make_unique<FileHeldByOtherProcess>("scrivlo.svl.bak");
      try {
        notes.Save();
        ADD_FAILURE() << "the save succeeded";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file scrivlo.svl.bak");
      }
    }
    EXPECT_EQ(ReadFileBytes(kNotes), file);
    if (way != Way::Directory) {
      EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "previous backup");
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak"}))
        << "no temporary left";
  }
}

// A volume without second names for a file, or a name in the way of the backup's
// second name: the platform's replace keeps the backup instead, as whole.
TEST_F(NotesFileTest, TheBackupIsWholeAlsoWhereNoSecondNameCanBeMade) {
  const std::string file("old\0notes", 9);
  WriteFileBytes(kNotes, file);
  WriteFileBytes("scrivlo.svl.bak", "previous backup");
  const std::string inTheWay = "scrivlo.svl.bak." + std::to_string(GetCurrentProcessId()) + ".tmp";
  ASSERT_TRUE(CreateDirectoryA(inTheWay.c_str(), nullptr));
  notes_.Load();
  Type("new ");
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "new old");
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), file);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak", inTheWay}));
}

TEST_F(NotesFileTest, TextTheMemoRefusesIsReportedAndTheFileKeptAsBackup) {
  WriteFileBytes(kNotes, "notes too large for the memo");
  {
    SubclassedMemo refusing(memo_, RefuseSetText);
    ExpectError<EInvalidOperation>(&TNotesFile::Load, "Text exceeds memo capacity");
  }
  EXPECT_EQ(changes_, 0);
  notes_.Save();  // unchanged: the file stays, and the window can close
  EXPECT_EQ(ReadFileBytes(kNotes), "notes too large for the memo");

  Type("typed meanwhile");
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "typed meanwhile");
  EXPECT_EQ(ReadFileBytes(notes_.BackupName()), "notes too large for the memo");
}

TEST_F(NotesFileTest, AFullDiskLeavesThePreviousFileAndBackupWhole) {
  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  if (!smallFs || !*smallFs)
    GTEST_SKIP() << "no small file system (the harness mounts one when run as root)";
  struct Case {
    std::string file;
    bool previousBackup;  // the load takes the file only in part: a backup is due
  };
  const Case cases[] = {{std::string(20000, 'p'), false},
                        {std::string(20000, 'p') + '\0' + "rest", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previousBackup ? "with a backup due" : "plain");
    TemporaryCurrentDirectory small(smallFs);
    WriteFileBytes(kNotes, c.file);
    std::vector<std::string> entries{"filler", kNotes};
    if (c.previousBackup) {
      WriteFileBytes("scrivlo.svl.bak", std::string(30000, 'b'));
      entries.push_back("scrivlo.svl.bak");
    }
    FillTheDisk();
    TNotesFile notes(memo_);
    notes.Load();
    std::string more;
    while (more.size() < 100000) more += std::string(58, 'n') + "\r\n";
    Type(more.c_str());
    try {
      notes.Save();
      ADD_FAILURE() << "the save succeeded on a full disk";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Stream write error");
    }
    EXPECT_EQ(ReadFileBytes(kNotes), c.file);
    if (c.previousBackup) {
      EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), std::string(30000, 'b'));
    }
    EXPECT_EQ(small.Entries(), entries);
  }
}

// The backup is a second name for the file: it costs no room, so a disk with room
// for the new text only still gets the old notes kept whole.
TEST_F(NotesFileTest, ABackupNeedsNoRoomOnAFullDisk) {
  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  if (!smallFs || !*smallFs)
    GTEST_SKIP() << "no small file system (the harness mounts one when run as root)";
  TemporaryCurrentDirectory small(smallFs);
  const std::string old(100000, 'o');
  WriteFileBytes(kNotes, old);
  WriteFileBytes("scrivlo.svl.bak", std::string(30000, 'b'));
  WriteFileBytes("room", std::string(16384, 'r'));
  FillTheDisk();
  ASSERT_TRUE(DeleteFileA("room"));  // room for the new text, not for a copy of the old
  TNotesFile notes(memo_);
  Type(std::string(1000, 't').c_str());  // never loaded, changed: the file goes to the backup
  notes.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), std::string(1000, 't'));
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), old);
  EXPECT_EQ(small.Entries(), (std::vector<std::string>{"filler", kNotes, "scrivlo.svl.bak"}));
}

// A helper that leaves a temporary file of a save under its own process id, as a
// save ended in the middle does, and then stays until the named event is set (or
// ends at once when there is none).
const HelperMode kLeaveTemporary("--leave-temporary", [](int argc, char** argv) -> int {
  const std::string name = "scrivlo.svl." + std::to_string(GetCurrentProcessId()) + ".tmp";
  WriteFileBytes(name, "half a save");
  if (argc < 3) return 0;
  const UniqueKernelObject done(OpenEventA(SYNCHRONIZE, FALSE, argv[2]));
  if (!done) return 1;
  WaitForSingleObject(done.get(), 30000);  // bounded: never outlives a test
  return 0;
});

std::string TemporaryOf(DWORD process, const char* kind = "") {
  return std::string("scrivlo.svl.") + kind + std::to_string(process) + ".tmp";
}

TEST_F(NotesFileTest, ASaveRemovesTheTemporariesOfEndedSavesOnly) {
  // Temporaries of a process that has ended, text and backup.
  StartedHelper ended("--leave-temporary", "");
  ASSERT_TRUE(ended.WaitForEnd(30000));
  const std::string endedText = TemporaryOf(ended.Id());
  ASSERT_EQ(ReadFileBytes(endedText), "half a save");
  const std::string endedBackup = TemporaryOf(ended.Id(), "bak.");
  WriteFileBytes(endedBackup, "half a backup");
  WriteFileBytes(TemporaryOf(ended.Id(), "journal."), "half a journal");
  // One of a process that is still at work.
  const UniqueKernelObject release(
      CreateEventA(nullptr, TRUE, FALSE, "scrivlo-test-leave-temporary"));
  StartedHelper running("--leave-temporary", "scrivlo-test-leave-temporary");
  const std::string runningText = TemporaryOf(running.Id());
  ASSERT_TRUE(PumpUntil([&] { return dir_.Entries().size() == 3; }, 30000));
  // Its id now names a later process: a temporary written before that one started.
  const std::string reused = TemporaryOf(running.Id(), "bak.");
  WriteFileBytes(reused, "from a process long gone");
  {
    const UniqueFile file(
        CreateFileA(reused.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER hourAgo{{now.dwLowDateTime, now.dwHighDateTime}};
    hourAgo.QuadPart -= 36000000000ull;
    const FILETIME earlier{hourAgo.LowPart, hourAgo.HighPart};
    EXPECT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &earlier));
  }
  // Names that only look like temporaries of a save.
  const std::string id = std::to_string(ended.Id());
  const std::vector<std::string> lookalikes{"scrivlo.svl." + id + ".tmp.txt",
                                            "scrivlo.svl.x" + id + ".tmp", "scrivlo.svl.tmp",
                                            "other.svl." + id + ".tmp"};
  for (const auto& name : lookalikes) WriteFileBytes(name, "not ours");

  WriteFileBytes(kNotes, "notes");
  notes_.Load();
  {
    // A temporary still open elsewhere cannot go yet; the save goes on all the same.
    FileHeldByOtherProcess holder(endedBackup);
    notes_.Save();
    std::vector<std::string> expected = lookalikes;
    expected.insert(expected.end(), {kNotes, endedBackup, runningText});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir_.Entries(), expected);
  }
  EXPECT_EQ(ReadFileBytes(runningText), "half a save") << "the running save's file is untouched";
  SetEvent(release.get());
  ASSERT_TRUE(running.WaitForEnd(30000));
  notes_.Save();
  std::vector<std::string> expected = lookalikes;
  expected.push_back(kNotes);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.Entries(), expected);
}

// One schedule through a run of changes: each change's delay until the journal is
// due, and the time left at a tick after it, with a pause of 2 s and a cap of 10 s;
// the clock wraps around in the last rows.
TEST(JournalScheduleTest, DueAPauseAfterTheLastChangeAndNoLaterThanTheCapAfterTheFirst) {
  struct Step {
    unsigned long at;
    unsigned due;
    unsigned long tick;  // a tick of the journal's timer before the next change
    unsigned left;
    bool writtenBefore = false;  // the journal was written before this change
  };
  const unsigned long nearWrap = 0xFFFFFF00ul;
  const Step steps[] = {
      {1000, 2000, 2000, 1000},
      {2500, 2000, 4000, 500},  // the tick set for the first change waits for the rest
      {4000, 2000, 5999, 1},
      {9500, 1500, 10500, 500},
      {10999, 1, 10999, 1},
      {11000, 1, 11000, 0},
      {15000, 1, 16000, 0},
      {15100, 2000, 15100, 2000, true},
      {24000, 1100, 25099, 1},
      {nearWrap, 2000, nearWrap + 2000, 0, true},
      {nearWrap + 9500, 500, nearWrap + 9999, 1},
      {nearWrap + 9600, 400, nearWrap + 10000, 0},
  };
  TJournalSchedule schedule;
  EXPECT_FALSE(schedule.Pending());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    if (step.writtenBefore) {
      schedule.Written();
      EXPECT_FALSE(schedule.Pending());
    }
    EXPECT_EQ(schedule.Changed(step.at), step.due);
    EXPECT_TRUE(schedule.Pending());
    EXPECT_EQ(schedule.Left(step.tick), step.left);
  }
}

TEST_F(NotesFileTest, TheJournalIsReplacedWholeAndRemovedByTheNextSave) {
  const TJournal& journal = notes_.Journal();
  EXPECT_EQ(journal.Name(), "scrivlo.svl.journal");
  std::string text;
  EXPECT_FALSE(journal.Read(text));
  ASSERT_TRUE(journal.Write("first journal"));
  ASSERT_TRUE(journal.Write("second"));
  ASSERT_TRUE(journal.Read(text));
  EXPECT_EQ(text, "second");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"scrivlo.svl.journal"});

  int saved = 0;
  notes_.OnSaved = [&] { ++saved; };
  WriteFileBytes(kNotes, "notes");
  {
    FileHeldByOtherProcess holder(kNotes);
    Type("typed ");
    EXPECT_THROW(notes_.Save(), EFCreateError);
  }
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(journal.Read(text)) << "a failed save keeps the journal";
  notes_.Save();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak"}));
}

TEST_F(NotesFileTest, AJournalThatCannotBeWrittenLeavesThePreviousOneAndNoTemporary) {
  ASSERT_TRUE(CreateDirectoryA("scrivlo.svl.journal", nullptr));
  const TJournal& journal = notes_.Journal();
  std::string text;
  EXPECT_FALSE(journal.Write("notes"));
  EXPECT_FALSE(journal.Read(text));
  journal.Remove();
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"scrivlo.svl.journal"});
  EXPECT_NE(GetFileAttributesA("scrivlo.svl.journal") & FILE_ATTRIBUTE_DIRECTORY, 0u);

  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  if (!smallFs || !*smallFs)
    GTEST_SKIP() << "no small file system (the harness mounts one when run as root)";
  TemporaryCurrentDirectory small(smallFs);
  TNotesFile notes(memo_);
  ASSERT_TRUE(notes.Journal().Write(std::string(20000, 'j')));
  FillTheDisk();
  EXPECT_FALSE(notes.Journal().Write(std::string(100000, 'n')));
  ASSERT_TRUE(notes.Journal().Read(text));
  EXPECT_EQ(text, std::string(20000, 'j'));
  EXPECT_EQ(small.Entries(), (std::vector<std::string>{"filler", "scrivlo.svl.journal"}));
}

// What a journal left by the last run does at the first showing: the memo takes it
// when it holds other notes than the file, and the next save keeps the file.
TEST_F(NotesFileTest, AJournalThatDiffersFromTheFileIsRecoveredAndSavedAfterABackup) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no notes file
    std::string journal;
    bool held;  // another program holds the notes file
    bool recovered;
  };
  const Case cases[] = {
      {"other notes", "notes", "notes and more", false, true},
      {"no notes file", nullptr, "typed", false, true},
      {"file held", "notes", "notes and more", true, true},
      {"equal", "same\r\nnotes", "same\r\nnotes", false, false},
      {"equal as loaded", "same\nnotes", "same\r\nnotes", false, false},
      {"empty, no notes file", nullptr, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryCurrentDirectory dir;
    TMemo memo(nullptr);
    memo.SetParentWindow(host_.Handle());
    memo.SetMaxLength(0);
    int changes = 0;
    memo.OnChange = [&](TObject*) { ++changes; };
    TNotesFile notes(memo);
    if (c.file) WriteFileBytes(kNotes, c.file);
    WriteFileBytes("scrivlo.svl.journal", c.journal);
    {
      std::unique_ptr<FileHeldByOtherProcess> holder;
      if (c.held) holder = std::make_unique<FileHeldByOtherProcess>(kNotes);
      EXPECT_EQ(notes.RecoverJournal(), c.recovered);
      // The showing's load, and the activation's, of a file that did not change.
      for (int load = 0; load < 2 && notes.Exists(); ++load) notes.Load();
    }
    if (!c.recovered) {
      EXPECT_EQ(dir.Entries().size(), c.file ? 1u : 0u) << "the journal is removed";
      EXPECT_FALSE(memo.Modified());
      continue;
    }
    EXPECT_EQ(memo.Text(), c.journal);
    EXPECT_TRUE(memo.Modified());
    EXPECT_EQ(SendMessageA(memo.Handle(), EM_CANUNDO, 0, 0), 0) << "the undo step is empty";
    EXPECT_EQ(changes, 1);
    notes.Save();
    EXPECT_EQ(ReadFileBytes(kNotes), c.journal);
    std::vector<std::string> expected{kNotes};
    if (c.file) {
      expected.push_back("scrivlo.svl.bak");
      EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), c.file);
    }
    EXPECT_EQ(dir.Entries(), expected);
  }
}

TEST_F(NotesFileTest, AJournalThatCannotBeReadIsLeftAndTheFileLoadsAsBefore) {
  WriteFileBytes(kNotes, "notes");
  ASSERT_TRUE(CreateDirectoryA("scrivlo.svl.journal", nullptr));
  EXPECT_FALSE(notes_.RecoverJournal());
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "notes");
  EXPECT_FALSE(memo_.Modified());
  Type("more ");
  notes_.Save();
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.journal"}));
  EXPECT_EQ(ReadFileBytes(kNotes), "more notes");
}

// Another program changes the notes file after the memo took a journal: the next load
// gives the memo the file's text, as every load of a changed file does.
TEST_F(NotesFileTest, ALoadOfAChangedFileReplacesRecoveredNotes) {
  WriteFileBytes(kNotes, "notes");
  WriteFileBytes("scrivlo.svl.journal", "recovered");
  ASSERT_TRUE(notes_.RecoverJournal());
  WriteFileBytes(kNotes, "written elsewhere, longer");
  notes_.Load();
  EXPECT_EQ(memo_.Text(), "written elsewhere, longer");
  EXPECT_FALSE(memo_.Modified());
}

// Records the cursor that shows while the memo gives or takes its text.
std::vector<HCURSOR> cursorsSeen;
LRESULT CALLBACK RecordCursor(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "TestPrevProc"));
  if (message == WM_SETTEXT || message == WM_GETTEXT || message == EM_GETHANDLE)
    cursorsSeen.push_back(GetCursor());
  return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

TEST_F(NotesFileTest, TheWaitCursorShowsWhileTheTextGoesInOrOutOfTheMemo) {
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
  WriteFileBytes(kNotes, "notes on disk");
  SetCursor(arrow);
  cursorsSeen.clear();
  {
    SubclassedMemo recording(memo_, RecordCursor);
    notes_.Load();  // a new text: set
    notes_.Load();  // the same text: compared
    EXPECT_EQ(GetCursor(), arrow);
    Type("more ");
    notes_.Save();
    EXPECT_EQ(GetCursor(), arrow) << "the previous cursor is back";
  }
  EXPECT_GE(cursorsSeen.size(), 3u);
  for (HCURSOR seen : cursorsSeen) EXPECT_EQ(seen, wait);
}

}  // namespace
