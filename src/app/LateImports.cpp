// DLLs that the program needs only at some first call, and those that Windows does not
// keep among its known DLLs, are loaded from the system folder at their first call
// instead of with the program. The loader looks for a DLL imported by the program beside
// the program first: a DLL of that name placed there would run in the program.
// Loading the dialog and printer DLLs (and the DLLs that they load) at the start also
// made the tray icon wait about 8 ms longer under Wine, and most runs neither print nor
// open a dialog. The linker takes the definitions below instead of the members of the
// system's import libraries; each loads the DLL and finds its function at the first
// call. A DLL or function that cannot be had makes the call fail as the function itself
// fails.
#include <windows.h>
// These need windows.h first.
#include <commctrl.h>
#include <commdlg.h>
#include <winspool.h>

#include "SystemDlls.h"

namespace {

template <class Function>
Function Find(const wchar_t* dll, const char* name) {
  // The common controls load the visual-style DLL by its name when first used: it is
  // loaded from the system folder first, so that the loader finds it loaded already
  // (Wine's loader, for one, looks for it beside the program).
  if (lstrcmpiW(dll, L"comctl32.dll") == 0) (void)LoadSystemDll(L"uxtheme.dll");
  return FindFunction<Function>(LoadSystemDll(dll), name);
}

}  // namespace

// The dialog and common-control functions are declared as imported: NAME's import entry, by its
// decorated name (BYTES: the size of its arguments), is set at the first call.
#define SCRIVLO_LATE_IMPORT(DLL, RESULT, FAILED, NAME, BYTES, PARAMETERS, ARGUMENTS) \
  using NAME##Function = RESULT(WINAPI*) PARAMETERS;                                 \
  extern "C" NAME##Function late_##NAME __asm__("__imp__" #NAME "@" #BYTES);         \
  namespace {                                                                        \
  RESULT WINAPI First##NAME PARAMETERS {                                             \
    const NAME##Function function = Find<NAME##Function>(DLL, #NAME);                \
    if (!function) {                                                                 \
      SetLastError(ERROR_PROC_NOT_FOUND);                                            \
      return FAILED;                                                                 \
    }                                                                                \
    late_##NAME = function;                                                          \
    return function ARGUMENTS;                                                       \
  }                                                                                  \
  }                                                                                  \
  NAME##Function late_##NAME = First##NAME;

// The printer and subclassing functions are declared as plain functions: NAME itself, which finds
// the function of the DLL at its first call.
#define SCRIVLO_LATE_FUNCTION(DLL, RESULT, FAILED, NAME, PARAMETERS, ARGUMENTS) \
  RESULT WINAPI NAME PARAMETERS {                                               \
    static const auto function = Find<RESULT(WINAPI*) PARAMETERS>(DLL, #NAME);  \
    if (!function) {                                                            \
      SetLastError(ERROR_PROC_NOT_FOUND);                                       \
      return FAILED;                                                            \
    }                                                                           \
    return function ARGUMENTS;                                                  \
  }

SCRIVLO_LATE_IMPORT(L"comdlg32.dll", BOOL, FALSE, ChooseColorW, 4, (LPCHOOSECOLORW a), (a))
SCRIVLO_LATE_IMPORT(L"comdlg32.dll", BOOL, FALSE, ChooseFontW, 4, (LPCHOOSEFONTW a), (a))
SCRIVLO_LATE_IMPORT(L"comdlg32.dll", BOOL, FALSE, PrintDlgW, 4, (LPPRINTDLGW a), (a))
SCRIVLO_LATE_IMPORT(L"comdlg32.dll", HWND, nullptr, FindTextW, 4, (LPFINDREPLACEW a), (a))
SCRIVLO_LATE_IMPORT(L"comdlg32.dll", HWND, nullptr, ReplaceTextW, 4, (LPFINDREPLACEW a), (a))
// The classic common controls (version 5, the system folder's) for the status bar.
SCRIVLO_LATE_IMPORT(L"comctl32.dll", BOOL, FALSE, InitCommonControlsEx, 4,
                    (const INITCOMMONCONTROLSEX* a), (a))
SCRIVLO_LATE_IMPORT(L"comctl32.dll", void, , DrawStatusTextW, 16,
                    (HDC a, LPCRECT b, LPCWSTR c, UINT d), (a, b, c, d))
SCRIVLO_LATE_FUNCTION(L"comctl32.dll", BOOL, FALSE, SetWindowSubclass,
                      (HWND a, SUBCLASSPROC b, UINT_PTR c, DWORD_PTR d), (a, b, c, d))
SCRIVLO_LATE_FUNCTION(L"comctl32.dll", BOOL, FALSE, RemoveWindowSubclass,
                      (HWND a, SUBCLASSPROC b, UINT_PTR c), (a, b, c))
SCRIVLO_LATE_FUNCTION(L"comctl32.dll", LRESULT, 0, DefSubclassProc,
                      (HWND a, UINT b, WPARAM c, LPARAM d), (a, b, c, d))
SCRIVLO_LATE_FUNCTION(L"winspool.drv", BOOL, FALSE, ClosePrinter, (HANDLE a), (a))
SCRIVLO_LATE_FUNCTION(L"winspool.drv", LONG, -1, DocumentPropertiesW,
                      (HWND a, HANDLE b, LPWSTR c, PDEVMODEW d, PDEVMODEW e, DWORD f),
                      (a, b, c, d, e, f))
SCRIVLO_LATE_FUNCTION(L"winspool.drv", BOOL, FALSE, GetDefaultPrinterW, (LPWSTR a, LPDWORD b),
                      (a, b))
SCRIVLO_LATE_FUNCTION(L"winspool.drv", BOOL, FALSE, GetPrinterW,
                      (HANDLE a, DWORD b, LPBYTE c, DWORD d, LPDWORD e), (a, b, c, d, e))
SCRIVLO_LATE_FUNCTION(L"winspool.drv", BOOL, FALSE, OpenPrinterW,
                      (LPWSTR a, LPHANDLE b, LPPRINTER_DEFAULTSW c), (a, b, c))
