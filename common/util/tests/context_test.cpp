// The program context: defaults, installation settings from FAX.ini, the path
// table, unique names from counter files, page-file names, slots and memory.
#include <thread>
#include <set>
#include <vector>

#include "ul_fixture.h"

namespace {

using ultest::Root;

// Tests the UL_ context interface: what a fresh context holds, how FAX.ini fills it, and how
// names, counters, slots and memory blocks come out of it. The fixture tests share one flow:
// settings are written to files below a host folder, Setenv or UL_setenvpath loads them into the
// context, parameters are set on top, and the results are read back through the interface or
// straight from the ULINFO block. Counter files live on disk, not in the context, so what one draw
// leaves behind decides the next one. For that reason the order of the draws within a test
// matters.
TEST(UlContextPlain, DefaultsAndNullHandles) {
  HULINFO ctx = 0;
  ASSERT_EQ(UL_open(&ctx), 0);
  void* p = nullptr;
  ASSERT_EQ(UL_getpointer(ctx, &p), 0);
  // The pointer behind a context handle is the ULINFO block itself, so its fields can be read
  // directly. It is used only until UL_close.
  auto* u = static_cast<ULINFO*>(p);
  EXPECT_STREQ(u->module, "KOVIPS");
  EXPECT_EQ(u->warnings, 1);
  EXPECT_EQ(u->debuglevel, 0);
  EXPECT_EQ(u->traceflag, 0);
  EXPECT_EQ(UL_close(ctx), 0);
  EXPECT_EQ(UL_close(0), 0);  // a null context is accepted

  // Every function that takes a context refuses a null or a closed one.
  char buf[UL_PATHSIZE];
  SHORT v = 0;
  EXPECT_EQ(UL_getpathname(0, buf, ULPATH_BASE), ULERR_NOCONTEXT);
  // ctx still holds its old value after UL_close, so this call covers the closed context, while
  // the calls with 0 cover the null one.
  EXPECT_EQ(UL_getparm(ctx, ULPARM_DEBUGLEVEL, &v), ULERR_NOCONTEXT);
  EXPECT_EQ(UL_errdebug(0, "x"), ULERR_NOCONTEXT);
  EXPECT_EQ(UL_getpointer(0, &p), ULERR_NOCONTEXT);
}

TEST(UlContextPlain, MemoryBlocksAreZeroedAndGrowZeroed) {
  HANDLE h = 0;
  void* p = nullptr;
  ASSERT_EQ(UL_malloc(&h, 100, &p), 0);
  ASSERT_NE(h, 0u);
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0);
  void* q = nullptr;
  ASSERT_EQ(UL_getpointer(h, &q), 0);
  EXPECT_EQ(p, q);
  EXPECT_EQ(UL_freepointer(h), 0);
  EXPECT_EQ(UL_free(h), 0);
  // The handle value outlives its block. Using it after UL_free gives the same error as a null
  // context instead of a pointer.
  EXPECT_EQ(UL_getpointer(h, &q), ULERR_NOCONTEXT);

  ASSERT_EQ(UL_mallocmove(&h, 10, &p), 0);
  // The old ten bytes are filled with a value other than zero, so that after growing, byte 9 shows
  // the contents were kept and bytes 10 to 4999 show that the added part was cleared.
  std::memset(p, 0xAB, 10);
  ASSERT_EQ(UL_realloc(5000, &h), 0);
  // The pointer is fetched again because growing a block may move it; the address from before
  // UL_realloc must not be used.
  ASSERT_EQ(UL_getpointer(h, &p), 0);
  b = static_cast<unsigned char*>(p);
  EXPECT_EQ(b[9], 0xAB);
  for (int i = 10; i < 5000; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(UL_free(h), 0);
  HANDLE none = 0;
  // Unlike the C realloc, a null handle is not taken as a request for a new block.
  EXPECT_EQ(UL_realloc(10, &none), ULERR_NOMEMORY);
}

using Context = Root;

// The rows cover how a path is normalised: blanks around it go, a missing final backslash is added
// and one that is there is not doubled. Section and key names match in either case, while the
// value keeps its own. A NETPATH line is what turns netmode from 0 to 1.
TEST_F(Context, FaxIniGivesPathsAndNetMode) {
  struct Case {
    const char* ini;
    const char* path;
    const char* net;
    SHORT mode;
  } cases[] = {
      {"[FAX]\nNAME=OMDESK\nTITLE=T\nPATH=  C:\\ORMENTEL  \n", "C:\\ORMENTEL\\", "", 0},
      {"[FAX]\nNAME=OMDESK\nTITLE=T\nPATH=C:\\ORMENTEL\\\nNETPATH=C:\\NET\n", "C:\\ORMENTEL\\", "C:\\NET\\", 1},
      {"[fax]\nname=OMDESK\ntitle=T\npath=c:\\ormentel\nNETPATH=C:\\NET\\\n", "c:\\ormentel\\", "C:\\NET\\", 1},
  };
  for (const Case& c : cases) {
    WriteFaxIni(c.ini);
    ASSERT_EQ(UL_setenvpath(ctx_), 0) << c.ini;
    ULINFO* u = Info();
    EXPECT_STREQ(u->path, c.path);
    EXPECT_EQ(std::string(u->datapath), std::string(c.path) + "DATA\\");
    EXPECT_STREQ(u->netpath, c.net);
    EXPECT_EQ(u->netmode, c.mode);
    EXPECT_STREQ(u->name, "OMDESK");
    EXPECT_STREQ(u->title, "T");
  }
}

// The settings are checked in the order NAME, TITLE, PATH, and the first one missing decides the
// number. That is why a file without sections reports 13991, the number for NAME. Whether the
// folder exists is tested after the three values have been read.
TEST_F(Context, FaxIniProblemsGiveTheirNumbers) {
  struct Case {
    const char* ini;  // null: no file
    ULERROR rc;
  } cases[] = {
      {nullptr, 13990},
      {"[FAX]\nTITLE=T\nPATH=C:\\ORMENTEL\n", 13991},
      {"[FAX]\nNAME=N\nPATH=C:\\ORMENTEL\n", 13992},
      {"[FAX]\nNAME=N\nTITLE=T\n", 13993},
      {"garbage \x01\x02 without sections\n", 13991},
      {"[FAX]\nNAME=N\nTITLE=T\nPATH=C:\\NOWHERE\n", 13793},
      // A PATH too long for the 80-character fields is refused, not cut.
      {"[FAX]\nNAME=N\nTITLE=T\nPATH=C:\\AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
       13993},
  };
  for (const Case& c : cases) {
    // Each row starts without a file, so the null row really means no FAX.ini. fs::remove just
    // returns false when there is nothing to delete.
    fs::remove(Host("c/WINDOWS/FAX.ini"));
    if (c.ini) WriteFaxIni(c.ini);
    EXPECT_EQ(UL_setenvpath(ctx_), c.rc) << (c.ini ? c.ini : "(none)");
  }
  // A missing DATA folder: the detail names the folder.
  WriteFaxIni("[FAX]\nNAME=N\nTITLE=T\nPATH=C:\\ORMENTEL\n");
  // FAX.ini is valid at this point and the program folder exists, so the check gets past 13793 and
  // stops at the DATA folder below it.
  fs::remove_all(Host("c/ORMENTEL/DATA"));
  EXPECT_EQ(UL_setenvpath(ctx_), 13794);
  EXPECT_EQ(Info()->lasterror, 13794);
  EXPECT_STREQ(Info()->lastdetail, " - C:\\ORMENTEL\\DATA\\");
}



// Several results depend on what is set before the table is read: user 7 becomes the folder in
// options 6 and 35, OMHELP the file name in option 2, and option 21 returns the name stored under
// the same number. FAX.ini is written before Setenv because options 10 and 53 return its TITLE and
// NETPATH.
TEST_F(Context, PathTable) {
  WriteFaxIni("[FAX]\nNAME=OMDESK\nTITLE=Ormentel Desk\nPATH=C:\\ORMENTEL\nNETPATH=C:\\NET\n");
  Setenv();
  LONG user = 7;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_USER, &user), 0);
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_HELPNAME, "OMHELP"), 0);
  ASSERT_EQ(UL_setpathname(ctx_, "C:\\DOCS\\FAX0001.001", 21), 0);
  struct Case {
    SHORT option;
    const char* result;
  } cases[] = {
      {1, "C:\\ORMENTEL\\DATA\\KOV.DAT"},         {2, "C:\\ORMENTEL\\PROGRAM\\OMHELP.HLP"},
      {4, "C:\\ORMENTEL\\DATA\\KOV.UNQ"},         {6, "C:\\ORMENTEL\\7\\KOVFAX.LOG"},
      {35, "C:\\ORMENTEL\\7\\KOVFAX.LOG"},        {7, "C:\\ORMENTEL\\SEND\\KOVFAX.QUE"},
      {34, "C:\\ORMENTEL\\SEND\\KOVFAX.QUE"},     {9, "C:\\ORMENTEL\\KOV.BCH"},
      {10, "Ormentel Desk"},                      {11, "KOVIPS"},
      {16, "C:\\ORMENTEL\\"},                     {17, "C:\\ORMENTEL\\DATA\\"},
      {20, "C:\\ORMENTEL\\DATA\\KOVIPS.DEB"},     {21, "C:\\DOCS\\FAX0001.001"},
      {23, "C:\\ORMENTEL\\DATA\\KOVPR.SPL"},      {24, "C:\\ORMENTEL\\DATA\\"},
      {25, "C:\\ORMENTEL\\TEMP\\"},               {26, "C:\\ORMENTEL\\DATA\\KOVPHONE.DIR"},
      {27, "C:\\ORMENTEL\\DATA\\KOVNAME.LST"},    {28, "C:\\ORMENTEL\\DATA\\KOVGROUP.LST"},
      {33, "C:\\ORMENTEL\\RECEIVE\\KOVRECV.LOG"}, {36, "C:\\ORMENTEL\\RECEIVE\\KOVRECV.LOG"},
      {37, "C:\\ORMENTEL\\SEND\\KOVFAX.SPL"},     {38, "C:\\ORMENTEL\\SEND\\KOVFAX.LOG"},
      {39, "C:\\ORMENTEL\\RECEIVE\\"},            {40, "C:\\ORMENTEL\\"},
      {41, "C:\\ORMENTEL\\DATA\\OMDESK.INI"},     {42, "C:\\ORMENTEL\\SEND\\"},
      {43, "C:\\ORMENTEL\\TEMP\\KOVFILE.LST"},    {47, "C:\\ORMENTEL\\DATA\\REPORT.INI"},
      {50, "C:\\ORMENTEL\\LOGO\\"},               {53, "C:\\NET\\"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so a call that reports success but writes nothing cannot pass with the
    // previous row's text.
    char out[UL_PATHSIZE] = {};
    EXPECT_EQ(UL_getpathname(ctx_, out, c.option), 0) << c.option;
    EXPECT_STREQ(out, c.result) << c.option;
  }
  // Undefined options: 13001 and a trace line.
  std::string deb = TraceOn();
  // Besides gaps in the numbering, 0 and -1 test below the range. A few numbers, such as 5 and 22,
  // are in neither list and so are not checked here.
  for (SHORT option : {3, 8, 12, 15, 18, 19, 29, 44, 46, 48, 49, 51, 52, 54, 0, -1}) {
    char out[UL_PATHSIZE] = {};
    EXPECT_EQ(UL_getpathname(ctx_, out, option), ULERR_OPTION) << option;
  }
  EXPECT_NE(Read(deb).find("getpathname option = 3\r\n"), std::string::npos);
}

TEST_F(Context, LineNumberNamesIniAndDebugFiles) {
  Setenv();
  struct Case {
    SHORT line;
    const char* ini;
    const char* deb;
  } cases[] = {
      {0, "C:\\ORMENTEL\\DATA\\OMDESK.INI", "C:\\ORMENTEL\\DATA\\KOVIPS.DEB"},
      {1, "C:\\ORMENTEL\\DATA\\OMDESK.INI", "C:\\ORMENTEL\\DATA\\KOVIPS.DEB"},
      {2, "C:\\ORMENTEL\\DATA\\OMDESK2.INI", "C:\\ORMENTEL\\DATA\\KOVIPS2.DEB"},
      {12, "C:\\ORMENTEL\\DATA\\OMDESK12.INI", "C:\\ORMENTEL\\DATA\\KOVIPS12.DEB"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(UL_setparm(ctx_, ULPARM_LINE, &c.line), 0);
    char ini[UL_PATHSIZE], deb[UL_PATHSIZE];
    ASSERT_EQ(UL_getpathname(ctx_, ini, ULPATH_INI), 0);
    ASSERT_EQ(UL_getparm(ctx_, ULPARM_DEBUGFILE, deb), 0);
    EXPECT_STREQ(ini, c.ini);
    EXPECT_STREQ(deb, c.deb);
  }
  char trc[UL_PATHSIZE];
  // The last row has left the line number at 12, so a plain KOVIPS.TRC here shows that the trace
  // file ignores it.
  ASSERT_EQ(UL_getparm(ctx_, ULPARM_TRACEFILE, trc), 0);
  EXPECT_STREQ(trc, "C:\\ORMENTEL\\DATA\\KOVIPS.TRC");  // never a line number
}

// Builds the four bytes of a counter file, lowest byte first: 42 gives 2A 00 00 00 and 9999999
// gives 7F 96 98 00. The braced list keeps the zero bytes, where a C string would end at the first
// one.
std::string CounterBytes(DWORD n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

// A counter file holds the last number given out, not the next one. A draw adds one, stores the
// result and returns it as seven digits after the prefix; a missing file makes the first draw 0.
TEST_F(Context, UniqueNamesFromCounterFiles) {
  Setenv();
  char out[UL_PATHSIZE];
  // A missing counter file: seven zeros, and the file then holds 0.
  ASSERT_EQ(UL_gettempfilename(ctx_, "C:\\ORMENTEL\\DATA\\T.UNQ", out, "Q"), 0);
  EXPECT_STREQ(out, "Q0000000");
  EXPECT_EQ(Read("c/ORMENTEL/DATA/T.UNQ"), CounterBytes(0));
  ASSERT_EQ(UL_gettempfilename(ctx_, "C:\\ORMENTEL\\DATA\\T.UNQ", out, "Q"), 0);
  EXPECT_STREQ(out, "Q0000001");
  // After 9999999 the count starts again at zero.
  Write("c/ORMENTEL/DATA/T.UNQ", CounterBytes(9999999));
  // One more than 9999999 would need eight digits, and with the prefix letter the name would no
  // longer fit the eight characters of a DOS file name.
  ASSERT_EQ(UL_gettempfilename(ctx_, "C:\\ORMENTEL\\DATA\\T.UNQ", out, "Q"), 0);
  EXPECT_STREQ(out, "Q0000000");
  Write("c/ORMENTEL/DATA/T.UNQ", CounterBytes(41));
  ASSERT_EQ(UL_gettempfilename(ctx_, "C:\\ORMENTEL\\DATA\\T.UNQ", out, "Q"), 0);
  EXPECT_STREQ(out, "Q0000042");
  EXPECT_EQ(Read("c/ORMENTEL/DATA/T.UNQ"), CounterBytes(42));
  // A damaged (short) counter file is a read error and is left as it was.
  Write("c/ORMENTEL/DATA/T.UNQ", "x");
  EXPECT_EQ(UL_gettempfilename(ctx_, "C:\\ORMENTEL\\DATA\\T.UNQ", out, "Q"), ULERR_READ);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/T.UNQ"), "x");
  // A missing counter file is created, so a missing folder shows up as a create error and not as
  // an open error.
  EXPECT_EQ(UL_gettempfilename(ctx_, "C:\\NO\\DIR\\T.UNQ", out, "Q"), ULERR_CREATE);

  // The path options that draw names use their own counter files.
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_UNIQUE), 0);
  EXPECT_STREQ(out, "P0000000");
  EXPECT_TRUE(Exists("c/ORMENTEL/KOV.UNQ"));
  // The number is 1 because this option continues the counter in C:\ORMENTEL\KOV.UNQ, from which
  // the call before drew 0. The temporary file below starts at 0 again, since it counts in the
  // KOV.UNQ of the DATA folder.
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_DATAUNIQUE), 0);
  EXPECT_STREQ(out, "C:\\ORMENTEL\\DATA\\C0000001");
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_TEMPFILE), 0);
  EXPECT_STREQ(out, "C:\\ORMENTEL\\TEMP\\P0000000");
  EXPECT_TRUE(Exists("c/ORMENTEL/DATA/KOV.UNQ"));
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_SENDREQUEST), 0);
  EXPECT_STREQ(out, "S0000000");
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_RECVREQUEST), 0);
  EXPECT_STREQ(out, "R0000000");
  EXPECT_TRUE(Exists("c/ORMENTEL/DATA/FAXSREQ.UNQ"));
  EXPECT_TRUE(Exists("c/ORMENTEL/DATA/FAXRREQ.UNQ"));

  // Per-mailbox network folders: MBOX + three digits of the user number.
  fs::create_directories(Host("c/NET/MBOX007/DATA"));
  // Option 53 sets the network path, and with netmode 2 the mailbox folder of user 7 replaces the
  // program folder. The counter moves there too, which is why the mailbox's DATA folder had to be
  // created first.
  ASSERT_EQ(UL_setpathname(ctx_, "C:\\NET\\", 53), 0);
  SHORT mode = 2;
  LONG user = 7;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_NETMODE, &mode), 0);
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_USER, &user), 0);
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_TEMPFILE), 0);
  EXPECT_STREQ(out, "C:\\NET\\MBOX007\\TEMP\\P0000000");
  EXPECT_TRUE(Exists("c/NET/MBOX007/DATA/KOV.UNQ"));
}

// A new temporary name never names a file that is there already: with the
// counter set back (its file removed), the names of a document still queued
// (its first page, or the file itself) are passed over.
TEST_F(Context, ATemporaryNameIsNeverOneThatIsTaken) {
  Setenv();
  Write("c/ORMENTEL/TEMP/P0000000.001", "a queued job's page");
  Write("c/ORMENTEL/TEMP/P0000001", "a queued job file");
  char out[UL_PATHSIZE];
  // The counter file does not exist yet, so the draw starts at 0: number 0 is taken by its page
  // .001, number 1 by the file of that very name, and 2 is the first free one.
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_TEMPFILE), 0);
  EXPECT_STREQ(out, "C:\\ORMENTEL\\TEMP\\P0000002");
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/P0000000.001"), "a queued job's page");
  EXPECT_EQ(Read("c/ORMENTEL/TEMP/P0000001"), "a queued job file");

  // Any page of a name takes it, not only the first (a document whose first
  // page is gone, or a later page a copy of several pages would write
  // over), and a long run of taken names is passed over whole.
  struct Case {
    std::vector<std::string> there;
    const char* drawn;
  };
  // The lower-case page shows that taken names are compared without regard to case, and .999 is
  // the highest page number there is. The empty row is the control: with nothing in the way, no
  // number is skipped.
  const Case cases[] = {
      {{"P0000000.002"}, "C:\\ORMENTEL\\TEMP\\P0000001"},
      {{"p0000000.017", "P0000001.999"}, "C:\\ORMENTEL\\TEMP\\P0000002"},
      {{}, "C:\\ORMENTEL\\TEMP\\P0000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn);
    fs::remove_all(Host("c/ORMENTEL/TEMP"));
    fs::create_directories(Host("c/ORMENTEL/TEMP"));
    // Without this the count would go on from the previous row, and the draw would miss the taken
    // names instead of having to pass over them.
    fs::remove(Host("c/ORMENTEL/DATA/KOV.UNQ"));
    for (const std::string& name : c.there) Write("c/ORMENTEL/TEMP/" + name, "taken");
    ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_TEMPFILE), 0);
    EXPECT_STREQ(out, c.drawn);
    for (const std::string& name : c.there) EXPECT_EQ(Read("c/ORMENTEL/TEMP/" + name), "taken");
  }
  fs::remove(Host("c/ORMENTEL/DATA/KOV.UNQ"));
  // Takes the numbers 0 to 39 with one page each, so the draw has to go on to 40.
  for (int n = 0; n < 40; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07d.001", n);
    Write(std::string("c/ORMENTEL/TEMP/") + name, "taken");
  }
  ASSERT_EQ(UL_getpathname(ctx_, out, ULPATH_TEMPFILE), 0);
  EXPECT_STREQ(out, "C:\\ORMENTEL\\TEMP\\P0000040");
}

// Each thread has its own context, so the counter file is all they share. Reading and storing the
// number must be one step across contexts; otherwise both could read the same value and return the
// same name. RACE.UNQ does not exist at the start, so its creation is contested as well.
TEST_F(Context, TwoDrawersAtOnceNeverShareANumber) {
  Setenv();
  constexpr int kEach = 100;
  std::vector<std::string> a, b;
  auto draw = [](std::vector<std::string>* out) {
    HULINFO ctx = 0;
    ASSERT_EQ(UL_open(&ctx), 0);
    for (int i = 0; i < kEach; ++i) {
      char name[UL_PATHSIZE];
      ASSERT_EQ(UL_gettempfilename(ctx, "C:\\ORMENTEL\\DATA\\RACE.UNQ", name, "P"), 0);
      out->push_back(name);
    }
    UL_close(ctx);
  };
  // Each thread fills its own vector, which therefore needs no lock; the vectors are read only
  // after both joins.
  std::thread t1(draw, &a), t2(draw, &b);
  t1.join();
  t2.join();
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // The set drops equal names, so 200 entries mean that no number was given twice. The first draw
  // is 0, so the file must end at 199.
  EXPECT_EQ(all.size(), 2u * kEach);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/RACE.UNQ"), CounterBytes(2 * kEach - 1));
}

// A numeric page extension is replaced, while any other extension stays and the page is added
// behind it: FAX0001.001 becomes FAX0001.012, but LETTER.TXT becomes LETTER.TXT.001. A final dot
// is used as it is, and a dot in a folder name does not count. Pages run from 1 to 999.
TEST_F(Context, PageFileNames) {
  Setenv();
  struct Case {
    const char* name;
    SHORT page;
    ULERROR rc;
    const char* out;
  } cases[] = {
      {"FAX0001", 2, 0, "FAX0001.002"},
      {"FAX0001.001", 12, 0, "FAX0001.012"},
      {"LETTER.TXT", 1, 0, "LETTER.TXT.001"},
      {"FAX0001.", 999, 0, "FAX0001.999"},
      {"C:\\A.B\\FAX", 3, 0, "C:\\A.B\\FAX.003"},
      {"FAX", 0, ULERR_OPTION, nullptr},
      {"FAX", 1000, ULERR_OPTION, nullptr},
      {"", 1, ULERR_OPTION, nullptr},
  };
  for (const Case& c : cases) {
    char out[UL_PATHSIZE] = {};
    EXPECT_EQ(UL_getpageext(ctx_, out, c.name, c.page), c.rc) << c.name << " " << c.page;
    if (c.out) {
      EXPECT_STREQ(out, c.out);
    }
  }
  std::string eighty(80, 'A');
  char out[UL_PATHSIZE];
  // With .001 added the name would have 84 characters; it is refused, not shortened.
  EXPECT_EQ(UL_getpageext(ctx_, out, eighty.c_str(), 1), ULERR_OPTION);

  SHORT pages = -1;
  ASSERT_EQ(UL_getfilepages(ctx_, "C:\\ORMENTEL\\TEMP\\DOC", &pages), 0);
  EXPECT_EQ(pages, 0);
  Write("c/ORMENTEL/TEMP/DOC.001", "one");
  Write("c/ORMENTEL/TEMP/DOC.002", "two!");
  Write("c/ORMENTEL/TEMP/DOC.004", "four");
  ASSERT_EQ(UL_getfilepages(ctx_, "C:\\ORMENTEL\\TEMP\\DOC", &pages), 0);
  // Pages are counted upwards from .001 until one is missing. DOC.003 is not there, so DOC.004 is
  // not counted.
  EXPECT_EQ(pages, 2);
  DWORD size = 0;
  ASSERT_EQ(UL_getfilesize(ctx_, "C:\\ORMENTEL\\TEMP\\DOC.002", &size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(UL_getfilesize(ctx_, "C:\\ORMENTEL\\TEMP\\NONE", &size), ULERR_OPENREAD);
}

TEST_F(Context, ParametersAndSlots) {
  Setenv();
  SHORT v = 3;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_DEBUGLEVEL, &v), 0);
  DWORD slot = 0;
  ASSERT_EQ(UL_gethandle(ctx_, &slot, 108), 0);
  // Slot 108 is another way to the debug level, which was set to 3 as a parameter above.
  EXPECT_EQ(slot, 3u);
  ASSERT_EQ(UL_sethandle(ctx_, 0x12345, 105), 0);
  ASSERT_EQ(UL_gethandle(ctx_, &slot, 105), 0);
  EXPECT_EQ(slot, 0x2345u);  // a 16-bit slot
  for (SHORT s : {2, 4, 6, 7, 8, 9, 10, 12, 13, 15, 101, 102, 103, 104}) {
    ASSERT_EQ(UL_sethandle(ctx_, 1000u + s, s), 0) << s;
    ASSERT_EQ(UL_gethandle(ctx_, &slot, s), 0);
    EXPECT_EQ(slot, 1000u + s);
  }
  // Slot 101 is the mainwnd field of the block, and it still holds its value after the slots
  // behind it were written.
  EXPECT_EQ(Info()->mainwnd, 1101u);
  // Preset to a value other than 0, to show that a refused read also clears the caller's variable.
  slot = 99;
  EXPECT_EQ(UL_gethandle(ctx_, &slot, 3), ULERR_OPTION);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(UL_sethandle(ctx_, 1, 110), ULERR_OPTION);
  EXPECT_EQ(UL_getparm(ctx_, 15, &v), ULERR_OPTION);
  EXPECT_EQ(UL_setparm(ctx_, 6, "x"), ULERR_OPTION);  // get only

  char text[UL_PATHSIZE];
  ASSERT_EQ(UL_getparm(ctx_, ULPARM_PROGNAME, text), 0);
  EXPECT_STREQ(text, "OMDESK");
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_PATH, "C:\\OTHER\\"), 0);
  ASSERT_EQ(UL_getparm(ctx_, ULPARM_PATH, text), 0);
  EXPECT_STREQ(text, "C:\\OTHER\\");
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_PATH, "C:\\ORMENTEL\\"), 0);
  // Too large for 16 bits, so the user number has to be carried as a full LONG both ways.
  LONG user = 123456;
  ASSERT_EQ(UL_setparm(ctx_, ULPARM_USER, &user), 0);
  user = 0;
  ASSERT_EQ(UL_getparm(ctx_, ULPARM_USER, &user), 0);
  EXPECT_EQ(user, 123456);

  // A slot holding a block: its pointer; an empty slot: 13002 and a trace.
  HANDLE h = 0;
  void* p = nullptr;
  ASSERT_EQ(UL_malloc(&h, 16, &p), 0);
  ASSERT_EQ(UL_sethandle(ctx_, h, 4), 0);
  void* q = nullptr;
  ASSERT_EQ(UL_getinfopointer(ctx_, &q, 4), 0);
  EXPECT_EQ(p, q);
  // This ends the use of the pointer only; the block still belongs to h and is freed through it on
  // the next line.
  EXPECT_EQ(UL_freeinfopointer(ctx_, 4), 0);
  UL_free(h);
  std::string deb = TraceOn();
  // The loop above left 1013 in this slot, so it has to be emptied before the call can meet an
  // empty one.
  ASSERT_EQ(UL_sethandle(ctx_, 0, 13), 0);
  EXPECT_EQ(UL_getinfopointer(ctx_, &q, 13), ULERR_SYSTEM);
  EXPECT_NE(Read(deb).find("errsys-UL_getinfo13\r\n"), std::string::npos);
}

// Option 10, the title, can be read but not set this way. An overlong module name is cut to 39
// characters, unlike an overlong PATH in FAX.ini, which is refused.
TEST_F(Context, SetPathNameOptions) {
  for (SHORT option : {11, 16, 17, 21, 53}) EXPECT_EQ(UL_setpathname(ctx_, "X", option), 0) << option;
  EXPECT_EQ(UL_setpathname(ctx_, "X", 10), ULERR_OPTION);
  std::string long_name(200, 'M');
  ASSERT_EQ(UL_setpathname(ctx_, long_name.c_str(), 11), 0);
  EXPECT_EQ(std::strlen(Info()->module), 39u);  // cut to the field
}

}  // namespace
