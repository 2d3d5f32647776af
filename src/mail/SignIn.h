// The sign-in to a submission server: the small modal dialog that asks for the
// password, and the passwords of this run, held in memory only.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Forms.h"
#include "StdCtrls.h"
#include "Submission.h"

class TFormSignIn : public TForm {
 public:
  TFormSignIn(TComponent* owner, const std::string& host);

  TLabel *lbl_user, *lbl_password;
  TEdit *edt_user, *edt_password;
  TButton *btn_ok, *btn_cancel;
};

// The sign-in dialog while it is open.
extern TFormSignIn* FormSignIn;

// Asks once per run for each host and user; a refused password is forgotten. The
// passwords never leave memory and are wiped when forgotten and at the end.
class TSignInMemory : public TSignInSource {
 public:
  TSignInMemory() = default;
  TSignInMemory(const TSignInMemory&) = delete;
  TSignInMemory& operator=(const TSignInMemory&) = delete;
  ~TSignInMemory() override;

  bool Ask(const std::string& host, std::string& user, std::string& password) override;
  void Refused(const std::string& host, const std::string& user) override;

  // The owner of the dialog.
  TComponent* Owner = nullptr;

 private:
  using Key = std::pair<std::string, std::string>;  // host (in lower case), user
  static Key KeyOf(const std::string& host, const std::string& user);
  void Forget(std::map<Key, std::string>::iterator entry);
  std::map<Key, std::string> passwords_;
};
