// The property filer: a component's defined values written as a block and
// read back inside a loading bracket; blocks it cannot take read nothing.
#include <gtest/gtest.h>

#include <sstream>

#include "filer.h"

namespace {

// A component with one value that is always written and one written on request. The flags record
// what happened during a read, so a test can tell a value that was read from one that merely kept
// its default.
struct Kept : TComponent {
  using TComponent::TComponent;
  std::int32_t count = 0;
  std::string text;
  bool textSet = false;  // hasData: an empty text is not written
  bool countRead = false, loaded = false, loadingWhileRead = false;

 protected:
  void DefineProperties(TFiler& filer) override {
    // The same definitions serve both directions: the first function reads the value, the second
    // writes it, and the last argument says whether there is anything to write.
    filer.DefineProperty(
        "Count",
        [this](TReader& r) {
          count = r.ReadInteger();
          countRead = true;
          // Taken during the read, since Loading() is false again by the time ReadComponent
          // returns.
          loadingWhileRead = Loading();
        },
        [this](TWriter& w) { w.WriteInteger(count); }, true);
    filer.DefineProperty(
        "Text", [this](TReader& r) { text = r.ReadString(); }, [this](TWriter& w) { w.WriteString(text); },
        textSet);
  }
  void Loaded() override { loaded = true; }
};

std::string Written(Kept& k) {
  std::ostringstream out;
  TWriter(out).WriteComponent(k);
  return out.str();
}

}  // namespace

TEST(Filer, DefinedValuesAreWrittenAndReadBack) {
  Kept a;
  a.SetName("Probe1");
  a.count = -42;
  a.text = "it's\r\nhere";
  a.textSet = true;
  std::string block = Written(a);
  // The quote inside the text is doubled, and CR and LF stand outside the quotes as #13#10, so the
  // value stays on one line of the block.
  EXPECT_EQ(block, "object Probe1\n  Count = -42\n  Text = 'it''s'#13#10'here'\nend\n");
  Kept b;
  std::istringstream in(block);
  TReader r(in);
  ASSERT_TRUE(r.ReadComponent(b)) << r.Error();
  EXPECT_EQ(b.Name(), "Probe1");
  EXPECT_EQ(b.count, -42);
  EXPECT_EQ(b.text, "it's\r\nhere");
  EXPECT_TRUE(b.loadingWhileRead);
  EXPECT_TRUE(b.loaded);
  EXPECT_FALSE(b.Loading());
  // A value without data is left out; reading the block leaves it as it was.
  a.textSet = false;
  block = Written(a);
  EXPECT_EQ(block, "object Probe1\n  Count = -42\nend\n");
  Kept c;
  // Preset so that a reader which reset missing properties to a default would be caught.
  c.text = "mine";
  std::istringstream in2(block);
  ASSERT_TRUE(TReader(in2).ReadComponent(c));
  EXPECT_EQ(c.text, "mine");
  EXPECT_EQ(c.count, -42);
}

TEST(Filer, BlocksItCannotTakeReadNothing) {
  struct Case {
    const char* block;
    const char* error;
  } cases[] = {
      {"object P\n  Count = 7\n  Colour = 3\nend\n", "property Colour does not exist"},
      {"object P\n  Count = 7\n", "component block without its end"},
      {"thing P\nend\n", "not a component block: 'thing P'"},
      {"object P\n  Count 7\nend\n", "invalid property line 'Count 7'"},
      {"object P\n  Count = 1\n  Count = 2\nend\n", "property Count given twice"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.block);
    Kept p;
    std::istringstream in(k.block);
    TReader r(in);
    EXPECT_FALSE(r.ReadComponent(p));
    EXPECT_EQ(r.Error(), k.error);
    // In the first case the valid Count = 7 stands ahead of the unknown property, yet it is not
    // read: the block is checked as a whole before any value reaches the component.
    EXPECT_FALSE(p.countRead);
    EXPECT_FALSE(p.loaded);
  }
  // A value of the wrong kind fails the read.
  for (const char* block : {"object P\n  Count = 7x\nend\n", "object P\n  Count = 99999999999\nend\n",
                            "object P\n  Text = 'open\nend\n", "object P\n  Text = 5\nend\n"}) {
    SCOPED_TRACE(block);
    Kept p;
    std::istringstream in(block);
    TReader r(in);
    EXPECT_FALSE(r.ReadComponent(p));
    // These blocks are well formed, and the error comes from the value itself: trailing letters,
    // 99999999999 beyond the 32-bit maximum of 2147483647, an unclosed quote, a number for a text.
    // Only the failure and its message are checked here, not the component's fields.
    EXPECT_NE(r.Error().find("is not a"), std::string::npos) << r.Error();
  }
}
