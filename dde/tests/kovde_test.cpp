// KOVDE: parsing and running command texts, FAX_SETPARM, and the DDE
// conversation with a client window of this process.
#include "kovce.h"
#include "kovde.h"
#include "kovfd.h"
#include "kovlib1.h"
#include "kovlib2.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// A page file of the given number of lines of bars; turned, its coded bytes
// carry their first bit in the most significant place while the file says
// the line's order (what a page in the other bit order gives).
ULERROR write_page(HULINFO ctx, const char* name, int rows, bool turned = false, SHORT width = 1728) {
  std::vector<BYTE> data;
  const int bytes = width / 8;
  std::vector<BYTE> row(static_cast<size_t>(bytes)), out(static_cast<size_t>(2 * bytes + 64));
  for (int y = 0; y < rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = (y / 8) % 2 * 16; x < bytes; x += 32)
      std::memset(row.data() + x, 0xFF, static_cast<size_t>(std::min(16, bytes - x)));
    SHORT n = 0;
    if (ULERROR rc = CE_compress(ctx, row.data(), width, out.data(), &n)) return rc;
    data.insert(data.end(), out.begin(), out.begin() + n);
  }
  data.insert(data.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
  if (turned)
    for (BYTE& b : data) {
      BYTE r = 0;
      for (int i = 0; i < 8; ++i) r = static_cast<BYTE>(r | (((b >> i) & 1) << (7 - i)));
      b = r;
    }
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.width = width;
  ti.length = static_cast<SHORT>(rows);
  ti.stripbytes = static_cast<LONG>(data.size());
  TIFFFILE tf{};
  ULERROR rc = UL_addnormalIFD(ctx, &ti, &tf, name);
  if (!rc) rc = UL_writetiffdata(ctx, &tf, data.data(), static_cast<DWORD>(data.size()));
  if (!rc) rc = UL_resettiffheader(ctx, &ti, &tf);
  UL_closetiff(ctx, &tf);
  return rc;
}

class Dde : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    for (const char* d : {"DATA", "TEMP", "PROGRAM", "SEND", "DOCS"}) root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
    root.write("c/ORMENTEL/DATA/OMDESK.INI", "[GENERAL]\r\nUSERNAME=Test User\r\nFAXNUMBER=555 0100\r\n");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    ASSERT_EQ(UL_setpathname(ctx, "OMDESK", ULPATH_MODULE), 0);
    // The command block, made by a first command.
    ASSERT_EQ(EX_runcommand(ctx, "[UTIL_DISPRESULT(start)]"), 0);
  }
  void TearDown() override {
    DE_close(ctx);
    UL_close(ctx);
  }
  DECMDBLOCK* block() {
    DWORD h = 0;
    UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
    void* p = nullptr;
    UL_getpointer(h, &p);
    UL_freepointer(h);  // movable memory that does not move while the test reads it
    return static_cast<DECMDBLOCK*>(p);
  }
  kovtest::TempRoot root;
  HULINFO ctx = 0;
};

struct ParseRow {
  const char* text;
  ULERROR error;
  SHORT command;
  std::vector<std::string> parms;
};

TEST_F(Dde, CommandTextsParseOrFailInTheirOrder) {
  std::string p80(80, 'p'), n30(30, 'N');
  const ParseRow rows[] = {
      {"[DISP_FIRSTDOC]", 0, DE_DISP_FIRSTDOC, {}},
      {"[disp_firstdoc()]", 0, DE_DISP_FIRSTDOC, {}},
      {"  junk [ FAX_DOSFILE (5551234, C:\\DOCS\\A.TXT) ]  ", 0, DE_FAX_DOSFILE, {"5551234", "C:\\DOCS\\A.TXT"}},
      {"[PRINT_DOSFILE(\"C:\\MY DOCS\\A.TXT\",3)]", 0, DE_PRINT_DOSFILE, {"C:\\MY DOCS\\A.TXT"}},
      {"[FAX_SETPARM(FAX_PARMREMARK, \"Hello, world\")]", 0, DE_FAX_SETPARM, {"FAX_PARMREMARK", "Hello, world"}},
      {"[FAX_DOSFILE(,x)]", 0, DE_FAX_DOSFILE, {"", "x"}},
      {"[FAX_DOSFILE(a,, b ,)]", 0, DE_FAX_DOSFILE, {"a", "", "b "}},
      {"[FOLD_EMPTY( )]", 0, DE_FOLD_EMPTY, {}},
      {"  C:\\DOCS\\NOTE.TXT  ", 0, DE_DISP_DOSFILE, {"C:\\DOCS\\NOTE.TXT"}},
      {"NOTE.TXT)", 0, DE_DISP_DOSFILE, {"NOTE.TXT)"}},
      {"[UTIL_DISPRESULT(1,2,3,4,5,6,7,8,9,10)]", 0, DE_UTIL_DISPRESULT, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      // Errors, each before the ones below it.
      {"A.TXT,B.TXT", 55205, -1, {}},
      {"[[DISP_FIRSTDOC]", 55206, -1, {}},
      {"[DISP_FIRSTDOC]]x[", 55206, -1, {}},
      {"[DISP_FIRSTDOC", 55207, -1, {}},
      {"] [DISP_FIRSTDOC]]", 55208, -1, {}},
      {"[FOLD_ADDFILE((a)]]", 55208, -1, {}},
      {"[FOLD_ADDFILE((a))]", 55209, -1, {}},
      {"[FOLD_ADDFILE(a]", 55210, -1, {}},
      {"[FOLD_ADDFILE(a))]", 55212, -1, {}},
      {"[NOPE(1,2,3,4,5,6,7,8,9,10,11)]", 55220, -1, {}},
      {"[NOPE]", 55214, -1, {}},
      {"[DISP]", 55214, -1, {}},
  };
  for (const ParseRow& r : rows) {
    SCOPED_TRACE(r.text);
    DEPARM parms[DE_MAXPARMS] = {};
    SHORT cmd = -2, count = -2;
    EXPECT_EQ(EX_decodeparm(ctx, r.text, &cmd, &count, parms), r.error);
    if (r.error) continue;
    EXPECT_EQ(cmd, r.command);
    ASSERT_EQ(count, static_cast<SHORT>(r.parms.size()));
    for (size_t i = 0; i < r.parms.size(); ++i) EXPECT_EQ(parms[i], r.parms[i]) << i;
  }
  // Too long is refused, never cut: a parameter, a bare name, a command name.
  DEPARM parms[DE_MAXPARMS] = {};
  SHORT cmd = 0, count = 0;
  EXPECT_EQ(EX_decodeparm(ctx, ("[FOLD_ADDFILE(" + p80 + ")]").c_str(), &cmd, &count, parms), 55204);
  EXPECT_EQ(EX_decodeparm(ctx, ("[FOLD_ADDFILE(" + p80.substr(1) + ")]").c_str(), &cmd, &count, parms), 0);
  EXPECT_EQ(EX_decodeparm(ctx, ("[FOLD_ADDFILE(\"" + p80 + "\")]").c_str(), &cmd, &count, parms), 55204);
  EXPECT_EQ(EX_decodeparm(ctx, p80.c_str(), &cmd, &count, parms), 55204);
  EXPECT_EQ(EX_decodeparm(ctx, ("[" + n30 + "]").c_str(), &cmd, &count, parms), 55214);
  EXPECT_EQ(EX_decodeparm(ctx, ("[DISP_FIRSTDOC" + std::string(80, ' ') + "x]").c_str(), &cmd, &count, parms), 55214);
}

TEST_F(Dde, CommandsAnswerAsTheTableSays) {
  const std::pair<const char*, ULERROR> rows[] = {
      {"[DISP_FIRSTDOC(x)]", 55203},
      {"[FAX_DOSFILE(5551234)]", 55203},
      {"[FAX_DOSFILE(,C:\\DOCS\\A.TXT)]", 55204},
      {"[FAX_DOSFILE(1,2,3,4,5,6,7,8,9,10,11)]", 55220},
      {"[SCAN_RESET]", 55310},
      {"[SCAN_SETPARM(a,b)]", 55310},
      {"[SCAN_SETPARM(a,,b)]", 55204},
      {"[SCAN_RESET(any, count)]", 55310},
      {"[PRINT_CURDOC]", 55310},
      {"[PRINT_CURDOC(,)]", 55204},
      {"[FOLD_DELFILE(C:\\DOCS\\A.TXT)]", 55310},
      {"[FOLD_DELFILE]", 55203},
      {"[PRINT_FOLDER(1,2)]", 55203},
      {"[FAX_SETPARM(FAX_PARMNONE,1)]", 55410},
      {"[NOT_A_COMMAND]", 55214},
      {"[UTIL_DISPRESULT(shown)]", 0},
      {"[UTIL_GETRESULT(%)]", 0},
      {"[UTIL_GETRESULT]", 55203},
      {"[FAX_DOSFILE(5551234,C:\\DOCS\\MISSING.TXT)]", 0xFFFF},  // the file check's own error
      // The viewer of the folder is not in this process: a clean error.
      {"[DISP_SCROLLDN]", ULERR_SYSTEM},
      {"[DISP_SCROLLUP()]", ULERR_SYSTEM},
  };
  for (auto& [text, error] : rows) {
    SCOPED_TRACE(text);
    ULERROR rc = EX_runcommand(ctx, text);
    if (error == 0xFFFF)
      EXPECT_NE(rc, 0);
    else
      EXPECT_EQ(rc, error);
    EXPECT_STREQ(EX_resulttext(), " ");
  }
}

TEST_F(Dde, FaxSetparmStoresEachOption) {
  const std::pair<const char*, const char*> rows[] = {
      {"fax_parmbatch", "1"},       {"FAX_PARMSENDDEL", "1"},     {"FAX_PARMSENDFINE", "1"},
      {"FAX_PARMSEND132", "1"},     {"FAX_PARMSENDYEAR", "2027"}, {"FAX_PARMSENDMONTH", "3"},
      {"FAX_PARMSENDDAY", "4"},     {"FAX_PARMSENDHOUR", "5"},    {"FAX_PARMSENDMINUTE", "six"},
      {"FAX_PARMSENDSECOND", "7"},
  };
  for (auto& [key, value] : rows) {
    std::string cmd = std::string("[FAX_SETPARM(") + key + "," + value + ")]";
    EXPECT_EQ(EX_runcommand(ctx, cmd.c_str()), 0) << cmd;
  }
  EXPECT_EQ(EX_runcommand(ctx, "[FAX_SETPARM(FAX_PARMREMARK, \"Quarterly, final\" and more)]"), 0);
  const PDSENDPARM& s = block()->send;
  EXPECT_EQ(EX_isbatch(ctx), 1);
  EXPECT_EQ(s.deleteafter, 1);
  EXPECT_EQ(s.finemode, 1);
  EXPECT_EQ(s.widetext, 1);
  EXPECT_EQ(s.sendtime.year, 2027);
  EXPECT_EQ(s.sendtime.month, 3);
  EXPECT_EQ(s.sendtime.day, 4);
  EXPECT_EQ(s.sendtime.hour, 5);
  EXPECT_EQ(s.sendtime.minute, 0);  // not a number
  EXPECT_EQ(s.sendtime.second, 7);
  EXPECT_STREQ(s.remark, "Quarterly, final");
  EXPECT_EQ(s.sendcover, 0);
  EXPECT_EQ(EX_runcommand(ctx, "[FAX_SETPARM(FAX_PARMBATCH,0)]"), 0);
  EXPECT_EQ(EX_isbatch(ctx), 0);
  // DE_close frees the block; the next command makes a fresh one.
  EXPECT_EQ(DE_close(ctx), 0);
  DWORD h = 1;
  UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(EX_runcommand(ctx, "[UTIL_DISPRESULT(x)]"), 0);
  EXPECT_STREQ(block()->send.remark, "");
}

TEST_F(Dde, FaxDosfileSendsAPageFileAsAnImageAndTextAsText) {
  ASSERT_EQ(PD_open(ctx), 0);
  // A text file, and a page file.
  root.write("c/ORMENTEL/DOCS/NOTE.TXT", "note\r\n");
  ASSERT_EQ(write_page(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", 40), 0);
  SHORT kind = 0;
  ASSERT_EQ(UL_checkfile(ctx, "C:\\ORMENTEL\\DOCS\\PAGE.001", &kind), 0);
  ASSERT_EQ(kind, 1);
  ASSERT_EQ(EX_runcommand(ctx, "[FAX_SETPARM(FAX_PARMREMARK,\"Two, docs\")]"), 0);
  EXPECT_EQ(EX_runcommand(ctx, "[FAX_DOSFILE(5551234, C:\\ORMENTEL\\DOCS\\PAGE.001)]"), 0);
  EXPECT_EQ(EX_runcommand(ctx, "[FAX_DOSFILE(5551234,C:\\ORMENTEL\\DOCS\\NOTE.TXT)]"), 0);
  // The two job files: the page as SENDIMAGE, the note as SENDTEXT, both to
  // delete after sending (they are private copies).
  std::vector<std::string> jobs;
  for (const auto& f : std::filesystem::directory_iterator(root.host("c/ORMENTEL/TEMP"))) {
    std::string text = root.read("c/ORMENTEL/TEMP/" + f.path().filename().string());
    if (text.find("DIAL") != std::string::npos) jobs.push_back(text);
  }
  ASSERT_EQ(jobs.size(), 2u);
  int images = 0, texts = 0;
  for (const std::string& j : jobs) {
    images += j.find("SENDIMAGE") != std::string::npos;
    texts += j.find("SENDTEXT") != std::string::npos;
    EXPECT_NE(j.find("DELETE"), std::string::npos) << j;
  }
  EXPECT_EQ(images, 1);
  EXPECT_EQ(texts, 1);
  // The stored send time stays unset: FAX_DOSFILE stamps only its copy.
  EXPECT_EQ(block()->send.sendtime.year, 0);
  PD_close(ctx);
}

// FAX_DOSFILE checks the page when it takes the command and answers with the
// error the viewer gives for the same file: a page whose data is cut off
// 13920, a file of no known format 23119, a page whose lines do not decode
// (another bit order than the file says) 28711, a page wider than the
// line's 1728 pixels (the senders would send it as it stands under a 1728
// announcement) 23119; the file and the page are named. Nothing is copied
// or queued.
TEST_F(Dde, FaxDosfileRefusesAPageThatCannotBeSent) {
  ASSERT_EQ(PD_open(ctx), 0);
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.length = 2;
  TIFFFILE tf;
  ASSERT_EQ(UL_addnormalIFD(ctx, &ti, &tf, "C:\\ORMENTEL\\DOCS\\CUT.001"), 0);
  const BYTE eol[] = {0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01};
  ASSERT_EQ(UL_writetiffdata(ctx, &tf, eol, sizeof eol), 0);
  ti.stripbytes = sizeof eol;
  ASSERT_EQ(UL_resettiffheader(ctx, &ti, &tf), 0);
  const std::string whole = root.read("c/ORMENTEL/DOCS/CUT.001");
  root.write("c/ORMENTEL/DOCS/CUT.001", whole.substr(0, whole.size() - 5));
  // Lines coded in the other bit order than the file says: nothing of them
  // decodes to the page's width.
  ASSERT_EQ(write_page(ctx, "C:\\ORMENTEL\\DOCS\\TURNED.001", 40, true), 0);
  ASSERT_EQ(write_page(ctx, "C:\\ORMENTEL\\DOCS\\B4.001", 40, false, 2048), 0);
  ASSERT_EQ(write_page(ctx, "C:\\ORMENTEL\\DOCS\\A3.001", 40, false, 2432), 0);
  std::string garbage;
  for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  root.write("c/ORMENTEL/DOCS/JUNK.BIN", garbage);
  auto temp = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.host("c/ORMENTEL/TEMP")))
      names.push_back(e.path().filename().string());
    return names;
  };
  const std::vector<std::string> before = temp();
  struct Row {
    const char* file;
    ULERROR rc;
    bool page;  // the page is named
  };
  for (const Row& r : {Row{"CUT.001", ULERR_READ, true}, Row{"JUNK.BIN", DEERR_FORMAT, false},
                       Row{"TURNED.001", CEERR_IMAGEDATA, true}, Row{"B4.001", DEERR_FORMAT, true},
                       Row{"A3.001", DEERR_FORMAT, true}}) {
    const std::string name = std::string("C:\\ORMENTEL\\DOCS\\") + r.file;
    EXPECT_EQ(EX_runcommand(ctx, ("[FAX_DOSFILE(5551234," + name + ")]").c_str()), r.rc) << r.file;
    char text[256] = "";
    UL_xgeterrormessage(ctx, r.rc, text);
    EXPECT_NE(std::string(text).find(name), std::string::npos) << text;
    if (r.page) {
      EXPECT_NE(std::string(text).find(name + ", Page 1"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(temp(), before);
  PD_close(ctx);
}

// A text refused after its private copy was made (here a number too long to
// dial) leaves no copy behind: nobody else knows it.
TEST_F(Dde, FaxDosfileOfARefusedTextLeavesNoCopy) {
  ASSERT_EQ(PD_open(ctx), 0);
  root.write("c/ORMENTEL/DOCS/NOTE.TXT", "note\r\n");
  auto temp = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.host("c/ORMENTEL/TEMP")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = temp();
  const std::string number(60, '5');
  EXPECT_NE(EX_runcommand(ctx, ("[FAX_DOSFILE(" + number + ",C:\\ORMENTEL\\DOCS\\NOTE.TXT)]").c_str()), 0);
  std::vector<std::string> after = temp();
  after.erase(std::remove(after.begin(), after.end(), "KOV.UNQ"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_TRUE(std::filesystem::exists(root.host("c/ORMENTEL/DOCS/NOTE.TXT")));
  PD_close(ctx);
}

// The folder commands on the folder viewer this process makes: DISP_DOSFILE
// shows the file in a viewer that comes into sight, FOLD_ADDFILE counts a
// page set's pages from the files, DISP_NEXTDOC and DISP_SCROLLDN move, and
// PRINT_FOLDER of an empty folder is refused in words.
TEST_F(Dde, FolderViewerCommands) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  root.write("c/ORMENTEL/DOCS/LONG.TXT", text);
  root.write("c/ORMENTEL/DOCS/SET.001", "first page\r\n");
  root.write("c/ORMENTEL/DOCS/SET.002", "second page\r\n");
  ASSERT_EQ(L2_start(ctx), 0);
  HWND v = L2_viewerwindow(ctx);
  ASSERT_NE(v, 0u);
  EXPECT_FALSE(IsWindowVisible(v));
  auto shown = [&] {
    DPINFO* dp = nullptr;
    if (DP_getdpinfo(v, &dp, nullptr) != 0 || !dp) return std::string("?");
    std::string file = dp->filename;
    DP_unlockdpinfo(v);
    return file;
  };
  ASSERT_EQ(EX_runcommand(ctx, "C:\\ORMENTEL\\DOCS\\LONG.TXT"), 0);
  EXPECT_TRUE(IsWindowVisible(v));
  EXPECT_EQ(shown(), "C:\\ORMENTEL\\DOCS\\LONG.TXT");
  EXPECT_EQ(L2_documentcount(ctx), 1);
  EXPECT_EQ(GetScrollPos(v, SB_VERT), 0);
  ASSERT_EQ(EX_runcommand(ctx, "[DISP_SCROLLDN]"), 0);
  EXPECT_GT(GetScrollPos(v, SB_VERT), 0);
  // A page set added by its first page: both pages, the first one shown.
  ASSERT_EQ(EX_runcommand(ctx, "[FOLD_ADDFILE(C:\\ORMENTEL\\DOCS\\SET.001)]"), 0);
  EXPECT_EQ(L2_documentcount(ctx), 3);
  EXPECT_EQ(shown(), "C:\\ORMENTEL\\DOCS\\SET.001");
  ASSERT_EQ(EX_runcommand(ctx, "[DISP_NEXTDOC]"), 0);
  EXPECT_EQ(shown(), "C:\\ORMENTEL\\DOCS\\SET.002");
  ASSERT_EQ(EX_runcommand(ctx, "[DISP_FIRSTDOC]"), 0);
  EXPECT_EQ(shown(), "C:\\ORMENTEL\\DOCS\\LONG.TXT");
  // DISP_DOSFILE starts the folder afresh.
  ASSERT_EQ(EX_runcommand(ctx, "[DISP_DOSFILE(C:\\ORMENTEL\\DOCS\\SET.002)]"), 0);
  EXPECT_EQ(L2_documentcount(ctx), 1);
  EXPECT_EQ(EX_runcommand(ctx, "[DISP_DOSFILE(C:\\ORMENTEL\\DOCS\\GONE.TXT)]"), ULERR_OPENREAD);
  ASSERT_EQ(EX_runcommand(ctx, "[FOLD_EMPTY]"), 0);
  EXPECT_EQ(L2_documentcount(ctx), 0);
  EXPECT_EQ(EX_runcommand(ctx, "[PRINT_FOLDER]"), FDERR_NOSELECTION);
  L2_shutdown();
}

// ---- the conversation ----------------------------------------------------------
struct Client {
  HWND me = 0;
  std::vector<std::pair<UINT, LPARAM>> got;
  std::vector<std::pair<UINT, LPARAM>> sent;  // answers that came during a send
};
Client* g_client = nullptr;
HULINFO g_ctx = 0;
ULERROR g_last_rc = 0;

LRESULT client_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_client && m >= WM_DDE_FIRST && m <= WM_DDE_LAST) {
    g_client->got.emplace_back(m, lp);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

LRESULT server_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_DDE_FIRST && m <= WM_DDE_LAST) {
    g_last_rc = DE_ddecommand(g_ctx, m, wp, lp);
    return 0;
  }
  return DefWindowProcA(h, m, wp, lp);
}

class Conversation : public Dde {
 protected:
  void SetUp() override {
    Dde::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = client_proc;
    wc.lpszClassName = "DECLIENT";
    RegisterClassA(&wc);
    wc.lpfnWndProc = server_proc;
    wc.lpszClassName = "DESERVER";
    RegisterClassA(&wc);
    c.me = CreateWindowA("DECLIENT", "client", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    server = CreateWindowA("DESERVER", "server", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    UL_sethandle(ctx, server, ULSLOT_MAINWND);
    g_client = &c;
    g_ctx = ctx;
    blocks = kovplat::global_blocks_in_use();
  }
  void TearDown() override {
    SendMessageA(server, WM_DDE_TERMINATE, c.me, 0);
    kovtest::pump_until([] { return false; }, 20);
    g_client = nullptr;
    DestroyWindow(c.me);
    DestroyWindow(server);
    EXPECT_EQ(kovplat::global_blocks_in_use(), blocks);
    Dde::TearDown();
  }
  void initiate() {
    SendMessageA(server, WM_DDE_INITIATE, c.me, 0);
    ASSERT_EQ(c.got.size(), 1u);
    GlobalDeleteAtom(LOWORD(c.got[0].second));
    c.got.clear();
  }
  // Posts an EXECUTE of a block of that many bytes; the ACK's status, -1 when none came.
  long execute(HGLOBAL b, int wait_ms = 2000) {
    c.got.clear();
    PostMessageA(server, WM_DDE_EXECUTE, c.me, PackDDElParam(WM_DDE_EXECUTE, 0, b));
    if (!kovtest::pump_until([&] { return !c.got.empty(); }, wait_ms)) return -1;
    UINT_PTR status = 0, handle = 0;
    UnpackDDElParam(WM_DDE_ACK, c.got[0].second, &status, &handle);
    EXPECT_EQ(c.got[0].first, WM_DDE_ACK);
    EXPECT_EQ(handle, b);
    return static_cast<long>(status);
  }
  HGLOBAL text_block(const std::string& text, size_t size) {
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
    std::memcpy(GlobalLock(b), text.data(), std::min(text.size(), size));
    GlobalUnlock(b);
    return b;
  }
  std::string request() {
    c.got.clear();
    ATOM item = GlobalAddAtomA("Result");
    PostMessageA(server, WM_DDE_REQUEST, c.me, MAKELONG(1, item));
    EXPECT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 2000));
    GlobalDeleteAtom(item);
    if (c.got.empty()) return "";
    EXPECT_EQ(c.got[0].first, WM_DDE_DATA);
    UINT_PTR h = 0, it = 0;
    UnpackDDElParam(WM_DDE_DATA, c.got[0].second, &h, &it);
    EXPECT_EQ(it, item);
    auto hb = static_cast<HGLOBAL>(h);
    EXPECT_EQ(GlobalSize(hb), static_cast<SIZE_T>(DE_REPLYSIZE));
    std::string bytes(static_cast<const char*>(GlobalLock(hb)), DE_REPLYSIZE);
    GlobalUnlock(hb);
    GlobalFree(hb);  // fRelease: ours to free
    return bytes;
  }
  Client c;
  HWND server = 0;
  SIZE_T blocks = 0;
};

TEST_F(Conversation, InitiateIsAnsweredForOurNameOnly) {
  // Application 0, topic 0: our name comes back in an atom of the server's.
  SendMessageA(server, WM_DDE_INITIATE, c.me, 0);
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_EQ(c.got[0].first, WM_DDE_ACK);
  char name[64] = "";
  ATOM app = LOWORD(c.got[0].second);
  ASSERT_GT(GlobalGetAtomNameA(app, name, sizeof name), 0u);
  EXPECT_STREQ(name, "OMDESK");
  EXPECT_EQ(HIWORD(c.got[0].second), 0);
  GlobalDeleteAtom(app);
  // Our name in any case and any topic: the answer's atoms are references of
  // the server's own, so the client deletes ours and its own without harm.
  c.got.clear();
  ATOM a = GlobalAddAtomA("omdesk"), t = GlobalAddAtomA("Anything");
  SendMessageA(server, WM_DDE_INITIATE, c.me, MAKELONG(a, t));
  ASSERT_EQ(c.got.size(), 1u);
  EXPECT_EQ(LOWORD(c.got[0].second), a);
  EXPECT_EQ(HIWORD(c.got[0].second), t);
  GlobalDeleteAtom(a);
  GlobalDeleteAtom(t);
  GlobalDeleteAtom(LOWORD(c.got[0].second));
  GlobalDeleteAtom(HIWORD(c.got[0].second));
  EXPECT_EQ(GlobalFindAtomA("omdesk"), 0);
  EXPECT_EQ(GlobalFindAtomA("Anything"), 0);
  // Another application: no answer, the conversation stays open.
  c.got.clear();
  ATOM other = GlobalAddAtomA("PROGMAN");
  SendMessageA(server, WM_DDE_INITIATE, c.me, MAKELONG(other, 0));
  GlobalDeleteAtom(other);
  EXPECT_TRUE(c.got.empty());
  EXPECT_EQ(g_last_rc, 0);
  HGLOBAL still = text_block("[UTIL_DISPRESULT(x)]", 64);
  EXPECT_EQ(execute(still), DE_ACCEPTED);
  GlobalFree(still);
  // An atom naming nothing: 55111 and the conversation is closed.
  ATOM gone = GlobalAddAtomA("GONE");
  GlobalDeleteAtom(gone);
  c.got.clear();
  SendMessageA(server, WM_DDE_INITIATE, c.me, MAKELONG(gone, 0));
  EXPECT_EQ(g_last_rc, DEERR_APPNAME);
  EXPECT_TRUE(c.got.empty());
  HGLOBAL b = text_block("[UTIL_DISPRESULT(x)]", 64);
  EXPECT_EQ(execute(b, 300), -1);
  GlobalFree(b);
}

TEST_F(Conversation, ExecuteBlocksAreCheckedAndAcknowledged) {
  initiate();
  std::string cmd = "[UTIL_DISPRESULT(x)]";
  struct Row {
    std::string text;
    size_t size;
    long status;
  } rows[] = {
      {cmd + std::string(510 - cmd.size(), ' '), 511, DE_ACCEPTED},  // 510 characters and the zero
      {cmd + std::string(511 - cmd.size(), ' '), 512, DE_REJECTED},  // 512 bytes
      {cmd, 70000, DE_REJECTED},
      {cmd + "xxx", cmd.size() + 3, DE_REJECTED},  // no zero inside the block
      {"[SCAN_RESET]", 13, DE_REJECTED},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.size);
    HGLOBAL b = text_block(r.text, r.size);
    EXPECT_EQ(execute(b), r.status);
    GlobalFree(b);
  }
  // A missing block.
  EXPECT_EQ(execute(0), DE_REJECTED);
  // A bad block leaves the last error at 0; a failed command sets it.
  HGLOBAL b = text_block("[NO_SUCH]", 10);
  EXPECT_EQ(execute(b), DE_REJECTED);
  GlobalFree(b);
  std::string reply = request();
  EXPECT_EQ(reply.substr(4, 28), std::string("55214 Invalid DDE command\r\n") + '\0');
}

TEST_F(Conversation, RequestRepliesWithTheLastErrorInEightyFiveBytes) {
  initiate();
  HGLOBAL ok = text_block("[UTIL_DISPRESULT(x)]", 64);
  ASSERT_EQ(execute(ok), DE_ACCEPTED);
  GlobalFree(ok);
  std::string zero = request();
  EXPECT_EQ(zero, std::string("\x00\x30\x01\x00" "00000 \r\n", 12) + std::string(73, '\0'));
  HGLOBAL b = text_block("[SCAN_RESET]", 13);
  ASSERT_EQ(execute(b), DE_REJECTED);
  GlobalFree(b);
  std::string golden("\x00\x30\x01\x00", 4);
  golden += "55310 DDE function not implemented\r\n";
  golden.resize(DE_REPLYSIZE, '\0');
  EXPECT_EQ(request(), golden);
  // REQUEST works outside a conversation too.
  c.got.clear();
  SendMessageA(server, WM_DDE_TERMINATE, c.me, 0);
  ASSERT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 2000));
  EXPECT_EQ(request(), golden);
}

TEST_F(Conversation, AfterTerminateAnExecuteGetsNoAcknowledgement) {
  initiate();
  c.got.clear();
  PostMessageA(server, WM_DDE_TERMINATE, c.me, 0);
  ASSERT_TRUE(kovtest::pump_until([&] { return !c.got.empty(); }, 2000));
  EXPECT_EQ(c.got[0].first, WM_DDE_TERMINATE);
  HGLOBAL b = text_block("[UTIL_DISPRESULT(x)]", 64);
  EXPECT_EQ(execute(b, 300), -1);
  GlobalFree(b);
  // Other messages are ignored.
  for (UINT m : {WM_DDE_ADVISE, WM_DDE_UNADVISE, WM_DDE_ACK, WM_DDE_DATA, WM_DDE_POKE}) {
    c.got.clear();
    SendMessageA(server, m, c.me, 0);
    EXPECT_EQ(g_last_rc, 0);
    EXPECT_TRUE(c.got.empty());
  }
}

}  // namespace
