// Forms: the program's top-level windows with their controls, menus and dialog keys.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "SysUtils.h"
#include "WinCore.h"

class TMainMenu;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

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
  bool TakeModalResult(TModalResult result) override {
    SetModalResult(result);
    return true;
  }
  bool Modal() const { return modal_; }
  // True once the form has been shown in this run.
  bool ShownBefore() const { return shownBefore_; }

  TNotifyEvent OnCreate, OnShow, OnHide, OnActivate, OnDeactivate, OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  // Esc in the form, before its cancel button: true when the handler took the key.
  std::function<bool(TObject* sender)> OnEscape;

  // Runs OnCreate; errors are shown and creation goes on.
  void DoCreate();
  void BeforeDestruction() override;

  static TForm* FromWindow(HWND window);
  // The dialog keys: Enter presses the focused push button, else the default button
  // (unless the focused control takes Enter itself); Esc goes to OnEscape, else presses
  // the cancel button; Tab and Shift+Tab move the focus in tab order. True when the
  // key was taken.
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
  // The title bar's and the task switcher's icons, at the window's pixels per inch.
  void SetIcons();
  void RunModalLoop();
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
