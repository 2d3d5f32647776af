// Program entry: start-up in its fixed order, the message loop, the tear-down.
#include <windows.h>

#include "Forms.h"
#include "TrayT1.h"
#include "Unit2.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    TApplication application;
    // The units' own start-up steps.
    TrayT1Startup();

    Application->SetTitle("Scrivlo 4.0");
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->Run();
    // The application's destruction destroys the forms, newest first.
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "Scrivlo 4.0", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
