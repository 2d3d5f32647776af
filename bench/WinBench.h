// Shared by the Windows benchmarks: a fine clock and the message pump.
#pragma once

#include <windows.h>

// Seconds on the performance counter.
inline double Seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Milliseconds on the performance counter.
inline double NowMs() { return Seconds() * 1000.0; }

// Dispatches the messages that are waiting.
inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}
