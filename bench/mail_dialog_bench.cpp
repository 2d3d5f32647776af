// What the user waits for when mailing big notes, under Wine (or on Windows): from the
// click on Send in the mail dialog until the dialog has closed after the server took
// the mail, with the notes of NOTES_FILE in the notes window; and the preparation of
// the body alone (the display lines of both memos), beside the way it was made before
// (one query a line of each memo) for the sizes where that ends in reasonable time.
//   mail_dialog_bench NOTES_FILE HOST:PORT ROUNDS LABEL [SLOW]
// Prints "path<TAB>who<TAB>milliseconds" lines; leaves the server's copy to the server.
// Runs in a scratch current directory (it writes scrivlo.svl there).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Application.h"
#include "Handles.h"
#include "Startup.h"
#include "Unit2.h"
#include "WinBench.h"
#include "smtpmain.h"

namespace {

bool PumpUntil(bool (*done)(), DWORD boundMs) {
  const double until = NowMs() + boundMs;
  while (!done()) {
    if (NowMs() > until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    Pump();
  }
  return true;
}

void CopyNotes(const char* from) {
  if (!CopyFileA(from, "scrivlo.svl", FALSE)) {
    std::fprintf(stderr, "mail_dialog_bench: cannot copy %s\n", from);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: mail_dialog_bench NOTES_FILE HOST:PORT ROUNDS LABEL [SLOW]\n");
    return 2;
  }
  const std::string field = argv[2];
  const int rounds = std::atoi(argv[3]);
  const std::string label = argv[4];
  const bool slow = argc > 5 && std::string(argv[5]) == "slow";
  CopyNotes(argv[1]);
  TApplication application;
  StartProgram(application, {.trayHost = false});
  Form2->Show();
  Pump();
  FormMail->NotesMemo = Form2->Memo1;
  FormMail->edt_from->SetText("anna@a.example");
  FormMail->edt_to->SetText("bob@b.example");
  FormMail->edt_subject->SetText("The notes");
  FormMail->edt_host->SetText(field);
  for (int round = 0; round <= rounds; ++round) {
    // The first round warms up and is not shown.
    FormMail->Show();
    Pump();
    const double start = NowMs();
    SendMessageW(FormMail->btn_go->Handle(), BM_CLICK, 0, 0);
    const bool closed =
        PumpUntil([] { return !FormMail->Sending() && !FormMail->Visible(); }, 600000);
    const double sent = NowMs() - start;
    if (!closed) {
      std::fprintf(stderr, "mail_dialog_bench: the dialog did not close\n");
      return 1;
    }
    TStringList body;
    const double prepareStart = NowMs();
    FormMail->PrepareBody(body);
    const double prepared = NowMs() - prepareStart;
    if (round == 0) continue;
    std::printf("mail from Send to the dialog closing, %s\tours\t%.3f\n", label.c_str(), sent);
    std::printf("mail body prepared, %s\tours\t%.3f\n", label.c_str(), prepared);
    if (slow) {
      const double slowStart = NowMs();
      FormMail->mem_text->SetMaxLength(0);
      FormMail->mem_text->SetLines(Form2->Memo1->Lines());
      const std::vector<std::string> lines = FormMail->mem_text->Lines();
      const double slowMs = NowMs() - slowStart;
      FormMail->mem_text->SetLines({});
      std::printf("mail body prepared, %s\tone query a line, as before\t%.3f\n", label.c_str(),
                  slowMs);
      std::size_t same = 0;
      while (same < lines.size() && static_cast<int>(same) < body.Count() &&
             lines[same] == body[static_cast<int>(same)])
        ++same;
      if (same != lines.size() || lines.size() != static_cast<std::size_t>(body.Count()))
        std::fprintf(stderr,
                     "mail_dialog_bench: %zu lines before, %d now, the first %zu the same\n",
                     lines.size(), body.Count(), same);
    }
    std::fflush(stdout);
  }
  return 0;
}
