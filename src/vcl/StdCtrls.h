// Standard controls: the multi-line memo.
#pragma once

#include <functional>
#include <string>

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

  // The change notification, after the user or a paste changed the text.
  TNotifyEvent OnChange;
  void Change();

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CommandNotify(WORD code) override;

 private:
  bool replacingText_ = false;
};
