// The program's start-up: the application's settings and its forms in their fixed order.
#pragma once

#include "Application.h"

struct TStartupOptions {
  // The tray host as the main form, with its icon in the tray, keeping itself and the
  // application's window hidden. Without it a plain form that is never shown stands in
  // as the main form.
  bool trayHost = true;
  // The mail dialog. Without it E. Mail Notes does nothing.
  bool mailDialog = true;
};

// Starts the program in the application: the tray host's step, the title, the tray host
// (Form1), the notes window (Form2) and the mail dialog (FormMail), and the save at the
// end of the session. The forms go with the application, newest first, and each clears
// its global as it goes.
void StartProgram(TApplication& application, const TStartupOptions& options = {});
