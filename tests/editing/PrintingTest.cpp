// Printing the notes window on the test session's PostScript printers: the page is
// rasterised and compared with the window on screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "EditingTestSupport.h"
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
  ASSERT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 96);
  Form2->Memo1->Perform(EM_LINESCROLL, 0, 40);
  ASSERT_EQ(Form2->Memo1->Perform(EM_GETFIRSTVISIBLELINE), 40);
  RedrawWindow(Form2->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const Picture screen = CaptureClientArea(Form2->Handle());
  ASSERT_EQ(screen.width, 400);
  ASSERT_EQ(screen.height, 371);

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

  // On paper as on screen: the memo's lines in view (from line 41 on) and the status
  // bar. Wine's WM_PRINT draws no frame and no scroll bars (the memo's non-client
  // area), so those pixels are left out.
  const HWND memo = Form2->Memo1->Handle();
  RECT client;
  GetClientRect(memo, &client);
  MapWindowPoints(memo, Form2->Handle(), reinterpret_cast<POINT*>(&client), 2);
  auto inMemoFrame = [&](int x, int y) {
    const bool inMemo = x < Form2->Memo1->Width() && y < Form2->Memo1->Height();
    const POINT p{x, y};
    return inMemo && !PtInRect(&client, p);
  };
  int compared = 0, differing = 0, text = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      if (inMemoFrame(x, y)) continue;
      const unsigned shown = screen.At(x, y);
      const unsigned printed =
          page.At((2 * x + 1) * OnPaper(400) / 800, (2 * y + 1) * OnPaper(371) / 742);
      ++compared;
      differing += shown != printed;
      text += y < client.bottom && Dark(shown);
    }
  EXPECT_GT(compared, screen.width * screen.height * 8 / 10);
  EXPECT_GT(text, 1000) << "the memo shows text";
  EXPECT_LE(differing, compared / 1000) << "pixels that differ from the screen";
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

TEST_F(PrintingTest, ASecondPrintWhileTheFirstIsSpooledIsRefused) {
  CreateForms();
  ShowNotes();
  // A Print that arrives while the first job is being spooled: the abort procedure
  // handles the program's messages meanwhile.
  static HWND poster = nullptr;
  poster = AllocateHWnd([](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_APP) {
      Form2->Print1->Click();
      return 0;
    }
    return DefWindowProcA(poster, message, wParam, lParam);
  });
  PostMessageA(poster, WM_APP, 0, 0);
  DialogAnswerer answerer(IDOK);
  Form2->Print1->Click();
  DeallocateHWnd(poster);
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

}  // namespace
