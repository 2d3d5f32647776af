#include <gtest/gtest.h>

#include "CodePage.h"

TEST(CodePage, LeadBytesAreThoseTheSystemNamesForEachByte) {
  // The system's own answer for each byte, for a double-byte code page, a single-byte
  // one and the ANSI code page of this system.
  for (const UINT codePage : {932u, 936u, 1252u}) {
    SCOPED_TRACE(codePage);
    const LeadByteSet set = LeadBytesOf(codePage);
    for (int b = 0; b < 256; ++b)
      EXPECT_EQ(set.Contains(static_cast<unsigned char>(b)),
                IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE)
          << b;
  }
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(AnsiLeadBytes().Contains(static_cast<unsigned char>(b)),
              IsDBCSLeadByte(static_cast<BYTE>(b)) != FALSE)
        << b;
  // Known values, so that a system that answers nothing does not pass.
  const LeadByteSet japanese = LeadBytesOf(932);
  for (int b : {0x81, 0x9F, 0xE0, 0xFC})
    EXPECT_TRUE(japanese.Contains(static_cast<unsigned char>(b))) << b;
  for (int b : {0x0A, 0x0D, 0x41, 0x80, 0xA0, 0xDF, 0xFD})
    EXPECT_FALSE(japanese.Contains(static_cast<unsigned char>(b))) << b;
  EXPECT_TRUE(LeadBytesOf(1252).Empty());
}
