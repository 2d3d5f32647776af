// The registry as an ini file: one key under HKEY_CURRENT_USER, sections below it,
// every value stored as text.
#pragma once

#include <windows.h>

#include <string>

#include "Classes.h"
#include "Handles.h"

class TRegIniFile : public TObject {
 public:
  // Opens (creating it when missing) the key `fileName` under HKEY_CURRENT_USER
  // with full access. When that fails, every read gives its default and every
  // write fails.
  explicit TRegIniFile(const std::string& fileName);
  ~TRegIniFile() override;

  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue);
  int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);

  // ERegistryException "Failed to create key <section>" or "Failed to set data for
  // '<ident>'".
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);

 private:
  // The value's text; false when the section or the value is missing.
  bool ReadText(const std::string& section, const std::string& ident, std::string& text);

  UniqueKey key_;
};
