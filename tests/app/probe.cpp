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
//   probe memo-wide CAPTION PID [EXPECTED_HEX TIMEOUT_MS]
//       as memo, with the wide messages: the text as the memo holds it, in UTF-8.
//   probe focus CAPTION PID TIMEOUT_MS
//       waits until the foreground window has that caption and process and its
//       keyboard focus is in an EDIT; prints the class of the focused window.
//   probe menu TIMEOUT_MS
//       waits for a visible popup menu; prints its "left top right bottom".
//   probe close CAPTION PID
//       posts WM_CLOSE to that process's top-level window with that caption, hidden
//       or not, as the window's own close command would.
//   probe clipboard
//       prints "SEQUENCE TEXT PICTURE": the clipboard's sequence number, its plain
//       text in hex and a checksum of its device-independent bitmap, "-" for a format
//       it does not hold.
//   probe put-text HEX
//       empties the clipboard and puts the UTF-8 text HEX on it as Unicode text
//       (CF_UNICODETEXT) alone, as another program would.
//   probe put-picture
//       empties the clipboard and puts a small device-independent bitmap on it, as
//       another program would; prints the picture's checksum.
//   probe dialog CAPTION PID TIMEOUT_MS
//       waits for a visible dialog box (a message box, a common dialog) with that
//       caption; prints one line per child control: "class id left top right bottom
//       text" (screen coordinates, the text in hex, "-" when empty).
//   probe controls CAPTION PID TIMEOUT_MS
//       the same for the visible controls of a visible form of the program with that
//       caption.
//   probe another CAPTION PID TIMEOUT_MS
//       waits until a window with that caption exists in a process other than PID;
//       prints it as "window" does.
//   probe post CLASS PID MESSAGE
//       posts MESSAGE (a number, no parameters) to the top-level window of that window
//       class in that process.
//   probe endsession PID TIMEOUT_MS
//       ends the session for that process as Windows does: WM_QUERYENDSESSION to each
//       of its top-level windows, each answer awaited at most TIMEOUT_MS; when all
//       said yes, WM_ENDSESSION to each. Prints "windows N yes N slowest MS"; exit 0
//       when every window said yes in time.
//   probe box PID TIMEOUT_MS
//       waits for a visible message box of that process, prints its message and
//       presses its OK.
//   probe hold PATH READY_PATH RELEASE_PATH TIMEOUT_MS
//       opens PATH sharing nothing, then creates READY_PATH, and holds PATH until
//       RELEASE_PATH exists or the time is up.
//   probe start DIRECTORY PROGRAM TIMEOUT_MS
//       starts PROGRAM in DIRECTORY (a Windows path, spelled as given) and waits for
//       its end; prints "exit CODE". Exit 1 when it still ran (it is then ended).
//   probe box-text CAPTION PID TIMEOUT_MS
//       waits for a visible message box of that caption and process; prints its text
//       and leaves the box open (for a key press of the test's own).
//   probe state CAPTION PID normal|minimized|maximized TIMEOUT_MS
//       waits until the visible window with that caption is in that state; prints
//       its state and "left top right bottom".
//   probe front WINDOW BELOW PID TIMEOUT_MS
//       waits until the foreground window is WINDOW and it is above the visible
//       window BELOW in the window order (BELOW "-": foreground only); prints what is in front
//       (caption, and a message box's text).
//   probe button WINDOW TEXT PID
//       prints the screen point "x y" in the middle of WINDOW's button TEXT ("&" left out).
//   probe masked CAPTION PID TIMEOUT_MS
//       as focus, but waits until the focused EDIT masks what is typed into it.
//   probe layout CAPTION PID MIN_LENGTH TIMEOUT_MS
//       waits until the first EDIT child of the visible window with that caption holds
//       at least MIN_LENGTH characters and answers; prints "wide own length lines": whether
//       it is a wide window, whether it has a word-break procedure of the program's own,
//       its length in characters and its display lines.
//   probe status WINDOW PID TEXT TIMEOUT_MS
//       waits until WINDOW's status bar shows TEXT in its first (or simple) panel;
//       prints the text it shows.
//   probe panel WINDOW PID INDEX TEXT TIMEOUT_MS
//       the same for the status bar's panel INDEX.
//   probe memo-utf8 CAPTION PID EXPECTED_HEX TIMEOUT_MS
//       waits until the memo's text, read with the wide message, is that UTF-8;
//       prints it in hex.
//   probe hold-around-save PATH CAPTION PID HOLD_MS
//       holds the file open, sharing nothing, presses Alt+F, S in the window with that
//       caption (in front), and lets the file go after HOLD_MS.
//   probe selection CAPTION PID START END TIMEOUT_MS
//       waits until the selection of the first EDIT child of the visible window with
//       that caption runs from START to END (characters); prints "start end first",
//       first being the first display line in sight.
//   probe checked WINDOW TEXT PID
//       prints 1 when WINDOW's check box or radio button TEXT is checked, else 0.
//   probe other-window CAPTION MODIFIERS KEY RELEASE_PATH TIMEOUT_MS
//       another program: shows a window of that caption at 100,100 and, when KEY is
//       not 0, registers the global hot key KEY with MODIFIERS (MOD_ numbers) for it,
//       printing "held" or "refused"; pumps its messages until RELEASE_PATH exists
//       or the time is up, printing "pressed" at each press of the hot key.
// WINDOW is the caption of one of the program's forms, or "#32770:CAPTION" for a
// dialog box of that caption.
// Results go to standard output; exit code 2 means wrong arguments or a failed call.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClipboardOpening.h"
#include "Handles.h"
#include "SimpleStatusPart.h"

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
    if (!GetClassNameA(window, text, sizeof text) || lstrcmpiA(text, search.className) != 0)
      return TRUE;
  }
  if (search.caption) {
    // For another process's window this reads the stored caption; it sends nothing.
    if (!GetWindowTextA(window, text, sizeof text) || lstrcmpA(text, search.caption) != 0)
      return TRUE;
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
  if (found.window)
    Report(found);
  else
    std::printf("none\n");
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
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return false;
  std::vector<char> buffer(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(),
                           reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 5000,
                           &copied))
    return false;
  text.assign(buffer.data(), copied);
  return true;
}

// The memo's text with the wide messages, in UTF-8 (converted by the system).
bool ReadWideText(HWND window, std::string& text) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return false;
  std::vector<wchar_t> buffer(length + 1);
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                           reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 5000,
                           &copied))
    return false;
  const int size = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(copied), nullptr,
                                       0, nullptr, nullptr);
  text.assign(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(copied), text.data(), size,
                      nullptr, nullptr);
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

int Memo(const char* caption, DWORD pid, const char* expectedHex, DWORD timeoutMs,
         bool wide = false) {
  std::string text;
  bool read = false;
  auto check = [&] {
    Search search{caption, nullptr, pid, true, {}};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (!search.found.window) return false;
    HWND edit = nullptr;
    EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
    read = edit && (wide ? ReadWideText(edit, text) : ReadText(edit, text));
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

// The memo's text read with the wide message, as UTF-8 in hex: what the program's
// wide path holds, whatever the window's own kind.
int MemoUtf8(const char* caption, DWORD pid, const char* expectedHex, DWORD timeoutMs) {
  std::string text;
  bool read = false;
  auto check = [&] {
    Search search{caption, nullptr, pid, true, {}};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    HWND edit = nullptr;
    if (search.found.window)
      EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
    DWORD_PTR length = 0;
    read =
        edit && SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    if (!read) return false;
    std::wstring wide(length + 1, L'\0');
    DWORD_PTR copied = 0;
    read = SendMessageTimeoutW(edit, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()),
                               SMTO_ABORTIFHUNG, 5000, &copied) != 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(copied),
                                          nullptr, 0, nullptr, nullptr);
    text.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(copied), text.data(), bytes,
                        nullptr, nullptr);
    return read && Hex(text) == expectedHex;
  };
  const bool reached = WaitFor(timeoutMs, check);
  std::printf("%s\n", read ? Hex(text).c_str() : "no memo");
  return reached ? 0 : 1;
}

// The control with the keyboard focus in the foreground window, when that window is
// the process's and has that caption; null otherwise.
HWND FocusedControl(const char* caption, DWORD pid) {
  const HWND foreground = GetForegroundWindow();
  char text[256];
  DWORD owner = 0;
  const DWORD thread = GetWindowThreadProcessId(foreground, &owner);
  if (!foreground || owner != pid || !GetWindowTextA(foreground, text, sizeof text) ||
      lstrcmpA(text, caption) != 0)
    return nullptr;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

int Focus(const char* caption, DWORD pid, DWORD timeoutMs) {
  char focusClass[64] = "none";
  const bool reached = WaitFor(timeoutMs, [&] {
    lstrcpyA(focusClass, "none");
    const HWND focused = FocusedControl(caption, pid);
    if (!focused) return false;
    GetClassNameA(focused, focusClass, sizeof focusClass);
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
  if (search.found.window)
    EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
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

int Close(const char* caption, DWORD pid) {
  const Found found = FindTopLevel(caption, pid);
  if (!found.window || !PostMessageA(found.window, WM_CLOSE, 0, 0)) {
    std::printf("none\n");
    return 1;
  }
  Report(found);
  return 0;
}

// The clipboard open for as long as this object lives, owned by a window of the probe so
// that what it puts there has an owner (the data stays when the probe ends).
class OpenedClipboard {
 public:
  OpenedClipboard()
      : owner_(
            CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {
    // Another program may hold it for a moment.
    opened_ = owner_ && WaitFor(5000, [&] { return clipboard_.Open(owner_.get()); });
  }
  bool Opened() const { return opened_; }

 private:
  const UniqueWindow owner_;
  ClipboardOpening clipboard_;  // closed before its owner goes
  bool opened_ = false;
};

// FNV-1a over the bytes.
unsigned Checksum(const unsigned char* bytes, std::size_t size) {
  unsigned hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// A packed bitmap's header, colour table and pixels: what of the memory is the picture.
std::size_t PackedBitmapSize(const BITMAPINFOHEADER& header) {
  const auto stride =
      static_cast<std::size_t>(((header.biWidth * header.biBitCount + 31) / 32) * 4);
  const auto rows =
      static_cast<std::size_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  return header.biSize + header.biClrUsed * sizeof(RGBQUAD) + stride * rows;
}

int ClipboardContents() {
  const DWORD sequence = GetClipboardSequenceNumber();
  const OpenedClipboard open;
  if (!open.Opened()) {
    std::printf("cannot open the clipboard\n");
    return 2;
  }
  std::string text = "-";
  if (const HANDLE data = GetClipboardData(CF_TEXT)) {
    const GlobalLocked memory(data);
    const char* chars = static_cast<const char*>(memory.Data());
    text = Hex(std::string(chars, strnlen(chars, memory.Size())));
  }
  std::string picture = "-";
  if (const HANDLE data = GetClipboardData(CF_DIB)) {
    const GlobalLocked memory(data);
    const auto* bytes = static_cast<const unsigned char*>(memory.Data());
    const auto& header = *reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    const std::size_t size = memory.Size() >= sizeof header ? PackedBitmapSize(header) : 0;
    if (size && size <= memory.Size()) picture = std::to_string(Checksum(bytes, size));
  }
  std::printf("%lu %s %s\n", sequence, text.empty() ? "\"\"" : text.c_str(), picture.c_str());
  return 0;
}

std::string FromHex(const char* hex) {
  std::string bytes;
  for (const char* at = hex; at[0] && at[1]; at += 2)
    bytes += static_cast<char>(std::strtoul(std::string(at, 2).c_str(), nullptr, 16));
  return bytes;
}

int PutText(const char* hex) {
  const std::string text = FromHex(hex);
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0 && !text.empty()) return 2;
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(length) + 1) * 2));
  if (!memory) return 2;
  {
    const GlobalLocked locked(memory.get());
    auto* chars = static_cast<wchar_t*>(locked.Data());
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), chars, length);
    chars[length] = L'\0';
  }
  const OpenedClipboard open;
  if (!open.Opened() || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory.get())) {
    std::printf("cannot put the text on the clipboard\n");
    return 2;
  }
  (void)memory.release();  // the clipboard's now
  std::printf("%d\n", length);
  return 0;
}

int PutPicture() {
  // 8 by 8 pixels, 24 bits each, in a pattern that no blank picture has.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 8;
  header.biHeight = 8;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const std::size_t size = PackedBitmapSize(header);
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return 2;
  unsigned checksum = 0;
  {
    const GlobalLocked locked(memory.get());
    auto* bytes = static_cast<unsigned char*>(locked.Data());
    std::memcpy(bytes, &header, sizeof header);
    for (std::size_t i = sizeof header; i < size; ++i)
      bytes[i] = static_cast<unsigned char>(i * 37);
    checksum = Checksum(bytes, size);
  }
  const OpenedClipboard open;
  if (!open.Opened() || !EmptyClipboard() || !SetClipboardData(CF_DIB, memory.get())) {
    std::printf("cannot put the picture on the clipboard\n");
    return 2;
  }
  (void)memory.release();  // the clipboard's now
  std::printf("%u\n", checksum);
  return 0;
}

BOOL CALLBACK ReportChild(HWND child, LPARAM) {
  char name[64] = "";
  GetClassNameA(child, name, sizeof name);
  std::string text;
  ReadText(child, text);
  RECT r{};
  GetWindowRect(child, &r);
  std::printf("%s %d %ld %ld %ld %ld %s\n", name, GetDlgCtrlID(child), r.left, r.top, r.right,
              r.bottom, text.empty() ? "-" : Hex(text).c_str());
  return TRUE;
}

// A visible top-level window of that class, caption (any caption: null) and process,
// waited for; null after the time, with "none" printed.
HWND WaitForVisible(const char* caption, const char* className, DWORD pid, DWORD timeoutMs) {
  Search search{caption, className, pid, true, {}};
  const bool reached = WaitFor(timeoutMs, [&] {
    search.found = {};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found.window != nullptr;
  });
  if (!reached) std::printf("none\n");
  return reached ? search.found.window : nullptr;
}

// A visible dialog box (message box or common dialog) of that caption (any caption:
// null) and process, waited for; null after the time, with "none" printed.
HWND WaitForDialog(const char* caption, DWORD pid, DWORD timeoutMs) {
  return WaitForVisible(caption, "#32770", pid, timeoutMs);
}

int Dialog(const char* caption, DWORD pid, DWORD timeoutMs) {
  const HWND dialog = WaitForDialog(caption, pid, timeoutMs);
  if (!dialog) return 1;
  EnumChildWindows(dialog, ReportChild, 0);
  return 0;
}

BOOL CALLBACK ReportVisibleChild(HWND child, LPARAM data) {
  return IsWindowVisible(child) ? ReportChild(child, data) : TRUE;
}

// The controls of a visible form of the program (its own window class), as "dialog"
// prints those of a dialog box.
int Controls(const char* caption, DWORD pid, DWORD timeoutMs) {
  const HWND form = WaitForVisible(caption, "ScrivloForm", pid, timeoutMs);
  if (!form) return 1;
  EnumChildWindows(form, ReportVisibleChild, 0);
  return 0;
}

struct WindowsOfProcess {
  DWORD pid;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectOfProcess(HWND window, LPARAM data) {
  auto& c = *reinterpret_cast<WindowsOfProcess*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == c.pid) c.windows.push_back(window);
  return TRUE;
}

// The top-level windows of a process.
std::vector<HWND> WindowsOf(DWORD pid) {
  WindowsOfProcess collect{pid, {}};
  EnumWindows(CollectOfProcess, reinterpret_cast<LPARAM>(&collect));
  return collect.windows;
}

// The first static control with a text: a message box's message.
BOOL CALLBACK FirstText(HWND child, LPARAM data) {
  char name[16] = "";
  std::string text;
  if (GetClassNameA(child, name, sizeof name) && lstrcmpiA(name, "Static") == 0 &&
      ReadText(child, text) && !text.empty()) {
    *reinterpret_cast<std::string*>(data) = text;
    return FALSE;
  }
  return TRUE;
}

// A message box's message: its first static control with a text.
std::string BoxMessage(HWND box) {
  std::string message;
  EnumChildWindows(box, FirstText, reinterpret_cast<LPARAM>(&message));
  return message;
}

HWND WindowOfClass(const char* className, DWORD pid, bool visibleOnly) {
  Search search{nullptr, className, pid, visibleOnly, {}};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found.window;
}

BOOL CALLBACK MatchOtherProcess(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char text[256];
  if (pid == search.pid || !GetWindowTextA(window, text, sizeof text) ||
      lstrcmpA(text, search.caption) != 0)
    return TRUE;
  search.found = {window, pid};
  return FALSE;
}

int Another(const char* caption, DWORD pid, DWORD timeoutMs) {
  Search search{caption, nullptr, pid, false, {}};
  const bool reached = WaitFor(timeoutMs, [&] {
    EnumWindows(MatchOtherProcess, reinterpret_cast<LPARAM>(&search));
    return search.found.window != nullptr;
  });
  if (reached)
    Report(search.found);
  else
    std::printf("none\n");
  return reached ? 0 : 1;
}

int Post(const char* className, DWORD pid, UINT message) {
  const HWND window = WindowOfClass(className, pid, false);
  if (!window || !PostMessageA(window, message, 0, 0)) {
    std::printf("no window of class %s\n", className);
    return 1;
  }
  std::printf("posted\n");
  return 0;
}

int EndSession(DWORD pid, DWORD timeoutMs) {
  const std::vector<HWND> windows = WindowsOf(pid);
  std::size_t yes = 0;
  DWORD slowest = 0;
  for (HWND window : windows) {
    const DWORD start = GetTickCount();
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                            SMTO_NORMAL, timeoutMs, &answer) &&
        answer)
      ++yes;
    slowest = std::max(slowest, GetTickCount() - start);
  }
  std::printf("windows %zu yes %zu slowest %lu\n", windows.size(), yes, slowest);
  if (windows.empty() || yes != windows.size()) return 1;
  for (HWND window : windows) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF),
                        SMTO_NORMAL, timeoutMs, &ignored);
  }
  return 0;
}

int Box(DWORD pid, DWORD timeoutMs) {
  const HWND box = WaitForDialog(nullptr, pid, timeoutMs);
  if (!box) return 1;
  std::printf("%s\n", BoxMessage(box).c_str());
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return WaitFor(timeoutMs, [&] { return !IsWindow(box) || !IsWindowVisible(box); }) ? 0 : 1;
}

int Hold(const char* path, const char* readyPath, const char* releasePath, DWORD timeoutMs) {
  const UniqueFile file(
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 2;
  if (!UniqueFile(CreateFileA(readyPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)))
    return 2;
  return WaitFor(timeoutMs,
                 [&] { return GetFileAttributesA(releasePath) != INVALID_FILE_ATTRIBUTES; })
             ? 0
             : 1;
}

// Holds the file open, sharing nothing, as a scanner or a sync tool does for a moment;
// presses Alt+F, S (File > Save) in the foreground window, which must be the window
// with that caption, while it holds the file, and lets the file go after holdMs.
int HoldAroundSave(const char* path, const char* caption, DWORD pid, DWORD holdMs) {
  char text[256] = "";
  DWORD owner = 0;
  const HWND foreground = GetForegroundWindow();
  GetWindowThreadProcessId(foreground, &owner);
  if (owner != pid || !GetWindowTextA(foreground, text, sizeof text) ||
      lstrcmpA(text, caption) != 0) {
    std::printf("the window is not in front\n");
    return 2;
  }
  const UniqueFile held(
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held) {
    std::printf("cannot hold %s (error %lu)\n", path, GetLastError());
    return 2;
  }
  INPUT keys[6]{};
  const WORD strokes[6] = {VK_MENU, 'F', 'F', VK_MENU, 'S', 'S'};
  for (int i = 0; i < 6; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = strokes[i];
    keys[i].ki.dwFlags = (i == 2 || i == 3 || i == 5) ? KEYEVENTF_KEYUP : 0;
  }
  if (SendInput(6, keys, sizeof(INPUT)) != 6) {
    std::printf("cannot press File > Save\n");
    return 2;
  }
  Sleep(holdMs);  // the holder's own time, not a wait for the program
  std::printf("held %lu ms\n", holdMs);
  return 0;
}

int Start(const char* directory, const char* program, DWORD timeoutMs) {
  std::string command = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                      &startup, &info)) {
    std::printf("cannot start %s in %s (error %lu)\n", program, directory, GetLastError());
    return 2;
  }
  const UniqueKernelObject thread(info.hThread), process(info.hProcess);
  const bool ended = WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
  DWORD code = 0;
  if (!ended) {
    TerminateProcess(process.get(), 99);
    WaitForSingleObject(process.get(), 5000);
  }
  GetExitCodeProcess(process.get(), &code);
  std::printf("%s %lu\n", ended ? "exit" : "still running, ended", code);
  return ended ? 0 : 1;
}

int BoxText(const char* caption, DWORD pid, DWORD timeoutMs) {
  const HWND box = WaitForDialog(caption, pid, timeoutMs);
  if (!box) return 1;
  std::printf("%s\n", BoxMessage(box).c_str());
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

int Masked(const char* caption, DWORD pid, DWORD timeoutMs) {
  const bool reached = WaitFor(timeoutMs, [&] {
    const HWND focused = FocusedControl(caption, pid);
    char name[64] = "";
    return focused && GetClassNameA(focused, name, sizeof name) && lstrcmpiA(name, "EDIT") == 0 &&
           (GetWindowLongA(focused, GWL_STYLE) & ES_PASSWORD) != 0;
  });
  std::printf("%s\n", reached ? "masked" : "not masked");
  return reached ? 0 : 1;
}

BOOL CALLBACK FirstStatusBar(HWND child, LPARAM found) {
  char name[64];
  if (!GetClassNameA(child, name, sizeof name) || lstrcmpiA(name, "msctls_statusbar32") != 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// The status bar's "get text" and "is simple" messages (SB_GETTEXTA, SB_ISSIMPLE).
constexpr UINT kStatusGetText = WM_USER + 2, kStatusIsSimple = WM_USER + 14;

// The status bar's panel (the first by default), or its simple text in simple mode, read
// into memory of the program's own process.
std::string StatusText(HWND bar, DWORD pid, WPARAM panel = 0) {
  const UniqueKernelObject owned(
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  const HANDLE process = owned.get();
  if (!process) return "";
  std::string text;
  constexpr SIZE_T size = 512;
  if (void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {
    char local[size] = "";
    DWORD_PTR result = 0;
    SIZE_T read = 0;
    DWORD_PTR simple = 0;
    const WPARAM part =
        SendMessageTimeoutA(bar, kStatusIsSimple, 0, 0, SMTO_ABORTIFHUNG, 2000, &simple) && simple
            ? SimpleStatusPart()
            : panel;
    if (SendMessageTimeoutA(bar, kStatusGetText, part, reinterpret_cast<LPARAM>(remote),
                            SMTO_ABORTIFHUNG, 2000, &result) &&
        ReadProcessMemory(process, remote, local, size - 1, &read))
      text.assign(local, strnlen(local, read));
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  return text;
}

int Status(const char* which, DWORD pid, const std::string& wanted, DWORD timeoutMs,
           WPARAM panel = 0) {
  std::string shown = "(no status bar)";
  const bool reached = WaitFor(timeoutMs, [&] {
    const HWND window = FindVisible(which, pid);
    HWND bar = nullptr;
    if (window) EnumChildWindows(window, FirstStatusBar, reinterpret_cast<LPARAM>(&bar));
    if (!bar) return false;
    shown = StatusText(bar, pid, panel);
    return shown == wanted;
  });
  std::printf("%s\n", shown.c_str());
  return reached ? 0 : 1;
}

int Layout(const char* which, DWORD pid, DWORD minLength, DWORD timeoutMs) {
  DWORD_PTR length = 0, lines = 0, own = 0;
  HWND edit = nullptr;
  const bool reached = WaitFor(timeoutMs, [&] {
    const HWND window = FindVisible(which, pid);
    edit = nullptr;
    if (window) EnumChildWindows(window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
    return edit &&
           SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) &&
           length >= minLength &&
           SendMessageTimeoutW(edit, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &lines) &&
           SendMessageTimeoutW(edit, EM_GETWORDBREAKPROC, 0, 0, SMTO_ABORTIFHUNG, 2000, &own);
  });
  if (!reached) {
    std::printf("no answer\n");
    return 1;
  }
  std::printf("%d %d %lu %lu\n", IsWindowUnicode(edit) ? 1 : 0, own ? 1 : 0, length, lines);
  return 0;
}

int MemoSelection(const char* caption, DWORD pid, DWORD start, DWORD end, DWORD timeoutMs) {
  DWORD_PTR selection = 0;
  long firstLine = 0;
  bool read = false;
  const bool reached = WaitFor(timeoutMs, [&] {
    Search search{caption, nullptr, pid, true, {}};
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    HWND edit = nullptr;
    if (search.found.window)
      EnumChildWindows(search.found.window, FirstEdit, reinterpret_cast<LPARAM>(&edit));
    DWORD_PTR first = 0;
    read = edit &&
           SendMessageTimeoutA(edit, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection) != 0 &&
           SendMessageTimeoutA(edit, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 5000,
                               &first) != 0;
    firstLine = static_cast<long>(first);
    return read && LOWORD(selection) == start && HIWORD(selection) == end;
  });
  if (!read) {
    std::printf("no memo\n");
    return 1;
  }
  std::printf("%u %u %ld\n", LOWORD(selection), HIWORD(selection), firstLine);
  return reached ? 0 : 1;
}

int Checked(const char* which, const char* text, DWORD pid) {
  const HWND window = FindVisible(which, pid);
  ButtonSearch search{text, nullptr};
  if (window) EnumChildWindows(window, MatchButton, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::printf("none\n");
    return 1;
  }
  std::printf("%d\n", SendMessageA(search.found, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
  return 0;
}

int OtherWindow(const char* caption, UINT modifiers, UINT key, const char* releasePath,
                DWORD timeoutMs) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = "ProbeOtherWindow";
  RegisterClassA(&wc);
  const HWND window =
      CreateWindowExA(0, wc.lpszClassName, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                      150, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 2;
  SetForegroundWindow(window);
  if (key) std::printf("%s\n", RegisterHotKey(window, 1, modifiers, key) ? "held" : "refused");
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs &&
         GetFileAttributesA(releasePath) == INVALID_FILE_ATTRIBUTES) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY) std::printf("pressed\n");
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
  }
  DestroyWindow(window);
  return 0;
}

DWORD Number(const char* text) { return std::strtoul(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "window" && (argc == 5 || argc == 6))
    return Window(argv[2], argv[3], Number(argv[4]), argc == 6 ? Number(argv[5]) : 0);
  if (command == "layout" && argc == 6)
    return Layout(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]));
  if (command == "memo" && argc == 4) return Memo(argv[2], Number(argv[3]), nullptr, 0);
  if (command == "memo" && argc == 6)
    return Memo(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "memo-wide" && argc == 4) return Memo(argv[2], Number(argv[3]), nullptr, 0, true);
  if (command == "memo-wide" && argc == 6)
    return Memo(argv[2], Number(argv[3]), argv[4], Number(argv[5]), true);
  if (command == "put-text" && argc == 3) return PutText(argv[2]);
  if (command == "focus" && argc == 5) return Focus(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "menu" && argc == 3) return Menu(Number(argv[2]));
  if (command == "glyphs" && argc == 4) return Glyphs(argv[2], Number(argv[3]));
  if (command == "close" && argc == 4) return Close(argv[2], Number(argv[3]));
  if (command == "clipboard" && argc == 2) return ClipboardContents();
  if (command == "put-picture" && argc == 2) return PutPicture();
  if (command == "dialog" && argc == 5) return Dialog(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "controls" && argc == 5)
    return Controls(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "another" && argc == 5) return Another(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "post" && argc == 5) return Post(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "endsession" && argc == 4) return EndSession(Number(argv[2]), Number(argv[3]));
  if (command == "box" && argc == 4) return Box(Number(argv[2]), Number(argv[3]));
  if (command == "hold" && argc == 6) return Hold(argv[2], argv[3], argv[4], Number(argv[5]));
  if (command == "box-text" && argc == 5) return BoxText(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "start" && argc == 5) return Start(argv[2], argv[3], Number(argv[4]));
  if (command == "state" && argc == 6)
    return State(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "front" && argc == 6)
    return Front(argv[2], argv[3], Number(argv[4]), Number(argv[5]));
  if (command == "button" && argc == 5) return Button(argv[2], argv[3], Number(argv[4]));
  if (command == "masked" && argc == 5) return Masked(argv[2], Number(argv[3]), Number(argv[4]));
  if (command == "status" && argc == 6)
    return Status(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "panel" && argc == 7)
    return Status(argv[2], Number(argv[3]), argv[5], Number(argv[6]), Number(argv[4]));
  if (command == "memo-utf8" && argc == 6)
    return MemoUtf8(argv[2], Number(argv[3]), argv[4], Number(argv[5]));
  if (command == "hold-around-save" && argc == 6)
    return HoldAroundSave(argv[2], argv[3], Number(argv[4]), Number(argv[5]));
  if (command == "selection" && argc == 7)
    return MemoSelection(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]),
                         Number(argv[6]));
  if (command == "checked" && argc == 5) return Checked(argv[2], argv[3], Number(argv[4]));
  if (command == "other-window" && argc == 7)
    return OtherWindow(argv[2], Number(argv[3]), Number(argv[4]), argv[5], Number(argv[6]));
  std::fprintf(stderr, "usage: probe COMMAND ... (see probe.cpp)\n");
  return 2;
}
