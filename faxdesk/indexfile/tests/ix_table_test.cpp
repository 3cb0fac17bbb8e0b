// Record tables: descriptor and record checksums, the packed record's bytes,
// record numbers given back and reused, updates that move a record, and a
// record whose storing fails taking its keys and number back.
#include "ix_fixture.h"

namespace {

struct Book {
  char name[31] = {};
  char group[31] = {};
  char text[661] = {};
  IXFIELDDESC fields[4] = {
      {'S', 'S', 'D', 31, 1, name},
      {'S', 'S', 'D', 31, 2, group},
      {'S', 'N', 'N', 661, 0, text},
      {'E', 0, 0, 0, 0, nullptr},
  };
  void set(const char* n, const char* g, const char* t) {
    std::snprintf(name, sizeof name, "%s", n);
    std::snprintf(group, sizeof group, "%s", g);
    std::snprintf(text, sizeof text, "%s", t);
  }
};

class Table : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("table.pbk");
    ASSERT_EQ(IX_reccreate(&h, path.c_str(), buf, 736), 0);
  }
  void TearDown() override {
    if (h.state == 'O') IX_recclose(&h);
    ixtest::keep(path, std::string("table_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pbk");
    IX_cachefree();
  }
  std::vector<DWORD> records(SHORT index, const char* key) {
    std::vector<DWORD> out;
    if (IX_recfind(&h, index, key, 1) != 0) return out;
    do {
      if (std::string(h.key) != key) break;
      out.push_back(h.currec);
    } while (IX_recmove(&h, index, 1) == 0);
    return out;
  }
  ixtest::Folder dir;
  std::string path;
  BYTE buf[736] = {};
  IXHANDLE h = ixtest::fresh_handle();
  Book b;
};

TEST_F(Table, PhoneBookDescriptorsAndAPackedRecordByteForByte) {
  EXPECT_EQ(IX_descchecksum(b.fields), 0x7098);
  b.set("Anna", " ", "X");
  BYTE out[736];
  int n = IX_recpack(&h, b.fields, out, 736);
  const BYTE want[] = {0x98, 0x70, 0xFA, 0xF9, 0, 0, 0, 'A', 'n', 'n', 'a', 0,
                       1,    0,    ' ',  0,    2, 0, 'X', 0, 0xFF, 0xFF};
  ASSERT_EQ(n, static_cast<int>(sizeof want));
  EXPECT_EQ(std::vector<BYTE>(out, out + n), std::vector<BYTE>(std::begin(want), std::end(want)));
  // Empty fields: the keys stay (as empty texts), the text is left out.
  b.set("", "", "");
  n = IX_recpack(&h, b.fields, out, 736);
  const BYTE empty[] = {0x98, 0x70, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF};
  ASSERT_EQ(n, static_cast<int>(sizeof empty));
  EXPECT_EQ(std::vector<BYTE>(out + 4, out + n), std::vector<BYTE>(std::begin(empty) + 4, std::end(empty)));
  // The largest phone record fits the 736-byte buffer.
  b.set(std::string(30, 'n').c_str(), std::string(30, 'g').c_str(), std::string(660, 't').c_str());
  EXPECT_EQ(IX_recpack(&h, b.fields, out, 736), 736);
  EXPECT_EQ(IX_recpack(&h, b.fields, out, 735), -28);
}

TEST_F(Table, DuplicateKeysWalkInRecordOrderAndNumbersAreReused) {
  b.set("Same", " ", "first");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  b.set("Same", "G", "second");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  b.set("Other", " ", "third");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  EXPECT_EQ(records(1, "Same"), (std::vector<DWORD>{1, 2}));
  ASSERT_EQ(IX_recfind(&h, 1, "Same", 1), 0);
  ASSERT_EQ(IX_recread(&h, b.fields), 0);
  EXPECT_STREQ(b.text, "first");
  ASSERT_EQ(IX_recdelete(&h), 0);
  EXPECT_EQ(IX_recread(&h, b.fields), -16);
  EXPECT_EQ(IX_recdelete(&h), -16);
  b.set("New", " ", "fourth");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  EXPECT_EQ(h.currec, 1u);  // the number given back
  EXPECT_EQ(records(1, "Same"), (std::vector<DWORD>{2}));
  EXPECT_EQ(IX_recfind(&h, 1, "Nobody", 1), -1);
  EXPECT_EQ(IX_recfind(&h, 1, "Nobody", 3), 2);
  EXPECT_STREQ(h.key, "Other");
}

TEST_F(Table, UpdateMovesTheRecordToANewNumber) {
  b.set("Ann", " ", "old");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  b.set("Ann", " ", "new");
  ASSERT_EQ(IX_recupdate(&h, b.fields), 0);
  EXPECT_EQ(h.currec, 2u);
  EXPECT_EQ(records(1, "Ann"), (std::vector<DWORD>{2}));
  ASSERT_EQ(IX_recfind(&h, 1, "Ann", 1), 0);
  b.set("", "", "");
  ASSERT_EQ(IX_recread(&h, b.fields), 0);
  EXPECT_STREQ(b.text, "new");
  EXPECT_EQ(IX_first(&h, 18, nullptr, 0), 0);  // number 1 is free again
  EXPECT_EQ(h.recno, 1u);
}

TEST_F(Table, OtherDescriptorsAndBadChecksumsAreRefusedUntouched) {
  b.set("Ann", " ", "text");
  ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  Book other;
  other.fields[1].index = 3;
  other.set("keep", "keep", "keep");
  EXPECT_EQ(IX_recread(&h, other.fields), -20);
  EXPECT_STREQ(other.name, "keep");
  EXPECT_STREQ(other.text, "keep");
  IXFIELDDESC bad[4];
  std::memcpy(bad, b.fields, sizeof bad);
  bad[0].type = 'X';
  EXPECT_EQ(IX_recadd(&h, bad), -22);
  std::memcpy(bad, b.fields, sizeof bad);
  bad[0].index = 16;
  EXPECT_EQ(IX_recadd(&h, bad), -27);
  b.set("Ann", " ", "");
  std::memset(b.name, 'x', 31);  // no NUL within its length
  EXPECT_EQ(IX_recadd(&h, b.fields), -26);
  // A changed byte of the stored record fails its checksum.
  ASSERT_EQ(IX_recclose(&h), 0);
  auto bytes = ixtest::bytes_of(path);
  std::string s(bytes.begin(), bytes.end());
  std::size_t at = s.find("text");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'T';
  ixtest::write_bytes(path, bytes);
  h = ixtest::fresh_handle();
  ASSERT_EQ(IX_recopen(&h, path.c_str(), buf, 736), 0);
  ASSERT_EQ(IX_recfind(&h, 1, "Ann", 1), 0);
  EXPECT_EQ(IX_recread(&h, b.fields), -21);
  ASSERT_EQ(IX_recclose(&h), 0);
  bytes[at] = 't';  // whole again for the interop reader
  ixtest::write_bytes(path, bytes);
}

TEST_F(Table, FailedStoreTakesKeysAndNumberBack) {
  // Fill the root leaf until a record's data no longer fits, with no node
  // number left for a split: the keys went in, the data cannot.
  char name[16];
  int i = 0;
  for (;; i++) {
    BYTE node[1024];
    ASSERT_EQ(IX_readnode(&h, 0, node), 0);
    int left = node[4] + (node[5] << 8);
    if (left < 150) break;
    std::snprintf(name, sizeof name, "n%03d", i);
    b.set(name, " ", std::string(left > 480 ? 200 : 10, 'x').c_str());
    ASSERT_EQ(IX_recadd(&h, b.fields), 0);
  }
  i--;
  ASSERT_EQ(h.height, 1);
  const SHORT nextnode = h.nextnode, blocks = h.blocks;
  h.nextnode = 32766;
  h.blocks = 32767;
  b.set("late", " ", std::string(200, 'y').c_str());
  EXPECT_EQ(IX_recadd(&h, b.fields), -18);
  h.nextnode = nextnode;
  h.blocks = blocks;
  EXPECT_TRUE(records(1, "late").empty());
  EXPECT_EQ(IX_recfind(&h, 2, " ", 1), 0);
  int plain = 0;
  do plain++;
  while (IX_recmove(&h, 2, 1) == 0);
  EXPECT_EQ(plain, i + 1);
  ASSERT_EQ(IX_first(&h, 18, nullptr, 0), 0);  // the number is free again
  EXPECT_EQ(h.recno, static_cast<DWORD>(i + 2));
}

}  // namespace
