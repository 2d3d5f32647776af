// One copy per notes directory, with real second processes (this test program started
// again as a helper) and real named objects.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "OneCopy.h"
#include "WinTestSupport.h"

namespace {

const char kNotes[] = "scrivlo.svl";

// A later start in the directory given, waiting at most the milliseconds given: exit
// code 1 when it became the one copy, 0 when it must end.
const HelperMode kClaim("--claim", [](int, char** argv) -> int {
  if (!SetCurrentDirectoryA(argv[2])) return 2;
  TOneCopy copy(kNotes);
  return copy.Claim(std::strtoul(argv[3], nullptr, 10)) ? 1 : 0;
});

// A copy that ends without its tear-down while it holds the claim.
const HelperMode kClaimAndVanish("--claim-and-vanish", [](int, char** argv) -> int {
  if (!SetCurrentDirectoryA(argv[2])) return 2;
  auto* copy = new TOneCopy(kNotes);
  if (!copy->Claim(0)) return 0;
  ExitProcess(5);
});

std::string Upper(std::string text) {
  CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::string NameIn(const std::string& directory, const char* fileName = kNotes) {
  char previous[MAX_PATH];
  GetCurrentDirectoryA(sizeof previous, previous);
  EXPECT_TRUE(SetCurrentDirectoryA(directory.c_str())) << directory;
  const std::string name = TOneCopy::NameFor(fileName);
  SetCurrentDirectoryA(previous);
  return name;
}

TEST(OneCopyTest, EverySpellingOfTheNotesPathGivesTheSameNameAndOtherPathsOthers) {
  TemporaryCurrentDirectory dir;
  const std::string notesDir = dir.Path() + "\\Notes Directory";
  const std::string otherDir = dir.Path() + "\\Notes Directory 2";
  ASSERT_TRUE(CreateDirectoryA(notesDir.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(otherDir.c_str(), nullptr));

  const std::string name = NameIn(notesDir);
  EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  EXPECT_EQ(NameIn(Upper(notesDir)), name);
  EXPECT_EQ(NameIn(notesDir, "SCRIVLO.SVL"), name);
  EXPECT_EQ(NameIn(notesDir + "\\"), name);
  char shortDir[MAX_PATH] = "";
  if (GetShortPathNameA(notesDir.c_str(), shortDir, sizeof shortDir) && notesDir != shortDir) {
    EXPECT_EQ(NameIn(shortDir), name) << "reached through its short name " << shortDir;
  }
  EXPECT_NE(NameIn(otherDir), name);
  EXPECT_NE(NameIn(dir.Path()), name);
  EXPECT_NE(NameIn(notesDir, "other.svl"), name);
}

TEST(OneCopyTest, ALaterStartInTheSameDirectoryHandsOverAndOneElsewhereRuns) {
  TemporaryCurrentDirectory dir;
  const std::string notesDir = dir.Path() + "\\notes";
  const std::string otherDir = dir.Path() + "\\other";
  ASSERT_TRUE(CreateDirectoryA(notesDir.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(otherDir.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(notesDir.c_str()));
  {
    TOneCopy first(kNotes);
    ASSERT_TRUE(first.Claim(0));
    int requests = 0;
    first.OnShowRequest = [&] { ++requests; };

    struct Case {
      const char* name;
      std::string directory;
      int exitCode;  // 0: handed over; 1: runs as the one copy there
    };
    const Case cases[] = {
        {"same directory", notesDir, 0},
        {"same directory in other case", Upper(notesDir), 0},
        {"another directory", otherDir, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const int before = requests;
      EXPECT_EQ(RunHelperProcess("--claim", "\"" + c.directory + "\" 5000", 20000), c.exitCode);
      const int expected = before + (c.exitCode == 0 ? 1 : 0);
      EXPECT_TRUE(PumpUntil([&] { return requests >= expected; }));
      PumpMessages();
      EXPECT_EQ(requests, expected);
    }

    // An ending copy answers no more: a later start finds no one to ask and, since the
    // claim is still held, gives up after its wait without running.
    first.StopListening();
    EXPECT_EQ(RunHelperProcess("--claim", "\"" + notesDir + "\" 500", 20000), 0);
    PumpMessages();
    EXPECT_EQ(requests, 2);
  }
  // Once the first copy has ended, the next start there is the one copy.
  EXPECT_EQ(RunHelperProcess("--claim", "\"" + notesDir + "\" 500", 20000), 1);

  // A copy that was ended without its tear-down leaves no claim behind.
  EXPECT_EQ(RunHelperProcess("--claim-and-vanish", "\"" + notesDir + "\"", 20000), 5);
  TOneCopy next(kNotes);
  EXPECT_TRUE(next.Claim(0));
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
}

}  // namespace
