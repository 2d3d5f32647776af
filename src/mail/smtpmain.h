// The mail dialog: From, To, Subject and SMTP-Server, and Send, which mails the notes
// as the notes window shows them. The send runs on a worker thread beside the windows;
// the dialog stays modal, and its close box and Esc stop a running send.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

  // True from Send until the send has ended and its outcome is shown.
  bool Sending() const { return sending_; }
  // Stops a running send: the connection is closed at once and nothing more is sent.
  void StopSend();
  // For the program's end: stops a running send and waits until it has ended (the
  // session's end is held off meanwhile, with a reason).
  void StopBeforeEnd();

  // The body's lines as Send makes them: the notes memo's display lines, wrapped again
  // at the hidden memo's width; in UTF-8. `goOn` is asked now and then whether to go
  // on (it raises to stop).
  void PrepareBody(
      TStrings& body, const std::function<void()>& goOn = [] {});

 protected:
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  class SignInFromWindow;
  bool ComputeNotesLines(HWND memo, const std::u16string& notes, int lineCount,
                         std::vector<std::u16string_view>& shown,
                         const std::function<void()>& goOn);
  void SendEnded();
  void FinishSend();

  bool portFromField_ = false;  // the last send took its port from the server field
  bool sending_ = false;
  std::thread worker_;
  std::atomic<bool> workerDone_{true};
  std::exception_ptr outcome_;  // what the worker's send raised, read after it ended
  HCURSOR cursorBefore_ = nullptr;
  TTraceProc trace_;  // the trace's listener, called on this thread during a send
  SignInFromWindow* signIn_ = nullptr;
};

extern TFormMail* FormMail;
