// The notes window on a real window, with real files, registry values and dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "Application.h"
#include "Handles.h"
#include "Settings.h"
#include "Startup.h"
#include "Unit2.h"
#include "WinTestSupport.h"

namespace {

// The names are relative, so the notes, the backup and the journal land in whatever directory is
// current, which dir_ sets for each test.
const char kNotes[] = "scrivlo.svl";
const char kBackup[] = "scrivlo.svl.bak";
const char kJournal[] = "scrivlo.svl.journal";
const char kRecoveredText[] =
    "Scrivlo recovered notes that were typed before it last ended unexpectedly. The earlier "
    "notes file is kept as scrivlo.svl.bak when these notes are saved.";

// The icon of a message box, from its icon control.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  // The type in the low style bits is a number, not a set of flags, so it is masked out and
  // compared whole. The class of the child is not asked for: a push button has 0 or 1 in these
  // bits, SS_ICON is 3.
  if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
    *reinterpret_cast<HICON*>(found) =
        reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
  // TRUE goes on to the next child, so the last icon control found would win; with none, the
  // caller's handle stays as it was set.
  return TRUE;
}

// A journal of no bytes counts as existing, which matters after a confirmed clear, whose journal
// is empty.
bool JournalExists() { return GetFileAttributesA(kJournal) != INVALID_FILE_ATTRIBUTES; }
const std::string kKey = "Software\\Tavrin Corp.\\Scrivlo\\v4.0";

// Each test runs the program in its own directory with an emptied registry tree. The order within
// a test matters: registry values go in before CreateForms, which reads them, and the notes file
// before ShowNotes, since the memo is loaded at the showing and not at creation. Form2 is the
// program's global, to be used only after CreateForms.
class Form2Test : public testing::Test {
 protected:
  // The tree is deleted here as well as in TearDown, because a run that was killed leaves its
  // values behind.
  void SetUp() override {
    DeleteKeyTree("Software\\Tavrin Corp.");
    RestartProgram();
  }
  void TearDown() override {
    // The application ends before the tree is deleted, so nothing it might store while ending is
    // left for the next test.
    app_.reset();
    DeleteKeyTree("Software\\Tavrin Corp.");
  }
  // A new run of the program, for the next case of a table.
  void RestartProgram() {
    // The reset comes first because a plain assignment would build the new TApplication while the
    // old one still exists.
    app_.reset();
    app_ = std::make_unique<TApplication>();
  }
  // The program's start-up with a stand-in main form and without the mail dialog.
  void CreateForms() { StartProgram(*app_, {.trayHost = false, .mailDialog = false}); }
  void ShowNotes() {
    Form2->Show();
    // Waiting for the foreground lets the activation, which loads the file once more, happen
    // before the test goes on. A failed ASSERT returns from this helper only; the calling test
    // continues.
    ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == Form2->Handle(); }));
  }
  std::string Panel(int index) {
    // SB_GETTEXTA is given no buffer size, so a panel text has to fit in 256 bytes with its
    // terminator.
    char text[256] = "";
    SendMessageA(Form2->StatusBar1->Handle(), SB_GETTEXTA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }
  void Type(const char* text) {
    // The text goes in at the caret, which is at the start after a load: "typed " into "notes"
    // gives "typed notes". TRUE makes the insertion undoable, which the test of the kept undo
    // relies on.
    SendMessageA(Form2->Memo1->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  void TypeKey(char key) {
    // The message is sent, not posted, so the memo has handled the key on return and the panels
    // can be checked at once. '\r' enters a line break of two characters.
    SendMessageA(Form2->Memo1->Handle(), WM_CHAR, static_cast<WPARAM>(key), 1);
  }
  // A journal due soon after a change, for the cases that wait for its tick.
  void QuickJournal() { Form2->SetJournalDelays(30, 300); }
  // Pumps until the journal's timer ticked at the due time and stopped.
  void JournalTick() {
    // A timer that was never started meets this condition at once, so the change to be journalled
    // has to come before the call.
    ASSERT_TRUE(PumpUntil([] { return !Form2->Timer3->Enabled(); }));
  }
  std::string StoredValue(const std::string& name) {
    RawValue value;
    if (!GetRawValue(kKey, name, value)) return "<none>";
    // The raw data of a string value includes its terminator, so "1\0" is cut to "1"; data without
    // a terminator is taken whole.
    return value.data.substr(0, value.data.find('\0'));
  }

  // Declared before app_, so it is made before SetUp runs and is destroyed after the application.
  TemporaryCurrentDirectory dir_;
  std::unique_ptr<TApplication> app_;
};

TEST_F(Form2Test, ShowingLoadsTheNotesAndTypingMarksThemModified) {
  WriteFileBytes(kNotes, "first\r\nsecond");
  CreateForms();
  // Creation alone neither counts the characters nor touches the file; both checks here come
  // before the first showing.
  EXPECT_EQ(Panel(0), "");
  EXPECT_EQ(ReadFileBytes(kNotes), "first\r\nsecond");
  ShowNotes();
  EXPECT_EQ(Form2->Memo1->Text(), "first\r\nsecond");
  // The line break counts as two characters: 5 + 2 + 6 = 13. The x makes 14 and the Enter key 16.
  EXPECT_EQ(Panel(0), "Chars: 13");
  EXPECT_EQ(Panel(1), "");
  EXPECT_EQ(Panel(2), "");

  TypeKey('x');
  EXPECT_EQ(Panel(0), "Chars: 14");
  EXPECT_EQ(Panel(1), "Modified");
  TypeKey('\r');
  EXPECT_EQ(Panel(0), "Chars: 16");

  // The window is centred on the screen at its first showing, at its design size.
  RECT r;
  GetWindowRect(Form2->Handle(), &r);
  // The tolerance of one pixel covers the halves lost in the integer divisions when a sum or a
  // screen size is odd.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  EXPECT_EQ(Form2->ClientWidth(), 400);
  EXPECT_EQ(Form2->ClientHeight(), 371);
  EXPECT_EQ(Form2->Memo1->Width(), 400);
  EXPECT_EQ(Form2->Memo1->Height(), 352);
}

TEST_F(Form2Test, SaveWritesTheNotesAndShowsTheSavedMarkUntilTheTimer) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  ShowNotes();
  Type("more ");
  ASSERT_EQ(Panel(1), "Modified");
  Form2->Save1->Click();
  EXPECT_EQ(ReadFileBytes(kNotes), "more notes");
  EXPECT_EQ(Panel(2), "Notes Saved");
  EXPECT_EQ(Panel(1), "");
  EXPECT_TRUE(Form2->Timer1->Enabled());
  // This flag is the edit control's own and differs from the "Modified" panel, which is already
  // empty here.
  EXPECT_TRUE(Form2->Memo1->Modified()) << "saving leaves the modified flag";
  EXPECT_EQ(Form2->Timer1->Interval(), 5000u);

  // Calls the tick's handler directly instead of waiting the five seconds.
  Form2->Timer1->Timer();
  EXPECT_EQ(Panel(2), "");
  EXPECT_FALSE(Form2->Timer1->Enabled());
}

TEST_F(Form2Test, TheAutoSaveTickSavesOnlyModifiedNotesAndDropsItsErrors) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  EXPECT_TRUE(Form2->Timer2->Enabled());
  EXPECT_EQ(Form2->Timer2->Interval(), 60000u);
  ShowNotes();
  // The file now differs from the memo, so a save by the tick would show as "notes" in the file.
  WriteFileBytes(kNotes, "changed elsewhere");
  Form2->Timer2->Timer();
  EXPECT_EQ(ReadFileBytes(kNotes), "changed elsewhere") << "unmodified notes are not saved";
  EXPECT_EQ(Panel(2), "");

  Type("typed ");
  Form2->Timer2->Timer();
  EXPECT_EQ(ReadFileBytes(kNotes), "typed notes");
  // The file no longer holds what was loaded, so the save moves its text to the backup before
  // writing the memo's.
  EXPECT_EQ(ReadFileBytes(kBackup), "changed elsewhere") << "the other program's text is kept";
  EXPECT_EQ(Panel(2), "Notes Saved; changed file kept as .bak");
  EXPECT_TRUE(Form2->Timer1->Enabled());

  // Saved and unchanged since: the next tick writes nothing, so a file changed
  // meanwhile by another program stays as it is.
  Form2->Timer1->Timer();
  WriteFileBytes(kNotes, "changed elsewhere again");
  Form2->Timer2->Timer();
  EXPECT_EQ(ReadFileBytes(kNotes), "changed elsewhere again");
  EXPECT_EQ(Panel(2), "");
  Type("again ");
  // A read-only file makes the save fail, while the memo has a change that the tick wants to save.
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  DialogAnswerer answerer(IDOK);
  Form2->Timer2->Timer();
  // Pumping gives a box that came up through a queued message the chance to be seen.
  PumpMessages();
  EXPECT_TRUE(answerer.Seen().empty()) << "the tick shows no error";
  EXPECT_EQ(Panel(2), "");
  EXPECT_EQ(Panel(1), "Modified");
  // Windows does not delete a read-only file, so the attribute must not outlast the test.
  SetFileAttributesA(kNotes, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Form2Test, TheAutoSaveSwitchDrivesTheTimerAndTheStoredValue) {
  CreateForms();
  ASSERT_TRUE(Form2->AutoSave1->Checked());
  Form2->AutoSave1->Click();
  EXPECT_FALSE(Form2->AutoSave1->Checked());
  EXPECT_FALSE(Form2->Timer2->Enabled());
  EXPECT_EQ(StoredValue("AutoSave"), "0");
  // With the switch off, NextStep turns it on again, and the timer and the stored value follow as
  // they do for a click.
  Form2->NextStep();
  EXPECT_TRUE(Form2->AutoSave1->Checked());
  EXPECT_TRUE(Form2->Timer2->Enabled());
  EXPECT_EQ(StoredValue("AutoSave"), "1");
}

TEST_F(Form2Test, CreationAppliesTheStoredLookAndAutoSave) {
  // The length is given because a string built from the literal alone would stop before the
  // terminator: 11 characters and the zero make 12. Numbers are stored as decimal text too, so the
  // colour 255 is red and 65280 (0x00FF00) is green.
  SetRawValue(kKey, "FName", REG_SZ, std::string("Courier New\0", 12));
  SetRawValue(kKey, "FSize", REG_SZ, std::string("12\0", 3));
  SetRawValue(kKey, "FColor", REG_SZ, std::string("255\0", 4));
  SetRawValue(kKey, "BColour", REG_SZ, std::string("65280\0", 6));
  SetRawValue(kKey, "AutoSave", REG_SZ, std::string("0\0", 2));
  CreateForms();
  EXPECT_EQ(Form2->Memo1->Font().Name(), "Courier New");
  EXPECT_EQ(Form2->Memo1->Font().Size(), 12);
  EXPECT_EQ(Form2->Memo1->Font().Color(), 255);
  EXPECT_EQ(Form2->Memo1->Color(), 65280);
  EXPECT_FALSE(Form2->AutoSave1->Checked());
  EXPECT_FALSE(Form2->Timer2->Enabled());
  // The control's maximum: 0x7FFFFFFE on Windows, all bits under Wine.
  EXPECT_GE(static_cast<DWORD>(SendMessageA(Form2->Memo1->Handle(), EM_GETLIMITTEXT, 0, 0)),
            0x7FFFFFFEu);
}

TEST_F(Form2Test, ASettingOfTheWrongTypeIsShownAndStopsTheRest) {
  SetRawValue(kKey, "FName", REG_SZ, std::string("Courier New\0", 12));
  // The number 12 as a little-endian DWORD, where the program expects text. FName is read before
  // it and is applied; what comes after it is not.
  SetRawValue(kKey, "FSize", REG_DWORD, std::string("\x0c\0\0\0", 4));
  SetRawValue(kKey, "AutoSave", REG_SZ, std::string("0\0", 2));
  DialogAnswerer answerer(IDOK);
  CreateForms();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
  // No full stop after a quote: it comes before "." in character order.
  EXPECT_EQ(answerer.Seen()[0].text, "Invalid data type for 'FSize'");
  EXPECT_EQ(Form2->Memo1->Font().Name(), "Courier New");
  EXPECT_EQ(Form2->Memo1->Font().Size(), 8);
  EXPECT_EQ(Form2->Memo1->Font().Color(), clBlack) << "the design colour stays";
  // The stored "0" was never reached, so the switch keeps its design state.
  EXPECT_TRUE(Form2->AutoSave1->Checked());
  EXPECT_TRUE(Form2->Timer2->Enabled());
}

TEST_F(Form2Test, ClearAsksAndOnlyOkEmptiesTheMemoForGood) {
  WriteFileBytes(kNotes, "old notes");
  CreateForms();
  ShowNotes();
  // Gives the memo a change that could be undone, so that the Undo after the clear has something
  // it might bring back.
  Type("x");
  {
    DialogAnswerer answerer(IDCANCEL);
    Form2->Clear1->Click();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Confirm");
    EXPECT_EQ(answerer.Seen()[0].text, "Are you sure you wish to delete all notes?");
  }
  // Cancel leaves both the stored text and the typed x.
  EXPECT_EQ(Form2->Memo1->Text(), "xold notes");
  {
    DialogAnswerer answerer(IDOK);
    Form2->Clear1->Click();
    EXPECT_EQ(answerer.Seen().size(), 1u);
  }
  EXPECT_EQ(Form2->Memo1->Text(), "");
  EXPECT_FALSE(Form2->Memo1->Modified());
  EXPECT_EQ(Panel(1), "Modified") << "no change notification after Clear";
  Form2->Undo1->Click();
  EXPECT_EQ(Form2->Memo1->Text(), "") << "Clear cannot be undone";
  EXPECT_EQ(ReadFileBytes(kNotes), "old notes") << "Clear leaves the file";

  Form2->Close1->Click();
  EXPECT_FALSE(Form2->Visible());
  // The close writes the emptied memo although its modified flag is false; SaveBeforeEnd, by
  // contrast, leaves the file alone after a clear.
  EXPECT_EQ(ReadFileBytes(kNotes), "");
  EXPECT_EQ(StoredValue("AutoSave"), "1");
}

TEST_F(Form2Test, ACloseThatCannotSaveShowsTheErrorAndKeepsTheWindowOpen) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  ShowNotes();
  Type("unsaved ");
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  {
    DialogAnswerer answerer(IDOK);
    // The send returns only after the close has been handled, the error box included, so the
    // results can be checked right after it.
    SendMessageA(Form2->Handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Cannot create file scrivlo.svl.");
  }
  EXPECT_TRUE(Form2->Visible());
  // Visible() is the form's own state and IsWindowVisible is that of Windows; a failed close must
  // change neither.
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
  SetFileAttributesA(kNotes, FILE_ATTRIBUTE_NORMAL);
  Form2->Close1->Click();
  EXPECT_FALSE(Form2->Visible());
  EXPECT_EQ(ReadFileBytes(kNotes), "unsaved notes");
}

// A value that cannot be read is shown at every close, as at creation, but the close
// still saves the notes and hides the window.
TEST_F(Form2Test, ASettingOfTheWrongTypeIsShownAtTheCloseWhichStillSavesAndHides) {
  const char* values[] = {"FName", "FSize", "FColor", "BColour"};
  for (const char* name : values) {
    SCOPED_TRACE(name);
    // The close of the round before stored its settings, so the tree is emptied to leave just one
    // bad value per round.
    DeleteKeyTree("Software\\Tavrin Corp.");
    SetRawValue(kKey, name, REG_DWORD, std::string("\x05\0\0\0", 4));
    WriteFileBytes(kNotes, "notes");
    // One answerer lives through the whole round, so entry 0 is the box at creation and entry 1
    // the one at the close.
    DialogAnswerer answerer(IDOK);
    CreateForms();
    ShowNotes();
    Type("typed ");
    SendMessageA(Form2->Handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(answerer.Seen().size(), 2u) << "at creation and at the close";
    EXPECT_EQ(answerer.Seen()[1].text, "Invalid data type for '" + std::string(name) + "'");
    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(IsWindowVisible(Form2->Handle()));
    EXPECT_EQ(ReadFileBytes(kNotes), "typed notes");
    EXPECT_EQ(StoredValue("AutoSave"), "1") << "the later steps of the close ran";
    RestartProgram();
  }
}

TEST_F(Form2Test, ACloseWithABadSettingAndAFailedSaveShowsBothAndStaysOpen) {
  SetRawValue(kKey, "FName", REG_DWORD, std::string("\x05\0\0\0", 4));
  WriteFileBytes(kNotes, "notes");
  DialogAnswerer answerer(IDOK);
  CreateForms();
  ShowNotes();
  Type("typed ");
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  SendMessageA(Form2->Handle(), WM_CLOSE, 0, 0);
  // Cleared before the assertions, since a failed ASSERT returns at once and would leave the file
  // read-only.
  SetFileAttributesA(kNotes, FILE_ATTRIBUTE_NORMAL);
  // The boxes come in order: the setting at creation, the same setting at the close, then the
  // failed save. The setting's error does not keep the save from being tried.
  ASSERT_EQ(answerer.Seen().size(), 3u);
  EXPECT_EQ(answerer.Seen()[1].text, "Invalid data type for 'FName'");
  EXPECT_EQ(answerer.Seen()[2].text, "Cannot create file scrivlo.svl.");
  EXPECT_TRUE(Form2->Visible());
  EXPECT_EQ(ReadFileBytes(kNotes), "notes");
}

// The save at the program's end: only modified notes, with the errors of a save.
TEST_F(Form2Test, TheSaveBeforeTheEndWritesOnlyModifiedNotes) {
  // `show` loads the notes and `type` then changes them. No case types without showing, as the
  // memo would hold no stored notes.
  struct Case {
    const char* name;
    bool show, type;
    const char* expected;
  };
  const Case cases[] = {
      {"never shown", false, false, "changed elsewhere"},
      {"shown, not modified", true, false, "changed elsewhere"},
      {"shown and typed in: the changed file kept", true, true, "typed stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(kNotes, "stored");
    CreateForms();
    if (c.show) ShowNotes();
    if (c.type) Type("typed ");
    // Written after the load, so a save of unmodified notes would put "stored" back and be
    // noticed.
    WriteFileBytes(kNotes, "changed elsewhere");
    Form2->SaveBeforeEnd();
    EXPECT_EQ(ReadFileBytes(kNotes), c.expected);
    if (c.type) {
      EXPECT_EQ(ReadFileBytes(kBackup), "changed elsewhere");
      // Removed so that the check of the directory's entries is the same for each case.
      DeleteFileA(kBackup);
    }
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{kNotes}) << "nothing else beside the notes";
    RestartProgram();
  }

  WriteFileBytes(kNotes, "stored");
  CreateForms();
  ShowNotes();
  Type("more ");
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  // This save throws to its caller and shows no box. The exception's text has no full stop, unlike
  // the text in the box of a failed close.
  try {
    Form2->SaveBeforeEnd();
    ADD_FAILURE() << "a read-only notes file was written";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file scrivlo.svl");
  }
  SetFileAttributesA(kNotes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFileBytes(kNotes), "stored");
}

TEST_F(Form2Test, SavesBeforeTheFirstShowingKeepTheStoredNotes) {
  WriteFileBytes(kNotes, "stored notes");
  CreateForms();
  // The memo is still empty because nothing was loaded; writing it would wipe the stored notes.
  Form2->Save1->Click();  // as the tray's Save Notes
  EXPECT_EQ(ReadFileBytes(kNotes), "stored notes");

  // A purge confirmed before the first showing is the user's choice: it is saved.
  DialogAnswerer answerer(IDOK);
  Form2->Clear1->Click();
  Form2->Save1->Click();
  EXPECT_EQ(ReadFileBytes(kNotes), "");
}

TEST_F(Form2Test, AWindowWhoseFirstLoadFailedClosesAndKeepsWhatWasTyped) {
  WriteFileBytes(kNotes, "stored notes");
  CreateForms();
  {
    FileHeldByOtherProcess holder(kNotes);
    DialogAnswerer answerer(IDOK);
    ShowNotes();
    // The number of boxes is left open, because the activation after the showing tries the load
    // again.
    ASSERT_FALSE(answerer.Seen().empty());
    EXPECT_EQ(answerer.Seen()[0].text, "Cannot open file scrivlo.svl.");
    Form2->Close1->Click();  // nothing typed: the close needs no file
    EXPECT_FALSE(Form2->Visible());
    ShowNotes();
    // The load failed, so the memo holds just this text. The close saves it alone and the stored
    // notes survive in the backup.
    Type("typed while held");
  }
  Form2->Close1->Click();
  EXPECT_FALSE(Form2->Visible());
  EXPECT_EQ(ReadFileBytes(kNotes), "typed while held");
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "stored notes");
}

TEST_F(Form2Test, CloseAndShowAgainKeepsCaretAndUndo) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  ShowNotes();
  Type("typed ");
  Form2->Close1->Click();
  ASSERT_FALSE(Form2->Visible());
  ShowNotes();
  EXPECT_EQ(Panel(1), "");
  // The file still holds what the close saved, so the showing leaves the memo, its undo and its
  // caret alone.
  EXPECT_TRUE(SendMessageA(Form2->Memo1->Handle(), EM_CANUNDO, 0, 0));
  DWORD start = 0, end = 0;
  SendMessageA(Form2->Memo1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  // Six characters, "typed ", stand before the caret.
  EXPECT_EQ(start, 6u);

  // Changed by another program while hidden: the next showing brings the file's text.
  Form2->Close1->Click();
  WriteFileBytes(kNotes, "edited elsewhere");
  ShowNotes();
  EXPECT_EQ(Form2->Memo1->Text(), "edited elsewhere");
  EXPECT_FALSE(SendMessageA(Form2->Memo1->Handle(), EM_CANUNDO, 0, 0));
}

TEST_F(Form2Test, TheJournalIsWrittenAfterAPauseAndWhileKeysKeepComingAfterTheCap) {
  const unsigned pause = 300, cap = 1200;
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  Form2->SetJournalDelays(pause, cap);
  ShowNotes();
  EXPECT_FALSE(Form2->Timer3->Enabled()) << "a load is no change of the user's";
  // Puts the caret after the five letters of "notes", so the key gives "notesa".
  SendMessageA(Form2->Memo1->Handle(), EM_SETSEL, 5, 5);
  TypeKey('a');
  EXPECT_TRUE(Form2->Timer3->Enabled());
  EXPECT_EQ(Form2->Timer3->Interval(), pause);
  EXPECT_FALSE(JournalExists()) << "nothing is written on the key path";
  // The handler is called right after the key, long before the 300 ms are over: it has to check
  // the time itself and not rely on being called when due.
  Form2->Timer3->Timer();
  EXPECT_FALSE(JournalExists()) << "a tick before the pause is over writes nothing";
  EXPECT_TRUE(Form2->Timer3->Enabled());
  ASSERT_TRUE(PumpUntil(JournalExists));
  EXPECT_EQ(ReadFileBytes(kJournal), "notesa");
  EXPECT_FALSE(Form2->Timer3->Enabled());

  // Keys every 10 ms, far faster than the pause: no journal until the cap, then one
  // that holds a text the memo held.
  ASSERT_TRUE(DeleteFileA(kJournal));
  std::vector<std::string> texts;
  const DWORD start = GetTickCount();
  // The limit of ten caps, 12 seconds, ends the loop if no journal comes. The unsigned difference
  // stays right when the tick count wraps.
  while (!JournalExists() && GetTickCount() - start < 10 * cap) {
    TypeKey('b');
    // The timer's tick is handled only while messages are pumped, so the text is noted before the
    // pump and the list already holds whatever a tick writes.
    texts.push_back(Form2->Memo1->Text());
    PumpUntil(JournalExists, 10);
  }
  const DWORD took = GetTickCount() - start;
  ASSERT_TRUE(JournalExists()) << "no journal after " << took << " ms of keys";
  // GetTickCount advances in steps of about 10 to 16 ms, so 50 ms are allowed for.
  EXPECT_GE(took + 50, cap) << "the journal came before the cap while keys kept coming";
  EXPECT_NE(std::find(texts.begin(), texts.end(), ReadFileBytes(kJournal)), texts.end());
  EXPECT_GT(texts.size(), 2u);
}

// Every save removes the journal, and a change already journalled writes no other
// one after it: Save, Close, the auto-save and the program's end leave no journal.
TEST_F(Form2Test, EverySaveAndOrderlyEndLeavesNoJournal) {
  // The lambdas look Form2 up when they run, so each round acts on the form of its own program
  // run.
  const std::pair<const char*, std::function<void()>> ends[] = {
      {"Save", [] { Form2->Save1->Click(); }},
      {"Close", [] { Form2->Close1->Click(); }},
      {"auto-save", [] { Form2->Timer2->Timer(); }},
      {"end", [] { Form2->SaveBeforeEnd(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    WriteFileBytes(kNotes, "notes");
    CreateForms();
    QuickJournal();
    ShowNotes();
    TypeKey('x');
    JournalTick();
    ASSERT_EQ(ReadFileBytes(kJournal), "xnotes");
    // Leaves a change waiting for its tick, so the end has both a written journal and a running
    // timer to deal with.
    TypeKey('y');
    ASSERT_TRUE(Form2->Timer3->Enabled());
    end();
    EXPECT_FALSE(JournalExists());
    EXPECT_FALSE(Form2->Timer3->Enabled()) << "the save holds that change";
    EXPECT_EQ(ReadFileBytes(kNotes), "xynotes");
    // The key is sent straight to the memo, so it arrives even after the close has hidden the
    // window.
    TypeKey('z');
    EXPECT_TRUE(Form2->Timer3->Enabled()) << "a later change is journalled again";
    RestartProgram();
  }
}

TEST_F(Form2Test, AConfirmedClearIsJournalledAndTheEndLeavesTheFileAsTheAutoSaveWould) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  QuickJournal();
  ShowNotes();
  {
    DialogAnswerer answerer(IDOK);
    Form2->Clear1->Click();
  }
  ASSERT_TRUE(Form2->Timer3->Enabled());
  JournalTick();
  // The journal holds the memo as it is, here no text at all.
  EXPECT_EQ(ReadFileBytes(kJournal), "");
  // The purge is not saved at the end, as the auto-save does not save it; the end is
  // orderly, so nothing is recovered at the next start.
  Form2->SaveBeforeEnd();
  EXPECT_EQ(ReadFileBytes(kNotes), "notes");
  EXPECT_FALSE(JournalExists());
}

TEST_F(Form2Test, AFailedSaveAtTheEndKeepsTheJournal) {
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  QuickJournal();
  ShowNotes();
  TypeKey('x');
  JournalTick();
  ASSERT_EQ(ReadFileBytes(kJournal), "xnotes");
  // Held until the test returns, so the notes file cannot be written while SaveBeforeEnd runs.
  FileHeldByOtherProcess holder(kNotes);
  EXPECT_THROW(Form2->SaveBeforeEnd(), EFCreateError);
  EXPECT_EQ(ReadFileBytes(kJournal), "xnotes") << "the typing is nowhere else on the disk";
}

// The file's last write a second before the journal's, as after typing that followed
// the last save.
void WrittenBefore(const char* file, const char* later) {
  FILETIME time{};
  const UniqueFile journal(CreateFileA(later, FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(journal && GetFileTime(journal.get(), nullptr, nullptr, &time));
  // A FILETIME is two 32-bit halves; joined into one 64-bit number, the subtraction borrows across
  // them.
  ULARGE_INTEGER earlier{{time.dwLowDateTime, time.dwHighDateTime}};
  // File times count in 100 ns, so ten million of them are one second.
  earlier.QuadPart -= 10000000;
  time = {earlier.LowPart, earlier.HighPart};
  const UniqueFile notes(CreateFileA(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  // Sets the last write time alone; a null pointer leaves the creation and access times as they
  // are.
  ASSERT_TRUE(notes && SetFileTime(notes.get(), nullptr, nullptr, &time));
}

TEST_F(Form2Test, AJournalAtTheFirstShowingIsRecoveredWithOneBox) {
  WriteFileBytes(kNotes, "old notes");
  WriteFileBytes(kJournal, "old notes, typed before the crash");
  WrittenBefore(kNotes, kJournal);
  CreateForms();
  {
    DialogAnswerer answerer(IDOK);
    HICON icon = nullptr;
    // The icon is looked up while the box is open, since its handle cannot be asked for once the
    // box is gone.
    answerer.SetPreparation(
        [&](HWND box) { EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon)); });
    ShowNotes();
    // LoadIcon gives a shared handle for a system icon, so comparing handles is enough.
    EXPECT_EQ(icon, LoadIcon(nullptr, IDI_INFORMATION));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    // The window class of standard dialogs, message boxes among them.
    EXPECT_EQ(answerer.Seen()[0].className, "#32770");
    EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
    EXPECT_EQ(answerer.Seen()[0].text, kRecoveredText);
  }
  // The activation after the showing loaded the file again, and left the memo.
  EXPECT_EQ(Form2->Memo1->Text(), "old notes, typed before the crash");
  EXPECT_TRUE(Form2->Memo1->Modified());
  EXPECT_FALSE(SendMessageA(Form2->Memo1->Handle(), EM_CANUNDO, 0, 0));
  EXPECT_EQ(Panel(0), "Chars: 33");
  EXPECT_EQ(Panel(1), "Modified") << "recovered notes are marked as modified";

  Form2->Save1->Click();
  EXPECT_EQ(ReadFileBytes(kNotes), "old notes, typed before the crash");
  EXPECT_EQ(ReadFileBytes("scrivlo.svl.bak"), "old notes");
  // The save removed the journal, leaving just the notes and the backup.
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{kNotes, "scrivlo.svl.bak"}));

  // Only the first showing of a run recovers.
  Form2->Close1->Click();
  // A journal that appears in the middle of a run must bring neither a box nor its text into the
  // memo.
  WriteFileBytes(kJournal, "not of this run");
  DialogAnswerer answerer(IDOK);
  ShowNotes();
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_EQ(Form2->Memo1->Text(), "old notes, typed before the crash");
}

TEST_F(Form2Test, AFullDiskStopsTheJournalWithoutABoxAndTheCloseSavesOnceThereIsRoom) {
  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  if (!smallFs || !*smallFs)
    GTEST_SKIP() << "no small file system (the harness mounts one when run as root)";
  // Becomes the current directory in place of dir_, so the relative names now land on the small
  // file system.
  TemporaryCurrentDirectory small(smallFs);
  WriteFileBytes(kNotes, "notes");
  CreateForms();
  QuickJournal();
  ShowNotes();
  // Filled only after the notes are loaded and shown, so the journal is the first write to find no
  // room.
  FillTheDisk();
  std::string typed;
  while (typed.size() < 100000) typed += std::string(58, 't') + "\r\n";
  // 1667 lines of 60 bytes, 100020 in all, so the journal needs far more room than a few spare
  // bytes.
  Type(typed.c_str());
  DialogAnswerer answerer(IDOK);
  JournalTick();
  PumpMessages();
  EXPECT_TRUE(answerer.Seen().empty());
  // The failed write leaves no partial journal behind.
  EXPECT_EQ(small.Entries(), (std::vector<std::string>{"filler", kNotes}));
  ASSERT_TRUE(DeleteFileA("filler"));
  Form2->Close1->Click();
  EXPECT_TRUE(answerer.Seen().empty());
  // The failed journal cost no text: the memo still held everything, and the close writes it once
  // the filler is gone.
  EXPECT_EQ(ReadFileBytes(kNotes), typed + "notes");
  EXPECT_EQ(small.Entries(), std::vector<std::string>{kNotes});
}

}  // namespace
