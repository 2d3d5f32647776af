/*
 * Keeps a tree of owned components and lists of text lines. A component enters its owner's list
 * when constructed and leaves it in its destructor, so destroying an owner destroys everything
 * below it, newest first. Names are looked up among an owner's direct children only. The string
 * list operations of the base class are built on counting, getting, inserting and deleting, while
 * TStringList supplies these over a vector and checks every index first.
 */
#include "Classes.h"

#include <algorithm>

#include "SysUtils.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  // The loop ends only because each destructor shortens this list; it rereads the end each time,
  // since one deletion may remove several siblings.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    Free(last);  // its destructor takes it off the list
  }
}

void TComponent::Free(TComponent* component) {
  if (!component) return;
  // Runs while the object is still whole, before any destructor; a plain delete would skip it.
  component->BeforeDestruction();
  delete component;
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  // Unnamed siblings may coexist; a clash throws before name_ changes, so the old name stays.
  if (owner_ && !name.empty()) {
    // Renaming to the same name in other letter case is no clash with itself.
    const TComponent* holder = owner_->FindComponent(name);
    if (holder && holder != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EComponentError("List index out of bounds (" + IntToStr(index) + ")");
  return components_[static_cast<std::size_t>(index)];
}

namespace {

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Only A to Z are folded: "Form1" equals "FORM1", while bytes of UTF-8 letters must match
  // exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameTextAscii(c->name_, name)) return c;
  return nullptr;
}

void TStrings::IndexError(int index) {
  throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

void TStrings::Put(int index, const std::string& line) {
  // Replacing the last of three lines still works: the deletion leaves two, and inserting at index
  // 2 appends.
  Delete(index);
  Insert(index, line);
}

int TStrings::Add(const std::string& line) {
  const int index = Count();
  Insert(index, line);
  return index;
}

void TStrings::AddStrings(const TStrings& lines) {
  // Counted once, so that a list added to itself doubles instead of growing without end.
  const int n = lines.Count();
  for (int i = 0; i < n; ++i) Add(lines.Get(i));
}

void TStrings::Assign(const TStrings& lines) {
  if (&lines == this) return;
  Clear();
  AddStrings(lines);
}

int TStrings::IndexOf(std::string_view line) const {
  const int n = Count();
  for (int i = 0; i < n; ++i)
    if (SameTextAscii(Get(i), line)) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  Clear();
  std::size_t i = 0;
  const std::size_t n = text.size();
  // "a\r\n\r\nb" gives "a", "" and "b"; a final line break adds no empty line, so Text() reads
  // back unchanged. A zero character ends the text.
  while (i < n && text[i] != '\0') {
    const std::size_t start = i;
    while (i < n && text[i] != '\0' && text[i] != '\r' && text[i] != '\n') ++i;
    Add(std::string(text.substr(start, i - start)));
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
}

void TStringList::CheckIndex(int index, int limit) const {
  // The limit is inclusive: Count() - 1 refuses every index of an empty list, while Insert passes
  // Count() to allow appending.
  if (index < 0 || index > limit) IndexError(index);
}

const std::string& TStringList::Line(int index) const {
  CheckIndex(index, Count() - 1);
  return lines_[static_cast<std::size_t>(index)];
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count() - 1);
  return lines_[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const std::string& line) {
  CheckIndex(index, Count() - 1);
  lines_[static_cast<std::size_t>(index)] = line;
}

void TStringList::Insert(int index, const std::string& line) {
  CheckIndex(index, Count());
  lines_.insert(lines_.begin() + index, line);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count() - 1);
  lines_.erase(lines_.begin() + index);
}
