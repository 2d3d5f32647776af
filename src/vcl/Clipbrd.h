// The Windows clipboard.
#pragma once

#include <windows.h>

#include <string>

#include "Classes.h"
#include "SysUtils.h"

class EClipboardException : public Exception {
 public:
  using Exception::Exception;
};

// The clipboard, opened for each operation and closed after it. Opening fails with
// EClipboardException "Cannot open clipboard" while another window holds it open.
class TClipboard : public TObject {
 public:
  TClipboard() = default;
  ~TClipboard() override;

  // The plain text (CF_TEXT) on the clipboard, or "" when it has none.
  std::string AsText();
  // Empties the clipboard and puts the text on it as CF_TEXT (ending in one NUL).
  void SetAsText(const std::string& text);
  // Empties the clipboard.
  void Clear();

 private:
  class Opening;
  HWND OwnerWindow();
  HWND window_ = nullptr;
};

// The program's clipboard object.
TClipboard& Clipboard();
