#include "Forms.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "LocaleFormats.h"
#include "Menus.h"
#include "StdCtrls.h"

TApplication* Application = nullptr;

namespace {

const char kUtilClass[] = "ScrivloUtilWindow";
const char kApplicationClass[] = "ScrivloApplication";
const char kFormClass[] = "ScrivloForm";

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

int ShowCommand(TWindowState state) {
  static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
  return commands[static_cast<int>(state)];
}

LRESULT CALLBACK UtilWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* handler = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!handler) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  Guarded([&] { result = (*handler)(message, wParam, lParam); });
  return result;
}

void RegisterClassOnce(const char* name, WNDPROC procedure, UINT style, HBRUSH background) {
  WNDCLASSA existing;
  if (GetClassInfoA(Instance(), name, &existing)) return;
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) throw EOutOfResources("Error creating window class");
}

}  // namespace

HWND AllocateHWnd(TWndMethod handler) {
  RegisterClassOnce(kUtilClass, UtilWndProc, 0, nullptr);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, Instance(), nullptr);
  if (!window) throw EOutOfResources("Error creating window");
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(handler))));
  return window;
}

void DeallocateHWnd(HWND window) {
  if (!window) return;
  auto* handler = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  delete handler;
}

// ---------------------------------------------------------------------------------
// TTaskModal

TTaskModal::TTaskModal(HWND except) : except_(except) {
  EnumThreadWindows(GetCurrentThreadId(), &TTaskModal::Collect, reinterpret_cast<LPARAM>(this));
  for (HWND w : windows_) EnableWindow(w, FALSE);
  if (Application) ++Application->modalLevel_;
}

TTaskModal::~TTaskModal() {
  if (Application) --Application->modalLevel_;
  for (HWND w : windows_)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

BOOL CALLBACK TTaskModal::Collect(HWND window, LPARAM self) {
  auto* modal = reinterpret_cast<TTaskModal*>(self);
  if (window != modal->except_ && IsWindowVisible(window) && IsWindowEnabled(window))
    modal->windows_.push_back(window);
  return TRUE;
}

// ---------------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr) {
  RegisterClassOnce(kApplicationClass, DefWindowProcA, 0, nullptr);
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_ = CreateWindowExA(0, kApplicationClass, "", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            x, y, 0, 0, nullptr, nullptr, Instance(), nullptr);
  if (!handle_) throw EOutOfResources("Error creating window");
  // The window's messages come to WndProc from here on.
  SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
      +[](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* app = reinterpret_cast<TApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!app) return DefWindowProcA(window, message, wParam, lParam);
        LRESULT result = 0;
        Guarded([&] { result = app->WndProc(message, wParam, lParam); });
        return result;
      }));
  if (!Application) Application = this;
}

TApplication::~TApplication() {
  TearDown();
  if (Application == this) Application = nullptr;
}

// The forms newest first, the other components, the window, then the finalisers.
void TApplication::TearDown() {
  DestroyForms();
  DestroyComponents();
  if (handle_) {
    SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
  for (auto& finalizer : finalizers_) finalizer();
  finalizers_.clear();
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  SetWindowTextA(handle_, title.c_str());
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
  return DefWindowProcA(handle_, message, wParam, lParam);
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
  const bool anyVisible = std::any_of(forms_.begin(), forms_.end(), [](TForm* f) { return f->Visible(); });
  const UINT flags = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0, flags | (anyVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TApplication::Run() {
  if (mainForm_) mainForm_->SetVisible(true);
  while (!terminated_) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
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
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      return;
    }
    HandleMessage(msg);
  }
}

void TApplication::HandleMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    TForm* form = TForm::FromWindow(GetAncestor(msg.hwnd, GA_ROOT));
    if (form && form->Menu() && IsWindowEnabled(form->Handle())) {
      bool handled = false;
      Guarded([&] { handled = form->Menu()->IsShortCut(static_cast<WORD>(msg.wParam), ShiftState()); });
      if (handled) return;
    }
    if (form && msg.message == WM_KEYDOWN &&
        (msg.wParam == VK_RETURN || msg.wParam == VK_TAB) && IsWindowEnabled(form->Handle())) {
      bool handled = false;
      Guarded([&] { handled = form->DialogKey(static_cast<WORD>(msg.wParam), GetKeyState(VK_SHIFT) < 0); });
      if (handled) return;
    }
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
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
    result = MessageBoxA(handle_, text.c_str(), title_.c_str(), flags);
  }
  RestoreActiveWindow(active);
  return result;
}

HWND TApplication::ModalWindow() const {
  if (modalLevel_ == 0) return nullptr;
  // Every box and dialog of the program is owned, directly or through a form, by the
  // application's window, which keeps the one of them that was active last.
  const auto open = [this](HWND w) {
    return w && w != handle_ && IsWindowVisible(w) && IsWindowEnabled(w) &&
           (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && OwnsWindow(w);
  };
  const HWND popup = GetLastActivePopup(handle_);
  if (open(popup)) return popup;
  // When that one has closed, the box below it: the topmost one still open.
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId() && open(w)) return w;
  return nullptr;
}

bool TApplication::OwnsWindow(HWND window) const {
  // Owner by owner: GA_ROOTOWNER stops at a form, which is no pop-up.
  for (HWND w = window; w; w = GetWindow(w, GW_OWNER))
    if (w == handle_) return true;
  return false;
}

bool TApplication::BringModalToFront() const {
  if (modalLevel_ == 0) return false;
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

// ---------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  SetColor(static_cast<TColor>(clSystemColor | COLOR_BTNFACE));
  if (Application) Application->FormCreated(this);
}

TForm::~TForm() {
  if (!destroying_) BeforeDestruction();
  if (HandleAllocated()) ::SetMenu(Handle(), nullptr);  // the menu bar is the menu's to destroy
  DestroyComponents();  // the controls go before the window they live in
}

void TForm::BeforeDestruction() {
  if (destroying_) return;
  destroying_ = true;
  Guarded([&] {
    if (OnDestroy) OnDestroy(this);
  });
  if (HandleAllocated() && IsWindowVisible(Handle())) ShowWindow(Handle(), SW_HIDE);
  if (Application) Application->FormDestroying(this);
}

TForm* TForm::FromWindow(HWND window) {
  if (!window) return nullptr;
  char name[32];
  if (!GetClassNameA(window, name, sizeof name) || lstrcmpA(name, kFormClass) != 0) return nullptr;
  return dynamic_cast<TForm*>(TWinControl::FromHandle(window));
}

void TForm::FillCreateParams(CreateParams& params) {
  params.className = kFormClass;
  params.caption = caption_;
  params.parent = Application ? Application->Handle() : nullptr;  // the owner, not a parent
  params.param = this;
  if (borderStyle_ == TFormBorderStyle::bsDialog) {
    params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | DS_MODALFRAME;
    params.exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  } else {
    params.style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS;
    params.exStyle = WS_EX_WINDOWEDGE;
  }
}

void TForm::CreateWnd() {
  RegisterClassOnce(kFormClass, StaticWndProc, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  TWinControl::CreateWnd();
  const HWND window = Handle();
  if (menu_) ::SetMenu(window, menu_->Handle());
  if (!icon_.Empty()) {
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Handle()));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Handle()));
  }
  if (clientWidth_ >= 0) SetClientSize(clientWidth_, clientHeight_);
}

LRESULT CALLBACK TForm::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (form) form->AttachHandle(window);
  }
  TForm* form = dynamic_cast<TForm*>(TWinControl::FromHandle(window));
  if (!form) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    form->HandleDestroyed();
    return DefWindowProcA(window, message, wParam, lParam);
  }
  LRESULT result = 0;  // stays 0 when the procedure raised
  Guarded([&] { result = form->WndProc(message, wParam, lParam); });
  return result;
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = Handle();
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        if (Application) Application->FormActivated(this);
        // The keyboard focus goes to the first control in tab order.
        const std::vector<TWinControl*> stops = TabStops();
        if (!stops.empty()) {
          const HWND focus = GetFocus();
          if (!focus || GetAncestor(focus, GA_ROOT) != window) stops.front()->SetFocus();
          return 0;
        }
      }
      break;
    case WM_COMMAND:
      if (lParam == 0) {
        if (TMenuItem::DispatchCommand(LOWORD(wParam))) return 0;
      } else if (ReflectCommand(wParam, lParam)) {
        return 0;
      }
      break;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (ReflectNotify(lParam, result)) return result;
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: {
      LRESULT result = 0;
      if (ReflectCtlColor(wParam, lParam, result)) return result;
      break;
    }
    case WM_SIZE:
      Realign();
      break;
    case WM_QUERYENDSESSION: {
      // Yes, at once: an error of the placement's write must neither refuse the end
      // of the session nor show a box that holds it up.
      const bool quiet = Application && Application->quiet_;
      if (Application) Application->quiet_ = true;
      try {
        CloseQuery();
      } catch (const std::exception&) {
      }
      if (Application) Application->quiet_ = quiet;
      return TRUE;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<TWinControl*> TForm::TabStops() const {
  std::vector<TWinControl*> stops;
  for (TWinControl* child : Children())
    if (child->Visible() && child->Enabled() && child->HandleAllocated() &&
        (GetWindowLongA(child->Handle(), GWL_STYLE) & WS_TABSTOP))
      stops.push_back(child);
  std::stable_sort(stops.begin(), stops.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return stops;
}

bool TForm::DialogKey(WORD key, bool shift) {
  const HWND focus = GetFocus();
  if (key == VK_RETURN) {
    char className[16] = "";
    if (focus) GetClassNameA(focus, className, sizeof className);
    const LONG style = focus ? GetWindowLongA(focus, GWL_STYLE) : 0;
    if (lstrcmpiA(className, "EDIT") == 0 && (style & ES_MULTILINE) && (style & ES_WANTRETURN))
      return false;
    // The focused push button is the one that Enter presses, as in the system's dialogs.
    auto* focused = dynamic_cast<TButton*>(TWinControl::FromHandle(focus));
    if (focused && focused->Visible() && focused->Enabled() &&
        GetAncestor(focus, GA_ROOT) == Handle()) {
      focused->Click();
      return true;
    }
    for (TWinControl* child : Children()) {
      auto* button = dynamic_cast<TButton*>(child);
      if (button && button->Default() && button->Visible() && button->Enabled()) {
        button->Click();
        return true;
      }
    }
    return false;
  }
  // Tab: the next control that takes the focus, in tab order, round the end.
  const std::vector<TWinControl*> stops = TabStops();
  if (stops.empty()) return true;
  std::size_t at = stops.size();
  for (std::size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->Handle() == focus) at = i;
  const std::size_t n = stops.size();
  const std::size_t next = at == n ? 0 : (shift ? (at + n - 1) % n : (at + 1) % n);
  stops[next]->SetFocus();
  if (dynamic_cast<TEdit*>(stops[next])) SendMessageA(stops[next]->Handle(), EM_SETSEL, 0, -1);
  return true;
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextA(Handle(), caption.c_str());
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (!HandleAllocated()) {
    // Until the window exists the outer size is an estimate; CreateWnd corrects it.
    SetBounds(Left(), Top(), width + 8, height + 46);
    return;
  }
  RECT outer, client;
  GetWindowRect(Handle(), &outer);
  GetClientRect(Handle(), &client);
  const int frameX = (outer.right - outer.left) - client.right;
  const int frameY = (outer.bottom - outer.top) - client.bottom;
  SetWindowPos(Handle(), nullptr, 0, 0, width + frameX, height + frameY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(Handle(), &outer);
  SetBounds(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
}

int TForm::ClientWidth() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.right;
}

int TForm::ClientHeight() {
  RECT r;
  GetClientRect(Handle(), &r);
  return r.bottom;
}

TWindowState TForm::WindowState() const {
  if (!HandleAllocated()) return windowState_;
  const HWND window = const_cast<TForm*>(this)->Handle();
  if (IsIconic(window)) return TWindowState::wsMinimized;
  if (IsZoomed(window)) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  if (HandleAllocated() && IsWindowVisible(Handle())) ShowWindow(Handle(), ShowCommand(state));
}

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (HandleAllocated()) ::SetMenu(Handle(), menu ? menu->Handle() : nullptr);
}

void TForm::Show() {
  SetVisible(true);
  const HWND window = Handle();
  // A minimised form without a taskbar button would be out of reach at -32000,-32000.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (IsWindowEnabled(window)) SetForegroundWindow(window);
}

void TForm::Hide() { SetVisible(false); }

void TForm::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  ShowingChanged();
}

void TForm::CenterOnScreen() {
  RECT r;
  GetWindowRect(Handle(), &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ShowingChanged() {
  const HWND window = Handle();
  if (visible_) {
    Guarded([&] {
      if (OnShow) OnShow(this);
    });
    if (!shownBefore_ && position_ == TPosition::poScreenCenter) CenterOnScreen();
    shownBefore_ = true;
    ShowWindow(window, ShowCommand(windowState_));
  } else {
    Guarded([&] {
      if (OnHide) OnHide(this);
    });
    windowState_ = WindowState();  // as the user left it, for the next showing
    ShowWindow(window, SW_HIDE);
  }
  if (Application) Application->UpdateVisible();
}

void TForm::DoCreate() {
  Guarded([&] {
    if (OnCreate) OnCreate(this);
  });
}

void TForm::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TForm::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

bool TForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    SetWindowState(TWindowState::wsMinimized);
  } else {
    Hide();
  }
}

int TForm::ShowModal() {
  if (Visible() || !Enabled()) throw EInvalidOperation("Cannot make a visible window modal");
  if (GetCapture()) ReleaseCapture();
  TForm* focusedBefore = Application ? Application->focusedForm_ : nullptr;
  const HWND activeBefore = GetActiveWindow();
  modal_ = true;
  modalResult_ = mrNone;
  if (Application) Application->focusedForm_ = this;  // the role passes without events
  std::optional<TTaskModal> disabled(std::in_place, Handle());
  Show();
  while (true) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
      modalResult_ = mrCancel;
    } else {
      Application->HandleMessage(msg);
    }
    if (modalResult_ != mrNone) {
      // The close of a modal form: it may still be refused.
      if (!CloseQuery()) {
        modalResult_ = mrNone;
        continue;
      }
      TCloseAction action = TCloseAction::caHide;
      if (OnClose) Guarded([&] { OnClose(this, action); });
      if (action == TCloseAction::caNone) {
        modalResult_ = mrNone;
        continue;
      }
      break;
    }
  }
  if (Application) Application->focusedForm_ = focusedBefore;
  disabled.reset();
  modal_ = false;
  Hide();
  if (Application) Application->RestoreActiveWindow(activeBefore);
  return modalResult_;
}
