// The notes window's look and its auto-save switch, kept as text values under
// HKEY_CURRENT_USER\Software\Tavrin Corp.\Scrivlo\v4.0. Nothing is cached: each
// handler makes one TNotesSettings for its group of values, and every read and
// write goes to the registry at once.
#pragma once

#include <string>

#include "Colors.h"
#include "Registry.h"

namespace settings {

inline constexpr char kRootKey[] = "Software";
inline constexpr char kSection[] = "Tavrin Corp.\\Scrivlo\\v4.0";

inline constexpr char kFontName[] = "FName";
inline constexpr char kFontSize[] = "FSize";
inline constexpr char kFontColor[] = "FColor";
inline constexpr char kBackColour[] = "BColour";
inline constexpr char kAutoSave[] = "AutoSave";
inline constexpr char kHotKey[] = "HotKey";

inline constexpr char kDefaultFontName[] = "Arial";
inline constexpr int kDefaultFontSize = 8;
inline constexpr TColor kDefaultFontColor = clNavy;
inline constexpr TColor kDefaultBackColour = clWindow;
inline constexpr bool kDefaultAutoSave = true;
// Windows itself gives Ctrl+Alt+N to no command.
inline constexpr char kDefaultHotKey[] = "Ctrl+Alt+N";

}  // namespace settings

class TNotesSettings {
 public:
  TNotesSettings();

  // Each read gives the stored value or its default; a value stored with another
  // type than text raises "Invalid data type for '<name>'".
  std::string FontName();
  int FontSize();
  TColor FontColor();
  TColor BackColour();
  bool AutoSave();
  // The global hot key's text ("Ctrl+Alt+N", "None"), as stored.
  std::string HotKey();

  // "Failed to create key ..." or "Failed to set data for '...'"; the font's three
  // values are written in the order name, size, colour.
  void WriteAutoSave(bool on);
  void WriteFont(const std::string& name, int size, TColor color);
  void WriteBackColour(TColor colour);
  void WriteHotKey(const std::string& text);

  // The registry object, for the window placement values kept in the same key.
  TRegIniFile& Registry() { return registry_; }

 private:
  TRegIniFile registry_;
};
