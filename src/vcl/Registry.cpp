/*
 * Stores settings in the registry in the manner of an ini file: the file name is a key under
 * HKEY_CURRENT_USER, sections are its subkeys and idents are their values. Each access opens the
 * section's key anew. The readers all rest on ReadText and fall back to the caller's default when
 * it finds nothing; the writers all go through WriteString, which throws on failure.
 */
#include "Registry.h"

#include <utility>

#include "RegistryRules.h"
#include "SysUtils.h"
#include "Utf.h"

namespace {

// The key below `parent`, made when missing; none when that fails.
UniqueKey CreatedKey(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  // Opens the key if it exists already, and makes any missing levels of a path with backslashes.
  if (RegCreateKeyExW(parent, Widen(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return UniqueKey();
  return UniqueKey(key);
}

// Never creates the key, so that reading an absent section leaves no empty one behind.
UniqueKey OpenedKey(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, Widen(name).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return UniqueKey();
  return UniqueKey(key);
}

}  // namespace

// A failure is not reported here: key_ stays empty, reads then yield their defaults and the first
// write throws.
TRegIniFile::TRegIniFile(const std::string& fileName)
    : key_(CreatedKey(HKEY_CURRENT_USER, fileName)) {}

TRegIniFile::~TRegIniFile() = default;

// Returns false, with `text` unchanged, when the key, section or value cannot be read.
bool TRegIniFile::ReadText(const std::string& section, const std::string& ident,
                           std::string& text) {
  if (!key_) return false;
  const UniqueKey sectionKey = OpenedKey(key_.get(), section);
  if (!sectionKey) return false;
  const std::wstring name = Widen(ident);
  std::string data;
  DWORD type = REG_NONE;
  // The first pass has no buffer and only learns the size; the next one reads. For "ab" that is 6
  // bytes: two characters and the closing zero. A value of no bytes leaves the loop on the first
  // pass.
  for (;;) {
    DWORD size = static_cast<DWORD>(data.size());
    const LONG rc =
        RegQueryValueExW(sectionKey.get(), name.c_str(), nullptr, &type,
                         data.empty() ? nullptr : reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && data.empty() && size > 0)) {
      data.resize(size);  // the value grew meanwhile, or this was the size query
      continue;
    }
    if (rc != ERROR_SUCCESS) return false;
    // Drops the rest of the buffer if the value has shrunk since its size was asked.
    data.resize(size);
    break;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    text = RegistryDataText(ident, type, data);  // empty, or the wrong type
    return true;
  }
  // The wide text's characters, up to the first zero one, as the program's text.
  std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
  // Copied rather than cast, as the byte buffer promises no alignment for wchar_t. An odd last
  // byte is dropped: 7 bytes make 3 characters.
  data.copy(reinterpret_cast<char*>(wide.data()), wide.size() * sizeof(wchar_t));
  // Registry text need not end in a zero; without one, find returns npos and substr keeps
  // everything.
  text = RegistryDataText(ident, type, Narrow(wide.substr(0, wide.find(L'\0'))));
  return true;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  std::string text;
  return ReadText(section, ident, text) ? text : defaultValue;
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident,
                             int defaultValue) {
  std::string text;
  return ReadText(section, ident, text) ? RegistryTextToInt(text, defaultValue) : defaultValue;
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident,
                           bool defaultValue) {
  // The default travels as 1 or 0, and any stored number other than 0 reads as true.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  // A missing section is created, and a key_ that was never opened ends in the same exception as a
  // failed creation.
  const UniqueKey sectionKey = key_ ? CreatedKey(key_.get(), section) : UniqueKey();
  if (!sectionKey) throw ERegistryException(CreateKeyFailedMessage(section));
  const std::wstring wide = Widen(value);
  // The size is in bytes and includes the closing zero: "ab" takes (2 + 1) * 2 = 6.
  if (RegSetValueExW(sectionKey.get(), Widen(ident).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(wide.c_str()),
                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException(SetDataFailedMessage(ident));
}

// Stored as REG_SZ text, not as a REG_DWORD, like every value written here.
void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, RegistryIntText(value));
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, RegistryBoolText(value));
}
