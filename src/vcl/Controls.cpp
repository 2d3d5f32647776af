#include "Controls.h"

#include "SysUtils.h"

namespace {

const char kControlProp[] = "ScrivloControl";

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

TWinControl::~TWinControl() {
  if (handle_) {
    RemovePropA(handle_, kControlProp);
    DestroyWindow(handle_);
  }
}

HWND TWinControl::Handle() {
  if (!handle_) CreateWnd();
  return handle_;
}

void TWinControl::CreateWnd() {
  CreateParams params;
  FillCreateParams(params);
  if (!parentWindow_) params.style &= ~static_cast<DWORD>(WS_CHILD);
  handle_ = CreateWindowExA(params.exStyle, params.className, params.caption.c_str(), params.style,
                            left_, top_, width_, height_, parentWindow_, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (!handle_) throw EInvalidOperation("Error creating window for " + Name());
  SetPropA(handle_, kControlProp, this);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}

LRESULT TWinControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(Handle(), message, wParam, lParam);
}

bool TWinControl::ReflectCommand(WPARAM wParam, LPARAM lParam) {
  const HWND child = reinterpret_cast<HWND>(lParam);
  if (!child) return false;
  auto* control = static_cast<TWinControl*>(GetPropA(child, kControlProp));
  if (!control) return false;
  control->CommandNotify(HIWORD(wParam));
  return true;
}
