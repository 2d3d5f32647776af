// Fonts, icons and colours of the windows.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Classes.h"
#include "Colors.h"
#include "Handles.h"

// The RGB value of a colour; a system colour is looked up as it is now.
COLORREF ColorToRGB(TColor color);
// The screen's vertical pixels per inch, as fonts are sized by.
int ScreenPixelsPerInch();

enum class TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits
inline constexpr TFontStyles operator|(TFontStyle a, TFontStyle b) {
  return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
inline constexpr bool HasStyle(TFontStyles styles, TFontStyle s) {
  return (styles & static_cast<unsigned>(s)) != 0;
}

// A font description and the GDI font made from it when first needed.
class TFont : public TObject {
 public:
  TFont() = default;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  int Size() const { return size_; }  // points
  void SetSize(int points);
  int Height() const;  // pixels, negative: the character height
  // The pixels per inch that the font is made for (its window's); 0, as at first: the
  // screen's.
  void SetPixelsPerInch(int dpi);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  BYTE Charset() const { return charset_; }
  void SetCharset(BYTE charset);
  void Assign(const TFont& font);
  // The description as GDI takes it, and back: name, size (from a character height in
  // screen pixels), style and character set.
  LOGFONTW LogFont() const;
  void SetLogFont(const LOGFONTW& lf);

  HFONT Handle();
  // Runs after every change of the description.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::string name_ = "MS Sans Serif";
  int size_ = 8;
  TColor color_ = clBlack;
  TFontStyles style_ = 0;
  BYTE charset_ = DEFAULT_CHARSET;
  int pixelsPerInch_ = 0;
  UniqueFont handle_;
};

// An icon picture. Assigning one icon object to another shares the picture; an
// empty icon has no handle (0).
class TIcon : public TObject {
 public:
  TIcon() = default;
  // The picture at the system's icon size (SM_CXICON).
  HICON Handle() const { return image_ ? image_->icon.get() : nullptr; }
  // The picture at size x size pixels, from the resource's own frame of that size where
  // it has one (the system's small-icon size for a tray or a title bar, say).
  HICON SizedHandle(int size) const;
  bool Empty() const { return !image_; }
  // The icon resource of this program's file of that name.
  void LoadFromResourceName(const char* name);
  void Assign(const TIcon* icon);

 private:
  struct Picture {
    std::string resource;
    int size = 0;
    UniqueIcon icon;
    mutable std::map<int, UniqueIcon> sized;  // made at their first request
  };
  std::shared_ptr<const Picture> image_;
};
