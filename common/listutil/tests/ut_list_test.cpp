// KOVUT item lists: cursor and index after each operation, equality tests,
// positions from 1, and ownership of the data copies.
#include "kovut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test drives one UTLIST header through the C-style item calls and checks count, index and
// current item after every step. SetUp opens a context over a zeroed header, which is an empty
// list. The add helper feeds it, cur reads the item under the cursor, and items compares a forward
// walk with a backward one. TearDown clears the list while the context is still open, because
// UT_clearlist takes that context.
class UtList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UL_open(&ctx_), 0); }
  void TearDown() override {
    UT_clearlist(ctx_, &list_);
    UL_close(ctx_);
  }

  // The length goes with the bytes and no terminator is counted, so "beta" is passed as 4 bytes
  // and "bet" as 3.
  void add(const std::string& s) { ASSERT_EQ(UT_additem(ctx_, &list_, s.data(), SHORT(s.size())), 0); }
  // The current item's text ("" when there is none).
  std::string cur() {
    void* d = nullptr;
    SHORT n = 0;
    if (UT_getcuritem(ctx_, &list_, &d, &n) != 0) return "";
    // Built from the returned length, since nothing promises a terminator behind the item's bytes.
    return std::string(static_cast<char*>(d), n);
  }
  // All items front to back, and back to front by the links.
  std::vector<std::string> items() {
    std::vector<std::string> out;
    void* d = nullptr;
    SHORT n = 0;
    UTLIST copy = list_;  // walking moves the cursor; keep the test's own
    for (SHORT ok = UT_getfirstitem(ctx_, &copy, &d, &n); ok; ok = UT_getnextitem(ctx_, &copy, &d, &n))
      out.emplace_back(static_cast<char*>(d), n);
    // Each item goes in at the front, so a backward walk gives the same order as the forward one;
    // a broken link in either direction makes the two differ.
    std::vector<std::string> back;
    for (SHORT ok = UT_getlastitem(ctx_, &copy, &d, &n); ok; ok = UT_getprevitem(ctx_, &copy, &d, &n))
      back.insert(back.begin(), std::string(static_cast<char*>(d), n));
    EXPECT_EQ(out, back);
    return out;
  }

  HULINFO ctx_ = 0;
  UTLIST list_{};
};

TEST_F(UtList, AddSkipsEqualItemsAndMakesThemCurrent) {
  add("alpha");
  add("beta");
  add("gamma");
  EXPECT_EQ(list_.count, 3);
  // The index counts from 0 while count is a plain total: after three additions the last item is
  // current at index 2.
  EXPECT_EQ(list_.index, 2);
  add("beta");  // equal: count unchanged, it becomes current
  EXPECT_EQ(list_.count, 3);
  EXPECT_EQ(list_.index, 1);
  EXPECT_EQ(cur(), "beta");
  add("bet");   // same bytes, other length: a new item
  EXPECT_EQ(list_.count, 4);
  EXPECT_EQ(UT_additem(ctx_, &list_, "x", 0), 0);  // nothing added
  EXPECT_EQ(UT_additem(ctx_, &list_, "x", -3), 0);
  EXPECT_EQ(list_.count, 4);
  EXPECT_EQ(UT_appenditem(ctx_, &list_, "alpha", 5), 0);  // no equality test
  EXPECT_EQ(items(), (std::vector<std::string>{"alpha", "beta", "gamma", "bet", "alpha"}));
  EXPECT_EQ(UT_getitemcount(ctx_, &list_), 5);
}

TEST_F(UtList, InsertPositions) {
  // The position is the number of items that stay in front of the new one, and the new item's
  // index equals it until it is cut to the old count: 9 on a list of three gives 3.
  struct Case { SHORT position; std::vector<std::string> want; SHORT index; };
  const Case cases[] = {
      {0, {"new", "a", "b", "c"}, 0},
      {1, {"a", "new", "b", "c"}, 1},
      {3, {"a", "b", "c", "new"}, 3},
      {9, {"a", "b", "c", "new"}, 3},   // beyond the list: after the last
  };
  for (const Case& c : cases) {
    UT_clearlist(ctx_, &list_);
    add("a");
    add("b");
    add("c");
    // Only the first 3 bytes of "newer" are passed, so the stored item must be "new"; this proves
    // the length is used and not the terminator.
    ASSERT_EQ(UT_insertitem(ctx_, &list_, "newer", 3, c.position), 0);
    EXPECT_EQ(list_.count, 4) << c.position;
    EXPECT_EQ(list_.index, c.index) << c.position;
    EXPECT_EQ(cur(), "new") << c.position;
    EXPECT_EQ(items(), c.want) << c.position;
  }
}

TEST_F(UtList, DeleteMovesCursorToItemBefore) {
  for (auto s : {"a", "b", "c", "d"}) add(s);
  // Positions for deletion count from 1 but the index from 0: position 3 is "c" at index 2, and
  // the cursor goes back to "b" at index 1.
  ASSERT_EQ(UT_delitem(ctx_, &list_, 3), 0);  // c
  EXPECT_EQ(cur(), "b");
  EXPECT_EQ(list_.index, 1);
  ASSERT_EQ(UT_delitem(ctx_, &list_, 1), 0);  // a: the new first item is current
  EXPECT_EQ(cur(), "b");
  EXPECT_EQ(list_.index, 0);
  EXPECT_EQ(items(), (std::vector<std::string>{"b", "d"}));
  // Two items are left, so 3 lies behind the end and 0 before the start; both are refused.
  EXPECT_EQ(UT_delitem(ctx_, &list_, 3), ULERR_SYSTEM);
  EXPECT_EQ(UT_delitem(ctx_, &list_, 0), ULERR_SYSTEM);
  // Null output pointers are allowed, so this call serves just to put the cursor on "d".
  ASSERT_EQ(UT_getlastitem(ctx_, &list_, nullptr, nullptr), 1);
  ASSERT_EQ(UT_delcuritem(ctx_, &list_), 0);  // d
  EXPECT_EQ(cur(), "b");
  ASSERT_EQ(UT_delcuritem(ctx_, &list_), 0);  // the last one: the header is empty again
  EXPECT_EQ(list_.count, 0);
  EXPECT_EQ(list_.first, 0u);
  EXPECT_EQ(list_.current, 0u);
  // On an empty list deleting and updating fail with ULERR_SYSTEM, while reading the current item
  // fails with ULERR_NOCONTEXT.
  EXPECT_EQ(UT_delcuritem(ctx_, &list_), ULERR_SYSTEM);
  EXPECT_EQ(UT_getcuritem(ctx_, &list_, nullptr, nullptr), ULERR_NOCONTEXT);
  EXPECT_EQ(UT_updateitem(ctx_, &list_, "x", 1), ULERR_SYSTEM);
}

TEST_F(UtList, FindLocateSearchAndStep) {
  for (auto s : {"one", "two", "three", "four", "five"}) add(s);
  EXPECT_EQ(UT_finditem(ctx_, &list_, "three", 5), 1);
  EXPECT_EQ(list_.index, 2);
  EXPECT_EQ(UT_finditem(ctx_, &list_, "six", 3), 0);
  EXPECT_EQ(list_.index, 2);  // unchanged

  // Junk values, so that the null and 0 checked below show that a failed locate clears both
  // outputs and leaves the cursor alone.
  void* d = reinterpret_cast<void*>(1);
  SHORT n = 7;
  EXPECT_EQ(UT_locateitem(ctx_, &list_, 6, &d, &n), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(cur(), "three");
  EXPECT_EQ(UT_locateitem(ctx_, &list_, 5, &d, &n), 1);
  EXPECT_EQ(std::string(static_cast<char*>(d), n), "five");

  // Searching walks from the cursor either way, or from an end without one.
  for (SHORT pos : {SHORT(2), SHORT(4), SHORT(1), SHORT(5), SHORT(3)}) {
    // The cursor starts at position 5, so the order 2, 4, 1, 5, 3 makes the search go back,
    // forward, back, forward and back again.
    ASSERT_EQ(UT_searchitem(ctx_, &list_, pos, &d, &n), 1) << pos;
    EXPECT_EQ(list_.index, pos - 1);
  }
  EXPECT_EQ(cur(), "three");
  // The copy refers to the same items; wiping its cursor fields forces the search to begin at an
  // end, without disturbing the cursor of list_.
  UTLIST nocursor = list_;
  nocursor.current = nocursor.next = nocursor.prev = 0;
  nocursor.index = 0;
  ASSERT_EQ(UT_searchitem(ctx_, &nocursor, 4, &d, &n), 1);
  EXPECT_EQ(std::string(static_cast<char*>(d), n), "four");
  EXPECT_EQ(UT_searchitem(ctx_, &list_, 0, &d, &n), 0);

  ASSERT_EQ(UT_getlastitem(ctx_, &list_, &d, &n), 1);
  // A step beyond either end returns 0 and keeps the cursor where it was, so "five" is still
  // current.
  EXPECT_EQ(UT_getnextitem(ctx_, &list_, &d, &n), 0);
  EXPECT_EQ(cur(), "five");
  ASSERT_EQ(UT_getfirstitem(ctx_, &list_, &d, &n), 1);
  EXPECT_EQ(UT_getprevitem(ctx_, &list_, &d, &n), 0);
  ASSERT_EQ(UT_getnextitem(ctx_, &list_, &d, &n), 1);
  EXPECT_EQ(std::string(static_cast<char*>(d), n), "two");
  EXPECT_EQ(list_.index, 1);
}

TEST_F(UtList, UpdateCopiesAndAppendListsAddsMissing) {
  add("short");
  char buf[] = "a longer text";
  ASSERT_EQ(UT_updateitem(ctx_, &list_, buf, SHORT(sizeof buf - 1)), 0);
  buf[0] = 'X';  // the list holds its own copy
  EXPECT_EQ(cur(), "a longer text");

  UTLIST other{};
  for (auto s : {"a longer text", "p", "q"})
    ASSERT_EQ(UT_additem(ctx_, &other, s, SHORT(std::string(s).size())), 0);
  // The first list is the source and the second the target. "a longer text" is already in the
  // target, so only "p" and "q" are added and the source keeps its three items.
  ASSERT_EQ(UT_appendlists(ctx_, &other, &list_), 0);
  EXPECT_EQ(items(), (std::vector<std::string>{"a longer text", "p", "q"}));
  EXPECT_EQ(UT_getitemcount(ctx_, &other), 3);
  // TearDown clears only list_, so this second list has to be cleared here.
  UT_clearlist(ctx_, &other);
  EXPECT_EQ(other.count, 0);
  EXPECT_EQ(UT_getfirstitem(ctx_, &other, nullptr, nullptr), 0);
}

}  // namespace
