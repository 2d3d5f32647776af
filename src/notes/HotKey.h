// The global hot key that shows the notes from any program: its text as the settings
// keep it ("Ctrl+Alt+N", "None"), its registration with Windows on a hidden window,
// and the dialog that chooses it with the platform's hot-key control.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "WinCore.h"

struct THotKey {
  UINT modifiers = 0;  // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN
  UINT key = 0;        // the virtual key; 0 for none
  bool None() const { return key == 0; }
  bool operator==(const THotKey&) const = default;
};

// "Ctrl+Alt+N", "Shift+Ctrl+F12", "None" (any case, in any order of the shift keys).
// False for a text that names no key, and for a key that would take plain typing
// away from every program: a letter, digit or other key without Ctrl, Alt or Win
// (the function keys may go alone).
bool ParseHotKey(std::string_view text, THotKey& hotKey);
// The text of a hot key in the form ParseHotKey reads: "Ctrl+Alt+N", "None".
std::string HotKeyText(const THotKey& hotKey);

// The box's text when Windows refuses the key (another program holds it).
std::string HotKeyTakenText(const THotKey& hotKey);

// One hot key registered with Windows for the program: OnPress runs at each press.
class TGlobalHotKey {
 public:
  TGlobalHotKey();
  ~TGlobalHotKey();
  TGlobalHotKey(const TGlobalHotKey&) = delete;
  TGlobalHotKey& operator=(const TGlobalHotKey&) = delete;

  // Puts `hotKey` in place of the registered one (none: only the release). False,
  // with no key registered, when Windows refuses it.
  bool Register(const THotKey& hotKey);
  // The key registered now (None when none is).
  const THotKey& Registered() const { return registered_; }

  std::function<void()> OnPress;

 private:
  void Release();
  THiddenWindow window_;
  THotKey registered_;
};

// The Hot Key dialog, modal over `owner`: the hot-key control holding `hotKey`, "None"
// to clear it, OK and Cancel. True on OK, with the key chosen in `hotKey` (None when
// the control was left empty).
bool ChooseHotKey(HWND owner, THotKey& hotKey);
