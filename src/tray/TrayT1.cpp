#include "TrayT1.h"

#include "Unit2.h"
#include "Unit3.h"
#include "smtpmain.h"

TForm1* Form1 = nullptr;

namespace {

const char kPrevProc[] = "EDITPROP_PREVPROC";
bool subclassDone = false;

void KeepHidden(HWND window) {
  const LONG_PTR previous =
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepHiddenWndProc));
  SetPropA(window, kPrevProc, reinterpret_cast<HANDLE>(previous));
}

}  // namespace

void TrayT1Startup() {
  ShowWindow(Application->Handle(), SW_HIDE);
  Application->ProcessMessages();
}

LRESULT CALLBACK KeepHiddenWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPrevProc));
  LRESULT result = 0;
  Guarded([&] {
    switch (message) {
      case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropA(window, kPrevProc);
        result = CallWindowProcW(previous, window, message, wParam, lParam);
        break;
      case WM_WINDOWPOSCHANGING: {
        result = CallWindowProcW(previous, window, message, wParam, lParam);
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        if ((position->flags & SWP_SHOWWINDOW) || IsWindowVisible(window)) {
          position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
          position->flags |= SWP_HIDEWINDOW;
        }
        break;
      }
      default:
        result = CallWindowProcW(previous, window, message, wParam, lParam);
        break;
    }
  });
  return result;
}

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  SetName("Form1");
  SetCaption("Placeholder Form");

  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->SetAlignment(TPopupAlignment::paRight);
  TMenuItem& items = PopupMenu1->Items();
  SaveNotes1 = AddMenuItem(this, items, "SaveNotes1", "&Save Notes", 0, &TForm1::SaveNotes1Click);
  PurgeNotes1 =
      AddMenuItem(this, items, "PurgeNotes1", "P&urge Notes", 0, &TForm1::PurgeNotes1Click);
  EMailNotes1 =
      AddMenuItem(this, items, "EMailNotes1", "&E. Mail Notes", 0, &TForm1::EMailNotes1Click);
  N1 = AddMenuItem(this, items, "N1", "-");
  PrinterSetup1 =
      AddMenuItem(this, items, "PrinterSetup1", "Printer S&etup", 0, &TForm1::PrinterSetup1Click);
  PrintNotes1 =
      AddMenuItem(this, items, "PrintNotes1", "&Print Notes", 0, &TForm1::PrintNotes1Click);
  N3 = AddMenuItem(this, items, "N3", "-");
  About1 = AddMenuItem(this, items, "About1", "&About Scrivlo", 0, &TForm1::About1Click);
  Close1 = AddMenuItem(this, items, "Close1", "E&xit", 0, &TForm1::Close1Click);

  // The stored settings of the tray icon, in their stored order: the entry is added
  // at once, still without picture and tip.
  TrayIcon1 = new TTrayIcon(this);
  TrayIcon1->SetName("TrayIcon1");
  TrayIcon1->SetActive(true);
  TrayIcon1->Icon()->LoadFromResourceName("MAINICON");
  TrayIcon1->SetToolTip("Tavrin Scrivlo 4.0");
  TrayIcon1->OnClick = [this](TObject* s) { TrayIcon1Click(s); };
  TrayIcon1->PopupMenu = PopupMenu1;

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(TObject*) {
  if (subclassDone) return;
  subclassDone = true;
  KeepHidden(Handle());
  KeepHidden(Application->Handle());
}

void TForm1::TrayIcon1Click(TObject*) {
  // While a box of the program is open the notes window is disabled: raised, it would
  // cover the box and leave nothing to click.
  if (Application->BringModalToFront()) return;
  Form2->Show();
}

void TForm1::SaveNotes1Click(TObject*) { Form2->Save1->Click(); }
void TForm1::PurgeNotes1Click(TObject*) { Form2->Clear1->Click(); }
void TForm1::EMailNotes1Click(TObject*) { Form2->EMailNotes1->Click(); }
void TForm1::PrinterSetup1Click(TObject*) { Form2->PrinterSetup1->Click(); }
void TForm1::PrintNotes1Click(TObject*) { Form2->Print1->Click(); }

void TForm1::About1Click(TObject*) { ShowAboutBox(); }

void TForm1::Close1Click(TObject*) { Close(); }

// Exit, or a close of the application's window: the notes are saved first; a failed
// save is shown, and the program ends all the same (the notes file stays as it was).
void TForm1::FormClose(TObject*, TCloseAction&) {
  // A mail being sent is stopped first: its connection closed, nothing more sent.
  Guarded([] {
    if (FormMail) FormMail->StopBeforeEnd();
  });
  Guarded([] { Form2->SaveBeforeEnd(); });
}
