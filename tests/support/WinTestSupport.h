// Fixtures of the Windows test programs: temporary directories, real files, a host
// window for controls, raw registry access, and a second process that holds a file.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ClipboardOpening.h"
#include "Handles.h"

// When the program was started as a helper process (--hold-file), does that work,
// sets the exit code and returns true.
bool RunAsHelperProcess(int argc, char** argv, int& exitCode);

// A mode in which the test program runs as a helper process of a test: a static
// HelperMode names it, RunHelperProcess starts the program in it and waits for its
// exit code (bounded; -1 when it had to be ended).
class HelperMode {
 public:
  using Body = std::function<int(int argc, char** argv)>;
  HelperMode(const std::string& name, Body body);
};
int RunHelperProcess(const std::string& mode, const std::string& arguments,
                     DWORD milliseconds = 30000);

// A helper process that runs beside the test (in `directory`, or the test's current
// one) until it ends by itself or is killed; one still running at the end of the
// object's life is killed.
class StartedHelper {
 public:
  StartedHelper(const std::string& mode, const std::string& arguments,
                const std::string& directory = "");
  ~StartedHelper();
  StartedHelper(const StartedHelper&) = delete;
  StartedHelper& operator=(const StartedHelper&) = delete;
  HANDLE Process() const { return process_.get(); }
  DWORD Id() const { return id_; }
  // True when it ended within `milliseconds`.
  bool WaitForEnd(DWORD milliseconds);
  // Ends it at once, as a crash or a kill would, and waits until it is gone.
  void Kill();

 private:
  UniqueKernelObject process_;
  DWORD id_ = 0;
};

// Another process that holds a file open, sharing nothing, for as long as this
// object lives.
class FileHeldByOtherProcess {
 public:
  explicit FileHeldByOtherProcess(const std::string& path);
  ~FileHeldByOtherProcess();
  FileHeldByOtherProcess(const FileHeldByOtherProcess&) = delete;
  FileHeldByOtherProcess& operator=(const FileHeldByOtherProcess&) = delete;

 private:
  UniqueKernelObject release_;
  UniqueKernelObject process_;
};

// A new empty directory that is the current directory while this object lives; it
// is removed with everything in it afterwards.
class TemporaryCurrentDirectory {
 public:
  // In the Windows temporary directory, or below `parent` when given.
  explicit TemporaryCurrentDirectory(const std::string& parent = "");
  ~TemporaryCurrentDirectory();
  TemporaryCurrentDirectory(const TemporaryCurrentDirectory&) = delete;
  TemporaryCurrentDirectory& operator=(const TemporaryCurrentDirectory&) = delete;
  const std::string& Path() const { return path_; }
  // The names in the directory, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string previous_;
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void RemoveTree(const std::string& path);
// Fills the file system of the current directory to a few kilobytes below the top,
// with a file named "filler".
void FillTheDisk();

// A plain top-level window that hands its controls' notifications back to them.
class HostWindow {
 public:
  HostWindow(int clientWidth = 400, int clientHeight = 352);
  HWND Handle() const { return hwnd_.get(); }

 private:
  UniqueWindow hwnd_;
};

// Dispatches the messages that are waiting.
void PumpMessages();

// The GDI objects (device contexts among them) that this process holds now. Wine does
// not count them for GetGuiResources (it answers 0); there they are the handles that
// GetObjectType knows, which Wine also finds by their index alone.
long GdiObjectCount();

// Raw access to HKEY_CURRENT_USER for arranging and checking values.
struct RawValue {
  DWORD type = REG_NONE;
  std::string data;
};
void SetRawValue(const std::string& keyPath, const std::string& name, DWORD type,
                 const std::string& data);
bool GetRawValue(const std::string& keyPath, const std::string& name, RawValue& value);
void DeleteKeyTree(const std::string& keyPath);
void DeleteValue(const std::string& keyPath, const std::string& name);
bool KeyExists(const std::string& keyPath);
// The value names of a key, in the order the registry lists them.
std::vector<std::string> ValueNames(const std::string& keyPath);

// Answers the dialog boxes of this thread (message boxes, common dialogs, and modal
// forms of ours) while it lives: each new box is recorded and then answered by
// pressing `button` (IDOK, IDCANCEL, ...; forms of ours are closed). It works from a
// thread timer, so it answers boxes inside their own modal loops.
class DialogAnswerer {
 public:
  struct Box {
    std::string className;
    std::string caption;
    std::string text;  // a message box's message
  };
  explicit DialogAnswerer(int button);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

  void SetButton(int button) { button_ = button; }
  // Runs on each new box before the button is pressed (to fill in or choose things).
  void SetPreparation(std::function<void(HWND box)> prepare) { prepare_ = std::move(prepare); }
  const std::vector<Box>& Seen() const { return seen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  static BOOL CALLBACK Visit(HWND window, LPARAM self);
  int button_;
  UniqueTimer timer_;
  std::vector<Box> seen_;
  std::vector<HWND> answered_;
  std::function<void(HWND box)> prepare_;
};

// Under Wine: the Unix path of a Windows path ("" when there is none, or not under Wine).
std::string UnixPath(const std::string& windowsPath);
// Under Wine: runs a Unix shell command line (no double quotes in it) and waits, pumping
// this thread's messages, until it has finished or `milliseconds` have passed. Its exit
// status, or -1 when it could not be run or did not finish in time.
int RunUnixCommand(const std::string& command, DWORD milliseconds = 60000);

// Pumps this thread's messages (with `pump`) until `done` holds or `milliseconds`
// pass; the result of `done` at the end.
template <class Condition, class Pump = void (*)()>
bool PumpUntil(Condition done, DWORD milliseconds = 5000, Pump pump = PumpMessages) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    pump();
  }
  return true;
}
