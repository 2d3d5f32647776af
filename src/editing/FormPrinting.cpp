#include "FormPrinting.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "ComCtrls.h"
#include "Handles.h"
#include "Printers.h"

namespace {

// A 24-bit device-independent bitmap, rows from the bottom up.
struct Dib {
  BITMAPINFO info{};
  std::vector<BYTE> bits;
  int Width() const { return info.bmiHeader.biWidth; }
  int Height() const { return info.bmiHeader.biHeight; }
};

// Sends WM_PRINT with `flags` for a part of the window that lies at `origin` (in the
// picture) and is `size` large.
void PrintPart(HWND window, HDC dc, POINT origin, SIZE size, LPARAM flags) {
  const int saved = SaveDC(dc);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  IntersectClipRect(dc, 0, 0, size.cx, size.cy);
  SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags);
  RestoreDC(dc, saved);
}

// The brush of a scroll bar's track as the classic look paints it: the scroll-bar
// colour, or a checker of the face and highlight colours where the highlight is the
// window colour (the default scheme), so that the track stands out from the window.
class TrackBrush {
 public:
  explicit TrackBrush(HDC dc) : dc_(dc) {
    if (GetSysColor(COLOR_3DHILIGHT) != GetSysColor(COLOR_WINDOW)) {
      brush_ = GetSysColorBrush(COLOR_SCROLLBAR);
      return;
    }
    static const WORD checker[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    pattern_.reset(CreateBitmap(8, 8, 1, 1, checker));
    owned_.reset(pattern_ ? CreatePatternBrush(pattern_.get()) : nullptr);
    if (!owned_) throw EOutOfResources("Out of system resources");
    brush_ = owned_.get();
    textColor_ = SetTextColor(dc, GetSysColor(COLOR_3DFACE));
    backColor_ = SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
  }
  ~TrackBrush() {
    if (!owned_) return;
    SetTextColor(dc_, textColor_);
    SetBkColor(dc_, backColor_);
  }
  TrackBrush(const TrackBrush&) = delete;
  TrackBrush& operator=(const TrackBrush&) = delete;
  HBRUSH Get() const { return brush_; }

 private:
  HDC dc_;
  HBRUSH brush_ = nullptr;
  UniqueBitmap pattern_;
  UniqueBrush owned_;
  COLORREF textColor_ = 0;
  COLORREF backColor_ = 0;
};

// Where the parts of one of a window's own scroll bars lie in the picture.
struct ScrollBarParts {
  bool vertical = true;
  bool disabled = false;
  RECT whole{};                     // the bar
  RECT first{};                     // the up or left arrow
  RECT second{};                    // the down or right arrow
  RECT track{};                     // between the arrows
  RECT before{}, thumb{}, after{};  // the track before the thumb, the thumb, after it
  bool thumbShown = false;
};

// The parts of the bar `bar` of `window`, `offset` being the screen-to-picture shift;
// none while the bar is not shown.
std::optional<ScrollBarParts> FindScrollBar(HWND window, LONG bar, POINT offset) {
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  if (!GetScrollBarInfo(window, bar, &info) || (info.rgstate[0] & STATE_SYSTEM_INVISIBLE))
    return std::nullopt;
  ScrollBarParts parts;
  parts.whole = info.rcScrollBar;
  OffsetRect(&parts.whole, offset.x, offset.y);
  if (IsRectEmpty(&parts.whole)) return std::nullopt;
  parts.vertical = bar == OBJID_VSCROLL;
  parts.disabled = (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) != 0 || !IsWindowEnabled(window);
  const RECT& whole = parts.whole;
  const int start = parts.vertical ? whole.top : whole.left;
  const int length = parts.vertical ? whole.bottom - whole.top : whole.right - whole.left;
  // Along the bar: the part from `from` to `to`, counted from the bar's start.
  auto along = [&](int from, int to) {
    RECT r = whole;
    (parts.vertical ? r.top : r.left) = start + from;
    (parts.vertical ? r.bottom : r.right) = start + to;
    return r;
  };
  // The arrows are as long as the system's scroll bars are wide (GetScrollBarInfo's
  // button size is not that everywhere); too short for both, each takes half.
  const int arrow =
      std::min(GetSystemMetrics(parts.vertical ? SM_CYVSCROLL : SM_CXHSCROLL), length / 2);
  parts.first = along(0, arrow);
  parts.second = along(length - arrow, length);
  parts.track = along(arrow, length - arrow);
  parts.thumbShown = !parts.disabled && !(info.rgstate[3] & STATE_SYSTEM_INVISIBLE) &&
                     info.xyThumbBottom > info.xyThumbTop;
  if (parts.thumbShown) {
    parts.before = along(arrow, info.xyThumbTop);
    parts.thumb = along(info.xyThumbTop, info.xyThumbBottom);
    parts.after = along(info.xyThumbBottom, length - arrow);
  }
  return parts;
}

// A scroll bar as the classic look draws it: the two arrows, the track and the thumb,
// or the bar greyed without a thumb while it is disabled; the window's top left corner
// lies at `windowOrigin` in the picture.
void PaintClassicScrollBar(HDC dc, const ScrollBarParts& parts, POINT windowOrigin) {
  const UINT inactive = parts.disabled ? DFCS_INACTIVE : 0;
  RECT first = parts.first, second = parts.second, track = parts.track;
  DrawFrameControl(dc, &first, DFC_SCROLL,
                   (parts.vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(dc, &second, DFC_SCROLL,
                   (parts.vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  if (IsRectEmpty(&track)) return;
  {
    const TrackBrush brush(dc);
    // The checker lines up with the window's top left corner, as on screen.
    POINT origin;
    SetBrushOrgEx(dc, windowOrigin.x, windowOrigin.y, &origin);
    FillRect(dc, &track, brush.Get());
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
  }
  if (!parts.thumbShown) return;
  RECT thumb = parts.thumb;
  FillRect(dc, &thumb, GetSysColorBrush(COLOR_3DFACE));
  DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
}

// A scroll bar in the visual style: the arrow buttons, the track before and after the
// thumb, the thumb with its gripper where the gripper fits.
void PaintThemedScrollBar(HDC dc, const ScrollBarParts& parts, HTHEME theme) {
  const ThemeCalls& themes = Themes();
  const bool v = parts.vertical;
  const bool off = parts.disabled;
  themes.DrawThemeBackground(
      theme, dc, SBP_ARROWBTN,
      v ? (off ? ABS_UPDISABLED : ABS_UPNORMAL) : (off ? ABS_LEFTDISABLED : ABS_LEFTNORMAL),
      &parts.first, nullptr);
  themes.DrawThemeBackground(
      theme, dc, SBP_ARROWBTN,
      v ? (off ? ABS_DOWNDISABLED : ABS_DOWNNORMAL) : (off ? ABS_RIGHTDISABLED : ABS_RIGHTNORMAL),
      &parts.second, nullptr);
  const int track = off ? SCRBS_DISABLED : SCRBS_NORMAL;
  if (!parts.thumbShown) {
    if (!IsRectEmpty(&parts.track))
      themes.DrawThemeBackground(theme, dc, v ? SBP_LOWERTRACKVERT : SBP_LOWERTRACKHORZ, track,
                                 &parts.track, nullptr);
    return;
  }
  if (!IsRectEmpty(&parts.before))
    themes.DrawThemeBackground(theme, dc, v ? SBP_UPPERTRACKVERT : SBP_UPPERTRACKHORZ, track,
                               &parts.before, nullptr);
  if (!IsRectEmpty(&parts.after))
    themes.DrawThemeBackground(theme, dc, v ? SBP_LOWERTRACKVERT : SBP_LOWERTRACKHORZ, track,
                               &parts.after, nullptr);
  const int thumbPart = v ? SBP_THUMBBTNVERT : SBP_THUMBBTNHORZ;
  themes.DrawThemeBackground(theme, dc, thumbPart, SCRBS_NORMAL, &parts.thumb, nullptr);
  const int gripper = v ? SBP_GRIPPERVERT : SBP_GRIPPERHORZ;
  SIZE size{};
  MARGINS margins{};
  RECT thumb = parts.thumb;
  if (FAILED(themes.GetThemePartSize(theme, dc, gripper, SCRBS_NORMAL, nullptr, TS_DRAW, &size)) ||
      FAILED(themes.GetThemeMargins(theme, dc, thumbPart, SCRBS_NORMAL, TMT_CONTENTMARGINS, &thumb,
                                    &margins)))
    return;
  const bool fits =
      v ? size.cy <= (thumb.bottom - thumb.top) - margins.cyTopHeight - margins.cyBottomHeight
        : size.cx <= (thumb.right - thumb.left) - margins.cxLeftWidth - margins.cxRightWidth;
  if (fits) themes.DrawThemeBackground(theme, dc, gripper, SCRBS_NORMAL, &thumb, nullptr);
}

// A visual style's theme data, closed when this goes; none without visual styles.
class OpenedTheme {
 public:
  OpenedTheme(HWND window, const wchar_t* classes) {
    if (const ThemeCalls& themes = Themes(); themes.OpenThemeData)
      theme_ = themes.OpenThemeData(window, classes);
  }
  ~OpenedTheme() {
    if (theme_) Themes().CloseThemeData(theme_);
  }
  OpenedTheme(const OpenedTheme&) = delete;
  OpenedTheme& operator=(const OpenedTheme&) = delete;
  HTHEME Get() const { return theme_; }

 private:
  HTHEME theme_ = nullptr;
};

// A child window's frame and scroll bars, its non-client area, drawn as the screen
// shows them (in the visual style where the system draws them so, else in the classic
// look); the window lies at `outer` in the picture. Drawn here rather than asked of
// the window with WM_PRINT, whose non-client part not every system draws (Wine draws
// none of it).
void PaintNonClient(HWND window, HDC dc, RECT outer) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const ThemeCalls& themes = Themes();
  RECT frame = outer;
  const HTHEME own = themes.GetWindowTheme ? themes.GetWindowTheme(window) : nullptr;
  if ((exStyle & WS_EX_CLIENTEDGE) && own) {
    // A themed edit control's border: its theme's picture, the inside left out.
    int state = ETS_NORMAL;
    if (!IsWindowEnabled(window))
      state = ETS_DISABLED;
    else if (style & ES_READONLY)
      state = ETS_READONLY;
    else if (GetFocus() == window)
      state = ETS_FOCUSED;
    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    const int saved = SaveDC(dc);
    ExcludeClipRect(dc, outer.left + edgeX, outer.top + edgeY, outer.right - edgeX,
                    outer.bottom - edgeY);
    themes.DrawThemeBackground(own, dc, EP_EDITTEXT, state, &outer, nullptr);
    RestoreDC(dc, saved);
    InflateRect(&frame, -edgeX, -edgeY);
  } else if (exStyle & WS_EX_CLIENTEDGE) {
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (style & WS_BORDER) FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
  if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
  RECT onScreen;
  GetWindowRect(window, &onScreen);
  const POINT offset{outer.left - onScreen.left, outer.top - onScreen.top};
  const OpenedTheme scrollBars(window, L"SCROLLBAR");
  for (const LONG bar : {OBJID_VSCROLL, OBJID_HSCROLL}) {
    if (!(style & (bar == OBJID_VSCROLL ? WS_VSCROLL : WS_HSCROLL))) continue;
    if (const auto parts = FindScrollBar(window, bar, offset)) {
      if (scrollBars.Get())
        PaintThemedScrollBar(dc, *parts, scrollBars.Get());
      else
        PaintClassicScrollBar(dc, *parts, {outer.left, outer.top});
    }
  }
}

// Each visible child window is painted at its own place: its frame and scroll bars,
// then its client area, which lies inside them. The bottom of the window order comes
// first, so that what lies on top on screen lies on top here too. The style bit counts,
// not whether the window can be seen: the form may be hidden.
void PaintChildren(HWND parent, HDC dc) {
  for (HWND child = GetWindow(GetWindow(parent, GW_CHILD), GW_HWNDLAST); child;
       child = GetWindow(child, GW_HWNDPREV)) {
    if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT outer, inner;
    GetWindowRect(child, &outer);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&outer), 2);
    GetClientRect(child, &inner);
    POINT clientOrigin{0, 0};
    MapWindowPoints(child, parent, &clientOrigin, 1);
    PaintNonClient(child, dc, outer);
    PrintPart(child, dc, clientOrigin, {inner.right, inner.bottom},
              PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  }
}

// The client area as it is drawn on screen: the form's background, the form, then its
// visible children. Empty when the client area is (a minimised window).
Dib DrawClientArea(TForm& form) {
  const HWND window = form.Handle();
  RECT client;
  GetClientRect(window, &client);
  Dib dib;
  BITMAPINFOHEADER& header = dib.info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = client.right;
  header.biHeight = client.bottom;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  if (client.right <= 0 || client.bottom <= 0) return dib;

  const WindowDc screen;
  if (!screen) throw EOutOfResources("Out of system resources");
  const UniqueDc memory(CreateCompatibleDC(screen.get()));
  const UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
  if (!memory || !bitmap) throw EOutOfResources("Out of system resources");
  {
    const Selection selected(memory.get(), bitmap.get());
    const UniqueBrush background(CreateSolidBrush(ColorToRGB(form.Color())));
    FillRect(memory.get(), &client, background.get());
    SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(memory.get()), PRF_CLIENT);
    PaintChildren(window, memory.get());
  }
  const std::size_t stride = (static_cast<std::size_t>(client.right) * 3 + 3) & ~std::size_t{3};
  dib.bits.resize(stride * static_cast<std::size_t>(client.bottom));
  if (!GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(client.bottom), dib.bits.data(),
                 &dib.info, DIB_RGB_COLORS))
    throw EOutOfResources("Out of system resources");
  return dib;
}

void PrintClientArea(TForm& form, HDC printer) {
  const Dib dib = DrawClientArea(form);
  if (dib.bits.empty()) return;
  // The picture has the window's pixels per inch (its screen's): printed at its size.
  const int screenPpi = form.Dpi();
  const int width = MulDiv(dib.Width(), GetDeviceCaps(printer, LOGPIXELSX), screenPpi);
  const int height = MulDiv(dib.Height(), GetDeviceCaps(printer, LOGPIXELSY), screenPpi);
  const int lines = StretchDIBits(printer, 0, 0, width, height, 0, 0, dib.Width(), dib.Height(),
                                  dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
  if (lines == 0 || lines == static_cast<int>(GDI_ERROR))
    throw EPrinter("Printing failed: the printer did not accept the picture");
}

}  // namespace

void PrintForm(TForm& form) {
  TPrinter& printer = Printer();
  printer.BeginDoc();
  try {
    PrintClientArea(form, printer.Handle());
  } catch (...) {
    printer.Abort();  // the page is not whole
    throw;
  }
  printer.EndDoc();
}
