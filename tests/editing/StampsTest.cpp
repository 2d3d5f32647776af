// The stamp and edit commands on the real notes window, with the real clipboard and,
// in helper processes, the real regional settings of several locales.
#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EditingTestSupport.h"
#include "LocaleFormats.h"
#include "Unit2.h"
#include "Utf.h"

namespace {

const std::string kHyphens32(32, '-');
const std::string kHyphens46(46, '-');
const std::string kFallbackStamp = "12/31/98 11:05:09 pm ";

using StampsTest = NotesWindowTest;

TEST_F(StampsTest, TheShortcutsInsertTheirStampsAtTheCaret) {
  CreateForms();
  ShowNotes();
  struct Case {
    std::vector<WORD> keys;
    std::string stamp;
  };
  const Case cases[] = {
      {{VK_F5}, kFallbackStamp},
      {{VK_CONTROL, VK_F6}, kHyphens32 + " " + kFallbackStamp},
      {{VK_F6}, kHyphens46 + " "},
  };
  for (const Case& c : cases) {
    Form2->Memo1->ReplaceText("<>");
    SetSelection(1, 1);
    PressKeys(c.keys);
    ASSERT_TRUE(RunProgramUntil([&] { return MemoText() != "<>"; })) << c.stamp;
    EXPECT_EQ(MemoText(), "<" + c.stamp + ">");
    DWORD start = 0, end = 0;
    Form2->Memo1->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                          reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1 + c.stamp.size()) << "the caret after the stamp";
    EXPECT_EQ(Panel(0), "Chars: " + std::to_string(2 + c.stamp.size()));
    EXPECT_EQ(Panel(1), "Modified");
  }

  // Twice: a space after each group of hyphens, no line break.
  Form2->Memo1->ReplaceText("");
  PressKeys({VK_F6});
  PressKeys({VK_F6});
  const std::string twice = kHyphens46 + " " + kHyphens46 + " ";
  ASSERT_TRUE(RunProgramUntil([&] { return MemoText().size() == twice.size(); }));
  EXPECT_EQ(MemoText(), twice);
}

TEST_F(StampsTest, AStampReplacesTheSelectionAndOneUndoTakesItBack) {
  CreateForms();
  ShowNotes();
  Form2->Memo1->ReplaceText("start middle end");
  SetSelection(6, 12);
  Form2->TimeDate1->Click();
  EXPECT_EQ(MemoText(), "start " + kFallbackStamp + " end");
  Form2->Undo1->Click();
  EXPECT_EQ(MemoText(), "start middle end");
  Form2->Undo1->Click();
  EXPECT_EQ(MemoText(), "start " + kFallbackStamp + " end") << "an undo undoes the undo";
}

TEST_F(StampsTest, AStampLeavesTheClipboardAsItWas) {
  CreateForms();
  ShowNotes();
  Form2->Memo1->ReplaceText("word");
  Form2->SelectAll1->Click();
  const DWORD before = GetClipboardSequenceNumber();
  Form2->Copy1->Click();
  ASSERT_EQ(ClipboardText(), "word");
  const DWORD copied = GetClipboardSequenceNumber();
  ASSERT_NE(copied, before) << "a copy counts as a change of the clipboard";

  struct Case {
    TMenuItem* item;
    std::string stamp;
  };
  const Case cases[] = {
      {Form2->TimeDate1, kFallbackStamp},
      {Form2->Separator1, kHyphens32 + " " + kFallbackStamp},
      {Form2->LineSeparator1, kHyphens46 + " "},
  };
  std::string expected = "word";
  for (const Case& c : cases) {
    const int end = static_cast<int>(expected.size());
    SetSelection(end, end);
    c.item->Click();
    EXPECT_EQ(GetClipboardSequenceNumber(), copied) << c.stamp << ": the clipboard was changed";
    EXPECT_EQ(ClipboardText(), "word") << c.stamp;
    Form2->Paste1->Click();
    expected += c.stamp + "word";
    EXPECT_EQ(MemoText(), expected) << "the copied word comes back after the stamp";
  }
}

// Another thread keeps the clipboard open, as another program would.
class ClipboardHolder {
 public:
  ClipboardHolder()
      : ready_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] {
      ClipboardOpening clipboard;
      opened_ = clipboard.Open(nullptr);
      SetEvent(ready_.get());
      WaitForSingleObject(release_.get(), 30000);
    });
    WaitForSingleObject(ready_.get(), 30000);
  }
  ~ClipboardHolder() { Release(); }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  bool Opened() const { return opened_; }
  void Release() {
    if (!thread_.joinable()) return;
    SetEvent(release_.get());
    thread_.join();
  }

 private:
  const UniqueKernelObject ready_, release_;
  bool opened_ = false;
  std::thread thread_;
};

TEST_F(StampsTest, WhileAnotherProgramHoldsTheClipboardAStampStillGoesIn) {
  CreateForms();
  ShowNotes();
  PutClipboardText("theirs");
  Form2->Memo1->ReplaceText("ab");
  SetSelection(1, 1);
  ClipboardHolder holder;
  ASSERT_TRUE(holder.Opened());
  Form2->Separator1->Click();
  EXPECT_EQ(MemoText(), "a" + kHyphens32 + " " + kFallbackStamp + "b");
  EXPECT_EQ(Panel(1), "Modified");
  Form2->Undo1->Click();
  EXPECT_EQ(MemoText(), "ab") << "one edit, taken back by one undo";
  holder.Release();
  EXPECT_EQ(ClipboardText(), "theirs");
}

TEST_F(StampsTest, TheEditCommandsActOnTheMemo) {
  CreateForms();
  ShowNotes();
  Form2->Memo1->ReplaceText("one two");
  Form2->Undo1->Click();
  EXPECT_EQ(MemoText(), "one two") << "nothing to undo";
  SetSelection(3, 3);
  PutClipboardText("kept");
  Form2->Copy1->Click();
  Form2->Cut1->Click();
  EXPECT_EQ(ClipboardText(), "kept") << "no selection: nothing copied or cut";
  EXPECT_EQ(MemoText(), "one two");

  Form2->SelectAll1->Click();
  DWORD start = 0, end = 0;
  Form2->Memo1->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 7u);
  Form2->Copy1->Click();
  EXPECT_EQ(ClipboardText(), "one two");
  EXPECT_EQ(MemoText(), "one two");
  Form2->Cut1->Click();
  EXPECT_EQ(MemoText(), "");
  Form2->Paste1->Click();
  Form2->Paste1->Click();
  EXPECT_EQ(MemoText(), "one twoone two");
  Form2->Undo1->Click();
  EXPECT_EQ(MemoText(), "one two");
}

// ---------------------------------------------------------------------------------
// Stamps in real locales: each case runs in a helper process that Wine starts in
// that locale, because Wine takes the regional settings from the process's locale.

TDateTimeParts MorningClock() { return {2001, 2, 3, 0, 7, 3, 0}; }
TDateTimeParts NightClock() { return kStampMoment; }

void SendSettingChange() {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

// --stamp-in-locale OUT-FILE night|morning [announce | picture HEX]: makes the stamps in
// the notes window of a program started as usual and writes the memo's text to
// OUT-FILE. With "announce": a Time/Date stamp, then the regional settings change,
// another stamp, the change is announced, and a last stamp. With "picture": the user's
// short date picture becomes HEX (UTF-8), then one Time/Date stamp, written after the
// process's ANSI code page and "|".
const HelperMode kStampInLocale("--stamp-in-locale", [](int argc, char** argv) {
  if (argc < 4) return 2;
  LocalClock = std::string(argv[3]) == "morning" ? MorningClock : NightClock;
  TApplication application;
  StartProgram(application, {.trayHost = false, .mailDialog = false});
  if (argc > 4 && std::string(argv[4]) == "announce") {
    Form2->TimeDate1->Click();
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "yyyy-MM-dd");
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "HH:mm:ss");
    Form2->Memo1->SetSelText("|");
    Form2->TimeDate1->Click();
    SendSettingChange();
    Form2->Memo1->SetSelText("|");
    Form2->TimeDate1->Click();
  } else if (argc > 5 && std::string(argv[4]) == "picture") {
    std::string picture;
    for (const char* at = argv[5]; at[0] && at[1]; at += 2)
      picture += static_cast<char>(std::stoi(std::string(at, 2), nullptr, 16));
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, Widen(picture).c_str());
    GetFormatSettings();
    Form2->Memo1->SetSelText(std::to_string(GetACP()) + "|");
    Form2->TimeDate1->Click();
  } else {
    Form2->TimeDate1->Click();
    Form2->Separator1->Click();
    Form2->LineSeparator1->Click();
  }
  WriteFileBytes(argv[2], Form2->Memo1->Text());
  // Beside it, the moment as the system itself writes it in this locale (short date,
  // time): what a stamp must read where the test cannot pin the locale's own pictures.
  const TDateTimeParts moment = LocalClock();
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(moment.year);
  time.wMonth = static_cast<WORD>(moment.month);
  time.wDay = static_cast<WORD>(moment.day);
  time.wHour = static_cast<WORD>(moment.hour);
  time.wMinute = static_cast<WORD>(moment.minute);
  time.wSecond = static_cast<WORD>(moment.second);
  char date[128] = "", clock[128] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, sizeof clock);
  WriteFileBytes(std::string(argv[2]) + ".system", std::string(date) + " " + clock + " ");
  return 0;
});

const char kInternational[] = "Control Panel\\International";

// The user's regional settings in the registry, put back as they were when this
// object goes (a process started in another locale rewrites them).
class RegionalSettingsSnapshot {
 public:
  RegionalSettingsSnapshot() {
    for (const std::string& name : ValueNames(kInternational)) {
      RawValue value;
      if (GetRawValue(kInternational, name, value)) values_.emplace_back(name, value);
    }
  }
  ~RegionalSettingsSnapshot() { Restore(); }
  void Restore() const {
    for (const auto& [name, value] : values_)
      SetRawValue(kInternational, name, value.type, value.data);
  }
  RegionalSettingsSnapshot(const RegionalSettingsSnapshot&) = delete;
  RegionalSettingsSnapshot& operator=(const RegionalSettingsSnapshot&) = delete;

 private:
  std::vector<std::pair<std::string, RawValue>> values_;
};

std::string EnvironmentValue(const char* name) {
  char value[MAX_PATH] = "";
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? value : "";
}

class StampLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    locales_ = EnvironmentValue("SCRIVLO_TEST_LOCPATH");
    wine_ = EnvironmentValue("SCRIVLO_TEST_WINE");
    if (locales_.empty() || wine_.empty() || UnixPath("C:\\").empty())
      GTEST_SKIP() << "needs the Wine test session's locales";
  }
  // The memo's text after the helper process made its stamps in that locale; the
  // system's own date and time of the moment there into *system, when given.
  std::string StampsIn(const std::string& locale, const char* moment, const char* extra = "",
                       std::string* system = nullptr) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string out = dir_.Path() + "\\stamps.txt";
    DeleteFileA(out.c_str());
    const std::string command = "LC_ALL=" + locale + " LOCPATH='" + locales_ + "' '" + wine_ +
                                "' '" + program + "' --stamp-in-locale '" + out + "' " + moment +
                                " " + extra;
    const int status = RunUnixCommand(command);
    if (status != 0) return "<helper exit status " + std::to_string(status) + ">";
    if (system) *system = ReadFileBytes(out + ".system");
    return ReadFileBytes(out);
  }

  TemporaryCurrentDirectory dir_;
  RegionalSettingsSnapshot settings_;
  std::string locales_, wine_;
};

TEST_F(StampLocaleTest, StampsFollowTheLocale) {
  struct Case {
    const char* locale;
    const char* moment;
    std::vector<std::pair<const char*, const char*>>
        overrides;            // registry values of the regional settings
    std::string dateAndTime;  // empty: as the system writes the moment in the locale
  };
  const Case cases[] = {
      // 12-hour clock, the marker after the time.
      {"C.UTF-8", "night", {}, "12/31/1998 11:05:09 PM "},
      {"C.UTF-8", "morning", {}, "2/3/2001 12:07:03 AM "},
      // 24-hour clocks, one with a leading zero.
      {"en_GB.UTF-8", "night", {}, "31/12/1998 23:05:09 "},
      {"de_DE.UTF-8", "morning", {}, "3.2.2001 00:07:03 "},
      // The marker before the hour. Windows' own Korean pictures differ from Wine's
      // ("1998. 12. 31. PM 11:05:09 " here): the system's formatting in the locale.
      {"ko_KR.UTF-8", "night", {}, ""},
      // Settings that give no short date and no marker texts: the fallbacks. (Wine
      // keeps the user's values only while they belong to the process's locale.)
      {"C.UTF-8",
       "night",
       {{"Locale", "00000409"},
        {"LocaleName", "en-US"},
        {"sShortDate", ""},
        {"s1159", ""},
        {"s2359", ""},
        {"sTimeFormat", "h:mm:ss tt"},
        {"iTime", "0"},
        {"iTLZero", "0"},
        {"iTimePrefix", "0"},
        {"sTime", ":"}},
       kFallbackStamp},
  };
  for (const Case& c : cases) {
    settings_.Restore();
    for (const auto& [name, value] : c.overrides)
      SetRawValue(kInternational, name, REG_SZ, std::string(value) + std::string(1, '\0'));
    std::string system;
    const std::string stamps = StampsIn(c.locale, c.moment, "", &system);
    std::string dateAndTime = c.dateAndTime;
    if (dateAndTime.empty()) {
      // Still a case of the marker before the hour: something that is no number, then
      // the hour (11 at night on a 12-hour clock).
      EXPECT_TRUE(std::regex_match(system, std::regex(".*[0-9].* [^0-9 ]+ 11:05:09 ")))
          << c.locale << ": the system writes " << system;
      dateAndTime = system;
    }
    const std::string expected = dateAndTime + kHyphens32 + " " + dateAndTime + kHyphens46 + " ";
    EXPECT_EQ(stamps, expected) << c.locale << " " << c.moment;
  }
}

std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    hex += digits[static_cast<unsigned char>(byte) >> 4];
    hex += digits[static_cast<unsigned char>(byte) & 15];
  }
  return hex;
}

// A picture and names with characters of other scripts, in double-byte and single-byte
// code pages, one of them (1252) without those characters: read by characters, from the
// locale's wide calls, every character kept.
TEST_F(StampLocaleTest, PicturesAndNamesBeyondTheCodePageStampWhole) {
  const struct {
    const char* locale;
    const char* picture;
    const char* stamp;  // the code page, "|", the Time/Date stamp
  } cases[] = {
      {"ja_JP.UTF-8",
       "yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
       "d\xE6\x97\xA5",
       "932|1998\xE5\xB9\xB4"
       "12\xE6\x9C\x88"
       "31\xE6\x97\xA5 23:05:09 "},
      {"C.UTF-8",
       "yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
       "d\xE6\x97\xA5",
       "1252|1998\xE5\xB9\xB4"
       "12\xE6\x9C\x88"
       "31\xE6\x97\xA5 11:05:09 PM "},
      {"el_GR.UTF-8", "d mmmm yyyy",
       "1253|31 \xCE\x94\xCE\xB5\xCE\xBA\xCE\xAD\xCE\xBC\xCE\xB2\xCF\x81\xCE\xB9\xCE\xBF\xCF\x82 "
       "1998 11:05:09 \xCE\xBC\x2E\xCE\xBC\x2E "},
      {"ru_RU.UTF-8", "d mmmm yyyy",
       "1251|31 \xD0\xB4\xD0\xB5\xD0\xBA\xD0\xB0\xD0\xB1\xD1\x80\xD1\x8C 1998 23:05:09 "},
  };
  for (const auto& c : cases) {
    settings_.Restore();
    EXPECT_EQ(StampsIn(c.locale, "night", ("picture " + HexOf(c.picture)).c_str()), c.stamp)
        << c.locale << " " << c.picture;
  }
}

TEST_F(StampLocaleTest, AnAnnouncedChangeOfSettingsChangesTheNextStamp) {
  const std::string before = "12/31/1998 11:05:09 PM ";
  EXPECT_EQ(StampsIn("C.UTF-8", "night", "announce"),
            before + "|" + before + "|" + "1998-12-31 23:05:09 ");
}

}  // namespace
