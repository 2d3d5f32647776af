// Windowed controls: the component side of a window handle.
#pragma once

#include <windows.h>

#include <string>

#include "Classes.h"

class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The control's window, created when first needed.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  // A window that is not one of ours to host the control (as a child).
  void SetParentWindow(HWND parent) { parentWindow_ = parent; }
  void SetBounds(int left, int top, int width, int height);

  // For windows that host controls: hands a control's WM_COMMAND notification to
  // the control that sent it. False when the message was not from one of ours.
  static bool ReflectCommand(WPARAM wParam, LPARAM lParam);

 protected:
  struct CreateParams {
    const char* className = nullptr;
    std::string caption;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
  };
  virtual void FillCreateParams(CreateParams& params) = 0;
  virtual void CreateWnd();
  virtual void CommandNotify(WORD code) { (void)code; }

  // Sends a message to the control's window, creating it when needed.
  LRESULT Perform(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 private:
  HWND handle_ = nullptr;
  HWND parentWindow_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
};
