/*
 * Runs the platform's Find and Replace dialogs over the memo and carries out what they ask for.
 * Show hands the dialog a request structure whose flags and text buffers belong to the object; the
 * dialog's messages come back through HandleMessage, which rereads the fields and starts a search
 * or a replacement. These read the memo's text in place through TEditText and change the selection
 * or the text only after that view is gone. Positions count UTF-16 units.
 */
#include "FindReplace.h"

// These need windows.h first.
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "Application.h"
#include "TextSearch.h"
#include "Utf.h"

namespace {

// The platform's own lower case for every UTF-16 code unit, made once.
const textsearch::FoldTable& PlatformFold() {
  // Each entry starts as its own index, then CharLowerBuffW lowers the row in place, so entry 65
  // ("A") becomes 97 ("a"). Entry 0 is left out of the call and stays 0. The table lives to the
  // program's end, so Options can hand out its address.
  static const textsearch::FoldTable table = [] {
    textsearch::FoldTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char16_t>(i);
    CharLowerBuffW(reinterpret_cast<wchar_t*>(t.data() + 1), static_cast<DWORD>(t.size() - 1));
    return t;
  }();
  return table;
}

struct TSelection {
  DWORD start = 0, end = 0;
};

TSelection MemoSelection(HWND edit) {
  TSelection selection;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selection.start),
               reinterpret_cast<LPARAM>(&selection.end));
  return selection;
}

void Select(HWND edit, std::size_t start, std::size_t end) {
  SendMessageW(edit, EM_SETSEL, start, static_cast<LPARAM>(end));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

TEditText::TEditText(HWND edit) {
  const auto length = static_cast<std::size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
  // Only a wide control's buffer holds UTF-16 that can be viewed in place. The length comes from
  // the control, as the memory block may be larger than the text.
  if (IsWindowUnicode(edit)) {
    buffer_ = reinterpret_cast<HLOCAL>(SendMessageW(edit, EM_GETHANDLE, 0, 0));
    if (const auto* text = buffer_ ? static_cast<const char16_t*>(LocalLock(buffer_)) : nullptr) {
      text_ = std::u16string_view(text, length);
      return;
    }
    buffer_ = nullptr;
  }
  // One unit more for the null that WM_GETTEXT writes. Its answer leaves out the null and may be
  // below the announced length, so the copy is cut before the view is taken.
  copy_.resize(length + 1);
  const auto got = static_cast<std::size_t>(
      SendMessageW(edit, WM_GETTEXT, copy_.size(), reinterpret_cast<LPARAM>(copy_.data())));
  copy_.resize(got < copy_.size() ? got : length);
  text_ = copy_;
}

TEditText::~TEditText() {
  if (buffer_) LocalUnlock(buffer_);
}

TFindReplace::TFindReplace(TForm& owner, TMemo& memo)
    : owner_(owner), memo_(memo), request_(std::make_unique<FINDREPLACEW>()) {
  request_->lStructSize = sizeof *request_;
  request_->Flags = FR_DOWN;
  // The dialog writes into these arrays while it is open, so the object must outlive it. The
  // lengths count the null, which leaves 255 units of text.
  request_->lpstrFindWhat = what_;
  request_->wFindWhatLen = static_cast<WORD>(std::size(what_));
  request_->lpstrReplaceWith = with_;
  request_->wReplaceWithLen = static_cast<WORD>(std::size(with_));
}

TFindReplace::~TFindReplace() { CloseDialog(); }

UINT TFindReplace::Message() {
  static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
  return message;
}

void TFindReplace::ShowFind() { Show(false); }
void TFindReplace::ShowReplace() { Show(true); }

void TFindReplace::Show(bool replace) {
  if (dialog_ && replaceDialog_ != replace) CloseDialog();
  // The selection is what to find when it is a piece of one line that fits.
  const HWND edit = memo_.Handle();
  const TSelection selection = MemoSelection(edit);
  // At most 255 units pass, so the null still fits in what_. An empty or longer selection leaves
  // the former text to find.
  if (selection.end > selection.start && selection.end - selection.start < std::size(what_)) {
    const TEditText text(edit);
    const std::u16string_view selected =
        text.View().substr(selection.start, selection.end - selection.start);
    if (selected.find_first_of(u"\r\n") == std::u16string_view::npos) {
      selected.copy(reinterpret_cast<char16_t*>(what_), selected.size());
      what_[selected.size()] = L'\0';
      // HandleMessage reads the open dialog's field back into what_, so the new text must stand in
      // the field too.
      if (dialog_) SetDlgItemTextW(dialog_, edt1, what_);
    }
  }
  if (dialog_) {
    SetForegroundWindow(dialog_);
    SetFocus(GetDlgItem(dialog_, edt1));
    return;
  }
  request_->hwndOwner = owner_.Handle();
  // The direction and the options last chosen are kept; flags that report an earlier action, such
  // as FR_FINDNEXT or FR_DIALOGTERM, are dropped before the structure is used again.
  request_->Flags &= FR_DOWN | FR_MATCHCASE | FR_WHOLEWORD;
  dialog_ = replace ? ReplaceTextW(request_.get()) : FindTextW(request_.get());
  if (!dialog_)
    throw Exception("Cannot open the " + std::string(replace ? "Replace" : "Find") + " dialog");
  replaceDialog_ = replace;
  Application->AddModelessDialog(dialog_);
}

void TFindReplace::CloseDialog() {
  if (!dialog_) return;
  const HWND dialog = dialog_;
  dialog_ = nullptr;
  if (Application) Application->RemoveModelessDialog(dialog);
  DestroyWindow(dialog);
}

void TFindReplace::SetFindText(std::u16string_view what) {
  const std::size_t length = std::min(what.size(), std::size(what_) - 1);
  what.copy(reinterpret_cast<char16_t*>(what_), length);
  what_[length] = L'\0';
}

void TFindReplace::FindNext(bool down) {
  if (!what_[0]) {
    ShowFind();
    return;
  }
  Search(down);
}

textsearch::Options TFindReplace::Options() const {
  textsearch::Options options;
  options.matchCase = (request_->Flags & FR_MATCHCASE) != 0;
  options.wholeWord = (request_->Flags & FR_WHOLEWORD) != 0;
  options.fold = &PlatformFold();
  return options;
}

bool TFindReplace::Search(bool down) {
  textsearch::Options options = Options();
  options.down = down;
  const std::u16string_view what(reinterpret_cast<const char16_t*>(what_));
  const HWND edit = memo_.Handle();
  const TSelection selection = MemoSelection(edit);
  std::size_t found = textsearch::npos;
  {
    // The inner block ends the lock before Select sends anything to the control.
    const TEditText text(edit);
    // Down starts at the selection's end and up at its start, so the match selected now is not
    // found again: in "ab ab" with 0 to 2 selected, the search down for "ab" starts at 2 and
    // selects 3 to 5.
    found = textsearch::Find(text.View(), what, down ? selection.end : selection.start, options);
  }
  if (found == textsearch::npos) {
    CannotFind();
    return false;
  }
  Select(edit, found, found + what.size());
  return true;
}

void TFindReplace::CannotFind() {
  const std::u16string what(reinterpret_cast<const char16_t*>(what_));
  Application->ShowMessageBox("Cannot find \"" + Utf16ToUtf8(what) + "\"",
                              MB_OK | MB_ICONINFORMATION);
}

// Replace: the selection, when it is a match, gives way to the replacement as one
// edit; then the next match is selected.
void TFindReplace::ReplaceOne() {
  const textsearch::Options options = Options();
  const std::u16string_view what(reinterpret_cast<const char16_t*>(what_));
  const HWND edit = memo_.Handle();
  const TSelection selection = MemoSelection(edit);
  bool selected = false;
  if (selection.end - selection.start == what.size()) {
    const TEditText text(edit);
    selected = textsearch::MatchesAt(text.View(), selection.start, what, options);
  }
  // The caret then stands behind the inserted text, so the search goes on from there and does not
  // look into the replacement.
  if (selected) SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(with_));
  Search(true);
}

// Replace All: the span from the first match to the last is replaced in one edit, so
// one Undo brings every match back.
void TFindReplace::ReplaceAll() {
  const textsearch::Options options = Options();
  const std::u16string_view what(reinterpret_cast<const char16_t*>(what_));
  const HWND edit = memo_.Handle();
  std::size_t first = 0, last = 0;
  std::wstring span;
  {
    const TEditText text(edit);
    const std::vector<std::size_t> matches = textsearch::FindAll(text.View(), what, options);
    if (matches.empty()) {
      CannotFind();
      return;
    }
    // With a text of two units found at 3 and 10, the span runs from 3 to 12; the text before and
    // after it is not touched.
    first = matches.front();
    last = matches.back() + what.size();
    const std::u16string replaced = textsearch::ReplaceSpan(
        text.View(), matches, what.size(), reinterpret_cast<const char16_t*>(with_));
    span.assign(replaced.begin(), replaced.end());
  }
  SendMessageW(edit, EM_SETSEL, first, static_cast<LPARAM>(last));
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(span.c_str()));
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void TFindReplace::HandleMessage(LPARAM lParam) {
  const auto& request = *reinterpret_cast<const FINDREPLACEW*>(lParam);
  // The dialog is closing by itself here, so it is only forgotten, not destroyed.
  if (request.Flags & FR_DIALOGTERM) {
    if (Application && dialog_) Application->RemoveModelessDialog(dialog_);
    dialog_ = nullptr;
    return;
  }
  // The texts as the dialog's fields hold them: a dialog that hands its texts on
  // through the ANSI code page (Wine's does) would turn "Ω" into "O".
  if (dialog_) {
    GetDlgItemTextW(dialog_, edt1, what_, static_cast<int>(std::size(what_)));
    if (replaceDialog_) GetDlgItemTextW(dialog_, edt2, with_, static_cast<int>(std::size(with_)));
  }
  if (request.Flags & FR_FINDNEXT) {
    // The Replace dialog has no direction: it looks down.
    Search(replaceDialog_ || (request.Flags & FR_DOWN) != 0);
  } else if (request.Flags & FR_REPLACE) {
    ReplaceOne();
  } else if (request.Flags & FR_REPLACEALL) {
    ReplaceAll();
  }
}
