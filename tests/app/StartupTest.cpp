// The program's start-up as the user meets it: only the tray icon, boxes under the
// program's name, a close of the application's window ending it with the notes saved;
// the forms it makes with or without the tray host and the mail dialog; and the forms'
// globals, which never outlive their forms.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "Startup.h"
#include "TrayT1.h"
#include "TrayTestSupport.h"
#include "Unit2.h"
#include "WinTestSupport.h"
#include "smtpmain.h"

namespace {

class StartupTest : public testing::Test {
 protected:
  void SetUp() override { DeleteKeyTree("Software\\Tavrin Corp."); }
  void TearDown() override { DeleteKeyTree("Software\\Tavrin Corp."); }

  TemporaryCurrentDirectory dir_;
  ShellRecorder shell_;  // the tray entry is recorded, never added to the real tray
};

BOOL CALLBACK NoteVisible(HWND window, LPARAM found) {
  *reinterpret_cast<bool*>(found) |= IsWindowVisible(window) != FALSE;
  return TRUE;
}

// Whether any window of this thread is visible.
bool AnyWindowVisible() {
  bool visible = false;
  EnumThreadWindows(GetCurrentThreadId(), NoteVisible, reinterpret_cast<LPARAM>(&visible));
  return visible;
}

TEST_F(StartupTest, AStartedProgramShowsOnlyItsTrayIconAndItsBoxesCarryItsName) {
  TApplication application;
  StartProgram(application);
  PumpMessages();
  // The tray entry, with its tip as the user sees it.
  ASSERT_FALSE(shell_.calls.empty());
  EXPECT_EQ(shell_.calls.front().message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(shell_.calls.back().Tip(), "Tavrin Scrivlo 4.0");
  EXPECT_FALSE(AnyWindowVisible()) << "a window shows at the start";
  const DialogAnswerer answerer(IDOK);
  application.ShowMessageBox("A message", MB_OK);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
}

TEST_F(StartupTest, AClosedApplicationWindowEndsTheProgramAfterSavingModifiedNotes) {
  // What the installer asks of a running copy before it replaces it.
  TApplication application;
  StartProgram(application);
  Form2->Show();
  Form2->Memo1->Perform(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
  ASSERT_TRUE(Form2->Memo1->Modified());
  Form2->Hide();
  PostMessageW(application.Handle(), WM_CLOSE, 0, 0);
  bool quit = false;
  PumpUntil([&] { return quit; }, 10000,
            [&] {
              MSG msg;
              while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                  quit = true;
                else
                  application.HandleMessage(msg);
              }
            });
  EXPECT_TRUE(quit) << "the program goes on after its application window was closed";
  EXPECT_EQ(ReadFileBytes("scrivlo.svl"), "typed");
}

TEST_F(StartupTest, LeavesOutWhatTheOptionsLeaveOut) {
  const struct {
    bool trayHost, mailDialog;
  } cases[] = {{false, true}, {true, false}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("tray host ") + (c.trayHost ? "on" : "off") + ", mail dialog " +
                 (c.mailDialog ? "on" : "off"));
    shell_.calls.clear();
    TApplication application;
    StartProgram(application, {.trayHost = c.trayHost, .mailDialog = c.mailDialog});
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(Form1 != nullptr, c.trayHost);
    EXPECT_EQ(FormMail != nullptr, c.mailDialog);
    // A main form always comes first: the notes window is never the main form.
    ASSERT_NE(application.MainForm(), nullptr);
    EXPECT_NE(application.MainForm(), Form2);
    EXPECT_EQ(application.ComponentCount(), 2 + (c.mailDialog ? 1 : 0));
    EXPECT_EQ(shell_.calls.empty(), !c.trayHost);
  }
}

// At sign-in the shell's tray may refuse the first adds: the program's icon reaches the
// real tray (Wine's) with a later attempt, a second apart, and speaks the keyboard
// protocol there.
TEST_F(StartupTest, TheTrayIconReachesATrayThatRefusedTheFirstAdds) {
  ShellRecorder shell(/*forward=*/true);
  shell.refuseAdds = 2;
  TApplication application;
  StartProgram(application, {.mailDialog = false});
  TTrayIcon* icon = Form1->TrayIcon1;
  EXPECT_FALSE(icon->InTray());
  ASSERT_TRUE(PumpUntil([&] { return icon->InTray(); }, 15000));
  std::size_t adds = 0;
  for (const ShellCall& call : shell.calls) adds += call.message == NIM_ADD;
  EXPECT_EQ(adds, 3u);
  TrayIconData entry{};
  entry.cbSize = sizeof entry;
  entry.hWnd = icon->MessageWindow();
  EXPECT_TRUE(DefaultShellNotifyIcon(NIM_MODIFY, &entry)) << "the tray holds the entry";
  EXPECT_TRUE(icon->KeyboardProtocol());
}

TEST_F(StartupTest, AFormsGlobalIsClearedWhenTheFormIsDestroyed) {
  const struct {
    const char* name;
    std::function<TForm*()> global;
  } forms[] = {
      {"Form1", [] { return Form1; }},
      {"Form2", [] { return Form2; }},
      {"FormMail", [] { return FormMail; }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    auto application = std::make_unique<TApplication>();
    StartProgram(*application);
    ASSERT_NE(form.global(), nullptr);
    TComponent::Free(form.global());
    EXPECT_EQ(form.global(), nullptr);
    for (const auto& other : forms) {
      if (&other != &form) {
        EXPECT_NE(other.global(), nullptr) << other.name;
      }
    }
    // The application takes the others with it.
    application.reset();
    EXPECT_EQ(Application, nullptr);
    for (const auto& other : forms) EXPECT_EQ(other.global(), nullptr) << other.name;
  }
}

}  // namespace
