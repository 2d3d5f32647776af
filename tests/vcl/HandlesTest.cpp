// The owning Windows handle types on real handles: what each gives back, counted.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <utility>

#include "Handles.h"
#include "WinCore.h"
#include "WinTestSupport.h"

namespace {

// Brackets a single known GDI object: creating a brush must raise the count by exactly one, and
// dropping it must bring the count back. If this fails, the equal counts in the next test prove
// nothing.
TEST(Handles, TheCountOfGdiObjectsSeesOneMoreAndOneLess) {
  // The leak checks below rest on this count.
  const long before = GdiObjectCount();
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GdiObjectCount(), before + 1);
  // The temporary owner takes over the raw brush and must delete it on reset. An owner that merely
  // let go of the handle would leave the count at before + 1.
  UniqueBrush{brush}.reset();
  EXPECT_EQ(GdiObjectCount(), before);
}

TEST(Handles, EachOwnerOfGdiObjectsAndDeviceContextsGivesBackWhatItMade) {
  const HostWindow host(60, 40);
  struct Case {
    const char* what;
    // Holds its owners as locals, so one call both makes the objects and releases them.
    std::function<void()> makeAndDrop;
  };
  const Case cases[] = {
      {"brush", [] { const UniqueBrush brush(CreateSolidBrush(RGB(9, 9, 9))); }},
      {"font",
       [] {
         const UniqueFont font(CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                           DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
       }},
      {"memory DC with a bitmap selected",
       [] {
         // Declaration order matters, because locals are destroyed in reverse: the selection
         // restores the old bitmap, then the bitmap, the memory DC and the screen DC go.
         const WindowDc screen;
         const UniqueDc memory(CreateCompatibleDC(screen.get()));
         const UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), 8, 8));
         const Selection selected(memory.get(), bitmap.get());
       }},
      {"DC of the screen", [] { const WindowDc screen; }},
      {"DC of a window", [&] { const WindowDc dc(host.Handle()); }},
      {"icon",
       [] {
         // LoadIconA with a null instance returns an icon shared by the system, which must not be
         // destroyed, so the owner gets a copy.
         const UniqueIcon icon(
             CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ASTERISK))));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.makeAndDrop();  // the first one may fill caches of the system
    const long before = GdiObjectCount();
    // Repetition makes a small leak plain: one object lost in each run would leave the count 20
    // higher.
    for (int i = 0; i < 20; ++i) c.makeAndDrop();
    EXPECT_EQ(GdiObjectCount(), before);
  }
}

TEST(Handles, ASelectionPutsTheOldObjectBackSoThatTheObjectCanBeDeleted) {
  const WindowDc screen;
  const UniqueDc memory(CreateCompatibleDC(screen.get()));
  const HGDIOBJ original = GetCurrentObject(memory.get(), OBJ_BITMAP);
  HBITMAP deleted = nullptr;
  {
    const UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), 8, 8));
    deleted = bitmap.get();
    // Declared after the bitmap so that it is destroyed first. GDI does not delete a bitmap that
    // is still selected into a DC.
    const Selection selected(memory.get(), bitmap.get());
    EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), bitmap.get());
  }
  EXPECT_EQ(GetCurrentObject(memory.get(), OBJ_BITMAP), original);
  EXPECT_EQ(GetObjectType(deleted), 0u) << "a bitmap still selected would not have gone";
}

// Whether the timer's message arrives within five seconds.
bool Ticks(HWND window, UINT_PTR id) {
  MSG msg;
  const auto timerMessage = [&] {
    // A null window makes the peek take timer messages of the whole thread, so the id in wParam
    // must match too. A message with another id is removed and the wait goes on.
    return PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE) && msg.wParam == id;
  };
  return PumpUntil(timerMessage, 5000, [] {});  // nothing else may take the message
}

TEST(Handles, ATimerIsKilledWithItsOwnerForAWindowOrForTheThread) {
  const HostWindow host(60, 40);
  for (const HWND window : {static_cast<HWND>(nullptr), host.Handle()}) {
    SCOPED_TRACE(window ? "window timer" : "thread timer");
    UniqueTimer timer = StartTimer(window, 7, 10);
    ASSERT_TRUE(timer);
    // Read back rather than assumed to be 7, since Windows chooses the id itself for a timer that
    // has no window.
    const UINT_PTR id = timer.get().id;
    if (window) {
      EXPECT_EQ(id, 7u) << "a window's timer keeps the id asked for";
    }
    UniqueTimer movedTo = std::move(timer);
    timer.reset();
    EXPECT_TRUE(Ticks(window, id)) << "the owner moved from killed nothing";
    movedTo.reset();
    // KillTimer fails for a timer that no longer exists, so FALSE here shows that the reset had
    // already ended it.
    EXPECT_FALSE(KillTimer(window, id)) << "the owner killed it";
  }
}

TEST(Handles, AHiddenWindowGoesWithItsHandlerAndOnlyOnce) {
  // Counts the copies of the handler: one reference is held here and one by the lambda's capture,
  // so 2 means that exactly one handler is alive and 1 that it was destroyed.
  const auto token = std::make_shared<int>(0);
  THiddenWindow window =
      AllocateHWnd([token](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return DefWindowProcA(nullptr, message, wParam, lParam);
      });
  const HWND handle = window.get();
  ASSERT_TRUE(IsWindow(handle));
  EXPECT_EQ(token.use_count(), 2);
  THiddenWindow movedTo = std::move(window);
  window.reset();  // the owner moved from holds nothing to free
  EXPECT_TRUE(IsWindow(handle));
  movedTo.reset();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(token.use_count(), 1) << "the handler went with its window";
}

}  // namespace
