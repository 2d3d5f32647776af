#include "Dpi.h"

#include "SystemDlls.h"

namespace {

// The calls of Windows 10 (1607 and later) for the pixels per inch of a window, looked
// up once: Windows 7 and 8 lack them and still start.
struct DpiCalls {
  UINT(WINAPI* forSystem)() = nullptr;
  UINT(WINAPI* forWindow)(HWND) = nullptr;
  int(WINAPI* metricForDpi)(int, UINT) = nullptr;
};

const DpiCalls& Calls() {
  static const DpiCalls calls = [] {
    DpiCalls found;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    found.forSystem = FindFunction<decltype(found.forSystem)>(user32, "GetDpiForSystem");
    found.forWindow = FindFunction<decltype(found.forWindow)>(user32, "GetDpiForWindow");
    found.metricForDpi =
        FindFunction<decltype(found.metricForDpi)>(user32, "GetSystemMetricsForDpi");
    return found;
  }();
  return calls;
}

}  // namespace

int SystemDpi() {
  if (Calls().forSystem) {
    const UINT dpi = Calls().forSystem();
    if (dpi > 0) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  if (!screen) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND window) {
  if (window && Calls().forWindow) {
    const UINT dpi = Calls().forWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  if (Calls().metricForDpi) return Calls().metricForDpi(index, static_cast<UINT>(dpi));
  // Older Windows: the metrics are the system's, scaled when the window's screen differs.
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}
