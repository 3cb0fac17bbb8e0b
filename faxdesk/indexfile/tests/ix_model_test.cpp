// Thousands of random adds, deletes, finds and walks on an indexed file,
// checked step by step against a std::multimap model; the file is closed and
// opened again between rounds.
#include "ix_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using Key = std::pair<int, std::string>;     // index, key
using Rec = std::pair<DWORD, std::string>;   // record number, data

// The expected content of the indexed file, held in memory. The caller keeps each index, key and
// record number triple unique by asking has before add; the multimap itself would accept the same
// triple twice.
class Model {
 public:
  // One key may carry several record numbers, so the whole equal range is searched for this
  // number.
  bool has(int index, const std::string& key, DWORD rec) const {
    auto r = m_.equal_range({index, key});
    return std::any_of(r.first, r.second, [&](const auto& e) { return e.second.first == rec; });
  }
  void add(int index, const std::string& key, DWORD rec, const std::string& data) {
    m_.emplace(Key{index, key}, Rec{rec, data});
  }
  // Removes one match and returns at once, because the iterator is invalid after the erase. A
  // triple that is absent changes nothing.
  void erase(int index, const std::string& key, DWORD rec) {
    auto r = m_.equal_range({index, key});
    for (auto it = r.first; it != r.second; ++it) {
      if (it->second.first == rec) {
        m_.erase(it);
        return;
      }
    }
  }
  // The records of one index in file order: key, then record number.
  std::vector<std::tuple<std::string, DWORD, std::string>> walk(int index) const {
    std::vector<std::tuple<std::string, DWORD, std::string>> out;
    // The empty string sorts before any other key, so the lower bound is the first entry of this
    // index.
    for (auto it = m_.lower_bound({index, ""}); it != m_.end() && it->first.first == index; ++it)
      out.emplace_back(it->first.second, it->second.first, it->second.second);
    // The multimap keeps equal keys in insertion order, so records 7 and then 3 under one key
    // would come out as 7, 3 without this sort. Strings compare as unsigned bytes, which puts keys
    // starting with 0xE9 after "zz".
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    return out;
  }
  std::vector<std::tuple<int, std::string, DWORD>> all() const {
    std::vector<std::tuple<int, std::string, DWORD>> v;
    for (const auto& e : m_) v.emplace_back(e.first.first, e.first.second, e.second.first);
    return v;
  }
  std::size_t size() const { return m_.size(); }

 private:
  std::multimap<Key, Rec> m_;
};

class Random {
 public:
  explicit Random(unsigned seed) : g_(seed) {}
  // Gives 0 to n - 1; n must be at least 1, so callers check for an empty list first.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(g_); }
  // Keys that share prefixes, some of them empty, some with high bytes.
  std::string key() {
    // Up to three digits are appended below, so the longest key has 11 characters, and the bare
    // stems recur often enough to give duplicate keys.
    static const char* stems[] = {"", "a", "ab", "abc", "abd", "Smith", "Smithers", "\xE9t\xE9", "zz"};
    std::string k = stems[below(9)];
    int extra = below(4);
    for (int i = 0; i < extra; i++) k += static_cast<char>('0' + below(10));
    return k;
  }
  // Data lengths around the chunk edges of the key (248 - stored key length).
  int length(const std::string& key) {
    int room = 248 - static_cast<int>(key.size() + 1);
    const int edges[] = {0, 1, room - 1, room, room + 1, 2 * room, 2 * room + 1, 1023, 1024};
    return below(3) == 0 ? below(1025) : edges[below(9)];
  }
  // The bytes may include NUL, so data must be compared by length and not as C strings.
  std::string data(int n) {
    std::string d(static_cast<std::size_t>(n), '\0');
    for (auto& c : d) c = static_cast<char>(below(256));
    return d;
  }

 private:
  std::mt19937 g_;
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("model.pbk");
    ASSERT_EQ(IX_create(&h, path.c_str(), 'E'), 0);
  }
  void TearDown() override {
    // The handle is not open when the create or a reopen failed, and then there is nothing to
    // close. The copy below is taken after the close and carries the test's name, so the tests do
    // not overwrite each other's files.
    if (h.state == 'O') {
      EXPECT_EQ(IX_close(&h), 0);
    }
    ixtest::keep(path, std::string("model_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pbk");
    IX_cachefree();
  }

  void reopen() {
    ASSERT_EQ(IX_close(&h), 0);
    // The open starts from a zeroed handle, so nothing held in the old one can hide what the file
    // lacks.
    h = ixtest::fresh_handle();
    ASSERT_EQ(IX_open(&h, path.c_str(), 'E'), 0);
  }

  // Forward and backward walks of an index give the model's records, with
  // their data.
  void check_walks(int index) {
    auto want = model.walk(index);
    std::vector<BYTE> buf(1024);
    std::size_t i = 0;
    SHORT rc = IX_first(&h, static_cast<SHORT>(index), buf.data(), 1024);
    for (; rc == 0; rc = IX_next(&h, static_cast<SHORT>(index), buf.data(), 1024), i++) {
      // Stops before want is read past its end, which also ends a walk that would never finish.
      ASSERT_LT(i, want.size()) << "index " << index;
      EXPECT_EQ(std::string(h.key), std::get<0>(want[i]));
      EXPECT_EQ(h.recno, std::get<1>(want[i]));
      // Must hold before the next line uses datalen as the length of the string.
      ASSERT_EQ(h.datalen, static_cast<SHORT>(std::get<2>(want[i]).size()));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), h.datalen), std::get<2>(want[i]));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(i, want.size()) << "index " << index;
    std::size_t j = want.size();
    // The backward walk passes no buffer, so it compares keys and record numbers but not data.
    rc = IX_last(&h, static_cast<SHORT>(index), nullptr, 0);
    for (; rc == 0; rc = IX_previous(&h, static_cast<SHORT>(index), nullptr, 0)) {
      // j is unsigned and would wrap at 0, so a surplus record has to stop the walk here.
      ASSERT_GT(j, 0u);
      j--;
      EXPECT_EQ(std::string(h.key), std::get<0>(want[j]));
      EXPECT_EQ(h.recno, std::get<1>(want[j]));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(j, 0u) << "index " << index;
  }

  ixtest::Folder dir;
  std::string path;
  IXHANDLE h = ixtest::fresh_handle();
  Model model;
};

TEST_F(ModelTest, RandomAddsDeletesFindsAndWalks) {
  // The fixed seed repeats the same sequence of operations in each run with the same standard
  // library.
  Random rnd(20261214);
  std::set<DWORD> used;
  for (int round = 0; round < 8; round++) {
    for (int step = 0; step < 600; step++) {
      // Of ten values, 0 to 4 add, 5 to 7 delete and 8 or 9 find, so the file tends to grow.
      int op = rnd.below(10);
      int index = 1 + rnd.below(3);
      std::string key = rnd.key();
      if (op < 5) {
        // Numbers run from 1 to 400; 0 is left out because the find below passes it to mean no
        // particular record.
        DWORD rec = 1 + static_cast<DWORD>(rnd.below(400));
        std::string data = rnd.data(rnd.length(key));
        // Worked out before the call: adding a triple that is already there must give -1 and leave
        // the file as it was, so the model is not changed either.
        SHORT want = model.has(index, key, rec) ? -1 : 0;
        ASSERT_EQ(IX_add(&h, static_cast<SHORT>(index), key.c_str(), rec, data.data(),
                         static_cast<SHORT>(data.size())), want)
            << "round " << round << " step " << step;
        if (want == 0) model.add(index, key, rec, data);
      } else if (op < 8) {
        auto all = model.all();
        if (all.empty()) continue;
        // The triple is a copy, so it stays valid for the second delete after the model has
        // dropped its entry.
        auto [i, k, r] = all[static_cast<std::size_t>(rnd.below(static_cast<int>(all.size())))];
        if (rnd.below(2) == 0) {
          ASSERT_EQ(IX_delete(&h, static_cast<SHORT>(i), k.c_str(), r), 0);
        } else {
          // The exact find returns 0 and sets the current position that the delete after it acts
          // on.
          ASSERT_EQ(IX_find(&h, static_cast<SHORT>(i), k.c_str(), r, nullptr, 0), 0);
          ASSERT_EQ(IX_deletecurrent(&h, static_cast<SHORT>(i)), 0);
        }
        model.erase(i, k, r);
        EXPECT_EQ(IX_delete(&h, static_cast<SHORT>(i), k.c_str(), r), -1);
      } else {
        // A key with record 0 lands on its first record, or on the next key.
        auto recs = model.walk(index);
        auto it = std::find_if(recs.begin(), recs.end(), [&](const auto& t) { return std::get<0>(t) >= key; });
        std::vector<BYTE> buf(1024);
        SHORT rc = IX_find(&h, static_cast<SHORT>(index), key.c_str(), 0, buf.data(), 1024);
        if (it == recs.end()) {
          EXPECT_EQ(rc, -1);
        } else {
          // With "abc" as the first key not below the one sought, seeking "abc" gives 1 and
          // seeking "ab" gives 2.
          EXPECT_EQ(rc, std::get<0>(*it) == key ? 1 : 2);
          EXPECT_EQ(h.recno, std::get<1>(*it));
          EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), h.datalen), std::get<2>(*it));
        }
      }
    }
    for (int index = 1; index <= 3; index++) check_walks(index);
    reopen();
    // Repeating the walks after the reopen shows that the records come from the file and not from
    // the old handle's state.
    for (int index = 1; index <= 3; index++) check_walks(index);
  }
  EXPECT_GT(h.height, 1);
}

TEST_F(ModelTest, AscendingAndDescendingKeysBuildDeepTrees) {
  char key[32];
  for (int i = 0; i < 3000; i++) {
    // Zero padding makes text order equal number order. Index 1 grows at its end while index 2,
    // counting down from 3000, grows at its front, both in the same file.
    std::snprintf(key, sizeof key, "name%05d", i);
    std::string data(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
    ASSERT_EQ(IX_add(&h, 1, key, static_cast<DWORD>(i + 1), data.data(), static_cast<SHORT>(data.size())), 0);
    model.add(1, key, static_cast<DWORD>(i + 1), data);
    std::snprintf(key, sizeof key, "desc%05d", 3000 - i);
    ASSERT_EQ(IX_add(&h, 2, key, 7, nullptr, 0), 0);
    model.add(2, key, 7, "");
  }
  check_walks(1);
  check_walks(2);
  reopen();
  check_walks(1);
  check_walks(2);
  EXPECT_GE(h.height, 3);
}

TEST_F(ModelTest, DeletingEverythingLeavesEmptyLeavesThatWalksSkip) {
  char key[32];
  for (int i = 0; i < 800; i++) {
    std::snprintf(key, sizeof key, "k%04d", i);
    ASSERT_EQ(IX_add(&h, 1, key, 1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 40), 0);
    model.add(1, key, 1, std::string(40, 'x'));
  }
  for (int i = 0; i < 800; i += 2) {
    std::snprintf(key, sizeof key, "k%04d", i);
    ASSERT_EQ(IX_delete(&h, 1, key, 1), 0);
    model.erase(1, key, 1);
  }
  check_walks(1);
  for (int i = 1; i < 800; i += 2) {
    std::snprintf(key, sizeof key, "k%04d", i);
    // The model is not updated here and still holds the odd keys, so check_walks cannot be used
    // from this point on.
    ASSERT_EQ(IX_delete(&h, 1, key, 1), 0);
  }
  EXPECT_EQ(IX_first(&h, 1, nullptr, 0), -1);
  EXPECT_EQ(IX_last(&h, 1, nullptr, 0), -1);
  // An index emptied of its records must still take a new one and find it from the start.
  ASSERT_EQ(IX_add(&h, 1, "again", 3, nullptr, 0), 0);
  EXPECT_EQ(IX_first(&h, 1, nullptr, 0), 0);
  EXPECT_STREQ(h.key, "again");
}

TEST_F(ModelTest, RecordNumbersCompareUnsigned) {
  // Numbers more than 2^31 apart keep their unsigned order.
  const DWORD recs[] = {1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF0u};
  for (DWORD r : recs) ASSERT_EQ(IX_add(&h, 1, "same", r, nullptr, 0), 0);
  std::vector<DWORD> seen;
  for (SHORT rc = IX_first(&h, 1, nullptr, 0); rc == 0; rc = IX_next(&h, 1, nullptr, 0)) seen.push_back(h.recno);
  EXPECT_EQ(seen, std::vector<DWORD>(std::begin(recs), std::end(recs)));
  EXPECT_EQ(IX_find(&h, 1, "same", 0x80000000u, nullptr, 0), 0);
  EXPECT_EQ(h.recno, 0x80000000u);
}

}  // namespace
