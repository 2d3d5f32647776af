/*
 * Hidden windows carry a heap-allocated handler in their user data: AllocateHWnd stores it,
 * UtilWndProc calls it through Guarded, and Close takes it back before the window goes. Guarded
 * reports through the application pointer kept here. TTaskModal disables a list of the thread's
 * windows and enables the same list at its end.
 */
#include "WinCore.h"

#include <memory>

namespace {

const wchar_t kUtilClass[] = L"ScrivloUtilWindow";

TApplicationCore* running = nullptr;

LRESULT CALLBACK UtilWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* handler = reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Null during the messages sent from within CreateWindowExW, and again after Close has cleared
  // the slot.
  if (!handler) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  // When the handler throws, result stays 0 and Windows gets that.
  Guarded([&] { result = (*handler)(message, wParam, lParam); });
  return result;
}

}  // namespace

TApplicationCore* RunningApplication() { return running; }

void SetRunningApplication(TApplicationCore* application) { running = application; }

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterClassOnce(const wchar_t* name, WNDPROC procedure, UINT style, HBRUSH background) {
  WNDCLASSW existing;
  if (GetClassInfoW(Instance(), name, &existing)) return;
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  if (!RegisterClassW(&wc)) throw EOutOfResources("Error creating window class");
}

THiddenWindow AllocateHWnd(TWndMethod handler) {
  RegisterClassOnce(kUtilClass, UtilWndProc, 0, nullptr);
  auto method = std::make_unique<TWndMethod>(std::move(handler));
  THiddenWindow window(CreateWindowExW(WS_EX_TOOLWINDOW, kUtilClass, L"", WS_POPUP, 0, 0, 0, 0,
                                       nullptr, nullptr, Instance(), nullptr));
  // On this throw `method` still owns the handler and frees it.
  if (!window) throw EOutOfResources("Error creating window");
  // The window holds its handler from here on; closing the window takes it back.
  SetWindowLongPtrW(window.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(method.release()));
  return window;
}

void HiddenWindowKind::Close(HWND window) {
  // Locals end in reverse order: the slot is cleared first, then the handler is freed, then the
  // window is destroyed.
  const UniqueWindow destroyed(window);  // last: its messages no longer reach the handler
  const std::unique_ptr<TWndMethod> handler(
      reinterpret_cast<TWndMethod*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

int TTaskModal::open_ = 0;

TTaskModal::TTaskModal(HWND except) : except_(except) {
  EnumThreadWindows(GetCurrentThreadId(), &TTaskModal::Collect, reinterpret_cast<LPARAM>(this));
  for (HWND w : windows_) EnableWindow(w, FALSE);
  ++open_;
}

TTaskModal::~TTaskModal() {
  --open_;
  for (HWND w : windows_)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

BOOL CALLBACK TTaskModal::Collect(HWND window, LPARAM self) {
  auto* modal = reinterpret_cast<TTaskModal*>(self);
  // The list's growth can fail for want of memory: that window then stays enabled.
  Guarded([&] {
    // Windows already disabled are left out, so a nested modal does not enable at its end what the
    // outer one disabled.
    if (window != modal->except_ && IsWindowVisible(window) && IsWindowEnabled(window))
      modal->windows_.push_back(window);
  });
  return TRUE;
}
