// The notes window: the memo that holds the notes, its status bar, menu bar, the
// auto-save and the saved-mark timers. It decides when the notes file is read and
// written and when the settings are read and written.
#pragma once

#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "FindReplace.h"
#include "FormStorage.h"
#include "Forms.h"
#include "HotKey.h"
#include "Menus.h"
#include "NotesFile.h"
#include "StdCtrls.h"

#include <memory>

class TNotesSettings;

class TForm2 : public TForm {
 public:
  explicit TForm2(TComponent* owner);
  ~TForm2() override;

  TMemo* Memo1;
  TStatusBar* StatusBar1;
  TTimer* Timer1;  // removes the saved mark
  TTimer* Timer2;  // the auto-save tick
  TTimer* Timer3;  // writes the journal a moment after the last change
  TMainMenu* MainMenu1;
  TFormStorage* FormStorage1;  // the window's placement
  TFontDialog FontDialog1;
  TColorDialog ColorDialog1;
  TPrinterSetupDialog* PrinterSetupDialog1;
  TMenuItem *File1, *Save1, *AutoSave1, *EMailNotes1, *Print1, *PrinterSetup1, *Close1;
  TMenuItem *Edit1, *Undo1, *Cut1, *Copy1, *Paste1, *Clear1, *Font1, *BackgroundColour1,
      *SelectAll1;
  TMenuItem *Insert1, *TimeDate1, *Separator1, *LineSeparator1;
  TMenuItem *Help1, *TavrinOnTheWeb1, *MainPage1, *Developers1, *Products1, *Search1;
  TMenuItem *EMailTavrin1, *ReportABug1, *RequestAFeature1, *GeneralInformation1, *About1;
  TMenuItem *HotKey1, *Find1, *FindNext1, *FindPrevious1, *Replace1;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void FormActivate(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void Memo1Change(TObject* sender);
  void Save1Click(TObject* sender);
  void AutoSave1Click(TObject* sender);
  void EMailNotes1Click(TObject* sender);
  void Close1Click(TObject* sender);
  void Clear1Click(TObject* sender);
  void Timer1Timer(TObject* sender);
  void Timer2Timer(TObject* sender);
  void Timer3Timer(TObject* sender);
  void Undo1Click(TObject* sender);
  void Cut1Click(TObject* sender);
  void Copy1Click(TObject* sender);
  void Paste1Click(TObject* sender);
  void SelectAll1Click(TObject* sender);
  void Font1Click(TObject* sender);
  void BackgroundColour1Click(TObject* sender);
  void TimeDate1Click(TObject* sender);
  void Separator1Click(TObject* sender);
  void LineSeparator1Click(TObject* sender);
  void Print1Click(TObject* sender);
  void PrinterSetup1Click(TObject* sender);
  void About1Click(TObject* sender);
  void MainPage1Click(TObject* sender);
  void Developers1Click(TObject* sender);
  void Products1Click(TObject* sender);
  void Search1Click(TObject* sender);
  void ReportABug1Click(TObject* sender);
  void RequestAFeature1Click(TObject* sender);
  void GeneralInformation1Click(TObject* sender);
  void HotKey1Click(TObject* sender);
  void Find1Click(TObject* sender);
  void FindNext1Click(TObject* sender);
  void FindPrevious1Click(TObject* sender);
  void Replace1Click(TObject* sender);
  // Registers the global hot key of the settings (the default when the value cannot
  // be read or names no key); a key that another program holds is said once, in a
  // box, and the program goes on without it.
  void StartHotKey();
  // The hot key: shows the notes as a tray click does; while the notes window is in
  // front, closes it as Close does.
  void HotKeyPressed();
  // The hot key of the settings, whether or not it could be registered.
  const THotKey& ChosenHotKey() const { return chosenHotKey_; }
  // The auto-save switch.
  void NextStep();
  // The program is ending in order: modified notes are saved as the auto-save saves
  // them (with the errors of a save, raised), then the journal is removed.
  void SaveBeforeEnd();

  TNotesFile& NotesFile() { return notes_; }
  TFindReplace& FindReplace() { return findReplace_; }
  // How long after the last change, and at most after the first one, the journal is
  // written (shorter in tests; a pause of 0 keeps it off).
  void SetJournalDelays(unsigned pauseMs, unsigned capMs) {
    journalSchedule_ = TJournalSchedule(pauseMs, capMs);
  }

 protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyLook(TNotesSettings& settings);
  void ShowCharCount();
  void ScheduleJournal();
  void JournalWritten();
  void NotesSaved();

  TNotesFile notes_;
  TJournalSchedule journalSchedule_;
  TFindReplace findReplace_;
  std::unique_ptr<TGlobalHotKey> hotKey_;
  THotKey chosenHotKey_;
};

extern TForm2* Form2;

// The global never outlives its form.
inline TForm2::~TForm2() {
  if (Form2 == this) Form2 = nullptr;
}
