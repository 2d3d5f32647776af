// The application object, forms, and hidden message windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "SysUtils.h"

class TMainMenu;
class TForm;

// A hidden top-level window (WS_POPUP, WS_EX_TOOLWINDOW, never shown) whose messages go
// to `handler`; exceptions from the handler are shown by the application.
using TWndMethod = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;
HWND AllocateHWnd(TWndMethod handler);
void DeallocateHWnd(HWND window);

// Runs `body`, handing any exception to Application->HandleException: for every place
// where Windows calls us, so that no exception unwinds through Windows' frames.
template <class Body>
void Guarded(Body&& body);

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPosition { poDesigned, poScreenCenter };
enum class TFormBorderStyle { bsSizeable, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // The application's own hidden top-level window, owner of every form.
  HWND Handle() const { return handle_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application (the first one becomes the main form),
  // stores it in `reference` and runs its creation handler.
  template <class F>
  void CreateForm(F*& reference);
  TForm* MainForm() const { return mainForm_; }

  // The message loop, until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every message waiting in the thread's queue.
  void ProcessMessages();
  // One message through the program's dispatch: menu shortcuts of the form that has
  // the focus first, then the window's own procedure.
  void HandleMessage(MSG& msg);

  // The standard error box: the message, with a full stop added when its last
  // character comes after "." in character order, under the title, with the error icon.
  void HandleException(const std::exception& error);
  static std::string ErrorBoxText(const std::string& message);
  // A message box of the program under the title, as the error box shows: the
  // program's other windows are disabled meanwhile and the keyboard goes back to them
  // afterwards. The button chosen.
  int ShowMessageBox(const std::string& text, UINT flags);
  // Replaceable for tests that must see the box's text instead of a box.
  std::function<void(const std::string& text)> ShowErrorBox;

  // Ends the program at once (log-off): the forms are destroyed newest first, the
  // registered finalisers run, and the process ends.
  [[noreturn]] void Halt();
  // Runs when Windows announces the end of the session, just before the halt. From
  // then on no error box is shown: a box would hold up the log-off.
  TNotifyEvent OnEndSession;
  void AddFinalizer(std::function<void()> finalizer) { finalizers_.push_back(std::move(finalizer)); }

  // The form of the program that last received the keyboard focus (see TForm).
  TForm* FocusedForm() const { return focusedForm_; }

  // The modal box or dialog of the program that is open (the last active pop-up of
  // the application's window), or null while none is.
  HWND ModalWindow() const;
  // Whether the window is the application's window or one it owns, directly or
  // through a form: the windows that the program's boxes belong to.
  bool OwnsWindow(HWND window) const;
  // Brings the open modal box to the front and gives it the keyboard. False when no
  // modal box is open.
  bool BringModalToFront() const;
  // After a modal box: the window that was active before it, when it can still take
  // the focus, else the modal box of the program that is still open, else the focused
  // form when it is on the screen.
  void RestoreActiveWindow(HWND before) const;

  // Asks for the application window to be shown while any form is visible, and
  // hidden when none is.
  void UpdateVisible();

 private:
  friend class TForm;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  void FormActivated(TForm* form);
  void FormCreated(TForm* form);
  void FormDestroying(TForm* form);
  void DestroyForms();
  void TearDown();

  HWND handle_ = nullptr;
  std::string title_;
  TForm* mainForm_ = nullptr;
  TForm* focusedForm_ = nullptr;
  std::vector<TForm*> forms_;
  std::vector<std::function<void()>> finalizers_;
  bool terminated_ = false;
  // While Windows ends the session errors are dropped: a box would hold it up.
  bool quiet_ = false;
  int modalLevel_ = 0;
  friend class TTaskModal;
};

// While it lives, a modal box or dialog of the program is open: the program's other
// visible, enabled windows are disabled, and enabled again at its end.
class TTaskModal {
 public:
  explicit TTaskModal(HWND except = nullptr);
  ~TTaskModal();
  TTaskModal(const TTaskModal&) = delete;
  TTaskModal& operator=(const TTaskModal&) = delete;

 private:
  static BOOL CALLBACK Collect(HWND window, LPARAM self);
  HWND except_;
  std::vector<HWND> windows_;
};

extern TApplication* Application;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetClientSize(int width, int height);
  int ClientWidth();
  int ClientHeight();
  void SetPosition(TPosition position) { position_ = position; }
  void SetBorderStyle(TFormBorderStyle style) { borderStyle_ = style; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  TIcon& Icon() { return icon_; }
  void SetMenu(TMainMenu* menu);
  TMainMenu* Menu() const { return menu_; }

  // Shows the form (OnShow runs first when it was hidden), restores it when it is
  // minimised (to maximised when it was maximised before, as the system's Restore
  // does) and brings it to the front.
  void Show();
  void Hide();
  void SetVisible(bool visible) override;
  // A close request: OnCloseQuery, then OnClose with its action; the main form's
  // close ends the program; a modal form ends its modal loop.
  void Close();
  bool CloseQuery();
  // EInvalidOperation "Cannot make a visible window modal" when it is visible.
  int ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool Modal() const { return modal_; }
  // True once the form has been shown in this run.
  bool ShownBefore() const { return shownBefore_; }

  TNotifyEvent OnCreate, OnShow, OnHide, OnActivate, OnDeactivate, OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Runs OnCreate; errors are shown and creation goes on.
  void DoCreate();
  void BeforeDestruction() override;

  static TForm* FromWindow(HWND window);
  // The dialog keys: Enter presses the focused push button, else the default button
  // (unless the focused control takes Enter itself); Tab and Shift+Tab move the focus
  // in tab order. True when the key was taken.
  bool DialogKey(WORD key, bool shift);
  // The visible, enabled controls that take the focus by Tab, in tab order.
  std::vector<TWinControl*> TabStops() const;

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  // The form's window procedure; unhandled messages go to DefWindowProc.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  friend class TApplication;
  static LRESULT CALLBACK StaticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ShowingChanged();
  void CenterOnScreen();
  void DoActivate();
  void DoDeactivate();

  std::string caption_;
  TPosition position_ = TPosition::poDesigned;
  TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
  TWindowState windowState_ = TWindowState::wsNormal;
  TIcon icon_;
  TMainMenu* menu_ = nullptr;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool shownBefore_ = false;
  bool destroying_ = false;
  int clientWidth_ = -1, clientHeight_ = -1;
};

template <class Body>
void Guarded(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (Application) Application->HandleException(e);
  } catch (...) {
    if (Application) Application->HandleException(Exception("Unknown error"));
  }
}

template <class F>
void TApplication::CreateForm(F*& reference) {
  F* form = new F(this);
  reference = form;
  form->DoCreate();
  if (!mainForm_) {
    form->Handle();
    mainForm_ = form;
  }
}
