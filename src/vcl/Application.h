// The application object: the owner of every form, the message loop and the error box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Forms.h"
#include "WinCore.h"

class TApplication : public TComponent, public TApplicationCore {
 public:
  TApplication();
  ~TApplication() override;

  // The application's own hidden top-level window, owner of every form.
  HWND Handle() const override { return handle_.get(); }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application (the first one becomes the main form),
  // stores it in `reference` and runs its creation handler.
  template <class F>
  void CreateForm(F*& reference);
  TForm* MainForm() const override { return mainForm_; }

  // The message loop, until Terminate.
  void Run();
  void Terminate() override;
  // Handles every message waiting in the thread's queue.
  void ProcessMessages() override;
  // One message through the program's dispatch: menu shortcuts of the form that has
  // the focus first, then the window's own procedure.
  void HandleMessage(MSG& msg) override;

  // The standard error box: the message, with a full stop added when its last
  // character comes after "." in character order, under the title, with the error icon.
  void HandleException(const std::exception& error) override;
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
  void AddFinalizer(std::function<void()> finalizer) {
    finalizers_.push_back(std::move(finalizer));
  }

  // The form of the program that last received the keyboard focus (see TForm).
  TForm* FocusedForm() const override { return focusedForm_; }

  // The modal box or dialog of the program that is open (the last active pop-up of
  // the application's window), or null while none is.
  HWND ModalWindow() const;
  // Whether the window is the application's window or one it owns, directly or
  // through a form: the windows that the program's boxes belong to.
  bool OwnsWindow(HWND window) const override;
  // Brings the open modal box to the front and gives it the keyboard. False when no
  // modal box is open.
  bool BringModalToFront() const;
  // After a modal box: the window that was active before it, when it can still take
  // the focus, else the modal box of the program that is still open, else the focused
  // form when it is on the screen.
  void RestoreActiveWindow(HWND before) const override;

  // The modeless dialogs of the program (Find, Replace): their keys (Tab, Enter, Esc,
  // the access keys) go through IsDialogMessageW in the loop while they are open.
  void AddModelessDialog(HWND dialog) { dialogs_.push_back(dialog); }
  void RemoveModelessDialog(HWND dialog);

  // Asks for the application window to be shown while any form is visible, and
  // hidden when none is.
  void UpdateVisible() override;

 private:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  void PassFocusedForm(TForm* form) override { focusedForm_ = form; }
  void FormActivated(TForm* form) override;
  void FormCreated(TForm* form) override;
  void FormDestroying(TForm* form) override;
  bool Quiet() const override { return quiet_; }
  void SetQuiet(bool quiet) override { quiet_ = quiet; }
  void DestroyForms();
  void TearDown();

  UniqueWindow handle_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  TForm* focusedForm_ = nullptr;
  std::vector<TForm*> forms_;
  std::vector<HWND> dialogs_;
  std::vector<std::function<void()>> finalizers_;
  bool terminated_ = false;
  // While Windows ends the session errors are dropped: a box would hold it up.
  bool quiet_ = false;
};

extern TApplication* Application;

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
