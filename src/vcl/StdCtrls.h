// Standard controls: the multi-line memo.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"


// A word-wrapping multi-line EDIT control with a vertical scroll bar.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);

  // The whole text, CR LF between lines; soft breaks of the word wrap are not in it.
  std::string Text();
  // The text length as the control reports it (WM_GETTEXTLENGTH).
  int GetTextLen();
  // Gives the control a whole new text (up to its first zero byte). This moves the
  // caret to the start, empties the undo step and clears the modified flag; it runs
  // no change notification. False when the control has no room for the text.
  bool ReplaceText(const std::string& text);

  bool Modified();
  void SetModified(bool modified);
  // The most text the user may enter; 0 raises it to the control's maximum.
  void SetMaxLength(int length);
  // The vertical scroll bar (on by default), before the window exists.
  void SetScrollBars(bool vertical) { scrollBars_ = vertical; }

  // The display lines after the word wrap, as the control reports them (EM_GETLINE);
  // a last empty line is not reported.
  std::vector<std::string> Lines();
  // Makes the lines the memo's text, each ending a paragraph.
  void SetLines(const std::vector<std::string>& lines);

  // The change notification, after the user or a paste changed the text.
  TNotifyEvent OnChange;
  void Change();

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CommandNotify(WORD code) override;

 private:
  bool replacingText_ = false;
  bool scrollBars_ = true;
};

// A one-line edit box.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner) : TWinControl(owner) {}
  std::string Text();
  void SetText(const std::string& text);

 protected:
  void FillCreateParams(CreateParams& params) override;

 private:
  std::string text_;  // until the window exists
};

// A line of text beside other controls.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

 protected:
  void FillCreateParams(CreateParams& params) override;
  LRESULT CtlColor(HDC dc) override;

 private:
  std::string caption_;
};

// A push button; the form's default button is pressed by Enter in any of its controls
// (except a memo that takes Enter itself).
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner) : TWinControl(owner) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Default() const { return default_; }
  void SetDefault(bool isDefault) { default_ = isDefault; }
  TNotifyEvent OnClick;
  void Click();

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CommandNotify(WORD code) override;

 private:
  std::string caption_;
  bool default_ = false;
};
