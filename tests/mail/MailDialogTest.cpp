// The mail dialog with the notes window, sending to a real SMTP server on port 25.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <sstream>

#include "Forms.h"
#include "SmtpStore.h"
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
    if (!why.empty()) GTEST_SKIP() << "no SMTP server on port 25 of " SCRIVLO_DIALOG_SMTP_HOST ": " << why;
    DeleteKeyTree("Software\\Tavrin Corp.");
    app_ = std::make_unique<TApplication>();
    Application->SetTitle("Scrivlo 4.0");
    TForm* main = nullptr;
    Application->CreateForm(main);
    Application->CreateForm(Form2);
    Application->CreateForm(FormMail);
  }
  void TearDown() override {
    app_.reset();
    Form2 = nullptr;
    FormMail = nullptr;
    DeleteKeyTree("Software\\Tavrin Corp.");
  }
  void ShowNotes(const std::string& notes) {
    WriteFileBytes("scrivlo.svl", notes);
    Form2->Show();
    ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(Form2->Handle()) != FALSE; }));
  }
  void Fill(const std::string& from, const std::string& to, const std::string& subject, const std::string& host) {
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
  // The status bar's one simple text (Wine hands it out as part 0).
  std::string Status() {
    char text[256] = "";
    SendMessageA(FormMail->StatusBar1->Handle(), SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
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
  EXPECT_NE(message.envelope.find("MAIL FROM:me@example.test"), std::string::npos) << message.envelope;
  EXPECT_NE(message.envelope.find("RCPT TO:you@example.test"), std::string::npos) << message.envelope;
  EXPECT_NE(message.raw.find("\r\nSubject: The notes\r\n"), std::string::npos);
  EXPECT_NE(message.raw.find("\r\nTo: you@example.test\r\n"), std::string::npos);
  const auto body = BodyLines(message.raw);
  const auto rewrapped = FormMail->mem_text->Lines();
  EXPECT_EQ(body, rewrapped) << "the body is the hidden memo's display lines";
  EXPECT_GT(body.size(), Form2->Memo1->Lines().size()) << "lines wider than the hidden memo are broken again";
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
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, &ModalProbe::Tick);
  Form2->EMailNotes1->Click();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(ModalProbe::notesDisabled);
  EXPECT_TRUE(ModalProbe::secondRefused);
  EXPECT_FALSE(FormMail->Visible());
  EXPECT_TRUE(IsWindowEnabled(Form2->Handle()));
  EXPECT_EQ(FormMail->edt_subject->Text(), "typed before");
}

}  // namespace
