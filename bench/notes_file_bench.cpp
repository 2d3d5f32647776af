// The notes file's save and its line-break scan in the program's own i686 code under
// Wine (or on Windows), each beside its floor, interleaved round by round:
//   save      TNotesFile::Save of a memo holding NOTES, beside a plain write and
//             flush of the same bytes, and beside one to a file beside that then
//             replaces the old one; the save that keeps the file as the backup
//             first; and how long reading the memo's text takes;
//   scan      the load's line-break scan over NOTES (CR LF throughout, so the whole
//             text is read), beside a byte loop and the C library's memchr.
//   notes_file_bench NOTES ROUNDS
// Runs in a scratch current directory; prints "path<TAB>who<TAB>milliseconds" lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CodePage.h"
#include "Handles.h"
#include "LineBreaks.h"
#include "NotesFile.h"
#include "StdCtrls.h"
#include "WinBench.h"

namespace {

template <class F>
double TimeMs(F&& f) {
  const double start = NowMs();
  f();
  return NowMs() - start;
}

// The save reads the text back from the memo; its word wrap only costs the load, so
// the memo here keeps each paragraph on one line and loads the large notes sooner. It
// is a wide window, as the program's memo is.
class UnwrappedMemo : public TMemo {
 public:
  using TMemo::TMemo;
  HWND host = nullptr;

 protected:
  void FillCreateParams(CreateParams& params) override {
    TMemo::FillCreateParams(params);
    params.style |= ES_AUTOHSCROLL | WS_HSCROLL;
  }
  void CreateWnd() override {
    CreateParams params;
    FillCreateParams(params);
    const HWND window = CreateWindowExW(params.exStyle, L"EDIT", L"", params.style, 0, 0, 400, 352,
                                        host, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) throw EOutOfResources("Error creating window");
    AttachHandle(window);
  }
};

std::string ReadAll(const char* name) {
  std::string bytes;
  const UniqueFile f(
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return bytes;
  bytes.resize(GetFileSize(f.get(), nullptr));
  DWORD read = 0;
  if (!ReadFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  bytes.resize(read);
  return bytes;
}

bool WritePlain(const char* name, const std::string& bytes) {
  const UniqueFile f(
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(f.get());
}

// A crash-safe save's least: the bytes written and flushed to a file beside, which
// then replaces the old one.
bool WriteReplacing(const char* name, const std::string& bytes) {
  const std::string temporary = std::string(name) + ".tmp";
  return WritePlain(temporary.c_str(), bytes) &&
         MoveFileExA(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The first line break that is not a CR LF pair, byte by byte.
std::size_t ByteLoop(const std::string& text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r') {
      if (i + 1 == n || p[i + 1] != '\n') return i;
      ++i;
    } else if (p[i] == '\n') {
      return i;
    }
  }
  return std::string::npos;
}

// The same with memchr: from LF to LF (each must follow a CR), then from CR to CR
// (each must have an LF after it).
std::size_t MemchrScan(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::size_t first = std::string::npos;
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
    if (p == begin || p[-1] != '\r') {
      first = static_cast<std::size_t>(p - begin);
      break;
    }
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))); ++p)
    if (p + 1 == end || p[1] != '\n') return std::min(first, static_cast<std::size_t>(p - begin));
  return first;
}

void Print(const std::string& path, const char* who, double ms) {
  std::printf("%s\t%s\t%.3f\n", path.c_str(), who, ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: notes_file_bench NOTES ROUNDS\n");
    return 2;
  }
  const std::string bytes = ReadAll(argv[1]);
  const int rounds = std::max(1, std::atoi(argv[2]));
  if (bytes.empty()) {
    std::fprintf(stderr, "notes_file_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string mib = std::to_string((bytes.size() + (1 << 19)) >> 20) + " MiB";

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ScrivloBenchHost";
  RegisterClassA(&wc);
  const UniqueWindow host(CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW, 0, 0,
                                          420, 400, nullptr, nullptr, wc.hInstance, nullptr));
  UnwrappedMemo memo(nullptr);  // goes before its host window
  memo.SetParentWindow(host.get());
  memo.host = host.get();
  memo.SetBounds(0, 0, 400, 352);
  memo.SetMaxLength(0);

  if (!WritePlain("scrivlo.svl", bytes)) return 1;
  TNotesFile notes(memo);
  notes.Load();
  volatile std::size_t sink = 0;
  for (int i = 0; i < rounds; ++i) {
    Print("save, " + mib, "ours", TimeMs([&] { notes.Save(); }));
    Print("save, " + mib, "write and flush", TimeMs([&] { WritePlain("plain.svl", bytes); }));
    Print("save, " + mib, "write, flush, replace",
          TimeMs([&] { WriteReplacing("plain.svl", bytes); }));
    // Changed notes that never held the file: the file is kept as the backup first.
    Print("save keeping a backup, " + mib, "ours", TimeMs([&] {
            TNotesFile neverLoaded(memo);
            memo.SetModified(true);
            neverLoaded.Save();
          }));
    Print("save keeping a backup, " + mib, "copy, write, flush, replace", TimeMs([&] {
            CopyFileA("plain.svl", "plain.svl.bak", FALSE);
            WriteReplacing("plain.svl", bytes);
          }));
    Print("save: the memo's text read back, " + mib, "ours", TimeMs([&] {
            TNotesMemo(memo).ReadText([&](std::u16string_view text) { sink = sink + text.size(); });
          }));
    Print("line-break scan, " + mib, "ours",
          TimeMs([&] { sink = sink + FindLineBreakToAdjust(bytes, AnsiLeadBytes()); }));
    Print("line-break scan, " + mib, "byte loop", TimeMs([&] { sink = sink + ByteLoop(bytes); }));
    Print("line-break scan, " + mib, "memchr", TimeMs([&] { sink = sink + MemchrScan(bytes); }));
  }
  const bool backedUp = GetFileAttributesA("scrivlo.svl.bak") != INVALID_FILE_ATTRIBUTES;
  if (ReadAll("scrivlo.svl") != bytes || ReadAll("plain.svl") != bytes ||
      (backedUp && ReadAll("scrivlo.svl.bak") != bytes)) {
    std::fprintf(stderr, "notes_file_bench: a written file differs from the notes\n");
    return 1;
  }
  if (FindLineBreakToAdjust(bytes, AnsiLeadBytes()) != ByteLoop(bytes) ||
      ByteLoop(bytes) != MemchrScan(bytes)) {
    std::fprintf(stderr, "notes_file_bench: the scans disagree\n");
    return 1;
  }
  for (const char* name : {"plain.svl", "plain.svl.bak", "scrivlo.svl", "scrivlo.svl.bak"})
    DeleteFileA(name);
  return 0;
}
