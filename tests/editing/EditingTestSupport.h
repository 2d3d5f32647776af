// Shared by the editing tests: the program's forms on a fixed clock, pictures of
// windows and of printed pages, and the test session's printers.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "DateTimeFormat.h"
#include "Startup.h"
#include "WinTestSupport.h"

// 23:05:09 on 31 December 1998, the moment every stamp of the tests is made at.
extern const TDateTimeParts kStampMoment;

// The program's forms as start-up makes them, on the fixed clock and with the formats
// used when the regional settings give nothing ("12/31/98 11:05:09 pm").
class NotesWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The program's start-up without the mail dialog; a stand-in main form in place of
  // the tray host unless `trayHost`.
  void CreateForms(bool trayHost = false);
  void ShowNotes();
  // Presses keys as the user does (through the input queue), then handles them.
  void PressKeys(std::vector<WORD> keys);
  std::string MemoText();
  void SetSelection(int start, int end);
  std::string Panel(int index);

  TemporaryCurrentDirectory dir_;
  std::unique_ptr<TApplication> app_;
  TLocalClock systemClock_ = nullptr;  // the clock before the test fixed it
};

// Handles this thread's messages the way the program's loop does (menu shortcuts
// first) until `done` holds or `milliseconds` pass; the result of `done` at the end.
template <class Condition>
bool RunProgramUntil(Condition done, DWORD milliseconds = 5000) {
  return PumpUntil(done, milliseconds, [] { Application->ProcessMessages(); });
}

// The clipboard as another program sees it: its plain text ("" when it has none), and
// plain text put on it in place of everything it held.
std::string ClipboardText();
void PutClipboardText(const std::string& text);

// A picture, rows from the top, one 0x00RRGGBB value per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> pixels;
  std::size_t Count() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  unsigned At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};
// The client area of a window as the screen shows it.
Picture CaptureClientArea(HWND window);

// The test session's printers: "Scrivlo Printer 1" (the Windows default) and
// "Scrivlo Printer 2", whose ports are files; each job overwrites its port file.
// "Scrivlo Unwritable" has its port in a folder that does not exist.
class TestPrinters {
 public:
  static bool Available();
  static std::string PortFile(int printer);  // Windows path
  static std::string DeviceValue(int printer);
  static std::string UnwritableDeviceValue();
  // Removes both port files.
  static void ClearPortFiles();
};

// The Windows default printer (the "Device" value) for as long as this object lives.
class DefaultPrinterSetting {
 public:
  // An empty value: no default printer at all.
  explicit DefaultPrinterSetting(const std::string& device);
  ~DefaultPrinterSetting();

 private:
  bool had_ = false;
  std::string previous_;
};

// The page that a job wrote to a port file, rasterised at the printer's 300 dpi.
Picture PrintedPage(const std::string& portFile);
// The smallest rectangle holding every pixel that is not white.
RECT InkBounds(const Picture& page);
