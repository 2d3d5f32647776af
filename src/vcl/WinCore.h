// The ground floor of the platform layer's Windows side: the hidden message windows,
// the guard at Windows' frames, the modal boxes' disabled windows, the forms' enums,
// and the application as the controls, dialogs and forms below it reach it.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "Handles.h"
#include "SysUtils.h"

class TForm;

using TWndMethod = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;
// A hidden window and the handler it holds, destroyed together.
struct HiddenWindowKind {
  using Handle = HWND;
  static Handle None() { return nullptr; }
  static void Close(HWND window);
};
using THiddenWindow = UniqueHandle<HiddenWindowKind>;
// A hidden top-level window (WS_POPUP, WS_EX_TOOLWINDOW, never shown) whose messages go
// to `handler`; exceptions from the handler are shown by the application.
THiddenWindow AllocateHWnd(TWndMethod handler);

enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPosition { poDesigned, poScreenCenter };
enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The application as the layers below it reach it: its window, its error box and
// message dispatch, and the bookkeeping of its forms. TApplication is the one there is.
class TApplicationCore {
 public:
  // The application's own hidden top-level window, owner of every form.
  virtual HWND Handle() const = 0;
  virtual void HandleException(const std::exception& error) = 0;
  virtual void HandleMessage(MSG& msg) = 0;
  virtual void ProcessMessages() = 0;
  virtual void Terminate() = 0;
  virtual bool OwnsWindow(HWND window) const = 0;
  virtual void RestoreActiveWindow(HWND before) const = 0;
  virtual void UpdateVisible() = 0;
  virtual TForm* MainForm() const = 0;
  virtual TForm* FocusedForm() const = 0;
  // A modal form takes the focused form's role, and hands it back, without events.
  virtual void PassFocusedForm(TForm* form) = 0;
  virtual void FormCreated(TForm* form) = 0;
  virtual void FormDestroying(TForm* form) = 0;
  virtual void FormActivated(TForm* form) = 0;
  // While quiet (Windows ends the session) errors are dropped: a box would hold it up.
  virtual bool Quiet() const = 0;
  virtual void SetQuiet(bool quiet) = 0;

 protected:
  ~TApplicationCore() = default;
};

// The application of the run, or null before it is made and after its end.
TApplicationCore* RunningApplication();
void SetRunningApplication(TApplicationCore* application);

// Runs `body`, handing any exception to the application's error box: for every place
// where Windows calls us, so that no exception unwinds through Windows' frames.
template <class Body>
void Guarded(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (TApplicationCore* application = RunningApplication()) application->HandleException(e);
  } catch (...) {
    if (TApplicationCore* application = RunningApplication())
      application->HandleException(Exception("Unknown error"));
  }
}

// While it lives, a modal box or dialog of the program is open: the program's other
// visible, enabled windows are disabled, and enabled again at its end.
class TTaskModal {
 public:
  explicit TTaskModal(HWND except = nullptr);
  ~TTaskModal();
  TTaskModal(const TTaskModal&) = delete;
  TTaskModal& operator=(const TTaskModal&) = delete;
  // Whether a modal box or dialog of the program is open.
  static bool AnyOpen() { return open_ > 0; }

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self);
  static int open_;
  HWND except_;
  std::vector<HWND> windows_;
};

// The window classes of ours, registered at their first use.
HINSTANCE Instance();
void RegisterClassOnce(const wchar_t* name, WNDPROC procedure, UINT style, HBRUSH background);
