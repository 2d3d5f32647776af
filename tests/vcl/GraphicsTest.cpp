// Fonts on real GDI objects.
#include <gtest/gtest.h>
#include <windows.h>

#include "Graphics.h"

namespace {

TEST(Font, AChangeHandsOverTheNewFontBeforeTheOldOneIsDeleted) {
  TFont font;
  const HFONT first = font.Handle();
  ASSERT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_FONT));
  DWORD oldTypeDuringChange = 0;
  HFONT taken = nullptr;
  // As a control does: it takes the new font while it still holds the old one.
  font.OnChange = [&] {
    oldTypeDuringChange = GetObjectType(first);
    taken = font.Handle();
  };
  font.SetSize(font.Size() + 4);
  EXPECT_EQ(oldTypeDuringChange, static_cast<DWORD>(OBJ_FONT))
      << "the old font was deleted while in use";
  EXPECT_NE(taken, first);
  EXPECT_EQ(GetObjectType(first), 0u) << "the old font is deleted once replaced";
  EXPECT_EQ(GetObjectType(font.Handle()), static_cast<DWORD>(OBJ_FONT));
  EXPECT_EQ(font.Handle(), taken);
}

}  // namespace
