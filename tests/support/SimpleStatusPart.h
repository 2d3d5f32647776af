// Which part of a status bar in simple mode hands out its simple text (SB_GETTEXT,
// SB_GETTEXTLENGTH). Windows keeps the simple text apart from the panels, as part
// SB_SIMPLEID (255); Wine's control keeps it as its part 0 and answers nothing for 255.
// Asked once of a status bar of the caller's own, so that a test reads the text where
// the control in use keeps it; what the program writes is read back only if it wrote
// the simple text where that control shows it.
#pragma once

#include <windows.h>

inline WPARAM SimpleStatusPart() {
  static const WPARAM part = [] {
    // The common controls' messages, by number: the probe links no import library.
    constexpr UINT kSetText = WM_USER + 1, kGetTextLength = WM_USER + 3, kSimple = WM_USER + 9;
    constexpr WPARAM kSimpleId = 255;
    if (HMODULE controls = LoadLibraryA("comctl32.dll")) {
      using Init = void(WINAPI*)();
      if (auto init = reinterpret_cast<Init>(
              reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControls"))))
        init();
    }
    const HWND bar = CreateWindowExA(0, "msctls_statusbar32", "", WS_POPUP, 0, 0, 200, 20, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!bar) return WPARAM{0};
    SendMessageA(bar, kSimple, TRUE, 0);
    SendMessageA(bar, kSetText, kSimpleId, reinterpret_cast<LPARAM>("kept"));
    const bool apart = LOWORD(SendMessageA(bar, kGetTextLength, kSimpleId, 0)) == 4;
    DestroyWindow(bar);
    return apart ? kSimpleId : WPARAM{0};
  }();
  return part;
}
