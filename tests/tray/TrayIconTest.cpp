// The tray icon component: what reaches the shell (through a recorder in place of the
// shell's call, and once through the real call), and the events that the shell's
// notifications raise.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "TrayIcon.h"
#include "TrayTestSupport.h"
#include "WinTestSupport.h"

namespace {

// An icon drawn on white, size x size, as 32-bit pixels.
std::vector<std::uint32_t> Drawn(HICON icon, int size) {
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so the first pixel is the top left one. At 32
  // bits a row needs no padding, which lets the code treat the bits as size x size values in one
  // run.
  info.bmiHeader = {sizeof info.bmiHeader, size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const UniqueDc dc(CreateCompatibleDC(nullptr));
  const UniqueBitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // An empty result stands for a failure. Two failed drawings compare equal, so a caller that
  // expects equality needs another check beside it, as the frame test has with its ASSERT_NE.
  if (!bitmap || !bits) return {};
  const HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
  const auto count = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  // The same white ground under every icon makes transparent pixels comparable: without it they
  // would keep whatever the bitmap held before.
  std::fill_n(static_cast<std::uint32_t*>(bits), count, 0xFFFFFFu);
  DrawIconEx(dc.get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  // GDI may hold drawing calls back in a batch. The pixels are read straight from memory, so the
  // batch has to be finished first.
  GdiFlush();
  std::vector<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits),
                                    static_cast<std::uint32_t*>(bits) + count);
  // The bitmap is destroyed before the device context, being declared after it, and GDI does not
  // delete a bitmap that is still selected. The old one therefore goes back in first.
  SelectObject(dc.get(), old);
  return pixels;
}

// The program icon's frame that Windows picks for `frame` pixels, made at `size`.
UniqueIcon IconFrame(int frame, int size, int* frameWidth) {
  // An icon is stored as a group, which is a directory of its frames, and one resource for each
  // frame. The lookup goes from the group to the identifier of the best frame, then to that
  // frame's bits. With frame 32 and size 16, the 32-pixel picture is chosen and scaled down to 16.
  HRSRC group = FindResourceA(nullptr, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (!group) return UniqueIcon();
  auto* directory = static_cast<PBYTE>(LockResource(LoadResource(nullptr, group)));
  const int id = LookupIconIdFromDirectoryEx(directory, TRUE, frame, frame, LR_DEFAULTCOLOR);
  HRSRC image = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
  if (!image) return UniqueIcon();
  // The bits are read as starting with a bitmap header, which holds for frames stored as bitmaps
  // but not for PNG ones. The width is written only when both resources were found, so callers set
  // it beforehand.
  auto* bits = static_cast<PBYTE>(LockResource(LoadResource(nullptr, image)));
  *frameWidth = reinterpret_cast<const BITMAPINFOHEADER*>(bits)->biWidth;
  return UniqueIcon(CreateIconFromResourceEx(bits, SizeofResource(nullptr, image), TRUE, 0x30000,
                                             size, size, LR_DEFAULTCOLOR));
}

// Gives each test its own application, an inactive icon without an owner, and a loaded picture,
// while a recorder takes the shell calls. Tests may replace or destroy the icon themselves,
// because resetting an empty pointer in the tear-down does nothing.
class TrayIconTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    icon_ = std::make_unique<TTrayIcon>(nullptr);
    picture_.LoadFromResourceName("MAINICON");
  }
  void TearDown() override {
    // The icon goes before the application it was made under. An icon that is still active sends
    // its NIM_DELETE here, and the recorder still takes it.
    icon_.reset();
    app_.reset();
  }
  // The shell's notification for a mouse message over the icon.
  LRESULT Notify(UINT mouseMessage) {
    // Sending, unlike posting, returns after the handlers have run, so tests can check their
    // counters at once. The bare message in lParam with wParam 0 is the form of the first
    // protocol, and the tests that use this helper never activate the icon.
    return SendMessageA(icon_->MessageWindow(), TrayCallbackMessage, 0,
                        static_cast<LPARAM>(mouseMessage));
  }
  // This member hides the free function of the same name, so the call inside needs the leading
  // colons: without them the compiler would find just this three-parameter version.
  void ExpectRecord(const ShellCall& call, HICON picture, const std::string& tip) {
    ::ExpectRecord(call, icon_->MessageWindow(), picture, tip);
  }

  // Declared first and so destroyed last: the recorder is in place before an icon exists and is
  // still there when the icon's destruction calls the shell.
  ShellRecorder shell_;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TTrayIcon> icon_;
  TIcon picture_;
};

TEST_F(TrayIconTest, WhileInactiveNothingReachesTheShellAndTheNextAddCarriesTheChanges) {
  EXPECT_TRUE(shell_.calls.empty()) << "construction makes no shell call";
  icon_->SetActive(false);
  icon_->SetToolTip("Waiting");
  icon_->SetIcon(&picture_);
  EXPECT_TRUE(shell_.calls.empty());

  icon_->SetActive(true);
  ASSERT_EQ(shell_.Messages(), std::vector<DWORD>{NIM_ADD});
  ExpectRecord(shell_.calls[0], TrayPicture(picture_), "Waiting");
  icon_->SetActive(true);
  // A queued refresh would show up here as a NIM_MODIFY. Since the tip was not empty when the
  // entry was added, none was queued and the count stays at one.
  PumpMessages();
  EXPECT_EQ(shell_.calls.size(), 1u) << "no call for the same value, no refresh after a tip";
}

TEST_F(TrayIconTest, ActivatingWithoutATipRefreshesTheEntryOnceFromTheQueue) {
  // The refresh is queued whether the shell takes the add or not.
  for (BOOL accepted : {TRUE, FALSE}) {
    SCOPED_TRACE(accepted ? "add accepted" : "add refused");
    icon_ = std::make_unique<TTrayIcon>(nullptr);
    // Cleared after the assignment and not before: in the second round the assignment destroys the
    // first round's active icon, whose NIM_DELETE would otherwise head the list.
    shell_.calls.clear();
    shell_.answer = accepted;
    icon_->SetAddRetry({60000, 1});  // no attempt again within this test
    icon_->SetActive(true);
    ASSERT_EQ(shell_.Messages(), std::vector<DWORD>{NIM_ADD});
    ExpectRecord(shell_.calls[0], nullptr, "");
    EXPECT_TRUE(icon_->Active());

    // As the program's start-up does: the picture in place (no call), then the tip.
    icon_->Icon()->Assign(&picture_);
    // The tip sends a modify at once, and that record also carries the picture assigned silently
    // just before. The queued refresh then repeats the same record, which makes one add and two
    // modifies.
    icon_->SetToolTip("Later");
    PumpMessages();
    // The second pump shows that the refresh does not queue itself again.
    PumpMessages();
    ASSERT_EQ(shell_.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_MODIFY}));
    ExpectRecord(shell_.calls[1], TrayPicture(picture_), "Later");
    ExpectRecord(shell_.calls[2], TrayPicture(picture_), "Later");
  }
}

TEST_F(TrayIconTest, SwitchingOffDeletesTheLastRecordAndSwitchingOnAddsAFreshOne) {
  icon_->SetToolTip("Tip");
  icon_->SetActive(true);
  icon_->Icon()->Assign(&picture_);  // reaches the shell only with the next add or modify
  icon_->SetActive(false);
  icon_->SetActive(false);
  ASSERT_EQ(shell_.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
  ExpectRecord(shell_.calls[1], nullptr, "Tip");  // as last filled, not refilled

  icon_->SetActive(true);
  // The add fills the record anew, so the picture assigned while the old entry was active reaches
  // the shell now, although the delete still went out without it.
  ASSERT_EQ(shell_.calls.size(), 3u);
  EXPECT_EQ(shell_.calls[2].message, static_cast<DWORD>(NIM_ADD));
  ExpectRecord(shell_.calls[2], TrayPicture(picture_), "Tip");
}

TEST_F(TrayIconTest, DestructionDeletesOnlyAnActiveEntryAndDropsAWaitingRefresh) {
  icon_->SetToolTip("Never shown");
  icon_.reset();
  EXPECT_TRUE(shell_.calls.empty());

  icon_ = std::make_unique<TTrayIcon>(nullptr);
  // The handle is taken while the component lives, because its window is destroyed with it. The
  // later checks need the value to show that the delete named the same window.
  const HWND window = icon_->MessageWindow();
  icon_->SetActive(true);  // queues a refresh: the tip is empty
  icon_.reset();
  EXPECT_FALSE(IsWindow(window));
  // Gives a refresh left in the queue the chance to run. It must be gone with the window, or a
  // modify would follow the delete.
  PumpMessages();
  ASSERT_EQ(shell_.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_DELETE}));
  EXPECT_EQ(shell_.calls[1].data.hWnd, window);
  EXPECT_EQ(shell_.calls[1].data.uID, 0u);
}

TEST_F(TrayIconTest, ToolTipsAreCutToTheirFirst62Characters) {
  icon_->SetToolTip("x");
  icon_->SetActive(true);
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  struct Case {
    std::size_t length;
    std::size_t kept;
  };
  // Lengths 63, 64 and 200 are all cut to the same 62 characters that the tip already has by then,
  // and each still sends a modify: the setter does not skip an unchanged text. Length 0 empties
  // the tip and sends one too.
  for (const Case& c :
       {Case{61, 61}, Case{62, 62}, Case{63, 62}, Case{64, 62}, Case{200, 62}, Case{0, 0}}) {
    SCOPED_TRACE(c.length);
    shell_.calls.clear();
    icon_->SetToolTip(text.substr(0, c.length));
    EXPECT_EQ(icon_->ToolTip(), text.substr(0, c.kept));
    ASSERT_EQ(shell_.Messages(), std::vector<DWORD>{NIM_MODIFY});
    ExpectRecord(shell_.calls[0], nullptr, text.substr(0, c.kept));
  }
}

TEST_F(TrayIconTest, AssigningAnotherIconObjectModifiesTheEntryButItsOwnDoesNothing) {
  icon_->SetToolTip("Tip");
  icon_->SetActive(true);
  shell_.calls.clear();

  icon_->SetIcon(&picture_);
  ASSERT_EQ(shell_.Messages(), std::vector<DWORD>{NIM_MODIFY});
  ExpectRecord(shell_.calls[0], TrayPicture(picture_), "Tip");
  EXPECT_EQ(icon_->Icon()->Handle(), picture_.Handle()) << "the picture is shared";

  icon_->SetIcon(icon_->Icon());
  EXPECT_EQ(shell_.calls.size(), 1u);

  // A different object with the same picture still causes a modify, so what counts is the identity
  // of the icon object and not its handle.
  TIcon samePicture;
  samePicture.Assign(&picture_);
  icon_->SetIcon(&samePicture);
  ASSERT_EQ(shell_.calls.size(), 2u);
  ExpectRecord(shell_.calls[1], TrayPicture(picture_), "Tip");

  // Null empties the component's own icon object instead of taking it away, so Icon() can still be
  // used afterwards.
  icon_->SetIcon(nullptr);
  EXPECT_TRUE(icon_->Icon()->Empty());
  ASSERT_EQ(shell_.calls.size(), 3u);
  EXPECT_EQ(shell_.calls[2].message, static_cast<DWORD>(NIM_MODIFY));
  ExpectRecord(shell_.calls[2], nullptr, "Tip");
}

TEST_F(TrayIconTest, MouseNotificationsRaiseTheirEvents) {
  int clicks = 0, doubleClicks = 0, rightClicks = 0;
  icon_->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, icon_.get());
    ++clicks;
  };
  icon_->OnDblClick = [&](TObject* sender) {
    EXPECT_EQ(sender, icon_.get());
    ++doubleClicks;
  };
  icon_->OnRightClick = [&](TObject*, TMouseButton, TShiftState, int, int) { ++rightClicks; };
  struct Case {
    const char* what;
    std::vector<UINT> notifications;
    int clicks, doubleClicks, rightClicks;
  };
  // Clicks are counted on the release. A double click has two releases and one double-click
  // message, hence 2 clicks and 1 double click. Button presses and the middle button raise
  // nothing.
  const Case cases[] = {
      {"left release", {WM_LBUTTONUP}, 1, 0, 0},
      {"double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, 2, 1, 0},
      {"right release", {WM_RBUTTONUP}, 0, 0, 1},
      {"others",
       {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN,
        WM_MBUTTONUP, WM_MBUTTONDBLCLK},
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clicks = doubleClicks = rightClicks = 0;
    for (UINT notification : c.notifications) EXPECT_EQ(Notify(notification), 0);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(doubleClicks, c.doubleClicks);
    EXPECT_EQ(rightClicks, c.rightClicks);
  }
  EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(TrayIconTest, AnErrorInAnEventHandlerIsShownInTheStandardErrorBox) {
  Application->SetTitle("Scrivlo 4.0");
  icon_->OnClick = [](TObject*) { throw Exception("Clicked too hard"); };
  // The answerer must exist before the notification is sent: the error box is modal, so the send
  // does not return until something closes it. The result 0 then shows that the exception did not
  // leave the window procedure.
  DialogAnswerer answerer(IDOK);
  EXPECT_EQ(Notify(WM_LBUTTONUP), 0);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
  EXPECT_EQ(answerer.Seen()[0].text, "Clicked too hard.");
}

TEST_F(TrayIconTest, ARightReleaseWithoutAMenuCallsOnlyTheHandlerWithTheCursorPosition) {
  const HWND foreground = GetForegroundWindow();
  EXPECT_EQ(Notify(WM_RBUTTONUP), 0) << "neither menu nor handler";
  // Bringing a window to the front belongs to opening a menu. With no menu set, the user's
  // foreground window must stay where it is.
  EXPECT_EQ(GetForegroundWindow(), foreground);

  ASSERT_TRUE(MoveCursor(321, 234));
  struct Call {
    TObject* sender;
    TMouseButton button;
    TShiftState shift;
    int x, y;
  };
  std::vector<Call> calls;
  icon_->OnRightClick = [&](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
    calls.push_back({sender, button, shift, x, y});
  };
  Notify(WM_RBUTTONUP);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].sender, icon_.get());
  EXPECT_EQ(calls[0].button, TMouseButton::mbRight);
  EXPECT_EQ(calls[0].shift, 0);
  EXPECT_EQ(calls[0].x, 321);
  EXPECT_EQ(calls[0].y, 234);
  EXPECT_EQ(GetForegroundWindow(), foreground);
}

TEST_F(TrayIconTest, ARightReleaseOpensTheMenuAtTheCursorThenCallsTheHandler) {
  TPopupMenu menu(nullptr);
  std::vector<std::string> events;
  for (const char* caption : {"&Alpha", "&Beta"}) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    // The caption is captured by value because the loop variable is gone when the item is clicked,
    // while the event list is captured by reference as it outlives the menu's use.
    item->OnClick = [&events, caption](TObject*) { events.push_back(caption); };
    menu.Items().Add(item);
  }
  menu.OnPopup = [&](TObject*) {
    events.push_back("popup");
    EXPECT_EQ(GetForegroundWindow(), TPopupMenu::OwnerWindow()) << "the menu's owner in front";
  };
  icon_->PopupMenu = &menu;
  icon_->OnRightClick = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    events.push_back("right at " + std::to_string(x) + "," + std::to_string(y));
  };

  struct Case {
    TPopupAlignment alignment;
    char key;  // 0: Esc
    std::vector<std::string> events;
    int edge;  // which part of the menu is at the cursor: -1 left, 1 right, 0 centre
  };
  const Case cases[] = {
      {TPopupAlignment::paLeft, 'a', {"popup", "&Alpha", "right at 500,300"}, -1},
      {TPopupAlignment::paRight, 'b', {"popup", "&Beta", "right at 500,300"}, 1},
      {TPopupAlignment::paCenter, 0, {"popup", "right at 500,300"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? std::string(1, c.key) : "Esc");
    events.clear();
    menu.SetAlignment(c.alignment);
    ASSERT_TRUE(MoveCursor(500, 300));
    PopupMenuAnswerer answerer(c.key);
    answerer.OnOpen = [&] { events.push_back("open"); };
    Notify(WM_RBUTTONUP);
    std::vector<std::string> expected = c.events;
    // The recorder's "open" belongs between the popup event and the choice. For the first case the
    // full order is popup, open, &Alpha, right at 500,300: the right-click handler runs after the
    // menu has closed, also when Esc closed it.
    expected.insert(expected.begin() + 1, "open");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(answerer.ItemCount(), 2);
    const RECT& r = answerer.Rect();
    // The alignment decides which part of the menu meets the cursor's x of 500: the left edge, the
    // right edge or the middle. The middle is computed with integer division, so one pixel of
    // difference is allowed below.
    const int atCursor = c.edge < 0 ? r.left : c.edge > 0 ? r.right : (r.left + r.right) / 2;
    EXPECT_NEAR(atCursor, 500, 1);
    EXPECT_EQ(r.top, 300);
  }
  icon_.reset();  // the menu is not the component's: it goes after it
}

TEST_F(TrayIconTest, ANewTaskbarBringsBackOnlyAnActiveEntry) {
  icon_->SetToolTip("Come back");
  icon_->Icon()->Assign(&picture_);
  icon_->SetActive(true);
  TTrayIcon switchedOff(nullptr);
  switchedOff.SetToolTip("Stay away");
  switchedOff.SetActive(true);
  switchedOff.SetActive(false);
  TTrayIcon neverOn(nullptr);
  neverOn.SetToolTip("Never");
  shell_.calls.clear();

  // The shell announces a new taskbar to every top-level window.
  DWORD_PTR result = 0;
  // The broadcast reaches the windows of all three icons in this test, so the single add expected
  // afterwards also proves that the two inactive ones stayed silent. The time limit keeps a hung
  // window of another program from blocking the test.
  SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0,
                      SMTO_ABORTIFHUNG, 5000, &result);
  PumpMessages();
  ASSERT_EQ(shell_.Messages(), std::vector<DWORD>{NIM_ADD});
  ExpectRecord(shell_.calls[0], TrayPicture(picture_), "Come back");
}

// The tray gets the icon's own frame at the system's small-icon size, not the big
// picture made smaller (the icon holds frames of 16, 20, 24, 32 and 48 pixels).
TEST_F(TrayIconTest, TheTrayGetsTheIconsOwnFrameAtTheSmallIconSize) {
  icon_->SetIcon(&picture_);
  icon_->SetActive(true);
  ASSERT_FALSE(shell_.calls.empty());
  const HICON given = shell_.calls.back().data.hIcon;
  const int size = GetSystemMetrics(SM_CXSMICON);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(given, &info));
  // GetIconInfo makes new bitmaps that the caller must delete, so both are wrapped at once, even
  // though the colour one is not used further.
  const UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  GetObjectA(info.hbmMask, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, size);

  int ownWidth = 0, bigWidth = 0;
  const UniqueIcon own = IconFrame(size, size, &ownWidth);
  const UniqueIcon shrunk = IconFrame(32, size, &bigWidth);
  ASSERT_TRUE(own && shrunk);
  EXPECT_EQ(ownWidth, size) << "the icon has a frame of the small-icon size";
  EXPECT_EQ(bigWidth, 32);
  // Guards the last comparison: if the icon's own small frame and the shrunken 32-pixel one looked
  // alike, a match with the first would not tell which of them the tray was given.
  ASSERT_NE(Drawn(own.get(), size), Drawn(shrunk.get(), size)) << "the frames differ";
  EXPECT_EQ(Drawn(given, size), Drawn(own.get(), size));
}

// A shell that is not ready (at sign-in) refuses the first adds: they are tried again,
// a bounded number of times, and a new taskbar starts the attempts again.
TEST_F(TrayIconTest, RefusedAddsAreTriedAgainUntilTheShellTakesTheEntry) {
  struct Case {
    const char* what;
    int refused;
    bool addKeepsEntry;
    std::vector<DWORD> messages;
  };
  // An attempt first sends a modify to find out whether the entry is there after all, and adds
  // again only if that fails. Two refusals thus give add, modify, add, modify, add. Where the
  // refused add left an entry behind, the first modify succeeds and no second add follows.
  const Case cases[] = {
      {"taken at once", 0, false, {NIM_ADD}},
      {"taken at the third attempt", 2, false, {NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD}},
      {"taken though reported refused", 1, true, {NIM_ADD, NIM_MODIFY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    icon_ = std::make_unique<TTrayIcon>(nullptr);
    // The recorder is set up again after the old icon is gone, since that icon's delete would
    // otherwise count for this case. The refusals must be set before SetActive, which makes the
    // first add.
    shell_.calls.clear();
    shell_.versions.clear();
    shell_.keepsEntry = true;
    shell_.entry = false;
    shell_.refuseAdds = c.refused;
    shell_.addKeepsEntry = c.addKeepsEntry;
    icon_->SetAddRetry({20, 10});
    icon_->SetToolTip("Tip");
    icon_->SetIcon(&picture_);
    icon_->SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return icon_->InTray(); }));
    EXPECT_EQ(shell_.Messages(), c.messages);
    ExpectRecord(shell_.calls.back(), TrayPicture(picture_), "Tip");
    // The protocol is asked for once the shell holds the entry.
    EXPECT_EQ(shell_.versions.size(), c.addKeepsEntry ? 0u : 1u);
    // With 20 milliseconds between attempts, a wait of 200 leaves room for several more if the
    // timer were still running.
    EXPECT_FALSE(PumpUntil([&] { return shell_.calls.size() > c.messages.size(); }, 200))
        << "no attempt after the entry is there";
  }
}

TEST_F(TrayIconTest, AttemptsEndAfterTheirNumberAndANewTaskbarStartsThemAgain) {
  shell_.keepsEntry = true;
  shell_.refuseAdds = 1000;
  // The pair is the wait in milliseconds and the number of attempts after the first add, so {10,
  // 5} gives at most 1 + 5 = 6 adds.
  icon_->SetAddRetry({10, 5});
  icon_->SetToolTip("Tip");
  icon_->SetActive(true);
  // Counts the adds alone, because the modifies sent between them would blur the number of
  // attempts.
  const auto adds = [&] {
    std::size_t n = 0;
    for (DWORD message : shell_.Messages()) n += message == NIM_ADD;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return adds() == 6; })) << "the first add and 5 attempts";
  EXPECT_FALSE(PumpUntil([&] { return adds() > 6; }, 300)) << "none after the last attempt";
  // Active() tells what was asked for and InTray() whether the shell holds the entry. Giving up
  // leaves the first true, which is what lets a new taskbar bring the icon back.
  EXPECT_FALSE(icon_->InTray());
  EXPECT_TRUE(icon_->Active());

  shell_.refuseAdds = 1;  // the new taskbar is not ready for the first add either
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("TaskbarCreated"), 0, 0,
                      SMTO_ABORTIFHUNG, 5000, &result);
  ASSERT_TRUE(PumpUntil([&] { return icon_->InTray(); }));
  // The six earlier adds, the one refused after the new taskbar, and the one accepted at the next
  // attempt make 8.
  EXPECT_EQ(adds(), 8u);

  // Switched off while attempts are pending: none follows.
  icon_->SetActive(false);
  shell_.refuseAdds = 1000;
  icon_->SetActive(true);
  icon_->SetActive(false);
  // Counted after switching off, so that a call made by the switching itself is not taken for a
  // late attempt.
  const std::size_t calls = shell_.calls.size();
  EXPECT_FALSE(PumpUntil([&] { return shell_.calls.size() > calls; }, 300));
}

// With the keyboard protocol (version 4) the shell sends the event in the low word of
// lParam and the icon's place in wParam; with the first protocol, mouse messages only.
TEST_F(TrayIconTest, TheKeyboardProtocolWhereTheShellHasItAndTheFirstWhereNot) {
  struct Notification {
    UINT event;
    int x, y;
  };
  struct Case {
    const char* what;
    BOOL version4;
    std::vector<Notification> notifications;
    int clicks;
    std::vector<POINT> rightClicks;  // where OnRightClick was told
  };
  const POINT cursor{321, 234};
  // With version 4 the shell reports a click twice, as the button's release and as a select or
  // context-menu event. Just the second may count: the three notifications of the left click must
  // give 1 click, not 2. With the first protocol it is the release that counts, and the keyboard
  // events are ignored.
  const Case cases[] = {
      {"left click",
       TRUE,
       {{WM_LBUTTONDOWN, 9, 9}, {WM_LBUTTONUP, 9, 9}, {NIN_SELECT, 9, 9}},
       1,
       {}},
      {"Enter on the icon the mouse selected", TRUE, {{NIN_SELECT, 9, 9}}, 1, {}},
      {"Enter or Space on the icon", TRUE, {{NIN_KEYSELECT, 9, 9}}, 1, {}},
      {"right click",
       TRUE,
       {{WM_RBUTTONDOWN, 700, 500}, {WM_RBUTTONUP, 700, 500}, {WM_CONTEXTMENU, 700, 500}},
       0,
       {{700, 500}}},
      {"menu key or Shift+F10", TRUE, {{WM_CONTEXTMENU, 1013, 757}}, 0, {{1013, 757}}},
      {"first protocol: right release at the cursor", FALSE, {{WM_RBUTTONUP, 0, 0}}, 0, {cursor}},
      {"first protocol: no keyboard events",
       FALSE,
       {{NIN_SELECT, 9, 9}, {NIN_KEYSELECT, 9, 9}, {WM_CONTEXTMENU, 9, 9}},
       0,
       {}},
  };
  ASSERT_TRUE(MoveCursor(cursor.x, cursor.y));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    icon_ = std::make_unique<TTrayIcon>(nullptr);
    int clicks = 0;
    std::vector<POINT> rightClicks;
    icon_->OnClick = [&](TObject*) { ++clicks; };
    icon_->OnRightClick = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
      rightClicks.push_back({x, y});
    };
    shell_.versions.clear();
    // Set before the icon is activated, because the version is asked for as soon as the add is
    // accepted and the answer decides how later notifications are read.
    shell_.versionAnswer = c.version4;
    icon_->SetActive(true);
    ASSERT_EQ(shell_.versions.size(), 1u);
    EXPECT_EQ(shell_.versions[0].data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
    EXPECT_EQ(shell_.versions[0].data.hWnd, icon_->MessageWindow());
    EXPECT_EQ(shell_.versions[0].data.uID, 0u);
    EXPECT_EQ(icon_->KeyboardProtocol(), c.version4 != FALSE);
    for (const Notification& n : c.notifications) {
      // Version 4 packs the place into wParam, so 700 and 500 must come back as the handler's x
      // and y. The first protocol sends no place, and the handler is given the cursor's 321 and
      // 234 instead.
      const WPARAM place = c.version4 ? MAKEWPARAM(n.x, n.y) : 0;
      const LPARAM event = c.version4 ? MAKELPARAM(n.event, 0) : static_cast<LPARAM>(n.event);
      SendMessageA(icon_->MessageWindow(), TrayCallbackMessage, place, event);
    }
    EXPECT_EQ(clicks, c.clicks);
    ASSERT_EQ(rightClicks.size(), c.rightClicks.size());
    for (std::size_t i = 0; i < rightClicks.size(); ++i) {
      EXPECT_EQ(rightClicks[i].x, c.rightClicks[i].x);
      EXPECT_EQ(rightClicks[i].y, c.rightClicks[i].y);
    }
  }
}

// The menu opened by the menu key: at the icon's place, its owner window in front while
// it is open, and WM_NULL waiting for that owner once it has closed.
TEST_F(TrayIconTest, TheMenuKeyOpensTheMenuAtTheIconWithItsOwnerInFront) {
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  item->SetCaption("&Alpha");
  int chosen = 0;
  item->OnClick = [&](TObject*) { ++chosen; };
  menu.Items().Add(item);
  HWND foregroundAtPopup = nullptr;
  menu.OnPopup = [&](TObject*) { foregroundAtPopup = GetForegroundWindow(); };
  // WM_NULL is 0, so a start value of 0 would let the test pass with no message waiting. Any other
  // value would do.
  UINT waitingAfterClose = WM_QUIT;
  icon_->OnRightClick = [&](TObject*, TMouseButton, TShiftState, int, int) {
    MSG waiting{};
    // The handler runs just after the menu has closed, which is the moment to look. The message is
    // left in the queue, and the search is limited to the owner window so that others cannot
    // answer for it.
    if (PeekMessageA(&waiting, TPopupMenu::OwnerWindow(), 0, 0, PM_NOREMOVE))
      waitingAfterClose = waiting.message;
  };
  icon_->PopupMenu = &menu;
  icon_->SetActive(true);
  ASSERT_TRUE(icon_->KeyboardProtocol());
  // Activating with an empty tip queued a refresh, which is handled here before the menu is
  // opened.
  PumpMessages();
  PopupMenuAnswerer answerer('a');
  SendMessageA(icon_->MessageWindow(), TrayCallbackMessage, MAKEWPARAM(600, 400),
               MAKELPARAM(WM_CONTEXTMENU, 0));
  EXPECT_EQ(answerer.Opened(), 1);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(foregroundAtPopup, TPopupMenu::OwnerWindow());
  EXPECT_EQ(answerer.Rect().left, 600);
  EXPECT_EQ(answerer.Rect().top, 400);
  EXPECT_EQ(waitingAfterClose, static_cast<UINT>(WM_NULL));
  icon_.reset();
}

// The real shell call under Wine: its tray takes the entry, changes it and removes it.
TEST(TrayIconShellTest, TheRealShellAddsModifiesAndDeletesTheEntry) {
  // Read before the recorder below takes the place of the call. The target is null when the
  // function object holds something of another type, so the pointer is tested before it is
  // compared.
  const auto* seam = ShellNotifyIcon.target<BOOL (*)(DWORD, TrayIconData*)>();
  ASSERT_TRUE(seam && *seam == &DefaultShellNotifyIcon) << "the shell call is the default";
  // Whether the shell holds an entry for that window: a change of nothing succeeds
  // only for an entry it has.
  auto entryExists = [](HWND window) {
    // The flags stay 0, so the modify changes nothing, and the identifier 0 is the one the
    // component uses for its entry. Calling the default function directly keeps these probes out
    // of the recorder's list.
    TrayIconData probe{};
    probe.cbSize = sizeof probe;
    probe.hWnd = window;
    return DefaultShellNotifyIcon(NIM_MODIFY, &probe) != FALSE;
  };
  TApplication app;
  TIcon picture;
  picture.LoadFromResourceName("MAINICON");
  ShellRecorder shell(/*forward=*/true);
  auto icon = std::make_unique<TTrayIcon>(nullptr);
  const HWND window = icon->MessageWindow();
  EXPECT_FALSE(entryExists(window));

  icon->SetToolTip("Scrivlo under test");
  icon->SetIcon(&picture);
  icon->SetActive(true);
  EXPECT_TRUE(entryExists(window));
  icon->SetToolTip("Changed");
  icon->SetActive(false);
  EXPECT_FALSE(entryExists(window));
  icon->SetActive(true);
  icon.reset();
  EXPECT_FALSE(entryExists(window));

  // The first add already carries the tip and picture set before it, so the one modify comes from
  // the changed tip. The last delete is sent by the destruction of the active icon.
  ASSERT_EQ(shell.Messages(),
            (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_ADD, NIM_DELETE}));
  for (const ShellCall& call : shell.calls)
    EXPECT_TRUE(call.result) << "shell message " << call.message;
  // Each accepted add asks for the keyboard protocol; the shell's answer picks it.
  ASSERT_EQ(shell.versions.size(), 2u);
  // The answer depends on the shell that runs the test, so it is printed for the reader and not
  // checked.
  std::printf("the shell %s the keyboard protocol\n",
              shell.versions[0].result ? "speaks" : "refuses");
}

}  // namespace
