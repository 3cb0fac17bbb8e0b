// The indexed file's bytes and operations: a fresh file byte for byte, the
// control record, chunks, the node cache, splits, and damaged files that
// must fail without being written to.
#include "ix_fixture.h"
#include "ix_node.h"

#include <cstdio>
#include <functional>

namespace {

using ixtest::bytes_of;
using ixtest::fresh_handle;
using ixtest::write_bytes;

// Gives each test its own folder and a handle that starts out fresh. A test may close the handle
// itself or leave it open: the teardown closes it only in state 'O', and releases the node cache
// after that.
class IxFile : public ::testing::Test {
 protected:
  void TearDown() override {
    if (h.state == 'O') IX_close(&h);
    IX_cachefree();
  }
  std::string create(const std::string& name) {
    std::string p = dir.file(name);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(IX_create(&h, p.c_str(), 'E'), 0);
    return p;
  }
  ixtest::Folder dir;
  IXHANDLE h = fresh_handle();
};

TEST_F(IxFile, FreshFileIsFourBlocksByteForByte) {
  std::string p = create("fresh.pbk");
  ASSERT_EQ(IX_close(&h), 0);
  // One control block and three node blocks of 1024 bytes. Comparing the whole file means that a
  // stray byte in the unused parts fails the test too.
  std::vector<unsigned char> want(4096, 0);
  const unsigned char control[28] = {'V', 0, 0,  'A', 0, 0, 'L', 0, 0, 'I', 1, 0, 'D', 1,
                                     0,   'A', 1, 0, 0, 0, 'T', 3, 0, 'E', 2, 0, 0, 0};
  std::copy(std::begin(control), std::end(control), want.begin());
  // Node 0: an empty leaf, 1012 free bytes, no siblings.
  const unsigned char leaf[12] = {0, 0, 0, 0, 0xF4, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(leaf), std::end(leaf), want.begin() + 1024);
  EXPECT_EQ(bytes_of(p), want);
  ixtest::keep(p, "fresh.pbk");
}

TEST_F(IxFile, CreateOpenAndControlRecordErrors) {
  std::string p = create("a.pbk");
  EXPECT_EQ(h.root, 0);
  EXPECT_EQ(h.height, 1);
  EXPECT_EQ(h.nextnode, 1);
  EXPECT_EQ(h.nextrec, 1u);
  EXPECT_EQ(h.blocks, 3);
  EXPECT_EQ(IX_first(&h, 1, nullptr, 0), -1);
  // Index 19 is accepted and merely empty, so the answer is the end of the index and not an
  // argument error.
  EXPECT_EQ(IX_first(&h, 19, nullptr, 0), -1);
  ASSERT_EQ(IX_newrecno(&h), 0);
  EXPECT_EQ(h.recno, 1u);
  ASSERT_EQ(IX_newrecno(&h), 0);
  EXPECT_EQ(h.recno, 2u);
  ASSERT_EQ(IX_close(&h), 0);
  auto before = bytes_of(p);
  IXHANDLE other = fresh_handle();
  // Creating over an existing file must fail and leave its bytes alone.
  EXPECT_EQ(IX_create(&other, p.c_str(), 'E'), -29);
  EXPECT_EQ(bytes_of(p), before);
  // Every one of the eight letters is checked.
  for (int at : {0, 3, 6, 9, 12, 15, 20, 23}) {
    auto bad = before;
    // Flipping bit 0x20 turns a capital into its small letter, so the check must tell case apart.
    bad[static_cast<std::size_t>(at)] ^= 0x20;
    std::string q = dir.file("letters.pbk");
    write_bytes(q, bad);
    IXHANDLE x = fresh_handle();
    EXPECT_EQ(IX_open(&x, q.c_str(), 'E'), -5) << "letter at " << at;
    EXPECT_EQ(bytes_of(q), bad);
  }
  std::string s = dir.file("short.pbk");
  // 20 bytes are fewer than the 28 of the control record, which gives a code of its own.
  write_bytes(s, std::vector<unsigned char>(before.begin(), before.begin() + 20));
  IXHANDLE x = fresh_handle();
  EXPECT_EQ(IX_open(&x, s.c_str(), 'E'), -9);
  EXPECT_EQ(IX_open(&x, dir.file("missing.pbk").c_str(), 'E'), -1);
  // The failed opens must leave the handle unopened, so a tree call on it gives -3.
  EXPECT_EQ(IX_first(&x, 1, nullptr, 0), -3);
}

TEST_F(IxFile, ArgumentsDuplicatesAndUniqueKeys) {
  create("b.pbk");
  EXPECT_EQ(IX_add(&h, 0, "k", 1, nullptr, 0), -2);
  // 0 and 21 lie just outside the accepted index numbers.
  EXPECT_EQ(IX_add(&h, 21, "k", 1, nullptr, 0), -2);
  // One byte more than the longest record, 1024. The key limit is tried from both sides below: 100
  // characters are refused and not cut, 99 are taken.
  std::string big(1025, 'x');
  EXPECT_EQ(IX_add(&h, 1, "k", 1, big.data(), 1025), -2);
  EXPECT_EQ(IX_add(&h, 1, std::string(100, 'k').c_str(), 1, nullptr, 0), -2);
  EXPECT_EQ(IX_add(&h, 1, std::string(99, 'k').c_str(), 1, nullptr, 0), 0);
  EXPECT_EQ(IX_add(&h, 1, "k", 5, "abc", 3), 0);
  // Key and record number together make a duplicate, so the same key with record 6 goes in next.
  // IX_addunique looks at the key alone and refuses the second "u" although its record differs.
  EXPECT_EQ(IX_add(&h, 1, "k", 5, "abc", 3), -1);
  EXPECT_EQ(IX_add(&h, 1, "k", 6, nullptr, 0), 0);
  EXPECT_EQ(IX_addunique(&h, 2, "u", 1, nullptr, 0), 0);
  EXPECT_EQ(IX_addunique(&h, 2, "u", 2, nullptr, 0), -1);
  // The results differ by how close the match is: 1 for the right key with another record, 0 for
  // both right, 2 for a later key, and -1 when the index has nothing at or after the key.
  EXPECT_EQ(IX_find(&h, 1, "k", 0, nullptr, 0), 1);
  EXPECT_EQ(h.recno, 5u);
  EXPECT_EQ(IX_find(&h, 1, "k", 6, nullptr, 0), 0);
  EXPECT_EQ(IX_find(&h, 1, "j", 0, nullptr, 0), 2);
  EXPECT_STREQ(h.key, "k");
  EXPECT_EQ(IX_find(&h, 2, "v", 0, nullptr, 0), -1);
}

TEST_F(IxFile, LongRecordIsCutIntoChunksAndComesBackWhole) {
  std::string p = create("c.pbk");
  std::string data(1024, '\0');
  // A step of 7 modulo 256 makes each 237-byte chunk start with a different value, so chunks
  // joined in the wrong order would show up.
  for (int i = 0; i < 1024; i++) data[static_cast<std::size_t>(i)] = static_cast<char>(i * 7);
  ASSERT_EQ(IX_add(&h, 3, "tenletters", 9, data.data(), 1024), 0);
  // Five entries: four of 237 bytes (248 - 11), the last of 76 with bit 7;
  // they do not fit one node, so the record runs on into the next leaf.
  BYTE node[1024];
  int i = 0;
  // A full chunk's entry takes 1 + 11 + 1 + 4 + 1 + 237 = 255 bytes. Four make 1020, more than the
  // 1012 of a node, so the record has to spread. i runs on over both nodes and so checks the chunk
  // numbers across the break.
  for (SHORT n : {0, 1}) {
    ASSERT_EQ(IX_readnode(&h, n, node), 0);
    EXPECT_EQ(ixn::level(node), 0);
    int off = 12;
    for (int k = 0; k < ixn::count(node); k++, i++) {
      ixn::Entry e{};
      ASSERT_TRUE(ixn::parse(node, off, true, 1024, &e));
      EXPECT_EQ(e.dlen, i < 4 ? 237 : 1024 - 4 * 237);
      EXPECT_EQ(e.flag, i < 4 ? i : 0x84);
      off += e.size;
    }
  }
  EXPECT_EQ(i, 5);
  std::vector<BYTE> buf(1024);
  ASSERT_EQ(IX_find(&h, 3, "tenletters", 9, buf.data(), 1024), 0);
  EXPECT_EQ(h.datalen, 1024);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 1024), data);
  // A short buffer gets the first 100 bytes, while fulllen still tells the size of the whole
  // record.
  ASSERT_EQ(IX_find(&h, 3, "tenletters", 9, buf.data(), 100), 0);
  EXPECT_EQ(h.datalen, 100);
  EXPECT_EQ(h.fulllen, 1024);
  // A chunk number left out is refused when the record is gathered.
  ASSERT_EQ(IX_close(&h), 0);
  auto b = bytes_of(p);
  int second = 1024 + 12 + b[1024 + 12] + 1;  // the entry of chunk 1
  // From the length byte: 1 for itself, 11 for index byte and key, 1 for the NUL and 4 for the
  // record number lead to the flag.
  int flagat = second + 1 + 11 + 1 + 4;
  ASSERT_EQ(b[static_cast<std::size_t>(flagat)], 1);
  b[static_cast<std::size_t>(flagat)] = 2;
  // The next flag lies 255 bytes on, one whole entry. Left at 2 it would equal the changed one,
  // and the node check would refuse the leaf before gathering could find the gap from 0 to 2.
  b[static_cast<std::size_t>(flagat + 237 + 1 + 11 + 1 + 4 + 1)] = 3;  // chunk 2 -> 3 keeps the order
  write_bytes(p, b);
  h = fresh_handle();
  ASSERT_EQ(IX_open(&h, p.c_str(), 'E'), 0);
  EXPECT_EQ(IX_find(&h, 3, "tenletters", 9, buf.data(), 1024), -12);
}

TEST_F(IxFile, DeleteCurrentThenNextYieldsTheFollowingRecord) {
  create("d.pbk");
  for (DWORD r = 1; r <= 5; r++) ASSERT_EQ(IX_add(&h, 4, "same", r, "12345678", 8), 0);
  ASSERT_EQ(IX_find(&h, 4, "same", 3, nullptr, 0), 0);
  // Record 3 stood at position 2, so the cursor falls back to 1 and the next step finds record 4
  // at position 2.
  ASSERT_EQ(IX_deletecurrent(&h, 4), 0);
  EXPECT_EQ(IX_deletecurrent(&h, 4), -1);  // the cursor is stale
  ASSERT_EQ(IX_next(&h, 4, nullptr, 0), 0);
  EXPECT_EQ(h.recno, 4u);
  ASSERT_EQ(IX_find(&h, 4, "same", 3 + 1, nullptr, 0), 0);
  ASSERT_EQ(IX_deletecurrent(&h, 4), 0);
  // Records 1, 2 and 5 remain and the cursor stands on 2 already; stepping back must return that
  // entry and not skip to 1.
  ASSERT_EQ(IX_previous(&h, 4, nullptr, 0), 0);
  EXPECT_EQ(h.recno, 2u);
}

TEST_F(IxFile, AscendingKeysFillTheRightmostLeafUpToByte1000) {
  create("e.pbk");
  // Entries of 1 + 7 + 6 + 26 = 40 bytes: 24 end below byte 1000 (960).
  char key[16];
  std::string data(26, 'd');
  int i = 0;
  // The loop ends with the add that makes the tree two levels high, so i counts that add as well.
  for (; h.height == 1; i++) {
    std::snprintf(key, sizeof key, "k%05d", i);
    ASSERT_EQ(IX_add(&h, 1, key, 1, data.data(), 26), 0);
  }
  EXPECT_EQ(i, 26);  // 25 fit in 1012 bytes; the 26th splits
  BYTE node[1024];
  ASSERT_EQ(IX_readnode(&h, 0, node), 0);
  // The split keeps 24 entries on the left and moves 2 to the right, 26 in all, where an even
  // split would leave 13 and 13. Keys that arrive in order so leave well-filled leaves behind.
  EXPECT_EQ(ixn::count(node), 24);
  EXPECT_EQ(ixn::freebytes(node), 1012 - 960);
  EXPECT_EQ(ixn::next(node), 1);
  ASSERT_EQ(IX_readnode(&h, 1, node), 0);
  EXPECT_EQ(ixn::count(node), 2);
  EXPECT_EQ(ixn::prev(node), 0);
  // The new right leaf took node 1, so the root got node 2.
  EXPECT_EQ(h.root, 2);
}

TEST_F(IxFile, CacheEvictsTheLeastRecentlyUsedAndWritesItFirst) {
  std::string p = create("f.pbk");
  char key[16];
  std::string data(200, 'x');
  // Nine nodes, 0 to 8, are more than the five buffers hold, so reading some of them forces others
  // out.
  for (int i = 0; h.nextnode < 9; i++) {
    std::snprintf(key, sizeof key, "k%05d", i);
    ASSERT_EQ(IX_add(&h, 1, key, 1, data.data(), 200), 0);
  }
  // In flush mode 3 every node write is already in the file.
  BYTE node[1024];
  ASSERT_EQ(IX_readnode(&h, 0, node), 0);
  auto file = bytes_of(p);
  EXPECT_EQ(std::memcmp(file.data() + 1024, node, 1024), 0);
  // In write-back mode a dirty node reaches the file when it is evicted.
  h.flushmode = 1;
  // The change makes this byte differ from the file for certain, so the file shows whether the
  // node has been written yet.
  node[20] ^= 0x55;
  ASSERT_EQ(IX_writenode(&h, 0, node), 0);
  EXPECT_NE(bytes_of(p)[1024 + 20], node[20]);
  BYTE other[1024];
  // Nodes 1 to 4 join node 0 and fill the five buffers. Node 0 is then the one used longest ago,
  // so reading node 5 pushes it out and its changed byte must reach the file.
  for (SHORT n = 1; n <= 4; n++) ASSERT_EQ(IX_readnode(&h, n, other), 0);
  EXPECT_NE(bytes_of(p)[1024 + 20], node[20]);  // five buffers: still cached
  ASSERT_EQ(IX_readnode(&h, 5, other), 0);
  EXPECT_EQ(bytes_of(p)[1024 + 20], node[20]);
  // The same XOR again restores the byte, so the file is closed with its proper contents.
  node[20] ^= 0x55;
  ASSERT_EQ(IX_writenode(&h, 0, node), 0);
  h.flushmode = 3;
  ASSERT_EQ(IX_close(&h), 0);
}

// A file of two or more levels, the bytes of which the damage cases change.
class Damaged : public IxFile {
 protected:
  void SetUp() override {
    path = create("damaged.pbk");
    char key[16];
    std::string data(100, 'x');
    // An entry takes 1 + 7 + 6 + 100 = 114 bytes and at most 8 fit a node, so 300 need at least 38
    // leaves and a level above them.
    for (int i = 0; i < 300; i++) {
      std::snprintf(key, sizeof key, "k%05d", i);
      ASSERT_EQ(IX_add(&h, 1, key, 1, data.data(), 100), 0);
    }
    // An entry's length is one byte, so 600 bytes need several chunks; the chunk gap case depends
    // on that.
    ASSERT_EQ(IX_add(&h, 2, "chunks", 1, std::string(600, 'c').data(), 600), 0);
    ASSERT_GE(h.height, 2);
    ASSERT_EQ(IX_close(&h), 0);
    good = bytes_of(path);
    h = fresh_handle();
  }
  // Node 0 follows the control block, hence the + 1.
  std::size_t block(int node) const { return static_cast<std::size_t>(node + 1) * 1024; }
  // Node number of the leaf where a key lies, through the leaf chain.
  int leaf_of(const char* key) {
    // Tries the nodes by number and gives -1 once the file ends.
    for (int n = 0;; n++) {
      std::size_t b = block(n);
      if (b + 1024 > good.size()) return -1;
      // Nodes above the leaves can hold the same keys, so only level 0 is searched.
      if (good[b] != 0 || good[b + 1] != 0) continue;
      std::string node(good.begin() + static_cast<long>(b), good.begin() + static_cast<long>(b + 1024));
      if (node.find(key) != std::string::npos) return n;
    }
  }
  std::string path;
  std::vector<unsigned char> good;
};

TEST_F(Damaged, EveryDamageFailsAndNothingIsWritten) {
  int leaf = leaf_of("k00150");
  int chunkleaf = leaf_of("chunks");
  ASSERT_GE(leaf, 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> harm;
  } cases[] = {
      {"count above 150", [&](auto& b) { b[block(leaf) + 2] = 151; }},
      {"entry past the block", [&](auto& b) {
         // Steps to the last entry and gives it the largest length. With eight entries it starts
         // at 12 + 7 * 114 = 810, and 810 + 256 passes the end of the block.
         std::size_t off = block(leaf) + 12;
         for (int i = 0; i < ixn::count(&b[block(leaf)]) - 1; i++) off += b[off] + 1;
         b[off] = 0xFF;
       }},
      {"free bytes wrong", [&](auto& b) { b[block(leaf) + 4] ^= 1; }},
      {"level mismatch", [&](auto& b) { b[block(leaf)] = 1; }},
      {"sibling cycle", [&](auto& b) {
         // Both leaves stay well formed on their own; only a walk notices that the entry after the
         // link is smaller than the one before it.
         int next = ixn::next(&b[block(leaf)]);
         ASSERT_GE(next, 0);
         ixn::put16(&b[block(next) + 8], leaf);  // leads back
       }},
      {"child past the last node", [&](auto& b) { ixn::put16(&b[block(h.root) + 6], 30000); }},
      {"keys out of order", [&](auto& b) {
         // Byte 2 of an entry, after length and index byte, is the first key letter: 'z' puts the
         // first entry behind the second, which begins with 'k'.
         std::size_t off = block(leaf) + 12;
         b[off + 2] = 'z';
       }},
      {"chunk gap", [&](auto& b) {
         std::string node(b.begin() + static_cast<long>(block(chunkleaf)), b.begin() + static_cast<long>(block(chunkleaf) + 1024));
         std::size_t at = node.find("chunks");
         // The text is found at the key, so the index byte is at - 1 and the length byte at - 2.
         // The flag changed below then says 5 where chunk 1 is due.
         std::size_t second = at - 2 + b[block(chunkleaf) + at - 2] + 1;  // next entry's length byte
         b[block(chunkleaf) + second + 1 + 7 + 1 + 4] = 5;
       }},
  };
  for (const Case& c : cases) {
    auto bad = good;
    c.harm(bad);
    write_bytes(path, bad);
    h = fresh_handle();
    // Some damage may be met while opening and some only on the way through the tree; either will
    // do, as long as the code is below -1, the plain end of an index.
    SHORT rc = IX_open(&h, path.c_str(), 'E');
    if (rc == 0) {
      std::vector<BYTE> buf(1024);
      int walked = 0;
      SHORT r1 = IX_first(&h, 1, nullptr, 0);
      while (r1 == 0 && walked++ < 1000) r1 = IX_next(&h, 1, nullptr, 0);
      // The harm may lie in either index, so the walk through index 1 and the chunked record in
      // index 2 are both tried, and one of them must fail.
      SHORT r2 = IX_find(&h, 2, "chunks", 1, buf.data(), 1024);
      EXPECT_LT(walked, 1000) << c.what;
      EXPECT_TRUE(r1 < -1 || r2 < -1) << c.what << ": " << r1 << " " << r2;
      // Once damage was met, nothing more is written to the file.
      EXPECT_LT(IX_add(&h, 1, "k00150x", 2, "data", 4), -1) << c.what;
      IX_close(&h);
    } else {
      EXPECT_LT(rc, -1) << c.what;
    }
    // Compared after the close as well, so a late write of a cached node or the control record
    // would be caught.
    EXPECT_EQ(bytes_of(path), bad) << c.what;
    // Each case starts without nodes cached from the file before.
    IX_cachefree();
  }
}

TEST_F(Damaged, RunningOutOfNodesFailsAndLeavesTheFileReadable) {
  // Nodes up to 32765 taken: one more exists, but a split needs two.
  auto b = good;
  b.resize(static_cast<std::size_t>(32767 + 1) * 1024, 0);
  // The control record now gives 32766 as the next node and 32767 node blocks, which agrees with
  // the enlarged file.
  ixn::put16(&b[13], 32766);
  ixn::put16(&b[21], 32767);
  write_bytes(path, b);
  ASSERT_EQ(IX_open(&h, path.c_str(), 'E'), 0);
  SHORT rc = 0;
  char key[16];
  int added = 0;
  for (int i = 0; i < 200 && rc == 0; i++) {
    // "m" sorts after every "k", so the adds fill the end of index 1 until a leaf has to split.
    std::snprintf(key, sizeof key, "m%05d", i);
    rc = IX_add(&h, 1, key, 1, std::string(100, 'm').data(), 100);
    if (rc == 0) added++;
  }
  EXPECT_EQ(rc, -31);
  ASSERT_EQ(IX_close(&h), 0);
  h = fresh_handle();
  ASSERT_EQ(IX_open(&h, path.c_str(), 'E'), 0);
  int n = 0;
  for (rc = IX_first(&h, 1, nullptr, 0); rc == 0; rc = IX_next(&h, 1, nullptr, 0)) n++;
  EXPECT_EQ(rc, -1);
  // The add that failed must leave nothing behind: the walk after reopening finds the 300 old
  // entries and just the adds that returned 0.
  EXPECT_EQ(n, 300 + added);
}

}  // namespace
