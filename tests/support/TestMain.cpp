// The main function of every test program. Windows test programs also serve as their
// own helper process (see WinTestSupport.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include "WinTestSupport.h"
#endif

namespace {

// Prints each skipped case with its reason, and the counts at the end, as lines that
// the test command gathers from every program (tests/support/test-counts).
class SkipReporter : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped()) reason += part.message();
    }
    for (char& c : reason)
      if (c == '\n' || c == '\r') c = ' ';
    std::printf("scrivlo-test skipped %s.%s: %s\n", test.test_suite_name(), test.name(),
                reason.c_str());
  }
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    std::printf("scrivlo-test counts: %d ran, %d skipped\n", unit.test_to_run_count(),
                unit.skipped_test_count());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  if (int code; RunAsHelperProcess(argc, argv, code)) return code;
#endif
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new SkipReporter);
  return RUN_ALL_TESTS();
}
