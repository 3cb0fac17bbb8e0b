// KOVAPP's application data: the texts and the logo the suite asks for.
#include <gtest/gtest.h>

#include <cstring>

#include "kovapp.h"
#include "win32.h"

namespace {

TEST(KovApp, ItemsAndBuffers) {
  char buf[81];
  ASSERT_EQ(APP_getdata(APP_PROGRAMNAME, buf, 80), 0);
  EXPECT_STREQ(buf, "OMDESK");
  ASSERT_EQ(APP_getdata(APP_TITLE, buf, 81), 0);
  EXPECT_STREQ(buf, "Ormentel Desk");
  // A short buffer gets a cut, terminated text.
  char small[5];
  ASSERT_EQ(APP_getdata(APP_TITLE, small, sizeof small), 0);
  EXPECT_STREQ(small, "Orme");
  ASSERT_EQ(APP_getdata(APP_PRODUCT, buf, 81), 0);
  EXPECT_STREQ(buf, "Ormentel Desk Voice, Fax and Data");
  EXPECT_EQ(APP_getdata(7106, buf, 80), 13001);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(APP_getdata(APP_TITLE, nullptr, 80), 13001);
  EXPECT_EQ(APP_getdata(APP_TITLE, buf, 0), 13001);
}

// The logo: a new bitmap of the library's own picture each time; a buffer
// too small for the handle is refused.
TEST(KovApp, Logo) {
  DWORD h = 0;
  ASSERT_EQ(APP_getdata(APP_LOGO, reinterpret_cast<char*>(&h), sizeof h), 0);
  ASSERT_NE(h, 0u);
  BITMAP bm{};
  ASSERT_NE(GetObjectA(static_cast<HBITMAP>(h), sizeof bm, &bm), 0);
  EXPECT_EQ(bm.bmWidth, 200);
  EXPECT_EQ(bm.bmHeight, 100);
  DWORD again = 0;
  ASSERT_EQ(APP_getdata(APP_LOGO, reinterpret_cast<char*>(&again), sizeof again), 0);
  EXPECT_NE(again, h);
  DeleteObject(static_cast<HBITMAP>(h));
  DeleteObject(static_cast<HBITMAP>(again));
  char small[3];
  EXPECT_EQ(APP_getdata(APP_LOGO, small, sizeof small), 13001);
}

// The phone panel's two objects: a brush and a pen, new each time (the
// panel deletes them).
TEST(KovApp, PanelObjects) {
  for (WORD item : {APP_PANELBRUSH, APP_PANELPEN}) {
    SCOPED_TRACE(item);
    DWORD a = 0, b = 0;
    ASSERT_EQ(APP_getdata(item, reinterpret_cast<char*>(&a), sizeof a), 0);
    ASSERT_EQ(APP_getdata(item, reinterpret_cast<char*>(&b), sizeof b), 0);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(a)), item == APP_PANELBRUSH ? OBJ_BRUSH : OBJ_PEN);
    EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(a)));
    EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(b)));
    char small[3];
    EXPECT_EQ(APP_getdata(item, small, sizeof small), 13001);
  }
}

}  // namespace
