#include "Printers.h"

#include <winspool.h>

#include "WinCore.h"

namespace {

// The printer of that name in the spooler; none when the spooler does not know it.
UniquePrinter OpenedPrinter(const std::string& name) {
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr)) return UniquePrinter();
  return UniquePrinter(printer);
}

std::optional<std::string> DefaultPrinterName() {
  DWORD size = 0;
  GetDefaultPrinterA(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::string name(size, '\0');
  if (!GetDefaultPrinterA(name.data(), &size)) return std::nullopt;
  name.resize(name.find('\0'));
  if (name.empty()) return std::nullopt;
  return name;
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
  GetPrinterA(printer.get(), 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed && GetPrinterA(printer.get(), 2, info.data(), needed, &needed)) {
    const auto* details = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
    if (details->pPortName) device.Port = details->pPortName;
  }
  const LONG modeSize =
      DocumentPropertiesA(nullptr, printer.get(), device.Device.data(), nullptr, nullptr, 0);
  if (modeSize > 0) {
    device.DevMode.resize(static_cast<std::size_t>(modeSize));
    if (DocumentPropertiesA(nullptr, printer.get(), device.Device.data(),
                            reinterpret_cast<DEVMODEA*>(device.DevMode.data()), nullptr,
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
      device.DevMode.empty() ? nullptr : reinterpret_cast<const DEVMODEA*>(device.DevMode.data());
  UniqueDc dc(CreateDCA(device.Driver.empty() ? nullptr : device.Driver.c_str(),
                        device.Device.c_str(), nullptr, mode));
  if (!dc) throw EPrinter("Printer selected is not valid");
  return dc;
}

void TPrinter::BeginDoc() {
  if (dc_) throw EPrinter("Printing in progress");
  // From here on a second job is refused: the abort procedure lets other commands run.
  dc_ = NewDeviceContext();
  const HDC dc = dc_.get();
  SetAbortProc(dc, &TPrinter::AbortProc);
  const std::string documentName = title_.substr(0, 31);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = documentName.c_str();
  if (StartDocA(dc, &info) <= 0) {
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
