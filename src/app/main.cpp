// Program entry: start-up in its fixed order, the message loop, the tear-down.
#include <windows.h>

#include "Application.h"
#include "NotesFile.h"
#include "OneCopy.h"
#include "Startup.h"
#include "SystemDlls.h"
#include "TrayT1.h"
#include "Unit2.h"
#include "Utf.h"
#include "ip_misc.h"

// DLLs come from the system folder only, from before the first of the program's own
// initialisers on (the sockets library is started by one of them).
[[gnu::constructor(101)]] static void RestrictDllSearchFirst() { RestrictDllSearch(); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    // A copy already kept for this directory's notes shows them instead; this one
    // ends before it has touched anything. The claim lasts until after the tear-down.
    TOneCopy oneCopy(TNotesFile::kFileName);
    if (!oneCopy.Claim()) return 0;

    // The mail unit started the sockets library as the program was loaded (it is
    // released after the forms are gone); then the application and its forms.
    (void)SocketsStarted();
    TApplication application;
    StartProgram(application);
    oneCopy.OnShowRequest = [] { Form1->TrayIcon1Click(Form1); };
    // The global hot key belongs to the program as started by the user, not to the
    // test programs that make the same forms.
    Form2->StartHotKey();
    Application->Run();
    oneCopy.StopListening();
    // The application's destruction destroys the forms, newest first.
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, Widen(e.what()).c_str(), L"Scrivlo 4.0", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
