// The message viewers, the logon and the transaction log, headless: the
// tables and their reloads, the lists and counts, deleting and saving, the
// refusal of programs, and the transaction listing's lines.
#include "lv_fixture.h"
#include "lvviews.h"

#include "kovbd.h"
#include "kovvq.h"
#include "kovlib2.h"
#include "omabout.h"
#include "kovux.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <unistd.h>

namespace {

using namespace lvtest;
namespace fs = std::filesystem;

constexpr char kViewerFamily9[] = "ROCK \x02\0\0\0\0\x04\0\0\0\0\0";

class Viewers : public Media {
 protected:
  void SetUp() override {
    Media::SetUp();
    if (!lang_) lang_ = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang_, 0u);
    LoadLibrary("KOVDLG.DLL");
    OM_global.langinst = lang_;
    DWORD inst = lang_;
    UL_setparm(ctx_, ULPARM_LANGINST, &inst);
    const SHORT tabs[OM_LVTABS] = {46, 67, 120, 150, 46, 76, 104, 135, 45, 97, 134, 162};
    std::memcpy(OM_global.LVTABS, tabs, sizeof tabs);
    OM_global.WAVESUPPORT = 0;
    OM_global.wavecard = 1;
    OM_global.LOCALOUTPUT = 1;
    OM_global.PLAYVOLUME = 100;
    OM_global.PLAYVOLUMESUPPORT = 1;
    OM_global.LOCALREFRESH = 10;
    OM_global.TRACESAVE = 0;
    FX_busy = 0;
    install_.WriteFile("c/WINDOWS/WIN.INI", "[intl]\r\nsDate=/\r\niDate=0\r\nsTime=:\r\n");
    install_.WriteFile("c/ORMENTEL/DATA/.keep", "");
    install_.WriteFile("c/ORMENTEL/RECEIVE/.keep", "");
    ASSERT_EQ(VQ_open(ctx_), 0);
    for (SHORT m : {5, 7}) ASSERT_EQ(VQ_updatepassword(ctx_, m, m == 5 ? "Anna" : "Bert", "", ""), 0);
    kovplat::ui_clear_answers();
    kovplat::ui_clear_prompts();
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) { return answer(p); });
    LV_freeviewbuffers(ctx_);
    LV_currentvoice = 0;
    LONG user = 0;
    UL_setparm(ctx_, ULPARM_USER, &user);
  }
  void TearDown() override {
    if (LV_viewerwindow) DestroyWindow(LV_viewerwindow);
    LV_freeviewbuffers(ctx_);
    LV_remotestoptimer(ctx_);
    kovplat::ui_set_answer_hook(nullptr);
    std::string path;
    while (kovplat::ui_take_path(&path)) {
    }
    VQ_close(ctx_);
    Media::TearDown();
  }
  int answer(const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) {
      boxes.push_back(p.text);
      if (replies.empty()) return kovplat::kUiNoAnswer;
      const int r = replies.front();
      replies.pop_front();
      return r;
    }
    if (p.kind == kovplat::UiPrompt::FileDialog) return kovplat::kUiNoAnswer;
    if (p.type == 2901) {  // the error dialog: its text
      char text[512] = "";
      GetDlgItemText(p.dialog, 202, text, sizeof text);
      boxes.push_back(text);
      return kovplat::kUiNoAnswer;
    }
    auto it = scripts.find(p.type);
    if (it == scripts.end()) return kovplat::kUiNoAnswer;
    return it->second(p.dialog);
  }

  // A voice message of the mailbox: its file and its VOICE.LOG record.
  LONG AddVoice(SHORT mailbox, const std::string& file, const char* caller = "5551234", int bytes = 8000) {
    char folder[UL_PATHSIZE] = {};
    FQ_getrecvdir(ctx_, 0, mailbox, folder);
    const std::string host = kovplat::to_host_path(std::string(folder));
    fs::create_directories(host);
    std::ofstream(host + "/" + file, std::ios::binary) << std::string(kViewerFamily9, 16) << std::string(bytes, '\x37');
    VLOGREC r{};
    VQ_defvlog(ctx_, &r);
    r.status = 'R';
    r.mailbox = mailbox;
    r.duration = 2;
    r.time = TMSTRUCT{};
    r.time.year = 2026, r.time.month = 12, r.time.day = 15, r.time.hour = 9, r.time.minute = 30;
    std::snprintf(r.voicefile, sizeof r.voicefile, "%s", file.c_str());
    std::snprintf(r.callernumber, sizeof r.callernumber, "%s", caller);
    EXPECT_EQ(VQ_vlogadd(ctx_, 0, &r), 0);
    return r.recordnum;
  }
  void SetTotal(WORD item, SHORT mailbox, DWORD n) { BD_writecount(ctx_, item, mailbox, &n); }
  DWORD Total(WORD item, SHORT mailbox) {
    DWORD n = 0;
    BD_readcount(ctx_, item, mailbox, &n);
    return n;
  }
  static std::string led(HWND d, int id) {
    const LRESULT v = SendDlgItemMessage(d, id, BM_GETCHECK, 0, 0);
    return v == 10 ? std::string(" ") : std::to_string(v);
  }
  static std::string listline(HWND d, int id, int at) {
    char buf[256] = "";
    SendDlgItemMessage(d, id, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  static LRESULT lines(HWND d, int id) { return SendDlgItemMessage(d, id, LB_GETCOUNT, 0, 0); }
  static void cmd(HWND d, int id, WORD code = BN_CLICKED) {
    SendMessage(d, WM_COMMAND, MAKELONG(id, code), static_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static bool enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
  HWND OpenVoice() {
    HWND w = 0;
    SHORT filter = -1, zero = -1;
    EXPECT_EQ(LV_wndviewvoice(ctx_, 0, &filter, &zero, &w), 0);
    EXPECT_NE(w, 0u);
    return w;
  }

  static inline HINSTANCE lang_ = 0;
  std::map<UINT, std::function<int(HWND)>> scripts;
  std::deque<int> replies;
  std::vector<std::string> boxes;
};

// The tables hold the newest 100 records; KOVBD's total counts as 100 at
// most, so nothing reloads with 100 loaded, and nothing reloads during a call.
TEST_F(Viewers, TablesHoldTheNewest100AndReloadOnlyOnAChangedTotal) {
  for (int i = 0; i < 150; ++i) AddVoice(i % 2 ? 5 : 7, "V" + std::to_string(i) + ".VOX");
  SetTotal(BD_NEWVOICE, 5, 75);
  SetTotal(BD_NEWVOICE, 7, 75);
  ASSERT_EQ(LV_loadviewbuffers(ctx_), 0);
  EXPECT_EQ(LV_totalvoice, 100);
  LV_lockviewbuffers(ctx_);
  EXPECT_STREQ(LV_voicetable[0].voicefile, "V149.VOX");  // newest first
  EXPECT_STREQ(LV_voicetable[99].voicefile, "V50.VOX");
  LV_unlockviewbuffers(ctx_);
  EXPECT_EQ(LV_voicetable, nullptr);  // published only while locked

  struct Case {
    const char* what;
    DWORD total;
    WORD line;
    bool reload;
  };
  const Case cases[] = {
      {"120 counts as 100", 120, 1, false},
      {"one more still 100", 151, 1, false},
      {"fewer: reload", 40, 1, true},
      {"during a call never", 10, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetTotal(BD_NEWVOICE, 5, k.total);
    SetTotal(BD_NEWVOICE, 7, 0);
    WORD line = k.line;
    BD_writeitem(ctx_, BD_LINESTATE, 1, &line);
    SHORT v = 9, f = 9, d = 9;
    EXPECT_EQ(LV_checktotals(ctx_, &v, &f, &d), 0);
    EXPECT_EQ(v != 0, k.reload);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(d, 0);
    if (k.reload) {
      bool changed = false;
      ASSERT_EQ(LV_reloadchanged(ctx_, &changed), 0);
      EXPECT_TRUE(changed);
      EXPECT_EQ(LV_totalvoice, 100);  // what the log holds, not KOVBD's number
      SetTotal(BD_NEWVOICE, 5, 100);
      ASSERT_EQ(LV_reloadchanged(ctx_, &changed), 0);
    }
  }
}

// The list shows the filter's messages with date, duration, mailbox, status
// and caller; the LEDs show the counts (a blank tens digit below 10, 99 at
// most); Delete removes the message and its twin, marks the record and
// lowers the mailbox's count.
TEST_F(Viewers, VoiceViewerListsCountsAndDeletes) {
  for (int i = 0; i < 5; ++i) AddVoice(7, "M" + std::to_string(i) + ".VOX", ("55500" + std::to_string(i)).c_str());
  AddVoice(5, "OTHER.VOX");
  SetTotal(BD_NEWVOICE, 7, 5);
  SetTotal(BD_NEWVOICE, 5, 1);
  HWND d = OpenVoice();
  EXPECT_EQ(lines(d, 150), 6);  // filter 0: every mailbox
  EXPECT_EQ(led(d, 165) + led(d, 164), " 6");
  const std::string first = listline(d, 150, 0);
  EXPECT_EQ(first.substr(0, 11), "12/15 09:30") << first;
  EXPECT_NE(first.find("Anna"), std::string::npos) << first;
  EXPECT_NE(first.find("\tNew\t"), std::string::npos) << first;
  EXPECT_EQ(first.substr(first.rfind('\t') + 1), "5551234");
  DestroyWindow(d);

  // Mailbox 7 only.
  LONG user = 7;
  UL_setparm(ctx_, ULPARM_USER, &user);
  d = OpenVoice();
  EXPECT_EQ(lines(d, 150), 5);
  EXPECT_EQ(led(d, 165) + led(d, 164), " 5");
  EXPECT_FALSE(enabled(d, 131));  // Prev at the first line
  EXPECT_TRUE(enabled(d, 133));
  EXPECT_TRUE(enabled(d, 236));
  // Delete the second line (M3): asked, Yes.
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 1, 0);
  cmd(d, 150, LBN_SELCHANGE);
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(boxes.back(), "Delete this message ? ");
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/M3.VOX"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/M2.VOX"));
  EXPECT_EQ(Total(BD_NEWVOICE, 7), 4u);
  EXPECT_EQ(lines(d, 150), 4);
  EXPECT_EQ(SendDlgItemMessage(d, 150, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(LV_recount, 1);
  VLOGREC r{};
  LOGFIND find{};
  find.direction = 1;
  SHORT found = 0, n = 0;
  for (ULERROR rc = VQ_vlogfindfirst(ctx_, 0, &find, &r, &found); !rc && found;
       rc = VQ_vlogfindnext(ctx_, 0, &find, &r, &found)) {
    EXPECT_STRNE(r.voicefile, "M3.VOX");
    ++n;
  }
  EXPECT_EQ(n, 5);  // the deleted record is no longer found
  // No: nothing happens.
  replies = {IDNO};
  cmd(d, 135);
  EXPECT_EQ(lines(d, 150), 4);
  DestroyWindow(d);
  EXPECT_EQ(LV_viewerwindow, 0u);
}

// A deleted message whose table entry another change already removed: the
// table is loaded anew instead of an error after the files are gone.
TEST_F(Viewers, DeleteOfAMessageGoneFromTheTableReloadsIt) {
  AddVoice(7, "A.VOX");
  AddVoice(7, "B.VOX");
  SetTotal(BD_NEWVOICE, 7, 2);
  HWND d = OpenVoice();
  ASSERT_EQ(lines(d, 150), 2);
  // The table's copy is stale: the log moved the message to mailbox 5.
  LV_lockviewbuffers(ctx_);
  VLOGREC moved = LV_voicetable[1];
  LV_unlockviewbuffers(ctx_);
  moved.mailbox = 5;
  ASSERT_EQ(VQ_vlogchangestatus(ctx_, 0, &moved), 0);
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 1, 0);
  replies = {IDYES};
  boxes.clear();
  cmd(d, 135);
  EXPECT_EQ(boxes.size(), 1u) << boxes.back();  // only the question, no error
  EXPECT_EQ(lines(d, 150), 1);  // loaded anew: only B is left
  DestroyWindow(d);
}

// Presses a button of the viewer from a timer, while a play runs.
HWND g_viewer_pressdialog = 0;
int g_viewer_pressbutton = 0, g_presses = 0;
void CALLBACK viewer_press_later(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(0, id);
  for (int i = 0; i < g_presses; ++i)
    SendMessage(g_viewer_pressdialog, WM_COMMAND, MAKELONG(g_viewer_pressbutton, BN_CLICKED),
                static_cast<LPARAM>(GetDlgItem(g_viewer_pressdialog, g_viewer_pressbutton)));
}
void viewer_press_after(HWND d, int button, UINT ms, int times = 1) {
  g_viewer_pressdialog = d;
  g_viewer_pressbutton = button;
  g_presses = times;
  SetTimer(0, 0, ms, viewer_press_later);
}

// A play stopped with Stop marks the message played; Next pressed twice
// during a play stops it and plays the next message once it has ended.
TEST_F(Viewers, StopMarksPlayedAndNextTwiceDuringAPlayMovesOne) {
  VP_devdata.samplerate = 8000;
  AddVoice(7, "A.VOX", "1", 16000);
  AddVoice(7, "B.VOX", "2", 16000);
  AddVoice(7, "C.VOX", "3", 16000);
  SetTotal(BD_NEWVOICE, 7, 3);
  HWND d = OpenVoice();
  boxes.clear();
  viewer_press_after(d, 237, 300);
  cmd(d, 236);  // Play the first line (C, newest), stopped early
  for (const auto& b : boxes) ADD_FAILURE() << b;
  EXPECT_NE(listline(d, 150, 0).find("\tPlayed\t"), std::string::npos) << listline(d, 150, 0);
  EXPECT_NE(listline(d, 150, 1).find("\tNew\t"), std::string::npos);
  EXPECT_TRUE(enabled(d, 236));
  EXPECT_FALSE(enabled(d, 237));
  EXPECT_LT(samples16(Read("snd/OUT1.WAV")).size(), 11025u * 4);
  viewer_press_after(d, 133, 300, 2);
  cmd(d, 236);  // C again; Next twice during it
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);  // the deferred Next
  EXPECT_EQ(LV_currentvoice, 1);
  EXPECT_NE(listline(d, 150, 1).find("\tPlayed\t"), std::string::npos) << listline(d, 150, 1);
  EXPECT_NE(listline(d, 150, 2).find("\tNew\t"), std::string::npos) << listline(d, 150, 2);
  DestroyWindow(d);
}

// The fax viewer's Save copies every page and removes the later pages an
// older, longer document left under that name; Delete removes the pages.
TEST_F(Viewers, FaxSaveWritesEveryPageAndDropsOlderLaterPages) {
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx_, 0, 7, folder);
  const std::string host = kovplat::to_host_path(std::string(folder));
  fs::create_directories(host);
  for (int p = 1; p <= 3; ++p) std::ofstream(host + "/R0000001.00" + std::to_string(p)) << "page" << p;
  RLOGREC r{};
  FQ_defrlog(ctx_, &r);
  r.status = 'R';
  r.mailbox = 7;
  r.pages = 3;
  std::snprintf(r.filename, sizeof r.filename, "R0000001");
  std::snprintf(r.remoteid, sizeof r.remoteid, "  FAR END  ");
  ASSERT_EQ(FQ_saverlog(ctx_, 0, &r, 7), 0);
  RLOGREC e = r;
  e.status = 'E';  // a failed receive is never listed
  ASSERT_EQ(FQ_saverlog(ctx_, 0, &e, 7), 0);
  SetTotal(BD_NEWFAX, 7, 1);
  // An older five-page document under the target name.
  for (int p = 1; p <= 5; ++p) install_.WriteFile("c/OUT/X.00" + std::to_string(p), "old");
  HWND d = 0;
  SHORT filter = 0, zero = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, 0, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 150), 1);
  const std::string line = listline(d, 150, 0);
  EXPECT_NE(line.find("  3\t"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.rfind('\t') + 1), "FAR END");
  EXPECT_EQ(led(d, 163) + led(d, 162), " 1");
  kovplat::ui_push_path("C:\\OUT\\X.001");
  replies = {IDYES, IDOK};
  cmd(d, 134);
  for (int p = 1; p <= 3; ++p) EXPECT_EQ(Read("c/OUT/X.00" + std::to_string(p)), "page" + std::to_string(p));
  EXPECT_FALSE(Exists("c/OUT/X.004"));
  EXPECT_FALSE(Exists("c/OUT/X.005"));
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(lines(d, 150), 0);
  EXPECT_FALSE(enabled(d, 228));
  for (int p = 1; p <= 3; ++p) EXPECT_FALSE(fs::exists(host + "/R0000001.00" + std::to_string(p)));
  EXPECT_EQ(Total(BD_NEWFAX, 7), 0u);
  DestroyWindow(d);
}

// View opens a received file with the program WIN.INI names; a program, a
// script, or a name with folder parts is refused with its own text and the
// record stays new.
TEST_F(Viewers, DataViewOpensDocumentsAndRefusesPrograms) {
  const fs::path viewer = install_.root / "viewer";
  std::ofstream(viewer) << "#!/bin/sh\ncp \"$1\" \"" << (install_.root / "seen").string() << "\"\n";
  fs::permissions(viewer, fs::perms::owner_all);
  install_.WriteFile("c/WINDOWS/WIN.INI", "[intl]\r\nsDate=/\r\niDate=0\r\nsTime=:\r\n[extensions]\r\ntxt=" +
                                               viewer.string() + " ^.txt\r\nexe=" + viewer.string() + " ^.exe\r\n");
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx_, 0, 5, folder);
  const std::string host = kovplat::to_host_path(std::string(folder));
  fs::create_directories(host);
  std::ofstream(host + "/NOTE.TXT") << "hello";
  std::ofstream(host + "/RUN.EXE") << "MZ";
  std::ofstream(host + "/SCRIPT.TXT") << "#!/bin/sh\necho hi\n";
  struct Data {
    const char* name;
    bool opens;
  };
  const Data files[] = {{"..\\..\\WINDOWS\\WIN.INI", false}, {"SCRIPT.TXT", false}, {"RUN.EXE", false},
                        {"NOTE.TXT", true}};
  for (const Data& f : files) {
    DLOGREC r{};
    DQ_defrlog(ctx_, &r);
    r.status = 'R';
    std::snprintf(r.filename, sizeof r.filename, "%s", f.name);
    std::snprintf(r.remoteid, sizeof r.remoteid, "BBS");
    ASSERT_EQ(DQ_saverlog(ctx_, 0, &r, 5), 0);
  }
  SetTotal(BD_NEWDATA, 5, 4);
  HWND d = 0;
  SHORT filter = 0, zero = 0;
  ASSERT_EQ(LV_wndviewdata(ctx_, 0, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 110), 4);
  EXPECT_EQ(led(d, 161) + led(d, 160), " 4");
  EXPECT_GT(SendDlgItemMessage(d, 111, CB_GETCOUNT, 0, 0), 2);  // mailbox 0, Anna, Bert
  // Newest first: NOTE.TXT opens and is then "Viewed".
  for (int line = 0; line < 4; ++line) {
    const Data& f = files[3 - line];
    SCOPED_TRACE(f.name);
    boxes.clear();
    SendDlgItemMessage(d, 110, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    cmd(d, 228);
    if (f.opens) {
      EXPECT_TRUE(boxes.empty());
      for (int i = 0; i < 1000 && !fs::exists(install_.root / "seen"); ++i) usleep(10000);
      EXPECT_TRUE(fs::exists(install_.root / "seen"));
      // The status column is narrow: "Viewed" is fitted to it.
      EXPECT_NE(listline(d, 110, line).find("\tView"), std::string::npos) << listline(d, 110, line);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("is a program or names a folder"), std::string::npos) << boxes[0];
      EXPECT_NE(listline(d, 110, line).find("\tNew\t"), std::string::npos);
    }
  }
  // The names list changes the current user and the filter.
  SendDlgItemMessage(d, 111, CB_SETCURSEL, 2, 0);
  cmd(d, 111, CBN_SELCHANGE);
  LONG user = 0;
  UL_getparm(ctx_, ULPARM_USER, &user);
  EXPECT_EQ(user, 7);
  EXPECT_EQ(lines(d, 110), 0);
  DestroyWindow(d);
  EXPECT_TRUE(Exists("c/WINDOWS/WIN.INI"));
}

// The logon lists the named mailboxes, starts on the one logged on, and OK
// makes the chosen one the current user; Cancel changes nothing.
TEST_F(Viewers, LogonListsNamedMailboxesAndSetsTheUser) {
  EXPECT_EQ(LV_mailboxline(7, "Bert"), "    7\tBert");
  EXPECT_EQ(LV_mailboxline(123, "X"), "  123\tX");
  LONG user = 7;
  UL_setparm(ctx_, ULPARM_USER, &user);
  int count = 0;
  LRESULT start = -1;
  scripts[4808] = [&](HWND d) {
    count = static_cast<int>(lines(d, 101));
    start = SendDlgItemMessage(d, 101, LB_GETCURSEL, 0, 0);
    SendDlgItemMessage(d, 101, LB_SETCURSEL, static_cast<WPARAM>(count - 2), 0);  // Anna
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  SHORT mailbox = -1, cancelled = -1;
  char name[24] = {};
  ASSERT_EQ(LV_wndmailbox(ctx_, 0, &mailbox, name, &cancelled), 0);
  EXPECT_EQ(start, count - 1);  // Bert, the last line
  EXPECT_EQ(mailbox, 5);
  EXPECT_STREQ(name, "Anna");
  EXPECT_EQ(cancelled, 0);
  UL_getparm(ctx_, ULPARM_USER, &user);
  EXPECT_EQ(user, 5);
  scripts[4808] = [&](HWND d) {
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LV_wndmailbox(ctx_, 0, &mailbox, name, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  UL_getparm(ctx_, ULPARM_USER, &user);
  EXPECT_EQ(user, 5);
}

// The transaction listing: four header lines, then 77 columns per record;
// a filter lists one function; every function has its own name or its
// number; a short last record is not listed.
TEST_F(Viewers, TransactionListingLinesAndFilters) {
  auto record = [](const char* func, const char* number, const char* name, const char* msg) {
    std::string r(OM_TRCRECLEN, ' ');
    r.replace(0, 14, "20261215093000");
    r.replace(15, 3, func);
    r.replace(20, std::strlen(number), number);
    r.replace(35, std::strlen(name), name);
    r.replace(50, std::strlen(msg), msg);
    return r + "\r\n";
  };
  const std::string log = record("009", "5551234", "Anna Smith-Jones", "Mailbox 7") + record("000", "", "", "") +
                          record("027", "1", "", "") + record("035", "2", "", "") +
                          record("003", "3", "", "Ring") + std::string("20261215");
  install_.WriteFile("c/ORMENTEL/DATA/OMTWR.TRC", log);
  const std::string header =
      "   Transaction Log\r\n \r\nDate/Time     Function            Message   Caller #  Caller Name\r\n \r\n";
  auto line = [](const char* fn, const char* msg, const char* num, const char* name) {
    std::string l(77, ' ');
    l.replace(0, 11, "12/15 09:30");
    l.replace(15, std::strlen(fn), fn);
    l.replace(35, std::strlen(msg), msg);
    l.replace(50, std::strlen(num), num);
    l.replace(65, std::strlen(name), name);
    return l + "\r\n";
  };
  LONG count = 0;
  ASSERT_EQ(LB_writetranslog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 0, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/OMTWR.TXT"),
            header + line("Leave Voice Message", "Mailbox 7", "5551234", "Anna Smith-J") +
                line("Not Active", "", "", "") + line("27", "", "1", "") + line("35", "", "2", "") +
                line("Call In", "Ring", "3", ""));
  ASSERT_EQ(LB_writetranslog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 9, &count), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(LB_writetranslog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 21, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/OMTWR.TXT"), header);

  // Statistics: by function (clamped into 1..30, in number order), or for
  // function 21 by the document number its message starts with (in order of
  // first appearance).
  auto stat = [](const char* text, size_t at, const char* total, size_t total_at) {
    std::string l(78, ' ');
    l.replace(0, std::strlen(text), text);
    l.replace(total_at - (at ? std::strlen(total) - 1 : 0), std::strlen(total), total);
    return l + "\r\n";
  };
  ASSERT_EQ(LB_writestatlog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 0, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/OMTWR.TXT"),
            "   Statistics by Function\r\n \r\nFunction                    Total\r\n \r\n" +
                stat("Announcement", 0, "1", 35) + stat("Call In", 0, "1", 35) +
                stat("Leave Voice Message", 0, "1", 35) + stat("27", 0, "1", 35) +
                stat("Receive Data/Fax", 0, "1", 35));
  ASSERT_EQ(LB_writestatlog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 9, &count), 0);
  EXPECT_EQ(count, 5);  // a function other than 21: by function
  install_.WriteFile("c/ORMENTEL/DATA/OMTWR.TRC", record("021", "1", "", "12 price list") + record("021", "2", "", "7") +
                                                     record("021", "3", "", "12") + record("021", "4", "", "1234"));
  ASSERT_EQ(LB_writestatlog(ctx_, "C:\\ORMENTEL\\DATA\\OMTWR.TXT", 21, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Read("c/ORMENTEL/DATA/OMTWR.TXT"),
            "   Fax On Demand Statistics\r\n \r\nFOD Doc Number    Total\r\n \r\n" +
                stat("     12", 1, "2", 19) + stat("     7", 1, "1", 19) + stat("     1234", 1, "1", 19));
  install_.WriteFile("c/ORMENTEL/DATA/OMTWR.TRC", log);
  // The dialog: no matching record is said; Cancel puts TRACESAVE back.
  OM_global.TRACESAVE = 1;
  scripts[1025] = [&](HWND d) {
    EXPECT_EQ(IsDlgButtonChecked(d, 111), BST_CHECKED);
    EXPECT_FALSE(enabled(d, 105));
    cmd(d, 111);  // unchecked
    cmd(d, 104);  // Select: the first offered function (21)
    EXPECT_TRUE(enabled(d, 105));
    cmd(d, 228);
    EXPECT_EQ(OM_global.TRACESAVE, 0);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  boxes.clear();
  ASSERT_EQ(LB_wndviewlog(ctx_, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "No matching record in log");
  EXPECT_EQ(OM_global.TRACESAVE, 1);
}

// The BBS files of the mailbox logged on: its send folder without the
// description files, sizes and descriptions; Add asks for the description
// and keeps one pair per file; a duplicate name, a description file and a
// missing selection are refused; the password is typed masked.
TEST_F(Viewers, BbsFilesListAddDescribeAndRemove) {
  LV_registerhooks();
  LONG user = 7;
  UL_setparm(ctx_, ULPARM_USER, &user);
  install_.WriteFile("c/ORMENTEL/MBOX007/DSEND/README.TXT", "12345");
  install_.WriteFile("c/ORMENTEL/MBOX007/DSEND/NOTES.DES", "x");
  install_.WriteFile("c/ORMENTEL/MBOX007/DSEND/notes.des", "x");
  install_.WriteFile("c/ORMENTEL/DATA/MBOX7.DES", "README.TXT\r\nRead me first\r\nGONE.TXT\r\n\r\n");
  install_.WriteFile("c/IN/NEW.TXT", "new file");
  install_.WriteFile("c/IN/X.DES", "x");
  install_.WriteFile("c/IN/readme.txt", "other");
  char folder[UL_PATHSIZE] = {};
  LV_bbsdir(ctx_, 7, folder);
  EXPECT_STREQ(folder, "C:\\ORMENTEL\\MBOX007\\DSEND\\");
  std::vector<std::string> seen;
  scripts[4829] = [&](HWND d) {
    char name[80] = "";
    GetDlgItemText(d, 111, name, sizeof name);
    seen.push_back(name);
    SetDlgItemText(d, 112, "   a new file   ");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  scripts[4846] = [&](HWND d) {
    EXPECT_NE(GetWindowLong(GetDlgItem(d, 121), GWL_STYLE) & ES_PASSWORD, 0);
    SetDlgItemText(d, 121, " secret ");
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  scripts[4828] = [&](HWND d) {
    EXPECT_EQ(lines(d, 101), 1);
    EXPECT_EQ(listline(d, 101, 0), "README.TXT\t5\tRead me first");
    for (const char* refused : {"C:\\IN\\readme.txt", "C:\\IN\\X.DES"}) {
      kovplat::ui_push_path(refused);
      cmd(d, 201);
    }
    EXPECT_TRUE(seen.empty());
    kovplat::ui_push_path("C:\\IN\\NEW.TXT");
    cmd(d, 201);
    EXPECT_EQ(lines(d, 101), 2);
    EXPECT_EQ(Read("c/ORMENTEL/MBOX007/DSEND/NEW.TXT"), "new file");
    cmd(d, 210);
    // Remove README.TXT: asked, Yes.
    const int readme = listline(d, 101, 0).rfind("README", 0) == 0 ? 0 : 1;
    EXPECT_EQ(listline(d, 101, 1 - readme), "NEW.TXT\t8\ta new file");
    SendDlgItemMessage(d, 101, LB_SETCURSEL, static_cast<WPARAM>(readme), 0);
    replies = {IDYES};
    cmd(d, 203);
    EXPECT_EQ(lines(d, 101), 1);
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  boxes.clear();
  ASSERT_EQ(LV_wndbbssend(ctx_, 0), 0);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "Duplicate file name");
  EXPECT_NE(boxes[1].find(".DES"), std::string::npos) << boxes[1];
  EXPECT_EQ(seen, std::vector<std::string>{"NEW.TXT"});
  char desc[80] = {};
  LV_bbsloaddesc(ctx_, 7, "new.txt", desc);
  EXPECT_STREQ(desc, "a new file");
  // A changed description replaces the pair rather than adding one.
  ASSERT_EQ(LV_bbssavedesc(ctx_, "NEW.TXT", "second"), 0);
  LV_bbsloaddesc(ctx_, 7, "NEW.TXT", desc);
  EXPECT_STREQ(desc, "second");
  const std::string des = Read("c/ORMENTEL/DATA/MBOX7.DES");
  EXPECT_EQ(des, "NEW.TXT\r\nsecond\r\n");  // README removed, the empty pair dropped
  char value[UL_INIVALUESIZE] = {};
  VQ_mbgetparmstring(ctx_, 7, 4334, value);
  EXPECT_STREQ(value, "secret");
}

}  // namespace

namespace {

// A stand-in main window: records what the panel posts to it.
std::vector<std::pair<UINT, WPARAM>> g_mainmsgs;
LRESULT CALLBACK record_main(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE || msg == WM_USER) {
    g_mainmsgs.emplace_back(msg, wp);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

class Panel : public Viewers {
 protected:
  void SetUp() override {
    Viewers::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = record_main;
    wc.lpszClassName = "PANELTESTMAIN";
    RegisterClassA(&wc);
    main_ = CreateWindowA("PANELTESTMAIN", "main", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, 0, 0, 0, nullptr);
    ASSERT_NE(main_, 0u);
    ShowWindow(main_, SW_SHOW);
    UL_sethandle(ctx_, static_cast<DWORD>(main_), ULSLOT_MAINWND);
    g_mainmsgs.clear();
    g_totalCount = 0;
    OM_global.DEBUG = 0;
  }
  void TearDown() override {
    if (HWND p = LV_sppanel()) DestroyWindow(p);
    Pump();
    UL_sethandle(ctx_, 0, ULSLOT_MAINWND);
    DestroyWindow(main_);
    L2_setbusy(ctx_, 6, 0);
    Viewers::TearDown();
  }
  HWND Open() {
    HWND p = 0;
    EXPECT_EQ(LV_wndspeakerphone(ctx_, main_, &p), 0);
    EXPECT_NE(p, 0u);
    return p;
  }
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  static void Tick(HWND p) { SendMessage(p, WM_TIMER, 1013, 0); }
  bool MainGot(UINT msg, WPARAM wp) const {
    for (const auto& m : g_mainmsgs)
      if (m.first == msg && (msg != WM_USER || m.second == wp)) return true;
    return false;
  }
  HWND main_ = 0;
};

// The LEDs show the messages of the mailbox filter: a blank tens digit
// below 10, 99 at most (150 messages load the newest 100); a second open
// while the panel shows opens nothing.
TEST_F(Panel, CountsOfTheFilterOnTheLeds) {
  auto add = [&](SHORT mailbox, int voice, int fax) {
    for (int i = 0; i < voice; ++i) AddVoice(mailbox, "V" + std::to_string(mailbox) + "_" + std::to_string(i) + ".VOX");
    for (int i = 0; i < fax; ++i) {
      RLOGREC r{};
      FQ_defrlog(ctx_, &r);
      r.status = 'R';
      r.mailbox = mailbox;
      std::snprintf(r.filename, sizeof r.filename, "F%d", i);
      ASSERT_EQ(FQ_saverlog(ctx_, 0, &r, mailbox), 0);
    }
    DWORD n = Total(BD_NEWVOICE, mailbox) + static_cast<DWORD>(voice);
    SetTotal(BD_NEWVOICE, mailbox, n);
    n = Total(BD_NEWFAX, mailbox) + static_cast<DWORD>(fax);
    SetTotal(BD_NEWFAX, mailbox, n);
  };
  struct Case {
    const char* what;
    SHORT mailbox;
    int voice, fax;  // added before the panel opens
    LONG filter;
    const char* voiceled;
    const char* faxled;
  };
  const Case cases[] = {
      {"nothing", 7, 0, 0, 0, " 0", " 0"},
      {"seven of mailbox 7", 7, 7, 3, 7, " 7", " 3"},
      {"filter 5 has none", 5, 0, 0, 5, " 0", " 0"},
      {"filter 5", 5, 2, 0, 5, " 2", " 0"},
      {"filter 0 counts all", 5, 0, 0, 0, " 9", " 3"},
      {"150 show 99", 5, 141, 0, 0, "99", " 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    add(k.mailbox, k.voice, k.fax);
    LONG filter = k.filter;
    UL_setparm(ctx_, ULPARM_USER, &filter);
    HWND p = Open();
    EXPECT_EQ(led(p, 535) + led(p, 534), k.voiceled);
    EXPECT_EQ(led(p, 538) + led(p, 537), k.faxled);
    EXPECT_TRUE(IsIconic(main_));  // the main window stays minimised
    HWND again = static_cast<HWND>(0x1234);
    EXPECT_EQ(LV_wndspeakerphone(ctx_, main_, &again), 0);
    EXPECT_EQ(again, static_cast<HWND>(0x1234));
    EXPECT_EQ(LV_sppanel(), p);
    DestroyWindow(p);
    Pump();
    EXPECT_EQ(LV_sppanel(), 0u);
    EXPECT_TRUE(MainGot(WM_CLOSE, 0));  // closing the panel ends the program
    g_mainmsgs.clear();
    ShowWindow(main_, SW_RESTORE);
  }
}

// The tick recounts after a viewer removed a message and when KOVBD
// reports a new total; Send Log follows the queue's job count.
TEST_F(Panel, TickRecountsAndFollowsTheQueue) {
  AddVoice(7, "A.VOX");
  SetTotal(BD_NEWVOICE, 7, 1);
  HWND p = Open();
  EXPECT_EQ(led(p, 535) + led(p, 534), " 1");
  Tick(p);
  EXPECT_FALSE(enabled(p, 23003));
  AddVoice(7, "B.VOX");
  Tick(p);
  EXPECT_EQ(led(p, 535) + led(p, 534), " 1");  // KOVBD still says 1
  SetTotal(BD_NEWVOICE, 7, 2);
  g_totalCount = 1;
  Tick(p);
  EXPECT_EQ(led(p, 535) + led(p, 534), " 2");
  EXPECT_TRUE(enabled(p, 23003));
  // A viewer removed a record: the next tick recounts from the table.
  LV_lockviewbuffers(ctx_);
  LV_voicetable[0].mailbox = 5;
  LV_unlockviewbuffers(ctx_);
  LONG user = 7;
  LV_mailboxfilter = static_cast<SHORT>(user);
  LV_recount = 1;
  g_totalCount = 0;
  Tick(p);
  EXPECT_EQ(LV_recount, 0);
  EXPECT_EQ(led(p, 535) + led(p, 534), " 1");
  EXPECT_FALSE(enabled(p, 23003));
  // While a local play runs the tick does nothing.
  VP_devdata.localbusy = 2;
  LV_recount = 1;
  Tick(p);
  EXPECT_EQ(LV_recount, 1);
  VP_devdata.localbusy = 0;
  char date[40] = "";
  GetDlgItemText(p, 577, date, sizeof date);
  EXPECT_NE(date[0], 0);
}

// While a viewer opened from the panel shows, every button does nothing;
// once it closes (it tells the panel) the buttons work again.
TEST_F(Panel, ButtonsWaitForTheViewer) {
  AddVoice(7, "A.VOX");
  SetTotal(BD_NEWVOICE, 7, 1);
  HWND p = Open();
  cmd(p, 23000);
  HWND voice = LV_viewerwindow;
  ASSERT_NE(voice, 0u);
  EXPECT_TRUE(IsWindowVisible(voice));
  char title[80] = "";
  GetDlgItemText(voice, 99, title, sizeof title);
  EXPECT_STREQ(title, "Incoming Voice Messages");
  cmd(p, 23001);
  cmd(p, 23012);
  Pump();
  EXPECT_EQ(LV_viewerwindow, voice);  // nothing else opened
  EXPECT_EQ(LV_sppanel(), p);         // and the panel did not close
  // The viewer's own switch to faxes: it closes and asks the panel.
  cmd(voice, 23001);
  Pump();
  ASSERT_NE(LV_viewerwindow, 0u);
  EXPECT_NE(LV_viewerwindow, voice);
  GetDlgItemText(LV_viewerwindow, 99, title, sizeof title);
  EXPECT_STREQ(title, "Incoming Fax Messages");
  cmd(LV_viewerwindow, 5);  // Done
  Pump();
  EXPECT_EQ(LV_viewerwindow, 0u);
  EXPECT_EQ(LV_spbusy, 0);
  // Help is not refused while a sound plays; the others are.
  VP_devdata.localbusy = 1;
  cmd(p, 23000);
  EXPECT_EQ(LV_viewerwindow, 0u);
  VP_devdata.localbusy = 0;
}

// A viewer closed by any road tells its owner once: closed before a menu
// command of the main window (LV_wndcancel), the panel opened it from gets
// its buttons and its tick back; a viewer of the main window's menu is
// told of once, by LV_wndcancel's own notice.
TEST_F(Panel, ViewerCancelledForACommandFreesItsOwner) {
  AddVoice(7, "A.VOX");
  SetTotal(BD_NEWVOICE, 7, 1);
  auto notices = [] {
    int n = 0;
    for (const auto& m : g_mainmsgs) n += m.first == WM_USER && m.second == UXN_DLGCLOSE;
    return n;
  };
  struct Case {
    const char* what;
    WORD button;  // the panel's command that opens the viewer
  };
  const Case cases[] = {{"voice", 23000}, {"fax", 23001}};
  HWND p = Open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    cmd(p, k.button);
    HWND viewer = LV_viewerwindow;
    ASSERT_NE(viewer, 0u);
    ASSERT_EQ(LV_spbusy, 1);
    g_mainmsgs.clear();
    EXPECT_EQ(LV_wndcancel(ctx_), 0);
    Pump();
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(LV_spbusy, 0);
    EXPECT_EQ(notices(), 1);
    // The tick runs again: a new message is counted.
    AddVoice(7, std::string("B") + k.what + ".VOX");
    SetTotal(BD_NEWVOICE, 7, Total(BD_NEWVOICE, 7) + 1);
    const std::string before = led(p, 535) + led(p, 534);
    Tick(p);
    EXPECT_NE(led(p, 535) + led(p, 534), before);
    // And its buttons open a viewer again.
    cmd(p, k.button);
    EXPECT_NE(LV_viewerwindow, 0u);
    cmd(LV_viewerwindow, 5);  // Done
    Pump();
    EXPECT_EQ(LV_viewerwindow, 0u);
    EXPECT_EQ(LV_spbusy, 0);
  }
  // A viewer owned by the main window itself.
  SHORT filter = 0, zero = 0;
  HWND viewer = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &viewer), 0);
  g_mainmsgs.clear();
  EXPECT_EQ(LV_wndcancel(ctx_), 0);
  Pump();
  EXPECT_FALSE(IsWindow(viewer));
  EXPECT_EQ(notices(), 1);
  // Done of such a viewer tells it once too.
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &viewer), 0);
  g_mainmsgs.clear();
  cmd(viewer, 5);
  Pump();
  EXPECT_FALSE(IsWindow(viewer));
  EXPECT_EQ(notices(), 1);
}

// Exit, Esc and the system menu's Close end the program: the main window
// is told the panel closed and gets WM_CLOSE; the manager's busy flag (6)
// survives the panel's own busy calls; minimising hides the panel and
// minimises the main window.
TEST_F(Panel, ExitAndMinimise) {
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wp;
  };
  const Case cases[] = {
      {"Exit", WM_COMMAND, 23012}, {"Esc", WM_COMMAND, IDCANCEL}, {"Close", WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    L2_setbusy(ctx_, 6, 1);
    HWND p = Open();
    SendMessage(p, k.msg, k.wp, 0);
    ASSERT_TRUE(kovtest::pump_until([] { return LV_sppanel() == 0; }, 5000));
    EXPECT_FALSE(IsWindow(p));
    Pump();
    EXPECT_TRUE(MainGot(WM_USER, UXN_DLGCLOSE));
    EXPECT_TRUE(MainGot(WM_CLOSE, 0));
    SHORT busy = 0;
    L2_busytest(ctx_, 6, &busy);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(FX_busy, 0);
    g_mainmsgs.clear();
    ShowWindow(main_, SW_RESTORE);
  }
  // The program's own main window keeps the close pending, so a close it
  // refuses while the line's tick runs is asked again.
  ORM.hWndMain = main_;
  ORM.closePending = 0;
  HWND q = Open();
  SendMessage(q, WM_COMMAND, 23012, 0);
  ASSERT_TRUE(kovtest::pump_until([] { return LV_sppanel() == 0; }, 5000));
  EXPECT_EQ(ORM.closePending, 1);
  EXPECT_TRUE(MainGot(WM_CLOSE, 0));
  ORM.hWndMain = 0;
  ORM.closePending = 0;
  g_mainmsgs.clear();
  ShowWindow(main_, SW_RESTORE);
  HWND p = Open();
  SendMessage(p, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  EXPECT_FALSE(IsWindowVisible(p));
  EXPECT_TRUE(IsIconic(main_));
  EXPECT_TRUE(MainGot(WM_USER, 751));
  // The dialled number keeps 30 characters.
  LV_spsetnumber(ctx_, "1234567890123456789012345678901234567890");
  EXPECT_EQ(std::string(LV_spnumber()), "123456789012345678901234567890");
}

// A fax of mailbox 7 as the receiver leaves it: its pages (each holding the
// fax's name) and its FAX.LOG record; KOVBD's count is the caller's.
LONG AddFax(HULINFO ctx, const std::string& name, SHORT pages = 1) {
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx, 0, 7, folder);
  const std::string host = kovplat::to_host_path(std::string(folder));
  fs::create_directories(host);
  for (int p = 1; p <= pages; ++p) std::ofstream(host + "/" + name + ".00" + std::to_string(p)) << name;
  RLOGREC r{};
  FQ_defrlog(ctx, &r);
  r.status = 'R';
  r.mailbox = 7;
  r.pages = pages;
  std::snprintf(r.filename, sizeof r.filename, "%s", name.c_str());
  EXPECT_EQ(FQ_saverlog(ctx, 0, &r, 7), 0);
  return r.recordnum;
}

// FAX.LOG's status letter of each fax, in the order added.
std::string FaxStatuses(HULINFO ctx, int n) {
  std::string out;
  for (LONG i = 0; i < n; ++i) {
    RLOGREC r{};
    out += FQ_rlogsearchbypos(ctx, 0, i, &r) == 0 ? static_cast<char>(r.status) : '?';
  }
  return out;
}

// The panel reloads the shared tables while the Manager's fax list (and then
// its voice list) is open and has not redrawn yet: Delete and Save act on the
// record the selected line shows; the list's next tick draws what the tables
// hold although their totals already match; and a list opened from the
// panel, which stops the panel's ticks, leaves the panel's count right.
TEST_F(Panel, ListsActOnTheRecordTheirLineShows) {
  AddVoice(7, "V1.VOX");
  AddVoice(7, "V2.VOX");
  SetTotal(BD_NEWVOICE, 7, 2);
  for (const char* f : {"R0000001", "R0000002", "R0000003"}) AddFax(ctx_, f);
  SetTotal(BD_NEWFAX, 7, 3);
  HWND p = Open();
  ShowWindow(p, SW_SHOW);  // as the program shows it
  ASSERT_EQ(led(p, 538) + led(p, 537), " 3");
  SHORT filter = 0, zero = 0;
  HWND d = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 150), 3);
  auto viewertick = [&] { SendMessage(d, WM_TIMER, 1005, 0); };
  auto arrives = [&](const char* name) {
    AddFax(ctx_, name);
    SetTotal(BD_NEWFAX, 7, Total(BD_NEWFAX, 7) + 1);
    Tick(p);  // the panel reloads the tables first
  };
  arrives("R0000004");
  EXPECT_EQ(led(p, 538) + led(p, 537), " 4");
  ASSERT_EQ(lines(d, 150), 3);  // not redrawn yet
  // The bottom line shows R0000001: Delete, Yes.
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 2, 0);
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(FaxStatuses(ctx_, 4), "DRRR");
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/R0000001.001"));
  for (const char* f : {"R0000002", "R0000003", "R0000004"})
    EXPECT_TRUE(Exists(std::string("c/ORMENTEL/MBOX007/DRECV/") + f + ".001")) << f;
  ASSERT_EQ(lines(d, 150), 3);  // R0000004, R0000003, R0000002
  // Another arrives; the list's own tick finds KOVBD's total loaded and
  // draws the tables all the same.
  arrives("R0000005");
  viewertick();
  ASSERT_EQ(lines(d, 150), 4);
  // And one more, not drawn yet: Save of the top line (R0000005) saves its
  // pages.
  arrives("R0000006");
  install_.WriteFile("c/OUT/.keep", "");
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 0, 0);
  kovplat::ui_push_path("C:\\OUT\\S.001");
  replies = {IDOK};
  cmd(d, 134);
  EXPECT_EQ(Read("c/OUT/S.001"), "R0000005");
  // The record the line shows was deleted elsewhere: nothing else goes, and
  // the list shows the log as it is.
  viewertick();
  ASSERT_EQ(lines(d, 150), 5);
  RLOGREC gone{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, 2, &gone), 0);
  gone.status = 'D';
  ASSERT_EQ(FQ_rlogchangestatus(ctx_, 0, &gone), 0);
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 3, 0);  // R0000003
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(FaxStatuses(ctx_, 6), "DRDRRR");
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/R0000002.001"));
  EXPECT_EQ(lines(d, 150), 4);
  // One more, and the list's tick reloads the tables first: the panel,
  // finding KOVBD's totals loaded, counts it all the same.
  AddFax(ctx_, "R0000007");
  SetTotal(BD_NEWFAX, 7, Total(BD_NEWFAX, 7) + 1);
  viewertick();
  Tick(p);
  EXPECT_EQ(lines(d, 150), 5);
  EXPECT_EQ(led(p, 538) + led(p, 537), " 5");
  DestroyWindow(d);
  Pump();

  // The voice list: the panel reloads after a message arrived; Delete of
  // the bottom line (V1) deletes V1.
  HWND v = OpenVoice();
  ASSERT_EQ(lines(v, 150), 2);
  AddVoice(7, "V3.VOX");
  SetTotal(BD_NEWVOICE, 7, 3);
  Tick(p);
  SendDlgItemMessage(v, 150, LB_SETCURSEL, 1, 0);
  cmd(v, 150, LBN_SELCHANGE);
  replies = {IDYES};
  cmd(v, 135);
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/V1.VOX"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/V2.VOX"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/V3.VOX"));
  DestroyWindow(v);
  Pump();

  // The panel's own list: its ticks stop while the list shows, the list's
  // tick loads the new fax; once the list is closed the panel counts it.
  cmd(p, 23001);
  HWND own = LV_viewerwindow;
  ASSERT_NE(own, 0u);
  const std::string before = led(p, 538) + led(p, 537);
  AddFax(ctx_, "R0000008");
  SetTotal(BD_NEWFAX, 7, Total(BD_NEWFAX, 7) + 1);
  SendMessage(own, WM_TIMER, 1005, 0);
  Tick(p);
  cmd(own, 5);  // Done
  Pump();
  Tick(p);
  EXPECT_EQ(before, " 5");
  EXPECT_EQ(led(p, 538) + led(p, 537), " 6");
}

// Messages arrive while a list's Delete question or Save dialog is up: the
// box's loop runs the list's tick, which draws the list again under it. The
// selection stays on the message the user chose, and Yes deletes (Save
// saves) that message, in the fax, voice and data lists alike.
TEST_F(Panel, AnArrivalUnderTheBoxLeavesTheChosenMessage) {
  for (const char* f : {"R0000001", "R0000002", "R0000003"}) AddFax(ctx_, f);
  SetTotal(BD_NEWFAX, 7, 3);
  AddVoice(7, "V1.VOX");
  AddVoice(7, "V2.VOX");
  SetTotal(BD_NEWVOICE, 7, 2);
  HWND p = Open();
  HWND d = 0;
  std::function<void()> during;  // what happens while the next box is up
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& pr) {
    if (during && (pr.kind == kovplat::UiPrompt::MessageBox || pr.kind == kovplat::UiPrompt::FileDialog)) {
      auto now = std::move(during);
      during = nullptr;
      now();
    }
    return answer(pr);
  });
  int next = 10;
  // n faxes arrive (more than the list's lines: the copies move in memory),
  // the panel and then the list tick.
  auto faxes = [&](int n) {
    for (int i = 0; i < n; ++i) AddFax(ctx_, "R00000" + std::to_string(next++));
    SetTotal(BD_NEWFAX, 7, Total(BD_NEWFAX, 7) + static_cast<DWORD>(n));
    Tick(p);
    SendMessage(d, WM_TIMER, 1005, 0);
  };
  auto selected = [&](int list) { return SendDlgItemMessage(d, list, LB_GETCURSEL, 0, 0); };
  SHORT filter = 0, zero = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 150), 3);
  // Delete of the bottom line, R0000001.
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 2, 0);
  cmd(d, 150, LBN_SELCHANGE);
  LRESULT under = -1;
  during = [&] {
    faxes(1);
    under = selected(150);
  };
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(under, 3);  // still R0000001, now below R0000010
  EXPECT_EQ(FaxStatuses(ctx_, 4), "DRRR");
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/R0000001.001"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/R0000002.001"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/R0000010.001"));
  // Save of the bottom line (R0000002) while eight more arrive.
  ASSERT_EQ(lines(d, 150), 3);
  install_.WriteFile("c/OUT/.keep", "");
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 2, 0);
  cmd(d, 150, LBN_SELCHANGE);
  during = [&] { faxes(8); };
  kovplat::ui_push_path("C:\\OUT\\S.001");
  replies = {IDOK};
  cmd(d, 134);
  EXPECT_EQ(Read("c/OUT/S.001"), "R0000002");
  EXPECT_EQ(selected(150), 10);
  DestroyWindow(d);
  Pump();

  // The voice list: Delete of the bottom line (V1) while V3 arrives.
  d = OpenVoice();
  ASSERT_EQ(lines(d, 150), 2);
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 1, 0);
  cmd(d, 150, LBN_SELCHANGE);
  during = [&] {
    AddVoice(7, "V3.VOX");
    SetTotal(BD_NEWVOICE, 7, 3);
    Tick(p);
    SendMessage(d, WM_TIMER, 1, 0);
    under = selected(150);
  };
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(under, 2);
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/V1.VOX"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/V2.VOX"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/V3.VOX"));
  DestroyWindow(d);
  Pump();

  // The data list: Delete of the bottom line (A.TXT) while C.TXT arrives.
  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx_, 0, 7, folder);
  const std::string host = kovplat::to_host_path(std::string(folder));
  auto data = [&](const char* name) {
    std::ofstream(host + "/" + name) << name;
    DLOGREC r{};
    DQ_defrlog(ctx_, &r);
    r.status = 'R';
    std::snprintf(r.filename, sizeof r.filename, "%s", name);
    ASSERT_EQ(DQ_saverlog(ctx_, 0, &r, 7), 0);
    SetTotal(BD_NEWDATA, 7, Total(BD_NEWDATA, 7) + 1);
  };
  data("A.TXT");
  data("B.TXT");
  ASSERT_EQ(LV_wndviewdata(ctx_, 0, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 110), 2);
  SendDlgItemMessage(d, 110, LB_SETCURSEL, 1, 0);
  cmd(d, 110, LBN_SELCHANGE);
  during = [&] {
    data("C.TXT");
    SendMessage(d, WM_TIMER, 1, 0);
    under = selected(110);
  };
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(under, 2);
  EXPECT_FALSE(Exists("c/ORMENTEL/MBOX007/DRECV/A.TXT"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/B.TXT"));
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/C.TXT"));
  DestroyWindow(d);
}

// FAX.LOG cannot be read under an open list and the phone panel (a folder
// where the file was): one box says so at a time; the ticks of the list and
// the panel that the box's loop runs meanwhile open no more boxes over it.
TEST_F(Panel, AnUnreadableLogShowsOneBoxAtATime) {
  AddFax(ctx_, "R0000001");
  SetTotal(BD_NEWFAX, 7, 1);
  HWND p = Open();
  HWND d = 0;
  SHORT filter = 0, zero = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 150), 1);
  const fs::path log = install_.root / "c/ORMENTEL/RECEIVE/FAX.LOG";
  fs::remove(log);
  fs::create_directory(log);
  SetTotal(BD_NEWFAX, 7, 2);
  int shown = 0, open = 0, most = 0;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& pr) {
    if (pr.kind != kovplat::UiPrompt::Dialog || pr.type != 2901) return answer(pr);
    ++shown;
    most = std::max(most, ++open);
    for (int tick = 0; tick < 3 && shown < 10; ++tick) {
      if (IsWindow(d)) SendMessage(d, WM_TIMER, 1005, 0);
      Tick(p);
    }
    --open;
    return IDOK;
  });
  for (HWND ticked : {d, p}) {
    SCOPED_TRACE(ticked == d ? "the list's tick" : "the panel's tick");
    shown = most = 0;
    if (ticked == d) SendMessage(d, WM_TIMER, 1005, 0);
    else Tick(p);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(shown, 1);
    if (ticked == d) DestroyWindow(d);
    Pump();
  }
  fs::remove(log);
}

// VOICE.LOG or DATA.LOG made shorter under an open list (the newest record
// gone): Delete of that line deletes nothing, says nothing of a read, and
// the list shows the log as it is now.
TEST_F(Viewers, ALogShorterThanTheListDeletesNothing) {
  AddVoice(7, "V1.VOX");
  AddVoice(7, "V2.VOX");
  SetTotal(BD_NEWVOICE, 7, 2);
  HWND d = OpenVoice();
  ASSERT_EQ(lines(d, 150), 2);
  fs::resize_file(install_.root / "c/ORMENTEL/RECEIVE/VOICE.LOG", VQ_LOGRECSIZE);
  SetTotal(BD_NEWVOICE, 7, 1);
  SendDlgItemMessage(d, 150, LB_SETCURSEL, 0, 0);  // V2, the newest
  cmd(d, 150, LBN_SELCHANGE);
  boxes.clear();
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(boxes.size(), 1u);  // the question only
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/V1.VOX"));
  EXPECT_EQ(lines(d, 150), 1);
  DestroyWindow(d);

  char folder[UL_PATHSIZE] = {};
  FQ_getrecvdir(ctx_, 0, 7, folder);
  const std::string host = kovplat::to_host_path(std::string(folder));
  for (const char* name : {"A.TXT", "B.TXT"}) {
    std::ofstream(host + "/" + name) << name;
    DLOGREC r{};
    DQ_defrlog(ctx_, &r);
    r.status = 'R';
    std::snprintf(r.filename, sizeof r.filename, "%s", name);
    ASSERT_EQ(DQ_saverlog(ctx_, 0, &r, 7), 0);
  }
  SetTotal(BD_NEWDATA, 7, 2);
  SHORT filter = 0, zero = 0;
  ASSERT_EQ(LV_wndviewdata(ctx_, 0, &filter, &zero, &d), 0);
  ASSERT_EQ(lines(d, 110), 2);
  fs::resize_file(install_.root / "c/ORMENTEL/RECEIVE/DATA.LOG", VQ_LOGRECSIZE);
  SetTotal(BD_NEWDATA, 7, 1);
  SendDlgItemMessage(d, 110, LB_SETCURSEL, 0, 0);  // B.TXT
  cmd(d, 110, LBN_SELCHANGE);
  boxes.clear();
  replies = {IDYES};
  cmd(d, 135);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Exists("c/ORMENTEL/MBOX007/DRECV/A.TXT"));
  EXPECT_EQ(lines(d, 110), 1);
  DestroyWindow(d);
}

// A recount of the panel leaves the user's windows as they are: the
// Manager the user brought back stays open, the panel and a list stay shown.
TEST_F(Panel, ArrivalsNeverHideTheWindows) {
  AddFax(ctx_, "R0000001");
  SetTotal(BD_NEWFAX, 7, 1);
  HWND p = Open();
  EXPECT_TRUE(IsIconic(main_));  // the panel is the front end
  ShowWindow(main_, SW_RESTORE);  // the user brings the Manager back
  SHORT filter = 0, zero = 0;
  HWND d = 0;
  ASSERT_EQ(LV_wndviewfax(ctx_, main_, &filter, &zero, &d), 0);
  ShowWindow(d, SW_SHOW);
  AddFax(ctx_, "R0000002");
  SetTotal(BD_NEWFAX, 7, 2);
  Tick(p);
  EXPECT_EQ(led(p, 538) + led(p, 537), " 2");
  EXPECT_FALSE(IsIconic(main_));
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_TRUE(IsWindowVisible(p));
  EXPECT_TRUE(IsWindowVisible(d));
  DestroyWindow(d);
}

// Viewing a fax marks it viewed and writes nothing else of the copy the list
// read: a print flag the log changed since (Auto Print turned on sets it)
// stays as the log has it.
TEST_F(Viewers, ViewedMarkLeavesTheRestOfTheRecord) {
  const LONG n = AddFax(ctx_, "R0000001");
  RLOGREC listed{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, n, &listed), 0);
  ASSERT_EQ(listed.flag[1], 'R');
  RLOGREC now = listed;
  now.flag[1] = 'X';  // handled since the list read it
  ASSERT_EQ(FQ_rlogchangestatus(ctx_, 0, &now), 0);
  ASSERT_EQ(LV_markfaxseen(ctx_, &listed), 0);
  RLOGREC after{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, n, &after), 0);
  EXPECT_EQ(after.flag[0], 'X');
  EXPECT_EQ(after.flag[1], 'X');
  EXPECT_EQ(after.status, 'R');
}

// Another OMDESK rewrote the record the list read while its fax or file
// opened: the viewed mark goes to no other message, and a record deleted
// meanwhile stays deleted.
TEST_F(Viewers, ViewedMarksGoOnlyToTheMessageViewed) {
  const LONG n = AddFax(ctx_, "R0000001");
  RLOGREC listed{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, n, &listed), 0);
  RLOGREC other = listed;
  std::snprintf(other.filename, sizeof other.filename, "R0000009");
  ASSERT_EQ(FQ_rlogchangestatus(ctx_, 0, &other), 0);
  ASSERT_EQ(LV_markfaxseen(ctx_, &listed), 0);
  RLOGREC after{};
  ASSERT_EQ(FQ_rlogsearchbypos(ctx_, 0, n, &after), 0);
  EXPECT_NE(after.flag[0], 'X');

  DLOGREC d{};
  DQ_defrlog(ctx_, &d);
  d.status = 'R';
  std::snprintf(d.filename, sizeof d.filename, "A.TXT");
  ASSERT_EQ(DQ_saverlog(ctx_, 0, &d, 7), 0);
  DLOGREC read{};
  ASSERT_EQ(DQ_findrecord(ctx_, 0, d.recordnum, &read), 0);
  DLOGREC deleted = read;
  deleted.status = 'D';
  ASSERT_EQ(DQ_rlogchangestatus(ctx_, 0, &deleted), 0);
  ASSERT_EQ(LV_markdataviewed(ctx_, &read), 0);
  DLOGREC now{};
  ASSERT_EQ(DQ_findrecord(ctx_, 0, d.recordnum, &now), 0);
  EXPECT_EQ(now.status, 'D');
}

}  // namespace

namespace {

// The memo recorder with only the sound card: the device lists, Save and
// Play disabled until a memo is recorded; Rec records through the sound
// card (stopped by Done); Save asks for the mailbox (the first line is
// selected; mailbox 7 chosen) and files the memo converted to the modem's
// form: a file in the mailbox, a VOICE.LOG record and the mailbox's count.
TEST_F(Viewers, MemoRecordsAndFilesIntoTheChosenMailbox) {
  std::vector<int16_t> ramp(30000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((i % 100) * 200 - 10000);
  install_.WriteFile("snd/IN.WAV", wave16(ramp, 11025));
  install_.WriteFile("c/ORMENTEL/TEMP/.keep", "");
  install_.WriteFile("c/ORMENTEL/MBOX007/DRECV/.keep", "");
  VP_devdata.nbits = 1;
  OM_global.HANDSETSUPPORT = 0;
  OM_global.MODEMEXTMIC = 0;
  OM_global.MODEMEXTSPEAKER = 0;
  OM_global.LOCALINPUT = 1;
  OM_global.LOCALOUTPUT = 1;
  OM_global.WAVESUPPORT = 0;
  LB_memorecorded = 0;
  std::vector<std::string> inputs, outputs;
  bool firstclosed = false, afterrec = false;
  std::string picked;
  scripts[1031] = [&](HWND d) {
    for (int id : {120, 121}) {
      auto& list = id == 120 ? inputs : outputs;
      for (LRESULT i = 0; i < SendDlgItemMessage(d, id, CB_GETCOUNT, 0, 0); ++i) {
        char t[64] = "";
        SendDlgItemMessage(d, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
        list.push_back(t);
      }
    }
    firstclosed = !enabled(d, 218) && !enabled(d, 236) && !enabled(d, 237) && enabled(d, 105);
    viewer_press_after(d, 5, 1500);  // Done during the recording stops it
    cmd(d, 105);
    afterrec = IsWindow(d) && enabled(d, 218) && enabled(d, 236) && !enabled(d, 237);
    cmd(d, 218);
    cmd(d, 5);
    return kovplat::kUiNoAnswer;
  };
  scripts[1033] = [&](HWND d) {
    char t[64] = "";
    SendDlgItemMessage(d, 101, LB_GETTEXT, static_cast<WPARAM>(SendDlgItemMessage(d, 101, LB_GETCURSEL, 0, 0)),
                       reinterpret_cast<LPARAM>(t));
    picked = t;
    SendDlgItemMessage(d, 101, LB_SETCURSEL, 2, 0);  // mailbox 7, after 0 and 5
    cmd(d, 1);
    return kovplat::kUiNoAnswer;
  };
  boxes.clear();
  ASSERT_EQ(LB_wndmemo(ctx_, 0), 0);
  for (const auto& b : boxes) ADD_FAILURE() << b;
  EXPECT_EQ(inputs, std::vector<std::string>{"Sound Card"});
  EXPECT_EQ(outputs, (std::vector<std::string>{"Handset", "Sound Card"}));
  EXPECT_TRUE(firstclosed);
  EXPECT_TRUE(afterrec);
  EXPECT_EQ(LB_memorecorded, 1);
  EXPECT_EQ(picked, "    0\tManager");
  const std::vector<int16_t> memo = samples16(Read("c/ORMENTEL/TEMP/MEMO.WAV"));
  EXPECT_GT(memo.size(), 11025u / 2);
  EXPECT_TRUE(Exists("c/ORMENTEL/TEMP/MEMO.VOX"));
  // Filed in mailbox 7: the log record, its file, the count.
  VLOGREC r{};
  LOGFIND find{};
  find.direction = 1;
  SHORT found = 0;
  ASSERT_EQ(VQ_vlogfindfirst(ctx_, 0, &find, &r, &found), 0);
  ASSERT_EQ(found, 1);
  EXPECT_EQ(r.mailbox, 7);
  EXPECT_EQ(r.callernumber[0], 0);
  EXPECT_EQ(Read("c/ORMENTEL/MBOX007/DRECV/" + std::string(r.voicefile)), Read("c/ORMENTEL/TEMP/MEMO.VOX"));
  EXPECT_EQ(Total(BD_NEWVOICE, 7), 1u);
  // A later opening: Save and Play work on the memo left from before.
  bool enabledlater = false;
  scripts[1031] = [&](HWND d) {
    enabledlater = enabled(d, 218) && enabled(d, 236);
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_wndmemo(ctx_, 0), 0);
  EXPECT_TRUE(enabledlater);
}

// The memo's mailbox question: Cancel reports cancelled; no named mailbox
// lists nothing and OK reports "No name has been selected".
TEST_F(Viewers, MemoMailboxQuestionCancelAndEmpty) {
  SHORT mailbox = -1, cancelled = 0;
  scripts[1033] = [&](HWND d) {
    cmd(d, 2);
    return kovplat::kUiNoAnswer;
  };
  ASSERT_EQ(LB_getmemobox(ctx_, 0, &mailbox, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(mailbox, -1);
  scripts[1033] = [&](HWND d) {
    SendDlgItemMessage(d, 101, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    cmd(d, 1);
    const bool open = IsWindow(d) != 0;
    cmd(d, 2);
    EXPECT_TRUE(open);
    return kovplat::kUiNoAnswer;
  };
  boxes.clear();
  ASSERT_EQ(LB_getmemobox(ctx_, 0, &mailbox, &cancelled), 0);
  EXPECT_EQ(cancelled, 1);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "No name has been selected");
}

}  // namespace

namespace {

// The panel's list line of a voice record, put in place of an item and
// selected; the background painted from bits saved once.
TEST_F(Viewers, PanelListLineAndSavedBackground) {
  HWND panel = CreateWindowExA(0, "STATIC", "Phone", WS_POPUP, 0, 0, 320, 240, 0, 0, 0, nullptr);
  ASSERT_NE(panel, 0u);
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 100, panel, static_cast<HMENU>(541), 0,
                              nullptr);
  for (const char* item : {"first", "second", "third"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  VLOGREC r{};
  VQ_defvlog(ctx_, &r);
  r.mailbox = 7;
  r.duration = 42;
  r.time = TMSTRUCT{};
  r.time.year = 2026, r.time.month = 12, r.time.day = 15, r.time.hour = 9, r.time.minute = 30;
  std::snprintf(r.callertext, sizeof r.callertext, "  Anna Smith  ");
  auto text = [&](int at) {
    char buf[256] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(buf));
    return std::string(buf);
  };
  ASSERT_EQ(LV_splistline(ctx_, panel, &r, 1), 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(text(1), "12/15 09:30\t42\tBert\tNew\tAnna Smith");
  EXPECT_EQ(text(2), "third");
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  r.flag[0] = 'X';
  ASSERT_EQ(LV_splistline(ctx_, panel, &r, 0), 0);
  EXPECT_EQ(text(0), "12/15 09:30\t42\tBert\tPlayed\tAnna Smith");

  // The first call renders the background; a repaint of a part brings back
  // the same pixels there.
  HDC dc = GetDC(panel);
  ASSERT_EQ(LV_sprestorebkgnd(ctx_, panel, dc, 0, 0, 320, 240), 0);
  const COLORREF at = GetPixel(dc, 200, 200);
  ASSERT_NE(at, RGB(0, 0, 0));
  RECT part{150, 150, 250, 250};
  FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ASSERT_EQ(LV_sprestorebkgnd(ctx_, panel, dc, 150, 150, 250, 250), 0);
  EXPECT_EQ(GetPixel(dc, 200, 200), at);
  ReleaseDC(panel, dc);
  DestroyWindow(panel);
}

}  // namespace
