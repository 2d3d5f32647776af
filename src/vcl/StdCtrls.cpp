#include "StdCtrls.h"

#include <algorithm>

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {}

void TMemo::FillCreateParams(CreateParams& params) {
  params.className = "EDIT";
  params.style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | (scrollBars_ ? WS_VSCROLL : 0);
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

std::vector<std::string> TMemo::Lines() {
  std::vector<std::string> lines;
  const int count = static_cast<int>(Perform(EM_GETLINECOUNT));
  for (int i = 0; i < count; ++i) {
    const int start = static_cast<int>(Perform(EM_LINEINDEX, static_cast<WPARAM>(i)));
    const int length = static_cast<int>(Perform(EM_LINELENGTH, static_cast<WPARAM>(start)));
    std::string line(static_cast<std::size_t>(std::max(length, 1)) + 1, '\0');
    // EM_GETLINE takes the buffer's size in its first word.
    *reinterpret_cast<WORD*>(line.data()) = static_cast<WORD>(std::min<std::size_t>(line.size(), 0xFFFF));
    const int got = static_cast<int>(Perform(EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
    line.resize(static_cast<std::size_t>(std::max(got, 0)));
    lines.push_back(std::move(line));
  }
  // The line after a final line break holds nothing: it is no line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  ReplaceText(text);
}

// ---------------------------------------------------------------------------------

void TEdit::FillCreateParams(CreateParams& params) {
  params.className = "EDIT";
  params.caption = text_;
  params.style |= WS_TABSTOP | ES_AUTOHSCROLL;
  params.exStyle |= WS_EX_CLIENTEDGE;
}

std::string TEdit::Text() {
  if (!HandleAllocated()) return text_;
  std::string text(static_cast<std::size_t>(Perform(WM_GETTEXTLENGTH)), '\0');
  const int got = GetWindowTextA(Handle(), text.data(), static_cast<int>(text.size() + 1));
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

void TEdit::SetText(const std::string& text) {
  text_ = text;
  if (HandleAllocated()) SetWindowTextA(Handle(), text.c_str());
}

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
  SetColor(static_cast<TColor>(clSystemColor | COLOR_BTNFACE));
}

void TLabel::FillCreateParams(CreateParams& params) {
  params.className = "STATIC";
  params.caption = caption_;
  params.style |= SS_LEFT | SS_NOPREFIX;
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextA(Handle(), caption.c_str());
}

LRESULT TLabel::CtlColor(HDC dc) {
  const LRESULT brush = TWinControl::CtlColor(dc);
  SetBkMode(dc, TRANSPARENT);
  return brush;
}

void TButton::FillCreateParams(CreateParams& params) {
  params.className = "BUTTON";
  params.caption = caption_;
  params.style |= WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextA(Handle(), caption.c_str());
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::CommandNotify(WORD code) {
  if (code == BN_CLICKED) Click();
}
