// The about box and the maker's links, on real windows; the shell's open call is
// recorded instead of opening anything.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "EditingTestSupport.h"
#include "Links.h"
#include "TrayT1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

// One recorded open call. The strings are copies, because the caller's pointers need only stay
// valid during the call and the checks run later.
struct ShellCall {
  HWND owner;
  std::string verb, file, parameters, directory;  // "<none>" for a null pointer
  INT show;
};
std::vector<ShellCall> shellCalls;

// std::string must not be built from a null pointer. An empty string stays "", so a check can tell
// it from a null one.
std::string Text(LPCSTR text) { return text ? text : "<none>"; }

// Has the signature of ShellExecuteA, so that it can stand in ShellExecuteLink while a test runs.
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                    LPCSTR directory, INT show) {
  shellCalls.push_back({owner, Text(verb), Text(file), Text(parameters), Text(directory), show});
  // ShellExecute reports success with a value above 32, so 33 tells the caller that the link
  // opened.
  return reinterpret_cast<HINSTANCE>(33);
}

// Compares the recorded calls with the targets in order. The size check comes first because the
// loop indexes shellCalls by the targets' count; when it fails it leaves only this helper, and the
// calling test goes on.
void ExpectOpened(const std::vector<std::string>& targets) {
  ASSERT_EQ(shellCalls.size(), targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const ShellCall& call = shellCalls[i];
    EXPECT_EQ(call.file, targets[i]);
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.verb, "<none>");
    EXPECT_EQ(call.parameters, "<none>");
    EXPECT_EQ(call.directory, "<none>");
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
  }
}

// Text beyond 255 characters is cut off. The buffer starts empty, so a failed call gives "".
std::string WindowText(HWND window) {
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// A control's window rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // A null source window means screen coordinates. The rectangle is passed as its two corner
  // points, hence the count of 2.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Replaces the shell's open call for each test and drives the modal about box from a timer.
// WhileAboutBoxOpen stores the test's lambda, clicks the menu command and stays inside that click
// until the box closes; meanwhile Tick runs the lambda from the box's own message loop. The two
// share static members, because a timer procedure gets no pointer of the caller's.
class AboutBoxTest : public NotesWindowTest {
 protected:
  void SetUp() override {
    NotesWindowTest::SetUp();
    // Saved before it is replaced: the pointer is global and outlives this fixture, so TearDown
    // has to put it back.
    realShellExecute_ = ShellExecuteLink;
    ShellExecuteLink = RecordShellExecute;
    // The list is global too, so calls recorded by an earlier test would otherwise be counted in
    // this one.
    shellCalls.clear();
  }
  void TearDown() override {
    ShellExecuteLink = realShellExecute_;
    NotesWindowTest::TearDown();
  }
  TShellExecuteA realShellExecute_ = nullptr;

  // Clicks `command`, runs `inside` once within the about box's modal loop as soon as
  // the box shows, and closes the box afterwards if `inside` did not. True when
  // `inside` closed it with the OK button.
  static bool WhileAboutBoxOpen(TMenuItem* command, std::function<void()> inside) {
    pending_ = std::move(inside);
    closedByOk_ = false;
    {
      // The timer has to run before the click, since Click does not return while the box is modal.
      // With no window given, its messages go to this thread's queue, where the modal loop
      // dispatches them to Tick.
      const UniqueTimer timer = StartTimer(nullptr, 0, 20, &AboutBoxTest::Tick);
      command->Click();
    }
    return closedByOk_;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // Ticks that come before the box is visible, or after the lambda has been taken, do nothing.
    if (!pending_ || !Form3 || !IsWindowVisible(Form3->Handle())) return;
    // Taken out before it runs, because the lambda may handle messages itself and so let another
    // tick in. That tick finds pending_ empty and returns, so the lambda runs once.
    auto inside = std::move(pending_);
    // A moved-from std::function is not guaranteed to be empty, so it is emptied explicitly.
    pending_ = nullptr;
    inside();
    // Read while still inside the modal loop, when Form3 and its result can still be there.
    if (Form3 && Form3->ModalResult() == mrOk) closedByOk_ = true;
    // No result yet means that the lambda left the box open, perhaps by a failed ASSERT that ended
    // it early. Closing it here lets Click return; otherwise the test would hang.
    if (Form3 && Form3->ModalResult() == mrNone) Form3->Close();
  }
  static inline std::function<void()> pending_;
  static inline bool closedByOk_ = false;
};

TEST_F(AboutBoxTest, TheBoxShowsItsDesignAndIsFreedWhenItCloses) {
  CreateForms();
  ShowNotes();
  // Counted before the box exists, so that an equal count afterwards shows that no component of it
  // stayed with the application.
  const int components = Application->ComponentCount();
  const bool closedByOk = WhileAboutBoxOpen(Form2->About1, [] {
    ASSERT_NE(Form3, nullptr);
    const HWND box = Form3->Handle();
    EXPECT_EQ(WindowText(box), "About Scrivlo v4.0");
    RECT client, outer;
    GetClientRect(box, &client);
    EXPECT_EQ(client.right, 322);
    EXPECT_EQ(client.bottom, 207);
    GetWindowRect(box, &outer);
    // Integer halving can be one pixel off: a box 329 wide on a screen 1024 wide spans 347 to 676,
    // giving 511 against 512.
    EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    EXPECT_FALSE(GetWindowLongA(box, GWL_STYLE) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        << "a dialog frame";

    const RECT image = PlaceInParent(Form3->Image1->Handle());
    EXPECT_EQ(image.left, 8);
    EXPECT_EQ(image.top, 8);
    EXPECT_EQ(image.right - image.left, 32);
    EXPECT_EQ(image.bottom - image.top, 32);
    EXPECT_NE(Form3->Image1->Perform(STM_GETICON), 0) << "the program's icon";

    const RECT button = PlaceInParent(Form3->Button1->Handle());
    // Centred in the client area: (322 - 75) / 2 = 123 in whole pixels.
    EXPECT_EQ(button.left, 123);
    EXPECT_EQ(button.top, 176);
    EXPECT_EQ(button.right - button.left, 75);
    EXPECT_EQ(button.bottom - button.top, 25);
    // The ampersand is part of the window text; it marks O as the button's access key.
    EXPECT_EQ(WindowText(Form3->Button1->Handle()), "&OK");
    EXPECT_EQ(GetFocus(), Form3->Button1->Handle()) << "first in tab order";

    struct LabelCase {
      TLabel* label;
      int top;
      const char* text;  // nullptr: our own words
      bool link;
    };
    // Rows of a group are 16 pixels apart, and the next group starts 28 below the last row, as
    // from 44 to 72.
    const LabelCase labels[] = {
        {Form3->Label7, 12, "Scrivlo v4.0", false},
        {Form3->Label8, 28, nullptr, false},
        {Form3->Label1, 44, nullptr, false},
        {Form3->Label3, 72, nullptr, false},
        {Form3->Label4, 88, nullptr, false},
        {Form3->Label2, 116, nullptr, false},
        {Form3->Label5, 132, "www.tavrin.example", true},
        {Form3->Label6, 148, "scrivlo-support@tavrin.example", true},
    };
    for (const LabelCase& c : labels) {
      const HWND label = c.label->Handle();
      const RECT r = PlaceInParent(label);
      const std::string text = WindowText(label);
      EXPECT_EQ(r.top, c.top) << text;
      EXPECT_EQ(r.bottom - r.top, 13) << text;
      // 161 is half the client width of 322. A label of odd width has its middle on a half pixel,
      // hence the floating division and the tolerance.
      EXPECT_NEAR((r.left + r.right) / 2.0, 161, 1) << text << ": centred";
      if (c.text) {
        EXPECT_EQ(text, c.text);
      }
      EXPECT_FALSE(text.empty());
      // Sized to the text in the label's own font.
      SIZE extent;
      {
        const WindowDc dc(label);
        // A device context starts with the system font, so the label's font must be selected
        // before its text is measured.
        const Selection labelFont(dc.get(),
                                  reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
      }
      EXPECT_EQ(r.right - r.left, extent.cx) << text;

      LOGFONTA font{};
      GetObjectA(reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
      EXPECT_STREQ(font.lfFaceName, "MS Sans Serif") << text;
      // A negative height is that of the characters without internal leading; 8 points at 96 dpi
      // make 8 * 96 / 72, rounded to 11.
      EXPECT_EQ(font.lfHeight, -11) << text;
      EXPECT_FALSE(font.lfUnderline) << text;
      // A weight of 0 (don't care) passes as well as 400; bold, 700, fails.
      EXPECT_FALSE(font.lfWeight > FW_NORMAL) << text;
      EXPECT_EQ(c.label->Font().Color(), c.link ? clNavy : clSystemColor | COLOR_WINDOWTEXT)
          << text;
    }
    EXPECT_NE(WindowText(Form3->Label8->Handle()).find("Tavrin Corp."), std::string::npos);
    EXPECT_NE(WindowText(Form3->Label8->Handle()).find("1998"), std::string::npos);

    // Sent, not posted, so the click has been handled by the time Tick reads the modal result.
    SendMessageA(Form3->Button1->Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(closedByOk);
  EXPECT_EQ(Form3, nullptr);
  // Looks among the top-level windows by title, which would find a window left behind even though
  // Form3 is null.
  EXPECT_EQ(FindWindowA(nullptr, "About Scrivlo v4.0"), nullptr) << "the box is freed";
  EXPECT_EQ(Application->ComponentCount(), components);

  // Every opening builds a new box; the frame's close button closes it too.
  WhileAboutBoxOpen(Form2->About1, [] { SendMessageA(Form3->Handle(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(Form3, nullptr);
  EXPECT_EQ(Application->ComponentCount(), components);
}

TEST_F(AboutBoxTest, TheLinkLabelsShowTheHandAndTheirTipsAndOpenTheirTargets) {
  CreateForms(/*trayHost=*/true);
  WhileAboutBoxOpen(Form1->About1, [] {
    // System cursors are shared: loading one again gives the same handle, so handles can be
    // compared below.
    const HCURSOR hand = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HAND));
    struct Case {
      TLabel* label;
      const char* tip;  // nullptr: no tool tip, no hand
    };
    const Case cases[] = {
        {Form3->Label7, nullptr},           {Form3->Label8, nullptr},
        {Form3->Label1, nullptr},           {Form3->Label3, nullptr},
        {Form3->Label4, nullptr},           {Form3->Label2, nullptr},
        {Form3->Label5, "Tavrin Web Site"}, {Form3->Label6, "Scrivlo Support"},
    };
    for (const Case& c : cases) {
      const HWND label = c.label->Handle();
      // Clears the cursor first, so that a hand left by the previous label cannot count for this
      // one.
      SetCursor(nullptr);
      // Asks the label for its cursor directly, as if the mouse had moved over its client area;
      // the real pointer can be anywhere.
      SendMessageA(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      // Compares two truth values, so a missing hand on a link and a hand on a plain label both
      // fail.
      EXPECT_EQ(GetCursor() == hand, c.tip != nullptr) << c.label->Name();
      const HWND tips = c.label->HintWindow();
      EXPECT_EQ(tips != nullptr, c.tip != nullptr) << c.label->Name();
      if (!tips || !c.tip) continue;
      ASSERT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 1);
      char text[80] = "";
      TOOLINFOA tool{};
      // The structure's size without its later fields, which the common controls accept with or
      // without version 6.
      tool.cbSize = TTTOOLINFOA_V1_SIZE;
      tool.lpszText = text;
      ASSERT_TRUE(SendMessageA(tips, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)));
      // The tool is identified by the label's window handle rather than by a number.
      EXPECT_EQ(reinterpret_cast<HWND>(tool.uId), label);
      EXPECT_STREQ(text, c.tip);
    }

    // Label7 is a plain label, clicked to show that it opens nothing: three clicks must leave
    // exactly two calls, in the order of Label5 and Label6.
    for (TLabel* label : {Form3->Label7, Form3->Label5, Form3->Label6}) {
      SendMessageA(label->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      SendMessageA(label->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    ExpectOpened({"http://www.tavrin.example", "mailto:scrivlo-support@tavrin.example"});
    EXPECT_TRUE(IsWindowVisible(Form3->Handle())) << "a link leaves the box open";
  });
  EXPECT_EQ(Form3, nullptr);
}

TEST_F(AboutBoxTest, TheNotesWindowTakesNoInputWhileTheBoxIsOpen) {
  CreateForms(/*trayHost=*/true);
  ShowNotes();
  Form2->Memo1->ReplaceText("");
  // F6 posted to the memo, then a marker behind it: once the marker is handled, the key
  // has been too.
  static bool markerSeen = false;
  THiddenWindow marker;
  marker = AllocateHWnd([&marker](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_APP) markerSeen = true;
    return message == WM_APP ? 0 : DefWindowProcA(marker.get(), message, wParam, lParam);
  });
  // The flag is reset for each press because the lambda runs twice. The result is false when the
  // marker does not arrive within RunProgramUntil's time limit.
  auto pressF6 = [&marker] {
    markerSeen = false;
    PostMessageA(Form2->Memo1->Handle(), WM_KEYDOWN, VK_F6, 1);
    // Repeat count 1 with bits 30 and 31 set: the key was down before and is now being released.
    PostMessageA(Form2->Memo1->Handle(), WM_KEYUP, VK_F6, static_cast<LPARAM>(0xC0000001u));
    PostMessageA(marker.get(), WM_APP, 0, 0);
    return RunProgramUntil([] { return markerSeen; });
  };
  WhileAboutBoxOpen(Form1->About1, [&] {
    EXPECT_FALSE(IsWindowEnabled(Form2->Handle()));
    // Disabling a window stops the user's input but not posted messages, so the key does reach the
    // queue and the program's own shortcut handling is what gets tested.
    EXPECT_TRUE(pressF6());
    EXPECT_EQ(Form2->Memo1->Text(), "") << "no shortcut reaches the notes window";
  });
  EXPECT_TRUE(IsWindowEnabled(Form2->Handle()));
  // Repeats the press with the box closed, which proves that the key does work and that the empty
  // memo above was no accident.
  EXPECT_TRUE(pressF6());
  EXPECT_EQ(Form2->Memo1->Text(), std::string(46, '-') + " ")
      << "the same key once the box has closed";
}

TEST_F(AboutBoxTest, EachHelpMenuLinkOpensItsOwnTarget) {
  CreateForms();
  struct Case {
    TMenuItem* item;
    const char* target;
  };
  const Case cases[] = {
      {Form2->MainPage1, "http://www.tavrin.example"},
      {Form2->Developers1, "http://www.tavrin.example/developers/index.html"},
      {Form2->Products1, "http://www.tavrin.example/internet/index.html"},
      {Form2->Search1, "http://www.tavrin.example/search/index.html"},
      {Form2->ReportABug1, "mailto:bugs@tavrin.example"},
      {Form2->RequestAFeature1, "mailto:features@tavrin.example"},
      {Form2->GeneralInformation1, "mailto:info@tavrin.example"},
  };
  for (const Case& c : cases) {
    // Cleared for each item, so that ExpectOpened sees the calls of this click alone.
    shellCalls.clear();
    c.item->Click();
    ExpectOpened({c.target});
  }
}

}  // namespace
