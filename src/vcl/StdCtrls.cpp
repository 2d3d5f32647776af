#include "StdCtrls.h"

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {}

void TMemo::FillCreateParams(CreateParams& params) {
  params.className = "EDIT";
  params.style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  params.exStyle |= WS_EX_CLIENTEDGE;
}

std::string TMemo::Text() {
  std::string text(static_cast<std::size_t>(GetTextLen()), '\0');
  const int got = GetWindowTextA(Handle(), text.data(), static_cast<int>(text.size() + 1));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

int TMemo::GetTextLen() { return static_cast<int>(Perform(WM_GETTEXTLENGTH)); }

bool TMemo::ReplaceText(const std::string& text) {
  replacingText_ = true;
  const LRESULT taken = Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  replacingText_ = false;
  if (taken == FALSE) return false;
  // What a whole new text means, whatever the control did on its own.
  Perform(EM_SETSEL, 0, 0);
  Perform(EM_SCROLLCARET);
  Perform(EM_EMPTYUNDOBUFFER);
  SetModified(false);
  return true;
}

bool TMemo::Modified() { return Perform(EM_GETMODIFY) != 0; }

void TMemo::SetModified(bool modified) { Perform(EM_SETMODIFY, modified ? TRUE : FALSE); }

void TMemo::SetMaxLength(int length) { Perform(EM_LIMITTEXT, static_cast<WPARAM>(length)); }

void TMemo::Change() {
  if (OnChange) OnChange(this);
}

void TMemo::CommandNotify(WORD code) {
  if (code == EN_CHANGE && !replacingText_) Change();
}
