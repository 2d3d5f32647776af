/* A DLL that only announces that it was loaded: a file named after itself with
   ".loaded" added, beside it. Copied under the names of system DLLs beside the program,
   it shows whether the program loaded one of them from its own folder. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcpyW(path + length, L".loaded");
      HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}

/* For rundll32, which the test uses to see that a marker is written at all. */
void CALLBACK Announce(HWND window, HINSTANCE instance, LPSTR line, int show) {
  (void)window;
  (void)instance;
  (void)line;
  (void)show;
}
