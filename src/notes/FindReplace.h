// Find and Replace in the notes window: the platform's modeless Find and Replace
// dialogs over the memo, Find Next and Find Previous from the keys, and Replace All
// as one edit that one Undo takes back. The memo's text is searched where the edit
// control keeps it, without a copy.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "Forms.h"
#include "StdCtrls.h"
#include "TextSearch.h"

// The dialogs' request (commdlg.h's FINDREPLACEW). That header is kept out of the
// notes window's units: its ReplaceText macro would rename the memo's method.
struct tagFINDREPLACEW;

// An edit control's whole text, read where the control keeps it, for as long as this
// lives: the control's own buffer, locked (EM_GETHANDLE), when the control is wide, so
// that nothing is copied; a wide copy otherwise. Nothing may be sent to the control
// meanwhile.
class TEditText {
 public:
  explicit TEditText(HWND edit);
  ~TEditText();
  TEditText(const TEditText&) = delete;
  TEditText& operator=(const TEditText&) = delete;
  std::u16string_view View() const { return text_; }
  // Whether the text is the control's own buffer.
  bool Locked() const { return buffer_ != nullptr; }

 private:
  HLOCAL buffer_ = nullptr;
  std::u16string copy_;
  std::u16string_view text_;
};

class TFindReplace {
 public:
  TFindReplace(TForm& owner, TMemo& memo);
  ~TFindReplace();
  TFindReplace(const TFindReplace&) = delete;
  TFindReplace& operator=(const TFindReplace&) = delete;

  // Edit > Find... and Edit > Replace...: opens the dialog (or brings it to the front),
  // with the selection as the text to find when it is one short line.
  void ShowFind();
  void ShowReplace();
  // Find Next (down) and Find Previous (up), with the dialog's case and word options;
  // the Find dialog when nothing has been looked for yet.
  void FindNext(bool down);
  // The text to find, as the dialog sets it (cut to the dialog's length).
  void SetFindText(std::u16string_view what);
  // Closes the open dialog, if any.
  void CloseDialog();

  // The message the dialogs send their owner (FINDMSGSTRING).
  static UINT Message();
  // A message of the dialogs (its lParam), from the owner's window procedure.
  void HandleMessage(LPARAM lParam);

 private:
  void Show(bool replace);
  // The dialog's case and word options (down).
  textsearch::Options Options() const;
  // Selects the next match and scrolls it into view; "Cannot find ..." when none.
  bool Search(bool down);
  void ReplaceOne();
  void ReplaceAll();
  void CannotFind();

  TForm& owner_;
  TMemo& memo_;
  std::unique_ptr<tagFINDREPLACEW> request_;
  wchar_t what_[256]{};
  wchar_t with_[256]{};
  HWND dialog_ = nullptr;
  bool replaceDialog_ = false;
};
