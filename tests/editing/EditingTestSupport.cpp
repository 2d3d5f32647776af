/*
 * Puts the program into a known state for the editing tests and reads back what it shows, copies
 * and prints. The fixture starts an application on a fixed clock with an emptied registry tree and
 * undoes this afterwards; CreateForms has to come before the helpers that reach Form2. Window
 * captures and printed pages both end up as a Picture with the same pixel layout, the pages by way
 * of Ghostscript and a PPM file. Clipboard and picture helpers throw when their surroundings fail
 * them, while the fixture reports through test assertions.
 */
#include "EditingTestSupport.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "Handles.h"
#include "LocaleFormats.h"
#include "Printers.h"
#include "TrayT1.h"
#include "Unit2.h"

const TDateTimeParts kStampMoment = {1998, 12, 31, 23, 5, 9, 0};

namespace {

TDateTimeParts StampClock() { return kStampMoment; }

const char kWindowsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// A key that cannot be opened or a value that is not there counts as already deleted.
void DeleteDeviceValue() {
  HKEY opened;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
    return;
  const UniqueKey key(opened);
  RegDeleteValueA(key.get(), "Device");
}

std::string Environment(const char* name) {
  char value[MAX_PATH] = "";
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  // The length is 0 for a missing variable and the needed size for one that does not fit; both
  // give "".
  return length > 0 && length < sizeof value ? value : "";
}

Picture ReadPpm(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  // "P6", width, height, maximum value, each followed by blanks (or comments, before
  // the last); then the pixels.
  std::size_t at = 0;
  // Returns the next header word and leaves `at` on the blank behind it.
  auto field = [&] {
    while (at < bytes.size() &&
           (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#'))
      at = bytes[at] == '#' ? bytes.find('\n', at) : at + 1;  // blanks and comment lines
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  if (field() != "P6") throw std::runtime_error("not a PPM picture: " + path);
  Picture picture;
  picture.width = std::atoi(field().c_str());
  picture.height = std::atoi(field().c_str());
  if (field() != "255") throw std::runtime_error("not an 8-bit PPM picture: " + path);
  // Exactly one blank separates the header from the pixels. Skipping more would swallow pixel
  // bytes that happen to look like blanks.
  ++at;
  const std::size_t count = picture.Count();
  if (bytes.size() - at < count * 3) throw std::runtime_error("short PPM picture: " + path);
  picture.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i, at += 3) {
    const auto byte = [&](std::size_t k) {
      // Through unsigned char first: where char is signed, 0xFF would become -1 and flood the
      // higher colour bits.
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k]));
    };
    // The bytes 0x12, 0x34, 0x56 become 0x123456, red in the highest place.
    picture.pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  return picture;
}

// The clipboard opened for as long as this object lives, by a window of its own so that
// what it puts there has an owner.
class OpenedClipboard {
 public:
  OpenedClipboard()
      : owner_(
            CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {
    // Another program may have the clipboard open for a moment, so opening is retried while
    // messages are handled.
    if (!owner_ || !PumpUntil([&] { return clipboard_.Open(owner_.get()); }))
      throw std::runtime_error("cannot open the clipboard");
  }

 private:
  const UniqueWindow owner_;
  ClipboardOpening clipboard_;  // closed before its owner goes
};

}  // namespace

std::string ClipboardText() {
  const OpenedClipboard open;
  // The handle stays the clipboard's: it is not freed here and is read only while the clipboard is
  // open.
  const HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return "";
  const GlobalLocked text(data);
  const char* bytes = static_cast<const char*>(text.Data());
  // The search for the terminator stops at the block's size, so unterminated text is not read past
  // its end.
  return bytes ? std::string(bytes, strnlen(bytes, text.Size())) : "";
}

void PutClipboardText(const std::string& text) {
  const OpenedClipboard open;
  // Also makes the opening window the clipboard's owner, which SetClipboardData relies on.
  EmptyClipboard();
  UniqueGlobal memory = NewGlobal(text.size() + 1);
  // The temporary lock ends with this statement, so the block is unlocked before the clipboard
  // takes it.
  std::memcpy(GlobalLocked(memory.get()).Data(), text.c_str(), text.size() + 1);
  if (!SetClipboardData(CF_TEXT, memory.get()))
    throw std::runtime_error("the clipboard did not take the text");
  (void)memory.release();  // the clipboard's now
}

void NotesWindowTest::SetUp() {
  // Done before the application exists, so that settings left by an aborted run cannot reach the
  // program.
  DeleteKeyTree("Software\\Tavrin Corp.");
  app_ = std::make_unique<TApplication>();
  systemClock_ = LocalClock;
  LocalClock = StampClock;
  FormatSettings = TFormatSettings{};
}

void NotesWindowTest::TearDown() {
  // The application goes first, while the fixed clock is still in place; the registry tree goes
  // last, so anything written on the way out is removed too.
  app_.reset();
  LocalClock = systemClock_;
  GetFormatSettings();
  // If the clipboard cannot be opened, clearing it is simply skipped.
  if (ClipboardOpening clipboard; clipboard.Open(nullptr)) EmptyClipboard();
  DeleteKeyTree("Software\\Tavrin Corp.");
}

void NotesWindowTest::CreateForms(bool trayHost) {
  StartProgram(*app_, {.trayHost = trayHost, .mailDialog = false});
}

void NotesWindowTest::ShowNotes() {
  Form2->Show();
  // Injected keys go to whatever has the focus, so the test waits until the window is in front and
  // the memo focused.
  ASSERT_TRUE(PumpUntil(
      [] { return GetForegroundWindow() == Form2->Handle() && Form2->Memo1->Focused(); }));
}

void NotesWindowTest::PressKeys(std::vector<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  // Released in reverse order, as a hand does: {VK_CONTROL, 'A'} gives Ctrl down, A down, A up,
  // Ctrl up.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ASSERT_EQ(SendInput(inputs.size(), inputs.data(), sizeof(INPUT)), inputs.size());
}

std::string NotesWindowTest::MemoText() { return Form2->Memo1->Text(); }

// Positions follow EM_SETSEL: 0 and -1 select the whole text.
void NotesWindowTest::SetSelection(int start, int end) {
  Form2->Memo1->Perform(EM_SETSEL, static_cast<WPARAM>(start), end);
}

std::string NotesWindowTest::Panel(int index) {
  char text[256] = "";
  SendMessageA(Form2->StatusBar1->Handle(), SB_GETTEXTA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text));
  return text;
}

Picture CaptureClientArea(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  Picture picture;
  picture.width = client.right;
  picture.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const WindowDc windowDc(window);
  const UniqueDc memory(CreateCompatibleDC(windowDc.get()));
  const UniqueBitmap bitmap(
      CreateDIBSection(windowDc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Declared after the bitmap and so destroyed before it: a bitmap still selected into a device
  // context cannot be deleted.
  const Selection selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, picture.width, picture.height, windowDc.get(), 0, 0, SRCCOPY);
  // GDI may batch its drawing; the flush makes sure the copy has landed before the bits are read
  // directly.
  GdiFlush();
  const auto* pixels = static_cast<const unsigned*>(bits);
  // Rows of 32-bit pixels need no padding, so the picture is one unbroken run of width * height
  // values.
  picture.pixels.assign(pixels, pixels + picture.Count());
  // The top byte has no meaning in this format; clearing it makes the values comparable with
  // 0x00RRGGBB constants.
  for (unsigned& pixel : picture.pixels) pixel &= 0xFFFFFF;
  return picture;
}

// Printing tests need both the output directory's variable and a Unix path for the C: drive.
bool TestPrinters::Available() {
  return !Environment("SCRIVLO_TEST_PRINT_DIR").empty() && !UnixPath("C:\\").empty();
}

std::string TestPrinters::PortFile(int printer) {
  return Environment("SCRIVLO_TEST_PRINT_DIR") + "\\printer" + std::to_string(printer) + ".ps";
}

// The form Windows keeps its default printer in: name, driver and port, separated by commas.
std::string TestPrinters::DeviceValue(int printer) {
  return "Scrivlo Printer " + std::to_string(printer) + ",wineps.drv," +
         UnixPath(PortFile(printer));
}

std::string TestPrinters::UnwritableDeviceValue() {
  return "Scrivlo Unwritable,wineps.drv," + UnixPath(Environment("SCRIVLO_TEST_PRINT_DIR")) +
         "/missing/unwritable.ps";
}

void TestPrinters::ClearPortFiles() {
  for (int printer : {1, 2}) DeleteFileA(PortFile(printer).c_str());
}

DefaultPrinterSetting::DefaultPrinterSetting(const std::string& device) {
  RawValue value;
  // Read before the value is changed below, so that the destructor can restore it or delete what
  // was not there.
  had_ = GetRawValue(kWindowsKey, "Device", value);
  previous_ = value.data;
  if (device.empty()) {
    DeleteDeviceValue();
  } else {
    // The data is written raw, so the terminating null of a REG_SZ has to be added by hand.
    // previous_ was read raw and goes back as it is.
    SetRawValue(kWindowsKey, "Device", REG_SZ, device + std::string(1, '\0'));
  }
}

DefaultPrinterSetting::~DefaultPrinterSetting() {
  if (had_)
    SetRawValue(kWindowsKey, "Device", REG_SZ, previous_);
  else
    DeleteDeviceValue();
}

Picture PrintedPage(const std::string& portFile) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process id keeps test programs running at the same time from overwriting each other's
  // page.
  const std::string page =
      std::string(temp) + "scrivlo-page-" + std::to_string(GetCurrentProcessId()) + ".ppm";
  // The ppmraw device writes the binary P6 form that ReadPpm requires. The quotes keep paths with
  // blanks whole.
  const std::string command =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r300 -sOutputFile='" + UnixPath(page) +
      "' '" + UnixPath(portFile) + "'";
  const int status = RunUnixCommand(command);
  if (status != 0)
    throw std::runtime_error("gs failed (" + std::to_string(status) + ") on " + portFile);
  Picture picture = ReadPpm(page);
  DeleteFileA(page.c_str());
  return picture;
}

RECT InkBounds(const Picture& page) {
  // Starts inside out, so that the first inked pixel sets all four sides. A blank page keeps this
  // value, with left beyond right.
  RECT bounds{page.width, page.height, 0, 0};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y) != 0xFFFFFF) {
        bounds.left = std::min<LONG>(bounds.left, x);
        bounds.top = std::min<LONG>(bounds.top, y);
        // Right and bottom lie one past the last inked pixel: a single dot at (10, 20) gives {10,
        // 20, 11, 21}.
        bounds.right = std::max<LONG>(bounds.right, x + 1);
        bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
      }
  return bounds;
}
