/*
 * Keeps a status bar's panels in memory and copies them to the Windows status control, and looks
 * up the visual-style calls at run time. Widths and texts are stored whether or not the window
 * exists, and CreateWnd sends what was stored before. A changed width resends the edges and texts
 * through UpdateParts; a changed text goes through UpdatePanel, which leaves the painting to a
 * timer that SubclassProc receives. For a bar that cannot be seen, SubclassProc hands print
 * requests to DrawHidden, which reads the panes back from the control.
 */
#include "ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>

#include "Dpi.h"
#include "SystemDlls.h"
#include "Utf.h"

namespace {

template <class Call>
void Find(HMODULE library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

const ThemeCalls& Themes() {
  static const ThemeCalls calls = [] {
    ThemeCalls found;
    const HMODULE library = LoadSystemDll(L"uxtheme.dll");
    if (!library) return found;
    Find(library, "GetWindowTheme", found.GetWindowTheme);
    Find(library, "DrawThemeBackground", found.DrawThemeBackground);
    Find(library, "GetThemeBackgroundContentRect", found.GetThemeBackgroundContentRect);
    Find(library, "GetThemePartSize", found.GetThemePartSize);
    Find(library, "OpenThemeData", found.OpenThemeData);
    Find(library, "CloseThemeData", found.CloseThemeData);
    Find(library, "GetThemeMargins", found.GetThemeMargins);
    const bool all = found.GetWindowTheme && found.DrawThemeBackground &&
                     found.GetThemeBackgroundContentRect && found.GetThemePartSize &&
                     found.OpenThemeData && found.CloseThemeData && found.GetThemeMargins;
    // All or nothing: one missing call clears the rest, so a caller that finds one pointer set may
    // use the others too.
    return all ? found : ThemeCalls{};
  }();
  return calls;
}

namespace {

// The timer after which a panel's new text is painted.
constexpr UINT_PTR kRepaintTimer = 0x5C01;

}  // namespace

void TStatusPanel::SetText(const std::string& text) {
  // An unchanged text returns here, so setting the same text repeatedly costs no message and no
  // repaint.
  if (text == text_) return;
  text_ = text;
  bar_.UpdatePanel(index_);
}

void TStatusPanel::SetWidth(int width) {
  width_ = width;
  bar_.UpdateParts();
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner) {
  static const bool registered = [] {
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)registered;
  SetBounds(0, 0, 100, 19);
  SetAlign(TAlign::alBottom);
  SetColor(clBtnFace);
}

TStatusPanel& TStatusBar::AddPanel(int width) {
  panels_.push_back(std::make_unique<TStatusPanel>(*this, PanelCount()));
  // Written directly, not through SetWidth, so that the parts are sent once, by the call below.
  panels_.back()->width_ = width;
  UpdateParts();
  return *panels_.back();
}

void TStatusBar::FillCreateParams(CreateParams& params) {
  params.className = STATUSCLASSNAMEW;
  // Placed by its parent like any aligned control, not by itself.
  params.style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_BOTTOM | (sizeGrip_ ? SBARS_SIZEGRIP : 0);
}

// The subclass goes on before the parts are sent, since UpdatePanel may start the timer that
// SubclassProc has to catch.
void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  SetWindowSubclass(Handle(), &TStatusBar::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
  UpdateParts();
  if (simplePanel_) {
    SendMessageW(Handle(), SB_SIMPLE, TRUE, 0);
    SetSimpleText(simpleText_);
  }
}

void TStatusBar::UpdateParts() {
  if (!HandleAllocated() || panels_.empty()) return;
  std::vector<int> edges;
  int right = 0;
  // The control wants right edges, not widths, so the widths are summed. At 96 per inch, widths
  // 50, 80 and 60 give 50, 130 and -1; the last width is not used.
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    right += ScaleToDpi(panels_[i]->width_, Dpi());         // panel widths are the layout's
    edges.push_back(i + 1 == panels_.size() ? -1 : right);  // the last one to the edge
  }
  SendMessageW(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (int i = 0; i < PanelCount(); ++i) UpdatePanel(i);
}

void TStatusBar::UpdatePanel(int index) {
  if (!HandleAllocated()) return;
  const HWND bar = Handle();
  const std::wstring text = Widen(panels_[static_cast<std::size_t>(index)]->text_);
  // The bar takes the text at once but paints it a moment later (the timer's message
  // comes after the paint of what changed): its own repaint would otherwise come
  // before the paint of the key that changed the count.
  const bool shown = IsWindowVisible(bar) != FALSE;
  // Skipped for a bar that is not visible: turning redraw back on with WM_SETREDRAW also marks a
  // window as visible, which would show a hidden bar.
  if (shown) SendMessageW(bar, WM_SETREDRAW, FALSE, 0);
  SendMessageW(bar, SB_SETTEXTW, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.c_str()));
  if (!shown) return;
  SendMessageW(bar, WM_SETREDRAW, TRUE, 0);
  // Setting a timer with the same id restarts it, so several changes in quick succession end in
  // one repaint of the bar.
  SetTimer(bar, kRepaintTimer, USER_TIMER_MINIMUM, nullptr);
}

void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  // 255 stands for the simple text instead of a panel index. The widened temporary lives until
  // SendMessageW has returned.
  if (HandleAllocated() && simplePanel_)
    SendMessageW(Handle(), SB_SETTEXTW, 255 | SBT_NOBORDERS,
                 reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

LRESULT CALLBACK TStatusBar::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self) {
  LRESULT result = 0;
  Guarded([&] {
    switch (message) {
      case WM_TIMER:
        if (wParam != kRepaintTimer) break;
        // A window timer repeats until it is killed, and one repaint is enough.
        KillTimer(window, kRepaintTimer);
        InvalidateRect(window, nullptr, FALSE);
        return;
      case WM_PRINTCLIENT:
        // A visible bar draws itself through the default handling below; DrawHidden takes over
        // when the bar or a parent of it is hidden.
        if (IsWindowVisible(window)) break;
        reinterpret_cast<TStatusBar*>(self)->DrawHidden(reinterpret_cast<HDC>(wParam));
        return;
      case WM_NCDESTROY:
        // The subclass must come off before the window is gone; the message then still goes on to
        // the control's own procedure.
        RemoveWindowSubclass(window, &TStatusBar::SubclassProc, id);
        break;
      default:
        break;
    }
    result = DefSubclassProc(window, message, wParam, lParam);
  });
  return result;
}

void TStatusBar::DrawHidden(HDC dc) {
  const HWND bar = Handle();
  const ThemeCalls& themes = Themes();
  const HTHEME theme = themes.GetWindowTheme ? themes.GetWindowTheme(bar) : nullptr;
  RECT client;
  GetClientRect(bar, &client);
  if (theme)
    themes.DrawThemeBackground(theme, dc, 0, 0, &client, nullptr);
  else
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // The saved state puts the caller's font back at the end, so the bar's font does not stay
  // selected in a DC that is not ours.
  const int saved = SaveDC(dc);
  if (const auto font = reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)))
    SelectObject(dc, font);
  const bool simple = SendMessageW(bar, SB_ISSIMPLE, 0, 0) != FALSE;
  const bool grip = (GetWindowLongW(bar, GWL_STYLE) & SBARS_SIZEGRIP) != 0;
  // In simple mode there is one pane, addressed as 255; otherwise the control is asked for its
  // number of parts.
  const int parts = simple ? 1 : static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  for (int i = 0; i < parts; ++i) {
    const WPARAM part = simple ? 255 : static_cast<WPARAM>(i);
    RECT bounds;
    // A pane without a rectangle, or one whose right edge lies left of its left edge, is passed
    // over.
    if (!SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&bounds)) ||
        bounds.right < bounds.left)
      continue;
    // The last pane ends at the size grip, without the panes' separator.
    DrawPart(dc, theme, bounds, i + 1 == parts && grip ? SP_GRIPPERPANE : SP_PANE, part);
  }
  if (grip) DrawSizeGrip(dc, theme, client);
  RestoreDC(dc, saved);
}

// The length message answers with the text's length in the low word and its drawing style in the
// high word. For a text of 4 characters the buffer gets 5, with room for the ending NUL, and is
// then cut back to 4.
void TStatusBar::DrawPart(HDC dc, HTHEME theme, RECT bounds, int pane, WPARAM part) {
  const HWND bar = Handle();
  const LRESULT info = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
  const UINT style = HIWORD(info);
  std::wstring text(LOWORD(info) + 1u, L'\0');
  SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
  text.resize(LOWORD(info));
  if (theme) {
    RECT content;
    Themes().DrawThemeBackground(theme, dc, pane, 0, &bounds, nullptr);
    if (SUCCEEDED(Themes().GetThemeBackgroundContentRect(theme, dc, pane, 0, &bounds, &content)))
      bounds = content;
  } else if (!(style & SBT_NOBORDERS)) {
    DrawEdge(dc, &bounds, style & SBT_POPOUT ? BDR_RAISEDOUTER : BDR_SUNKENOUTER,
             BF_RECT | BF_ADJUST);
  }
  // The border is already drawn above, by the theme or by DrawEdge, and bounds has shrunk to its
  // inside, so the text is drawn without one.
  DrawStatusTextW(dc, &bounds, text.c_str(), SBT_NOBORDERS);
}

void TStatusBar::DrawSizeGrip(HDC dc, HTHEME theme, RECT client) {
  RECT corner = client;
  SIZE size;
  if (theme &&
      SUCCEEDED(Themes().GetThemePartSize(theme, dc, SP_GRIPPER, 0, &client, TS_DRAW, &size))) {
    corner.left = corner.right - size.cx;
    corner.top = corner.bottom - size.cy;
    Themes().DrawThemeBackground(theme, dc, SP_GRIPPER, 0, &corner, nullptr);
    return;
  }
  // The classic grip is a scroll bar's width and height plus one pixel, kept inside the bar: with
  // a client width of 300 and a scroll bar width of 17 it starts at 282.
  corner.left = std::max(corner.left, corner.right - GetSystemMetrics(SM_CXVSCROLL) - 1);
  corner.top = std::max(corner.top, corner.bottom - GetSystemMetrics(SM_CYHSCROLL) - 1);
  DrawFrameControl(dc, &corner, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}
