// The owning types for every kind of Windows handle the program holds, all but the
// scopes built on UniqueHandle: a kind is its handle type, its "none" and its close call.
// Nothing in the program closes, releases, deletes or unlocks a handle by hand.
#pragma once

#include <windows.h>
// (after windows.h)
#include <winspool.h>

#include <cstddef>

#include "SysUtils.h"
#include "UniqueHandle.h"

namespace handle_kinds {

// Most kinds: null is none.
template <class H>
struct NullIsNone {
  using Handle = H;
  static Handle None() { return nullptr; }
};

struct Window : NullIsNone<HWND> {
  static void Close(HWND window) { DestroyWindow(window); }
};
struct CreatedDc : NullIsNone<HDC> {
  static void Close(HDC dc) { DeleteDC(dc); }
};
// A GDI object of any type (font, brush, bitmap, pen).
template <class H>
struct GdiObject : NullIsNone<H> {
  static void Close(H object) { DeleteObject(object); }
};
struct Icon : NullIsNone<HICON> {
  static void Close(HICON icon) { DestroyIcon(icon); }
};
struct Menu : NullIsNone<HMENU> {
  static void Close(HMENU menu) { DestroyMenu(menu); }
};
struct Hook : NullIsNone<HHOOK> {
  static void Close(HHOOK hook) { UnhookWindowsHookEx(hook); }
};
struct KernelObject : NullIsNone<HANDLE> {
  static bool Close(HANDLE object) { return CloseHandle(object) != FALSE; }
};
// The ownership of a mutex got by a wait (not the mutex's handle, which has its own
// owner and must outlive this).
struct MutexOwnership : NullIsNone<HANDLE> {
  static void Close(HANDLE mutex) { ReleaseMutex(mutex); }
};
struct Key : NullIsNone<HKEY> {
  static void Close(HKEY key) { RegCloseKey(key); }
};
struct Global : NullIsNone<HGLOBAL> {
  static void Close(HGLOBAL memory) { GlobalFree(memory); }
};
struct Printer : NullIsNone<HANDLE> {
  static void Close(HANDLE printer) { ClosePrinter(printer); }
};

struct File {
  using Handle = HANDLE;
  static Handle None() { return INVALID_HANDLE_VALUE; }
  static bool Close(Handle handle) { return CloseHandle(handle) != FALSE; }
};

struct Find {
  using Handle = HANDLE;
  static Handle None() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { FindClose(handle); }
};

// A timer of a window (or of the thread, without one): the window and the timer's id.
struct Timer {
  struct Handle {
    HWND window = nullptr;
    UINT_PTR id = 0;
    bool operator==(const Handle&) const = default;
  };
  static Handle None() { return {}; }
  static void Close(Handle handle) { KillTimer(handle.window, handle.id); }
};

}  // namespace handle_kinds

// A window destroyed with its owner. One that Windows destroys first (a child with its
// parent) is let go with release().
using UniqueWindow = UniqueHandle<handle_kinds::Window>;
// A device context made by CreateDC or CreateCompatibleDC.
using UniqueDc = UniqueHandle<handle_kinds::CreatedDc>;
using UniqueFont = UniqueHandle<handle_kinds::GdiObject<HFONT>>;
using UniqueBrush = UniqueHandle<handle_kinds::GdiObject<HBRUSH>>;
using UniqueBitmap = UniqueHandle<handle_kinds::GdiObject<HBITMAP>>;
using UniqueIcon = UniqueHandle<handle_kinds::Icon>;
using UniqueMenu = UniqueHandle<handle_kinds::Menu>;
using UniqueHook = UniqueHandle<handle_kinds::Hook>;
// A handle of the kernel whose "none" is null: event, mutex, process, thread, mapping.
using UniqueKernelObject = UniqueHandle<handle_kinds::KernelObject>;
// This thread's ownership of a mutex, given back with ReleaseMutex.
using UniqueMutexOwnership = UniqueHandle<handle_kinds::MutexOwnership>;
// A file from CreateFile, whose "none" is INVALID_HANDLE_VALUE.
using UniqueFile = UniqueHandle<handle_kinds::File>;
using UniqueFind = UniqueHandle<handle_kinds::Find>;
using UniqueKey = UniqueHandle<handle_kinds::Key>;
using UniqueGlobal = UniqueHandle<handle_kinds::Global>;
using UniquePrinter = UniqueHandle<handle_kinds::Printer>;
using UniqueTimer = UniqueHandle<handle_kinds::Timer>;

// Sets a timer of `window` (of the thread with none, which then picks the id).
inline UniqueTimer StartTimer(HWND window, UINT_PTR id, UINT milliseconds,
                              TIMERPROC procedure = nullptr) {
  const UINT_PTR started = SetTimer(window, id, milliseconds, procedure);
  return started ? UniqueTimer({window, window ? id : started}) : UniqueTimer();
}

// Movable global memory of that size; EOutOfResources when there is none.
inline UniqueGlobal NewGlobal(std::size_t size) {
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) throw EOutOfResources("Out of system resources");
  return memory;
}

// The memory of a global handle, locked while this lives.
class GlobalLocked {
 public:
  explicit GlobalLocked(HGLOBAL handle)
      : handle_(handle), data_(handle ? GlobalLock(handle) : nullptr) {
    if (!data_) throw EOutOfResources("Out of system resources");
  }
  ~GlobalLocked() { GlobalUnlock(handle_); }
  GlobalLocked(const GlobalLocked&) = delete;
  GlobalLocked& operator=(const GlobalLocked&) = delete;
  void* Data() const { return data_; }
  std::size_t Size() const { return GlobalSize(handle_); }

 private:
  HGLOBAL handle_;
  void* data_;
};

// A device context got from a window (the screen's with none), released to that
// window when this goes.
class WindowDc {
 public:
  explicit WindowDc(HWND window = nullptr) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context; the one it replaced is put back when this
// goes, so that the object can be deleted after.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~Selection() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
