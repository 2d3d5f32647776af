#include "ComCtrls.h"

#include <commctrl.h>

void TStatusPanel::SetText(const std::string& text) {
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
  SetColor(static_cast<TColor>(clSystemColor | COLOR_BTNFACE));
}

TStatusBar::~TStatusBar() {
  for (TStatusPanel* panel : panels_) delete panel;
}

TStatusPanel& TStatusBar::AddPanel(int width) {
  panels_.push_back(new TStatusPanel(*this, PanelCount()));
  panels_.back()->width_ = width;
  UpdateParts();
  return *panels_.back();
}

void TStatusBar::FillCreateParams(CreateParams& params) {
  params.className = STATUSCLASSNAMEA;
  // Placed by its parent like any aligned control, not by itself.
  params.style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_BOTTOM | (sizeGrip_ ? SBARS_SIZEGRIP : 0);
}

void TStatusBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateParts();
  if (simplePanel_) {
    SendMessageA(Handle(), SB_SIMPLE, TRUE, 0);
    SetSimpleText(simpleText_);
  }
}

void TStatusBar::UpdateParts() {
  if (!HandleAllocated() || panels_.empty()) return;
  std::vector<int> edges;
  int right = 0;
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    right += panels_[i]->width_;
    edges.push_back(i + 1 == panels_.size() ? -1 : right);  // the last one to the edge
  }
  SendMessageA(Handle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (int i = 0; i < PanelCount(); ++i) UpdatePanel(i);
}

void TStatusBar::UpdatePanel(int index) {
  if (!HandleAllocated()) return;
  SendMessageA(Handle(), SB_SETTEXTA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(panels_[static_cast<std::size_t>(index)]->text_.c_str()));
}

void TStatusBar::SetSimpleText(const std::string& text) {
  simpleText_ = text;
  if (HandleAllocated() && simplePanel_)
    SendMessageA(Handle(), SB_SETTEXTA, 255 | SBT_NOBORDERS, reinterpret_cast<LPARAM>(text.c_str()));
}
