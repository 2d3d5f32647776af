// The notes window's placement kept in the registry across showings and runs.
#include <gtest/gtest.h>

#include <windows.h>

#include "Application.h"
#include "FormStorage.h"
#include "Startup.h"
#include "Unit2.h"
#include "WinTestSupport.h"

namespace {

const std::string kKey = "Software\\Tavrin Corp.\\Scrivlo\\v4.0";

// Every test begins with a program already running on an empty key. A test that needs a second run
// calls EndRun and then StartRun; the registry is what carries the placement from one to the
// other.
class PlacementTest : public testing::Test {
 protected:
  void SetUp() override {
    // Removes the tree two levels above kKey, before the program starts, so nothing stored earlier
    // can influence the first showing.
    DeleteKeyTree("Software\\Tavrin Corp.");
    StartRun();
  }
  void TearDown() override {
    // The program has to end first: with the window still open, its end writes values, which would
    // bring the key back after the deletion.
    EndRun();
    DeleteKeyTree("Software\\Tavrin Corp.");
  }
  // One run of the program: the application with its main form and the notes window.
  void StartRun() {
    // make_unique builds the new application before the assignment destroys the old one, so a test
    // must call EndRun before it starts another run.
    app_ = std::make_unique<TApplication>();
    StartProgram(*app_, {.trayHost = false, .mailDialog = false});
  }
  void EndRun() { app_.reset(); }
  // Waits until the window is really visible, since the tests measure it straight afterwards. The
  // method returns void because ASSERT_TRUE leaves it with a plain return.
  void Show() {
    Form2->Show();
    ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
  }
  RECT Rect() {
    RECT r;
    GetWindowRect(Form2->Handle(), &r);
    return r;
  }
  std::string Stored(const std::string& name) {
    RawValue value;
    if (!GetRawValue(kKey, name, value)) return "<none>";
    return value.data.substr(0, value.data.find('\0'));
  }
  void Store(const std::string& name, const std::string& text) {
    // The data is written raw, so the terminator of a REG_SZ value has to be added here.
    SetRawValue(kKey, name, REG_SZ, text + '\0');
  }
  // Leaves out AutoSave, which lives under the same key but is no part of the placement. The names
  // are gathered first, so a caller may delete the values while going through them.
  std::vector<std::string> PlacementNames() {
    std::vector<std::string> names;
    for (const auto& name : ValueNames(kKey))
      if (name != "AutoSave") names.push_back(name);
    return names;
  }

  // Declared before app_, so it exists before SetUp starts the program and is destroyed after the
  // application.
  TemporaryCurrentDirectory dir_;
  std::unique_ptr<TApplication> app_;
};

TEST_F(PlacementTest, AFirstRunOpensCentredAndItsCloseWritesEveryValue) {
  Show();
  const RECT r = Rect();
  EXPECT_EQ(Form2->ClientWidth(), 400);
  EXPECT_EQ(Form2->ClientHeight(), 371);
  // The middle of a 1024x768 screen is 512,384; the tolerance of 1 allows for halving odd sums.
  EXPECT_NEAR((r.left + r.right) / 2, 512, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, 384, 1);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // Taken before Close, while the window is in its normal state, to compare with what closing
  // stores. Windows requires length to be set before the call.
  GetWindowPlacement(Form2->Handle(), &placement);
  Form2->Close();
  EXPECT_EQ(Stored("Flags"), "0");
  // 1 is SW_SHOWNORMAL.
  EXPECT_EQ(Stored("ShowCmd"), "1");
  const std::string norm =
      IntToStr(r.left) + "," + IntToStr(r.top) + "," + IntToStr(r.right) + "," + IntToStr(r.bottom);
  EXPECT_EQ(Stored("NormPos(1024x768)"), norm);
  EXPECT_EQ(Stored("NormPos"), norm);
  // The positions as Windows reports them (Wine keeps no maximised position for a
  // window that was never maximised).
  const std::string minMax =
      IntToStr(placement.ptMinPosition.x) + "," + IntToStr(placement.ptMinPosition.y) + "," +
      IntToStr(placement.ptMaxPosition.x) + "," + IntToStr(placement.ptMaxPosition.y);
  EXPECT_EQ(Stored("MinMaxPos(1024x768)"), minMax);
  EXPECT_EQ(Stored("MinMaxPos"), minMax);
  EXPECT_EQ(Stored("Visible"), "0");
  // Flags, ShowCmd and Visible are stored once, NormPos and MinMaxPos twice each, with and without
  // the screen size: 3 + 4 = 7.
  EXPECT_EQ(PlacementNames().size(), 7u);
}

TEST_F(PlacementTest, ARunThatNeverShowsTheWindowWritesNothing) {
  EndRun();
  // The key itself must be absent, not just its placement values.
  EXPECT_FALSE(KeyExists(kKey));
  StartRun();
}

TEST_F(PlacementTest, WithinARunTheWindowOpensWhereItWasClosed) {
  Show();
  // SWP_NOSIZE makes Windows ignore the two zeros given as the size.
  SetWindowPos(Form2->Handle(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Form2->Close();
  Show();
  EXPECT_EQ(Rect().left, 30);
  EXPECT_EQ(Rect().top, 40);
}

TEST_F(PlacementTest, TheNextRunTakesTheStoredSizeAndStateCentred) {
  Show();
  SetWindowPos(Form2->Handle(), nullptr, 10, 10, 500, 300, SWP_NOZORDER);
  Form2->Close();
  EndRun();

  StartRun();
  Show();
  const RECT r = Rect();
  // Size is taken over but position is not: the window was closed with its middle at (10 + 510) /
  // 2 = 260 and opens with it at 512.
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_NEAR((r.left + r.right) / 2, 512, 1);
  ShowWindow(Form2->Handle(), SW_MAXIMIZE);
  Form2->Close();
  // 3 is SW_SHOWMAXIMIZED, which the next run must apply again.
  EXPECT_EQ(Stored("ShowCmd"), "3");
  EndRun();

  StartRun();
  Show();
  EXPECT_TRUE(IsZoomed(Form2->Handle()));
  EXPECT_EQ(Form2->WindowState(), TWindowState::wsMaximized);
}

TEST_F(PlacementTest, StoredTextsAreReadWordByWordWithDefaults) {
  Show();
  const RECT designed = Rect();
  Form2->Close();
  EndRun();
  // Another screen size: only the plain names are there to read.
  for (const auto& name : PlacementNames()) DeleteValue(kKey, name);
  Store("NormPos", "10,10");
  Store("ShowCmd", "0x3");
  StartRun();
  // A window made anew stands at 0,0 with its design size; only left and top are
  // stored, so right and bottom stay the current ones.
  Show();
  EXPECT_TRUE(IsZoomed(Form2->Handle())) << "ShowCmd is read with the hexadecimal rule";
  // The stored rectangle is the normal position, which can be measured only once the window is no
  // longer maximised.
  ShowWindow(Form2->Handle(), SW_RESTORE);
  const RECT restored = Rect();
  // Left moves from 0 to 10 while right stays at the design width, so the window is 10 narrower;
  // the height shrinks likewise.
  EXPECT_EQ(restored.right - restored.left, designed.right - designed.left - 10);
  EXPECT_EQ(restored.bottom - restored.top, designed.bottom - designed.top - 10);
}

// The screen at another size for as long as it lives.
class ScreenSize {
 public:
  ScreenSize(int width, int height) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    // Windows looks only at the members named here, so colour depth and frequency stay as they
    // are.
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    // Flag 0 changes the screen for now without saving the mode in the registry, so the destructor
    // can return to the saved mode by passing a null one.
    changed_ = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
  }
  ~ScreenSize() {
    if (changed_) ChangeDisplaySettingsA(nullptr, 0);
  }
  bool Changed() const { return changed_; }

 private:
  bool changed_ = false;
};

TEST_F(PlacementTest, AnotherScreenSizeStartsFromThePlainValuesAndKeepsItsOwn) {
  Show();
  SetWindowPos(Form2->Handle(), nullptr, 10, 10, 450, 320, SWP_NOZORDER);
  Form2->Close();
  const std::string large = Stored("NormPos(1024x768)");
  EndRun();
  {
    ScreenSize smaller(800, 600);
    // Skipping leaves the test with no program running; TearDown copes, because resetting an empty
    // app_ does nothing.
    if (!smaller.Changed()) GTEST_SKIP() << "the screen size cannot be changed here";
    ASSERT_EQ(ScreenSuffix(), "(800x600)");
    StartRun();
    Show();
    const RECT r = Rect();
    // No values for 800x600 exist yet, so the size can only come from the plain ones written on
    // the larger screen.
    EXPECT_EQ(r.right - r.left, 450) << "the plain values give the size";
    EXPECT_EQ(r.bottom - r.top, 320);
    EXPECT_NEAR((r.left + r.right) / 2, 400, 1) << "centred on the smaller screen";
    Form2->Close();
    EXPECT_NE(Stored("NormPos(800x600)"), "<none>");
    EXPECT_EQ(Stored("NormPos"), Stored("NormPos(800x600)"));
    EXPECT_EQ(Stored("MinMaxPos"), Stored("MinMaxPos(800x600)"));
    // The run ends inside the block, while the smaller screen is still in force; the old size
    // returns when the block is left.
    EndRun();
  }
  EXPECT_EQ(Stored("NormPos(1024x768)"), large) << "each screen size keeps its own";
  StartRun();
}

TEST_F(PlacementTest, PositionTextsAreReadWordByWordAtSpacesAndCommas) {
  Show();
  Form2->Close();
  // The rectangle of the closed window, which is hidden but still exists. It supplies the sides
  // that a stored text leaves out or gives unreadably.
  const RECT c = [&] {
    RECT r;
    GetWindowRect(Form2->Handle(), &r);
    return r;
  }();
  struct Case {
    std::string text;
    RECT expected;
  };
  // Separators in a row count as one, so in "10,,20" the 20 is the top. An unreadable word still
  // takes its place: "x" leaves left alone and 20 is again the top. "$10" is hexadecimal, hence
  // 16.
  const Case cases[] = {
      {"10,20,300,400", {10, 20, 300, 400}},
      {"10 20 300 400", {10, 20, 300, 400}},
      {"10,,20", {10, 20, c.right, c.bottom}},
      {"10,10", {10, 10, c.right, c.bottom}},
      {"x,20,900,600", {c.left, 20, 900, 600}},
      {"$10,20,300,400", {16, 20, 300, 400}},
      {"300,20,100,400", c},  // right not greater than left: ignored
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("NormPos \"" + k.text + "\"");
    // The case before has moved the window, and missing words fall back to where it stands now, so
    // it is put back first.
    SetWindowPos(Form2->Handle(), nullptr, c.left, c.top, c.right - c.left, c.bottom - c.top,
                 SWP_NOZORDER);
    // Stored anew for every case because Close overwrites the value, and under the name with the
    // screen size, which is preferred to the plain one.
    Store("NormPos" + ScreenSuffix(), k.text);
    Show();
    const RECT r = Rect();
    EXPECT_EQ(r.left, k.expected.left);
    EXPECT_EQ(r.top, k.expected.top);
    EXPECT_EQ(r.right, k.expected.right);
    EXPECT_EQ(r.bottom, k.expected.bottom);
    Form2->Close();
  }
}

TEST_F(PlacementTest, EndingTheProgramWhileTheWindowIsOpenWritesVisible) {
  Show();
  // The window is not closed beforehand, so it is the end of the program that has to write the
  // value.
  EndRun();
  EXPECT_EQ(Stored("Visible"), "1");
  StartRun();
  Show();
  Form2->Close();
  EndRun();
  EXPECT_EQ(Stored("Visible"), "0") << "a closed window writes nothing more at the end";
  StartRun();
}

}  // namespace
