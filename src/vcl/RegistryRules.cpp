/*
 * Turns the type and bytes of a registry value into text or a number, and numbers and flags back
 * into the text that is stored, with the error wordings beside them.
 */
#include "RegistryRules.h"

#include "SysUtils.h"

std::string InvalidDataTypeMessage(std::string_view valueName) {
  return "Invalid data type for '" + std::string(valueName) + "'";
}

std::string CreateKeyFailedMessage(std::string_view keyPath) {
  return "Failed to create key " + std::string(keyPath);
}

std::string SetDataFailedMessage(std::string_view valueName) {
  return "Failed to set data for '" + std::string(valueName) + "'";
}

std::string RegistryDataText(std::string_view valueName, std::uint32_t type,
                             std::string_view data) {
  if (data.empty()) return {};
  if (type != kRegString && type != kRegExpandString)
    throw ERegistryException(InvalidDataTypeMessage(valueName));
  // Without a zero byte find gives npos, and substr then takes everything.
  return std::string(data.substr(0, data.find('\0')));
}

int RegistryTextToInt(std::string_view text, int defaultValue) {
  // A bare "0x" falls to the decimal rules, which refuse it; "0x1F" goes on as "$1F" and gives 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return StrToIntDef("$" + std::string(text.substr(2)), defaultValue);
  return StrToIntDef(text, defaultValue);
}

std::string RegistryIntText(int value) { return IntToStr(value); }

std::string RegistryBoolText(bool value) { return value ? "1" : "0"; }
