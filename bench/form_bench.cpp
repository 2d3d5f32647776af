// Start-up, first showing and typing of the notes window under Wine (or on Windows).
// Run by bench/wine-bench.sh in a scratch current directory:
//   form_bench startup    start-up as the program does it, until the tray icon is added
//   form_bench baseline   a program that only creates one window
//   form_bench show       first showing with 1 MiB and 32 MiB notes files
//   form_bench typing     typed characters into an empty memo and into 32 MiB
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Forms.h"
#include "TrayT1.h"
#include "Unit2.h"
#include "WinBench.h"

namespace {

// Milliseconds since this process was created.
double SinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(now) - ticks(created)) / 1e4;
}

std::string Notes(std::size_t size) {
  std::string text;
  text.reserve(size + 80);
  while (text.size() < size) text += "meeting with Anna about the invoice, call back tomorrow 12:30\r\n";
  return text;
}

void WriteNotes(const std::string& bytes) {
  HANDLE f = CreateFileA("scrivlo.svl", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

void StartUp() {
  TrayT1Startup();
  Application->SetTitle("Scrivlo 4.0");
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
}

// The forms go as at the end of the program, ready for the next round.
void TearDown() {
  TComponent::Free(Form2);
  TComponent::Free(Form1);
  Form1 = nullptr;
  Form2 = nullptr;
  Pump();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "baseline") {
    HWND window = CreateWindowExA(0, "STATIC", "baseline", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::printf("baseline: one window after %.1f ms\n", SinceProcessStart());
    DestroyWindow(window);
    return 0;
  }
  TApplication application;
  if (mode == "startup") {
    StartUp();
    std::printf("startup: tray icon added after %.1f ms\n", SinceProcessStart());
    return 0;
  }
  if (mode == "show") {
    for (std::size_t mib : {1u, 32u}) {
      WriteNotes(Notes(mib << 20));
      StartUp();
      const double start = Seconds();
      Form2->Show();
      const double shown = Seconds() - start;
      std::printf("first showing with %2zu MiB: %8.1f ms\n", mib, shown * 1e3);
      TearDown();
    }
    return 0;
  }
  if (mode == "typing") {
    for (std::size_t mib : {0u, 32u}) {
      WriteNotes(Notes(mib << 20));
      StartUp();
      Form2->Show();
      Pump();
      const HWND memo = Form2->Memo1->Handle();
      SendMessageA(memo, EM_SETSEL, 0, 0);
      // Under Wine each character typed into 32 MiB costs the edit control itself
      // about 0.65 s, so that case types fewer (the figure per character compares).
      const int count = argc > 2 ? std::atoi(argv[2]) : (mib == 0 ? 1000 : 20);
      const double start = Seconds();
      for (int i = 0; i < count; ++i) SendMessageA(memo, WM_CHAR, 'a', 1);
      const double typed = Seconds() - start;
      std::printf("%d characters into %2zu MiB: %8.1f ms (%.3f ms each)\n", count, mib, typed * 1e3,
                  typed * 1e3 / count);
      TearDown();
    }
    return 0;
  }
  std::fprintf(stderr, "usage: form_bench startup|baseline|show|typing\n");
  return 2;
}
