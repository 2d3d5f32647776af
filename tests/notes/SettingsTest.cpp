// The settings store on the real registry of the test prefix.
#include <gtest/gtest.h>

#include <algorithm>

#include "Settings.h"
#include "SysUtils.h"
#include "WinTestSupport.h"

namespace {

// The key both sides share: the helpers below write and read it directly, so a test can check the
// settings object against the raw registry instead of against itself.
const std::string kKey = "Software\\Tavrin Corp.\\Scrivlo\\v4.0";

class SettingsTest : public testing::Test {
 protected:
  // Removes the whole tree above kKey, before a test as well as after it, so that values left by a
  // run that stopped midway cannot pass for defaults or for written texts.
  void SetUp() override { DeleteKeyTree("Software\\Tavrin Corp."); }
  void TearDown() override { DeleteKeyTree("Software\\Tavrin Corp."); }
  void Store(const std::string& name, const std::string& text) {
    // Raw REG_SZ data includes its ending NUL, so the helper adds one: "12" is stored as three
    // bytes, and an empty text as a single NUL.
    SetRawValue(kKey, name, REG_SZ, text + std::string(1, '\0'));
  }
  std::string Stored(const std::string& name) {
    RawValue value;
    EXPECT_TRUE(GetRawValue(kKey, name, value)) << name;
    EXPECT_EQ(value.type, DWORD(REG_SZ)) << name;
    // Cuts at the first NUL; when there is none, find gives npos and the whole data is returned.
    return value.data.substr(0, value.data.find('\0'));
  }
};

TEST_F(SettingsTest, WithoutTheKeyEveryValueHasItsDefaultAndNothingIsWritten) {
  TNotesSettings settings;
  EXPECT_EQ(settings.FontName(), "Arial");
  EXPECT_EQ(settings.FontSize(), 8);
  // 8388608 is 0x800000. Red is the low byte of a colour (clRed is 255), so this is blue at half
  // strength.
  EXPECT_EQ(settings.FontColor(), 8388608);
  EXPECT_EQ(settings.BackColour(), clWindow);
  // The system colour as an unsigned number; as a signed 32-bit one the same bits are 0x80000005 -
  // 2^32 = -2147483643, the text stored for BColour further down.
  EXPECT_EQ(static_cast<std::uint32_t>(settings.BackColour()), 0x80000005u);
  EXPECT_TRUE(settings.AutoSave());
  // Checked after the getters have run: reading a default must not create the key.
  EXPECT_FALSE(KeyExists(kKey));
}

TEST_F(SettingsTest, StoredTextsGiveTheirValues) {
  Store("FName", "Courier New");
  Store("FSize", "12");
  Store("FColor", "255");
  Store("BColour", "-2147483643");
  Store("AutoSave", "0");
  TNotesSettings settings;
  EXPECT_EQ(settings.FontName(), "Courier New");
  EXPECT_EQ(settings.FontSize(), 12);
  EXPECT_EQ(settings.FontColor(), clRed);
  EXPECT_EQ(settings.BackColour(), clWindow);
  EXPECT_FALSE(settings.AutoSave());

  Store("FName", "");  // present but empty: the empty name
  EXPECT_EQ(settings.FontName(), "");
  // The object made before these writes must see them, so a getter may not answer from values kept
  // since construction.
  Store("FSize", "-3");  // applied as stored, without a range check
  EXPECT_EQ(settings.FontSize(), -3);
}

TEST_F(SettingsTest, TheAutoSaveFlag) {
  // Text that is not a number counts as on, as the default does; off needs a text that reads as
  // zero, which a leading blank or a $ prefix does not prevent.
  const std::pair<const char*, bool> cases[] = {
      {"0", false},  {"1", true}, {"2", true},   {"-1", true},
      {"off", true}, {"", true},  {" 0", false}, {"$0", false},
  };
  TNotesSettings settings;
  for (auto [text, on] : cases) {
    Store("AutoSave", text);
    EXPECT_EQ(settings.AutoSave(), on) << "\"" << text << "\"";
  }
}

TEST_F(SettingsTest, ANumberStoredAsDWordIsAnError) {
  // The four bytes are 12 in little-endian order. The explicit length keeps the zero bytes, at
  // which a plain C string would end.
  SetRawValue(kKey, "FSize", REG_DWORD, std::string("\x0c\0\0\0", 4));
  TNotesSettings settings;
  // A wrongly typed value affects its own getter: construction and the missing FName still work.
  EXPECT_EQ(settings.FontName(), "Arial");
  try {
    settings.FontSize();
    ADD_FAILURE() << "no error for a DWORD";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'FSize'");
  }
}

TEST_F(SettingsTest, WritesStoreTextsThatTheNextStartReadsBack) {
  {
    TNotesSettings settings;
    settings.WriteFont("Times New Roman", 14, 0x123456);
    settings.WriteBackColour(clWindow);
    settings.WriteAutoSave(false);
  }
  // Each value a text, under its own name, and nothing else in the key.
  auto names = ValueNames(kKey);
  // The registry promises no order for value names, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AutoSave", "BColour", "FColor", "FName", "FSize"}));
  EXPECT_EQ(Stored("FName"), "Times New Roman");
  EXPECT_EQ(Stored("FSize"), "14");
  // 0x123456 in decimal: 18 * 65536 + 52 * 256 + 86 = 1193046.
  EXPECT_EQ(Stored("FColor"), "1193046");
  EXPECT_EQ(Stored("BColour"), "-2147483643");
  EXPECT_EQ(Stored("AutoSave"), "0");

  // A later run's settings give back what was written; a write changes only its value.
  TNotesSettings later;
  EXPECT_EQ(later.FontName(), "Times New Roman");
  EXPECT_EQ(later.FontSize(), 14);
  EXPECT_EQ(later.FontColor(), 0x123456);
  EXPECT_EQ(later.BackColour(), clWindow);
  EXPECT_FALSE(later.AutoSave());
  later.WriteAutoSave(true);
  EXPECT_EQ(Stored("AutoSave"), "1");
  EXPECT_TRUE(later.AutoSave());
  EXPECT_EQ(later.FontColor(), 0x123456);
}

}  // namespace
