// Program entry: start-up in its fixed order, the message loop, the tear-down.
#include <windows.h>

#include "Forms.h"
#include "TrayT1.h"
#include "Unit2.h"
#include "ip_misc.h"
#include "smtpmain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    // The units' own start-up steps: the mail unit started the sockets library as the
    // program was loaded (it is released after the forms are gone), then the tray
    // host hides the application's window.
    (void)SocketsStarted();
    TApplication application;
    TrayT1Startup();

    Application->SetTitle("Scrivlo 4.0");
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(FormMail);
    Application->Run();
    // The application's destruction destroys the forms, newest first.
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "Scrivlo 4.0", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
