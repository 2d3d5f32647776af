/*
 * Gives tests real Windows conditions and clears them away again: child processes, a file held
 * open elsewhere, scratch directories, registry values, a host window and answers to modal boxes.
 * A child is this same executable started with a mode as its first argument; RunAsHelperProcess
 * looks that mode up and does its work in place of the tests. Most handles sit in owning wrappers,
 * so that an early return or a throw releases them. Arrangements that fail mostly throw
 * std::runtime_error, while registry lookups report a missing key through their result.
 */
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "Controls.h"
#include "Forms.h"

namespace {

const char kHoldFile[] = "--hold-file";

// The process id and the tick count keep test programs that run side by side from sharing an
// event. The name has no spaces, so it can stand unquoted on the child's command line.
std::string EventName(const char* what) {
  return std::string("scrivlo-test-") + what + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount());
}

std::string ModulePath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// The key of HKEY_CURRENT_USER at that path; none when it cannot be opened.
UniqueKey OpenedKey(const std::string& keyPath, REGSAM access) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, access, &key) != ERROR_SUCCESS)
    return UniqueKey();
  return UniqueKey(key);
}

}  // namespace

// A local static, because HelperMode objects are themselves statics of other source files: the map
// is built when the first of them registers, whatever order the files are initialized in.
std::map<std::string, HelperMode::Body>& HelperModes() {
  static std::map<std::string, HelperMode::Body> modes;
  return modes;
}

// A second registration under the same name replaces the first.
HelperMode::HelperMode(const std::string& name, Body body) {
  HelperModes()[name] = std::move(body);
}

int RunHelperProcess(const std::string& mode, const std::string& arguments, DWORD milliseconds) {
  // The program's path is quoted here, but the arguments go in as they are: a caller whose
  // argument contains spaces must quote it.
  std::string command = "\"" + ModulePath() + "\" " + mode + " " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start the helper process");
  const UniqueKernelObject thread(info.hThread), process(info.hProcess);
  DWORD code = 0;
  if (WaitForSingleObject(process.get(), milliseconds) != WAIT_OBJECT_0) {
    // TerminateProcess merely starts the ending, hence the second wait. The caller gets -1 and not
    // the 99, which tells a timeout from a code the helper chose itself.
    TerminateProcess(process.get(), 99);
    WaitForSingleObject(process.get(), 5000);
    code = static_cast<DWORD>(-1);
  } else {
    GetExitCodeProcess(process.get(), &code);
  }
  return static_cast<int>(code);
}

StartedHelper::StartedHelper(const std::string& mode, const std::string& arguments,
                             const std::string& directory) {
  std::string command = "\"" + ModulePath() + "\" " + mode + " " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // A null directory makes the child inherit the test's current one, which may be that of a
  // TemporaryCurrentDirectory.
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info))
    throw std::runtime_error("cannot start the helper process");
  // Closing the thread handle does not touch the running child; the process handle is kept for
  // waiting and killing.
  const UniqueKernelObject thread(info.hThread);
  process_.reset(info.hProcess);
  id_ = info.dwProcessId;
}

StartedHelper::~StartedHelper() {
  // A wait of 0 just asks whether the process has ended, so that a finished helper is not killed
  // again.
  if (!WaitForEnd(0)) Kill();
}

bool StartedHelper::WaitForEnd(DWORD milliseconds) {
  return WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0;
}

void StartedHelper::Kill() {
  TerminateProcess(process_.get(), 99);
  WaitForSingleObject(process_.get(), 10000);
}

bool RunAsHelperProcess(int argc, char** argv, int& exitCode) {
  if (argc >= 2) {
    // Registered modes are tried before the built-in one, and with any number of arguments. A
    // first argument that matches neither, such as a gtest flag, leads to false and the tests run
    // as usual.
    auto mode = HelperModes().find(argv[1]);
    if (mode != HelperModes().end()) {
      exitCode = mode->second(argc, argv);
      return true;
    }
  }
  if (argc != 5 || std::string(argv[1]) != kHoldFile) return false;
  // --hold-file PATH READY-EVENT RELEASE-EVENT
  const UniqueFile file(CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  // The events are opened by name, not created: the parent has to make both before it starts this
  // process.
  const UniqueKernelObject ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]));
  const UniqueKernelObject release(OpenEventA(SYNCHRONIZE, FALSE, argv[4]));
  exitCode = (file && ready && release) ? 0 : 1;
  if (ready) SetEvent(ready.get());
  if (release) WaitForSingleObject(release.get(), 60000);  // bounded: never outlives a test
  return true;
}

FileHeldByOtherProcess::FileHeldByOtherProcess(const std::string& path) {
  const std::string readyName = EventName("ready"), releaseName = EventName("release");
  // Both events are manual-reset and start unsignalled; they must exist before CreateProcessA, or
  // the child could look for them too early.
  const UniqueKernelObject ready(CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  release_.reset(CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str()));
  std::string command = "\"" + ModulePath() + "\" " + kHoldFile + " \"" + path + "\" " + readyName +
                        " " + releaseName;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start the file-holding process");
  const UniqueKernelObject thread(info.hThread);
  process_.reset(info.hProcess);
  // The process is waited for as well, so that a child that dies early ends the wait at once
  // instead of after 30 seconds. Its end gives WAIT_OBJECT_0 + 1, which the test below treats as
  // failure.
  HANDLE waits[] = {ready.get(), process_.get()};
  if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0)
    throw std::runtime_error("the file-holding process did not get the file");
}

FileHeldByOtherProcess::~FileHeldByOtherProcess() {
  // The child closes the file on its way out, so waiting for its end, and not just signalling, is
  // what frees the file for the code that follows.
  SetEvent(release_.get());
  WaitForSingleObject(process_.get(), 30000);
}

TemporaryCurrentDirectory::TemporaryCurrentDirectory(const std::string& parent) {
  char buffer[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, buffer);
  // Copied now, because the same buffer may take the temporary path below.
  previous_ = buffer;
  std::string base = parent;
  if (base.empty()) {
    GetTempPathA(MAX_PATH, buffer);
    base = buffer;
  }
  if (!base.empty() && base.back() != '\\') base += '\\';
  static unsigned counter = 0;
  for (;;) {
    // A name may be left from an earlier process with the same id; then the counter moves on, from
    // ...-1 to ...-2, until a directory is really new. Any other error ends the search with a
    // throw.
    path_ = base + "scrivlo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + path_);
  }
  if (!SetCurrentDirectoryA(path_.c_str())) throw std::runtime_error("cannot enter " + path_);
}

TemporaryCurrentDirectory::~TemporaryCurrentDirectory() {
  // The order matters: Windows does not remove a directory that is a process's current one.
  SetCurrentDirectoryA(previous_.c_str());
  RemoveTree(path_);
}

std::vector<std::string> TemporaryCurrentDirectory::Entries() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const UniqueFind find(FindFirstFileA((path_ + "\\*").c_str(), &found));
  if (!find) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find.get(), &found));
  // The file system decides the order of the search, so sorting lets tests compare against a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  // The search handle lives just as long as this block; still open, it would keep RemoveDirectoryA
  // below from removing the directory.
  if (const UniqueFind find(FindFirstFileA((path + "\\*").c_str(), &found)); find) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      // DeleteFileA refuses read-only files. The directory test below uses the attributes from the
      // search, which this call does not change.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(find.get(), &found));
  }
  RemoveDirectoryA(path.c_str());
}

void FillTheDisk() {
  const UniqueFile filler(CreateFileA("filler", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!filler) throw std::runtime_error("cannot create the filler");
  const std::string block(4096, 'f');
  DWORD written = 0;
  // Stops at the first write that fails or falls short. The file stays when its handle closes, so
  // the disk remains full until "filler" is deleted, for example with its
  // TemporaryCurrentDirectory.
  while (
      WriteFile(filler.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
      written == block.size()) {
  }
}

std::string ReadFileBytes(const std::string& path) {
  // Sharing both reading and writing lets a test look at a file that the program still has open
  // for writing, provided that the program shares reading.
  const UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot read " + path);
  std::string bytes(GetFileSize(file.get(), nullptr), '\0');
  DWORD got = 0;
  // An empty file needs no read: got stays 0 and equals the size.
  const BOOL ok = bytes.empty() || ReadFile(file.get(), bytes.data(),
                                            static_cast<DWORD>(bytes.size()), &got, nullptr);
  if (!ok || got != bytes.size()) throw std::runtime_error("short read of " + path);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot write " + path);
  DWORD written = 0;
  const BOOL ok = bytes.empty() || WriteFile(file.get(), bytes.data(),
                                             static_cast<DWORD>(bytes.size()), &written, nullptr);
  file.reset();  // closed before the caller looks at the file
  if (!ok || written != bytes.size()) throw std::runtime_error("short write of " + path);
}

namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Controls send WM_COMMAND to their parent. Reflecting it lets the control object handle its own
  // notification; what it does not take goes to the default procedure.
  if (message == WM_COMMAND && TWinControl::ReflectCommand(wParam, lParam)) return 0;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

const char* HostClass() {
  // The class is registered once per process, at the first host window; later calls return the
  // same name.
  static const char* name = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "ScrivloTestHost";
    RegisterClassA(&wc);
    return wc.lpszClassName;
  }();
  return name;
}

}  // namespace

HostWindow::HostWindow(int clientWidth, int clientHeight) {
  RECT r{0, 0, clientWidth, clientHeight};
  // The size asked for is that of the client area. The rectangle grows outwards, its left and top
  // going negative, so the window's size is taken as differences of its edges.
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  hwnd_.reset(CreateWindowExA(0, HostClass(), "Test host", WS_OVERLAPPEDWINDOW, 0, 0,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr));
  if (!hwnd_) throw std::runtime_error("cannot create the host window");
}

void PumpMessages() {
  MSG msg;
  // The null window covers all windows of this thread and its thread messages, including the timer
  // messages that drive DialogAnswerer.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

long GdiObjectCount() {
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
    return static_cast<long>(counted);
  long live = 0;
  for (ULONG_PTR index = 0; index < 0x10000; ++index)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++live;
  return live;
}

void SetRawValue(const std::string& keyPath, const std::string& name, DWORD type,
                 const std::string& data) {
  HKEY created;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &created, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create key " + keyPath);
  const UniqueKey key(created);
  // The size is exactly that of data: a terminating zero is stored if the caller put one into the
  // string.
  const LONG rc =
      RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot set " + name);
}

bool GetRawValue(const std::string& keyPath, const std::string& name, RawValue& value) {
  const UniqueKey key = OpenedKey(keyPath, KEY_READ);
  if (!key) return false;
  DWORD size = 0;
  // The first call asks for type and size, the second fetches the bytes. They come back raw: "abc"
  // stored with its terminator gives 4 bytes.
  LONG rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &value.type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    value.data.assign(size, '\0');
    rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &value.type,
                          reinterpret_cast<BYTE*>(value.data.data()), &size);
    value.data.resize(size);
  }
  return rc == ERROR_SUCCESS;
}

void DeleteKeyTree(const std::string& keyPath) {
  {
    // The inner block closes this key before it is deleted below. Subkeys go first, since
    // RegDeleteKeyA refuses a key that still has some.
    const UniqueKey key = OpenedKey(keyPath, KEY_ALL_ACCESS);
    if (!key) return;
    char name[256];
    for (;;) {
      DWORD length = sizeof name;
      // Index 0 each time, because a deletion moves the rest down: of A and B, A goes first and B
      // is then at 0.
      if (RegEnumKeyExA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      DeleteKeyTree(keyPath + "\\" + name);
    }
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, keyPath.c_str());
}

bool KeyExists(const std::string& keyPath) {
  return static_cast<bool>(OpenedKey(keyPath, KEY_READ));
}

std::vector<std::string> ValueNames(const std::string& keyPath) {
  std::vector<std::string> names;
  const UniqueKey key = OpenedKey(keyPath, KEY_READ);
  if (!key) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew for each value, since the call overwrites it with the length of the name it found.
    DWORD length = sizeof name;
    if (RegEnumValueA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------------

namespace {
// A timer callback gets no pointer of ours, so Tick finds its object here. A newer answerer takes
// the place of an older one.
DialogAnswerer* activeAnswerer = nullptr;
}  // namespace

DialogAnswerer::DialogAnswerer(int button) : button_(button) {
  activeAnswerer = this;
  timer_ = StartTimer(nullptr, 0, 30, &DialogAnswerer::Tick);
}

DialogAnswerer::~DialogAnswerer() {
  // The timer stops first, so that no tick works on an object that is being destroyed.
  timer_.reset();
  if (activeAnswerer == this) activeAnswerer = nullptr;
}

void CALLBACK DialogAnswerer::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (activeAnswerer)
    EnumThreadWindows(GetCurrentThreadId(), &DialogAnswerer::Visit,
                      reinterpret_cast<LPARAM>(activeAnswerer));
}

BOOL CALLBACK DialogAnswerer::Visit(HWND window, LPARAM self) {
  auto* answerer = reinterpret_cast<DialogAnswerer*>(self);
  // TRUE continues the enumeration. A window disabled by a modal box above it is passed over, so
  // of nested boxes the innermost is answered first.
  if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  // The answer is posted, so a box can still be open at the next tick; without this list it would
  // be recorded and answered twice.
  for (HWND done : answerer->answered_)
    if (done == window) return TRUE;
  char className[64] = "", caption[256] = "", text[1024] = "";
  GetClassNameA(window, className, sizeof className);
  const bool dialog = lstrcmpA(className, "#32770") == 0;
  const TForm* form = TForm::FromWindow(window);
  const bool modalForm = form && form->Modal();
  if (!dialog && !modalForm) return TRUE;
  GetWindowTextA(window, caption, sizeof caption);
  // A message box's text control has the id -1, which is 0xFFFF as a word. A dialog without one
  // leaves the text empty.
  if (dialog) GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
  answerer->seen_.push_back({className, caption, text});
  // Noted before the preparation runs: if that pumps messages, a tick inside it must not take the
  // same box for a new one.
  answerer->answered_.push_back(window);
  if (answerer->prepare_) answerer->prepare_(window);
  if (dialog) {
    // button_ is read after the preparation, which may therefore still change it with SetButton.
    const HWND button = GetDlgItem(window, answerer->button_);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(answerer->button_, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  } else {
    PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

void DeleteValue(const std::string& keyPath, const std::string& name) {
  if (const UniqueKey key = OpenedKey(keyPath, KEY_SET_VALUE))
    RegDeleteValueA(key.get(), name.c_str());
}

// ---------------------------------------------------------------------------------

std::string UnixPath(const std::string& windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  // Wine's kernel32 exports this function and Windows' own does not, so it is looked up at run
  // time and its absence means "not under Wine".
  static const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return "";
  // The length of -1 includes the terminating zero in the count, so the converted string is
  // terminated too.
  const int length = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), length);
  char* unix = toUnix(wide.c_str());
  if (!unix) return "";
  std::string result = unix;
  // Wine allocates the result on the process heap and leaves it to the caller to free, hence the
  // copy first.
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

int RunUnixCommand(const std::string& command, DWORD milliseconds) {
  // Wine starts a Unix program without a process handle to wait on: the command leaves
  // its exit status in a file, written under another name and then renamed into place.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  static unsigned counter = 0;
  const std::string marker = std::string(temp) + "scrivlo-unix-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++counter) + ".status";
  const std::string unixMarker = UnixPath(marker);
  if (unixMarker.empty()) return -1;
  // The double quotes make the whole line one argument of sh, which is why the command may not
  // contain any. $? is the status of its last part: "true; false" leaves 1.
  std::string line = "/bin/sh -c \"" + command + "; echo $? > '" + unixMarker + ".part'; mv '" +
                     unixMarker + ".part' '" + unixMarker + "'\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return -1;
  const UniqueKernelObject thread(info.hThread), process(info.hProcess);
  const bool done = PumpUntil(
      [&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, milliseconds);
  // A command that is too slow is not stopped and may write its status later; the counter in the
  // marker's name keeps a following call from reading it as its own.
  if (!done) return -1;
  const std::string status = ReadFileBytes(marker);
  DeleteFileA(marker.c_str());
  return std::atoi(status.c_str());
}
