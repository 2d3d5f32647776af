#include "Printers.h"

#include <winspool.h>

#include "Utf.h"
#include "WinCore.h"

namespace {

// The printer of that name in the spooler; none when the spooler does not know it.
UniquePrinter OpenedPrinter(const std::string& name) {
  HANDLE printer = nullptr;
  std::wstring wide = Widen(name);
  if (!OpenPrinterW(wide.data(), &printer, nullptr)) return UniquePrinter();
  return UniquePrinter(printer);
}

std::optional<std::string> DefaultPrinterName() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  name.resize(name.find(L'\0'));
  if (name.empty()) return std::nullopt;
  return Narrow(name);
}

// The default printer with its port and settings, as far as the spooler knows them;
// a printer it does not know keeps its name only, and cannot be printed on.
TPrinterDevice DefaultPrinter() {
  const std::optional<std::string> name = DefaultPrinterName();
  if (!name) throw EPrinter("There is no default printer currently selected");
  TPrinterDevice device;
  device.Device = *name;
  device.Driver = "winspool";
  const UniquePrinter printer = OpenedPrinter(*name);
  if (!printer) return device;
  DWORD needed = 0;
  GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed && GetPrinterW(printer.get(), 2, info.data(), needed, &needed)) {
    const auto* details = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    if (details->pPortName) device.Port = Narrow(details->pPortName);
  }
  std::wstring deviceName = Widen(device.Device);
  const LONG modeSize =
      DocumentPropertiesW(nullptr, printer.get(), deviceName.data(), nullptr, nullptr, 0);
  if (modeSize > 0) {
    device.DevMode.resize(static_cast<std::size_t>(modeSize));
    if (DocumentPropertiesW(nullptr, printer.get(), deviceName.data(),
                            reinterpret_cast<DEVMODEW*>(device.DevMode.data()), nullptr,
                            DM_OUT_BUFFER) != IDOK)
      device.DevMode.clear();
  }
  return device;
}

std::unique_ptr<TPrinter>& PrinterSlot() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

}  // namespace

TPrinter::~TPrinter() {
  if (dc_) Abort();
}

const TPrinterDevice& TPrinter::Current() {
  if (!current_) current_ = DefaultPrinter();
  return *current_;
}

void TPrinter::SetCurrent(TPrinterDevice device) { current_ = std::move(device); }

BOOL CALLBACK TPrinter::AbortProc(HDC, int) {
  Guarded([] {
    if (TApplicationCore* application = RunningApplication()) application->ProcessMessages();
  });
  return TRUE;
}

UniqueDc TPrinter::NewDeviceContext() {
  const TPrinterDevice& device = Current();
  const auto* mode =
      device.DevMode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(device.DevMode.data());
  const std::wstring driver = Widen(device.Driver);
  UniqueDc dc(CreateDCW(driver.empty() ? nullptr : driver.c_str(), Widen(device.Device).c_str(),
                        nullptr, mode));
  if (!dc) throw EPrinter("Printer selected is not valid");
  return dc;
}

void TPrinter::BeginDoc() {
  if (dc_) throw EPrinter("Printing in progress");
  // From here on a second job is refused: the abort procedure lets other commands run.
  dc_ = NewDeviceContext();
  const HDC dc = dc_.get();
  SetAbortProc(dc, &TPrinter::AbortProc);
  const std::wstring documentName = Widen(title_).substr(0, 31);
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = documentName.c_str();
  if (StartDocW(dc, &info) <= 0) {
    dc_.reset();  // no job was started
    throw EPrinter("Printing failed: the printer did not accept the document");
  }
  if (StartPage(dc) <= 0) {
    Abort();
    throw EPrinter("Printing failed: the printer did not accept the page");
  }
}

void TPrinter::EndDoc() {
  const HDC dc = Handle();
  if (EndPage(dc) <= 0) {
    Abort();
    throw EPrinter("Printing failed: the printer could not finish the page");
  }
  // A job whose end failed is over: the spooler has dropped it.
  const bool ended = ::EndDoc(dc) > 0;
  dc_.reset();
  if (!ended) throw EPrinter("Printing failed: the printer could not finish the document");
}

void TPrinter::Abort() {
  const HDC dc = Handle();
  // A driver that cannot abandon a job gets it ended instead, so that it never stays
  // open in the spooler.
  if (AbortDoc(dc) <= 0) ::EndDoc(dc);
  dc_.reset();
}

HDC TPrinter::Handle() const {
  if (!dc_) throw EPrinter("Printer is not currently printing");
  return dc_.get();
}

TPrinter& Printer() {
  auto& printer = PrinterSlot();
  if (!printer) printer = std::make_unique<TPrinter>();
  return *printer;
}

std::unique_ptr<TPrinter> ReplacePrinter(std::unique_ptr<TPrinter> printer) {
  return std::exchange(PrinterSlot(), std::move(printer));
}
