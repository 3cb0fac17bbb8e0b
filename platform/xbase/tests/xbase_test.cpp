// The xBase engine: table, memo and index files created, changed, packed and
// reopened; the tags' orders; damaged files refused without a write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "kovtestfix.h"
#include "xbase.h"

using namespace kovxbase;

namespace {

// Record length is 247: the deleted mark plus widths adding up to 246. The header takes 32 + 10 *
// 32 + 1 = 353 bytes. The two M fields give the table a memo file, and RTFDOC must stay last
// because a later test computes its byte position from these widths.
const std::vector<FieldSpec> kSent = {
    {"SUBJECT", 'C', 50, 0}, {"SENT", 'L', 1, 0},       {"DATESENT", 'D', 8, 0}, {"TIMESENT", 'C', 5, 0},
    {"RECIPIENT", 'C', 35, 0}, {"PHONE", 'C', 25, 0},   {"PAGES", 'N', 2, 0},    {"LASTRESULT", 'C', 100, 0},
    {"RTFCOVER", 'M', 10, 0}, {"RTFDOC", 'M', 10, 0}};
// No M field here, so no memo file is needed. A record is 1 + 35 + 25 = 61 bytes and the header
// 97; tests below use both numbers as literals.
const std::vector<FieldSpec> kPhone = {{"NAME", 'C', 35, 0}, {"PHONE", 'C', 25, 0}};

struct XbaseTest : ::testing::Test {
  kovtest::TempRoot root;
  std::string path(const char* name) const { return root.path() + "/" + name; }

  // Appends one sent fax; returns its record number.
  static std::uint32_t add_sent(Table& t, const char* subject, const char* date, const char* time) {
    // post() appends only because blank() started the buffer. Afterwards the buffer stays on the
    // new record, so a caller can go on changing it and post again without adding another.
    t.blank();
    t.set(t.field("SUBJECT"), subject);
    t.set(t.field("DATESENT"), date);
    t.set(t.field("TIMESENT"), time);
    t.set(t.field("SENT"), "T");
    t.set(t.field("PAGES"), "3");
    t.post();
    return t.recno();
  }
  static std::vector<std::string> subjects(Table& t) {
    std::vector<std::string> out;
    // Loading replaces the record buffer, so changes not yet posted are lost, and the table is
    // left on the last record listed.
    for (std::uint32_t r : t.ordered()) {
      t.load(r);
      out.push_back(t.get(t.field("SUBJECT")));
    }
    return out;
  }
};

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for high bytes: 0x83 gives 8 and 3, where a
  // signed char could index before the digits.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST_F(XbaseTest, NewTableHeaderAndMemoFileAreDBaseThree) {
  Table::create(path("PLKPB.DBF"), kPhone);
  std::string b = kovtest::slurp(path("PLKPB.DBF"));
  ASSERT_EQ(b.size(), 32u + 64u + 1u + 1u);
  // version 03, no records, header 97 bytes, records 61 bytes
  EXPECT_EQ(hex(b.substr(0, 1)), "03");
  // Numbers are stored low byte first: 6100 is 0x61 = 97 for the header, 3d00 is 0x3d = 61 for the
  // record.
  EXPECT_EQ(hex(b.substr(4, 8)), "00000000" "6100" "3d00");
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The year byte counts from 1900, so 2026 is stored as 126. The month byte runs from 1, while
  // tm_mon starts at 0.
  EXPECT_EQ(static_cast<unsigned char>(b[1]), tm.tm_year % 256);
  EXPECT_EQ(static_cast<unsigned char>(b[2]), tm.tm_mon + 1);
  // field descriptors: name, type, width, decimals; then 0D and the end mark
  EXPECT_EQ(hex(b.substr(32, 32)), hex(std::string("NAME\0\0\0\0\0\0\0C\0\0\0\0\x23\0", 18) + std::string(14, '\0')));
  // The explicit length 18 keeps the zero bytes, which would otherwise end the string. The name
  // fills 11 bytes, then come the type, four zeros, the width (0x19 = 25) and the decimals.
  EXPECT_EQ(hex(b.substr(64, 18)), hex(std::string("PHONE\0\0\0\0\0\0C\0\0\0\0\x19\0", 18)));
  EXPECT_EQ(hex(b.substr(96)), "0d1a");

  Table::create(path("PLK.DBF"), kSent);
  b = kovtest::slurp(path("PLK.DBF"));
  EXPECT_EQ(hex(b.substr(0, 1)), "83");
  std::string m = kovtest::slurp(path("PLK.DBT"));
  ASSERT_EQ(m.size(), 512u);
  // The first four bytes hold the next free block, low byte first. Block 0 is this header, so the
  // first memo goes to block 1.
  EXPECT_EQ(hex(m.substr(0, 4)), "01000000");
  EXPECT_EQ(m[16], 3);
}

TEST_F(XbaseTest, BadFieldListsAreRefused) {
  // One broken rule each: no fields at all, width zero, an unknown type, names equal but for case,
  // a name of 12 characters where 10 fit, a date not 8 wide, a memo field not 10 wide.
  const std::vector<std::vector<FieldSpec>> bad = {
      {},
      {{"NAME", 'C', 0, 0}},
      {{"NAME", 'X', 5, 0}},
      {{"NAME", 'C', 5, 0}, {"name", 'C', 5, 0}},
      {{"TOOLONGNAME1", 'C', 5, 0}},
      {{"D", 'D', 6, 0}},
      {{"M", 'M', 4, 0}},
  };
  for (const auto& f : bad) EXPECT_THROW(Table::create(path("BAD.DBF"), f), XbaseError);
}

TEST_F(XbaseTest, RecordsChangedDeletedPackedAndReopened) {
  Table::create(path("PLK.DBF"), kSent);
  {
    Table t(path("PLK.DBF"));
    add_sent(t, "first", "20261201", "09:00");
    add_sent(t, "second", "20261202", "10:00");
    add_sent(t, "third", "20261203", "11:00");
    // A loaded record is rewritten in place by post(), so the count stays at three.
    t.load(2);
    t.set(t.field("SUBJECT"), "second, edited");
    t.set(t.field("PAGES"), "12");
    t.post();
    t.load(1);
    t.set_deleted(true);
    // PAGES is two wide, so three digits are refused rather than cut. Dates must come as YYYYMMDD
    // and logicals as T or F. These calls come after set_deleted() has posted, and nothing is
    // posted after them.
    EXPECT_THROW(t.set(t.field("PAGES"), "123"), XbaseError);
    EXPECT_THROW(t.set(t.field("DATESENT"), "1.2.2026"), XbaseError);
    EXPECT_THROW(t.set(t.field("SENT"), "maybe"), XbaseError);
  }
  {
    Table t(path("PLK.DBF"));
    ASSERT_EQ(t.record_count(), 3u);
    // Deleting only sets the mark: the record keeps its number and still counts until pack()
    // removes it.
    t.load(1);
    EXPECT_TRUE(t.is_deleted());
    t.load(2);
    EXPECT_EQ(t.get(t.field("SUBJECT")), "second, edited");
    EXPECT_EQ(t.get(t.field("PAGES")), "12");
    EXPECT_EQ(t.get(t.field("SENT")), "T");
    EXPECT_EQ(t.get(t.field("DATESENT")), "20261202");
    EXPECT_EQ(t.get(t.field("RECIPIENT")), "");
    t.pack();
    EXPECT_EQ(t.record_count(), 2u);
  }
  Table t(path("PLK.DBF"));
  ASSERT_EQ(t.record_count(), 2u);
  EXPECT_EQ(subjects(t), (std::vector<std::string>{"second, edited", "third"}));
  // header count, size and the end mark agree after the pack
  std::string b = kovtest::slurp(path("PLK.DBF"));
  const std::size_t hlen = 32 + 32 * kSent.size() + 1;
  // 353 + 2 * 247 + 1 = 848 bytes. A longer file would mean that pack() left the old third record
  // behind the new end.
  EXPECT_EQ(b.size(), hlen + 2 * t.record_length() + 1);
  EXPECT_EQ(b.back(), '\x1a');
}

TEST_F(XbaseTest, TableIsOpenedForExclusiveUse) {
  Table::create(path("PLKPB.DBF"), kPhone);
  Table t(path("PLKPB.DBF"));
  // The lock must hold even against a second open in the same process. The first table has to stay
  // alive here, since closing it would let the second open succeed.
  EXPECT_THROW(Table second(path("PLKPB.DBF")), XbaseError);
}

TEST_F(XbaseTest, MemosRoundTripGrowShrinkAndSurviveAPack) {
  Table::create(path("PLK.DBF"), kSent);
  const std::string big(1500, 'x');
  const std::string rtf = "{\\rtf1\\ansi Hello\\par}";
  {
    Table t(path("PLK.DBF"));
    for (int i = 0; i < 3; ++i) {
      t.blank();
      t.set(t.field("SUBJECT"), "fax " + std::to_string(i));
      // set_memo() writes the memo file at once but puts the block number only in the buffer, so
      // it must come before post(). The big text with its two end bytes needs 1502 bytes, three
      // blocks of 512; the others fit in one.
      t.set_memo(t.field("RTFDOC"), i == 1 ? big : rtf + std::to_string(i));
      t.post();
    }
    t.load(1);
    EXPECT_EQ(t.memo(t.field("RTFCOVER")), "");
    EXPECT_EQ(t.memo(t.field("RTFDOC")), rtf + "0");
    t.set_memo(t.field("RTFDOC"), "short");  // fits the old block: rewritten in place
    t.post();
    EXPECT_EQ(t.get(t.field("RTFDOC")), "1");
    t.load(3);
    t.set_memo(t.field("RTFDOC"), big + big);  // grows: goes to the end
    t.post();
    t.load(2);
    t.set_deleted(true);
    // The byte 1A ends a memo, so text holding it could not be read back whole. The literal is
    // split because b is a hex digit and would be taken into the escape.
    EXPECT_THROW(t.set_memo(t.field("RTFCOVER"), std::string("a\x1a" "b")), XbaseError);
  }
  const auto before = kovtest::slurp(path("PLK.DBT")).size();
  {
    Table t(path("PLK.DBF"));
    t.load(1);
    EXPECT_EQ(t.memo(t.field("RTFDOC")), "short");
    t.load(2);
    EXPECT_EQ(t.memo(t.field("RTFDOC")), big);
    t.load(3);
    EXPECT_EQ(t.memo(t.field("RTFDOC")), big + big);
    t.pack();
  }
  // The pack drops the deleted record's three blocks and the block that record 3 left when its
  // memo grew.
  EXPECT_LT(kovtest::slurp(path("PLK.DBT")).size(), before);
  Table t(path("PLK.DBF"));
  ASSERT_EQ(t.record_count(), 2u);
  t.load(1);
  EXPECT_EQ(t.memo(t.field("RTFDOC")), "short");
  // The former record 3 is now record 2, and its memo may have moved too; the block number in the
  // record must have followed it.
  t.load(2);
  EXPECT_EQ(t.memo(t.field("RTFDOC")), big + big);
  EXPECT_EQ(t.get(t.field("SUBJECT")), "fax 2");
}

TEST_F(XbaseTest, TagsOrderTheRecordsAndLeaveOutDeletedOnes) {
  Table::create(path("PLK.DBF"), kSent);
  Table::create(path("PLKPB.DBF"), kPhone);
  {
    Table t(path("PLK.DBF"));
    add_sent(t, "mid", "20261202", "10:00");
    add_sent(t, "late morning", "20261203", "11:30");
    add_sent(t, "old", "20251231", "23:59");
    add_sent(t, "afternoon", "20261203", "14:05");
    add_sent(t, "never sent", "", "");
    // Both parts have fixed width, so comparing text compares times: "2026120311:30" sorts before
    // "2026120314:05". An empty date gives blanks, which sort below digits, so the fax never sent
    // comes last in descending order.
    t.index_tag({"DATESENT", "DTOS(DATESENT)+TIMESENT", ".not. deleted()", true});
    EXPECT_EQ(subjects(t), (std::vector<std::string>{"afternoon", "late morning", "mid", "old", "never sent"}));
    t.load(3);
    t.set_deleted(true);
    EXPECT_EQ(subjects(t), (std::vector<std::string>{"afternoon", "late morning", "mid", "never sent"}));
    add_sent(t, "newest", "20261215", "08:00");
    EXPECT_EQ(subjects(t).front(), "newest");
    t.set_order(0);
    // Natural order ignores the tag's condition, so the deleted record is counted: five added at
    // first and one later.
    EXPECT_EQ(t.ordered().size(), 6u);
  }
  {
    Table t(path("PLK.DBF"));  // the order comes back from the index file
    EXPECT_FALSE(t.index_was_rebuilt());
    ASSERT_EQ(t.tag_order("datesent"), 1);
    // The table was closed in natural order, yet opens with the first tag current: the chosen
    // order is not kept, only the tags are.
    EXPECT_EQ(t.order(), 1);
    EXPECT_EQ(subjects(t), (std::vector<std::string>{"newest", "afternoon", "late morning", "mid", "never sent"}));
    t.pack();
    EXPECT_EQ(subjects(t), (std::vector<std::string>{"newest", "afternoon", "late morning", "mid", "never sent"}));
  }
  Table p(path("PLKPB.DBF"));
  // Keys compare by byte value without folding case, so every capital sorts before "alpha".
  for (const char* n : {"Zeta", "alpha", "Beta", "Alpha"}) {
    p.blank();
    p.set(p.field("NAME"), n);
    p.post();
  }
  p.index_tag({"NAME", "NAME", ".not. deleted()", false});
  std::vector<std::string> names;
  for (std::uint32_t r : p.ordered()) {
    p.load(r);
    names.push_back(p.get(p.field("NAME")));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Zeta", "alpha"}));
  EXPECT_THROW(p.index_tag({"BAD", "NOFIELD", "", false}), XbaseError);
  EXPECT_THROW(p.index_tag({"BAD", "DTOS(NAME)", "", false}), XbaseError);
  EXPECT_THROW(p.index_tag({"BAD", "NAME", "recno() > 3", false}), XbaseError);
}

TEST_F(XbaseTest, IndexFileRoundTripsThroughManyNodes) {
  // Enough keys for several leaves and two interior levels.
  std::vector<CdxTag> tags(2);
  tags[0].def = {"NAME", "NAME", ".not. deleted()", false};
  tags[0].key_length = 35;
  tags[1].def = {"DATETIME", "DTOS(DATEREC)+TIMEREC", ".not. deleted()", true};
  tags[1].key_length = 13;
  for (std::uint32_t i = 1; i <= 3000; ++i) {
    // 7 and 3001 share no factor, so the 3000 names are distinct but out of record order: record 1
    // gets 100007, record 429 gets 100002.
    std::string k = "name " + std::to_string(100000 + i * 7 % 3001);
    k.resize(35, ' ');
    tags[0].entries.push_back({k, i});
    // Ten records in a row share the date part and differ in the minutes, so neighbouring keys
    // have long common prefixes. Each key is 8 + 5 = 13 characters.
    tags[1].entries.push_back({"2026" + std::to_string(1000 + i / 10) + "12:" + std::to_string(10 + i % 50), i});
  }
  // cdx_write() takes entries ascending by key, then record number. Entries were added by rising
  // number, and a stable sort keeps that order among equal keys.
  for (auto& t : tags)
    std::stable_sort(t.entries.begin(), t.entries.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  auto bytes = cdx_write(tags);
  EXPECT_EQ(bytes.size() % 512, 0u);
  auto back = cdx_read(bytes);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].def.name, "DATETIME");  // the directory is in name order
  EXPECT_TRUE(back[0].def.descending);
  EXPECT_EQ(back[0].def.key, "DTOS(DATEREC)+TIMEREC");
  EXPECT_EQ(back[0].def.cond, ".not. deleted()");
  // Entries stay ascending even in a descending tag; the direction is only a flag, applied when
  // the order is read.
  EXPECT_EQ(back[0].entries, tags[1].entries);
  EXPECT_EQ(back[1].entries, tags[0].entries);
  EXPECT_FALSE(back[1].def.descending);
}

TEST_F(XbaseTest, MissingStaleOrBrokenIndexFiles) {
  Table::create(path("PLKPB.DBF"), kPhone);
  {
    Table p(path("PLKPB.DBF"));
    for (const char* n : {"b", "a"}) {
      p.blank();
      p.set(p.field("NAME"), n);
      p.post();
    }
    p.index_tag({"NAME", "NAME", ".not. deleted()", false});
  }
  const std::string good = kovtest::slurp(path("PLKPB.CDX"));
  // Missing: no tags; creating the tag again gives the same file.
  ::unlink(path("PLKPB.CDX").c_str());
  {
    Table p(path("PLKPB.DBF"));
    EXPECT_TRUE(p.tags().empty());
    EXPECT_EQ(p.order(), 0);
    p.index_tag({"NAME", "NAME", ".not. deleted()", false});
  }
  EXPECT_EQ(kovtest::slurp(path("PLKPB.CDX")), good);
  // Stale (the table changed behind it): rebuilt from the table.
  {
    std::string dbf = kovtest::slurp(path("PLKPB.DBF"));
    dbf[97] = '*';  // first record marked deleted by someone else
    kovtest::write_file(path("PLKPB.DBF"), dbf);
    Table p(path("PLKPB.DBF"));
    EXPECT_TRUE(p.index_was_rebuilt());
    // Record 1 now fails the tag's condition, which leaves record 2. The table on disk keeps this
    // mark for the rest of the test.
    EXPECT_EQ(p.ordered(), std::vector<std::uint32_t>{2});
  }
  // Broken: dropped, so the owner creates the tag again.
  for (std::size_t at : {0u, 12u, 1024u + 2u, 1024u + 23u}) {
    // Each round starts from the intact bytes, so one changed byte alone must be enough to have
    // the index dropped.
    std::string bad = good;
    bad[at] = '\x7f';
    kovtest::write_file(path("PLKPB.CDX"), bad);
    Table p(path("PLKPB.DBF"));
    EXPECT_TRUE(p.index_was_rebuilt()) << at;
    EXPECT_TRUE(p.tags().empty()) << at;
    EXPECT_FALSE(root.exists("PLKPB.CDX")) << at;
  }
  // 700 bytes end inside the second 512-byte block.
  kovtest::write_file(path("PLKPB.CDX"), good.substr(0, 700));
  Table p(path("PLKPB.DBF"));
  EXPECT_TRUE(p.tags().empty());
}

TEST_F(XbaseTest, DamagedTablesAreRefusedAndLeftAlone) {
  Table::create(path("PLK.DBF"), kSent);
  {
    Table t(path("PLK.DBF"));
    add_sent(t, "one", "20261201", "09:00");
    // add_sent() left the buffer on record 1, so this memo and the post change that record instead
    // of adding one.
    t.set_memo(t.field("RTFDOC"), "memo");
    t.post();
  }
  const std::string dbf = kovtest::slurp(path("PLK.DBF"));
  const std::string dbt = kovtest::slurp(path("PLK.DBT"));
  const std::size_t hlen = 32 + 32 * kSent.size() + 1;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"cut short", [](std::string& b) { b.resize(40); }},
      {"version", [](std::string& b) { b[0] = 0x30; }},
      {"count past end", [](std::string& b) { b[4] = 9; }},
      {"header past end", [](std::string& b) { b[8] = 0; b[9] = 0x40; }},
      {"record length", [](std::string& b) { b[10] = 5; }},
      {"field type", [](std::string& b) { b[32 + 11] = 'Q'; }},
      {"no end of fields", [hlen](std::string& b) { b[hlen - 1] = 'X'; }},
      {"memo flag", [](std::string& b) { b[0] = 0x03; }},
  };
  for (const Case& c : cases) {
    std::string bad = dbf;
    c.damage(bad);
    kovtest::write_file(path("PLK.DBF"), bad);
    EXPECT_THROW(Table t(path("PLK.DBF")), XbaseError) << c.what;
    // A refused open must not write, not even to repair: the damaged bytes have to be still there
    // exactly.
    EXPECT_EQ(kovtest::slurp(path("PLK.DBF")), bad) << c.what;
  }
  kovtest::write_file(path("PLK.DBF"), dbf);
  // A memo block out of range and a memo without its end mark.
  {
    std::string bad = dbf;
    // The sum skips the header, the deleted mark and the nine fields before RTFDOC: 353 + 237 =
    // 590. The block number is ten characters of text, padded on the left.
    const std::size_t memo_at = hlen + 1 + 50 + 1 + 8 + 5 + 35 + 25 + 2 + 100 + 10;
    std::memcpy(&bad[memo_at], "       999", 10);
    kovtest::write_file(path("PLK.DBF"), bad);
    // Opening succeeds because memo blocks are checked only when read. Block 999 would start at
    // byte 511488, far past the end.
    Table t(path("PLK.DBF"));
    t.load(1);
    EXPECT_THROW(t.memo(t.field("RTFDOC")), XbaseError);
  }
  kovtest::write_file(path("PLK.DBF"), dbf);
  // Keeps the header block and the first two bytes of the memo, "me", so reading reaches the end
  // of the file without finding 1A 1A.
  kovtest::write_file(path("PLK.DBT"), dbt.substr(0, 512 + 2));
  {
    Table t(path("PLK.DBF"));
    t.load(1);
    EXPECT_THROW(t.memo(t.field("RTFDOC")), XbaseError);
  }
  ::unlink(path("PLK.DBT").c_str());
  // With memo fields in the table, a missing memo file already fails the open, unlike a bad block,
  // which fails only on reading.
  EXPECT_THROW(Table t(path("PLK.DBF")), XbaseError);
}
