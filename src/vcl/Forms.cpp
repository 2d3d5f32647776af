#include "Forms.h"

#include <algorithm>
#include <optional>

#include "Dpi.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "Utf.h"

namespace {

const wchar_t kFormClass[] = L"ScrivloForm";

TApplicationCore* App() { return RunningApplication(); }

int ShowCommand(TWindowState state) {
  static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
  return commands[static_cast<int>(state)];
}

}  // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  visible_ = false;
  SetColor(clBtnFace);
  if (App()) App()->FormCreated(this);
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
  if (App()) App()->FormDestroying(this);
}

TForm* TForm::FromWindow(HWND window) {
  if (!window) return nullptr;
  wchar_t name[32];
  if (!GetClassNameW(window, name, 32) || lstrcmpW(name, kFormClass) != 0) return nullptr;
  return dynamic_cast<TForm*>(TWinControl::FromHandle(window));
}

void TForm::FillCreateParams(CreateParams& params) {
  params.className = kFormClass;
  params.caption = caption_;
  params.parent = App() ? App()->Handle() : nullptr;  // the owner, not a parent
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
  RegisterClassOnce(kFormClass, StaticWndProc, CS_DBLCLKS,
                    reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  TWinControl::CreateWnd();
  const HWND window = Handle();
  // Made on a screen of other pixels per inch than the system's: laid out for that one.
  if (WindowDpi(window) != Dpi()) ChangeDpi(WindowDpi(window));
  if (menu_) ::SetMenu(window, menu_->Handle());
  SetIcons();
  if (clientWidth_ >= 0) SetClientSize(clientWidth_, clientHeight_);
}

void TForm::SetIcons() {
  if (icon_.Empty()) return;
  const int dpi = Dpi();
  const HICON big = icon_.SizedHandle(SystemMetricForDpi(SM_CXICON, dpi));
  const HICON small = icon_.SizedHandle(SystemMetricForDpi(SM_CXSMICON, dpi));
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

LRESULT CALLBACK TForm::StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (form) form->AttachHandle(window);
  }
  TForm* form = dynamic_cast<TForm*>(TWinControl::FromHandle(window));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    form->HandleDestroyed();
    return DefWindowProcW(window, message, wParam, lParam);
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
        if (App()) App()->FormActivated(this);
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
      // A form being destroyed keeps its controls as they are: taking its menu bar off
      // resizes it, and a memo laid out again for that costs seconds with big notes.
      if (!destroying_) Realign();
      break;
    case WM_DPICHANGED: {
      // Moved to a screen of other pixels per inch: the controls, fonts and icons for
      // it, and the window at the place and size that Windows suggests.
      ChangeDpi(LOWORD(wParam));
      SetIcons();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_QUERYENDSESSION: {
      // Yes, at once: an error of the placement's write must neither refuse the end
      // of the session nor show a box that holds it up.
      const bool quiet = App() && App()->Quiet();
      if (App()) App()->SetQuiet(true);
      try {
        CloseQuery();
      } catch (const std::exception&) {
      }
      if (App()) App()->SetQuiet(quiet);
      return TRUE;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<TWinControl*> TForm::TabStops() const {
  std::vector<TWinControl*> stops;
  for (TWinControl* child : Children())
    if (child->Visible() && child->Enabled() && child->HandleAllocated() &&
        (GetWindowLongW(child->Handle(), GWL_STYLE) & WS_TABSTOP))
      stops.push_back(child);
  std::stable_sort(stops.begin(), stops.end(),
                   [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return stops;
}

bool TForm::DialogKey(WORD key, bool shift) {
  const HWND focus = GetFocus();
  // The form's visible, enabled push button that `role` names (default or cancel).
  const auto pressButton = [this](bool (TButton::*role)() const) {
    for (TWinControl* child : Children()) {
      auto* button = dynamic_cast<TButton*>(child);
      if (button && (button->*role)() && button->Visible() && button->Enabled()) {
        button->Click();
        return true;
      }
    }
    return false;
  };
  if (key == VK_ESCAPE) return (OnEscape && OnEscape(this)) || pressButton(&TButton::Cancel);
  if (key == VK_RETURN) {
    wchar_t className[16] = L"";
    if (focus) GetClassNameW(focus, className, 16);
    const LONG style = focus ? GetWindowLongW(focus, GWL_STYLE) : 0;
    if (lstrcmpiW(className, L"EDIT") == 0 && (style & ES_MULTILINE) && (style & ES_WANTRETURN))
      return false;
    // The focused push button is the one that Enter presses, as in the system's dialogs.
    auto* focused = dynamic_cast<TButton*>(TWinControl::FromHandle(focus));
    if (focused && focused->Visible() && focused->Enabled() &&
        GetAncestor(focus, GA_ROOT) == Handle()) {
      focused->Click();
      return true;
    }
    return pressButton(&TButton::Default);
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
  if (dynamic_cast<TEdit*>(stops[next])) SendMessageW(stops[next]->Handle(), EM_SETSEL, 0, -1);
  return true;
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextW(Handle(), Widen(caption).c_str());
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
  SetWindowPos(Handle(), nullptr, 0, 0, ScaleToDpi(width, Dpi()) + frameX,
               ScaleToDpi(height, Dpi()) + frameY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(Handle(), &outer);
  SetDeviceBounds(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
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
  if (App()) App()->UpdateVisible();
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
  if (App() && App()->MainForm() == this) {
    App()->Terminate();
  } else if (action == TCloseAction::caMinimize) {
    SetWindowState(TWindowState::wsMinimized);
  } else {
    Hide();
  }
}

int TForm::ShowModal() {
  if (Visible() || !Enabled()) throw EInvalidOperation("Cannot make a visible window modal");
  if (GetCapture()) ReleaseCapture();
  TForm* focusedBefore = App() ? App()->FocusedForm() : nullptr;
  const HWND activeBefore = GetActiveWindow();
  const HWND window = Handle();  // a window that cannot be made fails before anything is set
  modal_ = true;
  modalResult_ = mrNone;
  if (App()) App()->PassFocusedForm(this);  // the role passes without events
  std::optional<TTaskModal> disabled;
  // Whatever ends the loop, an error included, the program is left as it was before.
  const auto leave = [&] {
    if (App()) App()->PassFocusedForm(focusedBefore);
    disabled.reset();
    modal_ = false;
    Hide();
  };
  try {
    disabled.emplace(window);
    Show();
    RunModalLoop();
  } catch (...) {
    leave();
    throw;
  }
  leave();
  if (App()) App()->RestoreActiveWindow(activeBefore);
  return modalResult_;
}

void TForm::RunModalLoop() {
  while (true) {
    MSG msg{};
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the quit, for the loop outside
      modalResult_ = mrCancel;
    } else if (got == -1) {
      PostQuitMessage(0);  // nothing was read; the loop outside ends as well
      modalResult_ = mrCancel;
    } else {
      App()->HandleMessage(msg);
    }
    if (modalResult_ != mrNone) {
      // The close of a modal form: it may still be refused, also by an error.
      bool canClose = false;
      Guarded([&] { canClose = CloseQuery(); });
      if (!canClose) {
        modalResult_ = mrNone;
        continue;
      }
      TCloseAction action = TCloseAction::caHide;
      if (OnClose) Guarded([&] { OnClose(this, action); });
      if (action == TCloseAction::caNone) {
        modalResult_ = mrNone;
        continue;
      }
      return;
    }
  }
}
