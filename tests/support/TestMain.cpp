// The main function of every test program. Windows test programs also serve as their
// own helper process (see WinTestSupport.h).
#include <gtest/gtest.h>

#if defined(_WIN32)
#include "WinTestSupport.h"
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
  if (int code; RunAsHelperProcess(argc, argv, code)) return code;
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
