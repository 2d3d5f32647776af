// Printing the notes window under Wine (or on Windows): the time from Print to the end
// of the job, for the window at its design size and maximised. Run by bench/run.sh in a
// scratch current directory, with the Wine session's printers.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Forms.h"
#include "Handles.h"
#include "Startup.h"
#include "Unit2.h"
#include "WinBench.h"

namespace {

void WriteNotes() {
  std::string text;
  for (int i = 1; i <= 400; ++i)
    text += "Line " + std::to_string(i) + ": meeting with Anna about the invoice\r\n";
  const UniqueFile f(CreateFileA("scrivlo.svl", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Measure(const char* what) {
  std::vector<double> times;
  for (int i = 0; i < 10; ++i) {
    const double start = Seconds();
    Form2->Print1->Click();
    times.push_back((Seconds() - start) * 1e3);
    Pump();
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "print %-12s %4d x %3d client pixels: median %7.1f ms, best %7.1f ms, worst %7.1f ms\n", what,
      Form2->ClientWidth(), Form2->ClientHeight(), times[times.size() / 2], times.front(),
      times.back());
}

}  // namespace

int main() {
  WriteNotes();
  TApplication application;
  StartProgram(application, {.mailDialog = false});
  Form2->Show();
  Pump();
  Measure("design size");
  Form2->SetWindowState(TWindowState::wsMaximized);
  for (int i = 0; i < 200 && !IsZoomed(Form2->Handle()); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    Pump();
  }
  Pump();
  Measure("maximised");
  return 0;
}
