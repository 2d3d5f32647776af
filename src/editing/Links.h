// The maker's web pages and mail addresses, opened through the Windows shell.
#pragma once

#include <windows.h>

#include <string>

// The maker's web site and mailboxes (a reserved domain: no real host is named).
namespace links {
inline constexpr char kWebAddress[] = "www.tavrin.example";
inline constexpr char kMainPage[] = "http://www.tavrin.example";
inline constexpr char kDevelopers[] = "http://www.tavrin.example/developers/index.html";
inline constexpr char kProducts[] = "http://www.tavrin.example/internet/index.html";
inline constexpr char kSearch[] = "http://www.tavrin.example/search/index.html";
inline constexpr char kSupportAddress[] = "scrivlo-support@tavrin.example";
inline constexpr char kSupportMail[] = "mailto:scrivlo-support@tavrin.example";
inline constexpr char kReportABug[] = "mailto:bugs@tavrin.example";
inline constexpr char kRequestAFeature[] = "mailto:features@tavrin.example";
inline constexpr char kGeneralInformation[] = "mailto:info@tavrin.example";
}  // namespace links

// The shell's open call; replaceable so that a test sees the targets without opening them.
using TShellExecuteA = HINSTANCE(WINAPI*)(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                          LPCSTR directory, INT show);
extern TShellExecuteA ShellExecuteLink;

// Opens a web address or "mailto:" address with the program Windows has for it: no
// owner window, the default verb, no parameters or directory, shown normally. What
// the shell answers is not looked at.
void OpenLink(const char* target);
