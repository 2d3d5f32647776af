// Printing the notes window on the test session's PostScript printers: the page is
// rasterised and compared with the window on screen.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <uxtheme.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "ExtCtrls.h"
#include "Printers.h"
#include "TrayT1.h"
#include "Unit2.h"

namespace {

const char kNotes[] = "scrivlo.svl";
constexpr int kPrinterDpi = 300;
constexpr int kComboPrinterName = 0x470;  // the set-up dialog's printer list (cmb1)

class PrintingTest : public NotesWindowTest {
 protected:
  void SetUp() override {
    NotesWindowTest::SetUp();
    if (!TestPrinters::Available()) GTEST_SKIP() << "needs the Wine test session's printers";
    ReplacePrinter(std::make_unique<TPrinter>());  // as at the start of a run
    TestPrinters::ClearPortFiles();
    defaultPrinter_ = std::make_unique<DefaultPrinterSetting>(TestPrinters::DeviceValue(1));
  }
  void TearDown() override {
    defaultPrinter_.reset();
    ReplacePrinter(nullptr);
    NotesWindowTest::TearDown();
  }
  static bool Printed(int printer) {
    return GetFileAttributesA(TestPrinters::PortFile(printer).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // A menu command as Windows delivers it, so that its errors reach the error box.
  static void Choose(TMenuItem* item) {
    SendMessageA(Form2->Handle(), WM_COMMAND, MAKEWPARAM(item->Command(), 0), 0);
  }
  static int OnPaper(int screenPixels) { return MulDiv(screenPixels, kPrinterDpi, 96); }

  std::unique_ptr<DefaultPrinterSetting> defaultPrinter_;
};

int OnPaperPixels(int screenPixels) { return MulDiv(screenPixels, kPrinterDpi, 96); }

std::string Notes(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i)
    text += "Line " + std::to_string(i) + ": call the printer about the toner\r\n";
  return text;
}

bool Dark(unsigned pixel) {
  return (pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF) < 384;
}

TEST_F(PrintingTest, PrintPutsThePictureOfTheWindowAtTheTopLeftAtItsScreenSize) {
  WriteFileBytes(kNotes, Notes(100));
  CreateForms();
  ShowNotes();
  ASSERT_EQ(GetDeviceCaps(WindowDc().get(), LOGPIXELSX), 96);
  Form2->Memo1->Perform(EM_LINESCROLL, 0, 40);
  ASSERT_EQ(Form2->Memo1->Perform(EM_GETFIRSTVISIBLELINE), 40);
  ASSERT_EQ(Form2->ClientWidth(), 400);
  ASSERT_EQ(Form2->ClientHeight(), 371);

  Form2->Print1->Click();
  ASSERT_TRUE(Printed(1));
  const std::string job = ReadFileBytes(TestPrinters::PortFile(1));
  EXPECT_NE(job.find("%%Title: \n"), std::string::npos) << "the job has no name";
  EXPECT_NE(job.find("%%Pages: 1\n"), std::string::npos);

  const Picture page = PrintedPage(TestPrinters::PortFile(1));
  const RECT ink = InkBounds(page);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.top, 0);
  EXPECT_NEAR(ink.right, OnPaper(400), 1);   // 1250
  EXPECT_NEAR(ink.bottom, OnPaper(371), 1);  // 1159
}

TEST_F(PrintingTest, AMaximisedWindowPrintsLargerAndNothingIsShrunkToFit) {
  CreateForms();
  ShowNotes();
  Form2->SetWindowState(TWindowState::wsMaximized);
  ASSERT_TRUE(PumpUntil([] { return IsZoomed(Form2->Handle()) != FALSE; }));
  const int width = Form2->ClientWidth(), height = Form2->ClientHeight();
  Form2->Print1->Click();
  const Picture page = PrintedPage(TestPrinters::PortFile(1));
  ASSERT_GT(OnPaper(width), page.width) << "the picture is wider than the page";
  const RECT ink = InkBounds(page);
  EXPECT_EQ(ink.left, 0);
  EXPECT_EQ(ink.top, 0);
  EXPECT_EQ(ink.right, page.width) << "it runs off the page";
  EXPECT_NEAR(ink.bottom, OnPaper(height), 1);
}

TEST_F(PrintingTest, PaintingPrintingAndPicturesGiveBackEveryGdiObjectTheyMake) {
  WriteFileBytes(kNotes, Notes(20));
  CreateForms();
  ShowNotes();
  TImage picture(nullptr);
  picture.SetParentWindow(Form2->Handle());
  TFont& font = Form2->Memo1->Font();
  const TColor background = Form2->Memo1->Color();
  auto round = [&](int i) {
    Form2->Print1->Click();
    TIcon icon;
    icon.LoadFromResourceName("MAINICON");
    picture.SetPicture(icon);
    picture.Handle();
    font.SetSize(i % 2 ? 10 : 8);                        // a new font for the memo
    Form2->Memo1->SetColor(i % 2 ? clRed : background);  // a new brush
    RedrawWindow(Form2->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  };
  // The first rounds make what lasts: the printer, the picture's window, and what the
  // system keeps of each font and colour it was shown once.
  round(0);
  round(1);
  const long before = GdiObjectCount();
  for (int i = 2; i <= 7; ++i) round(i);
  EXPECT_EQ(GdiObjectCount(), before);
  EXPECT_TRUE(Printed(1));
}

TEST_F(PrintingTest, PrintingFromTheTrayBeforeTheWindowWasShownPrintsAnEmptyMemo) {
  WriteFileBytes(kNotes, Notes(10));
  CreateForms(/*trayHost=*/true);
  Form1->PrintNotes1->Click();
  EXPECT_FALSE(Form2->Visible());
  const Picture page = PrintedPage(TestPrinters::PortFile(1));
  const RECT ink = InkBounds(page);
  EXPECT_NEAR(ink.right, OnPaper(400), 1);
  EXPECT_NEAR(ink.bottom, OnPaper(371), 1);
  // Inside the memo's frame nothing but its background; in the status bar's first
  // panel no text.
  int inkInMemo = 0, inkInPanel = 0;
  for (int y = OnPaper(10); y < OnPaper(340); ++y)
    for (int x = OnPaper(10); x < OnPaper(370); ++x) inkInMemo += page.At(x, y) != 0xFFFFFF;
  const unsigned panelFace = page.At(OnPaper(10), OnPaper(361));
  for (int y = OnPaper(357); y < OnPaper(367); ++y)
    for (int x = OnPaper(6); x < OnPaper(94); ++x) inkInPanel += page.At(x, y) != panelFace;
  EXPECT_EQ(inkInMemo, 0);
  EXPECT_EQ(inkInPanel, 0);
}

// The bottom strip of a printed page, where the status bar lies (19 pixels on screen).
Picture StatusStrip(const Picture& page, int clientHeight) {
  Picture strip;
  const int top = MulDiv(clientHeight - 19, kPrinterDpi, 96);
  strip.width = MulDiv(400, kPrinterDpi, 96);
  strip.height = MulDiv(clientHeight, kPrinterDpi, 96) - top;
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < strip.width; ++x) strip.pixels.push_back(page.At(x, top + y));
  return strip;
}

// --status-bar-print OUT-FILE PANEL0 PANEL1 PANEL2: in a program started as usual,
// prints the notes window before its first showing and again while it is shown, both
// times with these panel texts, and writes to OUT-FILE what the status bar strips
// show: "themed T edges E differing D" (E: pixels of the shown bar that are not its
// face colour; D: pixels that differ between the two).
const HelperMode kStatusBarPrint("--status-bar-print", [](int argc, char** argv) {
  if (argc != 6) return 2;
  TApplication application;
  StartProgram(application, {.mailDialog = false});
  auto print = [&] {
    for (int i = 0; i < 3; ++i) Form2->StatusBar1->Panel(i).SetText(argv[3 + i]);
    TestPrinters::ClearPortFiles();
    Form1->PrintNotes1->Click();
    return StatusStrip(PrintedPage(TestPrinters::PortFile(1)), Form2->ClientHeight());
  };
  if (Form2->Visible()) return 3;
  const Picture hidden = print();
  Form2->Show();
  if (!PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; })) return 4;
  const Picture shown = print();
  const unsigned face = GetSysColor(COLOR_BTNFACE);
  const unsigned faceRgb = (face & 0xFF) << 16 | (face & 0xFF00) | (face >> 16 & 0xFF);
  const auto edges = std::count_if(shown.pixels.begin(), shown.pixels.end(),
                                   [&](unsigned pixel) { return pixel != faceRgb; });
  int differing = 0;
  for (std::size_t i = 0; i < shown.pixels.size(); ++i)
    differing += hidden.pixels[i] != shown.pixels[i];
  WriteFileBytes(
      argv[2], "themed " + std::to_string(GetWindowTheme(Form2->StatusBar1->Handle()) != nullptr) +
                   " edges " + std::to_string(edges) + " differing " + std::to_string(differing));
  return 0;
});

// Whether programs started from now on draw with visual styles (the session's
// setting, read when a program starts), put back when this object goes.
class VisualStylesSetting {
 public:
  explicit VisualStylesSetting(bool on) {
    had_ = GetRawValue(kKey, "ThemeActive", previous_);
    SetRawValue(kKey, "ThemeActive", REG_SZ, std::string(on ? "1" : "0") + '\0');
  }
  ~VisualStylesSetting() {
    if (had_) SetRawValue(kKey, "ThemeActive", previous_.type, previous_.data);
  }
  VisualStylesSetting(const VisualStylesSetting&) = delete;
  VisualStylesSetting& operator=(const VisualStylesSetting&) = delete;

 private:
  static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";
  bool had_ = false;
  RawValue previous_;
};

TEST_F(PrintingTest, AHiddenWindowPrintsItsStatusBarAsTheShownWindowDoes) {
  struct Case {
    const char* panels;  // the three panel texts, each quoted
    bool visualStyles;
  };
  const Case cases[] = {
      {"\"\" \"\" \"\"", true},  // as before the first showing
      {"\"Chars: 1234\" \"Modified\" \"Notes Saved\"", true},
      {"\"Chars: 1234\" \"Modified\" \"\"", false},  // the classic look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panels);
    const VisualStylesSetting styles(c.visualStyles);
    const std::string out = dir_.Path() + "\\status-bar.txt";
    ASSERT_EQ(RunHelperProcess("--status-bar-print", "\"" + out + "\" " + c.panels, 60000), 0);
    int themed = -1, edges = -1, differing = -1;
    ASSERT_EQ(std::sscanf(ReadFileBytes(out).c_str(), "themed %d edges %d differing %d", &themed,
                          &edges, &differing),
              3);
    EXPECT_EQ(themed, c.visualStyles);
    // Panel borders and the size grip are darker than the bar's face.
    EXPECT_GT(edges, 400) << "the shown window's status bar has its borders";
    EXPECT_EQ(differing, 0)
        << "pixels of the hidden window's status bar that differ from the shown one's";
  }
}

// --window-print OUT-FILE: in a program started as usual, shows the notes window on a
// file of 100 lines scrolled to line 41 and prints it; writes to OUT-FILE how the
// page compares with the client area on screen: "themed T differing D frame F text X"
// (D: pixels that differ; F: those of them in the memo's border and scroll bar; X:
// dark pixels of the memo's text on screen).
const HelperMode kWindowPrint("--window-print", [](int argc, char** argv) {
  if (argc != 3) return 2;
  WriteFileBytes(kNotes, Notes(100));
  TApplication application;
  StartProgram(application, {.mailDialog = false});
  Form2->Show();
  if (!PumpUntil(
          [] { return GetForegroundWindow() == Form2->Handle() && Form2->Memo1->Focused(); }))
    return 3;
  Form2->Memo1->Perform(EM_LINESCROLL, 0, 40);
  RedrawWindow(Form2->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const Picture screen = CaptureClientArea(Form2->Handle());
  TestPrinters::ClearPortFiles();
  Form2->Print1->Click();
  const Picture page = PrintedPage(TestPrinters::PortFile(1));
  if (page.width < OnPaperPixels(screen.width)) return 4;
  const HWND memo = Form2->Memo1->Handle();
  RECT client;
  GetClientRect(memo, &client);
  MapWindowPoints(memo, Form2->Handle(), reinterpret_cast<POINT*>(&client), 2);
  int differing = 0, frame = 0, text = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      const unsigned shown = screen.At(x, y);
      const unsigned printed =
          page.At((2 * x + 1) * OnPaperPixels(screen.width) / (2 * screen.width),
                  (2 * y + 1) * OnPaperPixels(screen.height) / (2 * screen.height));
      const bool inMemo = x < Form2->Memo1->Width() && y < Form2->Memo1->Height();
      const POINT p{x, y};
      differing += shown != printed;
      frame += inMemo && !PtInRect(&client, p) && shown != printed;
      text += PtInRect(&client, p) && Dark(shown);
    }
  WriteFileBytes(argv[2], "themed " + std::to_string(GetWindowTheme(memo) != nullptr) +
                              " differing " + std::to_string(differing) + " frame " +
                              std::to_string(frame) + " text " + std::to_string(text));
  return 0;
});

TEST_F(PrintingTest, ThePageShowsTheWindowAsTheScreenDoesWithTheMemosBorderAndScrollBar) {
  // Every pixel: the memo's lines in view (from line 41 on), its border and its scroll
  // bar with the thumb where the view is, and the status bar; in the visual style and
  // in the classic look.
  for (const bool visualStyles : {true, false}) {
    SCOPED_TRACE(visualStyles ? "visual styles" : "classic look");
    const VisualStylesSetting styles(visualStyles);
    const std::string out = dir_.Path() + "\\window-print.txt";
    ASSERT_EQ(RunHelperProcess("--window-print", "\"" + out + "\"", 60000), 0);
    int themed = -1, differing = -1, frame = -1, text = -1;
    ASSERT_EQ(std::sscanf(ReadFileBytes(out).c_str(), "themed %d differing %d frame %d text %d",
                          &themed, &differing, &frame, &text),
              4);
    EXPECT_EQ(themed, visualStyles);
    EXPECT_GT(text, 1000) << "the memo shows text";
    EXPECT_EQ(frame, 0) << "pixels of the memo's border and scroll bar that differ from the screen";
    EXPECT_LE(differing, 400 * 371 / 1000) << "pixels that differ from the screen";
  }
}

TEST_F(PrintingTest, ASecondPrintWhileTheFirstIsSpooledIsRefused) {
  CreateForms();
  ShowNotes();
  // A Print that arrives while the first job is being spooled: the abort procedure
  // handles the program's messages meanwhile.
  THiddenWindow poster;
  poster = AllocateHWnd([&poster](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_APP) {
      Form2->Print1->Click();
      return 0;
    }
    return DefWindowProcA(poster.get(), message, wParam, lParam);
  });
  PostMessageA(poster.get(), WM_APP, 0, 0);
  DialogAnswerer answerer(IDOK);
  Form2->Print1->Click();
  poster.reset();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
  EXPECT_EQ(answerer.Seen()[0].text, "Printing in progress.");
  EXPECT_FALSE(Printer().Printing());
  EXPECT_EQ(InkBounds(PrintedPage(TestPrinters::PortFile(1))).right, OnPaper(400))
      << "the first job's page";
}

TEST_F(PrintingTest, WithoutAUsableDefaultPrinterPrintAndSetUpReportIt) {
  CreateForms();
  struct Case {
    std::string device;  // the Windows default printer ("" for none)
    TMenuItem* TForm2::*command;
    const char* error;
  };
  const Case cases[] = {
      {"", &TForm2::Print1, "There is no default printer currently selected."},
      {"", &TForm2::PrinterSetup1, "There is no default printer currently selected."},
      {"Ghost Printer,wineps.drv,/nonexistent/ghost.ps", &TForm2::Print1,
       "Printer selected is not valid."},
  };
  for (const Case& c : cases) {
    ReplacePrinter(std::make_unique<TPrinter>());
    const DefaultPrinterSetting setting(c.device);
    DialogAnswerer answerer(IDCANCEL);
    Choose(Form2->*c.command);
    PumpMessages();
    ASSERT_EQ(answerer.Seen().size(), 1u) << c.error;
    EXPECT_EQ(answerer.Seen()[0].text, c.error);
    EXPECT_FALSE(Printer().Printing());
  }
  EXPECT_FALSE(Printed(1));
}

std::string ShownPrinter(HWND dialog) {
  const HWND list = GetDlgItem(dialog, kComboPrinterName);
  const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
  char name[256] = "";
  if (index >= 0)
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
  return name;
}

void ChoosePrinter(HWND dialog, const char* name) {
  const HWND list = GetDlgItem(dialog, kComboPrinterName);
  SendMessageA(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kComboPrinterName, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

TEST_F(PrintingTest, PrinterSetUpChoosesThePrinterForTheRestOfTheRun) {
  CreateForms(/*trayHost=*/true);
  struct Step {
    int button;
    const char* choose;
    const char* shownFirst;  // the printer the dialog opens on
    int printedOn;
  };
  const Step steps[] = {
      {IDOK, nullptr, "Scrivlo Printer 1", 1},  // confirmed as it was
      {IDOK, "Scrivlo Printer 2", "Scrivlo Printer 1", 2},
      {IDCANCEL, "Scrivlo Printer 1", "Scrivlo Printer 2", 2},  // cancelled: no change
  };
  for (const Step& step : steps) {
    TestPrinters::ClearPortFiles();
    std::string shown;
    DialogAnswerer answerer(step.button);
    answerer.SetPreparation([&](HWND dialog) {
      shown = ShownPrinter(dialog);
      if (step.choose) ChoosePrinter(dialog, step.choose);
    });
    Form1->PrinterSetup1->Click();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(shown, step.shownFirst);
    Form1->PrintNotes1->Click();
    EXPECT_TRUE(Printed(step.printedOn));
    EXPECT_FALSE(Printed(3 - step.printedOn));
  }

  // The next run starts on the Windows default printer again.
  TestPrinters::ClearPortFiles();
  ReplacePrinter(std::make_unique<TPrinter>());
  Form1->PrintNotes1->Click();
  EXPECT_TRUE(Printed(1));
  EXPECT_FALSE(Printed(2));
}

// The spooler's folder for jobs, out of order for as long as this object lives.
class SpoolFolderFault {
 public:
  enum Kind {
    kMissing,     // a file in its place: no job can be started
    kNearlyFull,  // on the test session's small file system with a few kilobytes left
  };
  explicit SpoolFolderFault(Kind kind) : kind_(kind) {
    folder_ = Folder();
    kept_ = folder_ + ".kept";
    if (!MoveFileA(folder_.c_str(), kept_.c_str()))
      throw std::runtime_error("cannot move " + folder_);
    if (kind == kMissing) {
      WriteFileBytes(folder_, "");
      return;
    }
    const std::string small = std::getenv("SCRIVLO_TEST_SMALLFS");
    spool_ = small + "\\spool";
    filler_ = small + "\\filler";
    CreateDirectoryA(spool_.c_str(), nullptr);
    if (RunUnixCommand("ln -s '" + UnixPath(spool_) + "' '" + UnixPath(folder_) + "'") != 0)
      throw std::runtime_error("cannot link the spool folder");
    // Full to the top, then a few kilobytes given back: room for the start of a job,
    // not for a page.
    const UniqueFile filler(CreateFileA(filler_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::string block(4096, 'f');
    DWORD written = 0;
    while (WriteFile(filler.get(), block.data(), static_cast<DWORD>(block.size()), &written,
                     nullptr) &&
           written == block.size()) {
    }
    SetFilePointer(filler.get(), -4096, nullptr, FILE_END);
    SetEndOfFile(filler.get());
  }
  ~SpoolFolderFault() {
    if (kind_ == kMissing) {
      DeleteFileA(folder_.c_str());
    } else {
      RunUnixCommand("rm -f '" + UnixPath(folder_) + "'");
      for (const std::string& job : Jobs()) DeleteFileA((spool_ + "\\" + job).c_str());
      RemoveDirectoryA(spool_.c_str());
      DeleteFileA(filler_.c_str());
    }
    MoveFileA(kept_.c_str(), folder_.c_str());
  }
  SpoolFolderFault(const SpoolFolderFault&) = delete;
  SpoolFolderFault& operator=(const SpoolFolderFault&) = delete;

  // The spooler's own folder for jobs.
  static std::string Folder() {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\spool\\PRINTERS";
  }
  // The jobs in the folder that the spooler uses now.
  std::vector<std::string> Jobs() const { return SpoolJobs(kind_ == kMissing ? kept_ : spool_); }
  static std::vector<std::string> SpoolJobs(const std::string& folder) {
    std::vector<std::string> jobs;
    WIN32_FIND_DATAA found;
    const UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search) return jobs;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) jobs.push_back(found.cFileName);
    } while (FindNextFileA(search.get(), &found));
    return jobs;
  }

 private:
  Kind kind_;
  std::string folder_, kept_, spool_, filler_;
};

TEST_F(PrintingTest, APrintThePrinterRefusesSaysWhatFailedAndTheNextPrintWorks) {
  const char* smallFs = std::getenv("SCRIVLO_TEST_SMALLFS");
  CreateForms(/*trayHost=*/true);
  enum Fault { kUnwritablePort, kNoSpoolFolder, kSpoolDiskFull };
  struct Case {
    const char* what;
    Fault fault;
    const char* error;
  };
  const Case cases[] = {
      // the one that needs the small file system last
      {"the port's folder is missing", kUnwritablePort,
       "Printing failed: the printer could not finish the document."},
      {"the spooler has no folder for jobs", kNoSpoolFolder,
       "Printing failed: the printer did not accept the document."},
      {"the spooler's disk fills up", kSpoolDiskFull,
       "Printing failed: the printer could not finish the page."},
  };
  const std::string spoolFolder = SpoolFolderFault::Folder();
  // The job's device context, seen while the abort procedure lets messages through.
  static HDC jobDc = nullptr;
  THiddenWindow watcher;
  watcher = AllocateHWnd([&watcher](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_APP) {
      if (Printer().Printing()) jobDc = Printer().Handle();
      return 0;
    }
    return DefWindowProcA(watcher.get(), message, wParam, lParam);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fault == kSpoolDiskFull && (!smallFs || !*smallFs))
      GTEST_SKIP()
          << "no small file system for the spooler (the harness mounts one when run as root)";
    ReplacePrinter(std::make_unique<TPrinter>());
    TestPrinters::ClearPortFiles();
    jobDc = nullptr;
    {
      std::unique_ptr<DefaultPrinterSetting> unwritable;
      std::unique_ptr<SpoolFolderFault> spool;
      if (c.fault == kUnwritablePort)
        unwritable = std::make_unique<DefaultPrinterSetting>(TestPrinters::UnwritableDeviceValue());
      else
        spool = std::make_unique<SpoolFolderFault>(
            c.fault == kNoSpoolFolder ? SpoolFolderFault::kMissing : SpoolFolderFault::kNearlyFull);
      DialogAnswerer answerer(IDOK);
      PostMessageA(watcher.get(), WM_APP, 0, 0);
      Choose(Form2->Print1);
      PumpMessages();
      ASSERT_EQ(answerer.Seen().size(), 1u);
      EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
      EXPECT_EQ(answerer.Seen()[0].text, c.error);
      EXPECT_FALSE(Printer().Printing());
      ASSERT_NE(jobDc, nullptr) << "the job's device context was not seen";
      EXPECT_EQ(GetObjectType(jobDc), 0u) << "the job's device context is deleted";
      EXPECT_EQ(spool ? spool->Jobs() : SpoolFolderFault::SpoolJobs(spoolFolder),
                std::vector<std::string>{})
          << "jobs left in the spooler";
    }

    // The next print, on a printer that works, is printed whole.
    if (c.fault == kUnwritablePort) {
      DialogAnswerer setUp(IDOK);
      setUp.SetPreparation([](HWND dialog) { ChoosePrinter(dialog, "Scrivlo Printer 1"); });
      Form2->PrinterSetup1->Click();
      ASSERT_EQ(setUp.Seen().size(), 1u);
    }
    TestPrinters::ClearPortFiles();
    DialogAnswerer none(IDOK);
    Choose(Form2->Print1);
    PumpMessages();
    EXPECT_EQ(none.Seen().size(), 0u);
    ASSERT_TRUE(Printed(1));
    EXPECT_NEAR(InkBounds(PrintedPage(TestPrinters::PortFile(1))).right, OnPaper(400), 1);
    EXPECT_EQ(SpoolFolderFault::SpoolJobs(spoolFolder), std::vector<std::string>{});
  }
}

}  // namespace
