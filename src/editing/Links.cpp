/*
 * Passes link targets to the shell through a replaceable function pointer.
 */
#include "Links.h"

#include <shellapi.h>

TShellExecuteA ShellExecuteLink = ShellExecuteA;

void OpenLink(const char* target) {
  ShellExecuteLink(nullptr, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
}
