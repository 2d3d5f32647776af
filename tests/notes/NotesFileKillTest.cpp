// Saves of a few MiB of notes killed at random moments, in helper processes that run
// the real save on a real memo: after every kill the notes file is the whole text
// of the last save or of the one in progress, the next start loads it, and its
// saves remove what the killed ones left.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "NotesFile.h"
#include "WinTestSupport.h"

namespace {

// Slow machines stretch every bound of this test by the same factor.
DWORD Scaled(DWORD milliseconds) {
  const char* scale = std::getenv("SCRIVLO_TEST_SCALE");
  const int factor = scale ? std::atoi(scale) : 1;
  return milliseconds * static_cast<DWORD>(factor > 1 ? factor : 1);
}

constexpr std::size_t kHeaderLength = 21;  // "generation 00000000\r\n"

std::string Header(long generation) {
  char header[kHeaderLength + 1];
  std::snprintf(header, sizeof header, "generation %08ld\r\n", generation);
  return header;
}

// Notes as people write them, the same in every process.
const std::string& Body() {
  static const std::string body = [] {
    static const char* words[] = {"meeting",  "call",     "Anna",   "about", "the",
                                  "invoice",  "tomorrow", "ticket", "12:30", "-",
                                  "remember", "to",       "send",   "draft"};
    std::string text;
    unsigned seed = 12345;
    std::size_t line = 0;
    while (text.size() < (2u << 20)) {
      seed = seed * 1103515245u + 12345u;
      const char* word = words[(seed >> 16) % (sizeof words / sizeof *words)];
      text += word;
      line += std::char_traits<char>::length(word) + 1;
      text += line > 60 ? "\r\n" : " ";
      if (line > 60) line = 0;
    }
    return text;
  }();
  return body;
}

std::string NotesOfGeneration(long generation) { return Header(generation) + Body(); }

// The generation whose whole text `bytes` is, or -1.
long GenerationOf(const std::string& bytes) {
  if (bytes.size() != kHeaderLength + Body().size() || bytes.compare(0, 11, "generation ") != 0 ||
      bytes.compare(kHeaderLength, std::string::npos, Body()) != 0)
    return -1;
  const long generation = std::strtol(bytes.c_str() + 11, nullptr, 10);
  return Header(generation) == bytes.substr(0, kHeaderLength) ? generation : -1;
}

// What a saving helper tells the test, in memory both share.
struct SaveLoopState {
  volatile LONG loaded;   // the generation the start found in the file
  volatile LONG started;  // the save in progress, or the last one
  volatile LONG saved;    // the last save that returned
  volatile LONG failures;
};

class SharedState {
 public:
  explicit SharedState(const std::string& name, bool create)
      : mapping_(create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             sizeof(SaveLoopState), name.c_str())
                        : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str())) {
    if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (view_ && create) *State() = SaveLoopState{-1, -1, -1, 0};
  }
  SaveLoopState* operator->() const { return State(); }
  bool Valid() const { return static_cast<bool>(view_); }

 private:
  SaveLoopState* State() const { return static_cast<SaveLoopState*>(view_.get()); }
  const UniqueKernelObject mapping_;
  struct MappedView {
    using Handle = void*;
    static Handle None() { return nullptr; }
    static void Close(void* view) { UnmapViewOfFile(view); }
  };
  UniqueHandle<MappedView> view_;  // unmapped before the mapping goes
};

// --save-loop STATE [once|backups]: loads the notes file into a memo, then saves one
// new generation after another until it is killed (or after one, or after a bound).
// With "backups" each save is the first of a memo that never held the file, so each
// one keeps the file as the backup before it replaces it.
const HelperMode kSaveLoop("--save-loop", [](int argc, char** argv) -> int {
  if (argc < 3) return 2;
  SharedState state(argv[2], false);
  if (!state.Valid()) return 3;
  const std::string mode = argc > 3 ? argv[3] : "";
  HostWindow host;
  TMemo memo(nullptr);
  memo.SetParentWindow(host.Handle());
  memo.SetBounds(0, 0, 400, 352);
  memo.SetMaxLength(0);
  TNotesFile notes(memo);
  try {
    if (notes.Exists()) notes.Load();
  } catch (const std::exception&) {
    return 4;
  }
  long generation = GenerationOf(memo.Text());
  if (generation < 0) return 5;
  state->loaded = generation;
  state->started = generation;
  state->saved = generation;
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 20000) {  // bounded: never outlives the test
    ++generation;
    SendMessageA(memo.Handle(), EM_SETSEL, 0, kHeaderLength);
    memo.SetSelText(Header(generation));
    state->started = generation;
    try {
      if (mode == "backups")
        TNotesFile(memo).Save();
      else
        notes.Save();
    } catch (const std::exception&) {
      InterlockedIncrement(&state->failures);
    }
    state->saved = generation;
    if (mode == "once") return 0;
  }
  return 0;
});

struct LaneResult {
  int kills = 0;
  int oldSeen = 0;       // killed during a save: the previous text was there
  int newSeen = 0;       // killed during a save: its text was there already
  int betweenSaves = 0;  // killed while no save was under way
  int temporariesLeft = 0;
  int temporariesRemoved = 0;
  int backupsChecked = 0;
  std::vector<std::string> faults;
};

std::vector<std::string> Temporaries(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const UniqueFind find(FindFirstFileA((directory + "\\*.tmp").c_str(), &found));
  if (!find) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(find.get(), &found));
  return names;
}

bool WaitFor(const std::function<bool()>& done, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return done();
    Sleep(1);
  }
  return true;
}

// One directory, one helper after another, each killed at a random moment while it
// saves.
LaneResult RunLane(const std::string& directory, int lane, bool backups, int rounds,
                   unsigned seed) {
  LaneResult result;
  std::mt19937 random(seed);
  std::uniform_int_distribution<DWORD> delay(0, 40);
  const std::string notesFile = directory + "\\scrivlo.svl";
  WriteFileBytes(notesFile, NotesOfGeneration(0));
  long expected = 0;
  std::vector<std::string> earlier;  // temporaries that killed saves left
  auto fault = [&](const std::string& what) {
    result.faults.push_back("lane " + std::to_string(lane) + " round " +
                            std::to_string(result.kills) + ": " + what);
  };
  for (int round = 0; round < rounds; ++round) {
    const std::string name = "scrivlo-test-save-loop-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(lane) + "-" + std::to_string(round);
    SharedState state(name, true);
    StartedHelper helper("--save-loop", name + (backups ? " backups" : ""), directory);
    if (!WaitFor([&] { return state->started > expected || helper.WaitForEnd(0); },
                 Scaled(30000)) ||
        helper.WaitForEnd(0)) {
      fault("the helper did not start saving (loaded " + std::to_string(state->loaded) + ")");
      return result;
    }
    if (helper.WaitForEnd(delay(random))) {
      fault("the helper ended by itself");
      return result;
    }
    helper.Kill();
    ++result.kills;
    const long loaded = state->loaded, started = state->started, saved = state->saved;
    if (loaded != expected)
      fault("the start loaded generation " + std::to_string(loaded) + ", not " +
            std::to_string(expected));
    const long found = GenerationOf(ReadFileBytes(notesFile));
    if (found == saved && started != saved)
      ++result.oldSeen;
    else if (found == started && started != saved)
      ++result.newSeen;
    else if (found == saved)
      ++result.betweenSaves;
    else
      fault("the notes file is neither the whole old nor the whole new text (saved " +
            std::to_string(saved) + ", saving " + std::to_string(started) + ", found " +
            std::to_string(found) + ")");
    if (state->failures != 0) fault(std::to_string(state->failures) + " saves failed");
    if (backups && saved > loaded) {
      // The backup is the whole text of an earlier save, never part of one.
      const long kept = GenerationOf(ReadFileBytes(notesFile + ".bak"));
      if (kept < 0 || kept > found)
        fault("the backup is not the whole text of an earlier save (" + std::to_string(kept) + ")");
      ++result.backupsChecked;
    }
    const std::vector<std::string> now = Temporaries(directory);
    if (saved > loaded) {  // a save of this helper has run its clean-up
      for (const auto& old : earlier)
        if (std::find(now.begin(), now.end(), old) != now.end()) fault(old + " was not removed");
      result.temporariesRemoved += static_cast<int>(earlier.size());
      earlier.clear();
    }
    for (const auto& left : now)
      if (std::find(earlier.begin(), earlier.end(), left) == earlier.end()) {
        earlier.push_back(left);
        ++result.temporariesLeft;
      }
    expected = found;
  }

  // A last start that saves once and ends: it copes with what the kills left.
  const std::string name = "scrivlo-test-save-loop-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(lane) + "-last";
  SharedState state(name, true);
  StartedHelper last("--save-loop", name + " once", directory);
  if (!last.WaitForEnd(Scaled(30000))) fault("the last start did not end");
  if (state->loaded != expected)
    fault("the last start loaded generation " + std::to_string(state->loaded));
  if (GenerationOf(ReadFileBytes(notesFile)) != expected + 1)
    fault("the last save is not in the file");
  result.temporariesRemoved += static_cast<int>(earlier.size());
  if (!Temporaries(directory).empty()) fault("temporaries are left after the last save");
  return result;
}

TEST(NotesFileKillTest, KilledSavesLeaveTheWholeOldOrNewNotesAndNoDebris) {
  TemporaryCurrentDirectory dir;
  // Half the directories keep a backup at every save.
  constexpr int kLanes = 4, kRoundsPerLane = 13;
  const unsigned seed = GetTickCount();
  std::vector<LaneResult> results(kLanes);
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    const std::string directory = dir.Path() + "\\lane" + std::to_string(lane);
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    lanes.emplace_back([&, directory, lane] {
      results[static_cast<std::size_t>(lane)] = RunLane(
          directory, lane, lane % 2 == 1, kRoundsPerLane, seed + static_cast<unsigned>(lane));
    });
  }
  for (auto& lane : lanes) lane.join();

  LaneResult total;
  for (const auto& r : results) {
    total.kills += r.kills;
    total.oldSeen += r.oldSeen;
    total.newSeen += r.newSeen;
    total.betweenSaves += r.betweenSaves;
    total.temporariesLeft += r.temporariesLeft;
    total.temporariesRemoved += r.temporariesRemoved;
    total.backupsChecked += r.backupsChecked;
    for (const auto& f : r.faults) ADD_FAILURE() << f;
  }
  std::printf(
      "seed %u: %d kills; during a save the old text %d times, the new one %d times;"
      " between saves %d; temporaries left %d, removed %d; whole backups %d\n",
      seed, total.kills, total.oldSeen, total.newSeen, total.betweenSaves, total.temporariesLeft,
      total.temporariesRemoved, total.backupsChecked);
  EXPECT_EQ(total.kills, kLanes * kRoundsPerLane);
  EXPECT_GT(total.oldSeen + total.newSeen, total.kills / 4) << "too few kills landed inside a save";
  EXPECT_EQ(total.temporariesRemoved, total.temporariesLeft);
  EXPECT_GT(total.backupsChecked, 0);
}

}  // namespace
