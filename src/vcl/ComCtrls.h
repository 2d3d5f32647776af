// The status bar with its panels.
#pragma once

#include <windows.h>
// (after windows.h)
#include <uxtheme.h>

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"

class TStatusBar;

// The visual-style calls, looked up in uxtheme.dll when first needed: Windows without
// visual styles lacks the library, and all of them are then null (the classic look).
struct ThemeCalls {
  decltype(&::GetWindowTheme) GetWindowTheme = nullptr;
  decltype(&::DrawThemeBackground) DrawThemeBackground = nullptr;
  decltype(&::GetThemeBackgroundContentRect) GetThemeBackgroundContentRect = nullptr;
  decltype(&::GetThemePartSize) GetThemePartSize = nullptr;
  decltype(&::OpenThemeData) OpenThemeData = nullptr;
  decltype(&::CloseThemeData) CloseThemeData = nullptr;
  decltype(&::GetThemeMargins) GetThemeMargins = nullptr;
};
const ThemeCalls& Themes();

class TStatusPanel {
 public:
  TStatusPanel(TStatusBar& bar, int index) : bar_(bar), index_(index) {}
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  int Width() const { return width_; }
  void SetWidth(int width);

 private:
  friend class TStatusBar;
  TStatusBar& bar_;
  int index_;
  std::string text_;
  int width_ = 50;
};

// A status bar along the bottom of its parent: panels of fixed widths, the last one
// taking the rest up to the right edge, or one simple text.
class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TComponent* owner);

  TStatusPanel& AddPanel(int width);
  TStatusPanel& Panel(int index) { return *panels_.at(static_cast<std::size_t>(index)); }
  int PanelCount() const { return static_cast<int>(panels_.size()); }

  void SetSizeGrip(bool grip) { sizeGrip_ = grip; }
  void SetSimplePanel(bool simple) { simplePanel_ = simple; }
  void SetSimpleText(const std::string& text);

 protected:
  void FillCreateParams(CreateParams& params) override;
  void CreateWnd() override;
  void BoundsChanged() override { UpdateParts(); }
  void DpiChanged() override { UpdateParts(); }

 private:
  friend class TStatusPanel;
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  // Draws the bar as it shows on screen (with the visual style the bar has, or in the
  // classic look): the bar's own drawing leaves a bar that cannot be seen blank, and a
  // hidden form is still printed with its status bar.
  void DrawHidden(HDC dc);
  void DrawPart(HDC dc, HTHEME theme, RECT bounds, int pane, WPARAM part);
  void DrawSizeGrip(HDC dc, HTHEME theme, RECT client);
  void UpdateParts();
  void UpdatePanel(int index);
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
  bool sizeGrip_ = true;
  bool simplePanel_ = false;
  std::string simpleText_;
};
