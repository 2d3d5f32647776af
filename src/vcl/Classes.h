// Components and string lists of the platform layer. Portable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// A component belongs to its owner, which destroys the components it owns, the
// newest first. A component destroyed by other means leaves its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // EComponentError when the owner already has a component of that name.
  void SetName(const std::string& name);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(std::string_view name) const;

  // Runs while the whole object still exists, just before it is destroyed: the
  // place for handlers that the destruction raises.
  virtual void BeforeDestruction() {}
  // Destroys a component the way its owner would: BeforeDestruction, then delete.
  static void Free(TComponent* component);

 protected:
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};

// A list of text lines. Whole text: each line followed by CR LF; setting it splits
// at CR LF, lone CR and lone LF, and ends at a zero byte.
class TStrings : public TObject {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& line);
  virtual void Insert(int index, const std::string& line) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  int Add(const std::string& line);
  void AddStrings(const TStrings& lines);
  void Assign(const TStrings& lines);
  // The first line equal to `line` ignoring ASCII case, or -1.
  int IndexOf(std::string_view line) const;

  virtual std::string Text() const;
  virtual void SetText(std::string_view text);

 protected:
  [[noreturn]] static void IndexError(int index);
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const override;
  // The line itself, not a copy of it.
  const std::string& Line(int index) const;
  void Put(int index, const std::string& line) override;
  void Insert(int index, const std::string& line) override;
  void Delete(int index) override;
  void Clear() override { lines_.clear(); }
  // Exchanges the lines of the two lists, none copied.
  void Swap(TStringList& other) noexcept { lines_.swap(other.lines_); }

 private:
  void CheckIndex(int index, int limit) const;
  std::vector<std::string> lines_;
};
