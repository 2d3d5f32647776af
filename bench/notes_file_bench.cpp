// Load and save of large notes files through a real word-wrapping memo, beside a plain
// read and write of the same bytes. Run under Wine by bench/wine-bench.sh, or on
// Windows directly, in a scratch current directory.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "NotesFile.h"
#include "StdCtrls.h"

namespace {

double Now() {
  static const double perSecond = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / perSecond;
}

template <class F>
double Median(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = Now();
    f();
    times.push_back(Now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Notes as people write them: lines of words, CR LF after each.
std::string Notes(std::size_t size) {
  static const char* words[] = {"meeting",  "call",     "Anna",   "about", "the",
                                "invoice",  "tomorrow", "ticket", "12:30", "-",
                                "remember", "to",       "send",   "draft"};
  std::string text;
  text.reserve(size + 80);
  unsigned seed = 12345;
  std::size_t line = 0;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const char* word = words[(seed >> 16) % (sizeof words / sizeof *words)];
    text += word;
    line += std::char_traits<char>::length(word) + 1;
    if (line > 60) {
      text += "\r\n";
      line = 0;
    } else {
      text += ' ';
    }
  }
  return text;
}

void WritePlain(const char* name, const std::string& bytes) {
  HANDLE f =
      CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  FlushFileBuffers(f);
  CloseHandle(f);
}

std::string ReadPlain(const char* name) {
  HANDLE f =
      CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD read = 0;
  ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(f);
  return bytes;
}

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ScrivloBenchHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 420, 400,
                              nullptr, nullptr, wc.hInstance, nullptr);
  TMemo memo(nullptr);
  memo.SetParentWindow(host);
  memo.SetBounds(0, 0, 400, 352);
  memo.SetMaxLength(0);
  // The memo's default font, Arial at 8 points (the edit control's own system font
  // lays out text three times slower under Wine).
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  HFONT font =
      CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  SendMessageA(memo.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  std::printf("%-8s %12s %12s %12s %12s %12s %14s\n", "size", "plain read", "load", "reload same",
              "plain write", "save", "save + backup");
  for (std::size_t mib : {1u, 32u}) {
    const std::string bytes = Notes(mib << 20);
    const int runs = mib == 1 ? 5 : 3;
    WritePlain("scrivlo.svl", bytes);
    TNotesFile notes(memo);

    const double plainRead = Median(runs, [] { ReadPlain("scrivlo.svl"); });
    const double load = Median(runs, [&] {
      memo.ReplaceText("");
      notes.Load();
    });
    const double reload = Median(runs, [&] { notes.Load(); });  // the text is already there
    const double plainWrite = Median(runs, [&] { WritePlain("plain.svl", bytes); });
    const double save = Median(runs, [&] { notes.Save(); });
    // Changed notes that never held the file: the file is kept as the backup first.
    const double backupSave = Median(runs, [&] {
      TNotesFile neverLoaded(memo);
      memo.SetModified(true);
      neverLoaded.Save();
    });
    if (ReadPlain("scrivlo.svl") != bytes || ReadPlain("scrivlo.svl.bak") != bytes) {
      std::printf("the saved file or its backup differs from the loaded one\n");
      return 1;
    }
    std::printf("%3zu MiB  %10.1f ms %10.1f ms %10.1f ms %10.1f ms %10.1f ms %12.1f ms\n", mib,
                plainRead * 1e3, load * 1e3, reload * 1e3, plainWrite * 1e3, save * 1e3,
                backupSave * 1e3);
    DeleteFileA("scrivlo.svl.bak");
    DeleteFileA("plain.svl");
    DeleteFileA("scrivlo.svl");
  }
  DestroyWindow(host);
  DeleteObject(font);
  return 0;
}
