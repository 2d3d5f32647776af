// Windowed controls: the component side of a window handle.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Handles.h"
#include "WinCore.h"

using TNotifyEvent = std::function<void(TObject* sender)>;

// How a control takes its place in its parent's client area.
enum class TAlign { alNone, alBottom, alClient };

class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The control's window, created when first needed (with its parent's first).
  HWND Handle();
  bool HandleAllocated() const { return static_cast<bool>(handle_); }
  static TWinControl* FromHandle(HWND window);

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // A window that is not one of ours to host the control (as a child).
  void SetParentWindow(HWND parent) { parentWindow_ = parent; }

  // The bounds in the layout's pixels at 96 per inch; the window gets them scaled to
  // its screen's pixels per inch (Dpi).
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  // The pixels per inch that the control is laid out for: its form's.
  int Dpi() const;
  // The form's window has moved to a screen of `dpi` pixels per inch: every control in
  // it is placed, sized and given its fonts anew for it (the form's own size is the
  // caller's to set).
  void ChangeDpi(int dpi);
  void SetAlign(TAlign align);
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TFont& Font() { return font_; }
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  void SetFocus();
  bool Focused() const;

  // For windows that host controls: hand a control's notifications to it. False
  // when the message did not come from one of ours.
  static bool ReflectCommand(WPARAM wParam, LPARAM lParam);
  static bool ReflectNotify(LPARAM lParam, LRESULT& result);
  static bool ReflectCtlColor(WPARAM wParam, LPARAM lParam, LRESULT& result);

  // A button's modal result, handed up its parents: true when taken (by a form).
  virtual bool TakeModalResult(TModalResult result) {
    (void)result;
    return false;
  }

  // Sends a message to the control's window, creating it when needed.
  LRESULT Perform(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

 protected:
  struct CreateParams {
    const wchar_t* className = nullptr;
    std::string caption;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    void* param = nullptr;
  };
  virtual void FillCreateParams(CreateParams& params) = 0;
  virtual void CreateWnd();
  virtual void CommandNotify(WORD code) { (void)code; }
  virtual LRESULT Notify(NMHDR* header) {
    (void)header;
    return 0;
  }
  // Colours of the control's face: text in the font's colour on the control's own.
  virtual LRESULT CtlColor(HDC dc);
  // Places the aligned children in the client area.
  void Realign();
  virtual void BoundsChanged() {}
  // Bounds in the window's own pixels, as measured there (a text, a picture, the client
  // area); the layout's bounds follow from them.
  void SetDeviceBounds(int left, int top, int width, int height);
  const RECT& DeviceBounds() const { return device_; }
  // After a change of the pixels per inch, for what a control sizes by itself.
  virtual void DpiChanged() {}
  // The window was destroyed by Windows (with its parent): forget it.
  void HandleDestroyed();
  const std::vector<TWinControl*>& Children() const { return children_; }
  // For window classes of ours: the window is known from its first message on.
  void AttachHandle(HWND window);

  bool visible_ = true;

 private:
  void FontChanged();
  void DestroyHandle();

  UniqueWindow handle_;
  HWND parentWindow_ = nullptr;
  TWinControl* parent_ = nullptr;
  std::vector<TWinControl*> children_;
  void ApplyDpi(int dpi);
  int left_ = 0, top_ = 0, width_ = 100, height_ = 100;
  RECT device_{0, 0, 100, 100};  // left, top, width, height in the window's pixels
  int dpi_ = 0;                  // a form's own; 0: the system's
  TAlign align_ = TAlign::alNone;
  int tabOrder_ = 0;
  bool enabled_ = true;
  TFont font_;
  TColor color_ = clWindow;
  UniqueBrush brush_;  // the face's colour, made when first drawn
};

// Names a control, puts it on `parent` and gives it its bounds, as a form built in code
// lays out its controls; the control, for the form's member.
template <class Control>
Control* Place(TWinControl* parent, Control* control, const char* name, int left, int top,
               int width, int height) {
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}
