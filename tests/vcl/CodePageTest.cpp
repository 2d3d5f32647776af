#include <gtest/gtest.h>

#include "CodePage.h"

TEST(CodePage, LeadBytesComeFromTheCodePage) {
  const LeadByteSet japanese = LeadBytesOf(932);
  for (int b : {0x81, 0x9F, 0xE0, 0xFC})
    EXPECT_TRUE(japanese.Contains(static_cast<unsigned char>(b))) << b;
  for (int b : {0x0A, 0x0D, 0x41, 0x80, 0xA0, 0xDF, 0xFD})
    EXPECT_FALSE(japanese.Contains(static_cast<unsigned char>(b))) << b;
  EXPECT_TRUE(LeadBytesOf(1252).Empty());
  EXPECT_EQ(AnsiLeadBytes().Empty(), LeadBytesOf(GetACP()).Empty());
}
