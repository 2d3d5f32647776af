// Message dialogs and the common dialogs.
#pragma once

#include <string>

#include "Classes.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// A modal message box centred on the screen, captioned after its type ("Confirm",
// "Error", "Warning", "Information") with the type's icon; the first button is the
// default. Returns the modal result of the button chosen (Esc and the close box
// give the cancelling one).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// The Windows print set-up dialog on the program's current printer (Printers.h).
class TPrinterSetupDialog : public TComponent {
 public:
  explicit TPrinterSetupDialog(TComponent* owner) : TComponent(owner) {}
  // Opens the dialog on the current printer and its settings; when the user confirms,
  // the printer and settings chosen become the current printer for the rest of the
  // run. True when confirmed.
  bool Execute();
};
