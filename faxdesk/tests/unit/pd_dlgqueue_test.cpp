// The fax queue window headless: the buttons each status offers, the
// commands that rewrite the queue file, the list of at most 1000 lines in
// step with its entries, and an empty queue.
#include "pd_desk_fixture.h"

#include "kovlib2.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>

namespace {

using pdtest::Desk;

constexpr int kPrint = 13;
constexpr int kList = 110, kDone = 1, kDlgqueueCancel = 2, kDlgqueueDelete = 11, kDetails = 14, kResubmit = 250, kHold = 251,
              kSendAll = 252, kSendNow = 254, kResume = 255, kResubmitAll = 256;

class QueueWindow : public Desk {
 protected:
  void SetUp() override {
    Desk::SetUp();
    uxtest_language();
    ASSERT_EQ(PD_open(ctx), 0);
    ASSERT_EQ(L2_start(ctx), 0);
    write("DOCS/NOTE.TXT", "note\r\n");
    kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
      if (p.kind == kovplat::UiPrompt::MessageBox) {
        boxes.push_back(p.text);
        cursors.push_back(GetCursor());
        return IDYES;
      }
      // The error dialog: its texts.
      std::string all;
      for (HWND c = GetWindow(p.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256] = "";
        GetWindowTextA(c, t, sizeof t);
        all += std::string(t) + "|";
      }
      boxes.push_back(all);
      return kovplat::kUiNoAnswer;
    });
  }
  void TearDown() override {
    kovplat::ui_set_answer_hook(nullptr);
    if (wnd && IsWindow(wnd)) DestroyWindow(wnd);
    L2_shutdown();
    Desk::TearDown();
  }
  void uxtest_language() {
    use_language();
    HMODULE controls = LoadLibrary("KOVDLG.DLL");
    ASSERT_NE(controls, 0u);
  }
  // A record by submission, then given its status.
  // The records share one job file (the first one's).
  QUEUEREC job(const char* to, SHORT status) {
    if (jobfile.empty()) {
      PDFILEENTRY e{};
      e.type = 2;
      std::snprintf(e.name, sizeof e.name, "C:\\ORMENTEL\\DOCS\\NOTE.TXT");
      PDSENDPARM parm{};
      EXPECT_EQ(PD_sendfax(ctx, &e, 1, "5550100", &parm), 0);
      QUEUEREC first = queue().back();
      jobfile = first.jobfile;
      first.status = 'D';
      EXPECT_EQ(PD_updatequeuerec(ctx, &first), 0);
    }
    BATCHREC b{};
    std::snprintf(b.jobfile, sizeof b.jobfile, "%s", jobfile.c_str());
    b.status = 'Q';
    std::snprintf(b.faxnumber, sizeof b.faxnumber, "5550100");
    std::snprintf(b.to, sizeof b.to, "%s", to);
    LONG at = 0;
    EXPECT_EQ(FQ_submitrecord(ctx, &b, &at), 0);
    QUEUEREC r{};
    EXPECT_EQ(FQ_queuesearchbypos(ctx, at, &r), 0);
    if (status != 'Q') {
      r.status = status;
      EXPECT_EQ(PD_updatequeuerec(ctx, &r), 0);
    }
    return r;
  }
  SHORT status_of(const QUEUEREC& r) {
    QUEUEREC now{};
    EXPECT_EQ(FQ_queuesearchbypos(ctx, r.recordnum, &now), 0);
    return now.status;
  }
  void open() {
    ASSERT_EQ(PD_wndqueue(ctx, &wnd), 0);
    ASSERT_NE(wnd, 0u);
  }
  void select(std::initializer_list<int> lines) {
    SendDlgItemMessageA(wnd, kList, LB_SETSEL, FALSE, -1);
    for (int l : lines) SendDlgItemMessageA(wnd, kList, LB_SETSEL, TRUE, l);
    SendDlgItemMessageA(wnd, kList, LB_SETCARETINDEX, static_cast<WPARAM>(*lines.begin()), 0);
    SendMessageA(wnd, WM_COMMAND, MAKELONG(kList, LBN_SELCHANGE), static_cast<LPARAM>(GetDlgItem(wnd, kList)));
  }
  void cmd(int id) { SendMessageA(wnd, WM_COMMAND, MAKELONG(id, BN_CLICKED), static_cast<LPARAM>(GetDlgItem(wnd, id))); }
  std::string line(int i) {
    char buf[200] = "";
    SendDlgItemMessageA(wnd, kList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  int lines() { return static_cast<int>(SendDlgItemMessageA(wnd, kList, LB_GETCOUNT, 0, 0)); }
  // The buttons as '+' enabled, '.' disabled, '-' hidden: details (not in
  // the template), delete, hold, resubmit, send now, resume.
  std::string buttons() {
    std::string out;
    for (int id : {kDetails, kDlgqueueDelete, kHold, kResubmit, kSendNow, kResume}) {
      HWND b = GetDlgItem(wnd, id);
      out += !IsWindowVisible(b) ? '-' : IsWindowEnabled(b) ? '+' : '.';
    }
    return out;
  }
  HWND wnd = 0;
  std::vector<std::string> boxes;
  std::vector<HCURSOR> cursors;  // the cursor under each message box
  std::string jobfile;
};

// The line shows the newest scanned record first; the buttons follow the
// current line's status (the line is not free for Send Now here).
TEST_F(QueueWindow, ButtonsFollowTheStatus) {
  const struct {
    SHORT status;
    const char* buttons;
  } cases[] = {{'S', "-+.+--"}, {'A', "-+.+--"}, {'E', "-+.+--"}, {'Q', "-++.--"},
               {'X', "-++.--"}, {'U', "-+-.-+"}, {'I', "-...--"}};
  for (const auto& c : cases) job("Someone", c.status);
  open();
  ASSERT_EQ(lines(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(std::string(1, static_cast<char>(cases[6 - i].status)));
    select({i});
    std::string b = buttons();
    // Hidden twins: Resubmit or Send Now, Hold or Resume.
    EXPECT_EQ(b, cases[6 - i].buttons) << line(i);
  }
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(wnd, kSendAll)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(wnd, kResubmitAll)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(wnd, kDlgqueueCancel)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(wnd, kDone)));
}

// Hold, Resume, Send Now, Delete and Resubmit All rewrite the queue file;
// the first change swaps Cancel for Done.
TEST_F(QueueWindow, CommandsRewriteTheQueue) {
  QUEUEREC a = job("Ann", 'Q'), b = job("Bob", 'Q'), c = job("Cy", 'E'), d = job("Di", 'A'), e = job("Ed", 'S');
  SHORT network = 1;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_NETMODE, &network), 0);
  open();
  ASSERT_EQ(lines(), 5);
  EXPECT_NE(line(0).find("Ed"), std::string::npos);
  EXPECT_NE(line(4).find("Ann"), std::string::npos);
  select({4});
  cmd(kHold);
  EXPECT_EQ(status_of(a), 'U');
  EXPECT_NE(line(4).find("Ann"), std::string::npos);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(wnd, kDone)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(wnd, kDlgqueueCancel)));
  select({4});
  cmd(kResume);
  EXPECT_EQ(status_of(a), 'Q');
  select({3});
  cmd(kSendNow);
  QUEUEREC now{};
  ASSERT_EQ(FQ_queuesearchbypos(ctx, b.recordnum, &now), 0);
  EXPECT_EQ(now.schedtime.year + now.schedtime.month + now.schedtime.hour, 0);  // network mode: due now
  cmd(kResubmitAll);
  EXPECT_EQ(status_of(c), 'Q');
  EXPECT_EQ(status_of(d), 'Q');
  // Two lines that are not next to each other.
  select({0, 2});
  cmd(kDlgqueueDelete);
  EXPECT_EQ(status_of(e), 'D');
  EXPECT_EQ(status_of(c), 'D');
  EXPECT_EQ(lines(), 3);
  EXPECT_NE(line(0).find("Di"), std::string::npos);
  EXPECT_NE(line(1).find("Bob"), std::string::npos);
  EXPECT_EQ(boxes, std::vector<std::string>{"Do you really want to delete entry?"});
}

// Print on the "PDF file" printer: the fax goes into a PDF of the printer's
// folder, and a box names the file.
TEST_F(QueueWindow, PrintSaysWhereThePdfWent) {
  root.write("c/WINDOWS/WIN.INI", "[windows]\r\ndevice=PDF file,kovpdf,PDF:\r\n");
  job("Ann", 'Q');
  open();
  kovplat::ui_set_answer_hook([this](const kovplat::UiPrompt& p) {
    if (p.kind == kovplat::UiPrompt::MessageBox) boxes.push_back(p.text);
    return IDOK;
  });
  select({0});
  cmd(kPrint);
  std::vector<std::string> pdfs;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root.host("c/PRINTED"), ec))
    pdfs.push_back(e.path().filename().string());
  ASSERT_EQ(pdfs.size(), 1u) << ec.message();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Printed to C:\\PRINTED\\" + pdfs[0]);
}

// The detail dialog of the current line's record: every field, numbers
// unsigned, and the condition code with its text only when there is one.
TEST_F(QueueWindow, DetailDialogShowsTheRecord) {
  QUEUEREC failed = job("Ann", 'E'), sent = job("Bob", 'S');
  failed.condcode = 13102;
  failed.duration = -1;
  failed.retries = 2;
  failed.maxretries = 3;
  failed.pagessent = 1;
  std::snprintf(failed.subject, sizeof failed.subject, "Invoice 7");
  std::snprintf(failed.from, sizeof failed.from, "Test User");
  ASSERT_EQ(PD_updatequeuerec(ctx, &failed), 0);
  sent.duration = 42;
  ASSERT_EQ(PD_updatequeuerec(ctx, &sent), 0);
  std::map<int, std::string> shown;
  std::string caption;
  kovplat::ui_set_answer_hook([&](const kovplat::UiPrompt& p) {
    if (p.kind != kovplat::UiPrompt::Dialog || p.type != 2045) return kovplat::kUiNoAnswer;
    char t[256];
    GetWindowTextA(p.dialog, t, sizeof t);
    caption = t;
    for (int id : {124, 116, 125, 128, 120, 127, 117, 113, 114, 129, 121, 122, 118, 119, 126, 112}) {
      GetDlgItemTextA(p.dialog, id, t, sizeof t);
      shown[id] = t;
    }
    return IDOK;
  });
  open();
  ASSERT_EQ(lines(), 2);
  const std::string job = failed.jobfile;
  const struct {
    int line;
    LONG record;
    std::map<int, std::string> fields;
  } cases[] = {
      {1, failed.recordnum,
       {{124, "2"}, {128, "Ann"}, {120, "5550100"}, {127, "Test User"}, {113, "65535"},
        {129, "1"}, {121, "3"}, {122, "2"}, {118, "13102"}, {119, "Cannot open file"}, {126, job},
        {112, "Invoice 7"}}},
      {0, sent.recordnum, {{124, "1"}, {128, "Bob"}, {113, "42"}, {118, ""}, {119, ""}}},
  };
  for (const auto& c : cases) {
    shown.clear();
    select({c.line});
    cmd(kDetails);
    EXPECT_EQ(caption, "Fax Queue Detail");
    EXPECT_EQ(shown[125], std::to_string(c.record));
    for (const auto& [id, text] : c.fields) EXPECT_EQ(shown[id], text) << "line " << c.line << " control " << id;
    char when[40] = "", status[40] = "";
    QUEUEREC r{};
    ASSERT_EQ(FQ_queuesearchbypos(ctx, c.record, &r), 0);
    UL_tmstructto24(when, &r.schedtime);
    FQ_queuegetstatusdesc(ctx, r.status, status);
    EXPECT_EQ(shown[117], when);
    EXPECT_EQ(shown[116], r.reqid[0] ? r.reqid : "0");
    EXPECT_EQ(shown[114], status);
    EXPECT_TRUE(IsWindow(wnd));
  }
}

// 1001 listable records: the first 1000 scanned are listed, newest first,
// the message comes once, and lines and entries stay in step.
TEST_F(QueueWindow, AThousandLinesAtMost) {
  // One record submitted, the other thousand written as its copies under
  // their own names and request ids: a thousand submissions, each opening
  // the queue library anew, took the sanitizer build most of a minute on a
  // loaded machine.
  const QUEUEREC first = job("R0", 'Q');
  std::string file = read("SEND/KOVFAX.QUE");
  ASSERT_EQ(file.size(), static_cast<size_t>(first.recordnum + 1) * VQ_QUEUERECSIZE);
  for (int i = 1; i < 1001; ++i) {
    QUEUEREC r = first;
    r.recordnum = first.recordnum + i;
    r.status = i == 999 ? 'S' : 'Q';
    std::snprintf(r.to, sizeof r.to, "R%d", i);
    std::snprintf(r.reqid, sizeof r.reqid, "%ld", static_cast<long>(r.recordnum) + 1);
    BYTE image[VQ_QUEUERECSIZE];
    FQ_encodequeue(&r, image);
    file.append(reinterpret_cast<const char*>(image), sizeof image);
  }
  write("SEND/KOVFAX.QUE", file);
  SetCursor(0);
  open();
  ASSERT_EQ(lines(), 1000);
  EXPECT_EQ(boxes, std::vector<std::string>{"Too many items in fax queue"});
  // The list is filled under the wait cursor; the arrow after.
  EXPECT_EQ(cursors, std::vector<HCURSOR>{LoadCursorA(0, IDC_WAIT)});
  EXPECT_EQ(GetCursor(), LoadCursorA(0, IDC_ARROW));
  EXPECT_NE(line(0).find("R999\t"), std::string::npos) << line(0);
  EXPECT_NE(line(999).find("R0\t"), std::string::npos) << line(999);
  select({0});
  EXPECT_EQ(buttons(), "-+.+--");  // line 0 is the sent record R999
}

// The queue changes under the window: a refresh shows what a window opened
// anew shows (lines changed, gone, added, a name rewritten, then other date
// settings), only the remembered lines selected, the first line at the top.
TEST_F(QueueWindow, ARefreshShowsTheQueueAsANewWindowWould) {
  std::vector<QUEUEREC> r;
  for (const char* to : {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"}) r.push_back(job(to, 'Q'));
  open();
  ASSERT_EQ(lines(), 7);
  auto all = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < lines(); ++i) out.push_back(line(i));
    return out;
  };
  auto anew = [&] {
    DestroyWindow(wnd);
    wnd = 0;
    open();
    return all();
  };
  auto refresh = [&] { SendMessageA(wnd, 0x6FF3, 0, 0); };
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"unchanged", [] {}},
      {"one held",
       [&] {
         r[3].status = 'U';
         ASSERT_EQ(PD_updatequeuerec(ctx, &r[3]), 0);
       }},
      {"first and last gone",
       [&] {
         for (QUEUEREC* gone : {&r[0], &r[6]}) {
           gone->status = 'D';
           ASSERT_EQ(PD_updatequeuerec(ctx, gone), 0);
         }
       }},
      {"two added",
       [&] {
         job("Hal", 'S');
         job("Ivy", 'E');
       }},
      {"a name rewritten",
       [&] {
         std::snprintf(r[2].to, sizeof r[2].to, "Cyd");
         ASSERT_EQ(PD_updatequeuerec(ctx, &r[2]), 0);
       }},
      {"day first, dots", [&] { root.write("c/WINDOWS/WIN.INI", "[intl]\r\niDate=1\r\nsDate=.\r\nsTime=.\r\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    select({1, 3});
    SendDlgItemMessageA(wnd, kList, LB_SETTOPINDEX, 2, 0);
    c.change();
    refresh();
    const std::vector<std::string> shown = all();
    EXPECT_EQ(SendDlgItemMessageA(wnd, kList, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_GT(SendDlgItemMessageA(wnd, kList, LB_GETSEL, 1, 0), 0);
    EXPECT_GT(SendDlgItemMessageA(wnd, kList, LB_GETSEL, 3, 0), 0);
    EXPECT_EQ(SendDlgItemMessageA(wnd, kList, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(shown, anew());
  }
  EXPECT_NE(line(0).find("Ivy"), std::string::npos) << line(0);
  EXPECT_NE(line(5).find("Cyd"), std::string::npos) << line(5);
  EXPECT_NE(line(0).find('.'), std::string::npos) << line(0);
}

// An empty queue: the error, the window stays.
TEST_F(QueueWindow, AnEmptyQueueSaysSo) {
  QUEUEREC r = job("Gone", 'D');
  (void)r;
  open();
  EXPECT_EQ(lines(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("No entry in queue"), std::string::npos) << boxes[0];
  EXPECT_TRUE(IsWindow(wnd));
}

// A window that cannot be made is an error, with no handle.
TEST_F(QueueWindow, NoTemplateNoWindow) {
  job("Ann", 'Q');
  DWORD none = 0;
  ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &none), 0);
  HWND w = static_cast<HWND>(1);
  EXPECT_EQ(PD_wndqueue(ctx, &w), 13071);
  EXPECT_EQ(w, 0u);
}

// A status text that fits its column shows whole: the column is cut in the
// font the list draws with, not the wider font of the window's own DC (which
// cut "W - Queue" to "W - Qu"). "Transmitting", "W - Convert" and "Send
// Failed" with the tab that ends them are a few pixels wider than the 44
// units of the column and lose their last letter.
TEST_F(QueueWindow, StatusTextsHoldTheirColumn) {
  const SHORT statuses[] = {'S', 'A', 'Q', 'X', 'U'};
  for (SHORT s : statuses) job("Job Test", s);
  open();
  ASSERT_EQ(lines(), 5);
  for (int i = 0; i < lines(); ++i) {
    const std::string l = line(i);
    std::vector<std::string> fields;
    for (size_t at = 0, tab; (tab = l.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(l.substr(at, tab - at));
    ASSERT_GE(fields.size(), 4u) << l;
    char full[40] = "";
    FQ_queuegetstatusdesc(ctx, statuses[lines() - 1 - i], full);
    EXPECT_EQ(fields[1], "Job Test");
    EXPECT_EQ(fields[3], full) << "line " << i;
  }
}

}  // namespace
