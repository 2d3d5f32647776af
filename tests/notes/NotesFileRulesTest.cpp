// The notes file's rules over files in memory: what a save writes and keeps, and
// that a failure at any one step of a save leaves the old notes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MemoryFileSystem.h"
#include "NotesFileRules.h"
#include "SysUtils.h"

namespace {

const std::string kNotes = "scrivlo.svl";
const std::string kBackup = "scrivlo.svl.bak";
const std::string kJournal = "scrivlo.svl.journal";
const std::string kDirectory = "<directory>";

struct Pad {
  MemoryFileSystem files;
  MemoryMemo memo;
  TNotesFileRules notes{memo, files};
};

// The error text of the step, "" when it succeeded.
std::string ErrorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

using Directory = std::map<std::string, std::string>;

Directory Contents(const MemoryFileSystem& files) {
  Directory contents;
  for (const std::string& name : files.Names())
    contents[name] = files.directories.count(name) ? kDirectory : files.Bytes(name);
  return contents;
}

struct RuleCase {
  const char* name;
  Directory before;
  std::function<void(Pad&)> arrange;
  bool load;
  std::string loadError;
  const char* typed;  // nullptr: the user changes nothing
  std::string saveError;
  Directory after;
};

void Hold(Pad& pad, const std::string& name) { pad.files.files.at(name)->held = true; }
void ReadOnly(Pad& pad, const std::string& name) { pad.files.files.at(name)->readOnly = true; }

const std::string kPartly("old\0rest", 8);  // the memo takes "old" only

TEST(NotesFileRulesTest, WhatASaveWritesAndKeeps) {
  const RuleCase cases[] = {
      {"a loaded file, typed: line breaks in pairs, no backup",
       {{kNotes, "a\nb\rc"}},
       nullptr,
       true,
       "",
       "!",
       "",
       {{kNotes, "a\r\nb\r\nc!"}}},
      {"never loaded, unchanged: nothing written",
       {{kNotes, "old"}},
       nullptr,
       false,
       "",
       nullptr,
       "",
       {{kNotes, "old"}}},
      {"never loaded, typed: the file becomes the backup first",
       {{kNotes, "old"}, {kBackup, "previous"}},
       nullptr,
       false,
       "",
       "new",
       "",
       {{kNotes, "new"}, {kBackup, "old"}}},
      {"no file yet, typed: written without a backup",
       {},
       nullptr,
       false,
       "",
       "new",
       "",
       {{kNotes, "new"}}},
      {"a zero byte: the memo takes part, the file becomes the backup",
       {{kNotes, kPartly}},
       nullptr,
       true,
       "",
       " new",
       "",
       {{kNotes, "old new"}, {kBackup, kPartly}}},
      {"a text the memo refuses, unchanged: the file stays",
       {{kNotes, "too long"}},
       [](Pad& p) { p.memo.capacity = 4; },
       true,
       "Text exceeds memo capacity",
       nullptr,
       "",
       {{kNotes, "too long"}}},
      {"a text the memo refuses, typed: the file becomes the backup",
       {{kNotes, "too long"}},
       [](Pad& p) { p.memo.capacity = 4; },
       true,
       "Text exceeds memo capacity",
       "new",
       "",
       {{kNotes, "new"}, {kBackup, "too long"}}},
      {"a file larger than any memo: refused unread, kept as the backup",
       {{kNotes, "huge"}},
       [](Pad& p) { p.files.files.at(kNotes)->sizeShown = 0x80000000u; },
       true,
       "Text exceeds memo capacity",
       "new",
       "",
       {{kNotes, "new"}, {kBackup, "huge"}}},
      {"no file: nothing to load, and the memo is written",
       {},
       nullptr,
       true,
       "Cannot open file scrivlo.svl",
       nullptr,
       "",
       {{kNotes, ""}}},
      {"a read-only file loads but is not replaced",
       {{kNotes, "old"}},
       [](Pad& p) { ReadOnly(p, kNotes); },
       true,
       "",
       "new",
       "Cannot create file scrivlo.svl",
       {{kNotes, "old"}}},
      {"a file held elsewhere is neither loaded nor replaced",
       {{kNotes, "old"}},
       [](Pad& p) { Hold(p, kNotes); },
       true,
       "Cannot open file scrivlo.svl",
       "new",
       "Cannot create file scrivlo.svl",
       {{kNotes, "old"}}},
      {"a directory of that name",
       {},
       [](Pad& p) { p.files.directories.insert(kNotes); },
       true,
       "Cannot open file scrivlo.svl",
       "new",
       "Cannot create file scrivlo.svl",
       {{kNotes, kDirectory}}},
      {"a read-only backup stays, and so does the file",
       {{kNotes, kPartly}, {kBackup, "previous"}},
       [](Pad& p) { ReadOnly(p, kBackup); },
       true,
       "",
       "new",
       "Cannot create file scrivlo.svl.bak",
       {{kNotes, kPartly}, {kBackup, "previous"}}},
      {"a backup held elsewhere stays, and so does the file",
       {{kNotes, kPartly}, {kBackup, "previous"}},
       [](Pad& p) { Hold(p, kBackup); },
       true,
       "",
       "new",
       "Cannot create file scrivlo.svl.bak",
       {{kNotes, kPartly}, {kBackup, "previous"}}},
      {"a directory of the backup's name",
       {{kNotes, kPartly}},
       [](Pad& p) { p.files.directories.insert(kBackup); },
       true,
       "",
       "new",
       "Cannot create file scrivlo.svl.bak",
       {{kNotes, kPartly}, {kBackup, kDirectory}}},
      {"no second names: the platform's replace keeps the backup",
       {{kNotes, kPartly}, {kBackup, "previous"}},
       [](Pad& p) { p.files.links = false; },
       true,
       "",
       " new",
       "",
       {{kNotes, "old new"}, {kBackup, kPartly}}},
      {"a leftover in the way of the backup's second name goes first",
       {{kNotes, kPartly}, {MemoryFileSystem::Temporary(kBackup, 100), "leftover"}},
       nullptr,
       true,
       "",
       " new",
       "",
       {{kNotes, "old new"}, {kBackup, kPartly}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pad pad;
    for (const auto& [name, bytes] : c.before) pad.files.Put(name, bytes);
    if (c.arrange) c.arrange(pad);
    if (c.load) {
      EXPECT_EQ(ErrorOf([&] { pad.notes.Load(); }), c.loadError);
    }
    if (c.typed) pad.memo.Type(c.typed);
    EXPECT_EQ(ErrorOf([&] { pad.notes.Save(); }), c.saveError);
    EXPECT_EQ(Contents(pad.files), c.after);
    EXPECT_EQ(pad.memo.idleTextCalls, 0) << "the text moved without the wait cursor";
  }
}

TEST(NotesFileRulesTest, ALoadOfTheTextTheMemoHoldsChangesNothingAboutIt) {
  Pad pad;
  pad.files.Put(kNotes, "notes\r\n");
  pad.notes.Load();
  EXPECT_EQ(pad.memo.text, "notes\r\n");
  EXPECT_EQ(pad.memo.changes, 1);
  pad.memo.modified = true;  // the user typed and undid it
  pad.notes.Load();
  EXPECT_EQ(pad.memo.changes, 1);
  EXPECT_TRUE(pad.memo.modified);
  pad.files.Put(kNotes, "changed elsewhere");
  pad.notes.Load();
  EXPECT_EQ(pad.memo.text, "changed elsewhere");
  EXPECT_FALSE(pad.memo.modified);
  EXPECT_EQ(pad.memo.changes, 2);
}

// The sweep for temporaries of ended saves reads the whole directory: it runs at the
// first save, and again only while something may be left.
TEST(NotesFileRulesTest, TemporariesOfEndedSavesAreLookedForWhileSomeMayBeLeft) {
  Pad pad;
  pad.files.Put(kNotes, "notes");
  const std::string ended = MemoryFileSystem::Temporary(kNotes, 7);
  const std::string atWork = MemoryFileSystem::Temporary(kNotes, 8, "journal.");
  const std::string own = MemoryFileSystem::Temporary(kNotes, 100, "bak.");
  for (const std::string& name : {ended, atWork, own, kNotes + ".7.tmp.txt", kNotes + ".x7.tmp"})
    pad.files.Put(name, "half");
  pad.files.running = {8};
  pad.notes.Load();
  pad.memo.Type("!");

  struct Step {
    const char* what;
    std::function<void()> before;
    std::string error;
    bool looks;
  };
  const Step steps[] = {
      {"the first save looks, and leaves the one at work", nullptr, "", true},
      {"so the next looks again; the writer has ended", [&] { pad.files.running.clear(); }, "",
       true},
      {"nothing was left: no more looking", nullptr, "", false},
      {"a save refused before writing", [&] { pad.files.files.at(kNotes)->held = true; },
       "Cannot create file scrivlo.svl", false},
      {"a save that failed at writing",
       [&] {
         pad.files.files.at(kNotes)->held = false;
         pad.files.directories.insert(MemoryFileSystem::Temporary(kNotes, 100));
       },
       "Cannot create file scrivlo.svl", false},
      {"is followed by a look",
       [&] { pad.files.directories.erase(MemoryFileSystem::Temporary(kNotes, 100)); }, "", true},
      {"and then none", nullptr, "", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) step.before();
    pad.files.log.clear();
    EXPECT_EQ(ErrorOf([&] { pad.notes.Save(); }), step.error);
    const bool looked = std::find(pad.files.log.begin(), pad.files.log.end(),
                                  "ListTemporaries " + kNotes) != pad.files.log.end();
    EXPECT_EQ(looked, step.looks);
    EXPECT_FALSE(pad.files.Has(ended));
    EXPECT_FALSE(pad.files.Has(own));
  }
  EXPECT_EQ(pad.files.Names(),
            (std::vector<std::string>{kNotes, kNotes + ".7.tmp.txt", kNotes + ".x7.tmp"}));
  EXPECT_EQ(pad.files.Bytes(kNotes), "notes!");
}

TEST(NotesFileRulesTest, ASaveRemovesTheJournalAndLooksForItOnlyAfterItWasWritten) {
  Pad pad;
  pad.files.Put(kNotes, "notes");
  pad.files.Put(kJournal, "left by the last run");
  pad.notes.Load();
  pad.memo.Type("!");
  const auto journalSteps = [&] {
    int count = 0;
    for (const std::string& line : pad.files.log) count += line.find(kJournal) != line.npos;
    return count;
  };
  pad.notes.Save();
  EXPECT_FALSE(pad.files.Has(kJournal));
  pad.files.log.clear();
  pad.notes.Save();
  EXPECT_EQ(journalSteps(), 0);
  ASSERT_TRUE(pad.notes.Journal().Write("typed"));
  EXPECT_EQ(pad.files.Bytes(kJournal), "typed");
  pad.notes.Save();
  EXPECT_FALSE(pad.files.Has(kJournal));
  EXPECT_EQ(pad.files.Names(), std::vector<std::string>{kNotes});
}

// The error a save reports when the step of that line fails; none for the steps
// that a save gets past.
std::string ErrorForFailed(const std::string& step) {
  const std::string fresh = MemoryFileSystem::Temporary(kNotes, 100);
  const std::string link = MemoryFileSystem::Temporary(kBackup, 100);
  const std::pair<std::string, std::string> errors[] = {
      {"OpenReadWrite " + kNotes, "Cannot create file scrivlo.svl"},
      {"OpenCreate " + fresh, "Cannot create file scrivlo.svl"},
      {"Write " + fresh, "Stream write error"},
      {"Flush " + fresh, "Stream write error"},
      {"Close " + fresh, "Stream write error"},
      {"MoveReplacing " + fresh + " " + kNotes, "Cannot create file scrivlo.svl"},
      {"MoveReplacing " + link + " " + kBackup, "Cannot create file scrivlo.svl.bak"},
      {"ReplaceKeeping ", "Cannot create file scrivlo.svl.bak"},
  };
  for (const auto& [start, error] : errors)
    if (step.compare(0, start.size(), start) == 0) return error;
  return "";
}

struct SaveSetup {
  const char* name;
  bool load;
  std::string file;  // a zero byte in it: a backup is due after the load
  bool stale;        // temporaries of an ended save and of one at work lie beside
  bool links;
};

void Arrange(Pad& pad, const SaveSetup& setup) {
  pad.files.links = setup.links;
  pad.files.Put(kNotes, setup.file);
  pad.files.Put(kBackup, "previous backup");
  if (setup.stale) {
    for (const char* kind : {"", "bak.", "journal."})
      pad.files.Put(MemoryFileSystem::Temporary(kNotes, 7, kind), "half a save");
    pad.files.Put(MemoryFileSystem::Temporary(kNotes, 8), "a save at work");
    pad.files.running = {8};
  }
  if (setup.load) pad.notes.Load();
  pad.memo.Type("typed");
}

// Every step of a save fails in turn: the old notes survive whole whenever the save
// reports an error, the new ones are in place when it does not, no temporary of this
// process stays, and the next save puts everything right.
TEST(NotesFileRulesTest, AFailureAtAnyStepOfASaveLeavesTheOldNotesWhole) {
  const SaveSetup setups[] = {
      {"a loaded file", true, "old notes", false, true},
      {"a loaded file, stale temporaries", true, "old notes", true, true},
      {"a backup due after a partial load", true, std::string("old\0notes", 9), false, true},
      {"a backup due, no second names", true, std::string("old\0notes", 9), true, false},
      {"never loaded, typed: a backup due", false, "old notes", true, true},
      {"never loaded, no second names", false, "old notes", false, false},
  };
  for (const SaveSetup& setup : setups) {
    SCOPED_TRACE(setup.name);
    const bool backupDue = !setup.load || setup.file.find('\0') != std::string::npos;
    int steps = 0;
    {
      Pad pad;
      Arrange(pad, setup);
      pad.files.steps = 0;
      pad.notes.Save();
      steps = pad.files.steps;
    }
    ASSERT_GT(steps, 6);
    for (int k = 1; k <= steps; ++k) {
      Pad pad;
      Arrange(pad, setup);
      const std::string typed = pad.memo.text;
      pad.files.steps = 0;
      pad.files.log.clear();
      pad.files.failAt = k;
      const std::string error = ErrorOf([&] { pad.notes.Save(); });
      ASSERT_GE(pad.files.log.size(), static_cast<std::size_t>(k));
      const std::string failed = pad.files.log[static_cast<std::size_t>(k - 1)];
      SCOPED_TRACE("failed: " + failed);
      EXPECT_EQ(error, ErrorForFailed(failed));
      if (error.empty()) {
        EXPECT_EQ(pad.files.Bytes(kNotes), typed);
        EXPECT_EQ(pad.files.Bytes(kBackup), backupDue ? setup.file : "previous backup");
      } else {
        EXPECT_EQ(pad.files.Bytes(kNotes), setup.file);
        // The backup is the previous one, or the old notes when the failure came after
        // it was made; the platform's replace moves it back to the file's name.
        std::vector<std::string> backups{"previous backup"};
        if (backupDue) backups.push_back(setup.file);
        if (failed.compare(0, 15, "ReplaceKeeping ") == 0) backups.push_back("<none>");
        EXPECT_NE(std::find(backups.begin(), backups.end(), pad.files.Bytes(kBackup)),
                  backups.end());
      }
      for (const std::string& name : pad.files.Names()) {
        EXPECT_EQ(name.find(".100.tmp"), std::string::npos) << name << " was left";
      }
      if (setup.stale) {
        EXPECT_EQ(pad.files.Bytes(MemoryFileSystem::Temporary(kNotes, 8)), "a save at work");
      }

      pad.files.failAt = 0;
      pad.files.running.clear();
      pad.notes.Save();
      EXPECT_EQ(pad.files.Names(), (std::vector<std::string>{kNotes, kBackup}));
      EXPECT_EQ(pad.files.Bytes(kNotes), typed);
      if (backupDue) {
        EXPECT_EQ(pad.files.Bytes(kBackup), setup.file);
      }
    }
  }
}

}  // namespace

namespace {

const std::string kMark = "\xEF\xBB\xBF";

struct EncodingCase {
  const char* name;
  std::string file;
  const char* typed;  // UTF-8
  std::string saved;
  std::string backup;  // "<none>": no backup
};

}  // namespace

// What each kind of notes file becomes when the user types and saves: code-page notes
// stay in the code page byte for byte, UTF-8 stays UTF-8, and a file whose bytes the
// memo could not show as they are is kept as the backup first.
TEST(NotesFileRulesTest, EachEncodingIsWrittenBackAsTheRulesSay) {
  const EncodingCase cases[] = {
      {"code page, unchanged", "caf\xE9\r\n\x80", nullptr, "caf\xE9\r\n\x80", "<none>"},
      {"code page, typed in it", "caf\xE9", "\xC3\xA8", "caf\xE9\xE8", "<none>"},
      {"code page, typed beyond it", "caf\xE9", "\xCE\xA9", kMark + "caf\xC3\xA9\xCE\xA9",
       "<none>"},
      {"UTF-8 without a mark stays so", "caf\xC3\xA9", "!", "caf\xC3\xA9!", "<none>"},
      {"UTF-8 with its mark, ASCII only", kMark + "ascii", "!", kMark + "ascii!", "<none>"},
      {"UTF-16 becomes UTF-8 with the mark", std::string("\xFF\xFEp\0\xA9\x03", 6), "!",
       kMark + "p\xCE\xA9!", "<none>"},
      {"lone line breaks of UTF-8 become pairs", kMark + "\xCE\xA9\n", nullptr,
       kMark + "\xCE\xA9\r\n", "<none>"},
      {"UTF-8 mark with a stray byte: kept as the backup", kMark + "a\xE9", "!",
       kMark + "a\xEF\xBF\xBD!", kMark + "a\xE9"},
      {"UTF-16 with an odd last byte: kept as the backup", std::string("\xFF\xFEp\0q", 5), nullptr,
       kMark + "p\xEF\xBF\xBD", std::string("\xFF\xFEp\0q", 5)},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pad pad;
    pad.files.Put(kNotes, c.file);
    pad.notes.Load();
    if (c.typed) pad.memo.Type(c.typed);
    pad.notes.Save();
    EXPECT_EQ(pad.files.Bytes(kNotes), c.saved);
    EXPECT_EQ(pad.files.Bytes(kBackup), c.backup);
    EXPECT_EQ(pad.notes.SaveNotice(), "");
    // The next start shows the same text again.
    Pad again;
    again.files.Put(kNotes, pad.files.Bytes(kNotes));
    again.notes.Load();
    EXPECT_EQ(again.memo.text, pad.memo.text);
  }
}

TEST(NotesFileRulesTest, ADoubleByteFileThatWouldNotComeBackIsKeptAsTheBackup) {
  Pad pad;
  PairedCodePage paired;
  pad.memo.codePage = &paired;
  pad.files.Put(kNotes, "\xA2\xA2");
  pad.notes.Load();
  pad.memo.Type("!");
  pad.notes.Save();
  EXPECT_EQ(pad.files.Bytes(kNotes), "\xA1\xA1!");
  EXPECT_EQ(pad.files.Bytes(kBackup), "\xA2\xA2");
}

namespace {

// Another program's write: an editor's replace (a new file under the name) or a write
// into the file itself.
void ReplacedElsewhere(Pad& pad) { pad.files.Put(kNotes, "edited elsewhere"); }
void WrittenElsewhere(Pad& pad) {
  pad.files.files.at(kNotes)->bytes = "edited elsewhere";
  pad.files.files.at(kNotes)->lastWrite = pad.files.Tick();
}
void TouchedElsewhere(Pad& pad) { pad.files.files.at(kNotes)->lastWrite = pad.files.Tick(); }
void ReplacedElsewhereAt(Pad& pad, const std::string& name) {
  pad.files.Put(name, "edited elsewhere");
}

struct OutsideCase {
  const char* name;
  bool typeBefore, typeAfter;
  void (*edit)(Pad&);
  bool savedFirst;  // the memo was saved once before the other program wrote
};

}  // namespace

// Whatever the memo holds, a save over a file that another program wrote since this
// one last read or wrote it keeps that file as the backup first, and says so.
TEST(NotesFileRulesTest, AFileChangedElsewhereIsKeptBeforeASaveReplacesIt) {
  const OutsideCase cases[] = {
      {"nothing typed, the file replaced", false, false, ReplacedElsewhere, false},
      {"typed before the file was replaced", true, false, ReplacedElsewhere, false},
      {"typed after the file was replaced", false, true, ReplacedElsewhere, false},
      {"typed, saved, then the file written into", true, false, WrittenElsewhere, true},
      {"only the write time changed", false, false, TouchedElsewhere, false},
  };
  for (const OutsideCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pad pad;
    pad.files.Put(kNotes, "notes");
    pad.notes.Load();
    if (c.typeBefore) pad.memo.Type(" typed");
    if (c.savedFirst) pad.notes.Save();
    c.edit(pad);
    const std::string edited = pad.files.Bytes(kNotes);
    if (c.typeAfter) pad.memo.Type(" typed");
    pad.notes.Save();
    EXPECT_EQ(pad.files.Bytes(kNotes), pad.memo.text);
    EXPECT_EQ(pad.files.Bytes(kBackup), edited);
    EXPECT_EQ(pad.notes.SaveNotice(), "; changed file kept as .bak");
    // A save of the file as this program wrote it keeps nothing more.
    pad.files.Put(kBackup, "earlier");
    pad.notes.Save();
    EXPECT_EQ(pad.files.Bytes(kBackup), "earlier");
    EXPECT_EQ(pad.notes.SaveNotice(), "");
  }
}

TEST(NotesFileRulesTest, ASavedMemoCountsAsUnchangedUntilTheUserChangesIt) {
  Pad pad;
  pad.files.Put(kNotes, "notes");
  pad.notes.Load();
  EXPECT_FALSE(pad.notes.SavedUnchanged());
  pad.memo.Type("!");
  pad.notes.TextChanged();
  pad.notes.Save();
  EXPECT_TRUE(pad.notes.SavedUnchanged());
  pad.notes.TextChanged();
  EXPECT_FALSE(pad.notes.SavedUnchanged());
  pad.notes.Save();
  pad.notes.MemoTextReplacedByUser();
  EXPECT_FALSE(pad.notes.SavedUnchanged());
}

namespace {

struct JournalCase {
  const char* name;
  const char* file;  // nullptr: none
  std::string journal;
  bool journalLater;  // written after the file
  bool recovered;
  bool journalStays;
};

}  // namespace

// A journal is recovered only when it holds typing newer than the file: one that a
// save wrote the file after (it could not be removed, or the program ended between
// the two) never brings back older notes.
TEST(NotesFileRulesTest, OnlyAJournalNewerThanTheFileIsRecovered) {
  const JournalCase cases[] = {
      {"newer, other notes", "notes", "notes typed", true, true, true},
      {"newer, in UTF-8", "notes", kMark + "notes \xCE\xA9", true, true, true},
      {"newer, the same notes", "notes\n", "notes\r\n", true, false, false},
      {"older than the file", "newer notes", "older notes", false, false, true},
      {"no file", nullptr, "typed", true, true, true},
  };
  for (const JournalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pad pad;
    if (c.file && !c.journalLater) pad.files.Put(kJournal, c.journal);
    if (c.file) pad.files.Put(kNotes, c.file);
    if (!c.file || c.journalLater) pad.files.Put(kJournal, c.journal);
    EXPECT_EQ(pad.notes.RecoverJournal(), c.recovered);
    EXPECT_EQ(pad.files.Has(kJournal), c.journalStays);
    if (c.recovered) {
      EXPECT_TRUE(pad.memo.modified);
      Pad file;
      file.files.Put(kNotes, c.journal);
      file.notes.Load();
      EXPECT_EQ(pad.memo.text, file.memo.text);
    } else {
      EXPECT_EQ(pad.memo.text, "");
    }
  }
}

TEST(NotesFileRulesTest, AJournalASaveCouldNotRemoveIsToldOfAndNotRecovered) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "a read-only journal" : "ended between the rename and the removal");
    MemoryFileSystem files;
    {
      MemoryMemo memo;
      TNotesFileRules notes{memo, files};
      files.Put(kNotes, "notes");
      notes.Load();
      memo.Type(" typed");
      ASSERT_TRUE(notes.WriteJournal());
      const auto journal = files.files.at(kJournal);
      journal->readOnly = readOnly;
      notes.Save();
      if (readOnly) {
        EXPECT_EQ(notes.SaveNotice(), "; journal not removed");
      } else {
        // The program was ended between the rename and the journal's removal: the
        // directory holds the journal as it was.
        files.files[kJournal] = journal;
      }
      EXPECT_EQ(files.Bytes(kNotes), "notes typed");
    }
    ASSERT_EQ(files.Bytes(kJournal), "notes typed");
    MemoryMemo memo;
    TNotesFileRules notes{memo, files};
    EXPECT_FALSE(notes.RecoverJournal());
    notes.Load();
    EXPECT_EQ(memo.text, "notes typed");
  }
}

// A symbolic link of the notes file's name is followed: the file it points to is
// replaced in one step, the backup beside it, and the link stays a link.
TEST(NotesFileRulesTest, ASymbolicLinkIsFollowed) {
  const std::string target = "elsewhere\\notes.svl";
  Pad pad;
  pad.files.symbolicLinks[kNotes] = target;
  pad.files.Put(target, "notes");
  pad.notes.Load();
  pad.memo.Type(" typed");
  pad.notes.Save();
  EXPECT_EQ(pad.files.Bytes(target), "notes typed");
  EXPECT_FALSE(pad.files.files.count(kNotes)) << "the link became a file";
  ReplacedElsewhereAt(pad, target);
  pad.notes.Save();
  EXPECT_EQ(pad.files.Bytes(target), "notes typed");
  EXPECT_EQ(pad.files.Bytes(target + ".bak"), "edited elsewhere");
  EXPECT_EQ(pad.notes.SaveNotice(), "; changed file kept as .bak");
  EXPECT_EQ(pad.files.Names(), (std::vector<std::string>{target, target + ".bak"}));
}
