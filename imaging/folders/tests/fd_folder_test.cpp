// KOVFD in one process: the stored layouts byte for byte, setup and error
// words, counters, filling and moving, showing and dropping documents,
// resets, printing, the commands of other programs (good and bad blocks),
// the menu tables, saving and folder files, and the reset of TEMP.
#include "fd_testbed.h"

#include "kovbd.h"
#include "kovvq.h"
#include "ux_standins.h"

using namespace fdtest;

namespace {

using FdFolder = Bed;

TEST_F(FdFolder, EntryAndHeaderLayouts) {
  FDENTRY e{};
  e.flags = 0x0401;
  e.kind = 1;
  std::strcpy(e.name, "C:\\ORMENTEL\\DATA\\DOC.003");
  e.info.filesize = 0x01020304;
  std::strcpy(e.info.software, "NAME");
  std::strcpy(e.info.docname, "SOURCE");
  std::strcpy(e.info.filetime, "12/14/26 10:00");
  BYTE image[FD_ENTRYSIZE + 1];
  image[FD_ENTRYSIZE] = 0xEE;
  FD_encodeentry(&e, image);
  EXPECT_EQ(image[FD_ENTRYSIZE], 0xEE);  // nothing past 383 bytes
  const BYTE head[] = {0x01, 0x04, 0x01, 0x00, 'C', ':', '\\'};
  EXPECT_EQ(std::memcmp(image, head, sizeof head), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(image + 4), e.name);
  EXPECT_EQ(image[85 + 100], 0x04);  // size at 100 of the description
  EXPECT_EQ(image[85 + 103], 0x01);
  EXPECT_STREQ(reinterpret_cast<char*>(image + 85 + 104), "NAME");
  EXPECT_STREQ(reinterpret_cast<char*>(image + 85 + 184), "SOURCE");
  EXPECT_STREQ(reinterpret_cast<char*>(image + 85 + 264), "12/14/26 10:00");
  for (int i = 375; i < FD_ENTRYSIZE; ++i) EXPECT_EQ(image[i], 0) << i;
  FDENTRY back{};
  FD_decodeentry(image, &back);
  EXPECT_EQ(back.flags, 0x0401);
  EXPECT_STREQ(back.name, e.name);
  LONG size = back.info.filesize;  // a packed field: read by value
  EXPECT_EQ(size, 0x01020304);

  FLDHEADER h{};
  h.count = 3;
  h.entrysize = 3 * FD_ENTRYSIZE;
  h.position = 2;
  std::strcpy(h.name, "SALES");
  std::strcpy(h.description, "Quarterly faxes");
  BYTE hi[FD_HEADERSIZE];
  FD_encodeheader(&h, hi);
  const BYTE golden[] = {0x7D, 0x04, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 'S', 'A', 'L', 'E', 'S', 0, 0, 0, 0, 'Q'};
  EXPECT_EQ(std::memcmp(hi, golden, sizeof golden), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(hi + 17), "Quarterly faxes");
  EXPECT_EQ(hi[97], 0);
}

TEST_F(FdFolder, FillsAPageSetAndTheSharedBlockShowsIt) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(3).c_str(), 0, 0), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(3), doc(4), doc(5)}));
  FDCURRENT c = current();
  EXPECT_EQ(c.count, 3);
  EXPECT_EQ(c.position, 3);  // the last one added is current
  EXPECT_EQ(c.kind, FD_KIND_FAX);
  EXPECT_EQ(std::string(c.name), doc(5));
  // The block as another program reads it.
  std::vector<BYTE> b = raw_block();
  ASSERT_EQ(b.size(), static_cast<size_t>(FD_SHARESIZE));
  EXPECT_EQ(word_at(b, 0), 3);    // list count
  EXPECT_EQ(word_at(b, 2), 2);    // list index
  EXPECT_EQ(word_at(b, 122), 3);  // current block: count, kind, position
  EXPECT_EQ(word_at(b, 124), 1);
  EXPECT_EQ(word_at(b, 126), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[130])), doc(5));
  // FD_addfiles makes the first added document current; a text file is kind 2.
  ASSERT_EQ(FD_addfiles(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 0, 0), 0);
  SHORT pos = 0, kind = 0, count = 0;
  ASSERT_EQ(FD_queryfolder(ctx, 3, &pos), 0);
  ASSERT_EQ(FD_queryfolder(ctx, 6, &kind), 0);
  ASSERT_EQ(FD_getdoccount(ctx, &count), 0);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(kind, FD_KIND_TEXT);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(FD_queryfolder(ctx, 2, &pos), ULERR_OPTION);
  // A page set with none of its pages adds nothing.
  EXPECT_NE(FD_fillfolder(ctx, "C:\\ORMENTEL\\DATA\\NONE.001", 0, 0), 0);
  EXPECT_EQ(current().count, 4);
}

// A page set that cannot be added says why: a page file that is not there
// is not found; one that is there but is not a fax page the suite sends (a
// TIFF file of another coding, any other file) is an unsupported format
// with what is wrong with it, not "Cannot find file".
TEST_F(FdFolder, APageSetThatCannotBeAddedSaysWhy) {
  // A fax page whose compression tag names Group 4 coding (4): a TIFF file
  // of another program, which the suite reads but does not send.
  std::string g4 = root.read("c/ORMENTEL/DATA/DOC.001");
  ASSERT_GT(g4.size(), 8u);
  const size_t ifd = static_cast<unsigned char>(g4[4]) | static_cast<unsigned char>(g4[5]) << 8;
  const size_t entries = static_cast<unsigned char>(g4[ifd]) | static_cast<unsigned char>(g4[ifd + 1]) << 8;
  bool patched = false;
  for (size_t e = 0; e < entries; ++e) {
    const size_t at = ifd + 2 + 12 * e;
    if (static_cast<unsigned char>(g4[at]) == 3 && g4[at + 1] == 1) {  // tag 259, compression
      g4[at + 8] = 4;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  root.write("c/ORMENTEL/DATA/G4.001", g4);
  root.write("c/ORMENTEL/DATA/BIN.001", std::string("\x01\x02\x03binary", 9));
  const struct {
    const char* what;
    const char* name;
    ULERROR rc;
    const char* words;
  } cases[] = {
      {"no such page", "C:\\ORMENTEL\\DATA\\NONE.001", FDERR_NOFILE,
       "Cannot find file - C:\\ORMENTEL\\DATA\\NONE.001"},
      {"a TIFF file of another coding", "C:\\ORMENTEL\\DATA\\G4.001", 23119,
       "Unsupported file format - TIFF of compression 4, not a fax page: C:\\ORMENTEL\\DATA\\G4.001"},
      {"neither TIFF nor text", "C:\\ORMENTEL\\DATA\\BIN.001", 23119,
       "Unsupported file format - not a fax page: C:\\ORMENTEL\\DATA\\BIN.001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FD_addfiles(ctx, c.name, 0, 0), c.rc);
    char words[256] = "";
    UL_xgeterrormessage(ctx, c.rc, words);
    EXPECT_STREQ(words, c.words);
    EXPECT_EQ(current().count, 0);
  }
}

TEST_F(FdFolder, MovesAndShowsDocuments) {
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 3, 0), 0);
  EXPECT_EQ(FD_nextdoc(ctx, viewer), ULERR_SYSTEM);  // at the last: nothing
  EXPECT_EQ(current().position, 3);
  EXPECT_EQ(FD_nextdoc(ctx, 0), ULERR_SYSTEM);      // no viewer
  ASSERT_EQ(FD_begdoc(ctx, viewer), 0);
  EXPECT_EQ(current().position, 1);
  ASSERT_EQ(FD_nextdoc(ctx, viewer), 0);
  EXPECT_EQ(current().position, 2);
  EXPECT_EQ(current().flags & FDF_DISPLAYED, FDF_DISPLAYED);
  ASSERT_EQ(FD_enddoc(ctx, viewer), 0);
  ASSERT_EQ(FD_prevdoc(ctx, viewer), 0);
  EXPECT_EQ(calls().shown, (std::vector<std::string>{doc(1), doc(2), doc(3), doc(2)}));
  EXPECT_EQ(FD_lowgoto(ctx, 0), 0);
  EXPECT_EQ(current().position, 2);
  EXPECT_EQ(FD_lowgoto(ctx, 9), ULERR_SYSTEM);
  ASSERT_EQ(FD_lowgoto(ctx, 3), 0);
  ASSERT_EQ(FD_curdoc(ctx, FDF_PRINTED), 0);
  EXPECT_EQ(current().flags & FDF_PRINTED, FDF_PRINTED);
  // A page that cannot be shown is dropped; the one before is shown.
  calls().fail_name = doc(3);
  EXPECT_EQ(FD_dispcurdoc(ctx, viewer), 25240);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(2)}));
  EXPECT_EQ(calls().shown.back(), doc(2));
  // A missing file too (34901), and the main window hears of it.
  UL_remove(doc(2).c_str());
  EXPECT_EQ(FD_dispcurdoc(ctx, viewer), FDERR_NOCURRENT);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1)}));
}

TEST_F(FdFolder, DeletingTheOnlyDocumentEmptiesTheFolder) {
  std::string temp = "C:\\ORMENTEL\\TEMP\\~0000001.tmp";
  root.write("c/ORMENTEL/TEMP/~0000001.tmp", "own copy\r\n");
  ASSERT_EQ(FD_fillfolder(ctx, temp.c_str(), 0, FDF_TEMPORARY), 0);
  ASSERT_EQ(FD_delcurdoc(ctx, viewer), 0);
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/~0000001.tmp"));  // the folder's own copy goes
  EXPECT_EQ(current().count, 0);
  EXPECT_EQ(word_at(raw_block(), 0), 0);
  ASSERT_FALSE(calls().captions.empty());
  EXPECT_EQ(calls().captions.back(), "");  // no language library here: the text id gives nothing
  EXPECT_EQ(FD_delcurdoc(ctx, viewer), ULERR_SYSTEM);
  // FD_adjustfolder drops what went missing and keeps the position in range.
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 4, 0), 0);
  UL_remove(doc(4).c_str());
  UL_remove(doc(2).c_str());
  ASSERT_EQ(FD_adjustfolder(ctx, viewer), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{doc(1), doc(3)}));
}

// A printed document sent from the folder is queued as it lies in TEMP: the
// folder's own copies that a queued job names stay when the folder is emptied
// or the document removed; the others go with their entries.
TEST_F(FdFolder, ItsOwnCopiesStayWhileAQueuedJobNeedsThem) {
  for (const char* page : {"W1.001", "W1.002", "W2.001", "W3.001"})
    fax_page(ctx, std::string("C:\\ORMENTEL\\TEMP\\") + page);
  root.write("c/ORMENTEL/TEMP/W1.JOB", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\W1.001\r\nDONE\r\n");
  root.write("c/ORMENTEL/TEMP/W3.JOB", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\W3.001\r\nDONE\r\n");
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  ASSERT_EQ(FQ_open(ctx), 0);
  for (auto [job, status] : {std::pair{"C:\\ORMENTEL\\TEMP\\W1.JOB", 'Q'}, std::pair{"C:\\ORMENTEL\\TEMP\\W3.JOB", 'Q'}}) {
    QUEUEREC rec{};
    rec.status = status;
    std::strcpy(rec.jobfile, job);
    ASSERT_EQ(FQ_adduserqueuerecord(ctx, 0, &rec), 0) << job;
  }
  ASSERT_EQ(FD_fillfolder(ctx, "C:\\ORMENTEL\\TEMP\\W1.001", 2, FDF_TEMPORARY), 0);
  ASSERT_EQ(FD_fillfolder(ctx, "C:\\ORMENTEL\\TEMP\\W2.001", 1, FDF_TEMPORARY), 0);
  ASSERT_EQ(FD_resetfolder(ctx, viewer), 0);
  EXPECT_EQ(current().count, 0);
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/W1.001"));
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/W1.002"));  // the rest of the job's page set
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/W2.001"));
  ASSERT_EQ(FD_fillfolder(ctx, "C:\\ORMENTEL\\TEMP\\W3.001", 1, FDF_TEMPORARY), 0);
  ASSERT_EQ(FD_delcurdoc(ctx, viewer), 0);
  EXPECT_EQ(current().count, 0);
  EXPECT_TRUE(root.exists("c/ORMENTEL/TEMP/W3.001"));
  FQ_close(ctx);
  FreeLibrary(lang);
}

TEST_F(FdFolder, ParametersErrorsAndCounters) {
  ASSERT_EQ(FD_setparm(ctx, 1000, "1"), 0);
  ASSERT_EQ(FD_setparm(ctx, 1001, "42"), 0);
  ASSERT_EQ(FD_setparm(ctx, 7, "9"), 0);
  SHORT v = 0;
  FD_getparm(ctx, 0, 0, 1001, &v);
  EXPECT_EQ(v, 42);
  std::vector<BYTE> b = raw_block();
  EXPECT_EQ(word_at(b, 214), 1);
  EXPECT_EQ(word_at(b, 216), 42);
  FD_setparm(ctx, 1000, "0");
  // Slots 0-10 (command 10's at 238, inside the 240 bytes), then the last failure.
  ASSERT_EQ(FD_seterror(ctx, 5, 13002), 0);
  ASSERT_EQ(FD_seterror(ctx, 10, 34111), 0);
  ASSERT_EQ(FD_seterror(ctx, 628, 13001), 0);
  b = raw_block();
  EXPECT_EQ(word_at(b, 218 + 10), 13002);
  EXPECT_EQ(word_at(b, 238), 34111);
  EXPECT_EQ(word_at(b, 210), 628);
  EXPECT_EQ(word_at(b, 212), 13001);
  EXPECT_EQ(FD_geterror(ctx, 5), 13002);
  EXPECT_EQ(FD_geterror(ctx, 5), 0);  // once
  EXPECT_EQ(FD_geterror(ctx, 10), 34111);
  EXPECT_EQ(FD_geterror(ctx, 629), 0);
  EXPECT_EQ(FD_geterror(ctx, 628), 13001);
  EXPECT_EQ(FD_geterror(ctx, 628), 0);
  // Usage counters in KOVBD 5231 + n, key 1.
  EXPECT_EQ(FD_setflags(ctx, 10, 1), ULERR_OPTION);
  EXPECT_EQ(FD_readflags(ctx, 0, 10, &v), ULERR_OPTION);
  ASSERT_EQ(FD_setflags(ctx, 3, 0), 0);  // not below 0
  ASSERT_EQ(FD_readflags(ctx, 0, 3, &v), 0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(FD_setflags(ctx, 3, 1), 0);
  ASSERT_EQ(FD_setflags(ctx, 3, 1), 0);
  WORD stored = 0;
  ASSERT_EQ(BD_readitem(ctx, 5234, 1, &stored), 0);
  EXPECT_EQ(stored, 2);
  ASSERT_EQ(FD_setflags(ctx, 3, 0), 0);
  ASSERT_EQ(FD_setflags(ctx, 9, 17), 0);
  FD_readflags(ctx, 0, 3, &v);
  EXPECT_EQ(v, 1);
  FD_readflags(ctx, 0, 9, &v);
  EXPECT_EQ(v, 17);
  // The context's slot 10 block, freed by FD_close (twice is fine).
  DWORD slot = 0;
  UL_gethandle(ctx, &slot, 10);
  EXPECT_NE(slot, 0u);
  EXPECT_EQ(FD_close(ctx), 0);
  EXPECT_EQ(FD_close(ctx), 0);
  EXPECT_EQ(FD_open(ctx), 0);
}

TEST_F(FdFolder, MenuTables) {
  SHORT on = -1;
  struct Case {
    SHORT group, item;
    int docs;        // documents in the folder (the third current)
    SHORT enabled;
    ULERROR rc;
  } cases[] = {
      {630, 631, 0, 0, 0},   {630, 632, 0, 1, 0},    {630, 640, 3, 1, 0}, {630, 636, 3, 1, 0},
      {630, 646, 3, 1, 0},   {630, 645, 3, 0, ULERR_OPTION}, {650, 651, 0, 1, 0}, {650, 652, 0, 0, 0},
      {500, 503, 3, 0, 0},   {500, 508, 3, 0, 0},    {500, 504, 3, 1, 0}, {500, 509, 3, 1, 0},
      {500, 518, 3, 1, 0},   {500, 514, 3, 0, 0},    {500, 520, 0, 0, 0}, {500, 520, 3, 1, 0},
      {700, 1, 0, 0, ULERR_OPTION},
  };
  for (const Case& c : cases) {
    fresh();
    if (c.docs) {
      ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), static_cast<SHORT>(c.docs), 0), 0);
    }
    EXPECT_EQ(FD_checkmenu(ctx, c.group, c.item, &on), c.rc) << c.group << "/" << c.item;
    EXPECT_EQ(on, c.enabled) << c.group << "/" << c.item << " with " << c.docs;
  }
  EXPECT_EQ(FD_isnumeric(ctx, "003"), 1);
  EXPECT_EQ(FD_isnumeric(ctx, "0a3"), 0);
  EXPECT_EQ(FD_isnumeric(ctx, ""), 1);
  char text[] = "sales.fld";
  FD_toupper(text);
  EXPECT_STREQ(text, "SALES.FLD");
}

TEST_F(FdFolder, PrintsARangeAndPageSets) {
  EXPECT_EQ(FD_prfolder(ctx, 1, 1, 2, viewer), FDERR_NOSELECTION);
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 3, 0), 0);
  ASSERT_EQ(FD_addfiles(ctx, "C:\\ORMENTEL\\DATA\\NOTE.TXT", 0, 0), 0);
  ASSERT_EQ(FD_lowgoto(ctx, 2), 0);
  ASSERT_EQ(FD_prfolder(ctx, 2, 3, 4, viewer), 0);
  EXPECT_EQ(calls().printed, (std::vector<std::string>{"image " + doc(3), "text C:\\ORMENTEL\\DATA\\NOTE.TXT",
                                                       "image " + doc(3), "text C:\\ORMENTEL\\DATA\\NOTE.TXT"}));
  EXPECT_EQ(current().position, 2);  // kept
  ASSERT_EQ(FD_lowgoto(ctx, 3), 0);
  EXPECT_EQ(current().flags & FDF_PRINTED, FDF_PRINTED);
  calls().printed.clear();
  ASSERT_EQ(FD_prdoc(ctx, (doc(9)).c_str(), 2, 1, 0, viewer), 0);  // DOC.001, DOC.002
  EXPECT_EQ(calls().printed, (std::vector<std::string>{"image " + doc(1), "image " + doc(2)}));
  calls().printed.clear();
  calls().request[0] = 1;
  calls().request[1] = 1;
  calls().request[2] = 1;
  ASSERT_EQ(FD_prsdoc(ctx, viewer), 0);
  EXPECT_EQ(calls().printed, (std::vector<std::string>{"image " + doc(1)}));
  calls().cancel = true;
  calls().printed.clear();
  EXPECT_EQ(FD_prsdoc(ctx, viewer), 0);
  EXPECT_EQ(FD_prdosname(ctx, doc(1).c_str(), 0, viewer), 0);
  EXPECT_TRUE(calls().printed.empty());
  ASSERT_EQ(FD_prdosname(ctx, doc(1).c_str(), 1, viewer), 0);
  EXPECT_EQ(calls().printed, (std::vector<std::string>{"file " + doc(1)}));
  // Without the print library the folder says so.
  static const fd::Links none;
  FD_testlinks(&none);
  EXPECT_EQ(FD_prfolder(ctx, 1, 1, 2, viewer), ULERR_NOTBUILT);
}

// A block of another program: the atom names it and gives its size.
struct Shared {
  void* p = nullptr;
  ATOM atom = 0;
  HANDLE mapping = 0;
  Shared(HULINFO ctx, DWORD size) { EXPECT_EQ(UL_mallocshare(ctx, &p, size, &atom, &mapping), 0); }
  ~Shared() { UL_freeshare(mapping, p, atom); }
  BYTE* b() { return static_cast<BYTE*>(p); }
  void word(size_t at, WORD v) {
    b()[at] = static_cast<BYTE>(v);
    b()[at + 1] = static_cast<BYTE>(v >> 8);
  }
};

TEST_F(FdFolder, CommandsOfOtherPrograms) {
  SHORT handled = 0;
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 5, 0), 0);
  // 630: codes in the high word.
  ASSERT_EQ(FD_commands(ctx, 630, (14 << 16) | 2, &handled, viewer), 0);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(current().position, 2);
  FD_commands(ctx, 630, 17 << 16, &handled, viewer);
  EXPECT_EQ(current().position, 3);
  FD_commands(ctx, 630, 15 << 16, &handled, viewer);
  EXPECT_EQ(current().position, 1);
  EXPECT_EQ(FD_commands(ctx, 630, 18 << 16, &handled, viewer), ULERR_SYSTEM);
  EXPECT_EQ(FD_geterror(ctx, 630), ULERR_SYSTEM);  // recorded
  FD_commands(ctx, 630, 16 << 16, &handled, viewer);
  EXPECT_EQ(current().position, 5);
  FD_commands(ctx, 630, 99 << 16, &handled, viewer);
  EXPECT_EQ(handled, 0);
  FD_commands(ctx, 999, 0, &handled, viewer);
  EXPECT_EQ(handled, 0);
  // 628: the name at 16 of the caller's block.
  {
    Shared s(ctx, 128);
    ASSERT_EQ(FD_commands(ctx, 628, s.atom, &handled, viewer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.b() + 16)), doc(5));
  }
  // A block too small for the name is refused, nothing written, and recorded.
  {
    Shared s(ctx, 40);
    std::memset(s.b(), 0x5A, 40);
    EXPECT_EQ(FD_commands(ctx, 628, s.atom, &handled, viewer), ULERR_SYSTEM);
    EXPECT_EQ(s.b()[16], 0x5A);
    EXPECT_EQ(FD_geterror(ctx, 628), ULERR_SYSTEM);
  }
  // 636: first equal to last prints nothing; first below last prints.
  {
    Shared s(ctx, 16);
    s.word(4, 1);
    s.word(8, 2);
    s.word(10, 2);
    ASSERT_EQ(FD_commands(ctx, 636, s.atom, &handled, viewer), 0);
    EXPECT_TRUE(calls().printed.empty());
    s.word(10, 3);
    ASSERT_EQ(FD_commands(ctx, 636, s.atom, &handled, viewer), 0);
    EXPECT_EQ(calls().printed, (std::vector<std::string>{"image " + doc(2), "image " + doc(3)}));
  }
  // 655 with an unterminated name: refused.
  {
    Shared s(ctx, 32);
    std::memset(s.b(), 'A', 32);
    EXPECT_EQ(FD_commands(ctx, 655, s.atom, &handled, viewer), ULERR_SYSTEM);
  }
  // 695: a second block with flags and the name; then a bad second block.
  fresh();
  {
    Shared first(ctx, 16), second(ctx, 100);
    first.word(4, 2);
    first.word(8, second.atom);
    second.word(0, 0);
    std::strcpy(reinterpret_cast<char*>(second.b() + 4), doc(2).c_str());
    ASSERT_EQ(FD_commands(ctx, 695, first.atom, &handled, viewer), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{doc(2), doc(3)}));
    std::memset(second.b() + 4, 'B', 96);
    EXPECT_EQ(FD_commands(ctx, 695, first.atom, &handled, viewer), ULERR_SYSTEM);
    EXPECT_EQ(current().count, 2);
  }
  // 696: the counts and names must fit the second block.
  {
    Shared first(ctx, 16), second(ctx, 98 + 81);
    first.word(8, second.atom);
    second.word(4, 2);  // two names announced, room for one
    EXPECT_EQ(FD_commands(ctx, 696, first.atom, &handled, viewer), ULERR_SYSTEM);
    second.word(4, 1);
    std::strcpy(reinterpret_cast<char*>(second.b() + 17), "Stored set");
    std::strcpy(reinterpret_cast<char*>(second.b() + 98), doc(1).c_str());
    ASSERT_EQ(FD_savefiles(ctx, nullptr, 0, "", "", 0, viewer), ULERR_OPTION);
    FD_setparm(ctx, 1000, "0");
    // Unnamed without a target: the Save Fax Files dialog is asked (a scripted path).
    kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\SET.001");
    ASSERT_EQ(FD_commands(ctx, 696, first.atom, &handled, viewer), 0);
    EXPECT_TRUE(root.exists("c/ORMENTEL/DATA/SET.001"));
  }
  // An atom that names nothing.
  EXPECT_NE(FD_commands(ctx, 628, 0xC123, &handled, viewer), 0);
}

TEST_F(FdFolder, SavesTheFolderAndReadsFolderFiles) {
  root.write("c/ORMENTEL/TEMP/~0000002.tmp", "imported\r\n");
  ASSERT_EQ(FD_fillfolder(ctx, doc(1).c_str(), 2, 0), 0);
  ASSERT_EQ(FD_fillfolder(ctx, "C:\\ORMENTEL\\TEMP\\~0000002.tmp", 0, FDF_TEMPORARY), 0);
  ASSERT_EQ(FD_lowgoto(ctx, 2), 0);
  ASSERT_EQ(FD_savefolder(ctx, "C:\\ORMENTEL\\DATA\\KEEP.FLD", "KEEP", "kept pages"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"C:\\ORMENTEL\\DATA\\KEEP.001", "C:\\ORMENTEL\\DATA\\KEEP.002",
                                               "C:\\ORMENTEL\\DATA\\KEEP.003"}));
  EXPECT_EQ(root.read("c/ORMENTEL/DATA/KEEP.003"), "imported\r\n");
  EXPECT_FALSE(root.exists("c/ORMENTEL/TEMP/~0000002.tmp"));
  EXPECT_EQ(current().position, 2);
  for (const FDENTRY& e : fd::entries(ctx)) EXPECT_EQ(e.flags & (FDF_SAVED | FDF_TEMPORARY), FDF_SAVED);
  std::vector<BYTE> b = raw_block();
  EXPECT_EQ(word_at(b, 24), 3 * FD_ENTRYSIZE);  // header in the block
  EXPECT_EQ(word_at(b, 28), 3);
  EXPECT_EQ(word_at(b, 30), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32])), "KEEP");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[41])), "kept pages");

  // Named folders: Save Folder writes DATA\<name>.FLD (the folder dialog answered by its hook).
  FD_setparm(ctx, 1000, "1");
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog) return kovplat::kUiNoAnswer;
    SetDlgItemTextA(p.dialog, 110, "SALES");
    SetDlgItemTextA(p.dialog, 111, "Sales folder");
    return IDOK;
  });
  uxtest::controls();
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  ASSERT_NE(lang, 0u);
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  ASSERT_EQ(FD_wndsavefolder(ctx, viewer), 0);
  std::string fld = root.read("c/ORMENTEL/DATA/SALES.FLD");
  ASSERT_EQ(fld.size(), static_cast<size_t>(FD_HEADERSIZE + 3 * FD_ENTRYSIZE));
  FLDHEADER h{};
  ASSERT_EQ(FD_readfolderfile(ctx, "C:\\ORMENTEL\\DATA\\SALES.FLD", &h), 0);
  EXPECT_EQ(h.count, 3);
  EXPECT_STREQ(h.name, "SALES");
  EXPECT_STREQ(h.description, "Sales folder");
  FDENTRY first{};
  FD_decodeentry(reinterpret_cast<const BYTE*>(fld.data()) + FD_HEADERSIZE, &first);
  EXPECT_EQ(std::string(first.name).substr(0, 18), "C:\\ORMENTEL\\DATA\\P");  // a new P name
  EXPECT_EQ(std::string(first.name).size(), std::string("C:\\ORMENTEL\\DATA\\P0000001.001").size());
  // A truncated folder file is reported and changes nothing.
  root.write("c/ORMENTEL/DATA/CUT.FLD", fld.substr(0, FD_HEADERSIZE + 100));
  root.write("c/ORMENTEL/DATA/TINY.FLD", fld.substr(0, 40));
  SHORT before = current().count;
  EXPECT_EQ(FD_readfolderfile(ctx, "C:\\ORMENTEL\\DATA\\CUT.FLD", &h), ULERR_READ);
  EXPECT_EQ(FD_readfolderfile(ctx, "C:\\ORMENTEL\\DATA\\TINY.FLD", &h), ULERR_READ);
  EXPECT_EQ(current().count, before);
  kovplat::ui_set_answer_hook(nullptr);
  FD_setparm(ctx, 1000, "0");
  FreeLibrary(lang);
}

TEST_F(FdFolder, SystemResetKeepsWhatUnfinishedJobsNeed) {
  root.write("c/ORMENTEL/TEMP/queue1", "q");
  root.write("c/ORMENTEL/TEMP/result2", "r");
  root.write("c/ORMENTEL/TEMP/KOVFILE.LST", "l");
  root.write("c/ORMENTEL/TEMP/OLD.TMP", "o");
  root.write("c/ORMENTEL/TEMP/queue", "no line digit");
  root.write("c/ORMENTEL/TEMP/DONE.JOB", "x");
  root.write("c/ORMENTEL/TEMP/DONE.001", "x");
  fax_page(ctx, "C:\\ORMENTEL\\TEMP\\PEND.001");
  fax_page(ctx, "C:\\ORMENTEL\\TEMP\\PEND.002");
  root.write("c/ORMENTEL/TEMP/PEND.JOB", "DIAL 5551234\r\nSENDIMAGES TEMP\\PEND 2\r\nDONE\r\n");
  root.write("c/ORMENTEL/TEMP/DONE.JOB", "DIAL 5551234\r\nSENDIMAGE C:\\ORMENTEL\\TEMP\\DONE.001\r\nDONE\r\n");
  HMODULE lang = LoadLibrary("KOVLANG.DLL");
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  FQ_open(ctx);
  for (auto [job, status] : {std::pair{"TEMP\\PEND.JOB", 'Q'}, std::pair{"C:\\ORMENTEL\\TEMP\\DONE.JOB", 'S'}}) {
    QUEUEREC rec{};
    rec.status = status;
    std::strcpy(rec.jobfile, job);
    ASSERT_EQ(FQ_adduserqueuerecord(ctx, 0, &rec), 0) << job;
  }
  ASSERT_EQ(FD_resetsys(0, ctx), 0);
  for (const char* kept : {"queue1", "result2", "KOVFILE.LST", "PEND.JOB", "PEND.001", "PEND.002"})
    EXPECT_TRUE(root.exists(std::string("c/ORMENTEL/TEMP/") + kept)) << kept;
  for (const char* gone : {"OLD.TMP", "queue", "DONE.JOB", "DONE.001", "x"})
    EXPECT_FALSE(root.exists(std::string("c/ORMENTEL/TEMP/") + gone)) << gone;
  FQ_close(ctx);
  FreeLibrary(lang);
}

}  // namespace
