#include "smtpmain.h"

#include "CodePage.h"
#include "Cursors.h"
#include "SignIn.h"
#include "SubmissionText.h"

TFormMail* FormMail = nullptr;

namespace {

// The passwords of this run, for every opening of the dialog.
TSignInMemory& Passwords() {
  static TSignInMemory passwords;
  return passwords;
}

}  // namespace

TFormMail::TFormMail(TComponent* owner) : TForm(owner) {
  SetName("FormMail");
  SetCaption("E. Mail Notes");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetClientSize(360, 177);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);

  auto label = [this](const char* name, int top, int width, const char* caption) {
    TLabel* l = Place(this, new TLabel(this), name, 8, top, width, 13);
    l->SetCaption(caption);
    return l;
  };
  lbl_from = label("lbl_from", 12, 26, "From:");
  lbl_to = label("lbl_to", 36, 16, "To:");
  lbl_subject = label("lbl_subject", 60, 39, "Subject:");
  lbl_host = label("lbl_host", 100, 67, "SMTP-Server:");

  auto edit = [this](const char* name, int top, int tabOrder) {
    TEdit* e = Place(this, new TEdit(this), name, 80, top, 269, 21);
    e->SetTabOrder(tabOrder);
    return e;
  };
  edt_from = edit("edt_from", 8, 0);
  edt_to = edit("edt_to", 32, 1);
  edt_subject = edit("edt_subject", 56, 2);
  edt_host = edit("edt_host", 96, 4);

  mem_text = Place(this, new TMemo(this), "mem_text", 84, 164, 225, 145);
  mem_text->SetTabOrder(3);
  mem_text->SetVisible(false);
  mem_text->SetScrollBars(false);

  btn_go = Place(this, new TButton(this), "btn_go", 292, 124, 57, 25);
  btn_go->SetCaption("Send");
  btn_go->SetDefault(true);
  btn_go->SetTabOrder(5);
  btn_go->OnClick = [this](TObject* s) { btn_goClick(s); };

  StatusBar1 = Place(this, new TStatusBar(this), "StatusBar1", 0, 158, 360, 19);
  StatusBar1->SetSimplePanel(true);
  StatusBar1->SetSizeGrip(false);

  SMTP = new T_SMTP(this);
  SMTP->SetName("SMTP");
  Mail = new T_Mail(this);
  Mail->SetName("Mail");
  Mail->SetSMTP(SMTP);
}

void TFormMail::btn_goClick(TObject*) {
  StatusBar1->SetSimpleText("Sending Notes...");
  // The whole notes pass through the hidden memo, however long they are.
  mem_text->SetMaxLength(0);
  mem_text->SetLines(NotesMemo ? NotesMemo->Lines() : std::vector<std::string>{});
  // The mail's texts are in the ANSI code page, the windows' in UTF-8.
  Mail->SetFrom(AnsiFromUtf8(edt_from->Text()));
  TStringList recipients;
  recipients.Add(AnsiFromUtf8(edt_to->Text()));
  Mail->SetRecipients(&recipients);
  TStringList body;
  for (const std::string& line : mem_text->Lines()) body.Add(AnsiFromUtf8(line));
  Mail->SetBody(&body);
  Mail->SetSubject(AnsiFromUtf8(edt_subject->Text()));
  // A port in the field picks the dialogue; a field without one leaves the port alone,
  // unless an earlier field had set it.
  const std::string field = AnsiFromUtf8(edt_host->Text());
  const TServerField server = ParseServerField(field);
  const bool portGiven = field.find(':') != std::string::npos;
  Mail->SMTP()->SetHostname(server.Host);
  if (portGiven || portFromField_) Mail->SMTP()->SetPort(server.Port);
  portFromField_ = portGiven;
  Passwords().Owner = this;
  Mail->SMTP()->SignIn = &Passwords();
  try {
    // The program takes no input until the server has answered.
    const TWaitCursor sending;
    Mail->Execute();
  } catch (const ESignInCancelled& cancelled) {
    StatusBar1->SetSimpleText(cancelled.Message());
    return;
  }
  StatusBar1->SetSimpleText("Done");
  Close();
}
