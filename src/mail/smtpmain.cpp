#include "smtpmain.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>
#include "Cursors.h"

#include "EditLayout.h"
#include "MailText.h"
#include "SignIn.h"
#include "SubmissionText.h"
#include "Utf.h"

TFormMail* FormMail = nullptr;

namespace {

// What the worker sends to the dialog's window: the end of the send (posted), a trace
// line (posted, its text on the heap), a sign-in to ask (sent: the worker waits).
constexpr UINT kSendEnded = WM_APP + 40;
constexpr UINT kTraceLine = WM_APP + 41;
constexpr UINT kAskSignIn = WM_APP + 42;

// The longest the program's end waits for a stopped send to end: a stop ends every
// wait of the send within a tenth of a second.
constexpr DWORD kStopWaitMs = 10000;

// The passwords of this run, for every opening of the dialog.
TSignInMemory& Passwords() {
  static TSignInMemory passwords;
  return passwords;
}

HCURSOR WaitCursor() { return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)); }

// A paragraph is never wrapped together with the next, so an edit control can wrap
// the notes a block of paragraphs at a time: each walk over its lines, which starts at
// its first line, covers one block only, and the whole takes time in proportion to
// the text.
constexpr std::size_t kBlockChars = 8192;

// The display lines of `paragraphs` (joined by CR LF, as an edit control holds them)
// as `scratch` shows them, appended to `lines`; a last empty line is no line.
void WrapThrough(HWND scratch, const std::vector<std::u16string_view>& paragraphs,
                 std::vector<std::u16string>& lines, const std::function<void()>& goOn) {
  SendMessageW(scratch, EM_LIMITTEXT, 0, 0);
  std::u16string block;
  std::size_t next = 0;
  while (next < paragraphs.size()) {
    goOn();
    block.clear();
    const std::size_t first = next;
    do {
      if (next > first) block += u"\r\n";
      block += paragraphs[next++];
    } while (next < paragraphs.size() && block.size() < kBlockChars);
    SendMessageW(scratch, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(block.c_str()));
    const auto count = static_cast<int>(SendMessageW(scratch, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const auto start = static_cast<std::size_t>(
          std::max<LRESULT>(SendMessageW(scratch, EM_LINEINDEX, static_cast<WPARAM>(i), 0), 0));
      const auto length = static_cast<std::size_t>(
          std::max<LRESULT>(SendMessageW(scratch, EM_LINELENGTH, start, 0), 0));
      lines.emplace_back(std::u16string_view(block).substr(std::min(start, block.size()), length));
    }
  }
  SendMessageW(scratch, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
}

std::u16string WideTextOf(HWND window) {
  const std::wstring text = WideWindowText(window);
  return {text.begin(), text.end()};
}

// The display lines of an edit control, as it reports them one by one (each without
// its line break; no last empty line), from its text in one read and the start of each
// line (`starts`, one more than the lines: the text's end).
std::vector<std::u16string_view> DisplayLines(const std::u16string& text,
                                              const std::vector<LRESULT>& starts) {
  std::vector<std::u16string_view> lines;
  lines.reserve(starts.size());
  const std::u16string_view all(text);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    const auto start =
        std::min(static_cast<std::size_t>(std::max<LRESULT>(starts[i], 0)), all.size());
    const auto end =
        std::min(static_cast<std::size_t>(std::max<LRESULT>(starts[i + 1], 0)), all.size());
    std::u16string_view line = all.substr(start, end - std::min(start, end));
    // A line that the text breaks ends with CR LF; one that wraps ends where the next
    // begins.
    if (line.size() >= 2 && line.substr(line.size() - 2) == u"\r\n") line.remove_suffix(2);
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// What the send's thread asks the dialog's thread for: the starts of the notes memo's
// lines from `from` on, as many as fit in a short while (asked on the memo's own
// thread, each costs one message instead of one between threads).
struct LineStartsRequest {
  HWND memo;
  int from, count;
  std::vector<LRESULT>* starts;
};
constexpr UINT kLineStarts = WM_APP + 43;
constexpr DWORD kLineStartsSliceMs = 30;

// What the send's thread asks the dialog's thread for first: the notes memo's text in
// one read with its soft line breaks marked, and its number of display lines.
struct SoftBreaksRequest {
  HWND memo;
  std::u16string* text;
  int lines;
};
constexpr UINT kSoftBreaks = WM_APP + 44;

// The text of `memo` read with "\r\r\n" where a line wraps (the control's soft line
// breaks, added for the read and taken out again at once); what the control keeps
// beside its text (the modified flag, the selection, the first line shown) is as
// before afterwards. A control that marks no soft break gives its text as it is.
void ReadWithSoftBreaks(SoftBreaksRequest& request) {
  const HWND memo = request.memo;
  const LRESULT modified = SendMessageW(memo, EM_GETMODIFY, 0, 0);
  DWORD selStart = 0, selEnd = 0;
  SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
               reinterpret_cast<LPARAM>(&selEnd));
  const LRESULT firstShown = SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
  request.lines = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
  SendMessageW(memo, EM_FMTLINES, TRUE, 0);
  *request.text = WideTextOf(memo);
  SendMessageW(memo, EM_FMTLINES, FALSE, 0);
  if (SendMessageW(memo, EM_GETMODIFY, 0, 0) != modified)
    SendMessageW(memo, EM_SETMODIFY, static_cast<WPARAM>(modified), 0);
  DWORD nowStart = 0, nowEnd = 0;
  SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&nowStart),
               reinterpret_cast<LPARAM>(&nowEnd));
  if (nowStart != selStart || nowEnd != selEnd)
    SendMessageW(memo, EM_SETSEL, selStart, static_cast<LPARAM>(selEnd));
  const LRESULT nowShown = SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
  if (nowShown != firstShown) SendMessageW(memo, EM_LINESCROLL, 0, firstShown - nowShown);
}

// The number of line breaks ("\r\n", soft or hard) in `text`.
std::size_t BreaksIn(std::u16string_view text) {
  std::size_t breaks = 0;
  for (std::size_t at = text.find(u"\r\n"); at != std::u16string_view::npos;
       at = text.find(u"\r\n", at + 2))
    ++breaks;
  return breaks;
}

// A hidden edit control of the calling thread made as `model` is (styles, size, font,
// margins, word breaking), which wraps a text as `model` would show it.
struct MirrorEdit {
  explicit MirrorEdit(HWND model) {
    RECT r{};
    GetWindowRect(model, &r);
    const auto style =
        static_cast<DWORD>(GetWindowLongW(model, GWL_STYLE)) & ~static_cast<DWORD>(WS_VISIBLE);
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(model, GWL_EXSTYLE));
    window = CreateWindowExW(exStyle, L"EDIT", L"", style | WS_CHILD, 0, 0, r.right - r.left,
                             r.bottom - r.top, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
    if (!window) throw EOutOfResources("Error creating window");
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(model, WM_GETFONT, 0, 0)),
                 FALSE);
    const auto margins = static_cast<DWORD>(SendMessageW(model, EM_GETMARGINS, 0, 0));
    SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                 MAKELPARAM(LOWORD(margins), HIWORD(margins)));
    if (const LRESULT breaking = SendMessageW(model, EM_GETWORDBREAKPROC, 0, 0))
      SendMessageW(window, EM_SETWORDBREAKPROC, 0, breaking);
  }
  ~MirrorEdit() { DestroyWindow(window); }
  MirrorEdit(const MirrorEdit&) = delete;
  MirrorEdit& operator=(const MirrorEdit&) = delete;
  HWND window;
};

// The start of each display line of `paragraph` as `scratch` wraps it alone.
void WrapAlone(HWND scratch, std::u16string_view paragraph, std::vector<std::size_t>& starts) {
  const std::u16string alone(paragraph);
  SendMessageW(scratch, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(alone.c_str()));
  const auto count = static_cast<int>(SendMessageW(scratch, EM_GETLINECOUNT, 0, 0));
  for (int line = 0; line < count; ++line)
    starts.push_back(
        std::min(paragraph.size(),
                 static_cast<std::size_t>(std::max<LRESULT>(
                     SendMessageW(scratch, EM_LINEINDEX, static_cast<WPARAM>(line), 0), 0))));
}

// The display lines of `paragraphs` as the edit control that `layout` was read from
// shows them, each a view into its paragraph: computed for the paragraphs the layout
// takes, wrapped through `scratch` (a hidden copy of that control) for the rest. The
// paragraphs computed onto more than one line are listed in `wrapped` where given.
void LinesOf(TEditLayout& layout, HWND scratch, const std::vector<std::u16string_view>& paragraphs,
             std::vector<std::u16string_view>& lines, const std::function<void()>& goOn,
             std::vector<std::size_t>* wrapped = nullptr) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i % 1024 == 0) goOn();
    const std::u16string_view paragraph = paragraphs[i];
    starts.clear();
    if (layout.Takes(paragraph)) {
      layout.Wrap(paragraph, starts);
      if (wrapped && starts.size() > 1) wrapped->push_back(i);
    } else {
      WrapAlone(scratch, paragraph, starts);
    }
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : paragraph.size();
      lines.push_back(paragraph.substr(starts[k], end - std::min(end, starts[k])));
    }
  }
}

// The paragraphs of a text an edit control holds (split at CR LF), or false for a
// text with a line break of another kind, which the control may read otherwise.
bool SplitParagraphs(std::u16string_view text, std::vector<std::u16string_view>& paragraphs) {
  std::size_t start = 0;
  for (std::size_t at = text.find_first_of(u"\r\n"); at != std::u16string_view::npos;
       at = text.find_first_of(u"\r\n", start)) {
    if (text[at] != u'\r' || at + 1 >= text.size() || text[at + 1] != u'\n') return false;
    paragraphs.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  paragraphs.push_back(text.substr(start));
  return true;
}

// Where the control and the layout may disagree, the control is asked to confirm a few
// of the lines computed; this many at most.
constexpr std::size_t kConfirmed = 24;

// True when the paragraphs that the layout wrapped onto more than one line (`wrapped`,
// their indices), a few of them spread over the text, wrap through `scratch` as the
// layout wraps them.
bool HiddenAgrees(TEditLayout& layout, HWND scratch,
                  const std::vector<std::u16string_view>& paragraphs,
                  const std::vector<std::size_t>& wrapped) {
  const std::size_t step = std::max<std::size_t>(wrapped.size() / kConfirmed, 1);
  std::vector<std::size_t> starts, control;
  for (std::size_t i = 0; i < wrapped.size(); i += step) {
    const std::u16string_view p = paragraphs[wrapped[i]];
    starts.clear();
    layout.Wrap(p, starts);
    control.clear();
    WrapAlone(scratch, p, control);
    if (control != starts) return false;
  }
  return true;
}

}  // namespace

// The sign-in asked on the dialog's thread while the worker waits for the answer.
class TFormMail::SignInFromWindow : public TSignInSource {
 public:
  explicit SignInFromWindow(HWND window) : window_(window) {}

  struct Request {
    const std::string* host;
    std::string* user;
    std::string* password;
    bool refused;  // Refused rather than Ask
    bool answer;
  };

  bool Ask(const std::string& host, std::string& user, std::string& password) override {
    Request request{&host, &user, &password, false, false};
    SendMessageW(window_, kAskSignIn, 0, reinterpret_cast<LPARAM>(&request));
    return request.answer;
  }
  void Refused(const std::string& host, const std::string& user) override {
    std::string unused;
    Request request{&host, const_cast<std::string*>(&user), &unused, true, false};
    SendMessageW(window_, kAskSignIn, 0, reinterpret_cast<LPARAM>(&request));
  }

 private:
  HWND window_;
};

TFormMail::TFormMail(TComponent* owner) : TForm(owner) {
  SetName("FormMail");
  SetCaption("E. Mail Notes");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetClientSize(360, 177);
  Font().SetName("MS Sans Serif");
  Font().SetSize(8);

  auto label = [this](const char* name, int top, int width, const char* caption) {
    TLabel* l = Place(this, new TLabel(this), name, 8, top, width, 13);
    l->SetCaption(caption);
    return l;
  };
  lbl_from = label("lbl_from", 12, 26, "From:");
  lbl_to = label("lbl_to", 36, 16, "To:");
  lbl_subject = label("lbl_subject", 60, 39, "Subject:");
  lbl_host = label("lbl_host", 100, 67, "SMTP-Server:");

  auto edit = [this](const char* name, int top, int tabOrder) {
    TEdit* e = Place(this, new TEdit(this), name, 80, top, 269, 21);
    e->SetTabOrder(tabOrder);
    return e;
  };
  edt_from = edit("edt_from", 8, 0);
  edt_to = edit("edt_to", 32, 1);
  edt_subject = edit("edt_subject", 56, 2);
  edt_host = edit("edt_host", 96, 4);

  mem_text = Place(this, new TMemo(this), "mem_text", 84, 164, 225, 145);
  mem_text->SetTabOrder(3);
  mem_text->SetVisible(false);
  mem_text->SetScrollBars(false);

  btn_go = Place(this, new TButton(this), "btn_go", 292, 124, 57, 25);
  btn_go->SetCaption("Send");
  btn_go->SetDefault(true);
  btn_go->SetTabOrder(5);
  btn_go->OnClick = [this](TObject* s) { btn_goClick(s); };

  StatusBar1 = Place(this, new TStatusBar(this), "StatusBar1", 0, 158, 360, 19);
  StatusBar1->SetSimplePanel(true);
  StatusBar1->SetSizeGrip(false);

  SMTP = new T_SMTP(this);
  SMTP->SetName("SMTP");
  Mail = new T_Mail(this);
  Mail->SetName("Mail");
  Mail->SetSMTP(SMTP);

  // While a send runs, the close box and Esc stop it, and the dialog stays.
  OnCloseQuery = [this](TObject*, bool& canClose) {
    if (!sending_) return;
    StopSend();
    canClose = false;
  };
  OnEscape = [this](TObject*) {
    if (!sending_) return false;
    StopSend();
    return true;
  };
}

// The global never outlives its form; a send still running is stopped and waited for.
TFormMail::~TFormMail() {
  if (worker_.joinable()) {
    SMTP->StopSends();
    // The worker may be waiting for this thread to answer it meanwhile.
    const DWORD started = GetTickCount();
    while (!workerDone_ && GetTickCount() - started < kStopWaitMs) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    worker_.join();
  }
  delete signIn_;
  if (FormMail == this) FormMail = nullptr;
}

void TFormMail::PrepareBody(TStrings& body, const std::function<void()>& goOn) {
  body.Clear();
  if (!NotesMemo) return;
  // The notes memo's text in one read and its display lines; those lines as the hidden
  // memo wraps them. Both on this thread (the send's), so that the windows keep
  // answering meanwhile.
  const HWND memo = NotesMemo->Handle();
  std::u16string notes;
  SoftBreaksRequest read{memo, &notes, 0};
  SendMessageW(Handle(), kSoftBreaks, 0, reinterpret_cast<LPARAM>(&read));
  std::vector<std::u16string_view> shown;
  if (BreaksIn(notes) + 1 == static_cast<std::size_t>(std::max(read.lines, 1))) {
    // Every display line's end is marked: the lines in one pass over the text.
    shown = SplitDisplayLines(notes);
  } else {
    if (notes.find(u"\r\r\n") != std::u16string::npos) notes = WideTextOf(memo);
    if (!ComputeNotesLines(memo, notes, read.lines, shown, goOn)) {
      // The start of each line asked of the memo.
      shown.clear();
      const int count = read.lines;
      std::vector<LRESULT> starts;
      starts.reserve(static_cast<std::size_t>(std::max(count, 0)) + 1);
      while (static_cast<int>(starts.size()) < count) {
        goOn();
        LineStartsRequest request{memo, static_cast<int>(starts.size()), count, &starts};
        SendMessageW(Handle(), kLineStarts, 0, reinterpret_cast<LPARAM>(&request));
      }
      starts.push_back(static_cast<LRESULT>(notes.size()));
      shown = DisplayLines(notes, starts);
    }
  }

  const MirrorEdit hidden(mem_text->Handle());
  if (!TEditLayout::ControlsMarkSoftBreaks()) {
    TEditLayout layout(hidden.window);
    if (layout.Usable()) {
      layout.Learn(shown);
      std::vector<std::u16string_view> lines;
      std::vector<std::size_t> wrapped;
      LinesOf(layout, hidden.window, shown, lines, goOn, &wrapped);
      if (HiddenAgrees(layout, hidden.window, shown, wrapped)) {
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        for (const std::u16string_view line : lines) body.Add(Utf16ToUtf8(line));
        return;
      }
    }
  }
  std::vector<std::u16string> lines;
  WrapThrough(hidden.window, shown, lines, goOn);
  for (const std::u16string& line : lines) body.Add(Utf16ToUtf8(line));
}

// The notes memo's display lines computed from its text, confirmed by its number of
// lines and the start of a few of them; false (and `shown` as it was) when the memo
// cannot be computed or does not agree.
bool TFormMail::ComputeNotesLines(HWND memo, const std::u16string& notes, int lineCount,
                                  std::vector<std::u16string_view>& shown,
                                  const std::function<void()>& goOn) {
  if (TEditLayout::ControlsMarkSoftBreaks()) return false;
  std::vector<std::u16string_view> paragraphs;
  if (!SplitParagraphs(notes, paragraphs)) return false;
  TEditLayout layout(memo);
  if (!layout.Usable()) return false;
  layout.Learn(paragraphs);
  std::vector<std::u16string_view> lines;
  {
    const MirrorEdit scratch(memo);
    LinesOf(layout, scratch.window, paragraphs, lines, goOn);
  }
  if (lines.size() != static_cast<std::size_t>(std::max(lineCount, 0))) return false;
  const std::size_t step = std::max<std::size_t>(lines.size() / kConfirmed, 1);
  for (std::size_t i = 0; i < lines.size(); i += step) {
    const std::size_t line = std::min(i + step / 2, lines.size() - 1);
    std::vector<LRESULT> start;
    const auto index = static_cast<int>(line);
    LineStartsRequest request{memo, index, index + 1, &start};
    SendMessageW(Handle(), kLineStarts, 0, reinterpret_cast<LPARAM>(&request));
    if (start.size() != 1 || start[0] != static_cast<LRESULT>(lines[line].data() - notes.data()))
      return false;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  shown = std::move(lines);
  return true;
}

void TFormMail::btn_goClick(TObject*) {
  if (sending_) return;
  StatusBar1->SetSimpleText("Sending Notes...");
  const std::string from = edt_from->Text();
  const std::string to = edt_to->Text();
  // Nothing can be sent without them: said at once, and the dialog stays.
  if (ExtractAddress(from, 1).empty()) {
    StatusBar1->SetSimpleText("Not sent.");
    throw ETcpIpError(from.empty() ? "The From field is empty; nothing was sent."
                                   : "The From field holds no mail address; nothing was sent.");
  }
  if (to.find_first_not_of(' ') == std::string::npos) {
    StatusBar1->SetSimpleText("Not sent.");
    throw ETcpIpError("The To field is empty; nothing was sent.");
  }
  Mail->SetFrom(from);
  TStringList recipients;
  recipients.Add(to);
  Mail->SetRecipients(&recipients);
  Mail->SetSubject(edt_subject->Text());
  // A port in the field picks the dialogue; a field without one leaves the port alone,
  // unless an earlier field had set it.
  const std::string field = edt_host->Text();
  TServerField server;
  try {
    server = ParseServerField(field);
  } catch (const Exception&) {
    StatusBar1->SetSimpleText("Not sent.");
    throw;
  }
  const bool portGiven = field.find(':') != std::string::npos;
  Mail->SMTP()->SetHostname(server.Host);
  if (portGiven || portFromField_) Mail->SMTP()->SetPort(server.Port);
  portFromField_ = portGiven;
  Passwords().Owner = this;
  delete signIn_;
  signIn_ = new SignInFromWindow(Handle());
  Mail->SMTP()->SignIn = signIn_;

  // The trace's listener hears on this thread what the worker reports.
  trace_ = SMTP->OnTrace;
  if (trace_) {
    const HWND window = Handle();
    SMTP->OnTrace = [window](const std::string& s, TTraceLevel level) {
      auto* line = new std::string(s);
      if (!PostMessageW(window, kTraceLine, static_cast<WPARAM>(level),
                        reinterpret_cast<LPARAM>(line)))
        delete line;
    };
  }
  SMTP->AllowSends();
  outcome_ = nullptr;
  workerDone_ = false;
  sending_ = true;
  btn_go->SetEnabled(false);
  cursorBefore_ = SetCursor(WaitCursor());
  const HWND window = Handle();
  try {
    worker_ = std::thread([this, window] {
      try {
        PrepareBody(Mail->Body(), [this] {
          if (SMTP->SendsStopped()) throw ESendStopped();
        });
        Mail->Execute();
      } catch (...) {
        outcome_ = std::current_exception();
      }
      // Whatever ended the send, its connection ends with it.
      SMTP->Disconnect();
      workerDone_ = true;
      PostMessageW(window, kSendEnded, 0, 0);
    });
  } catch (const std::exception&) {
    FinishSend();
    StatusBar1->SetSimpleText("Not sent.");
    throw ETcpIpError("The send could not be started; nothing was sent.");
  }
}

void TFormMail::StopSend() {
  if (!sending_) return;
  SMTP->StopSends();
  // A sign-in being asked is cancelled with the send.
  if (FormSignIn) FormSignIn->SetModalResult(mrCancel);
  StatusBar1->SetSimpleText("Stopping...");
}

void TFormMail::FinishSend() {
  if (worker_.joinable()) worker_.join();
  sending_ = false;
  if (trace_) SMTP->OnTrace = trace_;
  trace_ = nullptr;
  SMTP->SignIn = nullptr;
  btn_go->SetEnabled(true);
  SetCursor(cursorBefore_);
}

void TFormMail::SendEnded() {
  if (!sending_) return;
  FinishSend();
  const std::exception_ptr outcome = std::exchange(outcome_, nullptr);
  if (!outcome) {
    StatusBar1->SetSimpleText("Done");
    Close();
    return;
  }
  try {
    std::rethrow_exception(outcome);
  } catch (const ESendStopped&) {
    StatusBar1->SetSimpleText("Sending was stopped; nothing more was sent.");
  } catch (const ESignInCancelled& cancelled) {
    StatusBar1->SetSimpleText(cancelled.Message());
  } catch (...) {
    StatusBar1->SetSimpleText("Not sent.");
    throw;  // shown in the error box, the dialog stays
  }
}

void TFormMail::StopBeforeEnd() {
  if (!sending_) return;
  using Create = BOOL(WINAPI*)(HWND, LPCWSTR);
  using Destroy = BOOL(WINAPI*)(HWND);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonCreate")));
  const auto destroy = reinterpret_cast<Destroy>(
      reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonDestroy")));
  const HWND window = Handle();
  if (create) create(window, L"Stopping the mail being sent");
  StopSend();
  // The worker may still need this thread (a sign-in it asked for): sent messages are
  // handled while waiting, and a sign-in dialog open further down cannot answer here.
  const DWORD started = GetTickCount();
  while (sending_ && !FormSignIn && GetTickCount() - started < kStopWaitMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE | QS_SENDMESSAGE);
    MSG msg;
    while (PeekMessageW(&msg, window, kSendEnded, kSendEnded, PM_REMOVE))
      Guarded([&] { SendEnded(); });
  }
  if (destroy) destroy(window);
}

LRESULT TFormMail::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kSendEnded:
      SendEnded();
      return 0;
    case kSoftBreaks:
      ReadWithSoftBreaks(*reinterpret_cast<SoftBreaksRequest*>(lParam));
      return 0;
    case kLineStarts: {
      auto& request = *reinterpret_cast<LineStartsRequest*>(lParam);
      const DWORD started = GetTickCount();
      for (int i = request.from; i < request.count; ++i) {
        request.starts->push_back(
            SendMessageW(request.memo, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        if (GetTickCount() - started > kLineStartsSliceMs) break;
      }
      return 0;
    }
    case kTraceLine: {
      const std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
      if (trace_) trace_(*line, static_cast<TTraceLevel>(wParam));
      return 0;
    }
    case kAskSignIn: {
      auto& request = *reinterpret_cast<SignInFromWindow::Request*>(lParam);
      request.answer = false;
      if (request.refused) {
        Passwords().Refused(*request.host, *request.user);
      } else if (!SMTP->SendsStopped()) {
        // The sign-in takes the wait cursor's place while it is open.
        SetCursor(cursorBefore_);
        request.answer = Passwords().Ask(*request.host, *request.user, *request.password);
        SetCursor(WaitCursor());
      }
      return 0;
    }
    case WM_SETCURSOR:
      if (sending_ && !FormSignIn) {
        SetCursor(WaitCursor());
        return TRUE;
      }
      break;
    default:
      break;
  }
  return TForm::WndProc(message, wParam, lParam);
}
