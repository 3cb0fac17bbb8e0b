// Phone lists against Python's csv module: Python reads the .LST files we
// export, our reader reads lists Python writes, and the lines where we
// deliberately differ from RFC 4180 have rows of their own.
#include "pd_fixture.h"

#include <array>
#include <cstdio>
#include <memory>

namespace {

using pdtest::entry;

// Python prints each row's fields joined by '|', one row a line.
const char kReadRows[] =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
    "    for row in csv.reader(f):\n"
    "        print('|'.join(row))\n";

class CsvInterop : public pdtest::Book {
 protected:
  // Runs a Python snippet with one argument and returns what it prints. The
  // script lives in this test's own root: another run of the suite on the
  // machine must not swap it under us.
  std::string python(const std::string& code, const std::string& arg) const {
    std::string script = host("TEMP/csv_interop.py");
    std::ofstream(script) << code;
    std::string cmd = "python3 '" + script + "' '" + arg + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p.get())) out += buf.data();
    return out;
  }
};

TEST_F(CsvInterop, PythonReadsOurExport) {
  PDENTRY a = entry("Quote \"Q\" Ltd", "+1 555 0100", "555 0101", "A, B and C", "say \"hi\", then go", "9600");
  std::snprintf(a.address1, sizeof a.address1, "%s", "1 Main St.");
  std::snprintf(a.pager, sizeof a.pager, "%s", "77");
  ASSERT_EQ(add(a), 0);
  ASSERT_EQ(add(entry("Plain", "1")), 0);
  ASSERT_EQ(add(entry("Caf\xE9", "2")), 0);
  ASSERT_EQ(PD_addmember(ctx, "Plain", "Team, \"A\""), 0);
  ASSERT_EQ(PD_exportfile(ctx, "C:\\ORMENTEL\\DATA\\out.LST"), 0);
  EXPECT_EQ(python(kReadRows, host("DATA/out.LST")),
            "Caf\xC3\xA9|2|||||||\n"
            "Plain|1|||||||\n"
            "Quote \"Q\" Ltd|+1 555 0100|A, B and C|1 Main St.||555 0101|say \"hi\", then go|9600|77\n");
  EXPECT_EQ(python(kReadRows, host("DATA/out.GLS")), "Team, \"A\"|Plain\n");
}

TEST_F(CsvInterop, WeReadWhatPythonWrites) {
  // Rows in the common subset: quoted or not as Python chooses.
  const char kWrite[] =
      "import csv, sys\n"
      "rows = [['Ann', '123', 'Co, Inc', 'St', 'City', '456', 'a \"quoted\" remark', '', '9'],\n"
      "        ['Bob', '7'],\n"
      "        ['Cid \"C\"', '', '', '', '', '', '', '', '']]\n"
      "for quoting in (csv.QUOTE_MINIMAL, csv.QUOTE_ALL):\n"
      "    with open(sys.argv[1] + str(quoting), 'w', newline='') as f:\n"
      "        csv.writer(f, quoting=quoting).writerows(rows)\n";
  python(kWrite, host("DATA/py.csv"));
  for (const char* q : {"0", "1"}) {
    UTLIST list{};
    SHORT count = 0;
    ASSERT_EQ(PD_readcsv(ctx, &list, (std::string("C:\\ORMENTEL\\DATA\\py.csv") + q).c_str(), 0, &count), 0);
    ASSERT_EQ(count, 3);
    void* d = nullptr;
    SHORT len = 0;
    UT_getfirstitem(ctx, &list, &d, &len);
    const PDENTRY* e = static_cast<PDENTRY*>(d);
    EXPECT_STREQ(e->company, "Co, Inc");
    EXPECT_STREQ(e->remark, "a \"quoted\" remark");
    EXPECT_STREQ(e->pager, "9");
    UT_getnextitem(ctx, &list, &d, &len);
    EXPECT_STREQ(static_cast<PDENTRY*>(d)->name, "Bob");
    UT_getnextitem(ctx, &list, &d, &len);
    EXPECT_STREQ(static_cast<PDENTRY*>(d)->name, "Cid \"C\"");
    UT_clearlist(ctx, &list);
  }
}

TEST_F(CsvInterop, DeliberateDeviationsFromRfc4180) {
  struct Row {
    const char* line;
    const char* ours;    // name|fax|company as our reader takes them
    const char* python;  // the first three fields as Python's csv reads them
  } rows[] = {
      // Text before an opening quote is dropped.
      {"x\"Ann\",1,Co", "Ann|1|Co", "x\"Ann\"|1|Co"},
      // Text after a closing quote is ignored.
      {"\"Ann\"x,1,Co", "Ann|1|Co", "Annx|1|Co"},
      // Blanks around a field are stripped.
      {"  Ann  , 1 ,Co", "Ann|1|Co", "  Ann  | 1 |Co"},
      // Fields are cut to their widths; a fax number too long is dropped.
      {"Ann,1234567890123456789012345678901,Co", "Ann||Co", "Ann|1234567890123456789012345678901|Co"},
  };
  for (const Row& r : rows) {
    write("DATA/dev.csv", std::string(r.line) + "\r\n");
    UTLIST list{};
    SHORT count = 0;
    ASSERT_EQ(PD_readcsv(ctx, &list, "C:\\ORMENTEL\\DATA\\dev.csv", 0, &count), 0);
    ASSERT_EQ(count, 1) << r.line;
    void* d = nullptr;
    SHORT len = 0;
    UT_getfirstitem(ctx, &list, &d, &len);
    const PDENTRY* e = static_cast<PDENTRY*>(d);
    EXPECT_EQ(std::string(e->name) + "|" + e->fax + "|" + e->company, r.ours) << r.line;
    UT_clearlist(ctx, &list);
    std::string py = python(kReadRows, host("DATA/dev.csv"));
    std::string first3 = py.substr(0, py.find('\n'));
    std::size_t cut = 0;
    for (int i = 0; i < 3 && cut != std::string::npos; i++) cut = first3.find('|', cut + (i ? 1 : 0));
    EXPECT_EQ(first3.substr(0, cut), r.python) << r.line;
  }
}

}  // namespace
