#include "Unit2.h"

#include "Application.h"
#include "Dialogs.h"
#include "FormPrinting.h"
#include "Links.h"
#include "Settings.h"
#include "Stamps.h"
#include "Unit3.h"
#include "smtpmain.h"

TForm2* Form2 = nullptr;

namespace {

const std::string kSavedMark = "Notes Saved";
const char kModifiedMark[] = "Modified";
const char kRecovered[] =
    "Scrivlo recovered notes that were typed before it last ended unexpectedly. The earlier "
    "notes file is kept as scrivlo.svl.bak when these notes are saved.";

}  // namespace

TForm2::TForm2(TComponent* owner)
    : TForm(owner), notes_(*(Memo1 = new TMemo(this))), findReplace_(*this, *Memo1) {
  SetName("Form2");
  SetCaption("Scrivlo 4.0");
  SetClientSize(400, 371);
  SetPosition(TPosition::poScreenCenter);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);
  Icon().LoadFromResourceName("MAINICON");

  Memo1->SetName("Memo1");
  Memo1->SetParent(this);
  Memo1->SetBounds(0, 0, 400, 352);
  Memo1->SetAlign(TAlign::alClient);
  Memo1->SetTabOrder(0);
  Memo1->Font().SetName("Arial");
  Memo1->Font().SetSize(8);
  Memo1->Font().SetColor(clBlack);
  Memo1->Font().SetCharset(ANSI_CHARSET);
  // What Find selects stays in sight while its dialog has the keyboard.
  Memo1->SetHideSelection(false);
  Memo1->OnChange = [this](TObject* s) { Memo1Change(s); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetName("StatusBar1");
  StatusBar1->SetParent(this);
  StatusBar1->SetBounds(0, 352, 400, 19);
  StatusBar1->SetSizeGrip(true);
  StatusBar1->AddPanel(100);
  StatusBar1->AddPanel(80);
  StatusBar1->AddPanel(50);

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(5000);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  Timer2 = new TTimer(this);
  Timer2->SetName("Timer2");
  Timer2->SetInterval(60000);
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };

  Timer3 = new TTimer(this);
  Timer3->SetName("Timer3");
  Timer3->SetEnabled(false);
  Timer3->SetInterval(TJournalSchedule::kPauseMs);
  Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
  notes_.OnSaved = [this] { NotesSaved(); };

  MainMenu1 = new TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  TMenuItem& bar = MainMenu1->Items();
  File1 = AddMenuItem(this, bar, "File1", "&File");
  Save1 = AddMenuItem(this, *File1, "Save1", "&Save", 0, &TForm2::Save1Click);
  AutoSave1 = AddMenuItem(this, *File1, "AutoSave1", "&Auto-Save", 0, &TForm2::AutoSave1Click);
  AutoSave1->SetChecked(true);
  AddMenuItem(this, *File1, "N1", "-");
  EMailNotes1 =
      AddMenuItem(this, *File1, "EMailNotes1", "&E. Mail Notes", 0, &TForm2::EMailNotes1Click);
  AddMenuItem(this, *File1, "N2", "-");
  Print1 = AddMenuItem(this, *File1, "Print1", "&Print", 0, &TForm2::Print1Click);
  PrinterSetup1 =
      AddMenuItem(this, *File1, "PrinterSetup1", "Printer &Setup", 0, &TForm2::PrinterSetup1Click);
  AddMenuItem(this, *File1, "N3", "-");
  Close1 = AddMenuItem(this, *File1, "Close1", "&Close", 0, &TForm2::Close1Click);
  AddMenuItem(this, *File1, "N9", "-");
  HotKey1 = AddMenuItem(this, *File1, "HotKey1", "&Hot Key...", 0, &TForm2::HotKey1Click);

  Edit1 = AddMenuItem(this, bar, "Edit1", "&Edit");
  Undo1 = AddMenuItem(this, *Edit1, "Undo1", "&Undo", ShortCut('Z', scCtrl), &TForm2::Undo1Click);
  AddMenuItem(this, *Edit1, "N4", "-");
  Cut1 = AddMenuItem(this, *Edit1, "Cut1", "Cu&t", ShortCut('X', scCtrl), &TForm2::Cut1Click);
  Copy1 = AddMenuItem(this, *Edit1, "Copy1", "&Copy", ShortCut('C', scCtrl), &TForm2::Copy1Click);
  Paste1 =
      AddMenuItem(this, *Edit1, "Paste1", "&Paste", ShortCut('V', scCtrl), &TForm2::Paste1Click);
  Clear1 =
      AddMenuItem(this, *Edit1, "Clear1", "&Clear", ShortCut('P', scCtrl), &TForm2::Clear1Click);
  AddMenuItem(this, *Edit1, "N5", "-");
  Font1 = AddMenuItem(this, *Edit1, "Font1", "&Font", 0, &TForm2::Font1Click);
  BackgroundColour1 = AddMenuItem(this, *Edit1, "BackgroundColour1", "&Background", 0,
                                  &TForm2::BackgroundColour1Click);
  AddMenuItem(this, *Edit1, "N6", "-");
  SelectAll1 = AddMenuItem(this, *Edit1, "SelectAll1", "&Select All", ShortCut('A', scCtrl),
                           &TForm2::SelectAll1Click);
  AddMenuItem(this, *Edit1, "N10", "-");
  Find1 =
      AddMenuItem(this, *Edit1, "Find1", "&Find...", ShortCut('F', scCtrl), &TForm2::Find1Click);
  FindNext1 = AddMenuItem(this, *Edit1, "FindNext1", "Find &Next", ShortCut(VK_F3, 0),
                          &TForm2::FindNext1Click);
  FindPrevious1 = AddMenuItem(this, *Edit1, "FindPrevious1", "Find Pre&vious",
                              ShortCut(VK_F3, scShift), &TForm2::FindPrevious1Click);
  Replace1 = AddMenuItem(this, *Edit1, "Replace1", "&Replace...", ShortCut('H', scCtrl),
                         &TForm2::Replace1Click);

  Insert1 = AddMenuItem(this, bar, "Insert1", "&Insert");
  TimeDate1 = AddMenuItem(this, *Insert1, "TimeDate1", "&Time/Date", ShortCut(VK_F5, 0),
                          &TForm2::TimeDate1Click);
  Separator1 = AddMenuItem(this, *Insert1, "Separator1", "&Date Separator", ShortCut(VK_F6, scCtrl),
                           &TForm2::Separator1Click);
  LineSeparator1 = AddMenuItem(this, *Insert1, "LineSeparator1", "&Line Separator",
                               ShortCut(VK_F6, 0), &TForm2::LineSeparator1Click);

  Help1 = AddMenuItem(this, bar, "Help1", "&Help");
  TavrinOnTheWeb1 = AddMenuItem(this, *Help1, "TavrinOnTheWeb1", "Tavrin On The &Web");
  MainPage1 =
      AddMenuItem(this, *TavrinOnTheWeb1, "MainPage1", "&Main Page", 0, &TForm2::MainPage1Click);
  Developers1 = AddMenuItem(this, *TavrinOnTheWeb1, "Developers1", "&Developers", 0,
                            &TForm2::Developers1Click);
  Products1 =
      AddMenuItem(this, *TavrinOnTheWeb1, "Products1", "&Products", 0, &TForm2::Products1Click);
  AddMenuItem(this, *TavrinOnTheWeb1, "N7", "-");
  Search1 = AddMenuItem(this, *TavrinOnTheWeb1, "Search1", "&Search", 0, &TForm2::Search1Click);
  EMailTavrin1 = AddMenuItem(this, *Help1, "EMailTavrin1", "&E.Mail Tavrin");
  ReportABug1 = AddMenuItem(this, *EMailTavrin1, "ReportABug1", "Report A &Bug", 0,
                            &TForm2::ReportABug1Click);
  RequestAFeature1 = AddMenuItem(this, *EMailTavrin1, "RequestAFeature1", "Request A &Feature", 0,
                                 &TForm2::RequestAFeature1Click);
  GeneralInformation1 = AddMenuItem(this, *EMailTavrin1, "GeneralInformation1",
                                    "General &Information", 0, &TForm2::GeneralInformation1Click);
  AddMenuItem(this, *Help1, "N8", "-");
  About1 = AddMenuItem(this, *Help1, "About1", "&About Scrivlo", 0, &TForm2::About1Click);
  SetMenu(MainMenu1);

  FormStorage1 = new TFormStorage(this);
  FormStorage1->SetName("FormStorage1");
  FormStorage1->SetIniFileName("software\\Tavrin Corp.\\Scrivlo");
  FormStorage1->SetIniSection("v4.0");
  PrinterSetupDialog1 = new TPrinterSetupDialog(this);
  PrinterSetupDialog1->SetName("PrinterSetupDialog1");

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDeactivate = [this](TObject* s) { FormDeactivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  // The Find and Replace dialogs go with the notes window.
  OnHide = [this](TObject*) { findReplace_.CloseDialog(); };
  // Loaded: the placement store chains itself into the window's events.
  FormStorage1->Attach();
}

// The memo's font and background from the settings, value by value: a value that
// cannot be read stops the rest.
void TForm2::ApplyLook(TNotesSettings& settings) {
  Memo1->Font().SetName(settings.FontName());
  Memo1->Font().SetSize(settings.FontSize());
  Memo1->Font().SetColor(settings.FontColor());
  Memo1->SetColor(settings.BackColour());
}

void TForm2::FormCreate(TObject*) {
  Memo1->SetMaxLength(0);
  TNotesSettings settings;
  ApplyLook(settings);
  const bool autoSave = settings.AutoSave();
  AutoSave1->SetChecked(autoSave);
  Timer2->SetEnabled(autoSave);
}

void TForm2::ShowCharCount() {
  StatusBar1->Panel(0).SetText("Chars: " + IntToStr(Memo1->GetTextLen()));
}

void TForm2::FormShow(TObject*) {
  // A journal at the first showing is what the last run typed and did not save.
  const bool recovered = !ShownBefore() && notes_.RecoverJournal();
  if (recovered) Application->ShowMessageBox(kRecovered, MB_OK | MB_ICONINFORMATION);
  if (notes_.Exists()) notes_.Load();
  ShowCharCount();
  // Recovered notes are modified notes, marked as after any change.
  StatusBar1->Panel(1).SetText(recovered ? kModifiedMark : "");
}

void TForm2::FormActivate(TObject*) {
  if (notes_.Exists()) notes_.Load();
}

void TForm2::FormDeactivate(TObject*) { notes_.Save(); }

// A setting that cannot be read or written is shown but never keeps the notes from
// being saved: only a failed save keeps the window open.
void TForm2::FormClose(TObject*, TCloseAction&) {
  TNotesSettings settings;
  Guarded([&] { ApplyLook(settings); });
  Guarded([&] { settings.WriteAutoSave(AutoSave1->Checked()); });
  notes_.Save();
}

void TForm2::SaveBeforeEnd() {
  if (Memo1->Modified() && !notes_.SavedUnchanged()) notes_.Save();
  // The end is orderly: what the memo holds and the file does not (a purge, which the
  // auto-save does not save either) is not recovered at the next start. A failed save
  // has left before this and keeps the journal.
  Timer3->SetEnabled(false);
  notes_.Journal().Remove();
}

void TForm2::Memo1Change(TObject*) {
  notes_.TextChanged();
  ShowCharCount();
  if (Memo1->Modified()) StatusBar1->Panel(1).SetText(kModifiedMark);
  ScheduleJournal();
}

// A change only moves the journal's due time: the timer, started by the first change
// that the journal does not hold, looks at the time when it ticks. Nothing is written
// on the key path, and a key costs no timer call.
void TForm2::ScheduleJournal() {
  if (!journalSchedule_.On() || !notes_.ChangedByUser()) return;
  const unsigned delay = journalSchedule_.Changed(GetTickCount());
  if (Timer3->Enabled()) return;
  Timer3->SetInterval(delay);
  Timer3->SetEnabled(true);
}

void TForm2::JournalWritten() {
  Timer3->SetEnabled(false);
  journalSchedule_.Written();
}

// What a save has to tell (a changed file kept as the backup, a journal left behind)
// shows after every save, also one of a close or a deactivation.
void TForm2::NotesSaved() {
  JournalWritten();
  if (notes_.SaveNotice().empty()) return;
  StatusBar1->Panel(2).SetText(kSavedMark + notes_.SaveNotice());
  Timer1->SetEnabled(true);
}

// A tick before the due time (later changes moved it) waits for the rest. A failed
// write shows nothing and leaves the previous journal; the next change tries again.
void TForm2::Timer3Timer(TObject*) {
  if (const unsigned left = journalSchedule_.Left(GetTickCount())) {
    Timer3->SetInterval(left);
    return;
  }
  JournalWritten();
  if (notes_.ChangedByUser()) notes_.WriteJournal();
}

void TForm2::Save1Click(TObject*) {
  notes_.Save();
  StatusBar1->Panel(2).SetText(kSavedMark + notes_.SaveNotice());
  StatusBar1->Panel(1).SetText("");
  Timer1->SetEnabled(true);
}

void TForm2::Timer1Timer(TObject*) {
  try {
    StatusBar1->Panel(2).SetText("");
  } catch (...) {
    Timer1->SetEnabled(false);
    throw;
  }
  Timer1->SetEnabled(false);
}

// Notes that this save wrote and that nobody changed since are not written again: a
// file that another program changed meanwhile stays as it is.
void TForm2::Timer2Timer(TObject*) {
  if (!Memo1->Modified() || notes_.SavedUnchanged()) return;
  try {
    notes_.Save();
    StatusBar1->Panel(2).SetText(kSavedMark + notes_.SaveNotice());
    StatusBar1->Panel(1).SetText("");
    Timer1->SetEnabled(true);
  } catch (const std::exception&) {
    // The auto-save stays quiet; the next tick tries again.
  }
}

void TForm2::AutoSave1Click(TObject*) { NextStep(); }

void TForm2::NextStep() {
  if (AutoSave1->Checked()) {
    Timer2->SetEnabled(false);
    AutoSave1->SetChecked(false);
    TNotesSettings().WriteAutoSave(false);
  } else {
    Timer2->SetEnabled(true);
    AutoSave1->SetChecked(true);
    TNotesSettings().WriteAutoSave(true);
  }
}

void TForm2::Clear1Click(TObject*) {
  MessageBeep(MB_ICONQUESTION);
  if (MessageDlg("Are you sure you wish to delete all notes?", TMsgDlgType::mtConfirmation,
                 TMsgDlgButtons::mbOKCancel) != mrOk)
    return;
  Memo1->ReplaceText("");
  notes_.MemoTextReplacedByUser();
  ScheduleJournal();
}

void TForm2::Close1Click(TObject*) { Close(); }

void TForm2::EMailNotes1Click(TObject*) {
  if (!FormMail) return;  // a program made without the mail dialog
  // Until the window's first showing the memo does not hold the notes: they are loaded
  // as that showing would load them, and a failed load stops the mail.
  if (!ShownBefore() && notes_.Exists()) notes_.Load();
  FormMail->NotesMemo = Memo1;
  FormMail->ShowModal();
}

void TForm2::Undo1Click(TObject*) { Memo1->Perform(EM_UNDO); }
void TForm2::Cut1Click(TObject*) { Memo1->Perform(WM_CUT); }
void TForm2::Copy1Click(TObject*) { Memo1->Perform(WM_COPY); }
void TForm2::Paste1Click(TObject*) { Memo1->Perform(WM_PASTE); }
void TForm2::SelectAll1Click(TObject*) { Memo1->Perform(EM_SETSEL, 0, static_cast<LPARAM>(-1)); }

void TForm2::BackgroundColour1Click(TObject*) {
  ColorDialog1.SetColor(Memo1->Color());
  if (!ColorDialog1.Execute()) return;
  Memo1->SetColor(ColorDialog1.Color());
  TNotesSettings().WriteBackColour(ColorDialog1.Color());
}

// Font and colour copied in the order size, colour, style, name, both ways; the memo
// keeps its own character set.
void TForm2::Font1Click(TObject*) {
  TFont& chosen = FontDialog1.Font();
  TFont& memo = Memo1->Font();
  chosen.SetSize(memo.Size());
  chosen.SetColor(memo.Color());
  chosen.SetStyle(memo.Style());
  chosen.SetName(memo.Name());
  if (!FontDialog1.Execute()) return;
  memo.SetSize(chosen.Size());
  memo.SetColor(chosen.Color());
  memo.SetStyle(chosen.Style());
  memo.SetName(chosen.Name());
  TNotesSettings().WriteFont(chosen.Name(), chosen.Size(), chosen.Color());
}
void TForm2::TimeDate1Click(TObject*) { InsertStamp(*Memo1, TStamp::TimeDate); }
void TForm2::Separator1Click(TObject*) { InsertStamp(*Memo1, TStamp::DateSeparator); }
void TForm2::LineSeparator1Click(TObject*) { InsertStamp(*Memo1, TStamp::LineSeparator); }

void TForm2::Print1Click(TObject*) { PrintForm(*this); }
void TForm2::PrinterSetup1Click(TObject*) { PrinterSetupDialog1->Execute(); }

void TForm2::About1Click(TObject*) { ShowAboutBox(); }
void TForm2::MainPage1Click(TObject*) { OpenLink(links::kMainPage); }
void TForm2::Developers1Click(TObject*) { OpenLink(links::kDevelopers); }
void TForm2::Products1Click(TObject*) { OpenLink(links::kProducts); }
void TForm2::Search1Click(TObject*) { OpenLink(links::kSearch); }
void TForm2::ReportABug1Click(TObject*) { OpenLink(links::kReportABug); }
void TForm2::RequestAFeature1Click(TObject*) { OpenLink(links::kRequestAFeature); }
void TForm2::GeneralInformation1Click(TObject*) { OpenLink(links::kGeneralInformation); }

LRESULT TForm2::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TFindReplace::Message() && lParam) {
    findReplace_.HandleMessage(lParam);
    return 0;
  }
  return TForm::WndProc(message, wParam, lParam);
}

void TForm2::Find1Click(TObject*) { findReplace_.ShowFind(); }
void TForm2::FindNext1Click(TObject*) { findReplace_.FindNext(true); }
void TForm2::FindPrevious1Click(TObject*) { findReplace_.FindNext(false); }
void TForm2::Replace1Click(TObject*) { findReplace_.ShowReplace(); }

void TForm2::StartHotKey() {
  if (!hotKey_) {
    hotKey_ = std::make_unique<TGlobalHotKey>();
    hotKey_->OnPress = [this] { HotKeyPressed(); };
  }
  // A value of another type is shown as the other settings' are; a text that names
  // no key gives the default, as a number that is none does for them.
  std::string text = settings::kDefaultHotKey;
  Guarded([&] { text = TNotesSettings().HotKey(); });
  if (!ParseHotKey(text, chosenHotKey_)) ParseHotKey(settings::kDefaultHotKey, chosenHotKey_);
  if (!hotKey_->Register(chosenHotKey_))
    Application->ShowMessageBox(HotKeyTakenText(chosenHotKey_), MB_OK | MB_ICONWARNING);
}

void TForm2::HotKeyPressed() {
  // As a tray click: while a box of the program is open, the box comes to the front.
  if (Application->BringModalToFront()) return;
  const HWND window = Handle();
  const HWND front = GetForegroundWindow();
  const bool inFront = front && (front == window || GetWindow(front, GW_OWNER) == window);
  if (IsWindowVisible(window) && !IsIconic(window) && inFront) {
    Close();
    return;
  }
  Show();
  Memo1->SetFocus();
}

// The key chosen is registered before it is kept: one that another program holds is
// said, and the key before it stays.
void TForm2::HotKey1Click(TObject*) {
  THotKey chosen = chosenHotKey_;
  if (!ChooseHotKey(Handle(), chosen)) return;
  if (!hotKey_) {
    hotKey_ = std::make_unique<TGlobalHotKey>();
    hotKey_->OnPress = [this] { HotKeyPressed(); };
  }
  if (chosen == hotKey_->Registered() && chosen == chosenHotKey_) return;
  if (!hotKey_->Register(chosen)) {
    Application->ShowMessageBox(HotKeyTakenText(chosen), MB_OK | MB_ICONWARNING);
    hotKey_->Register(chosenHotKey_);
    return;
  }
  TNotesSettings().WriteHotKey(HotKeyText(chosen));
  chosenHotKey_ = chosen;
}
