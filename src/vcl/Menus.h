// Menu bars, popup menus and their items.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Controls.h"
#include "Handles.h"

// A key with its shift keys, as menu items store their shortcuts.
using TShortCut = WORD;
inline constexpr WORD scShift = 0x2000;
inline constexpr WORD scCtrl = 0x4000;
inline constexpr WORD scAlt = 0x8000;
inline constexpr TShortCut ShortCut(WORD key, WORD shift) {
  return static_cast<TShortCut>(key | shift);
}
// The shift keys held down now, as scShift, scCtrl and scAlt bits.
WORD ShiftState();
// "Ctrl+Z", "F5", "Ctrl+F6": the text shown beside a menu item.
std::string ShortCutToText(TShortCut shortCut);

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);  // "-" makes a separator
  bool IsLine() const { return caption_ == "-"; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }
  WORD Command() const { return command_; }

  TNotifyEvent OnClick;
  // Runs OnClick with this item as the sender, when the item is enabled.
  virtual void Click();

  // The drop-down menu of an item that has items.
  HMENU Handle();
  // Clicks the item that a WM_COMMAND of a menu names; false when no item has that id.
  static bool DispatchCommand(WORD command);
  // The enabled item of this menu tree with that shortcut, or none.
  TMenuItem* FindShortCut(TShortCut shortCut);

 private:
  friend class TMenu;
  friend class TMainMenu;
  void AppendTo(HMENU menu);
  std::string MenuText() const;
  void Update();
  void Remove(TMenuItem* item);

  std::string caption_;
  TShortCut shortCut_ = 0;
  bool checked_ = false;
  bool enabled_ = true;
  WORD command_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  UniqueMenu handle_;          // own drop-down, when it has items
  HMENU container_ = nullptr;  // the menu this item is shown in
};

// A new item of `owner` at the end of `menu`, as a form's design lists them: its name,
// caption ("-" for a separator), shortcut and click handler (none for a separator or an
// item that opens a submenu).
TMenuItem* AddMenuItem(TComponent* owner, TMenuItem& menu, const char* name, const char* caption,
                       TShortCut shortCut, TNotifyEvent onClick);
// The same with one of the owning form's handlers.
template <class Form>
TMenuItem* AddMenuItem(Form* owner, TMenuItem& menu, const char* name, const char* caption,
                       TShortCut shortCut = 0,
                       void (std::type_identity_t<Form>::*handler)(TObject*) = nullptr) {
  TNotifyEvent onClick;
  if (handler) onClick = [owner, handler](TObject* sender) { (owner->*handler)(sender); };
  return AddMenuItem(static_cast<TComponent*>(owner), menu, name, caption, shortCut,
                     std::move(onClick));
}

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  TMenuItem& Items() { return items_; }
  virtual HMENU Handle() = 0;
  // Clicks the enabled item with the shortcut of this key and the shift keys; true
  // when there was one.
  bool IsShortCut(WORD key, WORD shift);

 protected:
  TMenuItem items_{nullptr};
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  ~TMainMenu() override;
  HMENU Handle() override;

 private:
  UniqueMenu handle_;
};

enum class TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
  HMENU Handle() override { return items_.Handle(); }
  void SetAlignment(TPopupAlignment alignment) { alignment_ = alignment; }
  // Raises OnPopup, then tracks the menu at the screen point (the right button
  // chooses too) and clicks the chosen item. Returns when the menu has closed.
  virtual void Popup(int x, int y);
  TNotifyEvent OnPopup;
  // The hidden window that owns the tracked menus: brought to the front before a menu
  // opens from the tray, so that a click elsewhere closes it.
  static HWND OwnerWindow();

 private:
  TPopupAlignment alignment_ = TPopupAlignment::paLeft;
};
