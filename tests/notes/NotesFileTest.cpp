// The notes file with a real memo, real files and a real second process.
#include <gtest/gtest.h>

#include <cstdlib>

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
  void Select(int start, int end) { SendMessageA(memo_.Handle(), EM_SETSEL, start, end); }
  std::pair<DWORD, DWORD> Selection() {
    DWORD start = 0, end = 0;
    SendMessageA(memo_.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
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

TEST_F(NotesFileTest, NotesNeverLoadedAreNotWrittenOverTheFile) {
  WriteFileBytes(kNotes, "stored notes");
  // The memo is still empty: the save reads the notes first and writes them back.
  notes_.Save();
  EXPECT_EQ(memo_.Text(), "stored notes");
  EXPECT_EQ(ReadFileBytes(kNotes), "stored notes");
}

TEST_F(NotesFileTest, ASaveBeforeAnyLoadStopsWhenTheFileCannotBeRead) {
  WriteFileBytes(kNotes, "stored notes");
  {
    FileHeldByOtherProcess holder(kNotes);
    ExpectError<EFOpenError>(&TNotesFile::Save, "Cannot open file scrivlo.svl");
  }
  EXPECT_EQ(ReadFileBytes(kNotes), "stored notes");
  EXPECT_EQ(memo_.Text(), "");

  // Notes the user cleared on purpose are written.
  notes_.MemoTextReplacedByUser();
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "");
}

// A memo whose control has no room for new text, as a full edit control answers.
LRESULT CALLBACK RefuseSetText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, "TestPrevProc"));
  if (message == WM_SETTEXT) return FALSE;
  return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

TEST_F(NotesFileTest, TextTheMemoRefusesIsReportedAndTheFileKeptAsBackup) {
  WriteFileBytes(kNotes, "notes too large for the memo");
  const HWND edit = memo_.Handle();
  SetPropA(edit, "TestPrevProc",
           reinterpret_cast<HANDLE>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RefuseSetText))));
  ExpectError<EInvalidOperation>(&TNotesFile::Load, "Text exceeds memo capacity");
  EXPECT_EQ(changes_, 0);
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropA(edit, "TestPrevProc")));
  RemovePropA(edit, "TestPrevProc");

  Type("typed meanwhile");
  notes_.MemoTextReplacedByUser();
  notes_.Save();
  EXPECT_EQ(ReadFileBytes(kNotes), "typed meanwhile");
  EXPECT_EQ(ReadFileBytes(notes_.BackupName()), "notes too large for the memo");
}

TEST_F(NotesFileTest, AFullDiskLeavesThePreviousFileWhole) {
  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  if (!smallFs || !*smallFs) GTEST_SKIP() << "no small file system (the harness mounts one when run as root)";
  TemporaryCurrentDirectory small(smallFs);
  const std::string previous(20000, 'p');
  WriteFileBytes(kNotes, previous);
  // Fill the file system to a few kilobytes below the top.
  HANDLE filler = CreateFileA("filler", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(filler, INVALID_HANDLE_VALUE);
  const std::string block(4096, 'f');
  DWORD written = 0;
  while (WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
         written == block.size()) {
  }
  CloseHandle(filler);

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
  EXPECT_EQ(ReadFileBytes(kNotes), previous);
  EXPECT_EQ(small.Entries(), (std::vector<std::string>{"filler", kNotes}));
}

}  // namespace
