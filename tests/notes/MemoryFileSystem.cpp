#include "MemoryFileSystem.h"

#include <algorithm>

using wholefile::Entry;
using wholefile::Listed;
using wholefile::OpenFile;

namespace {

class MemoryFile : public OpenFile {
 public:
  MemoryFile(MemoryFileSystem& files, std::shared_ptr<MemoryFileSystem::Node> node, bool shared,
             std::string name)
      : files_(files), node_(std::move(node)), shared_(shared), name_(std::move(name)) {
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
    got = std::min(want, node_->bytes.size() - std::min(position_, node_->bytes.size()));
    std::copy_n(node_->bytes.data() + position_, got, into);
    position_ += got;
    return true;
  }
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
    Release();
    return !files_.Fails("Close " + name_);
  }

 private:
  void Release() {
    if (released_) return;
    released_ = true;
    --(shared_ ? node_->readers : node_->exclusive);
  }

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

void MemoryFileSystem::Put(const std::string& name, const std::string& bytes,
                           std::uint64_t lastWrite) {
  auto node = std::make_shared<Node>();
  node->bytes = bytes;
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
  return ++steps == failAt;
}

MemoryFileSystem::Lookup MemoryFileSystem::Find(const std::string& name, Entry& entry) {
  if (Fails("Find " + name)) return Lookup::Failed;
  if (directories.count(name)) {
    entry = {true, false, 0, 0};
    return Lookup::Found;
  }
  const auto found = files.find(name);
  if (found == files.end()) return Lookup::Missing;
  entry = {false, found->second->readOnly, found->second->bytes.size(), found->second->lastWrite};
  return Lookup::Found;
}

std::unique_ptr<OpenFile> MemoryFileSystem::Open(const std::string& name, Access access) {
  static const char* const kAccess[] = {"Read", "ReadShared", "ReadWrite", "Create"};
  if (Fails(std::string("Open") + kAccess[static_cast<int>(access)] + " " + name)) return nullptr;
  if (directories.count(name)) return nullptr;
  auto found = files.find(name);
  if (access == Access::Create) {
    if (found != files.end() && (found->second->readOnly || Busy(*found->second))) return nullptr;
    Put(name, "");
    return std::make_unique<MemoryFile>(*this, files[name], false, name);
  }
  if (found == files.end()) return nullptr;
  Node& node = *found->second;
  if (node.held || node.exclusive > 0) return nullptr;
  if (access == Access::ReadWrite && node.readOnly) return nullptr;
  const bool shared = access == Access::ReadShared;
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
  const auto node = files[from];
  files.erase(from);
  files[to] = node;
  return true;
}

bool MemoryFileSystem::Move(const std::string& from, const std::string& to) {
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
  const bool fails = Fails("ReplaceKeeping " + target + " " + replacement + " " + backup);
  const auto found = files.find(target);
  if (found == files.end() || Busy(*found->second) || found->second->readOnly ||
      !Movable(replacement, target))
    return Replaced::TargetKept;
  const auto old = files.find(backup);
  if (directories.count(backup) || (old != files.end() && Busy(*old->second))) return Replaced::No;
  files[backup] = found->second;
  files.erase(target);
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
  for (const auto& [name, node] : files)
    if (name.size() > fileName.size() + suffix.size() &&
        name.compare(0, fileName.size() + 1, fileName + ".") == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      found.push_back({name, node->lastWrite});
  return true;
}

bool MemoryFileSystem::MayBeWriting(unsigned long process, std::uint64_t) {
  // A process that cannot be asked counts as at work.
  return Fails("MayBeWriting " + std::to_string(process)) || running.count(process) > 0;
}

bool MemoryMemo::ReplaceText(const std::string& whole) {
  if (busy == 0) ++idleTextCalls;
  const std::string taken = whole.substr(0, whole.find('\0'));
  if (taken.size() > capacity) return false;
  text = taken;
  modified = false;
  return true;
}
