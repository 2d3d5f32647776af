/*
 * Turns hot keys into text and back, registers one with Windows, and lets the user choose one in a
 * dialog. ParseHotKey and HotKeyText go by the same tables of names, so both use one spelling.
 * TGlobalHotKey holds at most one registration, whose presses arrive as WM_HOTKEY at its hidden
 * window and go on to OnPress. ChooseHotKey builds its dialog template in memory and works on a
 * copy that reaches the caller only after OK; it registers nothing, so a choice takes effect only
 * through Register.
 */
#include "HotKey.h"

#include <commctrl.h>

#include <cctype>
#include <vector>

#include "Application.h"

namespace {

constexpr int kHotKeyId = 1;

struct TKeyName {
  UINT key;
  const char* name;
};
constexpr TKeyName kKeyNames[] = {
    {VK_SPACE, "Space"},    {VK_BACK, "Backspace"}, {VK_TAB, "Tab"},        {VK_RETURN, "Enter"},
    {VK_ESCAPE, "Esc"},     {VK_INSERT, "Ins"},     {VK_DELETE, "Del"},     {VK_HOME, "Home"},
    {VK_END, "End"},        {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},      {VK_LEFT, "Left"},
    {VK_UP, "Up"},          {VK_RIGHT, "Right"},    {VK_DOWN, "Down"},      {VK_PAUSE, "Pause"},
    {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"},      {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num ."},
    {VK_DIVIDE, "Num /"},
};

struct TModifierName {
  UINT modifier;
  const char* name;
};
// In the order the text gives them.
constexpr TModifierName kModifierNames[] = {
    {MOD_CONTROL, "Ctrl"}, {MOD_ALT, "Alt"}, {MOD_SHIFT, "Shift"}, {MOD_WIN, "Win"}};

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

bool IsNumber(std::string_view text) {
  // Three digits are enough for the numbers read here and keep std::stoi from overflowing.
  if (text.empty() || text.size() > 3) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The key of one name: "N", "7", "F12", "Num 5", "PgUp", "Key186"; 0 for none.
UINT KeyOfName(std::string_view name) {
  // A lone "F" is the letter; only with digits behind it is it a function key. Letters and digits
  // have their upper-case ASCII code as virtual key.
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f') && IsNumber(name.substr(1))) {
    const int number = std::stoi(std::string(name.substr(1)));
    // "F12" gives VK_F1 + 11; "F0" and "F25" give 0, which ParseHotKey takes as no key.
    return number >= 1 && number <= 24 ? static_cast<UINT>(VK_F1 + number - 1) : 0;
  }
  if (name.size() == 5 && SameText(name.substr(0, 4), "Num ") &&
      std::isdigit(static_cast<unsigned char>(name[4])))
    return static_cast<UINT>(VK_NUMPAD0 + (name[4] - '0'));
  for (const TKeyName& known : kKeyNames)
    if (SameText(name, known.name)) return known.key;
  if (name.size() > 3 && SameText(name.substr(0, 3), "Key") && IsNumber(name.substr(3))) {
    const int code = std::stoi(std::string(name.substr(3)));
    return code > 0 && code < 0xFF ? static_cast<UINT>(code) : 0;
  }
  return 0;
}

// The reverse of KeyOfName. A key without a name of its own gets its number, so 186 becomes
// "Key186", which KeyOfName reads back.
std::string NameOfKey(UINT key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return std::string(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return "Num " + std::to_string(key - VK_NUMPAD0);
  for (const TKeyName& known : kKeyNames)
    if (key == known.key) return known.name;
  return "Key" + std::to_string(key);
}

// The hot-key control's shift flags and the registration's modifiers, one for one.
struct TModifierFlag {
  UINT modifier;
  BYTE flag;
};
// A table and not a cast, because the same bit means different keys on the two sides: MOD_ALT is
// 1, but 1 is HOTKEYF_SHIFT and HOTKEYF_ALT is 4.
constexpr TModifierFlag kModifierFlags[] = {
    {MOD_SHIFT, HOTKEYF_SHIFT}, {MOD_CONTROL, HOTKEYF_CONTROL}, {MOD_ALT, HOTKEYF_ALT}};

BYTE ControlFlags(UINT modifiers) {
  BYTE flags = 0;
  for (const TModifierFlag& m : kModifierFlags)
    if (modifiers & m.modifier) flags = static_cast<BYTE>(flags | m.flag);
  return flags;
}

UINT ModifiersOfControl(BYTE flags) {
  UINT modifiers = 0;
  for (const TModifierFlag& m : kModifierFlags)
    if (flags & m.flag) modifiers |= m.modifier;
  return modifiers;
}

// The keys that need HOTKEYF_EXT in the control; without it the control takes them for the other
// keys that share their scan codes.
bool IsExtendedKey(UINT key) {
  switch (key) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DIVIDE:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ParseHotKey(std::string_view text, THotKey& hotKey) {
  text = Trimmed(text);
  if (SameText(text, "None")) {
    hotKey = {};
    return true;
  }
  THotKey parsed;
  // The shift keys, each once, each followed by "+"; the rest names the key.
  for (bool more = true; more;) {
    // A round that found a modifier is followed by another, since the text may not keep to the
    // table's order: in "Shift+Ctrl+F12" the first round takes Shift, the second Ctrl, and the
    // third finds none and leaves "F12".
    more = false;
    for (const TModifierName& known : kModifierNames) {
      const std::size_t length = std::string_view(known.name).size();
      // Only spaces may stand between the name and its plus, so "Ctrl + N" passes. The plus of a
      // key's own name, as in "Ctrl+Num +", stays in the rest, because no modifier name stands
      // before it.
      const std::size_t plus = text.find('+', length);
      if (text.size() <= length || !SameText(text.substr(0, length), known.name) ||
          plus == std::string_view::npos || !Trimmed(text.substr(length, plus - length)).empty())
        continue;
      if (parsed.modifiers & known.modifier) return false;
      parsed.modifiers |= known.modifier;
      text = Trimmed(text.substr(plus + 1));
      more = true;
    }
  }
  parsed.key = KeyOfName(text);
  if (!parsed.key) return false;
  // Shift alone is not enough for the other keys: Shift+A is still typing.
  const bool functionKey = parsed.key >= VK_F1 && parsed.key <= VK_F24;
  if (!functionKey && !(parsed.modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN))) return false;
  hotKey = parsed;
  return true;
}

std::string HotKeyText(const THotKey& hotKey) {
  if (hotKey.None()) return "None";
  std::string text;
  // The table's order decides, so "Shift+Ctrl+F12" comes back as "Ctrl+Shift+F12".
  for (const TModifierName& known : kModifierNames)
    if (hotKey.modifiers & known.modifier) text += std::string(known.name) + "+";
  return text + NameOfKey(hotKey.key);
}

std::string HotKeyTakenText(const THotKey& hotKey) {
  return "The hot key " + HotKeyText(hotKey) +
         " is in use by another program, so it cannot show the notes. Choose another key with "
         "File > Hot Key... in the notes window.";
}

TGlobalHotKey::TGlobalHotKey()
    : window_(AllocateHWnd([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_HOTKEY && wParam == kHotKeyId) {
          if (OnPress) OnPress();
          return 0;
        }
        return DefWindowProcW(window_.get(), message, wParam, lParam);
      })) {}

TGlobalHotKey::~TGlobalHotKey() { Release(); }

void TGlobalHotKey::Release() {
  if (registered_.None()) return;
  UnregisterHotKey(window_.get(), kHotKeyId);
  registered_ = {};
}

bool TGlobalHotKey::Register(const THotKey& hotKey) {
  // The old key goes first, as both use the same id. When the new one is refused, the old one is
  // not put back; a caller that wants it must register it again.
  Release();
  if (hotKey.None()) return true;
  // Held down, the key shows and hides the notes once, not at every repeat.
  if (!RegisterHotKey(window_.get(), kHotKeyId, hotKey.modifiers | MOD_NOREPEAT, hotKey.key))
    return false;
  // Set only after success, so Release never gives back a key that was not obtained.
  registered_ = hotKey;
  return true;
}

// ---------------------------------------------------------------------------------
// The dialog, from a template in memory.

namespace {

constexpr WORD kHotKeyControl = 100;
constexpr WORD kNoneButton = 101;

// Lays out a DLGTEMPLATE and its items as the row of 16-bit words Windows expects, low word first.
// The constructor writes the header, each call of Item adds one control, and Get comes last,
// because adding words may move the vector's memory.
class TDialogTemplate {
 public:
  TDialogTemplate(const wchar_t* title, short cx, short cy) {
    Align();
    const DWORD style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    Add(LOWORD(style));
    Add(HIWORD(style));
    Add(0), Add(0);  // extended style
    // An index and not a pointer, since the vector may move as it grows; Item counts up the word
    // at this place.
    countAt_ = words_.size();
    Add(0);  // the count of items
    Add(0), Add(0), Add(static_cast<WORD>(cx)), Add(static_cast<WORD>(cy));
    Add(0), Add(0);  // no menu, the standard class
    AddText(title);
    // DS_SETFONT makes Windows read a point size and a font name after the title.
    Add(8);
    AddText(L"MS Shell Dlg");
  }
  void Item(const wchar_t* className, WORD atom, const wchar_t* text, WORD id, DWORD style, short x,
            short y, short cx, short cy) {
    Align();
    style |= WS_CHILD | WS_VISIBLE;
    Add(LOWORD(style)), Add(HIWORD(style));
    Add(0), Add(0);
    Add(static_cast<WORD>(x)), Add(static_cast<WORD>(y)), Add(static_cast<WORD>(cx)),
        Add(static_cast<WORD>(cy));
    Add(id);
    if (className) {
      AddText(className);
    } else {
      Add(0xFFFF), Add(atom);
    }
    AddText(text);
    Add(0);  // no creation data
    ++words_[countAt_];
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Add(WORD word) { words_.push_back(word); }
  void AddText(const wchar_t* text) {
    for (; *text; ++text) Add(static_cast<WORD>(*text));
    Add(0);
  }
  // Each item starts on a DWORD boundary (the vector's start is one).
  void Align() {
    // After 33 words one zero is added, and the item starts at word 34, which is byte 68.
    if (words_.size() % 2) Add(0);
  }
  std::vector<WORD> words_;
  std::size_t countAt_ = 0;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

INT_PTR CALLBACK HotKeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  Guarded([&] {
    // Null until WM_INITDIALOG has stored it, so a message that can come earlier must not use it.
    auto* hotKey = reinterpret_cast<THotKey*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
      case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        hotKey = reinterpret_cast<THotKey*>(lParam);
        const HWND control = GetDlgItem(dialog, kHotKeyControl);
        // A key without Ctrl or Alt becomes that key with Ctrl+Alt.
        SendMessageW(control, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S,
                     MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
        BYTE flags = ControlFlags(hotKey->modifiers);
        if (IsExtendedKey(hotKey->key)) flags |= HOTKEYF_EXT;
        // The low byte is the key, the high byte the flags: Ctrl+Alt+N is 0x4E with flags 2 + 4,
        // so 0x064E.
        SendMessageW(control, HKM_SETHOTKEY,
                     hotKey->None() ? 0 : MAKEWORD(static_cast<BYTE>(hotKey->key), flags), 0);
        SetFocus(control);
        result = FALSE;  // the focus is set
        return;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case kNoneButton:
            SendMessageW(GetDlgItem(dialog, kHotKeyControl), HKM_SETHOTKEY, 0, 0);
            SetFocus(GetDlgItem(dialog, kHotKeyControl));
            result = TRUE;
            return;
          case IDOK: {
            const auto value = static_cast<WORD>(
                SendMessageW(GetDlgItem(dialog, kHotKeyControl), HKM_GETHOTKEY, 0, 0));
            THotKey chosen;
            chosen.key = LOBYTE(value);
            // An empty control gives None with no modifiers left over. HOTKEYF_EXT stands for no
            // modifier and drops out here.
            chosen.modifiers = chosen.key ? ModifiersOfControl(HIBYTE(value)) : 0;
            *hotKey = chosen;
            EndDialog(dialog, IDOK);
            result = TRUE;
            return;
          }
          case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            result = TRUE;
            return;
          default:
            return;
        }
      default:
        return;
    }
  });
  return result;
}

}  // namespace

bool ChooseHotKey(HWND owner, THotKey& hotKey) {
  // Registers the hot-key control's window class, without which the dialog cannot be created.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_HOTKEY_CLASS};
  InitCommonControlsEx(&classes);
  TDialogTemplate dialog(L"Hot Key", 186, 62);
  // The order of the items is the Tab order, and the label's Alt+H goes to the control after it,
  // so these two must stay together.
  dialog.Item(nullptr, kStaticAtom, L"&Hot key that shows the notes:", 0, SS_LEFT, 7, 7, 172, 9);
  dialog.Item(HOTKEY_CLASSW, 0, L"", kHotKeyControl, WS_TABSTOP | WS_BORDER, 7, 18, 172, 14);
  dialog.Item(nullptr, kButtonAtom, L"&None", kNoneButton, WS_TABSTOP | BS_PUSHBUTTON, 7, 41, 50,
              14);
  dialog.Item(nullptr, kButtonAtom, L"OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 41, 50, 14);
  dialog.Item(nullptr, kButtonAtom, L"Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 129, 41, 50,
              14);
  THotKey chosen = hotKey;
  const HWND before = GetActiveWindow();
  INT_PTR answer = 0;
  {
    const TTaskModal modal;
    answer = DialogBoxIndirectParamW(Instance(), dialog.Get(), owner, HotKeyDialogProc,
                                     reinterpret_cast<LPARAM>(&chosen));
  }
  // Done before the answer is looked at, so that it also happens on failure and on Cancel.
  if (Application) Application->RestoreActiveWindow(before);
  if (answer == -1) throw Exception("Cannot open the Hot Key dialog");
  if (answer != IDOK) return false;
  hotKey = chosen;
  return true;
}
