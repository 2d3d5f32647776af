// Find Next in big notes under Wine (or on Windows): the notes window's Find Next over
// the memo holding NOTES with the only match at its very end, beside a plain search of
// a wide copy of the same text, and the search in a wide edit control's own buffer
// (what Find Next reads when the memo is wide). Rows as bench/run.sh's table takes
// them: path, who, milliseconds.
//   find_bench NOTES ROUNDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FindReplace.h"
#include "Handles.h"
#include "Startup.h"
#include "TextSearch.h"
#include "Unit2.h"
#include "WinBench.h"

namespace {

constexpr char16_t kNeedle[] = u"needle";

std::u16string ReadNotes(const char* path) {
  std::u16string text;
  if (FILE* f = std::fopen(path, "rb")) {
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      for (std::size_t i = 0; i < got; ++i) text += static_cast<unsigned char>(chunk[i]);
    std::fclose(f);
  }
  return text;
}

// The plain search, which the compiler may not fold into the one before it.
std::size_t PlainFind(const std::u16string& text) {
  static volatile std::size_t from = 0;
  return std::u16string_view(text).find(u"Needle", from);
}

DWORD SelectionStart(HWND edit) {
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: find_bench NOTES ROUNDS\n");
    return 2;
  }
  std::u16string text = ReadNotes(argv[1]);
  if (text.empty()) {
    std::fprintf(stderr, "find_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  // The notes' own letters never make the word: the only match is the one at the end.
  for (char16_t& c : text)
    if (c == u'n' || c == u'N') c = u'm';
  text += u" Needle";
  const std::size_t match = text.size() - 6;
  const int rounds = std::atoi(argv[2]);
  const std::string path = "Find Next, " + std::to_string((text.size() + (1 << 19)) >> 20) +
                           " MiB, the match at the end";

  TApplication application;
  StartProgram(application, {.trayHost = false, .mailDialog = false});
  const HWND memo = Form2->Memo1->Handle();
  const double filling = NowMs();
  const std::wstring wide(text.begin(), text.end());
  if (!SendMessageW(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()))) {
    std::fprintf(stderr, "find_bench: the memo refused the notes\n");
    return 1;
  }
  Form2->FindReplace().SetFindText(kNeedle);
  std::fprintf(stderr, "find_bench: the memo took %.0f ms to take the notes\n", NowMs() - filling);

  // No wrapping: the search, not the edit control's line breaking, is measured.
  const UniqueWindow edit(CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_MULTILINE | ES_AUTOHSCROLL,
                                          0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr));
  SendMessageW(edit.get(), EM_LIMITTEXT, 0, 0);
  SendMessageW(edit.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));

  textsearch::Options options;  // as Find Next: the case not matched
  for (int round = 0; round < rounds; ++round) {
    SendMessageW(memo, EM_SETSEL, 0, 0);
    double start = NowMs();
    Form2->FindNext1->Click();
    const double ours = NowMs() - start;
    if (SelectionStart(memo) != match) {
      std::fprintf(stderr, "find_bench: Find Next did not select the match\n");
      return 1;
    }
    std::printf("%s\tours\t%.3f\n", path.c_str(), ours);

    start = NowMs();
    std::size_t found = PlainFind(text);
    std::printf("%s\tplain search of a wide copy\t%.3f\n", path.c_str(), NowMs() - start);
    if (found != match) return 1;

    start = NowMs();
    {
      const TEditText buffer(edit.get());
      found = textsearch::Find(buffer.View(), kNeedle, 0, options);
    }
    std::printf("%s, wide edit\tours\t%.3f\n", path.c_str(), NowMs() - start);
    if (found != match) return 1;
    start = NowMs();
    found = PlainFind(text);
    std::printf("%s, wide edit\tplain search of a wide copy\t%.3f\n", path.c_str(),
                NowMs() - start);
    Pump();
  }
  return 0;
}
