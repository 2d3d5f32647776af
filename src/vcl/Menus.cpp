/*
 * Keeps a tree of menu items in step with the native Windows menus that show them. Each item
 * registers itself in one shared map under a unique command id, and leaves it when destroyed.
 * Native menus are built only when a Handle method is first called; AppendTo then records in each
 * item the menu holding it, which Update uses to show later changes. A chosen command comes back
 * through DispatchCommand, and a key through IsShortCut; both end in Click.
 */
#include "Menus.h"

#include <algorithm>
#include <map>

#include "Utf.h"
#include "WinCore.h"

namespace {

// A function-local static, so the map exists before the first item registers, even for an item
// constructed during static initialisation.
std::map<WORD, TMenuItem*>& Commands() {
  static std::map<WORD, TMenuItem*> commands;
  return commands;
}

WORD NewCommand() {
  // Ids start at 100. After 65535 the counter wraps to 0, and the loop in front of the return
  // climbs back to 100 and past ids still in use.
  static WORD next = 100;
  while (Commands().count(next) || next < 100) ++next;
  return next++;
}

// The hidden window that owns tracked popup menus.
HWND PopupWindow() {
  // Static, so that the lambda can name it without a capture and one window serves every popup
  // menu.
  static THiddenWindow window;
  if (!window)
    window = AllocateHWnd([](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      return DefWindowProcW(window.get(), message, wParam, lParam);
    });
  return window.get();
}

}  // namespace

WORD ShiftState() {
  WORD shift = 0;
  // GetKeyState sets the top bit of its signed result while the key is down, so a held key reads
  // as negative.
  if (GetKeyState(VK_SHIFT) < 0) shift |= scShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= scCtrl;
  if (GetKeyState(VK_MENU) < 0) shift |= scAlt;
  return shift;
}

// The low byte is the virtual key and the high bits are the shift keys: 0x4075 is scCtrl with
// 0x75, and 0x75 - VK_F1 (0x70) + 1 = 6, which gives "Ctrl+F6".
std::string ShortCutToText(TShortCut shortCut) {
  if (!shortCut) return "";
  std::string text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  const WORD key = shortCut & 0xFF;
  if (key >= VK_F1 && key <= VK_F24) {
    text += "F" + std::to_string(key - VK_F1 + 1);
  } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
    text += static_cast<char>(key);
  } else {
    wchar_t name[32] = L"";
    // The function expects the scan code in bits 16 and up, as a key message's lParam carries it.
    // If it finds no name, the buffer stays empty and only the shift prefix is shown.
    GetKeyNameTextW(static_cast<LONG>(MapVirtualKeyW(key, 0) << 16), name, 32);
    text += Narrow(name);
  }
  return text;
}

// ---------------------------------------------------------------------------------

TMenuItem* AddMenuItem(TComponent* owner, TMenuItem& menu, const char* name, const char* caption,
                       TShortCut shortCut, TNotifyEvent onClick) {
  auto* item = new TMenuItem(owner);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  item->OnClick = std::move(onClick);
  // Added last, so that a drop-down that already exists receives the item with its final caption
  // and shortcut.
  menu.Add(item);
  return item;
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NewCommand()) {
  Commands()[command_] = this;
}

// Unregisters the id first, so that no late command reaches a dead item. The sub-items are not
// deleted here; clearing their parent_ keeps their own destructors from calling Remove on this
// one. The container may already have been destroyed along with its window, hence the IsMenu test.
TMenuItem::~TMenuItem() {
  Commands().erase(command_);
  for (TMenuItem* item : items_) item->parent_ = nullptr;
  if (container_ && IsMenu(container_)) {
    // Leave the menu that shows this item before its own drop-down goes.
    const int count = GetMenuItemCount(container_);
    for (int i = 0; i < count; ++i) {
      // An entry that opens a submenu has no command id in Windows, so it is recognised by its
      // drop-down's handle instead.
      const bool mine = handle_ ? GetSubMenu(container_, i) == handle_.get()
                                : GetMenuItemID(container_, i) == command_;
      if (mine) {
        // RemoveMenu only detaches a submenu, where DeleteMenu would also destroy the drop-down
        // that handle_ still owns.
        RemoveMenu(container_, static_cast<UINT>(i), MF_BYPOSITION);
        break;
      }
    }
  }
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Remove(TMenuItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

void TMenuItem::Add(TMenuItem* item) {
  item->parent_ = this;
  items_.push_back(item);
  // Without a drop-down yet, nothing native is needed: the item is appended with the others when
  // the menu is built.
  if (handle_) item->AppendTo(handle_.get());
}

std::string TMenuItem::MenuText() const {
  const std::string keys = ShortCutToText(shortCut_);
  // Windows aligns the text after a tab in a column of its own, as in "Undo", tab, "Ctrl+Z".
  return keys.empty() ? caption_ : caption_ + "\t" + keys;
}

// Records the container before anything else, since Update and the destructor look there for the
// entry. For an item with sub-items, Handle builds the drop-down first, and so the whole subtree
// recursively; with MF_POPUP the id argument carries that menu's handle.
void TMenuItem::AppendTo(HMENU menu) {
  container_ = menu;
  if (IsLine()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    return;
  }
  UINT flags = MF_STRING;
  if (checked_) flags |= MF_CHECKED;
  if (!enabled_) flags |= MF_GRAYED;
  UINT_PTR id = command_;
  if (!items_.empty()) {
    flags |= MF_POPUP;
    id = reinterpret_cast<UINT_PTR>(Handle());
  }
  AppendMenuW(menu, flags, id, Widen(MenuText()).c_str());
}

HMENU TMenuItem::Handle() {
  if (!handle_) {
    handle_.reset(CreatePopupMenu());
    for (TMenuItem* item : items_) item->AppendTo(handle_.get());
  }
  return handle_.get();
}

// Shows the item's new state in the menu that holds it.
void TMenuItem::Update() {
  // container_ keeps its old value after Windows has destroyed the menu with its window, so the
  // handle is tested before use.
  if (!container_ || !IsMenu(container_)) return;
  const int count = GetMenuItemCount(container_);
  for (int i = 0; i < count; ++i) {
    const bool mine = items_.empty() ? GetMenuItemID(container_, i) == command_
                                     : GetSubMenu(container_, i) == handle_.get();
    if (!mine) continue;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // Only the state and the text are replaced; the entry keeps its id and its submenu.
    info.fMask = MIIM_STATE | MIIM_STRING;
    info.fState = (checked_ ? MFS_CHECKED : MFS_UNCHECKED) | (enabled_ ? MFS_ENABLED : MFS_GRAYED);
    std::wstring text = Widen(MenuText());
    info.dwTypeData = text.data();
    SetMenuItemInfoW(container_, static_cast<UINT>(i), TRUE, &info);
    return;
  }
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  Update();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  shortCut_ = shortCut;
  Update();
}

void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Update();
}

void TMenuItem::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TMenuItem::Click() {
  // Tested here as well, because DispatchCommand passes on a command without looking at the item's
  // state.
  if (enabled_ && OnClick) OnClick(this);
}

bool TMenuItem::DispatchCommand(WORD command) {
  auto found = Commands().find(command);
  if (found == Commands().end()) return false;
  found->second->Click();
  return true;
}

// Searches depth first, each item before its sub-items. A disabled item is passed over, but its
// sub-items are still searched.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  for (TMenuItem* item : items_) {
    if (item->shortCut_ == shortCut && item->enabled_) return item;
    if (TMenuItem* inner = item->FindShortCut(shortCut)) return inner;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner) {}

TMenu::~TMenu() = default;

bool TMenu::IsShortCut(WORD key, WORD shift) {
  // A shift key pressed alone only begins a combination and is no shortcut itself.
  if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
  TMenuItem* item = items_.FindShortCut(ShortCut(key, shift));
  if (!item) return false;
  item->Click();
  return true;
}

TMainMenu::~TMainMenu() {
  if (!IsMenu(handle_.get())) {
    (void)handle_.release();  // destroyed with the window that showed it
    return;
  }
  // The drop-downs belong to their items; take them out before the bar goes.
  while (GetMenuItemCount(handle_.get()) > 0) RemoveMenu(handle_.get(), 0, MF_BYPOSITION);
}

HMENU TMainMenu::Handle() {
  if (!handle_) {
    // A bar needs CreateMenu, while the root item's own Handle would make a popup menu; so the
    // top-level items are appended to this handle directly.
    handle_.reset(CreateMenu());
    for (int i = 0; i < items_.Count(); ++i) items_.Items(i)->AppendTo(handle_.get());
  }
  return handle_.get();
}

HWND TPopupMenu::OwnerWindow() { return PopupWindow(); }

void TPopupMenu::Popup(int x, int y) {
  // Runs before Handle is called, so the handler can still change the items that are about to be
  // shown.
  if (OnPopup) OnPopup(this);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND. A result of 0
  // means nothing was chosen, which cannot be mistaken for an item because ids start at 100.
  UINT flags = TPM_RIGHTBUTTON | TPM_RETURNCMD;
  switch (alignment_) {
    case TPopupAlignment::paLeft:
      flags |= TPM_LEFTALIGN;
      break;
    case TPopupAlignment::paRight:
      flags |= TPM_RIGHTALIGN;
      break;
    case TPopupAlignment::paCenter:
      flags |= TPM_CENTERALIGN;
      break;
  }
  const UINT command =
      static_cast<UINT>(TrackPopupMenu(Handle(), flags, x, y, 0, PopupWindow(), nullptr));
  // The owner's switch away from the menu, as Windows asks after a tracked menu.
  PostMessageA(PopupWindow(), WM_NULL, 0, 0);
  if (command) TMenuItem::DispatchCommand(static_cast<WORD>(command));
}
