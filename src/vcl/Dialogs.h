// Message dialogs and the common dialogs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "Classes.h"
#include "Graphics.h"
#include "Handles.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// A modal message box centred on the screen, captioned after its type ("Confirm",
// "Error", "Warning", "Information") with the type's icon; the first button is the
// default. Returns the modal result of the button chosen (Esc and the close box
// give the cancelling one).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);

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

// The font dialog, for the fonts of the screen and of the printer, with effects
// (strikeout, underline, colour) and a Help button, starting from Font. It needs the
// printer's handle before it opens.
class TFontDialog {
 public:
  TFontDialog();
  TFont& Font() { return font_; }
  // The printer whose fonts the dialog lists beside the screen's; raises the
  // printer's error when there is none to be had.
  std::function<UniqueDc()> PrinterHandle;
  // True with OK; Font then holds the choice. Its colour changes only when the user
  // chose another one.
  bool Execute();

 private:
  TFont font_;
};

// The Windows print set-up dialog on the program's current printer (Printers.h).
class TPrinterSetupDialog : public TComponent {
 public:
  explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
  // Opens the dialog on the current printer and its settings; when the user confirms,
  // the printer and settings chosen become the current printer for the rest of the
  // run. True when confirmed.
  bool Execute();
};
