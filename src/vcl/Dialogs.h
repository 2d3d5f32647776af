// Message dialogs.
#pragma once

#include <windows.h>

#include <string>

#include "Graphics.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// A modal message box centred on the screen, captioned after its type ("Confirm",
// "Error", "Warning", "Information") with the type's icon; the first button is the
// default. Returns the modal result of the button chosen (Esc and the close box
// give the cancelling one).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// The colour dialog, starting on Color; a system colour shows as its RGB value now.
// Custom colours defined in it are kept for the next opening when it closed with OK.
class TColorDialog {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  // True with OK; Color is then the RGB colour chosen.
  bool Execute();

 private:
  TColor color_ = clBlack;
  COLORREF customColors_[16] = {};
};
