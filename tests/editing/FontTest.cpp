// The memo's font and background through the real font and colour dialogs.
#include <gtest/gtest.h>
#include <windows.h>

#include <dlgs.h>

#include <memory>
#include <string>

#include "EditingTestSupport.h"
#include "Printers.h"
#include "Unit2.h"

namespace {

// Each test sets up a DialogAnswerer first and then sends the menu command, because the command
// returns only once the dialog it opened has been answered. The results are read in two places:
// the memo's live font and colour, and the values stored under this registry key. The fixture
// keeps a default printer in place for the font command, which reports an error without one.
const std::string kKey = "Software\\Tavrin Corp.\\Scrivlo\\v4.0";

class FontTest : public NotesWindowTest {
 protected:
  void SetUp() override {
    NotesWindowTest::SetUp();
    // The skip leaves SetUp here, so no form is created and defaultPrinter_ stays null.
    if (!TestPrinters::Available()) GTEST_SKIP() << "needs the Wine test session's printers";
    ReplacePrinter(std::make_unique<TPrinter>());
    defaultPrinter_ = std::make_unique<DefaultPrinterSetting>(TestPrinters::DeviceValue(1));
    CreateForms();
    ShowNotes();
  }
  // Runs after a skipped SetUp too, where resetting the null defaultPrinter_ does nothing.
  void TearDown() override {
    defaultPrinter_.reset();
    ReplacePrinter(nullptr);
    NotesWindowTest::TearDown();
  }
  // A menu command as Windows delivers it, so that its errors reach the error box.
  static void Choose(TMenuItem* item) {
    // SendMessage returns after the command's handler has finished, so a test can check the
    // outcome on its next line.
    SendMessageA(Form2->Handle(), WM_COMMAND, MAKEWPARAM(item->Command(), 0), 0);
  }
  static std::string Stored(const std::string& name) {
    RawValue value;
    if (!GetRawValue(kKey, name, value)) return "<none>";
    // Registry strings usually carry their terminating null, so "10\0" becomes "10"; without a
    // null, find gives npos and the whole data is kept.
    return value.data.substr(0, value.data.find('\0'));
  }
  std::unique_ptr<DefaultPrinterSetting> defaultPrinter_;
};

// Picks the item of one of the font dialog's lists as the user would.
void Pick(HWND dialog, int list, int index) {
  const HWND combo = GetDlgItem(dialog, list);
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL sends no notification of its own; without this message the dialog would not learn
  // of the new selection.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

// Returns the item's index, or CB_ERR (-1) if there is none. The search starts at the top and
// matches whole items, so "10" does not find "100".
int Find(HWND dialog, int list, const char* text) {
  return static_cast<int>(SendDlgItemMessageA(
      dialog, list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
}

std::string ItemText(HWND dialog, int list, int index) {
  // CB_GETLBTEXT is not told the buffer's size, so an item may have at most 39 characters plus the
  // null. If the index is invalid the result is empty.
  char text[LF_FACESIZE + 8] = "";
  SendDlgItemMessageA(dialog, list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(text));
  return text;
}

TEST_F(FontTest, CancellingEitherDialogChangesNothing) {
  for (TMenuItem* command : {Form2->Font1, Form2->BackgroundColour1}) {
    DialogAnswerer answerer(IDCANCEL);
    Choose(command);
    ASSERT_EQ(answerer.Seen().size(), 1u) << command->Name();
    EXPECT_EQ(answerer.Seen()[0].className, "#32770");
  }
  EXPECT_EQ(Form2->Memo1->Font().Name(), "Arial");
  EXPECT_EQ(Form2->Memo1->Font().Size(), 8);
  EXPECT_EQ(Form2->Memo1->Font().Color(), clNavy);
  EXPECT_EQ(Form2->Memo1->Color(), clWindow);
  EXPECT_FALSE(KeyExists(kKey));
}

// Confirms the dialog twice, with the stored values deleted in between, so what is read at the end
// can only come from the second, untouched confirmation.
TEST_F(FontTest, AConfirmedUntouchedFontRewritesWhatWasStored) {
  // First a face and size the dialog lists (the design's "Arial" may be missing).
  {
    DialogAnswerer answerer(IDOK);
    answerer.SetPreparation([](HWND dialog) {
      Pick(dialog, cmb1, 0);
      const int size = Find(dialog, cmb3, "10");
      if (size >= 0) Pick(dialog, cmb3, size);
    });
    Choose(Form2->Font1);
    ASSERT_EQ(answerer.Seen().size(), 1u);
  }
  const std::string name = Stored("FName"), size = Stored("FSize");
  // Also catches a size list without "10", which the preparation passes over silently.
  ASSERT_EQ(size, "10");
  DeleteKeyTree("Software\\Tavrin Corp.");
  DialogAnswerer answerer(IDOK);
  Choose(Form2->Font1);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(Stored("FName"), name);
  EXPECT_EQ(Stored("FSize"), "10");
  // 8388608 is 0x800000, the value of clNavy: blue 128, no green, no red.
  EXPECT_EQ(Stored("FColor"), "8388608") << "the colour handed in comes back unchanged";
}

TEST_F(FontTest, TheChosenFaceSizeColourAndStyleApplyButTheStyleIsNotKept) {
  std::string face;
  TColor colour = clNavy;
  DialogAnswerer answerer(IDOK);
  // Runs while the dialog is open and fills face and colour by reference for the checks below. The
  // face is picked first because the dialog refills its style and size lists for each face.
  answerer.SetPreparation([&](HWND dialog) {
    const int faces = static_cast<int>(SendDlgItemMessageA(dialog, cmb1, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < faces && face.empty(); ++i) {
      const std::string candidate = ItemText(dialog, cmb1, i);
      // Names starting with '@' are the vertical variants of fonts.
      if (candidate != Form2->Memo1->Font().Name() && candidate[0] != '@') {
        face = candidate;
        Pick(dialog, cmb1, i);
      }
    }
    const int boldItalic = Find(dialog, cmb2, "Bold Italic");
    if (boldItalic >= 0) Pick(dialog, cmb2, boldItalic);
    const int size = Find(dialog, cmb3, "12");
    if (size >= 0) Pick(dialog, cmb3, size);
    // A colour of the list: the one after the current.
    const int colours = static_cast<int>(SendDlgItemMessageA(dialog, cmb4, CB_GETCOUNT, 0, 0));
    const int current = static_cast<int>(SendDlgItemMessageA(dialog, cmb4, CB_GETCURSEL, 0, 0));
    if (colours > 1) {
      // Wraps at the end: with 16 colours, 15 leads to 0. No selection (-1) also gives 0.
      const int other = (current + 1) % colours;
      colour = static_cast<TColor>(
          SendDlgItemMessageA(dialog, cmb4, CB_GETITEMDATA, static_cast<WPARAM>(other), 0));
      Pick(dialog, cmb4, other);
    }
    // Another script: the memo keeps its own character set.
    if (SendDlgItemMessageA(dialog, cmb5, CB_GETCOUNT, 0, 0) > 1) Pick(dialog, cmb5, 1);
  });
  Choose(Form2->Font1);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  ASSERT_FALSE(face.empty()) << "the dialog listed no other face";
  const TFont& font = Form2->Memo1->Font();
  EXPECT_EQ(font.Name(), face);
  EXPECT_EQ(font.Size(), 12);
  EXPECT_TRUE(HasStyle(font.Style(), TFontStyle::fsBold));
  EXPECT_TRUE(HasStyle(font.Style(), TFontStyle::fsItalic));
  EXPECT_EQ(font.Charset(), ANSI_CHARSET);
  ASSERT_NE(colour, clNavy) << "the dialog listed no other colour";
  EXPECT_EQ(font.Color(), colour);
  EXPECT_EQ(Stored("FName"), face);
  EXPECT_EQ(Stored("FSize"), "12");
  EXPECT_EQ(Stored("FColor"), IntToStr(colour));
  // The close re-reads name, size and colour; the style stays for the run.
  Form2->Close1->Click();
  EXPECT_TRUE(HasStyle(Form2->Memo1->Font().Style(), TFontStyle::fsBold));
}

TEST_F(FontTest, WithoutAPrinterFontSaysWhyAndBackgroundStillWorks) {
  ReplacePrinter(std::make_unique<TPrinter>());
  // Lives to the end of the test, so the background command below runs without a printer as well.
  const DefaultPrinterSetting none("");
  {
    DialogAnswerer answerer(IDOK);
    Choose(Form2->Font1);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
    EXPECT_EQ(answerer.Seen()[0].text, "There is no default printer currently selected.");
  }
  EXPECT_EQ(Form2->Memo1->Font().Name(), "Arial");
  EXPECT_FALSE(KeyExists(kKey));

  // Confirmed on its first colour, the background is the system window colour as it
  // is now, stored as RGB.
  DialogAnswerer answerer(IDOK);
  Choose(Form2->BackgroundColour1);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  // With a white window colour this is 0xFFFFFF, stored as "16777215", whereas clWindow only
  // refers to the system's setting.
  const TColor rgb = static_cast<TColor>(GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(Form2->Memo1->Color(), rgb);
  EXPECT_EQ(Stored("BColour"), IntToStr(rgb));
}

}  // namespace
