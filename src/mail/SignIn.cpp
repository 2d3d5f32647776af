#include "SignIn.h"

#include <algorithm>

#include "SubmissionText.h"
#include "Utf.h"

TFormSignIn* FormSignIn = nullptr;

namespace {

// An edit box that shows its text masked.
class TPasswordEdit : public TEdit {
 public:
  using TEdit::TEdit;

 protected:
  void FillCreateParams(CreateParams& params) override {
    TEdit::FillCreateParams(params);
    params.style |= ES_PASSWORD;
  }
};

// A field's text read for the password: the wide copy on the way is wiped too.
std::string SecretText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  std::string utf8 = Narrow(text);
  // The wide copy held the same secret.
  volatile wchar_t* chars = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) chars[i] = 0;
  return utf8;
}

}  // namespace

TFormSignIn::TFormSignIn(TComponent* owner, const std::string& host) : TForm(owner) {
  SetName("FormSignIn");
  SetCaption("Sign in to " + host);
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetClientSize(280, 100);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);

  lbl_user = Place(this, new TLabel(this), "lbl_user", 8, 12, 30, 13);
  lbl_user->SetCaption("User:");
  lbl_password = Place(this, new TLabel(this), "lbl_password", 8, 40, 50, 13);
  lbl_password->SetCaption("Password:");
  edt_user = Place(this, new TEdit(this), "edt_user", 72, 8, 200, 21);
  edt_user->SetTabOrder(0);
  edt_password = Place(this, new TPasswordEdit(this), "edt_password", 72, 36, 200, 21);
  edt_password->SetTabOrder(1);

  btn_ok = Place(this, new TButton(this), "btn_ok", 116, 68, 75, 25);
  btn_ok->SetCaption("OK");
  btn_ok->SetDefault(true);
  btn_ok->SetModalResult(mrOk);
  btn_ok->SetTabOrder(2);
  btn_cancel = Place(this, new TButton(this), "btn_cancel", 197, 68, 75, 25);
  btn_cancel->SetCaption("Cancel");
  btn_cancel->SetModalResult(mrCancel);
  btn_cancel->SetCancel(true);
  btn_cancel->SetTabOrder(3);

  // The user is proposed; the password is what is asked for. A focus already in the
  // form when it is activated stays where it is.
  OnShow = [this](TObject*) { edt_password->SetFocus(); };
}

TSignInMemory::~TSignInMemory() {
  while (!passwords_.empty()) Forget(passwords_.begin());
}

void TSignInMemory::Forget(std::map<Key, std::string>::iterator entry) {
  WipeString(entry->second);
  passwords_.erase(entry);
}

TSignInMemory::Key TSignInMemory::KeyOf(const std::string& host, const std::string& user) {
  // Host names are the same in any case.
  std::string folded = host;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return {folded, user};
}

bool TSignInMemory::Ask(const std::string& host, std::string& user, std::string& password) {
  if (const auto known = passwords_.find(KeyOf(host, user)); known != passwords_.end()) {
    password = known->second;
    return true;
  }
  auto* form = new TFormSignIn(Owner, host);
  FormSignIn = form;
  struct Release {
    TFormSignIn* form;
    ~Release() {
      if (FormSignIn == form) FormSignIn = nullptr;
      TComponent::Free(form);
    }
  } release{form};
  form->edt_user->SetText(user);
  const bool signedIn = form->ShowModal() == mrOk;
  std::string typed = SecretText(form->edt_password->Handle());
  // The edit's own copy goes before the dialog does.
  form->edt_password->SetText(std::string(typed.size(), ' '));
  form->edt_password->SetText("");
  if (!signedIn) {
    WipeString(typed);
    return false;
  }
  user = form->edt_user->Text();
  password = typed;
  passwords_[KeyOf(host, user)] = std::move(typed);
  return true;
}

void TSignInMemory::Refused(const std::string& host, const std::string& user) {
  if (const auto known = passwords_.find(KeyOf(host, user)); known != passwords_.end())
    Forget(known);
}
