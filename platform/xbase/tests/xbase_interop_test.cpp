// Our tables, memos and indexes read by readers we did not write:
// python3-dbfread, XBase.pm (dbf_dump, index_dump) and dbview; and a table
// XBase.pm writes opened by ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "kovtestfix.h"
#include "xbase.h"

using namespace kovxbase;

namespace {

// Checks the file formats against independent programs: tables written here are dumped by outside
// tools and their output compared with expected text, and in the last test a table written by Perl
// is opened here. Commands go through a shell, with error output merged into the result, so a
// tool's complaint shows up in the comparison. The exit status is not looked at, and a pipe that
// cannot be opened gives an empty string. Most tests fill a table first with make_received, whose
// record numbers and deleted record their expected text depends on.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// For a program found on the path the shell prints its full path, so a slash in the output means
// it is installed.
bool have(const char* tool) { return run(std::string("command -v ") + tool).find('/') != std::string::npos; }

struct XbaseInterop : ::testing::Test {
  kovtest::TempRoot root;
  // Tables are named by their host path here, as the outside tools know nothing of Windows names.
  std::string dir() const { return root.path(); }

  // PLKREC-like table: three faxes, two of one day, the middle one deleted,
  // and a memo field to prove the memo file.
  void make_received() {
    Table::create(dir() + "/PLKREC.DBF", {{"DATEREC", 'D', 8, 0},
                                          {"TIMEREC", 'C', 5, 0},
                                          {"FROM", 'C', 20, 0},
                                          {"PAGES", 'N', 2, 0},
                                          {"FAXFILE", 'C', 12, 0},
                                          {"NOTES", 'C', 60, 0},
                                          {"DOC", 'M', 10, 0},
                                          {"SEEN", 'L', 1, 0}});
    Table t(dir() + "/PLKREC.DBF");
    // The key is the eight digits of the date followed by the time, such as "2026121409:15", so
    // plain text order is order in time. The tag exists before any record, so each post has to add
    // its key; the last value makes it descending.
    t.index_tag({"DATETIME", "DTOS(DATEREC)+TIMEREC", ".not. deleted()", true});
    const std::string long_memo(700, 'm');
    struct Row {
      const char *date, *time, *from, *pages, *file, *memo;
    };
    for (const Row& r : {Row{"20261214", "09:15", "+49 30 1234", "2", "REC1.LKF", "first memo"},
                         Row{"20261215", "08:00", "ACME", "1", "REC2.LKF", ""},
                         Row{"20261215", "16:45", "Far End", "12", "REC3.LKF", long_memo.c_str()}}) {
      // blank() starts a new record, the set calls fill it and post() stores it. NOTES is never
      // set and stays blank, which the dumps show as an empty column.
      t.blank();
      t.set(t.field("DATEREC"), r.date);
      t.set(t.field("TIMEREC"), r.time);
      t.set(t.field("FROM"), r.from);
      t.set(t.field("PAGES"), r.pages);
      t.set(t.field("FAXFILE"), r.file);
      t.set(t.field("SEEN"), "T");
      t.set_memo(t.field("DOC"), r.memo);
      t.post();
    }
    // Record 2 is REC2.LKF. It is marked, not removed: readers still find it among the deleted
    // records, while the tag's filter drops its key.
    t.load(2);
    t.set_deleted(true);
  }
};

}  // namespace

TEST_F(XbaseInterop, DbfreadReadsFieldsValuesMemosAndDeletedFlags) {
  make_received();
  // The script prints the field list, then the live records, then the deleted ones. An empty memo
  // may come back as None, so the length and the first five letters are taken with that in mind.
  const std::string py =
      "import dbfread\n"
      "t = dbfread.DBF('" + dir() + "/PLKREC.DBF', load=True)\n"
      "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n"
      "for r in t.records: print(r['DATEREC'].isoformat(), r['TIMEREC'], r['FROM'], r['PAGES'], r['FAXFILE'], len(r['DOC'] or ''), r['DOC'][:5] if r['DOC'] else None, r['SEEN'])\n"
      "for r in t.deleted: print('deleted', r['FAXFILE'])\n";
  kovtest::write_file(dir() + "/read.py", py);
  // The full path picks the system's interpreter, the one a packaged dbfread is installed for.
  const std::string out = run("/usr/bin/python3 " + dir() + "/read.py");
  EXPECT_EQ(out,
            "[('DATEREC', 'D', 8, 0), ('TIMEREC', 'C', 5, 0), ('FROM', 'C', 20, 0), ('PAGES', 'N', 2, 0), "
            "('FAXFILE', 'C', 12, 0), ('NOTES', 'C', 60, 0), ('DOC', 'M', 10, 0), ('SEEN', 'L', 1, 0)]\n"
            "2026-12-14 09:15 +49 30 1234 2 REC1.LKF 10 first True\n"
            "2026-12-15 16:45 Far End 12 REC3.LKF 700 mmmmm True\n"
            "deleted REC2.LKF\n");
}

TEST_F(XbaseInterop, XBasePerlDumpsRecordsAndIndexKeys) {
  if (!have("dbf_dump") || !have("index_dump")) GTEST_SKIP() << "libdbd-xbase-perl not installed";
  make_received();
  // dbf_dump lists the live records.
  const std::string dump = run("dbf_dump --fs '|' " + dir() + "/PLKREC.DBF");
  EXPECT_EQ(dump,
            "20261214|09:15|+49 30 1234|2|REC1.LKF||first memo|1\n"
            "20261215|16:45|Far End|12|REC3.LKF||" + std::string(700, 'm') + "|1\n");
  EXPECT_EQ(run("index_dump -type char " + dir() + "/PLKREC.CDX"), "DATETIME\n");
  // Keys are stored ascending; the tag is descending, so ours is the reverse.
  const std::string keys = run("index_dump -type char " + dir() + "/PLKREC.CDX DATETIME");
  EXPECT_EQ(keys, "2026121409:15 1\n2026121516:45 3\n");
  Table t(dir() + "/PLKREC.DBF");
  // Descending order gives the newest fax first: record 3 of the 15th, then record 1 of the 14th.
  // Record 2 is deleted and not listed.
  EXPECT_EQ(t.ordered(), (std::vector<std::uint32_t>{3, 1}));
}

TEST_F(XbaseInterop, IndexDumpWalksATreeOfManyNodes) {
  if (!have("index_dump")) GTEST_SKIP() << "libdbd-xbase-perl not installed";
  Table::create(dir() + "/PLKPB.DBF", {{"NAME", 'C', 35, 0}, {"PHONE", 'C', 25, 0}});
  Table t(dir() + "/PLKPB.DBF");
  std::ostringstream want;
  for (int i = 0; i < 400; ++i) {  // several leaves and an interior node
    t.blank();
    // 37 and 400 share no factor, so the 400 names are all different, from 1000 to 1399, but
    // arrive out of order: i = 1 gives 1037 and i = 11 gives 1007. With four digits throughout,
    // text order equals number order.
    t.set(t.field("NAME"), "Entry " + std::to_string(1000 + (i * 37) % 400));
    t.post();
  }
  // Here the tag is built over records already present, unlike in make_received, where it grows
  // with each post.
  t.index_tag({"NAME", "NAME", ".not. deleted()", false});
  // The expected text comes from our own walk of the index, key and record number on each line, so
  // both walks must agree on every entry and its place.
  for (std::uint32_t r : t.ordered()) {
    t.load(r);
    want << t.get(t.field("NAME")) << ' ' << r << '\n';
  }
  EXPECT_EQ(run("index_dump -type char " + dir() + "/PLKPB.CDX NAME"), want.str());
}

TEST_F(XbaseInterop, DbviewShowsTheLiveRecords) {
  if (!have("dbview")) GTEST_SKIP() << "dbview not installed";
  make_received();
  const std::string out = run("dbview -b -t -d '|' " + dir() + "/PLKREC.DBF");
  // Only parts of the output are looked for, so the rest of dbview's layout does not matter.
  EXPECT_NE(out.find("20261214|09:15|+49 30 1234|2|REC1.LKF"), std::string::npos) << out;
  EXPECT_NE(out.find("REC3.LKF"), std::string::npos) << out;
}

TEST_F(XbaseInterop, TablesXBasePerlWritesOpenInOursWithTheirIndexBuilt) {
  // dbf_dump comes with XBase.pm, so finding it stands for having the module that the script
  // loads.
  if (!have("dbf_dump")) GTEST_SKIP() << "libdbd-xbase-perl not installed";
  // XBase.pm counts records from 0 and ours count from 1, so Zora is record 1 here. Mike is
  // deleted before the table is closed.
  const std::string pl =
      "use XBase;\n"
      "my $t = XBase->create(name => '" + dir() + "/PLKPB', field_names => ['NAME','PHONE'],\n"
      "  field_types => ['C','C'], field_lengths => [35,25], field_decimals => [0,0]) or die XBase->errstr;\n"
      "$t->set_record(0, 'Zora', '555 1');\n$t->set_record(1, 'Anna', '555 2');\n"
      "$t->set_record(2, 'Mike', '555 3');\n$t->delete_record(2);\n$t->close;\n";
  kovtest::write_file(dir() + "/write.pl", pl);
  // A script that succeeds prints nothing; a warning or a die message would appear here and stop
  // the test before the table is opened.
  ASSERT_EQ(run("perl " + dir() + "/write.pl"), "");
  Table t(dir() + "/PLKPB.dbf");
  // The count includes the deleted Mike; only the tag's filter leaves him out of the names below.
  EXPECT_EQ(t.record_count(), 3u);
  t.index_tag({"NAME", "NAME", ".not. deleted()", false});
  std::vector<std::string> names;
  for (std::uint32_t r : t.ordered()) {
    t.load(r);
    names.push_back(t.get(t.field("NAME")) + "/" + t.get(t.field("PHONE")));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Anna/555 2", "Zora/555 1"}));
}
