#include "FormPrinting.h"

#include <vector>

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

// Each visible child window paints itself at its own place: its frame and scroll bars,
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
    PrintPart(child, dc, {outer.left, outer.top},
              {outer.right - outer.left, outer.bottom - outer.top}, PRF_NONCLIENT);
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
