// The registry-as-ini-file object on the real registry of the test prefix.
#include <gtest/gtest.h>

#include <utility>

#include "Registry.h"
#include "SysUtils.h"
#include "Utf.h"
#include "WinTestSupport.h"

namespace {

const char kBase[] = "Software";
const char kSection[] = "Scrivlo Tests\\Rules\\v1";
// The full path for the raw helpers, which go round TRegIniFile; the object itself opens kBase and
// is given kSection with each call.
const std::string kSectionPath = std::string(kBase) + "\\" + kSection;

// Clears the test keys before each test as well as after it, so that keys left by a run that broke
// off cannot change a result.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { DeleteKeyTree("Software\\Scrivlo Tests"); }
  void TearDown() override { DeleteKeyTree("Software\\Scrivlo Tests"); }

  // Returns the stored bytes without going through TRegIniFile, so that the tests of writing also
  // see the type and the terminating zero. A missing value or another type is reported but does
  // not stop the test.
  std::string Raw(const std::string& name, DWORD expectedType = REG_SZ) {
    RawValue value;
    EXPECT_TRUE(GetRawValue(kSectionPath, name, value)) << name;
    EXPECT_EQ(value.type, expectedType) << name;
    return value.data;
  }
};

TEST_F(RegistryTest, MissingKeyOrValueGivesTheDefaults) {
  TRegIniFile ini(kBase);
  EXPECT_EQ(ini.ReadString(kSection, "FName", "Arial"), "Arial");
  EXPECT_EQ(ini.ReadInteger(kSection, "FSize", 8), 8);
  EXPECT_TRUE(ini.ReadBool(kSection, "AutoSave", true));
  EXPECT_FALSE(ini.ReadBool(kSection, "AutoSave", false));
  EXPECT_FALSE(KeyExists(kSectionPath)) << "reading must not create the section";

  // Now the section exists and only the value is missing. The object opened earlier is used again,
  // so it has to cope with a section that appears during its lifetime.
  SetRawValue(kSectionPath, "Other", REG_SZ, std::string("x\0", 2));
  EXPECT_EQ(ini.ReadString(kSection, "FName", "Arial"), "Arial");
  EXPECT_EQ(ini.ReadInteger(kSection, "FSize", 8), 8);
}

struct StoredCase {
  DWORD type;
  std::string data;
  std::string text;  // ReadString with the default "dflt"
  int number;        // ReadInteger with the default 8
  // True comes about in two ways: from a number other than 0, as with "-1", or from the default
  // when the text is no number, as with "off". Only a stored 0 gives false here.
  bool flag;         // ReadBool with the default true
};

TEST_F(RegistryTest, ReadsValuesAsStored) {
  // The literal with 1 and 2 is split because "\02" would be read as a single octal escape. Its
  // four bytes are 1, zero, 2, zero, and reading stops at the first zero.
  const StoredCase cases[] = {
      {REG_SZ, std::string("12\0", 3), "12", 12, true},
      {REG_SZ, "12", "12", 12, true},  // no terminating zero
      {REG_SZ,
       std::string("1\0"
                   "2\0",
                   4),
       "1", 1, true},
      {REG_SZ, "", "", 8, true},  // empty data
      {REG_SZ, std::string("\0", 1), "", 8, true},
      {REG_SZ, std::string(" 12\0", 4), " 12", 12, true},
      {REG_SZ, std::string("+12\0", 4), "+12", 12, true},
      {REG_SZ, std::string("12pt\0", 5), "12pt", 8, true},
      {REG_SZ, std::string("0x10\0", 5), "0x10", 16, true},
      {REG_SZ, std::string("$10\0", 4), "$10", 16, true},
      {REG_SZ, std::string("0\0", 2), "0", 0, false},
      {REG_SZ, std::string("-1\0", 3), "-1", -1, true},
      {REG_SZ, std::string("off\0", 4), "off", 8, true},
      {REG_SZ, std::string("-2147483643\0", 12), "-2147483643", -2147483643, true},
      {REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13), "%SystemRoot%", 8, true},
      {REG_DWORD, "", "", 8, true},  // empty data is empty text whatever the type
  };
  TRegIniFile ini(kBase);
  for (const auto& c : cases) {
    // Each round overwrites the same value while one object stays open, so a reader that kept
    // earlier results would fail from the first row that differs.
    SetRawValue(kSectionPath, "Value", c.type, c.data);
    SCOPED_TRACE("stored \"" + c.data + "\" of type " + std::to_string(c.type));
    EXPECT_EQ(ini.ReadString(kSection, "Value", "dflt"), c.text);
    EXPECT_EQ(ini.ReadInteger(kSection, "Value", 8), c.number);
    EXPECT_EQ(ini.ReadBool(kSection, "Value", true), c.flag);
  }
}

// A default covers missing values and text that is no number, but not data of a wrong type: all
// three readers must raise instead of returning it. The four data bytes matter, since an empty
// REG_DWORD reads as empty text.
TEST_F(RegistryTest, NonStringTypesRaiseInvalidDataType) {
  TRegIniFile ini(kBase);
  for (DWORD type : {DWORD(REG_DWORD), DWORD(REG_BINARY), DWORD(REG_MULTI_SZ)}) {
    SetRawValue(kSectionPath, "FSize", type, std::string("\x0c\0\0\0", 4));
    SCOPED_TRACE("type " + std::to_string(type));
    // Each reader needs its own pass through the try block, because the first exception would skip
    // the calls after it.
    for (int read = 0; read < 3; ++read) {
      try {
        if (read == 0) ini.ReadString(kSection, "FSize", "");
        if (read == 1) ini.ReadInteger(kSection, "FSize", 8);
        if (read == 2) ini.ReadBool(kSection, "FSize", true);
        ADD_FAILURE() << "read " << read << " raised nothing";
      } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'FSize'");
      }
    }
  }
}

TEST_F(RegistryTest, WritesCreateTheSectionAndStoreText) {
  {
    // The inner block destroys the writer before anything is checked, so the checks see what it
    // left in the registry and not what it may still hold.
    TRegIniFile ini(kBase);
    ini.WriteString(kSection, "FName", "Courier New");
    ini.WriteInteger(kSection, "FSize", 12);
    ini.WriteInteger(kSection, "BColour", -2147483643);
    ini.WriteBool(kSection, "AutoSave", false);
    ini.WriteBool(kSection, "Other", true);
    ini.WriteString(kSection, "Empty", "");
  }
  // The stored size includes the terminating zero: 11 characters make 12 bytes, and an empty
  // string is stored as one zero byte rather than as no data.
  EXPECT_EQ(Raw("FName"), std::string("Courier New\0", 12));
  EXPECT_EQ(Raw("FSize"), std::string("12\0", 3));
  EXPECT_EQ(Raw("BColour"), std::string("-2147483643\0", 12));
  EXPECT_EQ(Raw("AutoSave"), std::string("0\0", 2));
  EXPECT_EQ(Raw("Other"), std::string("1\0", 2));
  EXPECT_EQ(Raw("Empty"), std::string("\0", 1));

  TRegIniFile again(kBase);
  EXPECT_EQ(again.ReadString(kSection, "FName", ""), "Courier New");
  EXPECT_EQ(again.ReadInteger(kSection, "BColour", 0), -2147483643);
  EXPECT_FALSE(again.ReadBool(kSection, "AutoSave", true));
  // Rewriting replaces a value of another type.
  SetRawValue(kSectionPath, "FSize", REG_DWORD, std::string("\x0c\0\0\0", 4));
  // The type has to change along with the data, as Raw expects REG_SZ and a number left as
  // REG_DWORD would raise on the next read.
  again.WriteInteger(kSection, "FSize", 14);
  EXPECT_EQ(Raw("FSize"), std::string("14\0", 3));
}

// The registry holds text wide: a font name of any script is stored and read back whole.
TEST_F(RegistryTest, TextBeyondTheCodePageIsStoredWide) {
  // UTF-8 bytes: four characters of three bytes each, a space and one character of two bytes, 15
  // bytes in all, which must become six wide characters.
  const std::string name = "\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA \xCE\xA9";
  TRegIniFile(kBase).WriteString(kSection, "FName", name);
  wchar_t stored[32] = L"";
  // Counted in bytes, not characters, as RegGetValueW expects.
  DWORD size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, Widen(kSectionPath).c_str(), L"FName", RRF_RT_REG_SZ,
                         nullptr, stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(stored), L"\u30E1\u30A4\u30EA\u30AA \u03A9");
  EXPECT_EQ(TRegIniFile(kBase).ReadString(kSection, "FName", ""), name);
}

TEST_F(RegistryTest, WriteFailuresNameTheKeyOrTheValue) {
  // A volatile key cannot hold the lasting keys that writes create below it. Its
  // parent is created first: a volatile create makes missing parents volatile too.
  for (const auto& [path, option] :
       {std::pair<const char*, DWORD>{"Software\\Scrivlo Tests", REG_OPTION_NON_VOLATILE},
        {"Software\\Scrivlo Tests\\Volatile", REG_OPTION_VOLATILE}}) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, option, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Closes the handle at the end of each pass. The key itself stays, volatile or not, until
    // TearDown deletes the tree.
    const UniqueKey created(key);
  }
  TRegIniFile ini(kBase);
  try {
    // The base key opens normally, so it is creating the section that fails. The message names the
    // section as it was passed, without the base path.
    ini.WriteString("Scrivlo Tests\\Volatile\\Sub", "AutoSave", "1");
    ADD_FAILURE() << "the write below a volatile key succeeded";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to create key Scrivlo Tests\\Volatile\\Sub");
  }

  // A registry object whose own key could not be opened reads defaults and cannot write.
  TRegIniFile orphan("Software\\Scrivlo Tests\\Volatile\\Sub");
  EXPECT_EQ(orphan.ReadInteger("x", "FSize", 8), 8);
  EXPECT_THROW(orphan.WriteInteger("x", "FSize", 8), ERegistryException);

  // Value names are limited in length.
  const std::string longName(20000, 'n');
  try {
    ini.WriteString(kSection, longName, "1");
    ADD_FAILURE() << "a value with a 20000-character name was written";
  } catch (const ERegistryException& e) {
    // Compared inside EXPECT_TRUE with a shortened message, because EXPECT_EQ would print both
    // texts of some 20000 characters on failure.
    EXPECT_TRUE(e.Message() == "Failed to set data for '" + longName + "'")
        << e.Message().substr(0, 80);
  }
}

}  // namespace
