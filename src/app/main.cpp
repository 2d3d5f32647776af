// Program entry. The windows arrive with the notes window and the tray; until then
// the program starts and ends at once.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
