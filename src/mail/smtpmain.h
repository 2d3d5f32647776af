// The mail dialog: From, To, Subject and SMTP-Server, and Send, which mails the notes
// as the notes window shows them.
#pragma once

#include "ComCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "tcpip.h"

class TFormMail : public TForm {
 public:
  explicit TFormMail(TComponent* owner);
  ~TFormMail() override;

  TLabel *lbl_from, *lbl_to, *lbl_subject, *lbl_host;
  TEdit *edt_from, *edt_to, *edt_subject, *edt_host;
  TMemo* mem_text;  // never visible: rewraps the notes' lines at its own width
  TButton* btn_go;
  TStatusBar* StatusBar1;
  T_SMTP* SMTP;
  T_Mail* Mail;

  void btn_goClick(TObject* sender);

  // Where the notes come from: the notes window's memo.
  TMemo* NotesMemo = nullptr;

 private:
  bool portFromField_ = false;  // the last send took its port from the server field
};

extern TFormMail* FormMail;

// The global never outlives its form.
inline TFormMail::~TFormMail() {
  if (FormMail == this) FormMail = nullptr;
}
