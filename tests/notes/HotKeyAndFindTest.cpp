// The hot key's text as the settings keep it, and the memo's text as Find reads it:
// from a wide edit control's own buffer without a copy, from another one as a copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FindReplace.h"
#include "Handles.h"
#include "HotKey.h"

namespace {

TEST(HotKeyTest, TextsReadAsTheKeyTheyNameOrAsNone) {
  struct Case {
    const char* text;
    bool read;
    THotKey key;
    const char* written;  // HotKeyText of the key read
  } const cases[] = {
      {"Ctrl+Alt+N", true, {MOD_CONTROL | MOD_ALT, 'N'}, "Ctrl+Alt+N"},
      {" alt + ctrl + n ", true, {MOD_CONTROL | MOD_ALT, 'N'}, "Ctrl+Alt+N"},
      {"Shift+Win+F12", true, {MOD_SHIFT | MOD_WIN, VK_F12}, "Shift+Win+F12"},
      {"F9", true, {0, VK_F9}, "F9"},
      {"Ctrl+Alt+7", true, {MOD_CONTROL | MOD_ALT, '7'}, "Ctrl+Alt+7"},
      {"Ctrl+Alt+Num +", true, {MOD_CONTROL | MOD_ALT, VK_ADD}, "Ctrl+Alt+Num +"},
      {"Ctrl+Shift+PgDn", true, {MOD_CONTROL | MOD_SHIFT, VK_NEXT}, "Ctrl+Shift+PgDn"},
      {"Ctrl+Num 5", true, {MOD_CONTROL, VK_NUMPAD5}, "Ctrl+Num 5"},
      {"Ctrl+Key186", true, {MOD_CONTROL, 186}, "Ctrl+Key186"},
      {"none", true, {}, "None"},
      // Names of no key, a shift key twice, keys that would take plain typing.
      {"", false, {}, nullptr},
      {"Ctrl+Banana", false, {}, nullptr},
      {"Ctrl+", false, {}, nullptr},
      {"Ctrl+Ctrl+N", false, {}, nullptr},
      {"Ctrl+Alt+F25", false, {}, nullptr},
      {"Ctrl+Key0", false, {}, nullptr},
      {"N", false, {}, nullptr},
      {"Shift+N", false, {}, nullptr},
      {"Ctrl+Alt", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    THotKey key{MOD_SHIFT, 'Q'};  // left as it was when the text is refused
    EXPECT_EQ(ParseHotKey(c.text, key), c.read) << c.text;
    if (!c.read) {
      EXPECT_EQ(key, (THotKey{MOD_SHIFT, 'Q'})) << c.text;
      continue;
    }
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(HotKeyText(key), c.written) << c.text;
  }
}

TEST(HotKeyTest, TheBoxForAHeldKeyNamesItAndHowToChooseAnother) {
  const std::string text = HotKeyTakenText({MOD_CONTROL | MOD_ALT, 'N'});
  EXPECT_NE(text.find("Ctrl+Alt+N"), std::string::npos) << text;
  EXPECT_NE(text.find("File > Hot Key..."), std::string::npos) << text;
}

TEST(EditTextTest, AWideEditIsReadInPlaceAndAnotherAsACopy) {
  const std::wstring text = L"na\u00efve caf\u00e9 \u2713\r\nsecond line \u4e2d\u6587";
  struct Case {
    bool wide;
    bool locked;
  } const cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    const UniqueWindow edit(c.wide ? CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_MULTILINE, 0, 0,
                                                     100, 100, nullptr, nullptr, nullptr, nullptr)
                                   : CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_MULTILINE, 0, 0,
                                                     100, 100, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(edit) << c.wide;
    ASSERT_TRUE(SendMessageW(edit.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
    const std::u16string expected(text.begin(), text.end());
    {
      const TEditText read(edit.get());
      EXPECT_EQ(read.Locked(), c.locked) << c.wide;
      if (c.wide) {
        EXPECT_EQ(read.View(), expected);
      }
      EXPECT_EQ(read.View().size(), expected.size()) << c.wide;
    }
    // The control goes on after the read: a change and a second read.
    SendMessageW(edit.get(), EM_SETSEL, 0, 2);
    SendMessageW(edit.get(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"NA"));
    const TEditText again(edit.get());
    EXPECT_EQ(again.View().substr(0, 6), u"NA\u00efve ") << c.wide;
  }
}

}  // namespace
