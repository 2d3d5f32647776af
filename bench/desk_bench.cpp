// Drives a tray program from outside, as a user would, in the virtual desktop, and
// times what the user waits for:
//   start-up   from starting the process until its tray icon is painted;
//   showing    from the click on the tray icon until the notes window is visible, its
//              edit control holds all of the text and nothing is left to paint;
//   a key      key down and up posted to the focused window (through the program's
//              message loop) until the text has grown by one character and nothing
//              is left to paint;
//   memory     the process's resident set, idle in the tray and with the notes shown.
// The same steps drive scrivlo.exe and the floor programs (floor.exe), one round each:
//   desk_bench LABEL COMMAND_LINE HOST_CAPTION NOTES_CAPTION TEXT_LENGTH KEYS
// The program runs in the current directory (which holds its notes file, TEXT_LENGTH
// characters, or none); NOTES_CAPTION "-" stops after the start-up. Prints
// "path<TAB>LABEL<TAB>value" lines (milliseconds, MiB).
#include <windows.h>
// This needs windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Handles.h"
#include "WinBench.h"

namespace {

// Every wait has this bound; a program that misses it fails the round.
constexpr DWORD kWaitMs = 120000;

// The program of this round, once started.
PROCESS_INFORMATION started{};

// The one way a round's program goes: ended at once unless it already has, and its
// handles closed, so that no failed round leaves a program (and its icon) to the next.
void StopStarted() {
  if (!started.hProcess) return;
  const UniqueKernelObject thread(started.hThread), process(started.hProcess);
  started = {};
  if (WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kWaitMs);
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "desk_bench: %s\n", what.c_str());
  StopStarted();
  std::exit(1);
}

// Waits until done() holds, checking as often as it can; false when the bound passed.
template <class F>
bool WaitFor(F&& done, DWORD boundMs = kWaitMs) {
  const double until = NowMs() + boundMs;
  while (!done()) {
    if (NowMs() > until) return false;
    SwitchToThread();
  }
  return true;
}

// The pixels of the square where the first tray icon of the 1024x768 virtual desktop
// is drawn.
constexpr int kIconX = 1005, kIconY = 749, kIconSize = 16;

std::vector<DWORD> TraySquare() {
  std::vector<DWORD> pixels(kIconSize * kIconSize);
  const WindowDc screen;
  const UniqueDc memory(CreateCompatibleDC(screen.get()));
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kIconSize, -kIconSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const UniqueBitmap bitmap(
      CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const Selection selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, kIconSize, kIconSize, screen.get(), kIconX, kIconY, SRCCOPY);
  GdiFlush();
  std::copy_n(static_cast<const DWORD*>(bits), pixels.size(), pixels.begin());
  return pixels;
}

struct Search {
  DWORD pid;
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);
  if (pid == search->pid && std::string(text) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindTopLevel(DWORD pid, const char* caption) {
  Search search{pid, caption, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool PaintPending(HWND window) {
  if (GetUpdateRect(window, nullptr, FALSE)) return true;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return true;
  return false;
}

LRESULT TextLength(HWND edit) {
  DWORD_PTR length = 0;
  // The wide query: the ANSI one makes a wide control convert its whole text.
  if (!SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kWaitMs, &length))
    Fail("the edit control did not answer");
  return static_cast<LRESULT>(length);
}

// The target has handled everything sent or posted to it before this returns.
void Settle(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored);
}

double ResidentMiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

void Click(int x, int y) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT input[3]{};
  for (INPUT& i : input) i.type = INPUT_MOUSE;
  input[0].mi.dx = (x * 65536 + width / 2) / width;
  input[0].mi.dy = (y * 65536 + height / 2) / height;
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, input, sizeof(INPUT));
}

void Print(const char* path, const char* label, double value) {
  std::printf("%s\t%s\t%.3f\n", path, label, value);
}

// What one round saw of the notes window.
struct Shown {
  double showing = 0;
  double resident = 0;
  // The layout the edit control made: its display lines and its width, which must be
  // the same for ours and the floor for the times to compare.
  double lines = 0;
  double width = 0;
  std::vector<double> keys;
};

// Clicks the tray icon, waits until the notes window shows all of its text, then types
// `keys` characters into it one at a time.
Shown ShowAndType(const PROCESS_INFORMATION& process, const char* notesCaption, LRESULT textLength,
                  int keys) {
  Shown shown;
  const double clicked = NowMs();
  Click(kIconX + kIconSize / 2, kIconY + kIconSize / 2);
  HWND notes = nullptr, edit = nullptr;
  const bool visible = WaitFor([&] {
    if (!notes) notes = FindTopLevel(process.dwProcessId, notesCaption);
    if (!notes || !IsWindowVisible(notes)) return false;
    if (!edit) edit = FindWindowExA(notes, nullptr, "EDIT", nullptr);
    return edit && TextLength(edit) == textLength && !PaintPending(notes);
  });
  if (!visible) Fail("the notes window did not show all of the text");
  shown.showing = NowMs() - clicked;
  shown.resident = ResidentMiB(process.hProcess);
  DWORD_PTR lines = 0;
  SendMessageTimeoutA(edit, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, kWaitMs, &lines);
  shown.lines = static_cast<double>(lines);
  RECT client{};
  GetClientRect(edit, &client);
  shown.width = client.right;

  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  if (keys > 0 && (!GetGUIThreadInfo(GetWindowThreadProcessId(notes, nullptr), &thread) ||
                   thread.hwndFocus != edit))
    Fail("the edit control does not have the focus");
  for (int i = 0; i < keys; ++i) {
    const LRESULT before = TextLength(edit);
    Settle(notes);
    const double start = NowMs();
    PostMessageA(edit, WM_KEYDOWN, 'A', 0x001E0001);
    PostMessageA(edit, WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u));
    if (!WaitFor([&] { return TextLength(edit) > before && !PaintPending(notes); }))
      Fail("the typed key did not reach the text");
    shown.keys.push_back(NowMs() - start);
  }
  std::sort(shown.keys.begin(), shown.keys.end());
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(
        stderr,
        "usage: desk_bench LABEL COMMAND_LINE HOST_CAPTION NOTES_CAPTION TEXT_LENGTH KEYS\n");
    return 2;
  }
  const char* label = argv[1];
  const char* hostCaption = argv[3];
  const char* notesCaption = argv[4];
  const LRESULT textLength = std::atol(argv[5]);
  const int keys = std::atoi(argv[6]);
  const std::string size = std::to_string((textLength + (1 << 19)) >> 20) + " MiB";

  const std::vector<DWORD> background = TraySquare();
  if (!WaitFor([&] { return TraySquare() == background; }, 5000))
    Fail("the tray area keeps changing");

  std::string commandLine = argv[2];
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  const double start = NowMs();
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started))
    Fail("cannot start " + commandLine);
  const PROCESS_INFORMATION& process = started;
  if (!WaitFor([&] { return TraySquare() != background; })) Fail("no tray icon was painted");
  const double iconPainted = NowMs() - start;

  HWND host = nullptr;
  if (!WaitFor([&] { return (host = FindTopLevel(process.dwProcessId, hostCaption)) != nullptr; }))
    Fail("no window " + std::string(hostCaption));
  WaitForInputIdle(process.hProcess, kWaitMs);
  Settle(host);
  const double idle = ResidentMiB(process.hProcess);

  if (textLength == 0) {
    Print("start-up to the painted tray icon", label, iconPainted);
    Print("memory idle in the tray (MiB)", label, idle);
  }
  if (std::string(notesCaption) != "-") {
    const Shown shown = ShowAndType(process, notesCaption, textLength, keys);
    if (textLength > 0) {
      Print(("first showing, " + size).c_str(), label, shown.showing);
      Print(("memory with " + size + " shown (MiB)").c_str(), label, shown.resident);
      Print(("display lines of " + size).c_str(), label, shown.lines);
      Print("width of the text area (pixels)", label, shown.width);
    }
    if (!shown.keys.empty())
      Print(("a key into " + (textLength ? size : std::string("an empty memo"))).c_str(), label,
            shown.keys[shown.keys.size() / 2]);
  }
  std::fflush(stdout);

  // The program's own end, as from its tray menu; then its icon must be gone.
  PostMessageA(host, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, kWaitMs) != WAIT_OBJECT_0)
    Fail("the program did not end");
  StopStarted();
  if (!WaitFor([&] { return TraySquare() == background; }, 20000)) Fail("the tray icon stayed");
  return 0;
}
