// Find and Replace in the notes window: the platform's modeless Find and Replace
// dialogs over the memo, Find Next and Find Previous from the keys, and Replace All
// as one edit that one Undo takes back. The memo's text is searched where the edit
// control keeps it, without a copy.
#pragma once

#include <windows.h>

#include <memory>

#include "Forms.h"
#include "StdCtrls.h"

// The dialogs' request (commdlg.h's FINDREPLACEW). That header is kept out of the
// notes window's units: its ReplaceText macro would rename the memo's method.
struct tagFINDREPLACEW;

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
  // Closes the open dialog, if any.
  void CloseDialog();

  // The message the dialogs send their owner (FINDMSGSTRING).
  static UINT Message();
  // A message of the dialogs (its lParam), from the owner's window procedure.
  void HandleMessage(LPARAM lParam);

 private:
  void Show(bool replace);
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
