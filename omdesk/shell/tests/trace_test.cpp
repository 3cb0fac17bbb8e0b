// The transaction log records: their columns, the cut fields, the file
// appended only while TRACESAVE is on, and the parse back.
#include "omtrace.h"
#include "shell_install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Builds, parses and appends trace records in a throwaway installation. The caller's number and
// name and the TRACESAVE switch come from the shared OM_global, which SetUp resets after opening
// the context. Tests fill it first, then call the record builder, or the message routine that
// writes to the log read by Log.
class TraceRecords : public ::testing::Test {
 protected:
  fs::path root;
  HULINFO ctx = 0;
  void SetUp() override {
    root = MakeShellInstall("omtrc");
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    // Without this, a number, name or switch set by one test would carry into the next.
    OM_global = OMGLOBAL{};
  }
  void TearDown() override {
    UL_close(ctx);
    fs::remove_all(root);
  }
  std::string Log() { return kovtest::slurp(root / "c/ORMENTEL/DATA/OMTWR.TRC"); }
};

TEST_F(TraceRecords, Columns) {
  std::strcpy(OM_global.caller.callernumber, "5551234");
  std::strcpy(OM_global.caller.callername, "Kovac");
  char rec[OM_TRCRECLEN + 1];
  ASSERT_EQ(VP_tracebuildrec(ctx, rec, 5, "FOD 12"), 0);
  std::string r(rec);
  // Fatal, because substr throws when it starts past the end. The columns add up: 14 + 1 + 3 + 2 +
  // 15 + 15 + 25 + 3 = 78.
  ASSERT_EQ(r.size(), 78u);
  for (char c : r.substr(0, 14)) EXPECT_TRUE(c >= '0' && c <= '9') << r;
  EXPECT_EQ(r.substr(14, 1), " ");
  EXPECT_EQ(r.substr(15, 3), "005");
  EXPECT_EQ(r.substr(18, 2), "  ");
  EXPECT_EQ(r.substr(20, 15), "5551234        ");
  EXPECT_EQ(r.substr(35, 15), "Kovac          ");
  EXPECT_EQ(r.substr(50, 25), "FOD 12                   ");
  EXPECT_EQ(r.substr(75, 3), "   ");
}

TEST_F(TraceRecords, LongFieldsAreCutAndBigFunctionsRefused) {
  std::strcpy(OM_global.caller.callernumber, "12345678901234567890");
  char rec[OM_TRCRECLEN + 1];
  ASSERT_EQ(VP_tracebuildrec(ctx, rec, 8999, std::string(40, 'm').c_str()), 0);
  std::string r(rec);
  EXPECT_EQ(r.substr(15, 3), "999");
  EXPECT_EQ(r.substr(20, 15), "123456789012345");
  // No name was set, so its column is all blanks and the message still starts at 50.
  EXPECT_EQ(r.substr(35, 15), std::string(15, ' '));
  EXPECT_EQ(r.substr(50, 25), std::string(25, 'm'));
  EXPECT_EQ(r.substr(75), "   ");
  // 9000 would lose a digit of its function number.
  EXPECT_EQ(VP_tracebuildrec(ctx, rec, 9000, "x"), ULERR_OPTION);
  EXPECT_EQ(VP_tracebuildrec(ctx, rec, -1, "x"), ULERR_OPTION);
}

TEST_F(TraceRecords, ParsedBack) {
  std::strcpy(OM_global.caller.callernumber, "  555 0100 ");
  char rec[OM_TRCRECLEN + 1];
  ASSERT_EQ(VP_tracebuildrec(ctx, rec, 42, "digits 7 "), 0);
  TRCINFO info{};
  ASSERT_EQ(VP_traceparserec(ctx, rec, &info), 0);
  EXPECT_EQ(info.function, 42);
  // Outer blanks go, the inner one stays; the message below keeps its padding to 25.
  EXPECT_STREQ(info.number, "555 0100");
  EXPECT_STREQ(info.name, "");
  EXPECT_EQ(std::string(info.message), "digits 7                 ");
  TMSTRUCT now;
  UL_tmgetstruct(&now);
  // Only the year is compared, since the clock moves on between building the record and reading
  // the time.
  EXPECT_EQ(info.time.year, now.year);
}

TEST_F(TraceRecords, AppendedOnlyWhileTraceSaveIsOn) {
  EXPECT_EQ(VP_tracemsg(ctx, 3, "off"), 0);
  EXPECT_FALSE(fs::exists(root / "c/ORMENTEL/DATA/OMTWR.TRC"));
  OM_global.TRACESAVE = 1;
  EXPECT_EQ(VP_tracemsg(ctx, 3, "first"), 0);
  EXPECT_EQ(VP_tracemsg(ctx, 4, "second"), 0);
  std::string log = Log();
  // Each record takes 78 characters plus CR LF, so the second starts at 80 and its function number
  // at 95.
  ASSERT_EQ(log.size(), 2u * 80u);
  EXPECT_EQ(log.substr(78, 2), "\r\n");
  EXPECT_EQ(log.substr(80 + 15, 3), "004");
  EXPECT_EQ(log.substr(80 + 50, 6), "second");
}

}  // namespace
