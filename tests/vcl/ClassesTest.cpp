// Component ownership and string lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

namespace {

// A component that notes its name in a shared log when it is destroyed.
class Logged : public TComponent {
 public:
  // The log is taken by reference, so it must outlive the component. The tests declare it before
  // the owner, and outside the owner's block, for that reason.
  Logged(TComponent* owner, const std::string& name, std::vector<std::string>& log)
      : TComponent(owner), log_(log) {
    SetName(name);
  }
  // Runs before the base destructor, so Name() can still be read here, and the entry lands in the
  // log ahead of those of the components that this one owns.
  ~Logged() override { log_.push_back(Name()); }

 private:
  std::vector<std::string>& log_;
};

// E is named by the caller and F is deduced. An exception of another type is not caught here and
// fails the test that called.
template <typename E, typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  // Reached only when f returns normally; the text matches no expected message, so a missing
  // exception shows up as a failed comparison.
  return "(nothing thrown)";
}

TEST(Component, OwnerDestroysNewestFirst) {
  std::vector<std::string> log;
  {
    // The inner block ends the owner's life before the log is compared. The children come from new
    // and are not deleted here, because the owner destroys them.
    TComponent form(nullptr);
    new Logged(&form, "A", log);
    auto* b = new Logged(&form, "B", log);
    new Logged(b, "B1", log);
    new Logged(b, "B2", log);
    new Logged(&form, "C", log);
    // Only direct children count: B1 and B2 belong to b, which leaves A, B and C.
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(b->ComponentCount(), 2);
    EXPECT_EQ(b->Owner(), &form);
  }
  // An owner's own destructor runs before it destroys what it owns.
  EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "B2", "B1", "A"}));
}

TEST(Component, DestroyedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  {
    TComponent form(nullptr);
    auto* a = new Logged(&form, "A", log);
    auto* b = new Logged(&form, "B", log);
    new Logged(&form, "C", log);
    delete b;
    EXPECT_EQ(log, (std::vector<std::string>{"B"}));
    // Fatal on a mismatch, since the index calls below rely on two entries. With B gone, C moves
    // from index 2 to index 1.
    ASSERT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(form.Components(0), a);
    EXPECT_EQ(form.Components(1)->Name(), "C");
    EXPECT_EQ(form.FindComponent("B"), nullptr);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"B", "C", "A"}));  // B only once
}

TEST(Component, NamesAreUniqueWithinTheOwnerIgnoringCase) {
  // The owners are declared before the components on the stack. Locals die in reverse order, so
  // each component has left its owner before that owner is destroyed and would try to delete it.
  TComponent form(nullptr);
  TComponent other(nullptr);
  TComponent edit(&form);
  edit.SetName("Edit1");
  TComponent button(&form);
  button.SetName("Button1");
  TComponent elsewhere(&other);
  elsewhere.SetName("Edit1");  // another owner: allowed

  EXPECT_EQ(MessageOf<EComponentError>([&] { button.SetName("Edit1"); }),
            "A component named Edit1 already exists");
  // The message repeats the name as requested, not the spelling already in use.
  EXPECT_EQ(MessageOf<EComponentError>([&] { button.SetName("EDIT1"); }),
            "A component named EDIT1 already exists");
  EXPECT_EQ(button.Name(), "Button1");  // unchanged by the failed renames
  EXPECT_NO_THROW(button.SetName("Button1"));
  EXPECT_NO_THROW(button.SetName("BUTTON1"));  // its own name in other case is no clash
  EXPECT_EQ(button.Name(), "BUTTON1");
  // Both components end up with an empty name under one owner, so the uniqueness rule does not
  // apply to empty names.
  EXPECT_NO_THROW(button.SetName(""));
  EXPECT_NO_THROW(edit.SetName(""));
  EXPECT_NO_THROW(button.SetName("Edit1"));  // the name is free again

  EXPECT_EQ(form.FindComponent("edit1"), &button);
  EXPECT_EQ(form.FindComponent("EDIT1"), &button);
  EXPECT_EQ(form.FindComponent("Edit"), nullptr);
  EXPECT_EQ(form.FindComponent(""), nullptr);  // unnamed components are never found
  // The form owns edit and button, so 0 and 1 are the valid indexes and 2 is the first one past
  // the end.
  EXPECT_EQ(MessageOf<EComponentError>([&] { form.Components(2); }),
            "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EComponentError>([&] { form.Components(-1); }),
            "List index out of bounds (-1)");
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  list.Add("one");
  list.Add("");
  list.Add("three");
  EXPECT_EQ(list.Text(), "one\r\n\r\nthree\r\n");
}

TEST(StringList, SetTextSplitsAtEveryKindOfBreak) {
  using Lines = std::vector<std::string>;
  // The text is a std::string so that the cases with a zero byte can give their length; a plain
  // literal would be cut at that byte.
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\n", {""}},
      {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},  // a zero byte ends the text
      {std::string("\0a", 2), {}},
  };
  for (const auto& c : cases) {
    TStringList list;
    // A line already in the list shows that SetText replaces the content instead of appending to
    // it.
    list.Add("left over");
    list.SetText(c.text);
    Lines got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.lines) << "text of " << c.text.size() << " bytes: " << c.text;
  }
}

TEST(StringList, IndexOfIgnoresAsciiCase) {
  TStringList list;
  list.SetText("Alpha\r\nbeta\r\nALPHA\r\n\xC4pfel\r\n");
  EXPECT_EQ(list.IndexOf("alpha"), 0);
  EXPECT_EQ(list.IndexOf("BETA"), 1);
  EXPECT_EQ(list.IndexOf("\xC4PFEL"), 3);
  EXPECT_EQ(list.IndexOf("\xE4pfel"), -1);  // only A-Z fold
  // The whole line has to match; a prefix is not enough.
  EXPECT_EQ(list.IndexOf("alph"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(StringList, IndexOutOfBounds) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Put(2, "x"); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Delete(5); }), "List index out of bounds (5)");
  // Insert accepts one index more than Get and Put do: with two lines, 2 is valid and 3 is not.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Insert(3, "x"); }),
            "List index out of bounds (3)");
  list.Insert(2, "c");  // inserting at the end is allowed
  list.Put(0, "A");
  list.Delete(1);
  // The refused calls left a, b untouched; the valid ones then give a, b, c, next A, b, c, and
  // finally A, c.
  EXPECT_EQ(list.Text(), "A\r\nc\r\n");
}

}  // namespace
