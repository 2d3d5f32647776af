// Forms, the application object, menus and timers on real windows.
#include <gtest/gtest.h>
#include <windows.h>
// The status bar's messages need windows.h first.
#include <commctrl.h>

#include <string>
#include <vector>

#include "Application.h"
#include "ComCtrls.h"
#include "Dpi.h"
#include "ExtCtrls.h"
#include "Handles.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "Utf.h"
#include "WinTestSupport.h"

namespace {

class FormsTest : public testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    Application->SetTitle("Forms Test");
  }
  void TearDown() override { app_.reset(); }

  // A form that logs its activation events under its name.
  TForm* NewForm(const char* name) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetName(name);
    form->SetCaption(name);
    form->SetClientSize(200, 100);
    form->OnActivate = [this, form](TObject*) { log_.push_back(form->Name() + " activate"); };
    form->OnDeactivate = [this, form](TObject*) { log_.push_back(form->Name() + " deactivate"); };
    return form;
  }
  void ShowAndWait(TForm* form) {
    form->Show();
    ASSERT_TRUE(PumpUntil([form] { return GetActiveWindow() == form->Handle(); })) << form->Name();
  }
  std::vector<std::string> TakeLog() {
    PumpMessages();
    return std::exchange(log_, {});
  }

  std::unique_ptr<TApplication> app_;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

TEST_F(FormsTest, OneFocusedWindowPerProgram) {
  TForm* main = NewForm("Main");
  TForm* notes = NewForm("Notes");
  TForm* other = NewForm("Other");
  (void)main;
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), Log{"Notes activate"});

  // Hiding raises nothing; the hidden window keeps the role.
  notes->Hide();
  EXPECT_EQ(TakeLog(), Log{});
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), Log{}) << "showing it again is no change of the focused window";

  ShowAndWait(other);
  EXPECT_EQ(TakeLog(), (Log{"Notes deactivate", "Other activate"}));
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), (Log{"Other deactivate", "Notes activate"}));

  // A window that is not one of the program's forms changes nothing.
  UniqueWindow foreign(CreateWindowExA(0, "STATIC", "foreign", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                       0, 100, 100, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(PumpUntil([&foreign] {
    SetActiveWindow(foreign.get());
    return GetActiveWindow() == foreign.get();
  }));
  foreign.reset();
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(FormsTest, TheErrorBoxAndModalFormsHandTheRoleBackWithoutEvents) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  TForm* dialog = NewForm("Dialog");
  ShowAndWait(notes);
  TakeLog();

  {
    DialogAnswerer answerer(IDOK);
    Application->HandleException(EInvalidOperation("Something failed"));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Forms Test");
    EXPECT_EQ(answerer.Seen()[0].text, "Something failed.");
  }
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), Log{});

  {
    DialogAnswerer answerer(IDOK);  // closes the modal form
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(answerer.Seen().size(), 1u);
  }
  EXPECT_FALSE(dialog->Visible());
  EXPECT_TRUE(IsWindowEnabled(notes->Handle())) << "the windows it disabled are enabled again";
  ShowAndWait(notes);
  EXPECT_EQ(TakeLog(), Log{}) << "neither the modal form's opening nor its end raises an event";
}

TEST_F(FormsTest, AModalFormRefusesToOpenWhileVisible) {
  NewForm("Main");
  TForm* dialog = NewForm("Dialog");
  dialog->Show();
  try {
    dialog->ShowModal();
    ADD_FAILURE() << "a visible form went modal";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot make a visible window modal");
  }
}

// A form whose window cannot be made, or whose showing fails.
class FaultyForm : public TForm {
 public:
  using TForm::TForm;
  enum class Fault { window, showing } fault = Fault::window;
  void SetVisible(bool visible) override {
    if (visible && fault == Fault::showing) throw EInvalidOperation("Cannot show");
    TForm::SetVisible(visible);
  }

 protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE && fault == Fault::window) return -1;
    return TForm::WndProc(message, wParam, lParam);
  }
};

TEST_F(FormsTest, AModalFormThatFailsToOpenLeavesTheProgramAsItWas) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  ShowAndWait(notes);
  for (const auto fault : {FaultyForm::Fault::window, FaultyForm::Fault::showing}) {
    SCOPED_TRACE(fault == FaultyForm::Fault::window ? "window" : "showing");
    FaultyForm* dialog = nullptr;
    Application->CreateForm(dialog);
    dialog->fault = fault;
    EXPECT_THROW(dialog->ShowModal(), Exception);
    EXPECT_FALSE(dialog->Modal());
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(Application->FocusedForm(), notes) << "the focused form is the one before";
    EXPECT_TRUE(IsWindowEnabled(notes->Handle()));
    EXPECT_EQ(Application->ModalWindow(), nullptr) << "no modal box is counted as open";
  }
}

TEST_F(FormsTest, AnErrorInAModalFormsCloseQueryIsShownAndRefusesThatClose) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  TForm* dialog = NewForm("Dialog");
  ShowAndWait(notes);
  int asked = 0;
  dialog->OnCloseQuery = [&](TObject*, bool&) {
    if (++asked == 1) throw EInvalidOperation("Not yet");
  };
  // The answerer closes the form once; after the refused close this closes it again.
  TTimer closer(nullptr);
  closer.SetInterval(50);
  closer.OnTimer = [&](TObject*) {
    if (asked >= 1 && dialog->Modal()) dialog->Close();
  };
  DialogAnswerer answerer(IDOK);
  int result = mrNone;
  EXPECT_NO_THROW(result = dialog->ShowModal());
  EXPECT_EQ(result, mrCancel);
  EXPECT_GE(asked, 2) << "the first close was refused by its error";
  bool errorShown = false;
  for (const auto& box : answerer.Seen()) errorShown |= box.text == "Not yet.";
  EXPECT_TRUE(errorShown) << "the error is shown in the standard box";
  EXPECT_FALSE(dialog->Modal());
  EXPECT_TRUE(IsWindowEnabled(notes->Handle()));
}

TEST_F(FormsTest, AQuitDuringAModalFormEndsItAndReachesTheLoopOutside) {
  NewForm("Main");
  TForm* dialog = NewForm("Dialog");
  TTimer quitter(nullptr);
  quitter.SetInterval(20);
  quitter.OnTimer = [&](TObject*) {
    quitter.SetEnabled(false);
    PostQuitMessage(7);
  };
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(dialog->Modal());
  MSG quit{};
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the quit is posted again";
  EXPECT_EQ(quit.wParam, 7u) << "with its code";
}

TEST_F(FormsTest, ErrorBoxTextGetsAFullStopAfterCharactersAboveThePoint) {
  const std::pair<std::string, std::string> cases[] = {
      {"Cannot open file scrivlo.svl", "Cannot open file scrivlo.svl."},
      {"Couldn't resolve hostname ", "Couldn't resolve hostname "},
      {"Invalid data type for 'FSize'", "Invalid data type for 'FSize'"},
      {"Done.", "Done."},
      {"ends in a digit 5", "ends in a digit 5."},
      {"slash/", "slash/."},
      {"minus-", "minus-"},
      {"", ""},
      {"accent \xE9", "accent \xE9."},
  };
  for (const auto& [message, shown] : cases)
    EXPECT_EQ(TApplication::ErrorBoxText(message), shown) << message;
}

TEST_F(FormsTest, ClosingTheMainFormEndsTheLoopAndOtherFormsHide) {
  TForm* main = NewForm("Main");
  TForm* notes = NewForm("Notes");
  EXPECT_EQ(Application->MainForm(), main);
  int closes = 0;
  notes->OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    EXPECT_EQ(action, TCloseAction::caHide);
  };
  ShowAndWait(notes);
  SendMessageA(notes->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(notes->Visible());

  // A refused close changes nothing.
  notes->OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
  ShowAndWait(notes);
  notes->Close();
  EXPECT_TRUE(notes->Visible());
  EXPECT_EQ(closes, 1);

  // WM_CLOSE to the application's window closes the main form: the loop is told to end.
  SendMessageA(Application->Handle(), WM_CLOSE, 0, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FormsTest, AskedToEndTheSessionEveryFormAnswersYesWithoutClosing) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  int queries = 0, closes = 0;
  notes->OnCloseQuery = [&](TObject*, bool&) { ++queries; };
  notes->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  ShowAndWait(notes);
  EXPECT_EQ(SendMessageA(notes->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(notes->Visible());

  // A failing close query still says yes, and shows no box that would hold up the
  // end: neither for an error it raises nor for one it hands to the application.
  DialogAnswerer answerer(IDOK);
  notes->OnCloseQuery = [&](TObject*, bool&) { throw EInvalidOperation("query failed"); };
  EXPECT_EQ(SendMessageA(notes->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  notes->OnCloseQuery = [&](TObject*, bool&) {
    Guarded([] { throw EInvalidOperation("placement failed"); });
  };
  EXPECT_EQ(SendMessageA(notes->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  PumpMessages();
  EXPECT_TRUE(answerer.Seen().empty());

  // Once the query is over, errors are shown again (the end may have been called off).
  Guarded([] { throw EInvalidOperation("shown"); });
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].text, "shown.");
}

// Windows ends the session: the program's last step runs, then it halts at once. The
// forms are destroyed newest first (no close handler runs), the finalisers run, and
// the process ends. Errors on the way show no box: the helper would wait on it.
HelperMode endSession("--end-session", [](int, char** argv) -> int {
  const std::string logFile = argv[2];
  auto note = [&](const std::string& line) {
    WriteFileBytes(logFile, ReadFileBytes(logFile) + line + "\n");
  };
  TApplication app;
  for (const char* name : {"Main", "Notes"}) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetName(name);
    form->OnDestroy = [note, form](TObject*) {
      note("destroyed " + form->Name());
      throw EInvalidOperation("destruction failed");
    };
    form->OnClose = [note](TObject*, TCloseAction&) { note("closed"); };
  }
  Application->OnEndSession = [note](TObject*) {
    note("session ends");
    throw EInvalidOperation("last step failed");
  };
  Application->AddFinalizer([note] { note("finalized"); });
  PostMessageA(Application->Handle(), WM_ENDSESSION, TRUE, 0);
  Application->Run();
  note("returned from the loop");
  return 3;
});

TEST_F(FormsTest, TheEndOfTheSessionHaltsTheProgramWithoutABox) {
  TemporaryCurrentDirectory dir;
  WriteFileBytes("log.txt", "");
  EXPECT_EQ(RunHelperProcess("--end-session", "log.txt", 15000), 0);
  EXPECT_EQ(ReadFileBytes("log.txt"), "session ends\ndestroyed Notes\ndestroyed Main\nfinalized\n");
}

TEST_F(FormsTest, FormsAreOwnedByTheApplicationWindow) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  ShowAndWait(notes);
  EXPECT_EQ(GetWindow(notes->Handle(), GW_OWNER), Application->Handle());
  EXPECT_EQ(GetWindowLongA(notes->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  char title[64] = "";
  GetWindowTextA(Application->Handle(), title, sizeof title);
  EXPECT_STREQ(title, "Forms Test");
}

TEST_F(FormsTest, ErrorsInCreationAreShownAndCreationGoesOn) {
  struct Failing : TForm {
    explicit Failing(TComponent* owner) : TForm(owner) {
      OnCreate = [](TObject*) { throw EInvalidOperation("creation failed"); };
    }
  };
  DialogAnswerer answerer(IDOK);
  Failing* form = nullptr;
  Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].text, "creation failed.");
  EXPECT_EQ(Application->MainForm(), form);
}

TEST_F(FormsTest, MenuShortcutsClickTheirItemsWhileTheFormHasTheFocus) {
  NewForm("Main");
  TForm* notes = NewForm("Notes");
  auto* menu = new TMainMenu(notes);
  auto* top = new TMenuItem(notes);
  top->SetCaption("&Insert");
  menu->Items().Add(top);
  std::vector<std::string> clicks;
  auto add = [&](const char* caption, TShortCut key) {
    auto* item = new TMenuItem(notes);
    item->SetCaption(caption);
    item->SetShortCut(key);
    item->OnClick = [&clicks, item](TObject* sender) {
      EXPECT_EQ(sender, item);
      clicks.push_back(item->Caption());
    };
    top->Add(item);
    return item;
  };
  add("&Time/Date", ShortCut(VK_F5, 0));
  add("&Line Separator", ShortCut(VK_F6, 0));
  TMenuItem* dated = add("&Date Separator", ShortCut(VK_F6, scCtrl));
  notes->SetMenu(menu);
  ShowAndWait(notes);

  EXPECT_TRUE(menu->IsShortCut(VK_F6, scCtrl));
  EXPECT_TRUE(menu->IsShortCut(VK_F6, 0));
  EXPECT_FALSE(menu->IsShortCut(VK_F6, scShift));
  dated->SetEnabled(false);
  EXPECT_FALSE(menu->IsShortCut(VK_F6, scCtrl)) << "a disabled item takes no shortcut";
  EXPECT_EQ(clicks, (std::vector<std::string>{"&Date Separator", "&Line Separator"}));

  // Through the program's message dispatch, as a key press arrives.
  MSG msg{notes->Handle(), WM_KEYDOWN, VK_F5, 0, 0, {}};
  Application->HandleMessage(msg);
  EXPECT_EQ(clicks.back(), "&Time/Date");

  // The menu bar shows the shortcut and the check mark.
  char text[64] = "";
  GetMenuStringA(top->Handle(), 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Time/Date\tF5");
  GetMenuStringA(top->Handle(), 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Date Separator\tCtrl+F6");
  dated->SetChecked(true);
  EXPECT_TRUE(GetMenuState(top->Handle(), 2, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(top->Handle(), 2, MF_BYPOSITION) & MF_GRAYED);

  // A command from the menu bar reaches the item.
  SendMessageA(notes->Handle(), WM_COMMAND, MAKEWPARAM(top->Items(1)->Command(), 0), 0);
  EXPECT_EQ(clicks.back(), "&Line Separator");
}

// Enter as the keyboard gives it, to the window that has the focus.
void PressEnter() {
  INPUT keys[2] = {};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_RETURN;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
}

bool DrawnAsDefault(TButton* button) {
  return (GetWindowLongA(button->Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

TEST_F(FormsTest, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  NewForm("Main");
  TForm* dialog = NewForm("Dialog");
  std::vector<std::string> clicks;
  auto button = [&](const char* caption, int left, int order) {
    auto* b = new TButton(dialog);
    b->SetParent(dialog);
    b->SetCaption(caption);
    b->SetBounds(left, 60, 60, 25);
    b->SetTabOrder(order);
    b->OnClick = [&clicks, caption](TObject*) { clicks.push_back(caption); };
    return b;
  };
  auto* edit = new TEdit(dialog);
  edit->SetParent(dialog);
  edit->SetBounds(8, 8, 100, 21);
  edit->SetTabOrder(0);
  TButton* send = button("Send", 8, 1);
  send->SetDefault(true);
  TButton* other = button("Other", 80, 2);
  auto* memo = new TMemo(dialog);
  memo->SetParent(dialog);
  memo->SetBounds(120, 8, 70, 40);
  memo->SetTabOrder(3);
  dialog->Show();
  ASSERT_TRUE(PumpUntil([dialog] { return GetForegroundWindow() == dialog->Handle(); }));

  const struct {
    TWinControl* focus;
    const char* pressed;  // nullptr: Enter stays in the control
    TButton* drawnAsDefault;
  } cases[] = {
      {edit, "Send", send},
      {send, "Send", send},
      {other, "Other", other},
      {memo, nullptr, send},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pressed ? c.pressed : "memo");
    clicks.clear();
    c.focus->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == c.focus->Handle(); }));
    EXPECT_TRUE(DrawnAsDefault(c.drawnAsDefault)) << "drawn as the button Enter presses";
    for (TButton* b : {send, other}) {
      if (b != c.drawnAsDefault) {
        EXPECT_FALSE(DrawnAsDefault(b)) << b->Caption();
      }
    }
    PressEnter();
    // Through the program's own dispatch, which gives the dialog keys to the form.
    const auto dispatch = [] { Application->ProcessMessages(); };
    if (c.pressed) {
      EXPECT_TRUE(PumpUntil([&] { return !clicks.empty(); }, 5000, dispatch));
      EXPECT_EQ(clicks, std::vector<std::string>{c.pressed});
    } else {
      EXPECT_TRUE(PumpUntil([&] { return memo->Text() == "\r\n"; }, 5000, dispatch))
          << "the memo takes Enter as a line break";
      EXPECT_TRUE(clicks.empty());
    }
  }

  // Without a default button, Enter outside the buttons is left to the control.
  send->SetDefault(false);
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit->Handle(); }));
  clicks.clear();
  EXPECT_FALSE(dialog->DialogKey(VK_RETURN, false));
  EXPECT_TRUE(clicks.empty());
}

TEST_F(FormsTest, TimerTicksOnlyWhileEnabled) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  EXPECT_TRUE(timer.Enabled());
  timer.SetInterval(20);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  timer.SetEnabled(false);
  const int stopped = ticks;
  timer.Timer();
  EXPECT_EQ(ticks, stopped) << "a switched-off timer runs no handler";
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks > stopped; }));
}

// Counts what reaches one window (its paints and the texts set), in front of its own
// procedure.
struct PaintCounter {
  static inline WNDPROC previous = nullptr;
  static inline int paints = 0;
  static inline int texts = 0;
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) ++paints;
    if (message == SB_SETTEXTA || message == SB_SETTEXTW) ++texts;
    return CallWindowProcW(previous, window, message, wParam, lParam);
  }
};

// Each key typed sets the status panels: a text that stays as it was costs the bar
// nothing (no message, no repaint); one that changes is the bar's at once and shows a
// moment later, after the paint of what changed, not before it.
TEST_F(FormsTest, StatusPanelsReachTheBarOnlyWhenTheirTextChanges) {
  TForm* form = NewForm("Status");
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  for (int width : {100, 80, 50}) bar->AddPanel(width);
  ShowAndWait(form);
  const HWND handle = bar->Handle();
  PaintCounter::previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintCounter::Proc)));
  char text[32] = "";
  const struct {
    int panel;
    const char* text;
    bool shows;
  } steps[] = {{0, "Chars: 1", true}, {0, "Chars: 1", false}, {1, "", false},
               {1, "Modified", true}, {1, "Modified", false}, {0, "Chars: 2", true}};
  for (const auto& step : steps) {
    UpdateWindow(handle);
    PumpMessages();
    const int paints = PaintCounter::paints, texts = PaintCounter::texts;
    bar->Panel(step.panel).SetText(step.text);
    UpdateWindow(handle);
    EXPECT_EQ(PaintCounter::paints, paints) << "painted before the rest: " << step.text;
    EXPECT_EQ(PaintCounter::texts > texts, step.shows) << step.panel << " " << step.text;
    SendMessageA(handle, SB_GETTEXTA, static_cast<WPARAM>(step.panel),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, step.text);
    if (step.shows) {
      EXPECT_TRUE(PumpUntil([&] { return PaintCounter::paints > paints; })) << step.text;
    } else {
      PumpMessages();
      UpdateWindow(handle);
      EXPECT_EQ(PaintCounter::paints, paints) << step.panel << " " << step.text;
    }
  }
  SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintCounter::previous));
}

// Text beyond any code page reaches every kind of window whole and comes back as it
// went: captions, edits before and after their window exists, the memo's text, lines
// and selection, menu items and status panels.
TEST_F(FormsTest, TextBeyondTheCodePageReachesTheWindowsWhole) {
  const std::string texts[] = {"\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC",
                               "p\xCE\xA9\xE6\x97\xA5\xF0\x9F\x98\x80q", "plain"};
  const auto windowText = [](HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
  };
  TForm* form = NewForm("Wide");
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetText(texts[0]);  // before its window
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  bar->AddPanel(100);
  auto* menu = new TMainMenu(form);
  TMenuItem* item = AddMenuItem(form, menu->Items(), "Item", "x");
  form->SetMenu(menu);
  ShowAndWait(form);
  EXPECT_EQ(windowText(edit->Handle()), texts[0]);
  for (const std::string& text : texts) {
    form->SetCaption(text);
    EXPECT_EQ(windowText(form->Handle()), text);
    edit->SetText(text);
    EXPECT_EQ(edit->Text(), text);
    EXPECT_EQ(windowText(edit->Handle()), text);
    label->SetCaption(text);
    EXPECT_EQ(windowText(label->Handle()), text);
    memo->SetLines({text, text});
    EXPECT_EQ(memo->Text(), text + "\r\n" + text);
    EXPECT_EQ(memo->WideText(), Widen(text + "\r\n" + text));
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{text, text}));
    EXPECT_EQ(memo->GetTextLen(), static_cast<int>(Widen(text).size()) * 2 + 2);
    memo->Perform(EM_SETSEL, 0, -1);
    memo->SetSelText(text);
    EXPECT_EQ(memo->Text(), text);
    item->SetCaption(text);
    wchar_t shown[64] = L"";
    GetMenuStringW(menu->Handle(), 0, shown, 64, MF_BYPOSITION);
    EXPECT_EQ(Narrow(shown), text);
    bar->Panel(0).SetText(text);
    std::wstring panel(64, L'\0');
    panel.resize(LOWORD(
        SendMessageW(bar->Handle(), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(panel.data()))));
    EXPECT_EQ(Narrow(panel), text);
  }
}

// A window moved to a screen of other pixels per inch (Windows sends WM_DPICHANGED with
// the new value and a suggested rectangle): the controls placed and sized for it from
// the 96-per-inch layout, their fonts made for it, the status panels widened, the window
// where Windows suggests; and back again, everything exactly as it was.
TEST_F(FormsTest, AMoveToAnotherPixelsPerInchLaysTheFormOutAnewForIt) {
  TForm* form = NewForm("Scaled");
  form->SetClientSize(360, 177);
  form->Font().SetName("MS Sans Serif");
  form->Font().SetSize(8);
  auto* label = Place(form, new TLabel(form), "label", 8, 112, 65, 13);
  label->Font().Assign(form->Font());
  label->SetCaption("SMTP-Server:");
  auto* edit = Place(form, new TEdit(form), "edit", 80, 108, 269, 21);
  edit->Font().Assign(form->Font());
  auto* bar = Place(form, new TStatusBar(form), "bar", 0, 158, 360, 19);
  for (int width : {100, 80, 50}) bar->AddPanel(width);
  ShowAndWait(form);
  const int start = WindowDpi(form->Handle());
  ASSERT_EQ(start, SystemDpi());

  const auto placed = [form](TWinControl* control) {
    RECT r;
    GetWindowRect(control->Handle(), &r);
    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const auto fontHeight = [](TWinControl* control) {
    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control->Handle(), WM_GETFONT, 0, 0)),
               sizeof lf, &lf);
    return lf.lfHeight;
  };
  const auto edges = [bar] {
    int parts[3] = {};
    SendMessageA(bar->Handle(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    return std::vector<int>(parts, parts + 2);
  };
  const RECT editBefore = placed(edit);
  const RECT labelBefore = placed(label);
  const std::vector<int> edgesBefore = edges();
  RECT windowBefore;
  GetWindowRect(form->Handle(), &windowBefore);

  int lossy = 0;  // measured widths that scaling there and back would change
  for (int dpi : {144, 168, 120, start}) {
    SCOPED_TRACE(dpi);
    RECT suggested{100, 80, 100 + ScaleToDpi(380, dpi), 80 + ScaleToDpi(220, dpi)};
    if (dpi == start) suggested = windowBefore;
    SendMessageA(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT window;
    GetWindowRect(form->Handle(), &window);
    EXPECT_TRUE(EqualRect(&window, &suggested)) << "the window where Windows suggests";
    EXPECT_EQ(form->Dpi(), dpi);
    const RECT e = placed(edit);
    EXPECT_EQ(e.left, ScaleToDpi(80, dpi));
    EXPECT_EQ(e.top, ScaleToDpi(108, dpi));
    EXPECT_EQ(e.right - e.left, ScaleToDpi(269, dpi));
    EXPECT_EQ(e.bottom - e.top, ScaleToDpi(21, dpi));
    EXPECT_EQ(fontHeight(edit), -MulDiv(8, dpi, 72));
    EXPECT_EQ(fontHeight(label), -MulDiv(8, dpi, 72));
    const RECT l = placed(label);
    EXPECT_EQ(l.left, ScaleToDpi(8, dpi));
    EXPECT_LE(l.right, e.left) << "the label ends before its field";
    // Placed again with its own 96-per-inch values (as the about box centres its labels),
    // a label keeps the width that its text was measured in, also where that width and
    // its 96-per-inch value do not scale back to each other.
    for (const char* caption : {"From:", "Subject:", "Password:", "All rights reserved.", ""}) {
      label->SetCaption(*caption ? caption : "SMTP-Server:");
      const RECT measured = placed(label);
      const int width = measured.right - measured.left;
      lossy += ScaleToDpi(ScaleFromDpi(width, dpi), dpi) != width;
      label->SetBounds(label->Left(), label->Top(), label->Width(), label->Height());
      const RECT again = placed(label);
      EXPECT_EQ(again.right - again.left, width) << caption;
    }
    EXPECT_EQ(edges(), (std::vector<int>{ScaleToDpi(100, dpi), ScaleToDpi(180, dpi)}));
    RECT client, barRect = placed(bar);
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(barRect.bottom, client.bottom) << "the bar stays along the bottom";
  }
  EXPECT_GT(lossy, 0) << "no width among the captions tries the kept measure";
  const RECT editAfter = placed(edit), labelAfter = placed(label);
  EXPECT_TRUE(EqualRect(&editAfter, &editBefore));
  EXPECT_TRUE(EqualRect(&labelAfter, &labelBefore));
  EXPECT_EQ(edges(), edgesBefore);
}

// The WM_SIZE and WM_WINDOWPOSCHANGED messages that one window gets.
HWND sizeWatched = nullptr;
int sizesSeen = 0;
LRESULT CALLBACK CountSizes(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->hwnd == sizeWatched &&
      (message->message == WM_SIZE || message->message == WM_WINDOWPOSCHANGED))
    ++sizesSeen;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A form being destroyed leaves its controls as they are: taking its menu bar off
// resizes it, and a memo sized again would lay its whole text out again for nothing.
TEST_F(FormsTest, AFormBeingDestroyedDoesNotResizeItsControls) {
  TForm* form = NewForm("sized");
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  memo->SetAlign(TAlign::alClient);
  auto* menu = new TMainMenu(form);
  AddMenuItem(form, menu->Items(), "Item", "x");
  form->SetMenu(menu);
  ShowAndWait(form);
  sizeWatched = memo->Handle();
  sizesSeen = 0;
  UniqueHook hook(SetWindowsHookExW(WH_CALLWNDPROC, CountSizes, nullptr, GetCurrentThreadId()));
  ASSERT_TRUE(hook);
  SetWindowPos(form->Handle(), nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_GT(sizesSeen, 0) << "the memo follows its form while the form lives";
  sizesSeen = 0;
  TComponent::Free(form);
  hook.reset();
  EXPECT_EQ(sizesSeen, 0);
}

}  // namespace
