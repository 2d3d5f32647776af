#include "Startup.h"

#include "TrayT1.h"
#include "Unit2.h"
#include "smtpmain.h"

void StartProgram(TApplication& application, const TStartupOptions& options) {
  if (options.trayHost) TrayT1Startup();
  application.SetTitle("Scrivlo 4.0");
  if (options.trayHost) {
    application.CreateForm(Form1);
  } else {
    TForm* standIn = nullptr;
    application.CreateForm(standIn);
  }
  application.CreateForm(Form2);
  if (options.mailDialog) application.CreateForm(FormMail);
  // The end of the session stops a mail being sent, then saves modified notes as Exit
  // does, but without a box.
  application.OnEndSession = [](TObject*) {
    if (FormMail) FormMail->StopBeforeEnd();
    if (Form2) Form2->SaveBeforeEnd();
  };
}
