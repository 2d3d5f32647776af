// A small Win32 console program that lets the end-to-end test look at the program's
// windows from outside, as a person sees them: which top-level windows exist with a
// given caption, whether they are visible, what the memo shows and where the popup
// menu is. Every wait has a time limit.
//
//   probe window CAPTION exists|visible|hidden TIMEOUT_MS [PID]
//       waits until a window with that caption exists, one is visible, or none is
//       visible; prints "hwnd pid visible left top right bottom" of the matching
//       window (PID 0 or none: any process). Exit 0: reached, 1: timed out.
//   probe memo CAPTION PID [EXPECTED_HEX TIMEOUT_MS]
//   probe glyphs CAPTION PID
//       prints, in hex, the text of the first EDIT child of the visible window with
//       that caption; with EXPECTED_HEX, waits until the text is that.
//   probe focus CAPTION PID TIMEOUT_MS
//       waits until the foreground window has that caption and process and its
//       keyboard focus is in an EDIT; prints the class of the focused window.
//   probe menu TIMEOUT_MS
//       waits for a visible popup menu; prints its "left top right bottom".
//   probe state CAPTION PID normal|minimized|maximized TIMEOUT_MS
//       waits until the visible window with that caption is in that state; prints
//       its state and "left top right bottom".
//   probe front WINDOW BELOW PID TIMEOUT_MS
//       waits until the foreground window is WINDOW and it is above the visible
//       window BELOW in the window order (BELOW "-": foreground only); prints what is in front
//       (caption, and a message box's text).
//   probe button WINDOW TEXT PID
//       prints the screen point "x y" in the middle of WINDOW's button TEXT ("&" left out).
// WINDOW is the caption of one of the program's forms, or "#32770:CAPTION" for a
// dialog box of that caption.
// Results go to standard output; exit code 2 means wrong arguments or a failed call.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 50;

struct Found {
  HWND window = nullptr;
  DWORD pid = 0;
};

struct Search {
  const char* caption;
  const char* className;  // or null
  DWORD pid;              // or 0
  bool visibleOnly;
  Found found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  if (search.visibleOnly && !IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (search.pid && pid != search.pid) return TRUE;
  char text[256];
  if (search.className) {
    if (!GetClassNameA(window, text, sizeof text) || lstrcmpiA(text, search.className) != 0) return TRUE;
  }
  if (search.caption) {
    // For another process's window this reads the stored caption; it sends nothing.
    if (!GetWindowTextA(window, text, sizeof text) || lstrcmpA(text, search.caption) != 0) return TRUE;
  }
  search.found = {window, pid};
  return FALSE;
}

// A top-level window by caption (and process); a visible one first, else any.
Found FindTopLevel(const char* caption, DWORD pid) {
  Search visible{caption, nullptr, pid, true, {}};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&visible));
  if (visible.found.window) return visible.found;
  Search any{caption, nullptr, pid, false, {}};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&any));
  return any.found;
}

void Report(const Found& found) {
  RECT r{};
  GetWindowRect(found.window, &r);
  std::printf("%p %lu %d %ld %ld %ld %ld\n", static_cast<void*>(found.window), found.pid,
              IsWindowVisible(found.window) ? 1 : 0, r.left, r.top, r.right, r.bottom);
}

// Runs check every kPollMs until it holds or the time is up.
template <typename Check>
bool WaitFor(DWORD timeoutMs, Check check) {
  const DWORD start = GetTickCount();
  while (true) {
    if (check()) return true;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
}

int Window(const char* caption, const std::string& state, DWORD timeoutMs, DWORD pid) {
  Found found;
  auto check = [&] {
    found = FindTopLevel(caption, pid);
    if (state == "exists") return found.window != nullptr;
    if (state == "visible") return found.window && IsWindowVisible(found.window);
    return !found.window || !IsWindowVisible(found.window);  // hidden
  };
  const bool reached = WaitFor(timeoutMs, check);
  if (found.window) Report(found);
  else std::printf("none\n");
  return reached ? 0 : 1;
}

BOOL CALLBACK FirstEdit(HWND window, LPARAM data) {
  char name[32];
  if (GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, "EDIT") == 0) {
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
  }
  return TRUE;
}

bool ReadText(HWND window, std::string& text) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return false;
  std::vector<char> buffer(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied))
    return false;
  text.assign(buffer.data(), copied);
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

int Memo(const char* caption, DWORD pid, const char* expectedHex, DWORD timeoutMs) {
  std::string text;
  bool read = false;
  auto check = [&] {
    Search search{caption, nullptr, pid, true, {}};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (!search.found.window) return false;
    HWND edit = nullptr;
    EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
    read = edit && ReadText(edit, text);
    return read && (!expectedHex || Hex(text) == expectedHex);
  };
  const bool reached = WaitFor(expectedHex ? timeoutMs : 0, check);
  if (!read) {
    std::printf("no memo\n");
    return expectedHex ? 1 : 2;
  }
  std::printf("%s\n", Hex(text).c_str());
  return reached ? 0 : 1;
}

int Focus(const char* caption, DWORD pid, DWORD timeoutMs) {
  char focusClass[64] = "none";
  const bool reached = WaitFor(timeoutMs, [&] {
    lstrcpyA(focusClass, "none");
    const HWND foreground = GetForegroundWindow();
    char text[256];
    DWORD owner = 0;
    const DWORD thread = GetWindowThreadProcessId(foreground, &owner);
    if (!foreground || owner != pid || !GetWindowTextA(foreground, text, sizeof text) ||
        lstrcmpA(text, caption) != 0)
      return false;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) return false;
    GetClassNameA(info.hwndFocus, focusClass, sizeof focusClass);
    return lstrcmpiA(focusClass, "EDIT") == 0;
  });
  std::printf("%s\n", focusClass);
  return reached ? 0 : 1;
}

int Menu(DWORD timeoutMs) {
  Search search{nullptr, "#32768", 0, true, {}};
  const bool reached = WaitFor(timeoutMs, [&] {
    search.found = {};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found.window != nullptr;
  });
  if (!reached) {
    std::printf("none\n");
    return 1;
  }
  RECT r{};
  GetWindowRect(search.found.window, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
  return 0;
}

// Where the memo draws the first characters of its text (EM_POSFROMCHAR): as the font
// shows them, which other programs cannot ask for.
int Glyphs(const char* caption, DWORD pid) {
  Search search{caption, nullptr, pid, true, {}};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  HWND edit = nullptr;
  if (search.found.window) EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
  if (!edit) {
    std::printf("no memo\n");
    return 1;
  }
  for (WPARAM i = 0; i < 8; ++i) {
    DWORD_PTR at = 0;
    SendMessageTimeoutA(edit, EM_POSFROMCHAR, i, 0, SMTO_ABORTIFHUNG, 5000, &at);
    std::printf("%s%d", i ? "," : "", static_cast<int>(static_cast<short>(LOWORD(at))));
  }
  std::printf("\n");
  return 0;
}

// A visible top-level window of the process by WINDOW: "#32770:CAPTION" for a dialog
// box, else one of the program's forms (a message box may share its caption).
HWND FindVisible(const std::string& which, DWORD pid) {
  const bool dialog = which.rfind("#32770:", 0) == 0;
  const std::string caption = dialog ? which.substr(7) : which;
  Search search{caption.c_str(), dialog ? "#32770" : "ScrivloForm", pid, true, {}};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found.window;
}

const char* StateOf(HWND window) {
  if (IsIconic(window)) return "minimized";
  if (IsZoomed(window)) return "maximized";
  return "normal";
}

int State(const char* caption, DWORD pid, const std::string& wanted, DWORD timeoutMs) {
  HWND window = nullptr;
  const bool reached = WaitFor(timeoutMs, [&] {
    window = FindVisible(caption, pid);
    return window && wanted == StateOf(window);
  });
  if (!window) {
    std::printf("none\n");
    return 1;
  }
  RECT r{};
  GetWindowRect(window, &r);
  std::printf("%s %ld %ld %ld %ld\n", StateOf(window), r.left, r.top, r.right, r.bottom);
  return reached ? 0 : 1;
}

// Whether `upper` comes before `lower` in the order of the top-level windows.
bool IsAbove(HWND upper, HWND lower) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) return true;
    if (w == lower) return false;
  }
  return false;
}

int Front(const char* which, const char* below, DWORD pid, DWORD timeoutMs) {
  HWND window = nullptr, foreground = nullptr;
  const bool reached = WaitFor(timeoutMs, [&] {
    window = FindVisible(which, pid);
    foreground = GetForegroundWindow();
    if (!window || foreground != window) return false;
    if (lstrcmpA(below, "-") == 0) return true;
    const HWND lower = FindVisible(below, pid);
    return lower && IsAbove(window, lower);
  });
  char caption[256] = "", text[1024] = "";
  if (foreground) GetWindowTextA(foreground, caption, sizeof caption);
  if (foreground) GetDlgItemTextA(foreground, 0xFFFF, text, sizeof text);
  std::printf("%s%s%s%s\n", reached ? "" : "not in front; in front: ", caption, *text ? ": " : "",
              text);
  return reached ? 0 : 1;
}

struct ButtonSearch {
  std::string text;
  HWND found;
};

BOOL CALLBACK MatchButton(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<ButtonSearch*>(data);
  char name[32], text[256];
  if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, "BUTTON") != 0) return TRUE;
  GetWindowTextA(window, text, sizeof text);
  std::string plain;
  for (const char* c = text; *c; ++c)
    if (*c != '&') plain += *c;
  if (plain != search.text) return TRUE;
  search.found = window;
  return FALSE;
}

int Button(const char* which, const char* text, DWORD pid) {
  const HWND window = FindVisible(which, pid);
  ButtonSearch search{text, nullptr};
  if (window) EnumChildWindows(window, MatchButton, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::printf("none\n");
    return 1;
  }
  RECT r{};
  GetWindowRect(search.found, &r);
  std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return 0;
}

DWORD Number(const char* text) { return static_cast<DWORD>(std::strtoul(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "window" && (argc == 5 || argc == 6))
    return Window(argv[2], argv[3], Number(argv[4]), argc == 6 ? Number(argv[5]) : 0);
  if (command == "memo" && argc == 4) return Memo(argv[2], Number(argv[3]), nullptr, 0);
  if (command == "memo" && argc == 6) return Memo(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "focus" && argc == 5) return Focus(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "menu" && argc == 3) return Menu(Number(argv[2]));
  if (command == "glyphs" && argc == 4) return Glyphs(argv[2], Number(argv[3]));
  if (command == "state" && argc == 6)
    return State(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "front" && argc == 6)
    return Front(argv[2], argv[3], Number(argv[4]), Number(argv[5]));
  if (command == "button" && argc == 5) return Button(argv[2], argv[3], Number(argv[4]));
  std::fprintf(
      stderr,
      "usage: probe window|memo|focus|menu|glyphs|state|front|button ... (see probe.cpp)\n");
  return 2;
}
