// The notes journal under Wine (or on Windows), in a scratch current directory:
//   journal_bench keys     a key typed into 1 and 4 MiB notes, with the journal on and off
//   journal_bench write    one journal write of 1, 4 and 16 MiB, and the journal's tick
//                          (the memo's text fetched and written) for 1 and 4 MiB
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Forms.h"
#include "Handles.h"
#include "Journal.h"
#include "Startup.h"
#include "TrayT1.h"
#include "Unit2.h"
#include "WinBench.h"
#include "WinFileSystem.h"

namespace {

std::string Notes(std::size_t size) {
  std::string text;
  text.reserve(size + 80);
  while (text.size() < size)
    text += "meeting with Anna about the invoice, call back tomorrow 12:30\r\n";
  return text;
}

void WriteNotes(const std::string& bytes) {
  const UniqueFile f(CreateFileA("scrivlo.svl", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The notes window shown on notes of that size, the caret at the end.
void ShowNotes(std::size_t mib) {
  WriteNotes(Notes(mib << 20));
  StartProgram(*Application, {.mailDialog = false});
  Form2->Show();
  Pump();
  SendMessageA(Form2->Memo1->Handle(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

void TearDown() {
  TComponent::Free(Form2);
  TComponent::Free(Form1);
  Pump();
  DeleteFileA("scrivlo.svl");
  DeleteFileA("scrivlo.svl.journal");
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Milliseconds per key, the median of `count` keys, each one message as the keyboard
// sends it; the change notification (and with it the journal's timer) runs inside.
double KeyMs(int count) {
  const HWND memo = Form2->Memo1->Handle();
  std::vector<double> each;
  for (int i = 0; i < count; ++i) {
    const double start = Seconds();
    // Words of one letter: one long word would make the memo's word wrap the cost.
    SendMessageA(memo, WM_CHAR, i % 2 ? ' ' : 'a', 1);
    each.push_back((Seconds() - start) * 1e3);
  }
  return Median(each);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  TApplication application;
  if (mode == "keys") {
    for (std::size_t mib : {1u, 4u}) {
      ShowNotes(mib);
      // Off and on in turns, each first in half the rounds, so that both see the same
      // machine and the same growing text.
      double off = 0, on = 0;
      for (int round = 0; round < 4; ++round) {
        for (const bool journal : {round % 2 == 0, round % 2 != 0}) {
          if (journal)
            Form2->SetJournalDelays(TJournalSchedule::kPauseMs, TJournalSchedule::kCapMs);
          else
            Form2->SetJournalDelays(0, 0);
          (journal ? on : off) += KeyMs(20) / 4;
        }
      }
      const bool timerSet = Form2->Timer3->Enabled();
      std::printf("a key into %zu MiB: %.3f ms without the journal, %.3f ms with it (timer %s)\n",
                  mib, off, on, timerSet ? "pending" : "not set");
      TearDown();
    }
    return 0;
  }
  if (mode == "write") {
    for (std::size_t mib : {1u, 4u, 16u}) {
      const std::string text = Notes(mib << 20);
      const TJournal journal("scrivlo.svl", wholefile::PlatformFiles());
      std::vector<double> each;
      for (int i = 0; i < 5; ++i) {
        const double start = Seconds();
        if (!journal.Write(text)) {
          std::printf("the journal write of %zu MiB failed\n", mib);
          return 1;
        }
        each.push_back((Seconds() - start) * 1e3);
      }
      std::printf("one journal write of %2zu MiB: %8.1f ms (median of 5)\n", mib, Median(each));
      journal.Remove();
    }
    for (std::size_t mib : {1u, 4u}) {
      ShowNotes(mib);
      // A tick before the journal is due writes nothing: let it fall due first.
      Form2->SetJournalDelays(1, 1);
      SendMessageA(Form2->Memo1->Handle(), WM_CHAR, 'a', 1);
      const DWORD typed = GetTickCount();
      while (GetTickCount() - typed < 2) SwitchToThread();
      const double start = Seconds();
      Form2->Timer3->Timer();
      const double tick = (Seconds() - start) * 1e3;
      if (GetFileAttributesA("scrivlo.svl.journal") == INVALID_FILE_ATTRIBUTES) {
        std::printf("the journal's tick wrote no journal\n");
        return 1;
      }
      std::printf("the journal's tick with %zu MiB in the memo: %8.1f ms\n", mib, tick);
      TearDown();
    }
    return 0;
  }
  std::fprintf(stderr, "usage: journal_bench keys|write\n");
  return 2;
}
