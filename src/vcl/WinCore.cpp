#include "WinCore.h"

namespace {

const char kUtilClass[] = "ScrivloUtilWindow";

TApplicationCore* running = nullptr;

LRESULT CALLBACK UtilWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* handler = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!handler) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  Guarded([&] { result = (*handler)(message, wParam, lParam); });
  return result;
}

}  // namespace

TApplicationCore* RunningApplication() { return running; }

void SetRunningApplication(TApplicationCore* application) { running = application; }

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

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

HWND AllocateHWnd(TWndMethod handler) {
  RegisterClassOnce(kUtilClass, UtilWndProc, 0, nullptr);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, Instance(), nullptr);
  if (!window) throw EOutOfResources("Error creating window");
  SetWindowLongPtrA(window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(handler))));
  return window;
}

void DeallocateHWnd(HWND window) {
  if (!window) return;
  auto* handler = reinterpret_cast<TWndMethod*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  delete handler;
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
  if (window != modal->except_ && IsWindowVisible(window) && IsWindowEnabled(window))
    modal->windows_.push_back(window);
  return TRUE;
}
