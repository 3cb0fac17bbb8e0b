// The call status window: the dialog of each mode, its lines shown as the
// record changes, a button press reported once to the waiting code, texts
// on the current line, lines past the last one, the progress texts and a
// data transfer's lines.
#include "omstatwin.h"
#include "cmsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class StatusWindow : public ::testing::Test {
 protected:
  HULINFO ctx = 0;
  void SetUp() override {
    ASSERT_EQ(UL_open(&ctx), 0);
    OM_global = OMGLOBAL{};
    ASSERT_EQ(VP_statopen(ctx, 4), 0);
  }
  void TearDown() override {
    VP_statdone(ctx);
    CM_status = CMSTATUS{};
    UL_close(ctx);
  }
  static std::string shown(int line) {
    char text[100] = "";
    GetDlgItemText(VP_statwindow(), 101 + line, text, sizeof text);
    return text;
  }
  static void press(int id) { SendMessage(VP_statwindow(), WM_COMMAND, MAKELONG(id, BN_CLICKED), 0); }
};

// Each mode has its dialog: its title, its buttons and its place (centred
// below mode 2, else at the lower right corner less the offsets).
TEST_F(StatusWindow, EachModeItsDialog) {
  VP_statdone(ctx);
  struct Case {
    SHORT open;  // VP_statopen's mode
    SHORT speakerphone, vendor;
    const char* title;
    const char* button2;
    bool second;  // S.Phone shown
    bool centred;
  };
  const Case cases[] = {
      {1, 0, 0, "Welcome to ", "Cancel", false, true},
      {2, 0, 0, "Sending Fax", "Cancel", false, false},
      {5, 0, 0, "Calling Pager", "Cancel", false, false},
      {0, 1, 3, "Incoming Call Status", "Handset", true, false},
      {0, 1, 5, "Incoming Call Status", "Handset", false, false},
      {4, 0, 3, "Incoming Call Status", "Handset", false, false},
  };
  OM_global.STATWINDOWXOFF = 7;
  OM_global.STATWINDOWYOFF = 3;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.open);
    OM_global.SPEAKERPHONE = k.speakerphone;
    OM_global.VENDOR = k.vendor;
    ASSERT_EQ(VP_statopen(ctx, k.open), 0);
    HWND w = VP_statwindow();
    ASSERT_NE(w, 0u);
    char text[100] = "";
    GetWindowText(w, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind(k.title, 0), 0u) << text;
    GetDlgItemText(w, 2, text, sizeof text);
    EXPECT_STREQ(text, k.button2);
    EXPECT_EQ(GetDlgItem(w, 202) != 0 && IsWindowVisible(GetDlgItem(w, 202)), k.second);
    // The lines are the suite's texts, the buttons its push buttons.
    for (int id : {101, 102, 103, 104, 105, 2, 202}) {
      if (id == 202 && !k.second) continue;
      GetClassName(GetDlgItem(w, id), text, sizeof text);
      EXPECT_STREQ(text, id > 200 || id == 2 ? "ICONBUTTON" : "KOVTEXT") << id;
    }
    RECT r{};
    GetWindowRect(w, &r);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (k.centred) {
      EXPECT_EQ(r.left, (sw - (r.right - r.left)) / 2);
    } else {
      EXPECT_EQ(r.right, sw - 1 - 7);
      EXPECT_EQ(r.bottom, sh + 1 - 3);
    }
    EXPECT_EQ(VP_statopen(ctx, 2), 0);  // open already: nothing changes
    EXPECT_EQ(VP_statwindow(), w);
    if (k.second) {
      EXPECT_EQ(VP_statchangebutton(ctx), 0);
      GetDlgItemText(w, 2, text, sizeof text);
      EXPECT_STREQ(text, "Cancel");
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, 202)));
    }
    VP_statdone(ctx);
    EXPECT_EQ(VP_statwindow(), 0u);
    EXPECT_FALSE(IsWindow(w));
  }
}

// Cancel pressed twice during one wait is reported once (13000); S.Phone
// once (47108); the window shows "User Cancel" on the current line.
TEST_F(StatusWindow, ButtonsOfTheWindowReportedOnce) {
  VP_statdone(ctx);
  OM_global.SPEAKERPHONE = 1;
  OM_global.VENDOR = 3;
  ASSERT_EQ(VP_statopen(ctx, 0), 0);
  OM_global.caller.statline = 1;
  press(2);
  press(2);
  EXPECT_EQ(VP_checkabort(ctx), ULERR_USERABORT);
  EXPECT_EQ(VP_checkabort(ctx), 0);
  EXPECT_EQ(VP_statshow(ctx, VP_SHOWPOLLONLY, ""), 0);
  EXPECT_EQ(shown(1), "User Cancel");
  VP_statdone(ctx);
  ASSERT_EQ(VP_statopen(ctx, 0), 0);
  press(202);
  EXPECT_EQ(VP_checkabort(ctx), OMERR_SECONDBUTTON);
  EXPECT_EQ(VP_checkabort(ctx), 0);
}

// The lines the window shows follow the record once the posted repaint
// is handled; only changed lines are set.
TEST_F(StatusWindow, LinesShownAfterTheRepaint) {
  struct Step {
    SHORT line;
    const char* text;
    const char* expect[5];
  };
  const Step steps[] = {
      {0, "Ringing", {"Ringing", "", "", "", ""}},
      {7, "Seven", {"Ringing", "", "", "", "Seven"}},
      {2, "Two", {"Ringing", "", "Two", "", ""}},
      {-1, "", {"", "", "", "", ""}},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.text);
    ASSERT_EQ(VP_statline(ctx, st.line, st.text), 0);  // the poll handles the repaint
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shown(i), st.expect[i]) << i;
  }
}

// The poll's progress texts: label 0 only polls, label 12 shows its text
// after the trace "update=", percent 150 shows as 100; a suppressed poll
// does nothing.
TEST_F(StatusWindow, ProgressTextsOnTheCurrentLine) {
  OM_global.caller.statline = 2;
  CM_status.CM_pagenum = 1;
  CM_status.CM_numpages = 2;
  struct Case {
    SHORT mode;
    SHORT percent;
    const char* line2;
  };
  const Case cases[] = {
      {0, 0, ""},
      {1, 150, "Sending - Page  1 of 2 -  100 % complete"},
      {12, 0, "Total Transmission : "},
      {5, 0, "Dialing"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    CM_status.CM_percent = k.percent;
    EXPECT_EQ(CM_keyabortcheck(ctx, k.mode), 0);
    EXPECT_STREQ(OM_statwin.lines[2], k.line2);
    EXPECT_EQ(shown(2), k.line2);
  }
  CM_status.CM_nokeyabort = 1;
  VP_statpress(1);
  EXPECT_EQ(CM_keyabortcheck(ctx, 8), 0);
  EXPECT_STREQ(OM_statwin.lines[2], "Dialing");
  CM_status.CM_nokeyabort = 0;
  EXPECT_EQ(CM_keyabortcheck(ctx, 0), ULERR_USERABORT);
}

// A data transfer: the file's name without folders, the bytes, the
// elapsed seconds and the rate, each on its line from the current one.
TEST_F(StatusWindow, DataTransferLines) {
  OM_global.caller.statline = 0;
  OM_global.xfersend = 0;
  ASSERT_EQ(DC_keyafilename(ctx, "C:\\IN\\REPORT.TXT", 4000, 0), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "Filename : REPORT.TXT");
  EXPECT_STREQ(OM_statwin.lines[1], "Bytes Received : 0 bytes");
  EXPECT_STREQ(OM_statwin.lines[2], "Elapsed Time : 0 seconds");
  EXPECT_STREQ(OM_statwin.lines[3], "Transfer Rate : 0 cps");
  ASSERT_EQ(DC_keyafilename(ctx, "C:\\IN\\REPORT.TXT", 4000, 2000), 0);
  EXPECT_STREQ(OM_statwin.lines[0], "Filename : REPORT.TXT");
  EXPECT_STREQ(OM_statwin.lines[1], "Bytes Received : 2000 bytes");
  EXPECT_EQ(VP_statsettimer(ctx, 3), 0);
  EXPECT_EQ(VP_statupdatemode, 3);
  EXPECT_EQ(VP_statkilltimer(ctx), 0);
}

TEST_F(StatusWindow, APressIsReportedOnce) {
  EXPECT_EQ(VP_checkabort(ctx), 0);
  VP_statpress(1);
  EXPECT_EQ(VP_checkabort(ctx), ULERR_USERABORT);
  EXPECT_EQ(VP_userabort, 1);
  EXPECT_STREQ(OM_statwin.lines[0], "User Cancel");
  VP_statpress(1);
  EXPECT_EQ(VP_checkabort(ctx), 0);  // reported already
  // A new window reports again; the second button gives 47108.
  VP_statclose(ctx);
  ASSERT_EQ(VP_statcreate(ctx, 3), 0);
  VP_statpress(2);
  EXPECT_EQ(VP_statshow(ctx, VP_SHOWPOLLONLY, "ignored"), OMERR_SECONDBUTTON);
}

TEST_F(StatusWindow, TextsGoOnTheCurrentLine) {
  OM_global.caller.statline = 2;
  EXPECT_EQ(VP_statshow(ctx, 4705, "Ringing"), 0);
  EXPECT_STREQ(OM_statwin.lines[2], "Ringing");
  EXPECT_EQ(VP_statline(ctx, 9, "past the end"), 0);
  EXPECT_STREQ(OM_statwin.lines[4], "past the end");
  EXPECT_EQ(VP_statline(ctx, 1, std::string(120, 'x').c_str()), 0);
  EXPECT_EQ(std::strlen(OM_statwin.lines[1]), 79u);  // cut to the line
  EXPECT_STREQ(OM_statwin.lines[2], "");              // later lines cleared
  EXPECT_EQ(VP_statchangebutton(ctx), 0);
  EXPECT_EQ(VP_statonebutton, 1);
  EXPECT_EQ(VP_statsetlogo(ctx, 3), 0);
  EXPECT_EQ(VP_statlogo, 3);
}

}  // namespace
