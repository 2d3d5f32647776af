/*
 * Writes a form's window placement to the registry and applies it again through handlers chained
 * in front of or behind the form's own. A showing restores first, which also arms saving; an
 * agreed close query then saves, and the destruction saves only if nothing was saved since the
 * last showing. Positions are stored twice, under a name with the screen size and under a plain
 * one, so that each screen size finds its own and an unknown one falls back to the latest.
 */
#include "FormStorage.h"

#include <cstdio>
#include <vector>

#include "Registry.h"

namespace {

const char kFlags[] = "Flags";
const char kShowCmd[] = "ShowCmd";
const char kMinMaxPos[] = "MinMaxPos";
const char kNormPos[] = "NormPos";
const char kVisible[] = "Visible";

std::string FourNumbers(long a, long b, long c, long d) {
  // Four 32-bit numbers of at most 11 characters, three commas and the final zero need 48 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", a, b, c, d);
  return text;
}

// The words of a text split at spaces and commas.
std::vector<std::string> Words(const std::string& text) {
  // Runs of separators count as one: "10, 20" gives two words, and no empty word is ever stored.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

int WordAsNumber(const std::vector<std::string>& words, std::size_t index, int defaultValue) {
  // A word that is absent or not a number gives the default, so a short or damaged value still
  // yields a full set.
  return index < words.size() ? StrToIntDef(words[index], defaultValue) : defaultValue;
}

TWindowState StateOfShowCmd(int showCmd) {
  // Minimised covers SW_SHOWMINIMIZED, SW_MINIMIZE and SW_SHOWMINNOACTIVE.
  switch (showCmd) {
    case 2:
    case 6:
    case 7:
      return TWindowState::wsMinimized;
    case 3:
      return TWindowState::wsMaximized;
    default:
      return TWindowState::wsNormal;  // 1, 5, 9 and anything else
  }
}

}  // namespace

std::string ScreenSuffix() {
  return "(" + IntToStr(GetSystemMetrics(SM_CXSCREEN)) + "x" +
         IntToStr(GetSystemMetrics(SM_CYSCREEN)) + ")";
}

TFormStorage::TFormStorage(TForm* form) : TComponent(form), form_(*form) {}

void TFormStorage::Attach() {
  TNotifyEvent onShow = form_.OnShow;
  form_.OnShow = [this, onShow](TObject* sender) {
    // Runs ahead of the form's own handler, which therefore finds the placement already restored.
    Guarded([this] { RestoreFormPlacement(); });  // the showing goes on after a failure
    if (onShow) onShow(sender);
  };
  TCloseQueryEvent onCloseQuery = form_.OnCloseQuery;
  form_.OnCloseQuery = [this, onCloseQuery](TObject* sender, bool& canClose) {
    // The form's handler decides first: a refused close saves nothing.
    if (onCloseQuery) onCloseQuery(sender, canClose);
    if (canClose) Guarded([this] { SaveFormPlacement(); });  // the close goes on after a failure
  };
  TNotifyEvent onDestroy = form_.OnDestroy;
  form_.OnDestroy = [this, onDestroy](TObject* sender) {
    if (!saved_) {
      // Tells the save that the form goes while it is still open; that is what the Visible value
      // records.
      destroying_ = true;
      Guarded([this] { SaveFormPlacement(); });
      destroying_ = false;
    }
    if (onDestroy) onDestroy(sender);
  };
}

void TFormStorage::SaveFormPlacement() {
  if (!restored_) return;  // a window never shown in this run has nothing to keep
  TRegIniFile ini(iniFileName_);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // The normal rectangle is the restored one even while the window is maximised or minimised.
  GetWindowPlacement(form_.Handle(), &placement);
  const std::string suffix = ScreenSuffix();
  ini.WriteInteger(iniSection_, kFlags, static_cast<int>(placement.flags));
  ini.WriteInteger(iniSection_, kShowCmd, static_cast<int>(placement.showCmd));
  const std::string minMax = FourNumbers(placement.ptMinPosition.x, placement.ptMinPosition.y,
                                         placement.ptMaxPosition.x, placement.ptMaxPosition.y);
  ini.WriteString(iniSection_, kMinMaxPos + suffix, minMax);
  ini.WriteString(iniSection_, kMinMaxPos, minMax);
  const RECT& normal = placement.rcNormalPosition;
  const std::string norm = FourNumbers(normal.left, normal.top, normal.right, normal.bottom);
  ini.WriteString(iniSection_, kNormPos + suffix, norm);
  ini.WriteString(iniSection_, kNormPos, norm);
  ini.WriteBool(iniSection_, kVisible, destroying_);
  // Set last: if a write throws, it stays false and the destruction tries once more.
  saved_ = true;
}

void TFormStorage::RestoreFormPlacement() {
  TRegIniFile ini(iniFileName_);
  // Set before the values are read, so an error further down still lets the next close save.
  restored_ = true;
  saved_ = false;
  const HWND window = form_.Handle();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  placement.showCmd = SW_HIDE;  // applying it must not show the window yet
  placement.flags =
      static_cast<UINT>(ini.ReadInteger(iniSection_, kFlags, static_cast<int>(placement.flags)));

  const std::string suffix = ScreenSuffix();
  auto positionText = [&](const char* name) {
    // On a 1024x768 screen "NormPos(1024x768)" is tried before "NormPos".
    std::string text = ini.ReadString(iniSection_, name + suffix, "");
    if (text.empty()) text = ini.ReadString(iniSection_, name, "");
    return text;
  };
  bool found = false;
  const std::string minMax = positionText(kMinMaxPos);
  if (!minMax.empty()) {
    found = true;
    const auto words = Words(minMax);
    placement.ptMinPosition = {WordAsNumber(words, 0, 0), WordAsNumber(words, 1, 0)};
    placement.ptMaxPosition = {WordAsNumber(words, 2, 0), WordAsNumber(words, 3, 0)};
  }
  const std::string norm = positionText(kNormPos);
  if (!norm.empty()) {
    found = true;
    RECT current;
    GetWindowRect(window, &current);
    const auto words = Words(norm);
    RECT& r = placement.rcNormalPosition;
    // Each missing number keeps the window's present edge: "50,60" moves only the left and top
    // edges.
    r.left = WordAsNumber(words, 0, current.left);
    r.top = WordAsNumber(words, 1, current.top);
    r.right = WordAsNumber(words, 2, current.left + (current.right - current.left));
    r.bottom = WordAsNumber(words, 3, current.top + (current.bottom - current.top));
  }
  // Without a stored position, or with one of no width such as "100,100,100,400", the window stays
  // where it is.
  if (found && placement.rcNormalPosition.right > placement.rcNormalPosition.left)
    SetWindowPlacement(window, &placement);
  // Shown minimised, a window without a taskbar button would have no way back: it
  // comes back as the system's Restore would bring it, maximised when it was
  // maximised before it was minimised.
  TWindowState state = StateOfShowCmd(ini.ReadInteger(iniSection_, kShowCmd, 0));
  if (state == TWindowState::wsMinimized)
    state = (placement.flags & WPF_RESTORETOMAXIMIZED) ? TWindowState::wsMaximized
                                                       : TWindowState::wsNormal;
  // During OnShow the window is still hidden, so the form only notes the state and applies it when
  // it shows the window afterwards.
  form_.SetWindowState(state);

  // A maximised window has its sizing frame just outside the screen.
  GetWindowPlacement(window, &placement);
  // Reading the placement again has overwritten the hidden state set earlier. With a frame of 4
  // pixels the maximised corner becomes -4,-4, replacing the stored one.
  placement.showCmd = SW_HIDE;
  placement.ptMaxPosition = {-GetSystemMetrics(SM_CXFRAME), -GetSystemMetrics(SM_CYFRAME)};
  SetWindowPlacement(window, &placement);
}
