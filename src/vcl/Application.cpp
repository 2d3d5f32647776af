#include "Application.h"

#include <algorithm>
#include <cstdlib>

#include "LocaleFormats.h"
#include "Menus.h"
#include "Utf.h"

TApplication* Application = nullptr;

namespace {

const wchar_t kApplicationClass[] = L"ScrivloApplication";

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
  RegisterClassOnce(kApplicationClass, DefWindowProcW, 0, nullptr);
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_.reset(
      CreateWindowExW(0, kApplicationClass, L"",
                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                      0, 0, nullptr, nullptr, Instance(), nullptr));
  if (!handle_) throw EOutOfResources("Error creating window");
  // The window's messages come to WndProc from here on.
  SetWindowLongPtrW(handle_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(handle_.get(), GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) -> LRESULT {
                      auto* app =
                          reinterpret_cast<TApplication*>(GetWindowLongPtrW(window, GWLP_USERDATA));
                      if (!app) return DefWindowProcW(window, message, wParam, lParam);
                      LRESULT result = 0;
                      Guarded([&] { result = app->WndProc(message, wParam, lParam); });
                      return result;
                    }));
  if (!Application) {
    Application = this;
    SetRunningApplication(this);
  }
}

TApplication::~TApplication() {
  TearDown();
  if (Application == this) {
    Application = nullptr;
    SetRunningApplication(nullptr);
  }
}

// The forms newest first, the other components, the window, then the finalisers.
void TApplication::TearDown() {
  DestroyForms();
  DestroyComponents();
  if (handle_) {
    SetWindowLongPtrW(handle_.get(), GWLP_USERDATA, 0);  // its last messages reach no one
    handle_.reset();
  }
  for (auto& finalizer : finalizers_) finalizer();
  finalizers_.clear();
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  SetWindowTextW(handle_.get(), Widen(title).c_str());
}

void TApplication::DestroyForms() {
  // Newest first, as their owner destroys components.
  while (!forms_.empty()) Free(forms_.back());
}

LRESULT TApplication::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (mainForm_) mainForm_->Close();
      return 0;
    case WM_ENDSESSION:
      if (wParam) {
        quiet_ = true;
        Guarded([&] {
          if (OnEndSession) OnEndSession(this);
        });
        Halt();
      }
      return 0;
    case WM_WININICHANGE:  // WM_SETTINGCHANGE: the regional settings may have changed
      GetFormatSettings();
      break;
    default:
      break;
  }
  // The window procedure that a replacement put in front of ours calls on to: the
  // application's window keeps working as a plain window below it.
  return DefWindowProcW(handle_.get(), message, wParam, lParam);
}

void TApplication::FormCreated(TForm* form) { forms_.push_back(form); }

void TApplication::FormDestroying(TForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (mainForm_ == form) mainForm_ = nullptr;
  if (focusedForm_ == form) focusedForm_ = nullptr;
}

void TApplication::FormActivated(TForm* form) {
  if (form == focusedForm_) return;
  TForm* previous = focusedForm_;
  if (previous) Guarded([&] { previous->DoDeactivate(); });
  focusedForm_ = form;
  Guarded([&] { form->DoActivate(); });
}

void TApplication::UpdateVisible() {
  const bool anyVisible =
      std::any_of(forms_.begin(), forms_.end(), [](TForm* f) { return f->Visible(); });
  const UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  SetWindowPos(handle_.get(), nullptr, 0, 0, 0, 0,
               flags | (anyVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TApplication::Run() {
  if (mainForm_) mainForm_->SetVisible(true);
  while (!terminated_) {
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    HandleMessage(msg);
  }
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    HandleMessage(msg);
  }
}

void TApplication::RemoveModelessDialog(HWND dialog) {
  dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), dialog), dialogs_.end());
}

void TApplication::HandleMessage(MSG& msg) {
  for (const HWND dialog : dialogs_)
    if ((msg.hwnd == dialog || IsChild(dialog, msg.hwnd)) && IsDialogMessageW(dialog, &msg)) return;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    TForm* form = TForm::FromWindow(GetAncestor(msg.hwnd, GA_ROOT));
    if (form && form->Menu() && IsWindowEnabled(form->Handle())) {
      bool handled = false;
      Guarded(
          [&] { handled = form->Menu()->IsShortCut(static_cast<WORD>(msg.wParam), ShiftState()); });
      if (handled) return;
    }
    if (form && msg.message == WM_KEYDOWN &&
        (msg.wParam == VK_RETURN || msg.wParam == VK_TAB || msg.wParam == VK_ESCAPE) &&
        IsWindowEnabled(form->Handle())) {
      bool handled = false;
      Guarded([&] {
        handled = form->DialogKey(static_cast<WORD>(msg.wParam), GetKeyState(VK_SHIFT) < 0);
      });
      if (handled) return;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
  if (!message.empty() &&
      static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
    return message + ".";
  return message;
}

void TApplication::HandleException(const std::exception& error) {
  const auto* e = dynamic_cast<const Exception*>(&error);
  if (quiet_) return;
  ShowMessageBox(ErrorBoxText(e ? e->Message() : std::string(error.what())), MB_OK | MB_ICONERROR);
}

int TApplication::ShowMessageBox(const std::string& text, UINT flags) {
  const HWND active = GetActiveWindow();
  int result = 0;
  {
    const TTaskModal modal;
    result = MessageBoxW(handle_.get(), Widen(text).c_str(), Widen(title_).c_str(), flags);
  }
  RestoreActiveWindow(active);
  return result;
}

HWND TApplication::ModalWindow() const {
  if (!TTaskModal::AnyOpen()) return nullptr;
  // Every box and dialog of the program is owned, directly or through a form, by the
  // application's window, which keeps the one of them that was active last.
  const auto open = [this](HWND w) {
    return w && w != handle_.get() && IsWindowVisible(w) && IsWindowEnabled(w) &&
           (GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && OwnsWindow(w);
  };
  const HWND popup = GetLastActivePopup(handle_.get());
  if (open(popup)) return popup;
  // When that one has closed, the box below it: the topmost one still open.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && open(w)) return w;
  return nullptr;
}

bool TApplication::OwnsWindow(HWND window) const {
  // Owner by owner: GA_ROOTOWNER stops at a form, which is no pop-up.
  for (HWND w = window; w; w = GetWindow(w, GW_OWNER))
    if (w == handle_.get()) return true;
  return false;
}

bool TApplication::BringModalToFront() const {
  if (!TTaskModal::AnyOpen()) return false;
  if (const HWND box = ModalWindow()) {
    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(box);
  }
  return true;
}

void TApplication::RestoreActiveWindow(HWND before) const {
  if (before && IsWindow(before) && IsWindowVisible(before) && IsWindowEnabled(before)) {
    SetActiveWindow(before);
    return;
  }
  // Opened from the tray on top of another box: that one takes the keyboard again.
  if (BringModalToFront()) return;
  // Opened from the tray, the hidden application window was active before: the
  // keyboard goes back to the program's focused form when it is on the screen.
  if (focusedForm_ && focusedForm_->HandleAllocated()) {
    const HWND form = focusedForm_->Handle();
    if (IsWindowVisible(form) && IsWindowEnabled(form)) SetForegroundWindow(form);
  }
}

void TApplication::Halt() {
  TearDown();
  std::exit(0);  // the units' own finalisation (the sockets library) runs too
}
