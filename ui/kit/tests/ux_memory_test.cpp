// KOVUX memory blocks and blank stripping.
#include "kovux.h"

#include <gtest/gtest.h>

#include <string>

TEST(UxMalloc, GivesAZeroFilledBlockReleasedByUlFree) {
  HANDLE h = 0;
  void* p = nullptr;
  // The block belongs to h; p is just its address, so the release goes through h.
  ASSERT_EQ(UX_malloc(&h, 100, &p), 0);
  ASSERT_NE(p, nullptr);
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (int i = 0; i < 100; i++) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(UL_free(h), 0);
}

TEST(UxStripstring, RemovesOnlyOuterBlanks) {
  // A tab is text here, not a blank: "\tx " loses its last space and keeps the tab.
  struct Case { const char* in; const char* out; } cases[] = {
      {"", ""}, {"   ", ""}, {"abc", "abc"}, {"  a b  ", "a b"}, {"\tx ", "\tx"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(UX_stripstring(out, c.in), 0);
    EXPECT_STREQ(out, c.out) << "[" << c.in << "]";
  }
  // Longer than KOVUL's 79-character limit, and in place.
  std::string longer = "  " + std::string(300, 'x') + "  ";
  EXPECT_EQ(UX_stripstring(longer.data(), longer.c_str()), 0);
  // longer.size() still says 304 after the in-place call, so the result is read up to its
  // terminator.
  EXPECT_EQ(std::string(longer.c_str()), std::string(300, 'x'));
}
