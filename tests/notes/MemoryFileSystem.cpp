/*
 * Keeps named file nodes in memory, along with a memo and two small code pages. File operations
 * first pass their name to Fails, which logs and counts the step, so one chosen step can be made
 * to fail. Open hands out MemoryFile objects that share a node with the map and count themselves
 * in it. Busy reads those counts, so moves, replacements and removals are refused until the file
 * is closed or destroyed. The memo holds UTF-8 and converts to and from UTF-16 at its edges.
 */
#include "MemoryFileSystem.h"

#include <algorithm>

#include "Utf.h"

using wholefile::Entry;
using wholefile::Listed;
using wholefile::OpenFile;

namespace {

class MemoryFile : public OpenFile {
 public:
  MemoryFile(MemoryFileSystem& files, std::shared_ptr<MemoryFileSystem::Node> node, bool shared,
             std::string name)
      : files_(files), node_(std::move(node)), shared_(shared), name_(std::move(name)) {
    // Counts this open in the node itself, so it is seen through any other name of the same node;
    // Release takes the same counter down again.
    ++(shared_ ? node_->readers : node_->exclusive);
  }
  ~MemoryFile() override { Release(); }

  bool Size(std::uint64_t& size) override {
    if (files_.Fails("Size " + name_)) return false;
    size = node_->sizeShown ? node_->sizeShown : node_->bytes.size();
    return true;
  }
  bool Read(char* into, std::size_t want, std::size_t& got) override {
    if (files_.Fails("Read " + name_)) return false;
    // The inner min keeps the subtraction from wrapping when the position lies past the end; at
    // the end got is 0 and the read still succeeds.
    got = std::min(want, node_->bytes.size() - std::min(position_, node_->bytes.size()));
    std::copy_n(node_->bytes.data() + position_, got, into);
    position_ += got;
    return true;
  }
  // Bytes go to the end whatever position_ is. A failed write of 5 bytes still leaves the first 2
  // in the node and does not move lastWrite.
  bool Write(const char* from, std::size_t count) override {
    if (files_.Fails("Write " + name_)) {
      node_->bytes.append(from, count / 2);  // a full disk takes part of it
      return false;
    }
    node_->bytes.append(from, count);
    node_->lastWrite = files_.Tick();
    return true;
  }
  bool Flush() override { return !files_.Fails("Flush " + name_); }
  bool Close() override {
    // The node is freed before the step can fail, so a file whose close failed no longer blocks a
    // move or removal.
    Release();
    return !files_.Fails("Close " + name_);
  }

 private:
  // Runs from both Close and the destructor; released_ keeps the second call from taking the count
  // below its true value.
  void Release() {
    if (released_) return;
    released_ = true;
    --(shared_ ? node_->readers : node_->exclusive);
  }

  // A plain reference: the file system must outlive any read, write or close made through this
  // object.
  MemoryFileSystem& files_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool shared_;
  std::string name_;
  std::size_t position_ = 0;
  bool released_ = false;
};

bool Busy(const MemoryFileSystem::Node& node) {
  return node.held || node.readers > 0 || node.exclusive > 0;
}

}  // namespace

// Puts a new node with a new id under the name instead of changing the old one, so another name
// that shared the old node keeps its bytes. It counts no step, and a lastWrite of 0 means the next
// tick.
void MemoryFileSystem::Put(const std::string& name, const std::string& bytes,
                           std::uint64_t lastWrite) {
  auto node = std::make_shared<Node>();
  node->bytes = bytes;
  node->id = ++lastId_;
  node->lastWrite = lastWrite ? lastWrite : Tick();
  files[name] = node;
}

std::string MemoryFileSystem::Bytes(const std::string& name) const {
  const auto found = files.find(name);
  return found == files.end() ? "<none>" : found->second->bytes;
}

std::vector<std::string> MemoryFileSystem::Names() const {
  std::vector<std::string> names(directories.begin(), directories.end());
  for (const auto& [name, node] : files) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string MemoryFileSystem::Temporary(const std::string& name, unsigned long process,
                                        const char* kind) {
  return name + "." + kind + std::to_string(process) + ".tmp";
}

bool MemoryFileSystem::Fails(const std::string& what) {
  log.push_back(what);
  // The count goes up before the comparison, so the first step is 1 and a failAt of 0 matches
  // none.
  return ++steps == failAt;
}

// Follows one link and no further. The result may refer to the argument itself, so it must not be
// kept longer than that.
const std::string& MemoryFileSystem::Followed(const std::string& name) const {
  const auto link = symbolicLinks.find(name);
  return link == symbolicLinks.end() ? name : link->second;
}

// Takes two steps, its own and that of the Find inside, and either can fail it. The id is set
// after Find because Find resets the entry.
MemoryFileSystem::Lookup MemoryFileSystem::Identify(const std::string& name, Entry& entry,
                                                    std::string& target) {
  if (Fails("Identify " + name)) return Lookup::Failed;
  target = Followed(name);
  const Lookup found = Find(target, entry);
  if (found == Lookup::Found && files.count(target)) entry.fileId = files.at(target)->id;
  return found;
}

MemoryFileSystem::Lookup MemoryFileSystem::Find(const std::string& linkName, Entry& entry) {
  if (Fails("Find " + linkName)) return Lookup::Failed;
  const std::string& name = Followed(linkName);
  if (directories.count(name)) {
    entry = {};
    entry.directory = true;
    return Lookup::Found;
  }
  const auto found = files.find(name);
  if (found == files.end()) return Lookup::Missing;
  entry = {};
  entry.readOnly = found->second->readOnly;
  entry.size = found->second->bytes.size();
  entry.lastWrite = found->second->lastWrite;
  return Lookup::Found;
}

std::unique_ptr<OpenFile> MemoryFileSystem::Open(const std::string& linkName, Access access) {
  // Indexed by the value of Access, so the words must stand in the order of its enumerators.
  static const char* const kAccess[] = {"Read", "ReadShared", "ReadWrite", "Create"};
  if (Fails(std::string("Open") + kAccess[static_cast<int>(access)] + " " + linkName))
    return nullptr;
  const std::string name = Followed(linkName);
  if (directories.count(name)) return nullptr;
  auto found = files.find(name);
  if (access == Access::Create) {
    // A refused create leaves the old bytes alone; otherwise Put gives the name an empty node, and
    // the file is opened without sharing.
    if (found != files.end() && (found->second->readOnly || Busy(*found->second))) return nullptr;
    Put(name, "");
    return std::make_unique<MemoryFile>(*this, files[name], false, name);
  }
  if (found == files.end()) return nullptr;
  Node& node = *found->second;
  if (node.held || node.exclusive > 0) return nullptr;
  if (access == Access::ReadWrite && node.readOnly) return nullptr;
  const bool shared = access == Access::ReadShared;
  // Shared readers may be open together, but an open that shares nothing needs the node free of
  // them too.
  if (!shared && node.readers > 0) return nullptr;
  return std::make_unique<MemoryFile>(*this, found->second, shared, name);
}

// Open files cannot be renamed or replaced; nothing takes a directory's name.
bool MemoryFileSystem::Movable(const std::string& from, const std::string& to) const {
  const auto source = files.find(from);
  if (source == files.end() || Busy(*source->second) || directories.count(to)) return false;
  const auto target = files.find(to);
  return target == files.end() || !Busy(*target->second);
}

bool MemoryFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  if (Fails("MoveReplacing " + from + " " + to) || !Movable(from, to)) return false;
  // Copies the shared pointer, which keeps the node alive between the erase and the new name.
  const auto node = files[from];
  files.erase(from);
  files[to] = node;
  return true;
}

bool MemoryFileSystem::Move(const std::string& from, const std::string& to) {
  // Unlike MoveReplacing, an existing file or directory under the new name refuses the move.
  if (Fails("Move " + from + " " + to) || Has(to) || !Movable(from, to)) return false;
  const auto node = files[from];
  files.erase(from);
  files[to] = node;
  return true;
}

bool MemoryFileSystem::Link(const std::string& link, const std::string& existing) {
  if (Fails("Link " + link + " " + existing) || !links || Has(link) || !files.count(existing))
    return false;
  files[link] = files[existing];
  return true;
}

// As the platform's replace, whose failure may come after the target went to the
// backup's name.
MemoryFileSystem::Replaced MemoryFileSystem::ReplaceKeeping(const std::string& target,
                                                            const std::string& replacement,
                                                            const std::string& backup) {
  // The step is counted here but its failure acts only after the checks, so a replace refused by
  // them reports the same result either way.
  const bool fails = Fails("ReplaceKeeping " + target + " " + replacement + " " + backup);
  const auto found = files.find(target);
  if (found == files.end() || Busy(*found->second) || found->second->readOnly ||
      !Movable(replacement, target))
    return Replaced::TargetKept;
  const auto old = files.find(backup);
  if (directories.count(backup) || (old != files.end() && Busy(*old->second))) return Replaced::No;
  files[backup] = found->second;
  files.erase(target);
  // With "old" in n, "new" in n.tmp and n.bak as the backup, a failure here leaves "old" in n.bak,
  // "new" in n.tmp and no n.
  if (fails) return Replaced::No;
  files[target] = files[replacement];
  files.erase(replacement);
  return Replaced::Yes;
}

bool MemoryFileSystem::Remove(const std::string& name) {
  if (Fails("Remove " + name)) return false;
  const auto found = files.find(name);
  if (found == files.end() || Busy(*found->second) || found->second->readOnly) return false;
  files.erase(found);
  return true;
}

bool MemoryFileSystem::ListTemporaries(const std::string& fileName, std::vector<Listed>& found) {
  if (Fails("ListTemporaries " + fileName)) return false;
  const std::string suffix = ".tmp";
  // For "a", the name "a.100.tmp" matches. The length test comes first: it keeps out "a.tmp",
  // where one dot would serve both prefix and suffix, and keeps the last compare's start from
  // wrapping below 0. Matches are added to what found already holds.
  for (const auto& [name, node] : files)
    if (name.size() > fileName.size() + suffix.size() &&
        name.compare(0, fileName.size() + 1, fileName + ".") == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back({name, node->lastWrite});
  return true;
}

// The time of the last write plays no part; apart from a failed step, the set of running processes
// decides.
bool MemoryFileSystem::MayBeWriting(unsigned long process, std::uint64_t) {
  // A process that cannot be asked counts as at work.
  return Fails("MayBeWriting " + std::to_string(process)) || running.count(process) > 0;
}

// Counts UTF-16 units, not the bytes of the stored text: an é is two bytes there and one unit
// here.
std::size_t MemoryMemo::TextLength() { return Utf8ToUtf16(text).size(); }

void MemoryMemo::ReadText(const std::function<void(std::u16string_view)>& read) {
  if (busy == 0) ++idleTextCalls;
  // The view is of a temporary string, so the callback must copy what it wants to keep.
  read(Utf8ToUtf16(text));
}

bool MemoryMemo::ReplaceText(const std::u16string& whole) {
  if (busy == 0) ++idleTextCalls;
  // Without a zero character find gives npos and substr takes the whole text; "ab", a zero and
  // "cd" become "ab".
  const std::u16string taken = whole.substr(0, whole.find(u'\0'));
  // Measured after the cut at the zero; a text too long leaves both the old text and the modified
  // flag as they were.
  if (taken.size() > capacity) return false;
  text = Utf16ToUtf8(taken);
  modified = false;
  return true;
}

namespace {

// 0x80 to 0x9F of the Western code page; the five bytes it leaves free stand for the
// control characters of their numbers, as the platform maps them.
constexpr char16_t kWestern80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Western(unsigned char byte) {
  // Byte 0x80 gives U+20AC from the table, while 0xE9 lies outside it and gives U+00E9.
  return byte >= 0x80 && byte < 0xA0 ? kWestern80[byte - 0x80] : char16_t{byte};
}

}  // namespace

bool WesternCodePage::ToText(std::string_view bytes, std::u16string& text) {
  text.clear();
  for (const char byte : bytes) text += Western(static_cast<unsigned char>(byte));
  return true;
}

// Searches the 256 bytes for one that maps to each character. The caller's buffer needs a byte per
// unit, and on failure it holds what was converted before the refused character.
bool WesternCodePage::ToBytes(std::u16string_view text, char* out, std::size_t& count) {
  count = 0;
  for (const char16_t c : text) {
    // An int, since an unsigned char would wrap before 256 and the search for an unmapped
    // character such as U+0080 would not end.
    int byte = 0;
    while (byte < 256 && Western(static_cast<unsigned char>(byte)) != c) ++byte;
    if (byte == 256) return false;
    out[count++] = static_cast<char>(byte);
  }
  return true;
}

// Goes on after a bad byte, so the text is complete even when the result is false: A1 41 gives
// U+30FB and "A", and A3 A3 A3 gives U+65E5 and U+30FB.
bool PairedCodePage::ToText(std::string_view bytes, std::u16string& text) {
  text.clear();
  bool valid = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      text += char16_t{b};
    } else if (b >= 0xA1 && b <= 0xA3 && i + 1 < bytes.size() && bytes[i + 1] == bytes[i]) {
      text += b == 0xA3 ? char16_t{0x65E5} : char16_t{0x3000};
      ++i;
    } else {
      text += u'\u30FB';  // what the platform shows for a byte that is no character
      valid = false;
    }
  }
  return valid;
}

// Needs room for two bytes per unit. Bytes A2 A2 read as U+3000 come back as A1 A1, so a text can
// convert both ways and still change the file's bytes.
bool PairedCodePage::ToBytes(std::u16string_view text, char* out, std::size_t& count) {
  count = 0;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out[count++] = static_cast<char>(c);
    } else if (c == 0x3000 || c == 0x65E5) {
      const char pair = static_cast<char>(c == 0x3000 ? 0xA1 : 0xA3);
      out[count] = out[count + 1] = pair;
      count += 2;
    } else {
      return false;
    }
  }
  return true;
}
