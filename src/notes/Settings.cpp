/*
 * Every getter and setter passes one value through registry_, which is opened on kRootKey while
 * kSection names the key below it. A getter and its setter share the value name and the kind
 * (string, integer or bool), so changing one side alone breaks the reading back.
 */
#include "Settings.h"

using namespace settings;

TNotesSettings::TNotesSettings() : registry_(kRootKey) {}

std::string TNotesSettings::FontName() {
  return registry_.ReadString(kSection, kFontName, kDefaultFontName);
}

int TNotesSettings::FontSize() {
  return registry_.ReadInteger(kSection, kFontSize, kDefaultFontSize);
}

TColor TNotesSettings::FontColor() {
  return registry_.ReadInteger(kSection, kFontColor, kDefaultFontColor);
}

TColor TNotesSettings::BackColour() {
  return registry_.ReadInteger(kSection, kBackColour, kDefaultBackColour);
}

bool TNotesSettings::AutoSave() {
  return registry_.ReadBool(kSection, kAutoSave, kDefaultAutoSave);
}

std::string TNotesSettings::HotKey() {
  return registry_.ReadString(kSection, kHotKey, kDefaultHotKey);
}

void TNotesSettings::WriteAutoSave(bool on) { registry_.WriteBool(kSection, kAutoSave, on); }

// Three separate writes: when one raises, the values before it are already stored and those after
// it keep their old content.
void TNotesSettings::WriteFont(const std::string& name, int size, TColor color) {
  registry_.WriteString(kSection, kFontName, name);
  registry_.WriteInteger(kSection, kFontSize, size);
  registry_.WriteInteger(kSection, kFontColor, color);
}

void TNotesSettings::WriteBackColour(TColor colour) {
  registry_.WriteInteger(kSection, kBackColour, colour);
}

void TNotesSettings::WriteHotKey(const std::string& text) {
  registry_.WriteString(kSection, kHotKey, text);
}
