// The send-fax dialog driven headless on the virtual clock: the send-time
// fields, the checks of Send, the recipients it hands back and the whole
// send through PD_wndsend into the fax queue.
#include "kovdlg.h"
#include "kovlib2.h"
#include "pd_desk_fixture.h"
#include "pd_dlgfixture.h"
#include "pd_senddlg.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <iterator>

namespace {

constexpr UINT kSenddlgTemplate = 2020;
constexpr int kName = 171, kFax = 176, kRemark = 116, kCard = 147, kAsap = 129, kFiles = 145, kCancel = 2,
              kHourF = 108, kMinuteF = 109, kSecondF = 110, kTimeSpin = 111, kDateSpin = 112, kDelete = 115,
              kRedial1 = 161;

class SendDialog : public pdtest::Dialogs {
 protected:
  void SetUp() override {
    ini = "[GENERAL]\r\nUSERNAME=Test User\r\nCOMPANYNAME=Ormentel\r\nFAXNUMBER=555 0100\r\nDIALPREFIX=\r\n";
    pdtest::Dialogs::SetUp();
    for (const char* d : {"SEND", "DOCS"}) write(std::string(d) + "/.keep", "");
    std::ifstream shipped(KOVSF_REPORT_INI, std::ios::binary);
    write("DATA/REPORT.INI", std::string(std::istreambuf_iterator<char>(shipped), {}));
    PD_state() = PDSTATE{};
    ASSERT_EQ(PD_open(ctx), 0);
    ASSERT_EQ(L2_start(ctx), 0);
    ASSERT_EQ(L2_emptyfolder(ctx), 0);
  }
  void TearDown() override {
    L2_emptyfolder(ctx);
    L2_shutdown();
    pdtest::Dialogs::TearDown();
    PD_state() = PDSTATE{};
  }
  void document(const char* rel, const char* text) {
    write(rel, text);
    ASSERT_EQ(L2_addfile(ctx, ("C:\\ORMENTEL\\" + std::string(rel)).c_str(), 1, 0), 0);
  }
  static void notify(HWND d, int id, WORD code) {
    SendMessageA(d, WM_COMMAND, MAKELONG(id, code), static_cast<LPARAM>(GetDlgItem(d, id)));
  }
  // Types text into a field: focus in, the change, focus out.
  static void type(HWND d, int id, const char* text) {
    notify(d, id, EN_SETFOCUS);
    SetDlgItemTextA(d, id, text);
    notify(d, id, EN_CHANGE);
    notify(d, id, EN_KILLFOCUS);
  }
  static void spin(HWND d, int id, int value) {
    SendDlgItemMessageA(d, id, KOVSPIN_SETVALUE, static_cast<WPARAM>(value), 0);
  }
  static void tick(HWND d) { SendMessageA(d, WM_TIMER, 20000, 0); }
  static bool on(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  // The six fields as "a b c h:m:s" (date fields in template order).
  static std::string fields(HWND d) {
    return text(d, 105) + " " + text(d, 106) + " " + text(d, 107) + " " + text(d, kHourF) + ":" + text(d, kMinuteF) +
           ":" + text(d, kSecondF);
  }
  // Runs the dialog alone; the recipients and the send parameters it hands back.
  ULERROR open(PDSENDPARM* parm, SHORT* count, SHORT mode = 3) {
    SHORT attach = 0;
    return PD_getphoneopen(ctx, parm, mode, count, &attach);
  }
};

struct TimeCase {
  const char* what;
  const char* win;                    // WIN.INI
  int year;                           // the clock's year (5 January, 9:00)
  std::function<void(HWND)> act;      // with Send ASAP unchecked
  const char* shown;                  // fields(d) afterwards
  TMSTRUCT sent;                      // the send time Send reads
};

// Send ASAP unchecked: typed fields are clamped when left, the two-digit
// year lies in this year or the 99 after it, the day follows its month, the
// spinners step the field that last had the focus (day and minute when none
// had it yet).
TEST_F(SendDialog, SendTimeFields) {
  // Day 31, then the month spinner to February.
  auto to_february = [](HWND d) {
    type(d, 106, "31");
    notify(d, 105, EN_SETFOCUS);
    spin(d, kDateSpin, 2);
  };
  const TimeCase cases[] = {
      {"year 26 is this year", "", 2026, [](HWND d) { type(d, 107, "26"); }, "01 05 26 09:00:00", {2026, 1, 5, 9, 0, 0}},
      {"year 99", "", 2026, [](HWND d) { type(d, 107, "99"); }, "01 05 99 09:00:00", {2099, 1, 5, 9, 0, 0}},
      {"year 00 is the next century", "", 2026, [](HWND d) { type(d, 107, "00"); }, "01 05 00 09:00:00",
       {2100, 1, 5, 9, 0, 0}},
      {"year 25 lies ahead", "", 2026, [](HWND d) { type(d, 107, "25"); }, "01 05 25 09:00:00", {2125, 1, 5, 9, 0, 0}},
      {"a year typed below the spinner's range is taken as its lowest, 00", "", 2026,
       [](HWND d) { type(d, 107, "-5"); }, "01 05 00 09:00:00", {2100, 1, 5, 9, 0, 0}},
      {"hour 30 and minute 75 are clamped, second 5 stays as typed", "", 2026,
       [](HWND d) {
         type(d, kHourF, "30");
         type(d, kMinuteF, "75");
         type(d, kSecondF, "5");
       },
       "01 05 26 23:59:5", {2026, 1, 5, 23, 59, 5}},
      {"31 January stepped to February in 2027", "", 2027, to_february, "02 28 27 09:00:00", {2027, 2, 28, 9, 0, 0}},
      {"and in 2028", "", 2028, to_february, "02 29 28 09:00:00", {2028, 2, 29, 9, 0, 0}},
      {"day-month-year with dots: the first field is the day", "[intl]\r\niDate=1\r\nsDate=.\r\nsTime=.\r\n", 2026,
       [](HWND d) { type(d, 105, "12"); }, "12 01 26 09:00:00", {2026, 1, 12, 9, 0, 0}},
      {"year-month-day: the day is the third field", "[intl]\r\niDate=2\r\nsDate=-\r\n", 2026,
       [](HWND d) { type(d, 107, "20"); }, "26 01 20 09:00:00", {2026, 1, 20, 9, 0, 0}},
      {"spinners with no focus step the day and the minute", "", 2026,
       [](HWND d) {
         spin(d, kDateSpin, 7);
         spin(d, kTimeSpin, 30);
       },
       "01 07 26 09:30:00", {2026, 1, 7, 9, 30, 0}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    root.write("c/WINDOWS/WIN.INI", c.win);
    kovtest::VirtualClock clock(c.year, 1, 5, 9, 0, 0);
    std::string shown, separators;
    scripts[kSenddlgTemplate] = [&](HWND d) {
      tick(d);
      cmd(d, kAsap);
      EXPECT_FALSE(on(d, kAsap));
      EXPECT_TRUE(enabled(d, 105));
      c.act(d);
      shown = fields(d);
      separators = text(d, 90) + text(d, 92);
      set(d, kFax, "5550101");
      cmd(d, IDOK);
    };
    document("DOCS/A.TXT", "a\r\n");
    PDSENDPARM parm{};
    SHORT count = 0;
    ASSERT_EQ(open(&parm, &count), 0);
    EXPECT_EQ(shown, c.shown);
    const TMSTRUCT& t = parm.sendtime;
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({c.sent.year, c.sent.month, c.sent.day, c.sent.hour, c.sent.minute, c.sent.second}));
    std::string win = c.win;
    std::string want = win.find("sTime=.") != std::string::npos ? "." : ":";
    want += win.find("sDate=.") != std::string::npos ? "." : win.find("sDate=-") != std::string::npos ? "-" : "/";
    EXPECT_EQ(separators, want);
    L2_emptyfolder(ctx);
  }
}

// Send ASAP checked: the fields follow the clock every second, and Send
// takes now, or all zeros in network mode.
TEST_F(SendDialog, SendAsapFollowsTheClock) {
  for (SHORT network : {0, 1}) {
    SCOPED_TRACE(network);
    ASSERT_EQ(UL_setparm(ctx, ULPARM_NETMODE, &network), 0);
    kovtest::VirtualClock clock(2026, 3, 4, 10, 20, 30);
    std::string first, later;
    scripts[kSenddlgTemplate] = [&](HWND d) {
      EXPECT_TRUE(on(d, kAsap));
      EXPECT_FALSE(enabled(d, 105));
      tick(d);
      first = fields(d);
      clock.advance_ms(61000);
      set(d, kRemark, "typing does not stop the clock");
      tick(d);
      later = fields(d);
      set(d, kFax, "5550101");
      cmd(d, IDOK);
    };
    document("DOCS/A.TXT", "a\r\n");
    PDSENDPARM parm{};
    SHORT count = 0;
    ASSERT_EQ(open(&parm, &count), 0);
    EXPECT_EQ(first, "03 04 26 10:20:30");
    EXPECT_EQ(later, "03 04 26 10:21:31");
    const TMSTRUCT& t = parm.sendtime;
    if (network) {
      EXPECT_EQ(t.year + t.month + t.day + t.hour + t.minute + t.second, 0);
    } else {
      EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute}), std::vector<int>({2026, 3, 4, 10, 21}));
    }
    L2_emptyfolder(ctx);
  }
}

struct SendCase {
  const char* what;
  bool document;
  std::function<void(HULINFO, HWND)> act;  // before Send
  std::vector<std::string> boxes;              // messages shown
  bool ends;                                   // Send ends the dialog
};

TEST_F(SendDialog, SendRefusesWhatItCannotSend) {
  const SendCase cases[] = {
      {"an empty file list", false, [](HULINFO, HWND d) { set(d, kFax, "5550101"); }, {"Nothing to send"}, false},
      {"no number and no recipients", true, [](HULINFO, HWND) {}, {"No phone number"}, false},
      {"a number of letters only", true, [](HULINFO, HWND d) { set(d, kFax, "abc"); }, {"Invalid phone number"},
       false},
      {"recipients of the list and no number typed", true,
       [](HULINFO c, HWND) { PD_addentrytolist(c, "5550199", "Listed", "", "", PD_phonelist(c)); }, {},
       true},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    if (c.document) document("DOCS/A.TXT", "a\r\n");
    scripts[kSenddlgTemplate] = [&](HWND d) {
      c.act(ctx, d);
      cmd(d, IDOK);
      if (!c.ends) cmd(d, kCancel);  // the refused Send left it open
    };
    PDSENDPARM parm{};
    SHORT count = 0;
    ULERROR rc = open(&parm, &count);
    EXPECT_EQ(rc, c.ends ? 0 : rc);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(count, c.ends ? 1 : 0);
    L2_emptyfolder(ctx);
  }
}

// Calling Card checked without an account number: the message, then the
// setup; its OK lets the send go on.
TEST_F(SendDialog, CallingCardWithoutAccountOpensTheSetup) {
  document("DOCS/A.TXT", "a\r\n");
  PD_settings()->cardon = 1;
  PD_state().firstuse = 0;  // pd.dat was there when the library opened
  int setups = 0;
  scripts[2076] = [&](HWND d) {
    ++setups;
    set(d, 104, "4321");
    cmd(d, IDOK);
  };
  scripts[kSenddlgTemplate] = [&](HWND d) {
    EXPECT_TRUE(on(d, kCard));
    set(d, kFax, "5550101");
    cmd(d, IDOK);
  };
  PDSENDPARM parm{};
  SHORT count = 0;
  ASSERT_EQ(open(&parm, &count), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"No Calling Card number"});
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(PD_settings()->account, "4321");
}

// Seven recipients: the last five become the last dialled, the last one in
// slot 1, and the redial buttons show them at the next opening.
TEST_F(SendDialog, SevenRecipientsLeaveTheLastFiveInTheSlots) {
  document("DOCS/A.TXT", "a\r\n");
  scripts[kSenddlgTemplate] = [&](HWND d) {
    for (int i = 1; i <= 6; ++i) {
      std::string n = "Name" + std::to_string(i), f = "555010" + std::to_string(i);
      PD_addentrytolist(ctx, f.c_str(), n.c_str(), "", "", PD_phonelist(ctx));
    }
    set(d, kName, "Name7");
    set(d, kFax, "5550107");
    cmd(d, IDOK);
  };
  PDSENDPARM parm{};
  SHORT count = 0;
  ASSERT_EQ(open(&parm, &count), 0);
  EXPECT_EQ(count, 7);
  std::vector<std::string> slots;
  for (SHORT s = 1; s <= 5; ++s) {
    char number[31], name[31];
    PD_getalastnumber(ctx, 0, static_cast<WORD>(PD_REDIAL1 + s - 1), number, name);
    slots.push_back(std::string(name) + "=" + number);
  }
  EXPECT_EQ(slots, (std::vector<std::string>{"Name7=5550107", "Name6=5550106", "Name5=5550105", "Name4=5550104",
                                             "Name3=5550103"}));
  std::string caption;
  scripts[kSenddlgTemplate] = [&](HWND d) {
    caption = text(d, kRedial1);
    cmd(d, kRedial1);
    EXPECT_EQ(text(d, kFax), "5550107");
    cmd(d, kCancel);
  };
  open(&parm, &count);
  EXPECT_EQ(caption, "Name7");
}

// With documents listed Cancel reads "&Wait" and ends with no recipient and
// the cover flag set.
TEST_F(SendDialog, DocumentsListedMakeCancelWait) {
  document("DOCS/LETTER.TXT", "a letter\r\n");
  std::string caption, line;
  scripts[kSenddlgTemplate] = [&](HWND d) {
    caption = text(d, kCancel);
    char buf[200] = "";
    SendDlgItemMessageA(d, kFiles, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    line.assign(buf, std::strlen(buf));
    cmd(d, kCancel);
  };
  PDSENDPARM parm{};
  SHORT count = 5;
  EXPECT_EQ(open(&parm, &count), 0);
  EXPECT_EQ(caption, "&Wait");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(parm.sendcover, 1);
  ASSERT_GT(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 10), "LETTER.TXT");
  EXPECT_EQ(line[79], ' ');
  EXPECT_NE(line.substr(80).find("LETTER.TXT"), std::string::npos);
}

// The whole send: the typed recipient gets one job for the folder's
// document; the template has no delete box, so the remembered choice stays.
TEST_F(SendDialog, WndSendQueuesOneJobPerRecipient) {
  document("DOCS/LETTER.TXT", "a letter\r\n");
  PD_state().deleteafter = 1;
  scripts[kSenddlgTemplate] = [&](HWND d) {
    EXPECT_FALSE(PD_has(d, kDelete));
    set(d, kName, "Acme");
    set(d, kFax, "5550101");
    set(d, kRemark, "Invoice");
    cmd(d, IDOK);
  };
  ASSERT_EQ(PD_wndsend(ctx, 3), 0);
  std::vector<QUEUEREC> q = queue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_STREQ(q[0].to, "Acme");
  EXPECT_STREQ(q[0].faxnumber, "5550101");
  EXPECT_STREQ(q[0].subject, "Invoice");
  EXPECT_STREQ(q[0].from, "Test User");
  EXPECT_EQ(PD_state().deleteafter, 1);
  EXPECT_STREQ(PD_state().savename, "Acme");
  EXPECT_EQ(UT_getitemcount(ctx, PD_phonelist(ctx)), 0);

  // Cancel without documents: no recipient, 13000.
  L2_emptyfolder(ctx);
  scripts[kSenddlgTemplate] = [](HWND d) { cmd(d, kCancel); };
  EXPECT_EQ(PD_wndsend(ctx, 3), PDERR_USERABORT);
  EXPECT_EQ(queue().size(), 1u);
}

// Below version 0x311 the fields get font A (size 10, weight 200) and the
// file and name lists font B (size 12, weight 100); from 0x311 on every
// control keeps the template's font.
TEST_F(SendDialog, FontsBelowVersion311) {
  auto font_of = [](HWND d, int id) {
    LOGFONTA lf{};
    HFONT f = static_cast<HFONT>(SendDlgItemMessageA(d, id, WM_GETFONT, 0, 0));
    if (!f || GetObjectA(f, sizeof lf, &lf) == 0) return std::string("template");
    return std::to_string(lf.lfHeight) + "/" + std::to_string(lf.lfWeight);
  };
  auto expected = [&](SHORT size, SHORT weight) {
    HFONT f = 0;
    EXPECT_EQ(PD_createdlgfont(ctx, size, weight, &f, 0), 0);
    LOGFONTA lf{};
    GetObjectA(f, sizeof lf, &lf);
    DeleteObject(f);
    return std::to_string(lf.lfHeight) + "/" + std::to_string(lf.lfWeight);
  };
  const std::string a = expected(10, 200), b = expected(12, 100);
  ASSERT_NE(a, b);
  struct Case {
    const char* version;  // platform.ini [Version], "" for none (4.0)
    bool small;
  };
  // Major x 256 + minor: 3.16 is 0x310, 3.17 is 0x311.
  const Case cases[] = {{"Major=3\r\nMinor=10\r\n", true},
                        {"Major=3\r\nMinor=16\r\n", true},
                        {"Major=3\r\nMinor=17\r\n", false},
                        {"", false}};
  const int fields[] = {kFax, 173, 172, 174, 175, kRemark, 103, 104};
  for (const Case& c : cases) {
    root.write("platform.ini", std::string("[Version]\r\n") + c.version);
    std::map<int, std::string> seen;
    std::string templ;
    scripts[kSenddlgTemplate] = [&](HWND d) {
      for (int id : fields) seen[id] = font_of(d, id);
      seen[kFiles] = font_of(d, kFiles);
      seen[kName] = font_of(d, kName);
      templ = font_of(d, IDOK);
      cmd(d, kCancel);
    };
    PDSENDPARM parm{};
    SHORT count = 0;
    EXPECT_EQ(open(&parm, &count), PDERR_USERABORT);
    for (int id : fields) EXPECT_EQ(seen[id], c.small ? a : templ) << c.version << " field " << id;
    for (int id : {kFiles, kName}) EXPECT_EQ(seen[id], c.small ? b : templ) << c.version << " list " << id;
  }
}

// The cover-page dialog from the send dialog's Cover Sheet...
class CoverDialog : public SendDialog {
 protected:
  static constexpr UINT kCover = 2027, kErrorDialog = 2901;
  static constexpr int kNote = 416, kDone = 6, kFrom1 = 403, kOpenMsg = 421, kCoverButton = 120;
  // The file list's lines.
  static std::vector<std::string> files(HWND d) {
    std::vector<std::string> out;
    for (LRESULT i = 0, n = SendDlgItemMessageA(d, kFiles, LB_GETCOUNT, 0, 0); i < n; ++i) {
      char line[200] = "";
      SendDlgItemMessageA(d, kFiles, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      out.push_back(line);
    }
    return out;
  }
  static std::string path_of(const std::string& line) { return line.size() > 80 ? line.substr(80) : ""; }
  // The send dialog opens the cover dialog (its script runs) and is
  // cancelled; what the send dialog handed back.
  ULERROR through_cover(PDSENDPARM* parm) {
    scripts[kSenddlgTemplate] = [](HWND d) {
      cmd(d, kCoverButton);
      cmd(d, kCancel);
    };
    SHORT count = 0;
    return open(parm, &count);
  }
  static std::string rel_of(const std::string& dos) {
    std::string r = dos.substr(std::string("C:\\ORMENTEL\\").size());
    for (char& c : r)
      if (c == '\\') c = '/';
    return r;
  }
  // The texts of the error dialog, kept with the message boxes.
  void SetUp() override {
    SendDialog::SetUp();
    scripts[kErrorDialog] = [this](HWND d) {
      std::string all;
      for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256] = "";
        GetWindowTextA(c, t, sizeof t);
        all += std::string(t) + "|";
      }
      boxes.push_back(all);
    };
  }
};

// Done twice leaves one cover line, the first cover's file gone; Cancel
// changes nothing. The FROM lines start from the settings; a line typed
// with a leading blank does not go back into them; the template lacks the
// lists, so the cover settings stay as they were.
TEST_F(CoverDialog, CoverLineDoneTwiceAndCancel) {
  document("DOCS/LETTER.TXT", "a letter\r\n");
  PD_settings()->covertemplate = 2;
  std::snprintf(PD_settings()->headerlogo, 80, "HEADER");
  std::vector<std::string> first, second, third;
  std::string from1;
  int round = 0;
  scripts[kCover] = [&](HWND d) {
    ++round;
    if (round == 1) {
      from1 = text(d, kFrom1);
      set(d, kFrom1 + 1, " Not mine");
      cmd(d, kDone);
    } else if (round == 2) {
      cmd(d, kDone);
    } else {
      cmd(d, kCancel);
    }
  };
  scripts[kSenddlgTemplate] = [&](HWND d) {
    cmd(d, kCoverButton);
    first = files(d);
    cmd(d, kCoverButton);
    second = files(d);
    cmd(d, kCoverButton);
    third = files(d);
    cmd(d, kCancel);
  };
  PDSENDPARM parm{};
  SHORT count = 0;
  EXPECT_EQ(open(&parm, &count), 0);  // Wait: a cover was made
  EXPECT_EQ(from1, "Test User");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(first[0].substr(0, 15), "FAX COVER SHEET");
  EXPECT_EQ(second[0][79], 'C');
  EXPECT_NE(path_of(first[0]), path_of(second[0]));
  EXPECT_FALSE(exists(rel_of(path_of(first[0]))));
  EXPECT_TRUE(exists(rel_of(path_of(second[0]))));
  // The cover sent is dated today, as its preview is.
  char today[20] = "", now[20] = "";
  SHORT pm = 0;
  ASSERT_EQ(UL_tmttoa(today, now, &pm, 1), 0);
  ASSERT_NE(today[0], 0);
  EXPECT_NE(read(rel_of(path_of(second[0]))).find(std::string("Date:    ") + today), std::string::npos)
      << read(rel_of(path_of(second[0])));
  EXPECT_EQ(third, second);
  EXPECT_EQ(parm.sendcover, 1);
  EXPECT_STREQ(PD_settings()->company, "Ormentel");
  EXPECT_EQ(PD_settings()->covertemplate, 2);
  EXPECT_STREQ(PD_settings()->headerlogo, "HEADER");
  EXPECT_EQ(parm.cover.covertemplate, 0);
  EXPECT_STREQ(parm.cover.headerlogo, "");
}

// A note longer than the page holds is cut at Done with the message; soft
// breaks count as two lines.
// The note edit is as wide as the note's columns of "M" in its font, at
// most as wide as the template made it, and frame 30 encloses it with a
// pixel to spare.
TEST_F(CoverDialog, NoteEditFitsTheNoteColumns) {
  const std::string shipped = kovtest::slurp(root.path() + "/c/ORMENTEL/DATA/REPORT.INI");
  const std::string wide = "<TEXT                                                                        >";
  ASSERT_NE(shipped.find(wide), std::string::npos);
  const struct {
    int columns;
  } cases[] = {{78}, {20}};
  for (const auto& c : cases) {
    std::string ini = shipped;
    ini.replace(ini.find(wide), wide.size(), "<TEXT" + std::string(static_cast<size_t>(c.columns - 6), ' ') + ">");
    write("DATA/REPORT.INI", ini);
    RECT note{}, frame{}, initial{0, 0, 354, 120};
    int m = 0;
    scripts[kCover] = [&](HWND d) {
      auto rect = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(d, id), &r);
        MapWindowPoints(0, d, reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      note = rect(kNote);
      frame = rect(30);
      MapDialogRect(d, &initial);
      HWND e = GetDlgItem(d, kNote);
      HDC dc = GetDC(e);
      HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessageA(e, WM_GETFONT, 0, 0)));
      SIZE size{};
      GetTextExtentPoint32A(dc, "M", 1, &size);
      SelectObject(dc, old);
      ReleaseDC(e, dc);
      m = size.cx;
      cmd(d, kCancel);
    };
    PDSENDPARM parm{};
    through_cover(&parm);
    ASSERT_GT(m, 0) << c.columns;
    EXPECT_EQ(note.right - note.left, std::min<int>(c.columns * m, initial.right)) << c.columns;
    EXPECT_EQ(note.bottom - note.top, initial.bottom) << c.columns;
    EXPECT_EQ(frame.left, note.left - 1);
    EXPECT_EQ(frame.top, note.top - 1);
    EXPECT_EQ(frame.right, note.right + 1);
    EXPECT_EQ(frame.bottom, note.bottom + 1);
  }
}

// A template chosen in the template list (a dialog that has one) gives the
// note edit the template's font and the width of its note area; choosing no
// template again gives back the note font and the note's columns.
TEST_F(CoverDialog, ChosenTemplateGivesTheNoteItsFont) {
  write("DATA/COVER1.001", "template page");
  write("DATA/OMDESK.INI", read("DATA/OMDESK.INI") +
                               "[TEMPLATES]\r\ntemplate1=COVER1,Plain\r\n"
                               "[COVER1]\r\nFONT0=Courier New,20,400\r\nPOSITIONM=100,200,600,30,0\r\n");
  struct Seen {
    std::string face;
    int width = 0, height = 0, m = 0;
  };
  Seen plain, chosen, back;
  int hdpi = 0, vdpi = 0, scroll = 0;
  scripts[kCover] = [&](HWND d) {
    HWND e = GetDlgItem(d, kNote);
    auto look = [&] {
      Seen s;
      RECT r{};
      GetWindowRect(e, &r);
      s.width = r.right - r.left;
      HFONT f = static_cast<HFONT>(SendMessageA(e, WM_GETFONT, 0, 0));
      LOGFONTA lf{};
      GetObjectA(f, sizeof lf, &lf);
      s.face = lf.lfFaceName;
      s.height = std::abs(static_cast<int>(lf.lfHeight));
      HDC dc = GetDC(e);
      HGDIOBJ old = SelectObject(dc, f);
      SIZE m{};
      GetTextExtentPoint32A(dc, "M", 1, &m);
      s.m = m.cx;
      if (!hdpi) {
        hdpi = GetDeviceCaps(dc, LOGPIXELSX);
        vdpi = GetDeviceCaps(dc, LOGPIXELSY);
      }
      SelectObject(dc, old);
      ReleaseDC(e, dc);
      return s;
    };
    scroll = GetSystemMetrics(SM_CXVSCROLL);
    plain = look();
    // The template list the shipped dialog lacks, as a dialog that has it.
    HWND list = CreateWindowA("COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 80, d,
                              static_cast<HMENU>(424), 0, nullptr);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(none)"));
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Plain"));
    auto choose = [&](int n) {
      SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(n), 0);
      SendMessageA(d, WM_COMMAND, MAKELONG(424, CBN_SELCHANGE), static_cast<LPARAM>(list));
    };
    choose(1);
    chosen = look();
    choose(0);
    back = look();
    cmd(d, kCancel);
  };
  PDSENDPARM parm{};
  through_cover(&parm);
  ASSERT_GT(hdpi, 0);
  EXPECT_EQ(chosen.face, "Courier New");
  EXPECT_EQ(chosen.height, 20 * vdpi / 200);
  EXPECT_EQ(chosen.width, 600 * hdpi / 200 + scroll);
  EXPECT_NE(chosen.width, plain.width);
  EXPECT_EQ(back.face, plain.face);
  EXPECT_EQ(back.height, plain.height);
  EXPECT_EQ(back.width, plain.width);
}

TEST_F(CoverDialog, ALongNoteIsCutAtDone) {
  document("DOCS/LETTER.TXT", "a letter\r\n");
  std::string note;
  for (int i = 1; i <= 120; ++i) note += "line " + std::to_string(i) + "\r\n";
  int shown = 0;
  replies = {IDOK, IDNO};  // the message, then: the note is not saved to a file
  scripts[kCover] = [&](HWND d) {
    set(d, kNote, note.c_str());
    cmd(d, kDone);
    shown = static_cast<int>(SendDlgItemMessageA(d, kNote, EM_GETLINECOUNT, 0, 0));
  };
  scripts[kSenddlgTemplate] = [&](HWND d) {
    cmd(d, kCoverButton);
    cmd(d, kCancel);
  };
  PDSENDPARM parm{};
  SHORT count = 0;
  ASSERT_EQ(open(&parm, &count), 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], "Too many lines in cover sheet ");
  EXPECT_GT(parm.cover.notelines, 10);
  EXPECT_LT(parm.cover.notelines, 120);
  EXPECT_EQ(shown, parm.cover.notelines);
  void* p = nullptr;
  ASSERT_EQ(UL_getpointer(parm.cover.note, &p), 0);
  std::string kept = static_cast<const char*>(p);
  UL_freepointer(parm.cover.note);
  EXPECT_EQ(kept.substr(0, 8), "line 1\r\n");
  EXPECT_EQ(kept.find("line " + std::to_string(parm.cover.notelines + 1) + "\r"), std::string::npos);
  if (parm.cover.note) UL_free(parm.cover.note);
}

// Note files: a binary one is refused with 20270, a text one is read; a
// name chosen as memo.doc is saved as memo.TXT.
TEST_F(CoverDialog, NoteFiles) {
  document("DOCS/LETTER.TXT", "a letter\r\n");
  std::string bin(64, '\0');
  bin[10] = '\x7f';
  write("DATA/BINARY.TXT", bin);
  write("DATA/HELLO.TXT", "Hello from a file.\r\n\r\nSecond paragraph.\r\n");
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\BINARY.TXT");
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\HELLO.TXT");
  kovplat::ui_push_path("C:\\ORMENTEL\\DATA\\memo.doc");
  std::string after_binary, after_text;
  scripts[kCover] = [&](HWND d) {
    cmd(d, kOpenMsg);
    after_binary = text(d, kNote);
    cmd(d, kOpenMsg);
    after_text = text(d, kNote);
    cmd(d, 422);  // Save Msg...
    cmd(d, kCancel);
  };
  PDSENDPARM parm{};
  through_cover(&parm);
  EXPECT_EQ(after_binary, "");
  bool refused = false;
  for (const std::string& b : boxes) refused = refused || b.find("Text file format is not valid") != std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_NE(after_text.find("Hello from a file."), std::string::npos) << after_text;
  EXPECT_NE(after_text.find("Second paragraph."), std::string::npos) << after_text;
  EXPECT_TRUE(exists("DATA/memo.TXT"));
  EXPECT_NE(read("DATA/memo.TXT").find("Second paragraph."), std::string::npos);
}

}  // namespace
