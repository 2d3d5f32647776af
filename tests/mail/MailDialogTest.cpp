// The mail dialog with the notes window, sending to a real SMTP server on port 25.
#include <gtest/gtest.h>

// The control library's header needs the platform's types first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <atomic>
#include <cstdint>
#include <functional>
#include <sstream>
#include <thread>

#include "Application.h"
#include "MailFixtures.h"
#include "ScriptedServer.h"
#include "SignIn.h"
#include "SimpleStatusPart.h"
#include "SmtpStore.h"
#include "Startup.h"
#include "Unit2.h"
#include "Utf.h"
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

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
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
  // in its own loop); the send runs beside the window.
  void StartSend() {
    FormMail->NotesMemo = Form2->Memo1;
    if (!FormMail->Visible()) FormMail->Show();
    SendMessageA(FormMail->btn_go->Handle(), BM_CLICK, 0, 0);
  }
  // The same, and this thread's messages handled until the send has ended.
  void PressSend() {
    StartSend();
    EXPECT_TRUE(PumpUntil([] { return !FormMail->Sending(); }, 120000)) << "the send never ended";
  }
  // Aims the dialog's SMTP component at a scripted server on 127.0.0.1.
  void FillForScripted(const ScriptedServer& server) {
    Fill("me@example.test", "you@example.test", "s", server.Host());
    FormMail->SMTP->SetPort(server.Port());
  }
  // The body as the dialog made it before: the notes memo's lines, one query a line,
  // into the hidden memo, and its lines read back one by one.
  std::vector<std::string> BodyTheSlowWay() {
    FormMail->mem_text->SetMaxLength(0);
    FormMail->mem_text->SetLines(Form2->Memo1->Lines());
    std::vector<std::string> lines = FormMail->mem_text->Lines();
    FormMail->mem_text->SetLines({});
    return lines;
  }
  // Send, refused with one error box showing `shown`: the dialog stays, and its status
  // bar says so.
  void ExpectNotSent(const std::string& shown) {
    DialogAnswerer answerer(IDOK);
    PressSend();
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, shown);
    EXPECT_TRUE(FormMail->Visible());
    EXPECT_EQ(Status(), "Not sent.");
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
  EXPECT_EQ(body, BodyTheSlowWay()) << "the body is the hidden memo's display lines";
  EXPECT_GT(body.size(), Form2->Memo1->Lines().size())
      << "lines wider than the hidden memo are broken again";
  EXPECT_EQ(body.front(), "Short line");
  EXPECT_FALSE(body.back().empty()) << "notes ending with a line break give no empty last line";
  std::string joined;
  for (const auto& line : body) joined += line + " ";
  EXPECT_EQ(Words(joined), Words(notes)) << "no word is lost or moved";
}

// 4 MiB of notes as people keep them (paragraphs that wrap, long lines, numbers and
// punctuation, empty lines) reach the server whole, as both memos show them.
TEST_F(MailDialogTest, FourMebibytesOfNotesArriveAsBothMemosShowThem) {
  const char* vocabulary[] = {
      "invoice",   "Berlin",          "draft", "no!",     "(urgent)",  "tomorrow", "0171-5550123",
      "12:30",     "www.example.org", "Bob's", "budget,", "answered;", "-",        "report:",
      "password?", "Tuesday",         "the",   "to"};
  std::string notes;
  std::uint32_t seed = 20261225;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  while (notes.size() < 4u << 20) {
    const std::uint32_t words = next(9) == 0 ? 100 + next(200) : next(60);
    for (std::uint32_t w = 0; w < words; ++w)
      notes += std::string(w ? " " : "") + vocabulary[next(18)];
    notes += next(7) == 0 ? "\r\n\r\n" : "\r\n";
  }
  ShowNotes(notes);
  const int before = DialogServer().StoredCount();
  Fill("me@example.test", "you@example.test", "big notes", SCRIVLO_DIALOG_SMTP_HOST);
  DialogAnswerer answerer(IDOK);
  PressSend();
  EXPECT_TRUE(answerer.Seen().empty()) << (answerer.Seen().empty() ? "" : answerer.Seen()[0].text);
  EXPECT_EQ(Status(), "Done");
  const std::vector<std::string> body = BodyLines(Sent(before).raw);
  TStringList shown;
  FormMail->PrepareBody(shown);
  ASSERT_EQ(body.size(), static_cast<std::size_t>(shown.Count()));
  for (std::size_t i = 0; i < body.size(); ++i)
    ASSERT_EQ(body[i], shown[static_cast<int>(i)]) << "line " << i;
  const auto paragraphs = static_cast<std::size_t>(std::count(notes.begin(), notes.end(), '\n'));
  EXPECT_GT(body.size(), 2 * paragraphs) << "the paragraphs wrap";
  std::string joined;
  for (const auto& line : body) joined += line + " ";
  EXPECT_EQ(Words(joined), Words(notes)) << "no word is lost or moved";
}

// Without a sender's address or a recipient nothing can be sent: said at once, and the
// dialog stays with its fields.
TEST_F(MailDialogTest, AFromWithoutAnAddressOrAnEmptyToIsRefusedAndTheDialogStays) {
  ShowNotes("notes");
  const int before = DialogServer().StoredCount();
  const struct {
    const char* from;
    const char* to;
    const char* shown;
  } cases[] = {
      {"", "you@example.test", "The From field is empty; nothing was sent."},
      {"Me Myself", "you@example.test", "The From field holds no mail address; nothing was sent."},
      {"me@example.test", "", "The To field is empty; nothing was sent."},
      {"me@example.test", "   ", "The To field is empty; nothing was sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.to);
    Fill(c.from, c.to, "s", SCRIVLO_DIALOG_SMTP_HOST);
    ExpectNotSent(c.shown);
    EXPECT_EQ(FormMail->edt_from->Text(), c.from);
    EXPECT_EQ(FormMail->edt_to->Text(), c.to);
  }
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
      {"you@example.test", "127.0.0.3", "Could not connect to 127.0.0.3:25.", true},
      {"you", SCRIVLO_DIALOG_SMTP_HOST, "", false},  // no address: the server refuses DATA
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
    // The status bar says how the send ended.
    EXPECT_EQ(Status(), "Not sent.");
    EXPECT_EQ(FormMail->edt_to->Text(), c.to);
    EXPECT_EQ(FormMail->edt_host->Text(), c.host);
  }
  EXPECT_EQ(DialogServer().StoredCount(), before);

  // Corrected, the next Send (Enter in an edit presses it) delivers one clean message.
  Fill("me@example.test", "you@example.test", "again", SCRIVLO_DIALOG_SMTP_HOST);
  FormMail->edt_host->SetFocus();
  MSG enter{FormMail->edt_host->Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  Application->HandleMessage(enter);
  EXPECT_TRUE(PumpUntil([] { return !FormMail->Sending(); }, 60000));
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
       NoAnswer("127.0.0.1") + ".",
       kShortTimeoutMs},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.script.push_back(Server::AwaitClose());
    Server server(c.script);
    FillForScripted(server);
    SetReceiveTimeout(*FormMail->SMTP, c.timeoutMs);
    ExpectNotSent(c.shown);
    // The send's end closed its connection.
    EXPECT_FALSE(FormMail->SMTP->IsOpen());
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
    // The send waits for the reply to HELO while the server looks.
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
    // Afterwards the cursor is the one of the window under it again.
    EXPECT_NE(GlobalCursor(), wait);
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
    if (box != FormMail->Handle()) return;
    SendMessageA(FormMail->btn_go->Handle(), BM_CLICK, 0, 0);
    // The send runs beside the dialog, whose loop goes on meanwhile.
    PumpUntil([] { return !FormMail->Sending(); }, 60000);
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

// The body's lines are those the notes memo and then the hidden memo show, however the
// notes are cut into blocks on the way.
TEST_F(MailDialogTest, TheBodyIsTheDisplayLinesOfBothMemosAsBefore) {
  std::string words;
  for (std::size_t i = 0; i < 3000; ++i)
    words += (i % 7 == 0 ? "\t" : " ") + std::string(1 + i % 13, static_cast<char>('a' + i % 26));
  const std::string longWord(700, 'w');
  const struct {
    const char* what;
    std::string notes;
  } cases[] = {
      {"nothing", ""},
      {"one line", "one line"},
      {"a final line break and empty lines", "a\r\n\r\n\r\nb\r\n\r\n"},
      {"a paragraph of many words and tabs", words},
      {"a word wider than both memos", "x " + longWord + " y"},
      {"CJK without spaces, beside Latin words",
       [] {
         std::string cjk;
         for (int i = 0; i < 300; ++i) cjk += i % 50 == 49 ? " word " : "\xE6\x97\xA5\xE8\xAA\x9E";
         return "\xE6\x9C\xAC " + cjk + "\r\n\r\n" + cjk;
       }()},
      {"prose of every paragraph length, with punctuation, spaces and other scripts",
       [] {
         const char* vocabulary[] = {"Call",
                                     "Anna",
                                     "about",
                                     "the",
                                     "insurance,",
                                     "(due",
                                     "12.50)",
                                     "renew",
                                     "AVAWAY",
                                     "To",
                                     "caf\xC3\xA9",
                                     "\xCE\xA9\xCE\xBC",
                                     "\xD0\xB4\xD0\xB0",
                                     "well-known",
                                     "x",
                                     "\"quoted\"",
                                     "permit;",
                                     "Friday!"};
         std::string notes;
         for (std::size_t p = 0; p < 90; ++p) {
           for (std::size_t w = 0; w < p * 3 % 61; ++w)
             notes += std::string(w % 11 == 10 ? "   " : " ") + vocabulary[(p * 7 + w * 5) % 18];
           notes += p % 17 == 16 ? " " + std::string(90, 'z') + "\r\n" : "\r\n";
         }
         return notes + "x";
       }()},
      {"many paragraphs, over several blocks",
       [&] {
         std::string notes;
         for (std::size_t i = 0; i < 60; ++i) notes += words.substr(0, 200 + 37 * i) + "\r\n";
         return notes + "\r\n" + longWord;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShowNotes("");
    SetWindowTextW(Form2->Memo1->Handle(), Widen(c.notes).c_str());
    FormMail->NotesMemo = Form2->Memo1;
    TStringList prepared;
    FormMail->PrepareBody(prepared);
    std::vector<std::string> lines;
    for (int i = 0; i < prepared.Count(); ++i) lines.push_back(prepared[i]);
    EXPECT_EQ(lines, BodyTheSlowWay());
  }
}

// Preparing the body reads the notes memo and leaves it as the user left it: its text,
// modified flag, undo, selection and first line shown.
TEST_F(MailDialogTest, PreparingTheBodyLeavesTheNotesMemoAsItWas) {
  std::string notes;
  for (int i = 0; i < 400; ++i) notes += "word" + std::to_string(i) + (i % 60 == 59 ? "\r\n" : " ");
  ShowNotes("");
  const HWND memo = Form2->Memo1->Handle();
  for (const bool modified : {true, false}) {
    SCOPED_TRACE(modified ? "modified" : "not modified");
    SetWindowTextW(memo, Widen(notes).c_str());
    SendMessageW(memo, EM_SETSEL, 3, 3);
    SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"typed"));
    const std::wstring text = TextOf(memo);
    SendMessageW(memo, EM_SETMODIFY, modified, 0);
    SendMessageW(memo, EM_SETSEL, 40, 95);
    SendMessageW(memo, EM_LINESCROLL, 0, 4);
    const LRESULT firstShown = SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(firstShown, 0) << "the memo scrolls";

    FormMail->NotesMemo = Form2->Memo1;
    TStringList prepared;
    FormMail->PrepareBody(prepared);
    EXPECT_GT(prepared.Count(), 0);
    EXPECT_EQ(TextOf(memo), text);
    EXPECT_EQ(SendMessageW(memo, EM_GETMODIFY, 0, 0) != 0, modified);
    DWORD selStart = 0, selEnd = 0;
    SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                 reinterpret_cast<LPARAM>(&selEnd));
    EXPECT_EQ(selStart, 40u);
    EXPECT_EQ(selEnd, 95u);
    EXPECT_EQ(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), firstShown);
    ASSERT_TRUE(SendMessageW(memo, EM_CANUNDO, 0, 0));
    SendMessageW(memo, EM_UNDO, 0, 0);
    EXPECT_EQ(TextOf(memo), Widen(notes)) << "the undo takes back what was typed";
  }
}

// Another thread asks the program's windows, every 50 ms, to answer a message within 2 s:
// whether they kept taking messages all the while.
class AnswerProbe {
 public:
  explicit AnswerProbe(std::vector<HWND> windows)
      : windows_(std::move(windows)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] {
      do {
        for (HWND window : windows_) {
          DWORD_PTR result = 0;
          ++asked_;
          if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result))
            ++unanswered_;
        }
      } while (WaitForSingleObject(stop_, 50) == WAIT_TIMEOUT);
      finished_ = true;
    });
  }
  ~AnswerProbe() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    SetEvent(stop_);
    // The probe's last question may be waiting for this thread: it is answered meanwhile.
    PumpUntil([&] { return finished_.load(); }, 10000);
    thread_.join();
    CloseHandle(stop_);
  }
  int Asked() const { return asked_; }
  int Unanswered() const { return unanswered_; }

 private:
  std::vector<HWND> windows_;
  HANDLE stop_;
  std::atomic<int> asked_{0}, unanswered_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

std::string Field(const ScriptedServer& server) {
  return server.Host() + ":" + std::to_string(server.Port());
}

// Each fault of a server, with the windows answering throughout: the bound's text (or
// the stop's), nothing more sent, the fields kept; then the next Send works.
TEST_F(MailDialogTest, EveryFaultEndsWithTheWindowsAnsweringAndTheNextSendWorks) {
  // More notes than the connection's buffers hold (the server's is small), for the
  // server that stops reading; a few lines for the others.
  std::string big;
  while (big.size() < 3u << 20) big += "a line of the notes that the mail carries along\r\n";
  const std::string few = "notes\r\nof a few\r\nlines";
  ShowNotes(few);
  constexpr int kBoundMs = 1500;
  const std::string host = SCRIVLO_DIALOG_SMTP_HOST;
  enum Stop { kNone, kEscape, kCloseBox };
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Server>(Hold&)> server;
    std::string shown;  // the error box's text; empty: a stop, no box
    Stop stop = kNone;
    bool bigNotes = false;
    bool shortReply = false;  // the reply's wait is the one that runs out
  };
  std::unique_ptr<UnansweredPort> unanswered;
  const Case cases[] = {
      {"a silent greeting",
       [](Hold&) {
         return std::make_unique<Server>(std::vector<Server::Step>{Server::AwaitClose()});
       },
       NoAnswer("127.0.0.1", kBoundMs) + ".", kNone, false, true},
      {"a server that stops reading after DATA",
       [](Hold& hold) {
         return std::make_unique<Server>(
             Join(Server::SmtpUpToData(1, "354 go\r\n"), {hold.Step(), Server::HangUp()}), 1,
             "127.0.0.1", 0, 4096);
       },
       "The mail server 127.0.0.1 took nothing more of the message for " +
           std::to_string(kBoundMs) + " milliseconds.",
       kNone, true},
      {"a TLS handshake that stalls",
       [&](Hold&) {
         return std::make_unique<Server>(std::vector<Server::Step>{Server::AwaitClose()}, 1, host,
                                         465);
       },
       NoAnswer(host, kBoundMs) + "."},
      {"plaintext after the answer to STARTTLS",
       [&](Hold&) {
         return std::make_unique<Server>(
             std::vector<Server::Step>{Server::Say("220 hi\r\n"), Server::Hear(),
                                       Server::Say("250-hi\r\n250 STARTTLS\r\n"), Server::Hear(),
                                       Server::Say("220 Ready\r\n250 injected\r\n"),
                                       Server::AwaitClose()},
             1, host, 587);
       },
       "The mail server " + host + " sent more after its answer to STARTTLS; nothing was sent."},
      {"a reply held back, stopped with Esc",
       [](Hold& hold) {
         return std::make_unique<Server>(std::vector<Server::Step>{
             Server::Say("220 hi\r\n"), Server::Hear(), hold.Step(), Server::AwaitClose()});
       },
       "", kEscape},
      {"a reply held back, stopped with the close box",
       [](Hold& hold) {
         return std::make_unique<Server>(std::vector<Server::Step>{
             Server::Say("220 hi\r\n"), Server::Hear(), hold.Step(), Server::AwaitClose()});
       },
       "", kCloseBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hold hold;
    std::unique_ptr<Server> server;
    try {
      server = c.server(hold);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "no scripted server: " << e.what();
      continue;
    }
    Form2->Memo1->SetMaxLength(0);
    SetWindowTextA(Form2->Memo1->Handle(), (c.bigNotes ? big : few).c_str());
    ASSERT_EQ(Form2->Memo1->GetTextLen(), static_cast<int>((c.bigNotes ? big : few).size()));
    Fill("me@example.test", "you@example.test", c.what, Field(*server));
    // Only the wait that the case runs out is short: a loaded machine may delay the
    // scripted server's other replies.
    SetReceiveTimeout(*FormMail->SMTP, c.shortReply ? kBoundMs : T_TcpIp::kReceiveTimeoutMs);
    SetBounds(*FormMail->SMTP, kBoundMs, kBoundMs, kBoundMs);
    DialogAnswerer answerer(IDOK);
    AnswerProbe probe({Form2->Handle(), FormMail->Handle()});
    StartSend();
    EXPECT_FALSE(IsWindowEnabled(FormMail->btn_go->Handle())) << "Send is disabled meanwhile";
    if (c.stop != kNone) {
      ASSERT_TRUE(PumpUntil([&] { return hold.Reached(0); }, 30000));
      if (c.stop == kEscape) {
        MSG escape{FormMail->edt_from->Handle(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
        Application->HandleMessage(escape);
      } else {
        PostMessageW(FormMail->Handle(), WM_CLOSE, 0, 0);
      }
    }
    EXPECT_TRUE(PumpUntil([] { return !FormMail->Sending(); }, 60000));
    probe.Stop();
    hold.release.set_value();
    EXPECT_GT(probe.Asked(), 0);
    EXPECT_EQ(probe.Unanswered(), 0) << "a window stopped answering";
    if (c.shown.empty()) {
      EXPECT_TRUE(answerer.Seen().empty());
      EXPECT_EQ(Status(), "Sending was stopped; nothing more was sent.");
      EXPECT_EQ(server->Heard(), std::vector<std::string>{"HELO " + LocalHostName()});
    } else {
      ASSERT_EQ(answerer.Seen().size(), 1u);
      EXPECT_EQ(answerer.Seen()[0].text, c.shown)
          << "the server heard " << testing::PrintToString(server->Heard());
    }
    EXPECT_FALSE(FormMail->SMTP->IsOpen()) << "the connection ended with the send";
    if (c.stop != kNone) {
      EXPECT_TRUE(server->ClientClosed());
    }
    EXPECT_TRUE(FormMail->Visible());
    EXPECT_TRUE(IsWindowEnabled(FormMail->btn_go->Handle()));
    EXPECT_EQ(FormMail->edt_subject->Text(), c.what);
    EXPECT_EQ(FormMail->edt_host->Text(), Field(*server));
  }
  // The next Send delivers the notes.
  const int before = DialogServer().StoredCount();
  Fill("me@example.test", "you@example.test", "after the faults", SCRIVLO_DIALOG_SMTP_HOST ":25");
  SetReceiveTimeout(*FormMail->SMTP, T_TcpIp::kReceiveTimeoutMs);
  DialogAnswerer answerer(IDOK);
  PressSend();
  EXPECT_TRUE(answerer.Seen().empty()) << (answerer.Seen().empty() ? "" : answerer.Seen()[0].text);
  EXPECT_FALSE(FormMail->Visible());
  // The body as the memos show it.
  TStringList shown;
  FormMail->PrepareBody(shown);
  const std::vector<std::string> body = BodyLines(Sent(before).raw);
  ASSERT_EQ(body.size(), static_cast<std::size_t>(shown.Count()));
  for (std::size_t i = 0; i < body.size(); ++i)
    ASSERT_EQ(body[i], shown[static_cast<int>(i)]) << "line " << i;
}

// The end of the session during a send stops it first, then ends as before.
TEST_F(MailDialogTest, TheEndOfTheSessionStopsARunningSendFirst) {
  ShowNotes("notes");
  Hold hold;
  Server server({Server::Say("220 hi\r\n"), Server::Hear(), hold.Step(), Server::AwaitClose()});
  Fill("me@example.test", "you@example.test", "s", Field(server));
  StartSend();
  ASSERT_TRUE(PumpUntil([&] { return hold.Reached(0); }, 30000));
  ASSERT_TRUE(Application->OnEndSession);
  Application->OnEndSession(Application);
  EXPECT_FALSE(FormMail->Sending());
  hold.release.set_value();
  EXPECT_TRUE(server.ClientClosed());
  EXPECT_EQ(server.Heard(), std::vector<std::string>{"HELO " + LocalHostName()});
}

// Notes beyond ASCII arrive as the email package, strict, gives them back.
TEST_F(MailDialogTest, UnicodeNotesArriveAsTyped) {
  const std::u16string notes =
      u"caf\u00e9 \u03a9 \u65e5\u672c\u8a9e \U0001F600\r\n.\r\nGr\u00fc\u00dfe = \u2713 ";
  ShowNotes("");
  SendMessageW(Form2->Memo1->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(notes.c_str()));
  const int before = DialogServer().StoredCount();
  Fill("me@example.test", "you@example.test", "s", SCRIVLO_DIALOG_SMTP_HOST);
  SetWindowTextW(FormMail->edt_subject->Handle(), L"Notizen \u2013 \u65e5\u672c");
  DialogAnswerer answerer(IDOK);
  PressSend();
  EXPECT_TRUE(answerer.Seen().empty()) << (answerer.Seen().empty() ? "" : answerer.Seen()[0].text);
  const StoredMessage message = Sent(before);
  EXPECT_EQ(message.parsed.rfind("defects: 0\n", 0), 0u) << message.parsed;
  EXPECT_NE(message.parsed.find("\nSubject: Notizen \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC\n"),
            std::string::npos)
      << message.parsed;
  const std::string body = message.parsed.substr(message.parsed.find("\n\n") + 2);
  EXPECT_EQ(body,
            "caf\xC3\xA9 \xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
            "\xF0\x9F\x98\x80\r\n.\r\nGr\xC3\xBC\xC3\x9F"
            "e = \xE2\x9C\x93 \r\n");
}

// The sign-in box: Esc cancels it as Cancel does; the password typed (beyond ASCII,
// kept in UTF-8) is known for the host in any case of its name.
TEST_F(MailDialogTest, TheSignInTakesEscAsCancelAndKnowsTheHostInAnyCase) {
  TSignInMemory memory;
  memory.Owner = FormMail;
  std::string user = "me@example.test", password;
  {
    bool cancelledByEsc = false;
    DialogAnswerer answerer(IDOK);
    answerer.SetPreparation([&](HWND box) {
      if (!FormSignIn || box != FormSignIn->Handle()) return;
      FormSignIn->edt_password->SetFocus();
      MSG escape{FormSignIn->edt_password->Handle(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
      Application->HandleMessage(escape);
      cancelledByEsc = FormSignIn->ModalResult() == mrCancel;
    });
    EXPECT_FALSE(memory.Ask("Mail.Example.Test", user, password));
    EXPECT_TRUE(cancelledByEsc);
    EXPECT_EQ(answerer.Seen().size(), 1u);
  }
  {
    DialogAnswerer answerer(IDOK);
    answerer.SetPreparation([](HWND box) {
      if (!FormSignIn || box != FormSignIn->Handle()) return;
      SetWindowTextW(FormSignIn->edt_password->Handle(), L"p\u00e4ssw\u00f6rd");
      SendMessageW(FormSignIn->btn_ok->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(memory.Ask("Mail.Example.Test", user, password));
    EXPECT_EQ(password, "p\xC3\xA4ssw\xC3\xB6rd");
    std::string again;
    EXPECT_TRUE(memory.Ask("mail.example.TEST", user, again));
    EXPECT_EQ(again, password);
    EXPECT_EQ(answerer.Seen().size(), 1u) << "asked once for the host in either case";
  }
  // A refusal forgets it, in any case of the name too.
  memory.Refused("MAIL.example.test", user);
  DialogAnswerer answerer(IDOK);
  std::string asked;
  EXPECT_FALSE(memory.Ask("mail.example.test", user, asked));
  EXPECT_EQ(answerer.Seen().size(), 1u);
}

}  // namespace
