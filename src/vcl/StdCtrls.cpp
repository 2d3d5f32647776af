/*
 * Puts a memo, an edit box, a label and a push button on top of the system's EDIT, STATIC and
 * BUTTON window classes. FillCreateParams chooses class and style before a window exists,
 * CreateWnd adds what needs a handle, and CommandNotify turns the control's notification codes
 * into OnChange or OnClick. Narrow strings are converted with Widen and Narrow on their way to and
 * from the wide Windows calls. Captions and the edit box's text are also kept in members, so they
 * can be set before the window exists; the memo's text lives in the control alone.
 */
#include "StdCtrls.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>

#include "WordBreak.h"

#include "Utf.h"

namespace {

int CALLBACK OwnWordBreak(LPWSTR text, int index, int count, int action) {
  if (!text || index < 0 || count < 0) return 0;
  // wchar_t has 16 bits on Windows, so the view reads the control's own buffer without a copy.
  const std::u16string_view view(reinterpret_cast<const char16_t*>(text),
                                 static_cast<std::size_t>(count));
  const auto at = static_cast<std::size_t>(index);
  switch (action) {
    case WB_LEFT:
      return static_cast<int>(wordbreak::WordLeft(view, at));
    case WB_RIGHT:
      return static_cast<int>(wordbreak::WordRight(view, at));
    case WB_ISDELIMITER:
      return wordbreak::IsDelimiter(view, at) ? TRUE : FALSE;
    default:
      return 0;
  }
}

}  // namespace

std::wstring WideWindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)), L'\0');
  // The size passed counts the closing zero, which lands on the string's own terminator.
  // WM_GETTEXTLENGTH may report more than there is, so the count returned here sets the final
  // length.
  const LRESULT got =
      SendMessageW(window, WM_GETTEXT, text.size() + 1, reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min(text.size(), static_cast<std::size_t>(std::max<LRESULT>(got, 0))));
  return text;
}

bool UseOwnWordBreak(HWND edit) {
  if (!IsWindowUnicode(edit)) return false;
  SendMessageW(edit, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&OwnWordBreak));
  return true;
}

TMemo::TMemo(TComponent* owner) : TWinControl(owner) {}

void TMemo::CreateWnd() {
  // The base class goes first: the word break procedure is set by a message to the finished
  // window.
  TWinControl::CreateWnd();
  UseOwnWordBreak(Handle());
}

void TMemo::FillCreateParams(CreateParams& params) {
  params.className = L"EDIT";
  // ES_AUTOHSCROLL is left out on purpose of the wrap: without it a multi-line edit control breaks
  // lines at its width.
  params.style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN |
                  (scrollBars_ ? WS_VSCROLL : 0) | (hideSelection_ ? 0 : ES_NOHIDESEL);
  params.exStyle |= WS_EX_CLIENTEDGE;
}

std::string TMemo::Text() { return Narrow(WideWindowText(Handle())); }

std::wstring TMemo::WideText() { return WideWindowText(Handle()); }

int TMemo::GetTextLen() { return static_cast<int>(Perform(WM_GETTEXTLENGTH)); }

bool TMemo::ReplaceText(const std::string& text) { return ReplaceWideText(Widen(text)); }

bool TMemo::ReplaceWideText(const std::wstring& text) {
  // An EN_CHANGE that arrives while WM_SETTEXT runs finds this flag set and is dropped by
  // CommandNotify. TookWholeText clears it again.
  replacingText_ = true;
  return TookWholeText(Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

bool TMemo::ReplaceText(const std::u16string& text) {
  replacingText_ = true;
  return TookWholeText(
      SendMessageW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

bool TMemo::TookWholeText(LRESULT taken) {
  // Cleared before the result is looked at, so that a refused text does not silence later change
  // notifications.
  replacingText_ = false;
  if (taken == FALSE) return false;
  // What a whole new text means, whatever the control did on its own.
  Perform(EM_SETSEL, 0, 0);
  // EM_SETSEL moves the caret but does not scroll to it.
  Perform(EM_SCROLLCARET);
  Perform(EM_EMPTYUNDOBUFFER);
  SetModified(false);
  return true;
}

bool TMemo::Modified() { return Perform(EM_GETMODIFY) != 0; }

void TMemo::SetModified(bool modified) { Perform(EM_SETMODIFY, modified ? TRUE : FALSE); }

void TMemo::SetMaxLength(int length) { Perform(EM_LIMITTEXT, static_cast<WPARAM>(length)); }

void TMemo::SetSelText(const std::string& text) {
  const std::wstring wide = Widen(text);
  // TRUE makes the replacement undoable. replacingText_ stays false here, so the change is
  // notified, unlike a whole new text.
  Perform(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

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
    // EM_LINELENGTH takes a character index, not a line number, hence the EM_LINEINDEX before it.
    const int length = static_cast<int>(Perform(EM_LINELENGTH, static_cast<WPARAM>(start)));
    // Never shorter than two characters, so the size has a place to stand even for an empty line;
    // a line of 5 gets a buffer of 6. EM_GETLINE adds no closing zero, so its count sets the
    // length afterwards.
    std::wstring line(static_cast<std::size_t>(std::max(length, 1)) + 1, L'\0');
    // EM_GETLINE takes the buffer's size, in characters, in its first one.
    line[0] = static_cast<wchar_t>(std::min<std::size_t>(line.size(), 0xFFFF));
    const int got = static_cast<int>(
        Perform(EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
    line.resize(std::min(line.size(), static_cast<std::size_t>(std::max(got, 0))));
    lines.push_back(Narrow(line));
  }
  // The line after a final line break holds nothing: it is no line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Breaks go between lines only: "a" and "b" become "a", CR LF, "b", with nothing after the
    // last.
    if (i) text += "\r\n";
    text += lines[i];
  }
  ReplaceText(text);
}

// ---------------------------------------------------------------------------------

void TEdit::FillCreateParams(CreateParams& params) {
  params.className = L"EDIT";
  params.caption = text_;
  params.style |= WS_TABSTOP | ES_AUTOHSCROLL;
  params.exStyle |= WS_EX_CLIENTEDGE;
}

// Typing changes the control and not text_, so the control is asked as soon as it exists.
std::string TEdit::Text() { return HandleAllocated() ? Narrow(WideWindowText(Handle())) : text_; }

void TEdit::SetText(const std::string& text) {
  text_ = text;
  if (HandleAllocated()) SetWindowTextW(Handle(), Widen(text).c_str());
}

// ---------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 65, 13);
}

// Letting go of a dead handle keeps hintWindow_ from closing it a second time when the members are
// destroyed. With no tool tip there is nothing to let go, and the release does no harm.
TLabel::~TLabel() {
  // The tool tip belongs to the label's form, which may have destroyed it already.
  if (!IsWindow(hintWindow_.get())) (void)hintWindow_.release();
}

void TLabel::FillCreateParams(CreateParams& params) {
  params.className = L"STATIC";
  params.caption = caption_;
  // SS_NOTIFY makes a STATIC control send STN_CLICKED and receive the mouse, which OnClick, the
  // hand cursor and the tool tip depend on. SS_NOPREFIX shows "&" as it stands, and AdjustBounds
  // measures with the matching DT_NOPREFIX.
  params.style |= SS_LEFT | SS_NOTIFY | SS_NOPREFIX;
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextW(Handle(), Widen(caption).c_str());
  AdjustBounds();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  if (!autoSize_) return;
  RECT r{0, 0, 0, 0};
  Font().SetPixelsPerInch(Dpi());  // measured in the font that the window will show
  {
    const WindowDc screen;
    const Selection font(screen.get(), Font().Handle());
    const std::wstring caption = Widen(caption_);
    // DT_CALCRECT draws nothing and only stretches the rectangle from its origin, so right and
    // bottom are the text's width and height.
    DrawTextW(screen.get(), caption.c_str(), static_cast<int>(caption.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetDeviceBounds(DeviceBounds().left, DeviceBounds().top, r.right, r.bottom);
}

// The subclass and the tool tip both need the label's handle, so they follow the base class.
// SetHint and SetShowHint only store their values, which are read here: they have to be set before
// the window is created.
void TLabel::CreateWnd() {
  AdjustBounds();
  TWinControl::CreateWnd();
  SetWindowSubclass(Handle(), &TLabel::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  if (showHint_ && !hint_.empty()) CreateHintWindow();
}

void TLabel::CreateHintWindow() {
  // Runs once per process, at the first hint: the tool tip class must be registered before a
  // window of it can be created.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)registered;
  const HWND label = Handle();
  // Owned by the label's top-level window, so Windows destroys the tool tip along with that
  // window; the destructor allows for this.
  hintWindow_.reset(CreateWindowExW(
      WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetAncestor(label, GA_ROOT),
      nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!hintWindow_) throw EOutOfResources("Error creating window");
  std::wstring hint = Widen(hint_);
  TOOLINFOW tool{};
  // Older common controls refuse a structure larger than they know; the V1 size is taken by old
  // and new ones.
  tool.cbSize = TTTOOLINFOW_V1_SIZE;
  // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tool tip watch that
  // window's mouse messages itself, with no relaying from here.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(label);
  tool.uId = reinterpret_cast<UINT_PTR>(label);
  tool.lpszText = hint.data();
  SendMessageW(hintWindow_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK TLabel::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR self) {
  auto* label = reinterpret_cast<TLabel*>(self);
  LRESULT result = 0;
  Guarded([&] {
    switch (message) {
      case WM_SETCURSOR:
        if (label->cursor_ == TCursor::crHandPoint && LOWORD(lParam) == HTCLIENT) {
          ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
          // TRUE tells Windows that the cursor is set. Passing the message on would let the
          // default handling put another cursor in its place.
          result = TRUE;
          return;
        }
        break;
      case WM_NCDESTROY:
        // A subclass has to come off before its window is gone. The message still goes down the
        // chain afterwards, so the control can clean up.
        RemoveWindowSubclass(window, &TLabel::SubclassProc, id);
        break;
      default:
        break;
    }
    result = DefSubclassProc(window, message, wParam, lParam);
  });
  return result;
}

void TLabel::CommandNotify(WORD code) {
  if (code == STN_CLICKED && OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 75, 25);
}

void TButton::FillCreateParams(CreateParams& params) {
  params.className = L"BUTTON";
  params.caption = caption_;
  // Without BS_NOTIFY the button sends no focus or double click notifications, and CommandNotify
  // relies on them.
  params.style |= WS_TABSTOP | BS_NOTIFY | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (HandleAllocated()) SetWindowTextW(Handle(), Widen(caption).c_str());
}

// The modal result is read after OnClick, so a handler can still set it, or set mrNone to keep the
// form open. The result then climbs the parents until one of them takes it.
void TButton::Click() {
  if (OnClick) OnClick(this);
  if (modalResult_ == mrNone) return;
  for (TWinControl* parent = Parent(); parent; parent = parent->Parent())
    if (parent->TakeModalResult(modalResult_)) return;
}

namespace {

// Draws as the default the button that Enter presses: the focused one while a button
// has the focus, else the form's default button.
void MarkActiveButton(TWinControl* parent, const TButton* focused) {
  if (!parent || !parent->HandleAllocated()) return;
  for (HWND child = GetWindow(parent->Handle(), GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // dynamic_cast gives null for a null pointer as well as for another kind of control, so both
    // are passed over.
    auto* button = dynamic_cast<TButton*>(TWinControl::FromHandle(child));
    if (!button) continue;
    const bool active = focused ? button == focused : button->Default();
    button->Perform(BM_SETSTYLE, active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

}  // namespace

void TButton::CommandNotify(WORD code) {
  switch (code) {
    case BN_CLICKED:
    case BN_DOUBLECLICKED:  // the second click of a double click presses it again
      Click();
      break;
    // When the focus goes from one button to another, the old one's BN_KILLFOCUS comes first and
    // marks the form's default; this then moves the mark to the new button.
    case BN_SETFOCUS:
      MarkActiveButton(Parent(), this);
      break;
    case BN_KILLFOCUS:
      MarkActiveButton(Parent(), nullptr);
      break;
    default:
      break;
  }
}
