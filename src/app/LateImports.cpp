// The common-dialog and printer DLLs are loaded at the first call into them, not with
// the program: loading them (and the DLLs that they load) at the start made the tray
// icon wait about 8 ms longer under Wine, and most runs neither print nor open a
// dialog. The linker takes the definitions below instead of the members of the system's
// import libraries; each loads the DLL and finds its function at the first call. A DLL
// or function that cannot be had makes the call fail as the function itself fails.
#include <windows.h>
// These need windows.h first.
#include <commdlg.h>
#include <winspool.h>

namespace {

template <class Function>
Function Find(const char* dll, const char* name) {
  const HMODULE module = LoadLibraryA(dll);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// The dialog functions are declared as imported: NAME's import entry, by its decorated
// name (BYTES: the size of its arguments), is set at the first call.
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

// The printer functions are declared as plain functions: NAME itself, which finds the
// function of the DLL at its first call.
#define SCRIVLO_LATE_FUNCTION(DLL, RESULT, FAILED, NAME, PARAMETERS, ARGUMENTS) \
  RESULT WINAPI NAME PARAMETERS {                                               \
    static const auto function = Find<RESULT(WINAPI*) PARAMETERS>(DLL, #NAME);  \
    if (!function) {                                                            \
      SetLastError(ERROR_PROC_NOT_FOUND);                                       \
      return FAILED;                                                            \
    }                                                                           \
    return function ARGUMENTS;                                                  \
  }

SCRIVLO_LATE_IMPORT("comdlg32.dll", BOOL, FALSE, ChooseColorA, 4, (LPCHOOSECOLORA a), (a))
SCRIVLO_LATE_IMPORT("comdlg32.dll", BOOL, FALSE, ChooseFontA, 4, (LPCHOOSEFONTA a), (a))
SCRIVLO_LATE_IMPORT("comdlg32.dll", BOOL, FALSE, PrintDlgA, 4, (LPPRINTDLGA a), (a))
SCRIVLO_LATE_IMPORT("comdlg32.dll", HWND, nullptr, FindTextW, 4, (LPFINDREPLACEW a), (a))
SCRIVLO_LATE_IMPORT("comdlg32.dll", HWND, nullptr, ReplaceTextW, 4, (LPFINDREPLACEW a), (a))
SCRIVLO_LATE_FUNCTION("winspool.drv", BOOL, FALSE, ClosePrinter, (HANDLE a), (a))
SCRIVLO_LATE_FUNCTION("winspool.drv", LONG, -1, DocumentPropertiesA,
                      (HWND a, HANDLE b, LPSTR c, PDEVMODEA d, PDEVMODEA e, DWORD f),
                      (a, b, c, d, e, f))
SCRIVLO_LATE_FUNCTION("winspool.drv", BOOL, FALSE, GetDefaultPrinterA, (LPSTR a, LPDWORD b), (a, b))
SCRIVLO_LATE_FUNCTION("winspool.drv", BOOL, FALSE, GetPrinterA,
                      (HANDLE a, DWORD b, LPBYTE c, DWORD d, LPDWORD e), (a, b, c, d, e))
SCRIVLO_LATE_FUNCTION("winspool.drv", BOOL, FALSE, OpenPrinterA,
                      (LPSTR a, LPHANDLE b, LPPRINTER_DEFAULTSA c), (a, b, c))
