// How registry value data becomes text and numbers for the registry-as-ini-file
// object. Portable: the Win32 side only fetches the type and the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The registry's value types that matter here (the values of REG_SZ and friends).
enum RegistryDataType : std::uint32_t {
  kRegNone = 0,
  kRegString = 1,        // REG_SZ
  kRegExpandString = 2,  // REG_EXPAND_SZ, taken without expansion
  kRegBinary = 3,
  kRegDWord = 4,
};

// The text of a value's data: empty when the data is empty, whatever its type;
// otherwise a string type is required (ERegistryException "Invalid data type for
// '<name>'") and the text ends at the first zero byte or at the data's end.
std::string RegistryDataText(std::string_view valueName, std::uint32_t type, std::string_view data);

// A stored number: "0x"/"0X" before more text stands for "$", then the number rules
// of StrToIntDef; anything else gives the default.
int RegistryTextToInt(std::string_view text, int defaultValue);

// Numbers and flags as they are stored.
std::string RegistryIntText(int value);
std::string RegistryBoolText(bool value);

// The three messages of the registry-as-ini-file object.
std::string InvalidDataTypeMessage(std::string_view valueName);
std::string CreateKeyFailedMessage(std::string_view keyPath);
std::string SetDataFailedMessage(std::string_view valueName);
