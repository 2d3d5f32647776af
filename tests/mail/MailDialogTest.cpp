// The mail dialog with the notes window, sending to a real SMTP server on port 25.
#include <gtest/gtest.h>

// The control library's header needs the platform's types first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <functional>
#include <sstream>

#include "Application.h"
#include "MailFixtures.h"
#include "ScriptedServer.h"
#include "SimpleStatusPart.h"
#include "SmtpStore.h"
#include "Startup.h"
#include "Unit2.h"
#include "WinTestSupport.h"
#include "smtpmain.h"

namespace {

const SmtpStore& DialogServer() {
  static const SmtpStore store(SCRIVLO_SMTP25_STATE);
  return store;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The body lines of a stored message: after the blank line that ends the header.
std::vector<std::string> BodyLines(const std::string& raw) {
  std::vector<std::string> lines;
  const std::size_t start = raw.find("\r\n\r\n");
  if (start == std::string::npos) return lines;
  std::string body = raw.substr(start + 4);
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t end = body.find("\r\n", at);
    lines.push_back(body.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

class MailDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = DialogServer().Unavailable();
    if (!why.empty())
      GTEST_SKIP() << "no SMTP server on port 25 of " SCRIVLO_DIALOG_SMTP_HOST ": " << why;
    DeleteKeyTree("Software\\Tavrin Corp.");
    app_ = std::make_unique<TApplication>();
    StartProgram(*app_, {.trayHost = false});
  }
  void TearDown() override {
    app_.reset();
    DeleteKeyTree("Software\\Tavrin Corp.");
  }
  void ShowNotes(const std::string& notes) {
    WriteFileBytes("scrivlo.svl", notes);
    Form2->Show();
    ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
  }
  void Fill(const std::string& from, const std::string& to, const std::string& subject,
            const std::string& host) {
    FormMail->edt_from->SetText(from);
    FormMail->edt_to->SetText(to);
    FormMail->edt_subject->SetText(subject);
    FormMail->edt_host->SetText(host);
  }
  // Send as the user presses it, with the dialog open (not modally: the test goes on
  // in its own loop).
  void PressSend() {
    FormMail->NotesMemo = Form2->Memo1;
    if (!FormMail->Visible()) FormMail->Show();
    SendMessageA(FormMail->btn_go->Handle(), BM_CLICK, 0, 0);
  }
  // Aims the dialog's SMTP component at a scripted server on 127.0.0.1.
  void FillForScripted(const ScriptedServer& server) {
    Fill("me@example.test", "you@example.test", "s", server.Host());
    TcpIpTestDoor::SetPort(*FormMail->SMTP, server.Port());
  }
  // The status bar's one simple text, read where the control keeps it.
  std::string Status() {
    const HWND bar = FormMail->StatusBar1->Handle();
    if (!SendMessageA(bar, SB_ISSIMPLE, 0, 0)) return "(the status bar is not in simple mode)";
    char text[256] = "";
    SendMessageA(bar, SB_GETTEXTA, SimpleStatusPart(), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // The message the server stored last, after a send that should have added one.
  StoredMessage Sent(int before) {
    StoredMessage message;
    EXPECT_EQ(DialogServer().StoredCount(), before + 1);
    EXPECT_TRUE(DialogServer().Stored(before + 1, message));
    return message;
  }

  TemporaryCurrentDirectory dir_;
  std::unique_ptr<TApplication> app_;
};

TEST_F(MailDialogTest, TheNotesArriveAsTheWindowsShowThemRewrappedAtTheHiddenMemo) {
  std::string paragraph;
  for (int i = 0; i < 40; ++i) paragraph += "word" + std::to_string(i) + " ";
  paragraph += "end";
  const std::string notes = "Short line\r\n" + paragraph + "\r\n";
  ShowNotes(notes);
  ASSERT_GT(Form2->Memo1->Lines().size(), 2u) << "the paragraph wraps in the notes window";
  const int before = DialogServer().StoredCount();
  Fill("me@example.test", "you@example.test", "The notes", SCRIVLO_DIALOG_SMTP_HOST);
  DialogAnswerer answerer(IDOK);
  PressSend();
  EXPECT_TRUE(answerer.Seen().empty()) << (answerer.Seen().empty() ? "" : answerer.Seen()[0].text);
  EXPECT_EQ(Status(), "Done");
  EXPECT_FALSE(FormMail->Visible()) << "a successful send closes the dialog";

  const StoredMessage message = Sent(before);
  EXPECT_NE(message.envelope.find("MAIL FROM:me@example.test"), std::string::npos)
      << message.envelope;
  EXPECT_NE(message.envelope.find("RCPT TO:you@example.test"), std::string::npos)
      << message.envelope;
  EXPECT_NE(message.raw.find("\r\nSubject: The notes\r\n"), std::string::npos);
  EXPECT_NE(message.raw.find("\r\nTo: you@example.test\r\n"), std::string::npos);
  const auto body = BodyLines(message.raw);
  const auto rewrapped = FormMail->mem_text->Lines();
  EXPECT_EQ(body, rewrapped) << "the body is the hidden memo's display lines";
  EXPECT_GT(body.size(), Form2->Memo1->Lines().size())
      << "lines wider than the hidden memo are broken again";
  EXPECT_EQ(body.front(), "Short line");
  EXPECT_FALSE(body.back().empty()) << "notes ending with a line break give no empty last line";
  std::string joined;
  for (const auto& line : body) joined += line + " ";
  EXPECT_EQ(Words(joined), Words(notes)) << "no word is lost or moved";
}

TEST_F(MailDialogTest, AnEmptyFromSendsNothingAndCloses) {
  ShowNotes("notes");
  const int before = DialogServer().StoredCount();
  Fill("", "you@example.test", "s", SCRIVLO_DIALOG_SMTP_HOST);
  DialogAnswerer answerer(IDOK);
  PressSend();
  EXPECT_TRUE(answerer.Seen().empty());
  EXPECT_EQ(Status(), "Done");
  EXPECT_FALSE(FormMail->Visible());
  EXPECT_EQ(DialogServer().StoredCount(), before);
}

TEST_F(MailDialogTest, FailuresAreShownAndTheDialogStaysOpenWithItsFields) {
  ShowNotes("notes");
  struct Case {
    const char* to;
    const char* host;
    const char* shown;  // a prefix of the error box's text for server replies
    bool exact;
  };
  const Case cases[] = {
      {"you@example.test", "", "Couldn't resolve hostname ", true},
      {"you@example.test", "127.0.0.3", "Error creating socket.", true},
      {"", SCRIVLO_DIALOG_SMTP_HOST, "", false},  // no recipient: the server refuses DATA
  };
  const int before = DialogServer().StoredCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("to \"") + c.to + "\", host \"" + c.host + "\"");
    Fill("me@example.test", c.to, "s", c.host);
    DialogAnswerer answerer(IDOK);
    PressSend();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Scrivlo 4.0");
    if (c.exact)
      EXPECT_EQ(answerer.Seen()[0].text, c.shown);
    else
      EXPECT_FALSE(answerer.Seen()[0].text.empty());
    EXPECT_TRUE(FormMail->Visible());
    EXPECT_EQ(Status(), "Sending Notes...");
    EXPECT_EQ(FormMail->edt_to->Text(), c.to);
    EXPECT_EQ(FormMail->edt_host->Text(), c.host);
  }
  EXPECT_EQ(DialogServer().StoredCount(), before);

  // Corrected, the next Send (Enter in an edit presses it) delivers one clean message.
  Fill("me@example.test", "you@example.test", "again", SCRIVLO_DIALOG_SMTP_HOST);
  FormMail->edt_host->SetFocus();
  MSG enter{FormMail->edt_host->Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  Application->HandleMessage(enter);
  EXPECT_FALSE(FormMail->Visible());
  const StoredMessage message = Sent(before);
  EXPECT_NE(message.raw.find("\r\nSubject: again\r\n"), std::string::npos);
  EXPECT_EQ(BodyLines(message.raw), std::vector<std::string>{"notes"});
}

struct ModalProbe {
  static inline bool notesDisabled, secondRefused, probed;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (probed || !FormMail->Visible()) return;
    probed = true;
    notesDisabled = !IsWindowEnabled(Form2->Handle());
    try {
      Form2->EMailNotes1Click(nullptr);
    } catch (const EInvalidOperation& e) {
      secondRefused = e.Message() == "Cannot make a visible window modal";
    }
    PostMessageA(FormMail->Handle(), WM_CLOSE, 0, 0);
  }
};

TEST_F(MailDialogTest, TheDialogRunsModallyFromTheNotesWindowAndKeepsItsTexts) {
  ShowNotes("notes");
  EXPECT_EQ(FormMail->Caption(), "E. Mail Notes");
  EXPECT_EQ(FormMail->ClientWidth(), 360);
  EXPECT_EQ(FormMail->ClientHeight(), 177);
  FormMail->edt_subject->SetText("typed before");
  // While the dialog is open (a thread timer runs inside its modal loop): the notes
  // window takes no input, and opening the dialog again is refused; then the title
  // bar's close button ends it.
  ModalProbe::notesDisabled = ModalProbe::secondRefused = ModalProbe::probed = false;
  {
    const UniqueTimer timer = StartTimer(nullptr, 0, 30, &ModalProbe::Tick);
    Form2->EMailNotes1->Click();
  }
  EXPECT_TRUE(ModalProbe::notesDisabled);
  EXPECT_TRUE(ModalProbe::secondRefused);
  EXPECT_FALSE(FormMail->Visible());
  EXPECT_TRUE(IsWindowEnabled(Form2->Handle()));
  EXPECT_EQ(FormMail->edt_subject->Text(), "typed before");
}

using Server = ScriptedServer;

std::vector<Server::Step> Join(std::vector<Server::Step> a, const std::vector<Server::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

HCURSOR GlobalCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

TEST_F(MailDialogTest, OddRepliesAreShownReadablyAndTheDialogStaysOpen) {
  ShowNotes("notes");
  std::string longText(5000, ' ');
  for (std::size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::vector<Server::Step> script;
    std::string shown;
    int timeoutMs = T_TcpIp::kReceiveTimeoutMs;
  } cases[] = {
      // A 2xx instead of "start mail input": the message was never sent.
      {"DATA answered 250", Server::SmtpUpToData(1, "250 2.0.0 nothing to do here\r\n"),
       "2.0.0 nothing to do here."},
      {"a refusal of 5,000 characters",
       {Server::Say("220 hi\r\n"), Server::Hear(), Server::Say("554 " + longText + "\r\n")},
       longText.substr(0, 1000) + "."},
      {"a greeting that never ends",
       {Server::Trickle("220-still here\r\n", 40, kShortTimeoutMs / 3)},
       "'' is not a valid integer value.",
       kShortTimeoutMs},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.script.push_back(Server::AwaitClose());
    Server server(c.script);
    FillForScripted(server);
    TcpIpTestDoor::SetReceiveTimeout(*FormMail->SMTP, c.timeoutMs);
    DialogAnswerer answerer(IDOK);
    PressSend();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, c.shown);
    EXPECT_TRUE(FormMail->Visible());
    EXPECT_EQ(Status(), "Sending Notes...");
    // The next Send would close this connection; the server waits for its close.
    FormMail->SMTP->Disconnect();
  }
}

TEST_F(MailDialogTest, TheWaitCursorShowsWhileTheServerIsAwaitedAndGoesAfterwards) {
  ShowNotes("notes");
  const HCURSOR wait = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
  const HCURSOR before = GlobalCursor();
  ASSERT_NE(before, wait);
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "sent");
    HCURSOR during = nullptr;
    // The program's thread is blocked on the reply to HELO while the server looks.
    Server server(Join(
        {Server::Say("220 hi\r\n"), Server::Hear(), Server::Do([&] { during = GlobalCursor(); })},
        refused ? std::vector<Server::Step>{Server::Say("554 no\r\n")}
                : Join({Server::Say("250 hello\r\n"), Server::Hear(), Server::Say("250 ok\r\n"),
                        Server::Hear(), Server::Say("250 ok\r\n"), Server::Hear(),
                        Server::Say("354 go\r\n"), Server::HearData()},
                       {Server::Say("250 queued\r\n")})));
    FillForScripted(server);
    DialogAnswerer answerer(IDOK);
    PressSend();
    EXPECT_TRUE(server.Completed());
    EXPECT_EQ(during, wait);
    EXPECT_EQ(GlobalCursor(), before);
    EXPECT_EQ(answerer.Seen().size(), refused ? 1u : 0u);
    EXPECT_EQ(FormMail->Visible(), refused);
    FormMail->SMTP->Disconnect();
  }
}

// The notes window's "E. Mail Notes" as the tray menu runs it, at the edge where a menu
// command's errors are shown; when the dialog opens, Send is pressed in it (and the
// dialog closed if it stays open). The boxes and dialogs seen on the way.
std::vector<DialogAnswerer::Box> MailFromTheMenu() {
  DialogAnswerer answerer(IDOK);
  answerer.SetPreparation([](HWND box) {
    if (box == FormMail->Handle()) SendMessageA(FormMail->btn_go->Handle(), BM_CLICK, 0, 0);
  });
  Guarded([] { Form2->EMailNotes1->Click(); });
  PumpMessages();  // the answerer's close of a dialog that closed itself
  return answerer.Seen();
}

TEST_F(MailDialogTest, MailBeforeTheFirstShowingCarriesTheNotesFileAndAfterItTheMemo) {
  const std::string notes = "first line of the notes\r\nsecond line\r\n";
  WriteFileBytes("scrivlo.svl", notes);
  ASSERT_FALSE(Form2->Visible());
  const int before = DialogServer().StoredCount();
  Fill("me@example.test", "you@example.test", "before showing", SCRIVLO_DIALOG_SMTP_HOST);
  std::vector<DialogAnswerer::Box> seen = MailFromTheMenu();
  ASSERT_EQ(seen.size(), 1u) << (seen.empty() ? "" : seen.back().text);
  EXPECT_EQ(seen[0].caption, "E. Mail Notes");
  EXPECT_EQ(Status(), "Done");
  EXPECT_EQ(BodyLines(Sent(before).raw),
            (std::vector<std::string>{"first line of the notes", "second line"}));
  EXPECT_EQ(ReadFileBytes("scrivlo.svl"), notes) << "nothing is saved around the mail";

  // Once the window was shown, the memo is the notes: a file changed since is not read.
  ShowNotes("shown in the window");
  Form2->Hide();
  WriteFileBytes("scrivlo.svl", "changed on disk");
  FormMail->edt_subject->SetText("after showing");
  seen = MailFromTheMenu();
  ASSERT_EQ(seen.size(), 1u) << (seen.empty() ? "" : seen.back().text);
  EXPECT_EQ(BodyLines(Sent(before + 1).raw), std::vector<std::string>{"shown in the window"});
  EXPECT_EQ(ReadFileBytes("scrivlo.svl"), "changed on disk");
}

TEST_F(MailDialogTest, ANotesFileThatCannotBeReadBeforeTheFirstShowingStopsTheMail) {
  WriteFileBytes("scrivlo.svl", "held notes");
  FileHeldByOtherProcess holder("scrivlo.svl");
  const std::vector<DialogAnswerer::Box> seen = MailFromTheMenu();
  ASSERT_EQ(seen.size(), 1u) << "the dialog opened";
  EXPECT_EQ(seen[0].text, "Cannot open file scrivlo.svl.");
  EXPECT_EQ(Form2->Memo1->Text(), "");
}

}  // namespace
