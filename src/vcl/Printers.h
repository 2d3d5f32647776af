// The printer: the device that print jobs go to, and the job being printed.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes.h"
#include "Handles.h"
#include "SysUtils.h"

class EPrinter : public Exception {
 public:
  using Exception::Exception;
};

// A printer device: its names and its settings (a DEVMODEW with the driver's own bytes
// after it; empty for the driver's defaults).
struct TPrinterDevice {
  std::string Device;
  std::string Driver;
  std::string Port;
  std::vector<BYTE> DevMode;
};

class TPrinter : public TObject {
 public:
  TPrinter() = default;
  ~TPrinter() override;

  // The current printer. The first time it is asked for it becomes the Windows
  // default printer: EPrinter "There is no default printer currently selected" when
  // there is none (and it is looked for again next time).
  const TPrinterDevice& Current();
  void SetCurrent(TPrinterDevice device);
  // A device context of the current printer: EPrinter "Printer selected is not valid"
  // when it cannot be made.
  UniqueDc NewDeviceContext();

  // Starts a job of one page on the current printer, under the title (at most its
  // first 31 characters). While the spooler works the abort procedure keeps the
  // program's messages flowing. EPrinter "Printing in progress" while a job of this
  // printer is running, "Printer selected is not valid" when the printer's device
  // context cannot be made, "Printing failed: ..." when the spooler refuses the job or
  // its page (the job is then abandoned).
  void BeginDoc();
  // Ends the page and the job and releases the device context. EPrinter "Printing
  // failed: ..." when the spooler cannot finish either; the job is over all the same.
  void EndDoc();
  // Abandons the job without its page (after a failure of the drawing) and releases
  // the device context.
  void Abort();
  bool Printing() const { return static_cast<bool>(dc_); }
  // The job's device context (EPrinter "Printer is not currently printing" without one).
  HDC Handle() const;

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

 private:
  static BOOL CALLBACK AbortProc(HDC dc, int error);
  std::optional<TPrinterDevice> current_;
  std::string title_;
  UniqueDc dc_;
};

// The program's printer object, made when first used.
TPrinter& Printer();
// Puts another printer object in its place (a new run's, for instance) and returns
// the one it replaced.
std::unique_ptr<TPrinter> ReplacePrinter(std::unique_ptr<TPrinter> printer);
