/*
 * A timer that ticks through a hidden window of its own, and a picture shown by the system's
 * static control. A change of either timer setting goes through UpdateTimer, which drops the
 * running timer and starts another where the settings allow one. The picture takes its size from
 * the icon's bitmaps first, since the icon frame sent to the control is chosen for the bounds in
 * force.
 */
#include "ExtCtrls.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  window_ = AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_TIMER) {
      Timer();
      return 0;
    }
    return DefWindowProcW(window_.get(), message, wParam, lParam);
  });
  UpdateTimer();
}

TTimer::~TTimer() = default;

void TTimer::UpdateTimer() {
  timer_.reset();
  if (!enabled_ || interval_ == 0) return;
  // Each start uses the id 1 on the same window, so the old timer is released above before its
  // successor exists.
  timer_ = StartTimer(window_.get(), 1, interval_);
  if (!timer_) throw EOutOfResources("Not enough timers available");
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  UpdateTimer();
}

void TTimer::Timer() {
  // A tick already queued when the timer is switched off can still arrive; the test drops it.
  if (enabled_ && OnTimer) OnTimer(this);
}

TImage::TImage(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const TIcon& icon) {
  picture_.Assign(&icon);
  ICONINFO info{};
  if (icon.Empty() || !GetIconInfo(icon.Handle(), &info)) return;
  // The icon's information comes with copies of its bitmaps, ours to delete.
  const UniqueBitmap colorBits(info.hbmColor), maskBits(info.hbmMask);
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  const int width = mask.bmWidth;
  // A monochrome icon with a 32x64 mask is thus 32x32.
  const int height =
      info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;  // a monochrome icon stacks two masks
  SetDeviceBounds(DeviceBounds().left, DeviceBounds().top, width, height);
  if (HandleAllocated()) DpiChanged();
}

void TImage::DpiChanged() {
  // The picture's own frame for the size that the image has at these pixels per inch.
  if (!picture_.Empty() && HandleAllocated())
    Perform(STM_SETICON, reinterpret_cast<WPARAM>(picture_.SizedHandle(DeviceBounds().right)));
}

void TImage::FillCreateParams(CreateParams& params) {
  params.className = L"STATIC";
  params.style |= SS_ICON | SS_REALSIZEIMAGE;
}

void TImage::CreateWnd() {
  TWinControl::CreateWnd();
  DpiChanged();
}
