/*
 * Turns font descriptions, icon resources and colour values into what GDI draws with. A font
 * setter that changes something ends in Changed, which drops the GDI font and notifies the owner;
 * Handle builds the next one from LogFont on demand. Icons share one loaded picture, which also
 * caches the other sizes requested from it.
 */
#include "Graphics.h"

#include <utility>

#include "SysUtils.h"
#include "Utf.h"

COLORREF ColorToRGB(TColor color) {
  // A negative value carries a system colour index in its low byte: 0x8000000F looks up index 15.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

void TFont::Changed() {
  // The control still draws with the old font until OnChange has given it the new one.
  const UniqueFont old = std::move(handle_);
  // The member is already empty here, so a handler that calls Handle gets a font made from the new
  // description.
  if (OnChange) OnChange();
}

void TFont::SetName(const std::string& name) {
  if (name.empty() || name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetSize(int points) {
  if (points == size_) return;
  size_ = points;
  Changed();
}

int ScreenPixelsPerInch() {
  const WindowDc screen;
  if (!screen) throw EOutOfResources("Out of system resources");
  return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

int TFont::Height() const {
  // Negative means character height to GDI: 8 points at 96 pixels per inch gives -11.
  return -MulDiv(size_, pixelsPerInch_ ? pixelsPerInch_ : ScreenPixelsPerInch(), 72);
}

void TFont::SetPixelsPerInch(int dpi) {
  if (dpi == pixelsPerInch_) return;
  // Zero stands for the screen's value, so going from 0 to 96 on a 96 screen keeps the current GDI
  // font.
  const bool same = (pixelsPerInch_ ? pixelsPerInch_ : ScreenPixelsPerInch()) ==
                    (dpi ? dpi : ScreenPixelsPerInch());
  pixelsPerInch_ = dpi;
  if (!same) Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetCharset(BYTE charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

// The pixels per inch are not copied: they belong to the window this font is shown in.
void TFont::Assign(const TFont& font) {
  name_ = font.name_;
  size_ = font.size_;
  color_ = font.color_;
  style_ = font.style_;
  charset_ = font.charset_;
  Changed();
}

LOGFONTW TFont::LogFont() const {
  LOGFONTW lf{};
  lf.lfHeight = Height();
  lf.lfWeight = HasStyle(style_, TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = HasStyle(style_, TFontStyle::fsItalic);
  lf.lfUnderline = HasStyle(style_, TFontStyle::fsUnderline);
  lf.lfStrikeOut = HasStyle(style_, TFontStyle::fsStrikeOut);
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  // Cuts a long name to 31 characters plus the terminating null.
  lstrcpynW(lf.lfFaceName, Widen(name_).c_str(), LF_FACESIZE);
  return lf;
}

void TFont::SetLogFont(const LOGFONTW& lf) {
  // An empty face name keeps the current one, as a zero or positive height keeps the size; the
  // colour is never touched.
  if (lf.lfFaceName[0]) name_ = Narrow(lf.lfFaceName);
  // A character height (negative) in screen pixels, as the font is shown.
  if (lf.lfHeight < 0) size_ = MulDiv(-lf.lfHeight, 72, ScreenPixelsPerInch());
  style_ = 0;
  if (lf.lfWeight >= FW_BOLD) style_ |= static_cast<unsigned>(TFontStyle::fsBold);
  if (lf.lfItalic) style_ |= static_cast<unsigned>(TFontStyle::fsItalic);
  if (lf.lfUnderline) style_ |= static_cast<unsigned>(TFontStyle::fsUnderline);
  if (lf.lfStrikeOut) style_ |= static_cast<unsigned>(TFontStyle::fsStrikeOut);
  charset_ = lf.lfCharSet;
  Changed();
}

HFONT TFont::Handle() {
  if (!handle_) {
    const LOGFONTW lf = LogFont();
    handle_.reset(CreateFontIndirectW(&lf));
  }
  return handle_.get();
}

namespace {

HICON LoadIconResource(const char* name, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Widen(name).c_str(), IMAGE_ICON,
                                       size, size, LR_DEFAULTCOLOR));
}

}  // namespace

void TIcon::LoadFromResourceName(const char* name) {
  auto image = std::make_shared<Picture>();
  image->resource = name;
  image->size = GetSystemMetrics(SM_CXICON);
  image->icon.reset(LoadIconResource(name, image->size));
  // Thrown before image_ is replaced, so a failed load leaves the previous picture in place.
  if (!image->icon) throw EResNotFound(std::string("Resource ") + name + " not found");
  image_ = std::move(image);
}

HICON TIcon::SizedHandle(int size) const {
  if (!image_ || size == image_->size || size <= 0) return Handle();
  // The cache belongs to the shared picture, so icons assigned from one another reuse it. A failed
  // load leaves an empty entry, which is tried again next time, and the main picture is returned
  // meanwhile.
  UniqueIcon& sized = image_->sized[size];
  if (!sized) sized.reset(LoadIconResource(image_->resource.c_str(), size));
  return sized ? sized.get() : Handle();
}

void TIcon::Assign(const TIcon* icon) {
  if (icon == this) return;
  image_ = icon ? icon->image_ : nullptr;
}
