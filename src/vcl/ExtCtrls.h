// Timers and pictures.
#pragma once

#include <windows.h>

#include "Controls.h"
#include "WinCore.h"

// Fires OnTimer every Interval milliseconds while enabled, as a message on the
// thread's loop (also inside modal loops).
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  // Switching it on while it is on changes nothing: the period is not restarted.
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned milliseconds);
  TNotifyEvent OnTimer;
  // The tick, as the timer message runs it.
  void Timer();

 private:
  void UpdateTimer();
  THiddenWindow window_;  // made first: gone again when the timer cannot be set
  UniqueTimer timer_;     // killed before its window goes
  unsigned interval_ = 1000;
  bool enabled_ = true;
};

// An icon picture on its parent, sized to the icon.
class TImage : public TWinControl {
 public:
  explicit TImage(TComponent* owner);
  const TIcon& Picture() const { return picture_; }
  // Width and height become the icon's.
  void SetPicture(const TIcon& icon);

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  void DpiChanged() override;

 private:
  TIcon picture_;
};
