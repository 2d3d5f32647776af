// Message dialogs.
#pragma once

#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// A modal message box centred on the screen, captioned after its type ("Confirm",
// "Error", "Warning", "Information") with the type's icon; the first button is the
// default. Returns the modal result of the button chosen (Esc and the close box
// give the cancelling one).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
