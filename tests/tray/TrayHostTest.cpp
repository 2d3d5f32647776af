// The tray host window with the notes window, started as the program starts them, on
// the real tray of Wine's virtual desktop. The hidden windows are subclassed once per
// process, so the tests share one program run: it starts before the first test and
// ends in the last one, with Exit.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "FormStorage.h"
#include "Startup.h"
#include "TrayT1.h"
#include "TrayTestSupport.h"
#include "Unit2.h"
#include "WinTestSupport.h"

namespace {

const char kNotes[] = "scrivlo.svl";
const char kPrevProc[] = "EDITPROP_PREVPROC";
const char kSettingsRoot[] = "Software\\Tavrin Corp.";
const LONG_PTR kKeepHidden = reinterpret_cast<LONG_PTR>(&KeepHiddenWndProc);

// Every window of this thread that was shown, as its procedure was told.
std::vector<HWND> shownWindows;

LRESULT CALLBACK WatchShowing(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(sent->lParam)->flags & SWP_SHOWWINDOW))
    shownWindows.push_back(sent->hwnd);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool EverShown(HWND window) {
  for (HWND shown : shownWindows)
    if (shown == window) return true;
  return false;
}

// Wine's taskbar keeps a button for each top-level window, with that window's handle
// as the button's identifier, and shows those that should be seen.
struct ButtonSearch {
  HWND window;
  bool shown;
};

BOOL CALLBACK VisitButton(HWND button, LPARAM data) {
  auto* search = reinterpret_cast<ButtonSearch*>(data);
  if (GetWindowLongPtrA(button, GWLP_ID) == reinterpret_cast<LONG_PTR>(search->window) &&
      (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE))
    search->shown = true;
  return TRUE;
}

bool HasTaskbarButton(HWND window) {
  ButtonSearch search{window, false};
  EnumChildWindows(FindWindowA("Shell_TrayWnd", nullptr), VisitButton,
                   reinterpret_cast<LPARAM>(&search));
  return search.shown;
}

// What each window destroyed on this thread still had after its WM_DESTROY.
struct Destroyed {
  HWND window;
  HANDLE property;
  LONG_PTR procedure;
};
std::vector<Destroyed> destroyedWindows;

LRESULT CALLBACK WatchDestruction(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_DESTROY)
    destroyedWindows.push_back(
        {sent->hwnd, GetPropA(sent->hwnd, kPrevProc), GetWindowLongPtrW(sent->hwnd, GWLP_WNDPROC)});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Whether `upper` comes before `lower` in the order of the top-level windows.
bool IsAbove(HWND upper, HWND lower) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == upper) return true;
    if (w == lower) return false;
  }
  return false;
}

// A plain unowned window of the test's own, shown on top.
UniqueWindow OtherWindow() {
  return UniqueWindow(CreateWindowExA(0, "STATIC", "Other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      100, 100, 300, 200, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr));
}

class TrayHostTest : public testing::Test {
 protected:
  // The program's start-up: the unit's step, the title, the forms, and the message
  // loop's first step, which makes the main form visible.
  static void SetUpTestSuite() {
    DeleteKeyTree(kSettingsRoot);
    dir_ = std::make_unique<TemporaryCurrentDirectory>();
    WriteFileBytes(kNotes, "stored notes");
    shell_ =
        std::make_unique<ShellRecorder>(/*forward=*/true);  // the real tray: Wine shows its taskbar
    hook_.reset(SetWindowsHookExA(WH_CALLWNDPROC, WatchShowing, nullptr, GetCurrentThreadId()));
    app_ = std::make_unique<TApplication>();
    StartProgram(*app_, {.mailDialog = false});
    callsAfterCreation_ = shell_->calls;
    Form1->SetVisible(true);
    PumpMessages();
    callsAfterFirstLoop_ = shell_->calls;
  }
  static void TearDownTestSuite() {
    EndProgram();
    hook_.reset();
    shell_.reset();
    dir_.reset();
    DeleteKeyTree(kSettingsRoot);
  }
  // The tear-down after the message loop: the forms go with the application.
  static void EndProgram() { app_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(app_) << "the program has ended: the Exit test comes last";
    if (Form2->Visible()) Form2->Hide();
  }
  void ShowNotes() {
    Form2->Show();
    ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == Form2->Handle(); }));
  }
  void Type(const char* text) {
    SendMessageA(Form2->Memo1->Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  // As the shell notifies in the protocol that the icon speaks with it: the keyboard
  // protocol puts the event in lParam's low word and the icon's place in wParam, and
  // follows a left release with NIN_SELECT and a right release with WM_CONTEXTMENU.
  static LRESULT NotifyIcon(UINT mouseMessage) {
    const HWND window = Form1->TrayIcon1->MessageWindow();
    if (!Form1->TrayIcon1->KeyboardProtocol())
      return SendMessageA(window, TrayCallbackMessage, 0, static_cast<LPARAM>(mouseMessage));
    POINT at{};
    GetCursorPos(&at);
    const WPARAM place = MAKEWPARAM(at.x, at.y);
    const LRESULT result =
        SendMessageA(window, TrayCallbackMessage, place, MAKELPARAM(mouseMessage, 0));
    if (mouseMessage == WM_LBUTTONUP)
      SendMessageA(window, TrayCallbackMessage, place, MAKELPARAM(NIN_SELECT, 0));
    if (mouseMessage == WM_RBUTTONUP)
      SendMessageA(window, TrayCallbackMessage, place, MAKELPARAM(WM_CONTEXTMENU, 0));
    return result;
  }

  static inline std::unique_ptr<TemporaryCurrentDirectory> dir_;
  static inline std::unique_ptr<ShellRecorder> shell_;
  static inline UniqueHook hook_;
  static inline std::unique_ptr<TApplication> app_;
  static inline std::vector<ShellCall> callsAfterCreation_, callsAfterFirstLoop_;
};

TEST_F(TrayHostTest, StartUpAddsTheEntryAtOnceThenGivesItThePictureAndTheTip) {
  const HWND window = Form1->TrayIcon1->MessageWindow();
  const HICON picture = TrayPicture(*Form1->TrayIcon1->Icon());
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(callsAfterCreation_.size(), 2u);
  EXPECT_EQ(callsAfterCreation_[0].message, static_cast<DWORD>(NIM_ADD));
  ExpectRecord(callsAfterCreation_[0], window, nullptr, "");
  EXPECT_EQ(callsAfterCreation_[1].message, static_cast<DWORD>(NIM_MODIFY));
  ExpectRecord(callsAfterCreation_[1], window, picture, "Tavrin Scrivlo 4.0");
  // The loop then handles the refresh that the add queued.
  ASSERT_EQ(callsAfterFirstLoop_.size(), 3u);
  EXPECT_EQ(callsAfterFirstLoop_[2].message, static_cast<DWORD>(NIM_MODIFY));
  ExpectRecord(callsAfterFirstLoop_[2], window, picture, "Tavrin Scrivlo 4.0");
  for (const ShellCall& call : callsAfterFirstLoop_) EXPECT_TRUE(call.result) << "the tray took it";

  EXPECT_TRUE(Form1->Visible()) << "counted visible by the loop";
  for (HWND w : {Form1->Handle(), Application->Handle(), Form2->Handle()}) {
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(EverShown(w)) << "not even for a moment";
  }
}

TEST_F(TrayHostTest, TheHostAndTheApplicationWindowStayHiddenWhateverShowsThem) {
  const int commands[] = {SW_SHOW,     SW_SHOWNORMAL, SW_SHOWMAXIMIZED,  SW_SHOWMINIMIZED,
                          SW_RESTORE,  SW_SHOWNA,     SW_SHOWNOACTIVATE, SW_SHOWMINNOACTIVE,
                          SW_MAXIMIZE, SW_MINIMIZE,   SW_SHOWDEFAULT,    SW_RESTORE};
  for (HWND w : {Form1->Handle(), Application->Handle()}) {
    SCOPED_TRACE(w == Form1->Handle() ? "host window" : "application window");
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), kKeepHidden);
    EXPECT_NE(GetPropA(w, kPrevProc), nullptr);
    for (int command : commands) {
      ShowWindow(w, command);
      EXPECT_FALSE(IsWindowVisible(w)) << "show command " << command;
    }
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetWindowPos(w, nullptr, 50, 60, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_FALSE(IsWindowVisible(w));
    // A window that became visible all the same is hidden by its next move.
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VISIBLE);
    ASSERT_TRUE(IsWindowVisible(w));
    SetWindowPos(w, nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(w));
  }
  // The platform's own requests: the main form shown again, and the application
  // window asked for while a form is visible.
  Form1->SetVisible(false);
  Form1->Show();
  ShowNotes();
  Form2->Hide();
  ShowNotes();
  for (HWND w : {Form1->Handle(), Application->Handle()}) {
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(EverShown(w));
  }
  EXPECT_TRUE(EverShown(Form2->Handle())) << "the watch sees a window being shown";
}

TEST_F(TrayHostTest, TheWindowsAreSubclassedOnlyOncePerProcess) {
  const HWND windows[] = {Form1->Handle(), Application->Handle()};
  HANDLE previous[2];
  for (int i = 0; i < 2; ++i) {
    previous[i] = GetPropA(windows[i], kPrevProc);
    ASSERT_NE(previous[i], nullptr);
    EXPECT_NE(reinterpret_cast<LONG_PTR>(previous[i]), kKeepHidden);
  }
  Form1->FormCreate(Form1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GetPropA(windows[i], kPrevProc), previous[i]);
    EXPECT_EQ(GetWindowLongPtrW(windows[i], GWLP_WNDPROC), kKeepHidden);
    ShowWindow(windows[i], SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(windows[i]));
  }

  // A second host window made in the same process is left as it is.
  TForm1 another(nullptr);
  another.DoCreate();
  EXPECT_EQ(GetPropA(another.Handle(), kPrevProc), nullptr);
  EXPECT_NE(GetWindowLongPtrW(another.Handle(), GWLP_WNDPROC), kKeepHidden);
}

TEST_F(TrayHostTest, TheNotesWindowHasNoTaskbarButton) {
  EXPECT_EQ(GetWindow(Form2->Handle(), GW_OWNER), Application->Handle());
  ShowNotes();
  EXPECT_FALSE(IsWindowVisible(Application->Handle()));
  // An unowned window does get a button; once the taskbar shows it, it has also
  // dealt with the notes window, which was shown before.
  UniqueWindow other = OtherWindow();
  EXPECT_TRUE(PumpUntil([&] { return HasTaskbarButton(other.get()); }));
  for (HWND w : {Form2->Handle(), Application->Handle(), Form1->Handle()})
    EXPECT_FALSE(HasTaskbarButton(w));
  other.reset();
}

TEST_F(TrayHostTest, ALeftClickShowsTheNotesWindowOrOnlyBringsItToTheFront) {
  int shows = 0;
  const TNotifyEvent formShow = Form2->OnShow;
  Form2->OnShow = [&](TObject* sender) {
    ++shows;
    formShow(sender);
  };
  // A double click: two releases, of which the second changes nothing.
  for (UINT notification :
       {UINT{WM_LBUTTONDOWN}, UINT{WM_LBUTTONUP}, UINT{WM_LBUTTONDBLCLK}, UINT{WM_LBUTTONUP}})
    NotifyIcon(notification);
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(Form2->Memo1->Text(), ReadFileBytes(kNotes));
  EXPECT_TRUE(PumpUntil([] { return GetForegroundWindow() == Form2->Handle(); }));
  EXPECT_EQ(GetFocus(), Form2->Memo1->Handle()) << "ready for typing";

  UniqueWindow other = OtherWindow();
  ASSERT_TRUE(IsAbove(other.get(), Form2->Handle()));
  NotifyIcon(WM_LBUTTONUP);
  EXPECT_TRUE(IsAbove(Form2->Handle(), other.get()));

  // Enter or Space on the icon selected with the keyboard, where Windows' tray speaks the
  // keyboard protocol with the icon (Wine's does).
  ASSERT_TRUE(Form1->TrayIcon1->KeyboardProtocol());
  SetWindowPos(other.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(IsAbove(other.get(), Form2->Handle()));
  SendMessageA(Form1->TrayIcon1->MessageWindow(), TrayCallbackMessage, 0,
               MAKELPARAM(NIN_KEYSELECT, 0));
  EXPECT_TRUE(IsAbove(Form2->Handle(), other.get()));
  EXPECT_EQ(shows, 1);

  // A minimised window comes back as the system's Restore brings it: to its normal
  // size, or maximised when it was maximised before it was minimised.
  for (const bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised, then minimised" : "minimised");
    ShowWindow(Form2->Handle(), maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ShowWindow(Form2->Handle(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(Form2->Handle()));
    SetForegroundWindow(other.get());
    NotifyIcon(WM_LBUTTONUP);
    EXPECT_FALSE(IsIconic(Form2->Handle()));
    EXPECT_EQ(IsZoomed(Form2->Handle()) != FALSE, maximised);
    EXPECT_TRUE(IsAbove(Form2->Handle(), other.get()));
    EXPECT_TRUE(PumpUntil([] { return GetForegroundWindow() == Form2->Handle(); }));
  }
  EXPECT_EQ(shows, 1) << "it was visible all along";

  other.reset();
  ShowWindow(Form2->Handle(), SW_RESTORE);
  Form2->OnShow = formShow;
}

TEST_F(TrayHostTest, AShowingNeverLeavesTheNotesWindowMinimised) {
  const std::string key = std::string(kSettingsRoot) + "\\Scrivlo\\v4.0";
  auto stored = [&](const char* name) {
    RawValue value;
    return GetRawValue(key, name, value) ? value.data.substr(0, value.data.find('\0')) : "<none>";
  };
  // Closed while minimised, the window keeps that state in the registry, and the next
  // showing restores it.
  ShowNotes();
  ShowWindow(Form2->Handle(), SW_MINIMIZE);
  Form2->Close();
  ASSERT_FALSE(IsWindowVisible(Form2->Handle()));
  EXPECT_EQ(stored("ShowCmd"), "2");
  NotifyIcon(WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
  EXPECT_FALSE(IsIconic(Form2->Handle()));
  EXPECT_TRUE(PumpUntil([] { return GetForegroundWindow() == Form2->Handle(); }));
  Form2->Hide();

  // What another run stored: each minimised state comes back restored, maximised when
  // the flags say so.
  const struct {
    const char* showCmd;
    const char* flags;
    bool maximised;
  } cases[] = {
      {"2", "0", false}, {"6", "0", false}, {"7", "0", false}, {"2", "2", true}, {"7", "3", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ShowCmd ") + c.showCmd + ", Flags " + c.flags);
    SetRawValue(key, "ShowCmd", REG_SZ, std::string(c.showCmd) + '\0');
    SetRawValue(key, "Flags", REG_SZ, std::string(c.flags) + '\0');
    SetRawValue(key, "NormPos" + ScreenSuffix(), REG_SZ, std::string("100,110,500,480") + '\0');
    NotifyIcon(WM_LBUTTONUP);
    ASSERT_TRUE(IsWindowVisible(Form2->Handle()));
    EXPECT_FALSE(IsIconic(Form2->Handle()));
    EXPECT_EQ(IsZoomed(Form2->Handle()) != FALSE, c.maximised);
    RECT r;
    GetWindowRect(Form2->Handle(), &r);
    if (c.maximised) {
      EXPECT_LE(r.left, 0);
      EXPECT_GE(r.right, GetSystemMetrics(SM_CXSCREEN));
    } else {
      EXPECT_EQ(r.left, 100);
      EXPECT_EQ(r.bottom, 480);
    }
    Form2->Hide();
  }
}

// The boxes and dialogs of the program, each opened with the notes window open and
// with it hidden. While one is open, a tray click brings it to the front: it neither
// raises the disabled notes window over it nor shows a hidden one.
TEST_F(TrayHostTest, ATrayClickBringsTheOpenBoxToTheFrontAndNeverCoversIt) {
  const struct {
    const char* name;
    std::function<void()> open;
    const char* caption;  // of the box the click must bring up
  } cases[] = {
      {"error box", [] { Application->HandleException(EInvalidOperation("Something failed")); },
       "Scrivlo 4.0"},
      {"Clear question", [] { Form1->PurgeNotes1->Click(); }, "Confirm"},
      {"about box", [] { Form1->About1->Click(); }, "About Scrivlo v4.0"},
      {"print set-up", [] { Form1->PrinterSetup1->Click(); }, nullptr},
      {"font dialog", [] { Form2->Font1->Click(); }, nullptr},
  };
  for (const bool notesOpen : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (notesOpen ? ", notes window open" : ", notes window hidden"));
      UniqueWindow other = OtherWindow();  // another program's window, behind for now
      if (notesOpen) ShowNotes();
      const std::string notesBefore = Form2->Memo1->Text();
      struct Seen {
        HWND box = nullptr;
        bool notesDisabled = false, notesShown = false;
        bool boxInFront = false, boxAboveNotes = false, boxAboveOther = false;
      } seen;
      DialogAnswerer answerer(IDCANCEL);
      answerer.SetPreparation([&](HWND box) {
        if (seen.box) return;
        seen.box = box;
        seen.notesDisabled = !IsWindowEnabled(Form2->Handle());
        // Another program comes to the front, then the user clicks the tray icon.
        SetForegroundWindow(other.get());
        SetWindowPos(other.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        NotifyIcon(WM_LBUTTONUP);
        seen.boxInFront = PumpUntil([box] { return GetForegroundWindow() == box; });
        seen.boxAboveNotes = IsAbove(box, Form2->Handle());
        seen.boxAboveOther = IsAbove(box, other.get());
        seen.notesShown = IsWindowVisible(Form2->Handle()) != FALSE;
      });
      c.open();
      other.reset();
      ASSERT_NE(seen.box, nullptr) << "no box opened";
      if (c.caption) {
        ASSERT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].caption, c.caption);
      }
      EXPECT_TRUE(seen.boxInFront);
      EXPECT_TRUE(seen.boxAboveOther);
      EXPECT_EQ(seen.notesShown, notesOpen);
      EXPECT_EQ(Form2->Memo1->Text(), notesBefore) << "cancelled, it changed nothing";
      EXPECT_TRUE(IsWindowEnabled(Form2->Handle())) << "enabled again after the box";
      if (notesOpen) {
        EXPECT_TRUE(seen.notesDisabled) << "the box is modal to the program";
        EXPECT_TRUE(seen.boxAboveNotes);
        EXPECT_TRUE(PumpUntil([] { return GetActiveWindow() == Form2->Handle(); }))
            << "the notes window has the keyboard again";
      } else {
        EXPECT_FALSE(IsWindowVisible(Form2->Handle()));
      }
      if (Form2->Visible()) Form2->Hide();
    }
  }
}

// A box opened over another one (an error while the about box is open): the tray click
// brings the newest up, and when it closes the one below has the keyboard again.
TEST_F(TrayHostTest, ABoxOverAnotherBoxComesFirstAndHandsTheFrontBack) {
  ShowNotes();
  HWND about = nullptr, error = nullptr, activeAfterError = nullptr;
  bool errorInFront = false, errorAboveAbout = false;
  DialogAnswerer answerer(IDOK);
  answerer.SetPreparation([&](HWND box) {
    if (!about) {
      about = box;
      Application->HandleException(EInvalidOperation("Cannot make a visible window modal"));
      activeAfterError = GetActiveWindow();
      return;
    }
    error = box;
    NotifyIcon(WM_LBUTTONUP);
    errorInFront = PumpUntil([box] { return GetForegroundWindow() == box; });
    errorAboveAbout = IsAbove(box, about);
  });
  Form1->About1->Click();
  ASSERT_EQ(answerer.Seen().size(), 2u);
  EXPECT_EQ(answerer.Seen()[1].text, "Cannot make a visible window modal.");
  EXPECT_TRUE(errorInFront);
  EXPECT_TRUE(errorAboveAbout);
  EXPECT_EQ(activeAfterError, about) << "the about box takes the keyboard back";
  EXPECT_NE(error, nullptr);
}

TEST_F(TrayHostTest, TheTrayCommandsNeitherShowNorHideTheNotesWindow) {
  struct Command {
    const char* name;
    TMenuItem* item;
    const char* asks;  // the question or dialog it opens (answered Cancel), if any
    bool saves;        // the saved mark
  };
  const Command commands[] = {
      {"Save Notes", Form1->SaveNotes1, nullptr, true},
      {"Purge Notes", Form1->PurgeNotes1, "Are you sure you wish to delete all notes?", false},
      {"E. Mail Notes", Form1->EMailNotes1, nullptr, false},
      {"Printer Setup", Form1->PrinterSetup1, "", false},  // the print set-up dialog
      {"Print Notes", Form1->PrintNotes1, nullptr, false},
  };
  for (bool open : {false, true}) {
    if (open) ShowNotes();
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string(c.name) + (open ? ", notes window open" : ", notes window hidden"));
      Form2->Timer1->Timer();  // no saved mark
      DialogAnswerer answerer(IDCANCEL);
      c.item->Click();
      PumpMessages();
      EXPECT_EQ(Form2->Visible(), open);
      EXPECT_EQ(IsWindowVisible(Form2->Handle()) != FALSE, open);
      EXPECT_FALSE(IsWindowVisible(Application->Handle()));
      ASSERT_EQ(answerer.Seen().size(), c.asks ? 1u : 0u);
      if (c.asks && *c.asks) {
        EXPECT_EQ(answerer.Seen()[0].text, c.asks);
      }
      EXPECT_EQ(Form2->StatusBar1->Panel(2).Text(), c.saves ? "Notes Saved" : "");
    }
  }
}

TEST_F(TrayHostTest, ARightClickOpensTheTrayMenuAtTheCursorAndItsItemsWork) {
  ShowNotes();
  Type("typed ");
  ASSERT_TRUE(MoveCursor(1000, 740));
  PopupMenuAnswerer answerer('s');  // "&Save Notes"
  NotifyIcon(WM_RBUTTONUP);
  EXPECT_EQ(answerer.Opened(), 1);
  EXPECT_EQ(answerer.ItemCount(), 9);
  EXPECT_NEAR(answerer.Rect().right, 1000, 1) << "its right edge at the cursor";
  EXPECT_EQ(Form2->StatusBar1->Panel(2).Text(), "Notes Saved");
  EXPECT_EQ(ReadFileBytes(kNotes).substr(0, 6), "typed ");
  EXPECT_TRUE(IsWindowVisible(Form2->Handle()));
}

// A close request to the application's window ends the program as Exit does; when
// the notes cannot be saved, the error is shown and the program still ends.
TEST_F(TrayHostTest, AFailedSaveAtTheEndIsShownAndTheProgramStillEnds) {
  ShowNotes();
  const std::string stored = ReadFileBytes(kNotes);
  Type("unsaved ");
  ASSERT_TRUE(SetFileAttributesA(kNotes, FILE_ATTRIBUTE_READONLY));
  DialogAnswerer answerer(IDOK);
  SendMessageA(Application->Handle(), WM_CLOSE, 0, 0);
  SetFileAttributesA(kNotes, FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
  EXPECT_EQ(answerer.Seen()[0].text, "Cannot create file scrivlo.svl.");
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the message loop is told to end all the same";
  EXPECT_EQ(ReadFileBytes(kNotes), stored);
  EXPECT_EQ(dir_->Entries(), std::vector<std::string>{kNotes});
}

// The last test: it ends the shared program run, with Exit from the tray menu.
TEST_F(TrayHostTest, ExitWithTheNotesOpenAndModifiedSavesThemAndEndsTheProgram) {
  ShowNotes();
  const std::string stored = ReadFileBytes(kNotes);
  Type("unsaved ");
  ASSERT_TRUE(Form2->Memo1->Modified());
  const std::string saved = Form2->Memo1->Text();
  ASSERT_NE(saved, stored);
  {
    PopupMenuAnswerer answerer('x');  // "E&xit"
    NotifyIcon(WM_RBUTTONUP);
    ASSERT_EQ(answerer.Opened(), 1);
  }
  MSG quit;
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the message loop is told to end";
  EXPECT_EQ(ReadFileBytes(kNotes), saved);

  // The tear-down: as each hidden window is destroyed, it gets its previous procedure
  // back and loses the property before the destruction goes on.
  const HWND windows[] = {Form1->Handle(), Application->Handle()};
  const HANDLE previous[] = {GetPropA(windows[0], kPrevProc), GetPropA(windows[1], kPrevProc)};
  const HWND trayWindow = Form1->TrayIcon1->MessageWindow();
  destroyedWindows.clear();
  {
    const UniqueHook watch(
        SetWindowsHookExA(WH_CALLWNDPROCRET, WatchDestruction, nullptr, GetCurrentThreadId()));
    shell_->calls.clear();
    EndProgram();
  }

  EXPECT_EQ(ReadFileBytes(kNotes), saved) << "the tear-down saves nothing more";
  ASSERT_EQ(shell_->Messages(), std::vector<DWORD>{NIM_DELETE});
  EXPECT_EQ(shell_->calls[0].data.hWnd, trayWindow);
  EXPECT_TRUE(shell_->calls[0].result);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "host window" : "application window");
    int seen = 0;
    for (const Destroyed& d : destroyedWindows) {
      if (d.window != windows[i]) continue;
      ++seen;
      EXPECT_EQ(d.property, nullptr);
      EXPECT_EQ(d.procedure, reinterpret_cast<LONG_PTR>(previous[i]));
    }
    EXPECT_EQ(seen, 1);
  }
}

}  // namespace
