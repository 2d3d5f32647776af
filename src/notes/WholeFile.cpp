#include "WholeFile.h"

#include <cstring>
#include <new>

namespace wholefile {

const char kTextTooLong[] = "Text exceeds memo capacity";

namespace {

// The largest text the memo is ever asked to take.
constexpr std::uint64_t kMaxNotesBytes = 0x7FFFFFFE;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// File names compare without regard to case, as the platform's do.
bool SameLetters(const char* a, const char* b, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The directory part of a file name, with its separator ("" for a bare name).
std::string DirectoryOf(const std::string& name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// The process id in the name of a temporary file that a save of `base` makes
// ("<base>.<pid>.tmp" for the text, "<base>.bak.<pid>.tmp" for the backup,
// "<base>.journal.<pid>.tmp" for the journal); 0 when the name is no such file.
unsigned long TemporaryFileOwner(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 5 || !SameLetters(name.c_str(), base.c_str(), base.size()) ||
      name[base.size()] != '.')
    return 0;
  std::string rest = name.substr(base.size() + 1);
  for (const char* kind : {"bak.", "journal."}) {
    const std::size_t length = std::strlen(kind);
    if (rest.size() >= length && SameLetters(rest.c_str(), kind, length)) {
      rest.erase(0, length);
      break;
    }
  }
  if (rest.size() < 5) return 0;
  const std::size_t digits = rest.size() - 4;
  if (digits > 10 || !SameLetters(rest.c_str() + digits, ".tmp", 4)) return 0;
  unsigned long long id = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return 0;
    id = id * 10 + static_cast<unsigned>(rest[i] - '0');
  }
  return id <= 0xFFFFFFFFull ? static_cast<unsigned long>(id) : 0;
}

}  // namespace

EFCreateError CannotCreate(const std::string& name) {
  return EFCreateError("Cannot create file " + name);
}

std::string ReadWhole(OpenFile& file) {
  std::uint64_t size = 0;
  if (!file.Size(size)) throw EReadError("Stream read error");
  if (size > kMaxNotesBytes) throw EInvalidOperation(kTextTooLong);
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EInvalidOperation(kTextTooLong);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (!file.Read(bytes.data() + done, bytes.size() - done, got))
      throw EReadError("Stream read error");
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

bool ReadIfReadable(FileSystem& files, const std::string& name, std::string& bytes) {
  Entry entry;
  if (files.Find(name, entry) != FileSystem::Lookup::Found || entry.directory) return false;
  const auto file = files.Open(name, FileSystem::Access::ReadShared);
  if (!file) return false;
  try {
    bytes = ReadWhole(*file);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

void WriteWhole(FileSystem& files, const std::string& name, std::string_view text,
                const std::string& shownName) {
  const auto file = files.Open(name, FileSystem::Access::Create);
  if (!file) throw CannotCreate(shownName);
  if (!text.empty() && !file->Write(text.data(), text.size()))
    throw EWriteError("Stream write error");
  if (!file->Flush() || !file->Close()) throw EWriteError("Stream write error");
}

bool RemoveStaleTemporaries(FileSystem& files, const std::string& fileName) {
  const std::string directory = DirectoryOf(fileName);
  const std::string base = fileName.substr(directory.size());
  std::vector<Listed> found;
  if (!files.ListTemporaries(fileName, found)) return true;
  bool left = false;
  for (const Listed& file : found) {
    const unsigned long owner = TemporaryFileOwner(file.name, base);
    if (owner == 0) continue;
    // This process saves nothing meanwhile: its own leftovers go too.
    const bool atWork = owner != files.ProcessId() && files.MayBeWriting(owner, file.lastWrite);
    if (atWork || !files.Remove(directory + file.name)) left = true;
  }
  return left;
}

}  // namespace wholefile
