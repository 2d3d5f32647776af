// Address extraction, reply lines, data lines, the Date header's text, and the
// encodings of a message beyond ASCII.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "MailFixtures.h"
#include "MailText.h"
#include "SysUtils.h"
#include "Utf.h"
#include "ip_misc.h"

namespace {

// The count runs from 1 over the words that hold an at sign; other words are passed over. Commas,
// semicolons and spaces part the words. Opening brackets go only from the front of a word and
// closing ones only from its end, so "<>@" loses its first character and keeps the rest. A number
// that finds nothing, 0 included, gives an empty text, not an error.
TEST(ExtractAddress, FindsTheNthAddressOfARecipientText) {
  struct Case {
    const char* text;
    int n;
    const char* address;
  } cases[] = {
      {"anna@a.example", 1, "anna@a.example"},
      {"anna@a.example", 2, ""},
      {"anna@a.example", 0, ""},
      {"", 1, ""},
      {"no address here", 1, ""},
      {"anna@a.example,bob@b.example", 2, "bob@b.example"},
      {"anna@a.example;bob@b.example", 2, "bob@b.example"},
      {"anna@a.example bob@b.example", 1, "anna@a.example"},
      {"anna@a.example bob@b.example", 2, "bob@b.example"},
      {"anna@a.example, bob", 1, "anna@a.example"},
      {"anna@a.example, bob", 2, ""},
      {"Anna Smith <anna@a.example>", 1, "anna@a.example"},
      {"\"Smith, Anna\" <anna@a.example>", 1, "anna@a.example"},
      {"(anna@a.example)", 1, "anna@a.example"},
      {"\"anna@a.example\"", 1, "anna@a.example"},
      {"<<\"(anna@a.example)\">>", 1, "anna@a.example"},
      {"words first <anna@a.example>; (bob@b.example)", 2, "bob@b.example"},
      // A word with two at signs counts for each of them, whole both times.
      {"a@b@c.example", 1, "a@b@c.example"},
      {"a@b@c.example", 2, "a@b@c.example"},
      // Only the brackets and quotes at the ends go.
      {"<an\"na@a.example\">", 1, "an\"na@a.example"},
      {"<@>", 1, "@"},
      {"x <>@ y", 1, ">@"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractAddress(c.text, c.n), c.address) << '"' << c.text << "\", " << c.n;
}

// The fourth character is dropped whatever it is, so "2201x" gives 220 and "x". A shorter line is
// no error: "25" is the code 25 with no text.
TEST(ReplyLine, CodeIsTheFirstThreeCharactersAndTextFollowsTheFourth) {
  struct Case {
    const char* line;
    int code;
    const char* text;
  } cases[] = {
      {"250 OK", 250, "OK"},
      {"250-first of several", 250, "first of several"},
      {"354", 354, ""},
      {"220 ", 220, ""},
      {"2201x", 220, "x"},
      {"25", 25, ""},
      {"999 any text: kept as it is ", 999, "any text: kept as it is "},
  };
  for (const Case& c : cases) {
    const TReplyLine reply = ParseReplyLine(c.line);
    EXPECT_EQ(reply.Code, c.code) << c.line;
    EXPECT_EQ(reply.Text, c.text) << c.line;
  }
}

TEST(ReplyLine, ACodeThatIsNoDecimalNumberIsAConversionError) {
  struct Case {
    // Held as std::string because one case has a zero byte among its first three characters, where
    // a C string would end. That case has no message for the same reason; the expected text is
    // then built from the line itself.
    std::string line;
    const char* message;
  } cases[] = {
      {"", "'' is not a valid integer value"},
      {"OK ready", "'OK ' is not a valid integer value"},
      {"2x0 Hello", "'2x0' is not a valid integer value"},
      {"$FF hexadecimal", "'$FF' is not a valid integer value"},
      {Bytes("2\0"
             "0 zero"),
       nullptr},
  };
  for (const Case& c : cases) {
    try {
      ParseReplyLine(c.line);
      ADD_FAILURE() << "no error for " << c.line;
    } catch (const EConvertError& e) {
      if (c.message)
        EXPECT_EQ(e.Message(), c.message);
      else
        EXPECT_EQ(e.Message(), "'" + c.line.substr(0, 3) + "' is not a valid integer value");
    }
  }
}

TEST(ReplyLine, MoreLinesFollowWhenTheFirstDashIsTheFourthCharacter) {
  EXPECT_TRUE(ReplyContinues("250-more"));
  EXPECT_TRUE(ReplyContinues("250-a-b"));
  EXPECT_FALSE(ReplyContinues("250 last-one"));
  EXPECT_FALSE(ReplyContinues("-250-"));
  EXPECT_FALSE(ReplyContinues("25-0"));
  EXPECT_FALSE(ReplyContinues("250"));
}

// In SMTP a line of a single period ends the message, and the receiver takes one leading period
// off other lines. Doubling the first period, "." to "..", keeps such a line from ending the
// message early and lets it arrive unchanged.
TEST(DataLine, ALeadingPeriodIsDoubledAndNothingElseChanges) {
  struct Case {
    const char* line;
    const char* sent;
  } cases[] = {
      {".", ".."},  {"..", "..."}, {". x", ".. x"}, {".x", "..x"},
      {"x.", "x."}, {"", ""},      {" .", " ."},    {",", ","},
  };
  for (const Case& c : cases) EXPECT_EQ(DataLine(c.line), c.sent) << c.line;
}

// A text read with its soft line breaks marked: each display line once, soft and hard
// breaks alike taken off, no last empty line.
TEST(DisplayLines, SoftAndHardBreaksEndLinesAndALastEmptyLineIsNone) {
  using Lines = std::vector<std::u16string_view>;
  // CR CR LF is the soft break and CR LF the hard one; a CR or LF by itself stays in the text.
  // Each break closes one line, empty or not, and only an empty rest after the last break is
  // dropped: the text with a and b has five breaks and gives five lines.
  const struct {
    std::u16string_view text;
    Lines lines;
  } cases[] = {
      {u"", {}},
      {u"one", {u"one"}},
      {u"wraps \r\r\nhere\r\nnext", {u"wraps ", u"here", u"next"}},
      {u"a\r\n\r\n\r\nb\r\n\r\n", {u"a", u"", u"", u"b", u""}},
      {u"x\r\n", {u"x"}},
      {u"\r\r\n", {u""}},
      {u"\u65e5\u672c\r\r\n\u8a9e\tz", {u"\u65e5\u672c", u"\u8a9e\tz"}},
      {u"lone\rcr\nlf", {u"lone\rcr\nlf"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDisplayLines(c.text), c.lines) << Utf16ToUtf8(c.text);
}

TEST(LineBytes, CrIsDroppedAndLfEndsTheLine) {
  std::string line;
  std::vector<std::string> lines;
  // AddLineByte returns true at LF and leaves the line to the caller, who takes it and empties the
  // buffer for the next one. CR vanishes wherever it stands, so c, CR, d becomes "cd", while a
  // zero byte is kept.
  for (char byte : Bytes("a\r\nb\nc\rd\r\n\r\nx\0y\nrest"))
    if (AddLineByte(line, byte)) lines.push_back(std::exchange(line, {}));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "cd", "", Bytes("x\0y")}));
  EXPECT_EQ(line, "rest");
}

// The offset is the minutes to add to local time to reach UTC, so its sign is the reverse of the
// text's: -330 is 5 times 60 plus 30 minutes east and gives "+0530". Zero is "GMT", not "+0000".
TEST(ZoneText, NamesTheOffsetFromUtc) {
  struct Case {
    int utcOffset;
    const char* text;
  } cases[] = {
      {0, "GMT"},      {-120, "+0200"}, {-330, "+0530"}, {210, "-0330"}, {60, "-0100"},
      {-765, "+1245"}, {720, "-1200"},  {-840, "+1400"}, {-1, "+0001"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZoneText(c.utcOffset), c.text) << c.utcOffset;
}

// The offset is the bias plus the extra bias of the season in force: id 2 adds the daylight one,
// so Sydney's -600 and -60 make -660. With id 0 the daylight bias is left out though it is filled
// in, and id -1 gives 0 despite the bias.
TEST(ZoneText, OffsetFromTheSystemsTimeZoneInformation) {
  struct Case {
    int zoneId, bias, standardBias, daylightBias;
    int utcOffset;
  } cases[] = {
      {1, -60, 0, -60, -60},    // Berlin in winter
      {2, -60, 0, -60, -120},   // Berlin in summer
      {2, -600, 0, -60, -660},  // Sydney in summer
      {1, 210, 0, -60, 210},    // St. John's in winter
      {0, -330, 0, -60, -330},  // Kolkata: no daylight time, yet five and a half hours east
      {0, 0, 0, -60, 0},        // UTC
      {-1, -60, 0, -60, 0},     // no information
  };
  for (const Case& c : cases)
    EXPECT_EQ(UtcOffsetFromZoneInformation(c.zoneId, c.bias, c.standardBias, c.daylightBias),
              c.utcOffset)
        << c.zoneId << " " << c.bias;
}

// The test run gives this program the zone "IST-5:30" (see CMakeLists.txt): five and a
// half hours east of UTC, without daylight time, a zone the system reports as having no
// daylight information.
TEST(ZoneText, TheLocalZoneAsTheSystemReportsIt) {
  const char* zone = std::getenv("TZ");
  if (!zone || std::string(zone) != "IST-5:30") GTEST_SKIP() << "not run in the zone IST-5:30";
  EXPECT_EQ(LocalUtcOffset(), -330);
  EXPECT_EQ(ZoneText(), "+0530");
}

#if !defined(_WIN32)
TEST(ZoneText, FollowsTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // Copied because the setenv calls below may change the text getenv returned; after them the
  // pointer serves only to tell whether TZ was set.
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* tz;
    int utcOffset;
  } cases[] = {{"UTC0", 0}, {"NST3:30", 210}, {"EET-2", -120}, {"IST-5:30", -330}};
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(LocalUtcOffset(), c.utcOffset) << c.tz;
  }
  // The zone belongs to the whole process, so it is put back for the tests that follow. A variable
  // that was unset is removed, since an empty TZ is not the same as none.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

TEST(MailDate, DayMonthYearTimeAndZone) {
  struct Case {
    // Year, month, day, hour, minute, second, millisecond. The text drops the milliseconds: 7.600
    // seconds stays "07", where SecondsSince1970 would round up.
    TDateTimeParts t;
    const char* text;
  } cases[] = {
      {{1998, 6, 5, 9, 3, 7, 600}, "Fri, 5 Jun 1998 09:03:07"},
      {{1970, 1, 1, 0, 0, 0, 0}, "Thu, 1 Jan 1970 00:00:00"},
      {{2000, 2, 29, 23, 59, 59, 999}, "Tue, 29 Feb 2000 23:59:59"},
      {{2038, 1, 19, 3, 14, 8, 0}, "Tue, 19 Jan 2038 03:14:08"},
      {{2099, 12, 31, 12, 0, 0, 0}, "Thu, 31 Dec 2099 12:00:00"},
      {{1999, 12, 26, 1, 2, 3, 0}, "Sun, 26 Dec 1999 01:02:03"},
      {{2024, 9, 14, 10, 20, 30, 0}, "Sat, 14 Sep 2024 10:20:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(MailDate(c.t), std::string(c.text) + " " + ZoneText());
}

TEST(MailDate, SecondsSince1970AreRoundedAndNeedMoreThan32Bits) {
  EXPECT_EQ(SecondsSince1970({1970, 1, 1, 0, 0, 0, 0}), 0);
  EXPECT_EQ(SecondsSince1970({1998, 6, 5, 9, 3, 7, 499}), 897037387);
  EXPECT_EQ(SecondsSince1970({1998, 6, 5, 9, 3, 7, 500}), 897037388);
  // 2 to the 31st, one more than a signed 32-bit number holds; the next case is 2 to the 32nd, one
  // more than an unsigned one holds.
  EXPECT_EQ(SecondsSince1970({2038, 1, 19, 3, 14, 8, 0}), 2147483648LL);
  EXPECT_EQ(SecondsSince1970({2106, 2, 7, 6, 28, 16, 0}), 4294967296LL);
}

// Quoted-printable as a mail reader undoes it: soft breaks joined, escapes decoded.
std::string UndoQuotedPrintable(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const bool soft = i + 1 < lines.size();
    if (soft) {
      EXPECT_EQ(line.back(), '=') << line;
      line.pop_back();
    }
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '=' && k + 2 < line.size() + 1) {
        // Two hexadecimal digits make one byte, "=C3" the byte 0xC3; the step of 2 below and the
        // loop's own then pass the whole escape.
        text += static_cast<char>(std::stoi(line.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        text += line[k];
      }
    }
  }
  return text;
}

// The "=" of a soft break counts towards the 76, so 76 letters stay on one line while 77 split
// into 75 plus "=" and the last two. A space or tab that ends the text is escaped because mail
// transport may strip white space at a line's end.
TEST(QuotedPrintable, SevenBitLinesOfAtMost76CharactersThatGiveTheTextBack) {
  const struct {
    std::string text;
    std::vector<std::string> lines;  // empty: only the rules are checked
  } cases[] = {
      {"", {""}},
      {"plain words stay", {"plain words stay"}},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       {"Gr=C3=BC=C3=9Fe"}},
      {"a=b", {"a=3Db"}},
      {"ends in a space ", {"ends in a space=20"}},
      {"ends in a tab\t", {"ends in a tab=09"}},
      {".", {"."}},
      {std::string(76, 'x'), {std::string(76, 'x')}},
      {std::string(77, 'x'), {std::string(75, 'x') + "=", "xx"}},
      {std::string(200, ' ') + "\xE2\x9C\x93", {}},
      {[] {
         std::string many;
         for (int i = 0; i < 40; ++i) many += "\xF0\x9F\x98\x80 \xE6\x97\xA5";
         return many;
       }(),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> lines;
    AppendQuotedPrintable(lines, c.text);
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 76u);
      EXPECT_TRUE(IsAscii(line));
      EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
    }
    // Decoding must give back the exact bytes, which also catches an escape cut in two by a soft
    // break; the line rules above would not notice it.
    EXPECT_EQ(UndoQuotedPrintable(lines), c.text);
  }
}

// Neighbouring words beyond ASCII become one encoded word, with the space between them written as
// "_", because readers drop white space between adjacent encoded words. ASCII words stay plain, so
// "aus" stands between two encoded words.
TEST(HeaderLines, AsciiValuesStayAndOthersBecomeEncodedWords) {
  const struct {
    const char* name;
    std::string value;
    std::vector<std::string> lines;
  } cases[] = {
      {"Subject", "Notes of today", {"Subject: Notes of today"}},
      {"Subject", "", {"Subject: "}},
      {"From", "J\xC3\xB6rg <j@a.example>", {"From: =?utf-8?Q?J=C3=B6rg?= <j@a.example>"}},
      {"Subject",
       "Re: Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln",
       {"Subject: Re: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= aus =?utf-8?Q?K=C3=B6ln?="}},
      {"Subject",
       "\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris",
       {"Subject: =?utf-8?Q?=C3=A9t=C3=A9_=C3=A0?= Paris"}},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderLines(c.name, c.value), c.lines) << c.value;

  // A long value is folded, no encoded word longer than 75 nor split inside a character.
  std::string longValue;
  for (int i = 0; i < 30; ++i) longValue += "\xE6\x97\xA5\xE6\x9C\xAC ";
  const std::vector<std::string> folded = HeaderLines("Subject", longValue);
  ASSERT_GT(folded.size(), 1u);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    EXPECT_LE(folded[i].size(), 76u) << folded[i];
    EXPECT_TRUE(IsAscii(folded[i]));
    if (i > 0) {
      // A folded header goes on with white space; without it a reader would take the line for a
      // new field.
      EXPECT_EQ(folded[i].front(), ' ');
    }
  }
}

}  // namespace
