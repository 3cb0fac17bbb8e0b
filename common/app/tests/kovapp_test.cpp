// KOVAPP's application data: the two items the suite asks for.
#include <gtest/gtest.h>

#include <cstring>

#include "kovapp.h"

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
  EXPECT_EQ(APP_getdata(7105, buf, 80), 13001);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(APP_getdata(APP_TITLE, nullptr, 80), 13001);
  EXPECT_EQ(APP_getdata(APP_TITLE, buf, 0), 13001);
}

}  // namespace
