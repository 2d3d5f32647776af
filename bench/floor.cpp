// The floors that the notes pad is measured against: the least a tray program of its
// kind must do.
//   floor tray   one hidden window with a tray icon ("Floor Host"); nothing else
//   floor memo   and, on a click on the icon, a window ("Floor Notes") of the notes
//                window's size with a word-wrapping multi-line edit control with a
//                vertical scroll bar in Arial 8, given the notes file's text and read
//                back, and a three-panel status bar showing the character count
//   floor bare   the same without the status bar
//   ... wide     (after memo or bare) the edit control is a wide one
//   ... wrap     a wide one with the memo's own word breaking
// WM_CLOSE to the host window ends it.
#include <windows.h>
// These need windows.h first.
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "Handles.h"
#include "StdCtrls.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
enum class Mode { tray, memo, bare } mode = Mode::tray;
enum class Edit { ansi, wide, wrap } editKind = Edit::ansi;
UniqueWindow host;  // its end ends the program
HWND notes, edit, status;

void ShowCount() {
  if (!status) return;
  // A wide control is asked in its own characters: the ANSI length converts the text.
  const int length =
      IsWindowUnicode(edit) ? GetWindowTextLengthW(edit) : GetWindowTextLengthA(edit);
  const std::wstring count = L"Chars: " + std::to_wstring(length);
  SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(count.c_str()));
}

std::string ReadNotes() {
  std::string text;
  const UniqueFile file(CreateFileA("scrivlo.svl", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return text;
  text.resize(GetFileSize(file.get(), nullptr));
  DWORD read = 0;
  if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
  text.resize(read);
  return text;
}

void ShowNotes() {
  if (!IsWindowVisible(notes)) {
    // The text in the ANSI code page, into a wide edit control, as the notes go.
    const std::string bytes = ReadNotes();
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            static_cast<int>(text.size()))));
    SetWindowTextW(edit, text.c_str());
    SendMessageW(edit, EM_SETSEL, 0, 0);
    std::wstring back(text.size() + 1, L'\0');
    GetWindowTextW(edit, back.data(), static_cast<int>(back.size()));
    if (std::wmemcmp(back.data(), text.data(), text.size()) != 0)
      MessageBoxW(notes, L"read back", L"floor", 0);
    ShowCount();
  }
  ShowWindow(notes, SW_SHOW);
  SetForegroundWindow(notes);
  SetFocus(edit);
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTrayMessage:
      if (lParam == WM_LBUTTONUP && notes) ShowNotes();
      return 0;
    case WM_CLOSE:
      host.reset();
      return 0;
    case WM_DESTROY: {
      NOTIFYICONDATAA data{};
      data.cbSize = sizeof data;
      data.hWnd = window;
      Shell_NotifyIconA(NIM_DELETE, &data);
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK NotesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      RECT bar{};
      if (status) {
        SendMessageA(status, WM_SIZE, 0, 0);
        GetWindowRect(status, &bar);
      }
      MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam) - (bar.bottom - bar.top), TRUE);
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) ShowCount();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(edit);
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND MakeWindow(const wchar_t* className, WNDPROC proc, const wchar_t* caption, DWORD style,
                int width, int height) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  return CreateWindowExW(0, className, caption, style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

void MakeNotesWindow() {
  // The notes window's client area is 400 x 371 with its menu bar.
  RECT frame{0, 0, 400, 371};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  notes = MakeWindow(L"FloorNotes", NotesProc, L"Floor Notes", WS_OVERLAPPEDWINDOW, width, height);
  SetWindowPos(notes, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetMenu(notes, [] {
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 1, L"&File");
    return bar;
  }());
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                      ES_AUTOVSCROLL | ES_WANTRETURN;
  edit = editKind == Edit::ansi ? CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", style, 0, 0, 400,
                                                  352, notes, nullptr, nullptr, nullptr)
                                : CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, 400,
                                                  352, notes, nullptr, nullptr, nullptr);
  if (editKind == Edit::wrap) UseOwnWordBreak(edit);
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  const int points = -MulDiv(8, GetDeviceCaps(WindowDc().get(), LOGPIXELSY), 72);
  HFONT font =
      CreateFontA(points, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (mode == Mode::memo) {
    status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0,
                             0, 0, notes, nullptr, nullptr, nullptr);
    const int parts[] = {100, 180, -1};
    SendMessageW(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  }
  RECT client;
  GetClientRect(notes, &client);
  SendMessageW(notes, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  if (std::strstr(commandLine, "memo")) mode = Mode::memo;
  if (std::strstr(commandLine, "bare")) mode = Mode::bare;
  if (std::strstr(commandLine, "wide")) editKind = Edit::wide;
  if (std::strstr(commandLine, "wrap")) editKind = Edit::wrap;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  host.reset(MakeWindow(L"FloorHost", HostProc, L"Floor Host", WS_POPUP, 10, 10));
  if (mode != Mode::tray) MakeNotesWindow();
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = host.get();
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = LoadIconA(instance, "MAINICON");
  std::strcpy(data.szTip, "Floor");
  if (!Shell_NotifyIconA(NIM_ADD, &data)) return 1;

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
