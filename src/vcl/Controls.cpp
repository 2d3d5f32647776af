/*
 * Ties a component to a window made on demand and keeps its bounds in two units, layout pixels at
 * 96 per inch and the window's own pixels. Handle leads to CreateWnd, which makes the parent's
 * window first and the children's last; a window property leads back from a window to its control
 * for the Reflect calls. The parent links decide placement and pixels per inch, while lifetime
 * follows the component's owner. Changing an aligned control's bounds runs the parent's Realign,
 * which comes back through SetDeviceBounds until nothing changes.
 */
#include "Controls.h"

#include <algorithm>
#include <utility>

#include "Dpi.h"
#include "SysUtils.h"
#include "Utf.h"

namespace {

const wchar_t kControlProp[] = L"ScrivloControl";

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {
  font_.OnChange = [this] { FontChanged(); };
}

TWinControl::~TWinControl() {
  // Children are unlinked, not deleted: they belong to their owner, and a stale parent pointer
  // would be followed by their own destructors.
  for (TWinControl* child : children_) child->parent_ = nullptr;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  DestroyHandle();
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  RemovePropW(handle_.get(), kControlProp);
  // Forgotten before it goes: its last messages no longer reach this control.
  const UniqueWindow window = std::move(handle_);
}

// Takes the window before CreateWindowExW has returned, so that FromHandle and Handle already work
// during its creation messages.
void TWinControl::AttachHandle(HWND window) {
  handle_.reset(window);
  SetPropW(window, kControlProp, this);
}

void TWinControl::HandleDestroyed() {
  if (handle_) RemovePropW(handle_.get(), kControlProp);
  (void)handle_.release();  // Windows destroyed it (with its parent)
}

TWinControl* TWinControl::FromHandle(HWND window) {
  return window ? static_cast<TWinControl*>(GetPropW(window, kControlProp)) : nullptr;
}

HWND TWinControl::Handle() {
  if (!handle_) CreateWnd();
  return handle_.get();
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    // Asking for the parent's handle creates the parent's window if this control already has one
    // of its own.
    if (handle_) ::SetParent(handle_.get(), parent_->Handle());
  }
}

void TWinControl::CreateWnd() {
  CreateParams params;
  // This may run the parent's CreateWnd, whose loop over its children creates this very window, so
  // handle_ is tested after it and not before.
  params.parent = parent_ ? parent_->Handle() : parentWindow_;
  if (handle_) return;  // made while the parent was made
  FillCreateParams(params);
  // Without a parent the window is top-level. It does not get WS_VISIBLE below either, so creating
  // it does not show it.
  if (!params.parent) params.style &= ~static_cast<DWORD>(WS_CHILD);
  if (visible_ && (params.style & WS_CHILD)) params.style |= WS_VISIBLE;
  if (!enabled_) params.style |= WS_DISABLED;
  font_.SetPixelsPerInch(Dpi());
  const HWND window =
      CreateWindowExW(params.exStyle, params.className, Widen(params.caption).c_str(), params.style,
                      device_.left, device_.top, device_.right, device_.bottom, params.parent,
                      params.menu, GetModuleHandleW(nullptr), params.param);
  if (!window) throw EOutOfResources("Error creating window");
  if (!handle_) handle_.reset(window);  // a window class of ours may have set it already
  SetPropW(window, kControlProp, this);
  if (params.style & WS_CHILD)
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
  // Children come after handle_ is set, since they ask for it as their parent. Realign comes last
  // and needs both.
  for (TWinControl* child : children_) child->Handle();
  Realign();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  const int dpi = Dpi();
  // A length given as it stands keeps the pixels it was measured in (a label's text),
  // which scaling the 96-per-inch value back could make a pixel shorter.
  const auto scaled = [dpi](int value, int stored, LONG device) {
    // At 192 per inch a text measured at 101 pixels is 50.5 layout pixels, stored as a whole
    // number. Scaling that back would give 100 or 102, so the measured 101 stays as long as it
    // still matches the stored value at this resolution.
    return value == stored && ScaleFromDpi(device, dpi) == value ? device : ScaleToDpi(value, dpi);
  };
  const RECT device{scaled(left, left_, device_.left), scaled(top, top_, device_.top),
                    scaled(width, width_, device_.right), scaled(height, height_, device_.bottom)};
  const bool same = left == left_ && top == top_ && width == width_ && height == height_ &&
                    EqualRect(&device, &device_);
  if (same) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  device_ = device;
  if (handle_)
    MoveWindow(handle_.get(), device.left, device.top, device.right, device.bottom, TRUE);
  if (parent_ && align_ != TAlign::alNone) parent_->Realign();
  BoundsChanged();
}

void TWinControl::SetDeviceBounds(int left, int top, int width, int height) {
  const RECT device{left, top, width, height};
  // This return also ends the recursion with Realign. device_ is stored before the parent
  // realigns, so the second visit finds equal bounds and stops.
  if (EqualRect(&device, &device_)) return;
  const int dpi = Dpi();
  left_ = ScaleFromDpi(left, dpi);
  top_ = ScaleFromDpi(top, dpi);
  width_ = ScaleFromDpi(width, dpi);
  height_ = ScaleFromDpi(height, dpi);
  device_ = device;
  if (handle_) MoveWindow(handle_.get(), left, top, width, height, TRUE);
  if (parent_ && align_ != TAlign::alNone) parent_->Realign();
  BoundsChanged();
}

// The topmost parent decides; a value stored in a control that has a parent is not looked at.
int TWinControl::Dpi() const {
  if (parent_) return parent_->Dpi();
  return dpi_ ? dpi_ : SystemDpi();
}

void TWinControl::ChangeDpi(int dpi) {
  // Stored before anything is applied, because the children's SetBounds asks for Dpi and reaches
  // this value through the parent links.
  dpi_ = dpi;
  ApplyDpi(dpi);
}

void TWinControl::ApplyDpi(int dpi) {
  font_.SetPixelsPerInch(dpi);
  for (TWinControl* child : children_) {
    // The same layout values are set again on purpose. Going from 96 to 192, a width of 100 kept
    // as 100 device pixels no longer matches, so it becomes 200.
    if (child->align_ == TAlign::alNone)
      child->SetBounds(child->left_, child->top_, child->width_, child->height_);
    else
      child->device_.bottom = ScaleToDpi(child->height_, dpi);  // the height that Realign keeps
    child->ApplyDpi(dpi);
  }
  DpiChanged();
  Realign();
}

void TWinControl::SetAlign(TAlign align) {
  align_ = align;
  if (parent_) parent_->Realign();
}

// Bottom children stack upwards in the order they were added, then the client children each get
// what is left. In a client area 300 high, a bar of 19 is placed at 281 and a client child is 281
// high. Hidden children take no space. Without a window nothing happens; CreateWnd calls this
// again.
void TWinControl::Realign() {
  if (!handle_) return;
  RECT client;
  GetClientRect(handle_.get(), &client);
  for (TWinControl* child : children_) {
    if (child->align_ != TAlign::alBottom || !child->visible_) continue;
    const LONG height = child->device_.bottom;
    client.bottom -= height;
    child->SetDeviceBounds(client.left, client.bottom, client.right - client.left, height);
  }
  for (TWinControl* child : children_) {
    if (child->align_ != TAlign::alClient || !child->visible_) continue;
    child->SetDeviceBounds(client.left, client.top, client.right - client.left,
                           std::max<LONG>(0, client.bottom - client.top));
  }
}

void TWinControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (handle_) ShowWindow(handle_.get(), visible ? SW_SHOW : SW_HIDE);
  if (parent_) parent_->Realign();
}

void TWinControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_.get(), enabled ? TRUE : FALSE);
}

void TWinControl::SetColor(TColor color) {
  color_ = color;
  // The old brush has the old colour; CtlColor makes a new one at the next drawing.
  brush_.reset();
  if (handle_) InvalidateRect(handle_.get(), nullptr, TRUE);
}

void TWinControl::FontChanged() {
  // Top-level windows are not sent the font, just as in CreateWnd.
  if (handle_ && (GetWindowLongW(handle_.get(), GWL_STYLE) & WS_CHILD)) {
    SendMessageW(handle_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
    InvalidateRect(handle_.get(), nullptr, TRUE);
  }
}

LRESULT TWinControl::CtlColor(HDC dc) {
  if (!brush_) brush_.reset(CreateSolidBrush(ColorToRGB(color_)));
  SetTextColor(dc, ColorToRGB(font_.Color()));
  SetBkColor(dc, ColorToRGB(color_));
  // The brush stays ours: Windows paints the background with it after this returns and does not
  // free it, so it is kept in the control.
  return reinterpret_cast<LRESULT>(brush_.get());
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_.get(); }

LRESULT TWinControl::Perform(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(Handle(), message, wParam, lParam);
}

bool TWinControl::ReflectCommand(WPARAM wParam, LPARAM lParam) {
  // For a menu or accelerator command lParam is zero, so no control is found and the caller
  // handles the command itself.
  TWinControl* control = FromHandle(reinterpret_cast<HWND>(lParam));
  if (!control) return false;
  control->CommandNotify(HIWORD(wParam));
  return true;
}

bool TWinControl::ReflectNotify(LPARAM lParam, LRESULT& result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  TWinControl* control = header ? FromHandle(header->hwndFrom) : nullptr;
  // When false is returned, result is left as the caller set it.
  if (!control) return false;
  result = control->Notify(header);
  return true;
}

bool TWinControl::ReflectCtlColor(WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TWinControl* control = FromHandle(reinterpret_cast<HWND>(lParam));
  if (!control) return false;
  result = control->CtlColor(reinterpret_cast<HDC>(wParam));
  return true;
}
