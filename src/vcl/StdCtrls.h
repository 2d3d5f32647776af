// Standard controls: the multi-line memo, labels and push buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "WinCore.h"

// Gives a wide edit control the memo's own word breaking (WordBreak.h), which wraps and
// moves by words as the control's own does without analysing the whole text after
// every change. False, and nothing changed, for an edit control that is not wide.
bool UseOwnWordBreak(HWND edit);

// The whole text of a window, read with the wide messages (from any thread).
std::wstring WideWindowText(HWND window);

// A word-wrapping multi-line EDIT control with a vertical scroll bar.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);

  // The whole text, CR LF between lines; soft breaks of the word wrap are not in it.
  std::string Text();
  // The same as the control holds it, UTF-16: the way for big texts, with no
  // conversion on the way.
  std::wstring WideText();
  // The text length as the control reports it (WM_GETTEXTLENGTH: UTF-16 units).
  int GetTextLen();
  // Gives the control a whole new text (up to its first zero character). This moves
  // the caret to the start, empties the undo step and clears the modified flag; it
  // runs no change notification. False when the control has no room for the text.
  bool ReplaceText(const std::string& text);
  bool ReplaceWideText(const std::wstring& text);
  // The same with UTF-16 text, sent with the wide message (the notes' big path).
  bool ReplaceText(const std::u16string& text);

  bool Modified();
  void SetModified(bool modified);
  // The most text the user may enter; 0 raises it to the control's maximum.
  void SetMaxLength(int length);
  // The vertical scroll bar (on by default), before the window exists.
  void SetScrollBars(bool vertical) { scrollBars_ = vertical; }
  // Whether the selection is hidden while the memo has not the focus (on by default),
  // before the window exists.
  void SetHideSelection(bool hide) { hideSelection_ = hide; }

  // The display lines after the word wrap, as the control reports them (EM_GETLINE);
  // a last empty line is not reported.
  std::vector<std::string> Lines();
  // Makes the lines the memo's text, each ending a paragraph.
  void SetLines(const std::vector<std::string>& lines);

  // Puts text in place of the selection as one edit that Undo takes back.
  void SetSelText(const std::string& text);

  // The change notification, after the user or a paste changed the text.
  TNotifyEvent OnChange;
  void Change();

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  void CommandNotify(WORD code) override;

 private:
  bool TookWholeText(LRESULT taken);

  bool replacingText_ = false;
  bool scrollBars_ = true;
  bool hideSelection_ = true;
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

enum class TCursor { crDefault, crHandPoint };

// A single line of text, sized to its text when AutoSize is on (the default). It can
// show its own mouse cursor and a tool tip, and be clicked.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  // With AutoSize: width and height become those of the caption in the label's font.
  void AdjustBounds();

  void SetCursor(TCursor cursor) { cursor_ = cursor; }
  void SetHint(const std::string& hint) { hint_ = hint; }
  void SetShowHint(bool show) { showHint_ = show; }
  // The tool tip that shows the hint, once the label's window exists; none without.
  HWND HintWindow() const { return hintWindow_.get(); }

  TNotifyEvent OnClick;

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  void CommandNotify(WORD code) override;
  void DpiChanged() override { AdjustBounds(); }

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  void CreateHintWindow();
  std::string caption_;
  bool autoSize_ = true;
  TCursor cursor_ = TCursor::crDefault;
  std::string hint_;
  bool showHint_ = false;
  UniqueWindow hintWindow_;
};

// A push button. A click runs OnClick and, when the button has a modal result, ends
// the modal loop of its form with it. While it has the focus, Enter presses it and it
// is drawn as the default button.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  // The form's default button: Enter in any of its controls presses it (except in a
  // memo that takes Enter itself).
  bool Default() const { return default_; }
  void SetDefault(bool isDefault) { default_ = isDefault; }
  // The form's cancel button: Esc presses it.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool isCancel) { cancel_ = isCancel; }

  TNotifyEvent OnClick;
  void Click();

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CommandNotify(WORD code) override;

 private:
  std::string caption_;
  TModalResult modalResult_ = mrNone;
  bool default_ = false;
  bool cancel_ = false;
};
