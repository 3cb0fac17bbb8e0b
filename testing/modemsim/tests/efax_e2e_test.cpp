// efax, an outside fax program, sends and receives through the simulator: Class 1
// through the T.31 engine, Class 2 and 2.0 through our own DCE. Every page comes out
// pixel for pixel as it went in.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::SimLine;

constexpr int kEfaxSeconds = 60;  // efax's own bound; the runs take a few seconds

bool have_efax() { return e2e::have_program("/usr/bin/efax") && e2e::have_program("/usr/bin/efix"); }

// efax dials out and sends the page; the far end keeps it.
std::vector<e2e::Page> make_pages(int n) {
  std::vector<e2e::Page> pages;
  for (int i = 0; i < n; ++i) pages.push_back(e2e::make_page(i == 0 ? 1100 : 700, 7 + unsigned(i)));
  return pages;
}

// Runs efax on the line with its class and call arguments (bounded) and waits
// for the far end's end of the call, which must have ended well: *st is the
// far end's status, *efax_log what efax said.
void efax_call(SimLine& line, const std::string& efax_class, const std::string& args, std::string* st,
               std::string* efax_log) {
  int rc = e2e::run_bounded("efax -d " + line.link() + " -o" + efax_class + " -v ewinchr " + args, kEfaxSeconds,
                            line.dir() + "/efax.log");
  *efax_log = SimLine::slurp(line.dir() + "/efax.log");
  EXPECT_EQ(rc, 0) << *efax_log << line.log();
  *st = line.ctl().request("WAIT farend 10000", 12000);
  ASSERT_EQ(st->rfind("OK", 0), 0u) << *st << "\n" << *efax_log;
  EXPECT_EQ(modemsim::ControlClient::field(*st, "farstatus"), "0") << *st;
}

void efax_sends(const std::string& efax_class, double speed, const std::string& caps, int want_rate,
                const std::string& personality = "fax", int npages = 1) {
  SimLine line(speed, personality);
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  std::vector<e2e::Page> pages = make_pages(npages);
  std::string tif = line.dir() + "/page.tif", rx = line.dir() + "/far.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tif));
  ASSERT_TRUE(line.ctl().ok("FAXRECV " + rx));
  if (!caps.empty()) {
    ASSERT_TRUE(line.ctl().ok("FARCAPS " + caps));
  }

  // one file per page: efax takes a page list (the joined TIFF is the far end's format)
  std::string files;
  for (size_t i = 0; i < pages.size(); ++i) files += " " + tif + "." + std::to_string(i) + ".tif";
  std::string st, efax_log;
  ASSERT_NO_FATAL_FAILURE(efax_call(line, efax_class, "-t 5551234" + files, &st, &efax_log));
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), std::to_string(npages)) << st;
  EXPECT_EQ(modemsim::ControlClient::field(st, "dialled"), "5551234") << st;
  if (want_rate) {
    EXPECT_EQ(modemsim::ControlClient::field(st, "farrate"), std::to_string(want_rate)) << st;
  }

  auto got = e2e::read_tiff(rx);
  ASSERT_EQ(got.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    // efax puts its own header line above the page; everything below it must be exact
    int header = int(got[i].rows.size()) - int(pages[i].rows.size());
    EXPECT_GE(header, 0);
    EXPECT_LE(header, 40);
    EXPECT_EQ(e2e::compare(pages[i], got[i], header), "") << "page " << i + 1;
  }
  EXPECT_TRUE(line.alive());
}

// The far end calls; efax answers and keeps the page.
void efax_receives(const std::string& efax_class, double speed, const std::string& caps,
                   const std::string& personality = "fax", int npages = 1) {
  SimLine line(speed, personality);
  ASSERT_TRUE(line.ctl().connected()) << line.log();
  std::vector<e2e::Page> pages = make_pages(npages);
  std::string tif = line.dir() + "/page.tif";
  ASSERT_TRUE(e2e::write_fax_tiff(pages, tif));
  ASSERT_TRUE(line.ctl().ok("FAXSEND " + tif));
  if (!caps.empty()) {
    ASSERT_TRUE(line.ctl().ok("FARCAPS " + caps));
  }

  std::string st, efax_log;
  ASSERT_NO_FATAL_FAILURE(efax_call(line, efax_class, "-r " + line.dir() + "/in", &st, &efax_log));
  EXPECT_EQ(modemsim::ControlClient::field(st, "farpages"), std::to_string(npages)) << st;
  for (int i = 0; i < npages; ++i) {
    char ext[8];
    std::snprintf(ext, sizeof ext, ".%03d", i + 1);
    auto got = e2e::read_tiff(line.dir() + "/in" + ext);
    ASSERT_EQ(got.size(), 1u) << efax_log;
    EXPECT_EQ(e2e::compare(pages[size_t(i)], got[0]), "") << "page " << i + 1;
  }
}

// One call (or a send and a receive) per row: efax's class (-o1, -o2, -o0 for 2.0), the
// line's speed, the far end's modems, the rate the send must reach, the personality.
struct EfaxCall {
  const char* name;
  const char* efax_class;
  bool sends;
  bool receives;
  double speed;
  const char* caps;
  int want_rate;
  const char* personality;
  int npages;
};

class Efax : public ::testing::TestWithParam<EfaxCall> {};

TEST_P(Efax, PagesComeOutExact) {
  if (!have_efax()) GTEST_SKIP() << "efax is not installed";
  const EfaxCall& c = GetParam();
  if (c.sends) efax_sends(c.efax_class, c.speed, c.caps, c.want_rate, c.personality, c.npages);
  if (c.receives && !HasFatalFailure()) efax_receives(c.efax_class, c.speed, c.caps, c.personality, c.npages);
}

// Class 1 leaves the T.30 timing to efax: the two-page calls run on a slower line.
// A far end with fewer modems makes the session fall back to V.29 or V.27ter.
// efax divides by the whole seconds a page took to send: no page at 14400 may
// pass in under a second of wall time, so those lines run at 4 at the most.
INSTANTIATE_TEST_SUITE_P(
    Calls, Efax,
    ::testing::Values(EfaxCall{"Class1SendsAPage", "1", true, false, 4, "", 14400, "fax", 1},
                      EfaxCall{"Class1ReceivesAPage", "1", false, true, 4, "", 0, "fax", 1},
                      EfaxCall{"Class1SendsToAV29FarEnd", "1", true, false, 6, "v27,v29", 9600, "fax", 1},
                      EfaxCall{"Class1SendsToAV27terFarEnd", "1", true, false, 6, "v27", 4800, "fax", 1},
                      EfaxCall{"Class1ReceivesFromAV27terFarEnd", "1", false, true, 6, "v27", 0, "fax", 1},
                      EfaxCall{"Class1SendsAndReceivesTwoPages", "1", true, true, 4, "", 14400, "class1", 2},
                      EfaxCall{"Class2SendsAPage", "2", true, false, 4, "", 14400, "fax", 1},
                      EfaxCall{"Class2ReceivesAPage", "2", false, true, 4, "", 0, "fax", 1},
                      EfaxCall{"Class2SendsAndReceivesTwoPages", "2", true, true, 4, "", 14400, "class2", 2},
                      EfaxCall{"Class2SendsToAV27terFarEnd", "2", true, false, 8, "v27", 4800, "class2", 1},
                      EfaxCall{"Class20SendsAndReceivesTwoPages", "0", true, true, 4, "", 14400, "class2", 2},
                      EfaxCall{"Class20SendsAPage", "0", true, false, 4, "", 14400, "fax", 1},
                      EfaxCall{"Class20ReceivesAPage", "0", false, true, 4, "", 0, "class2", 1}),
    [](const ::testing::TestParamInfo<EfaxCall>& i) { return std::string(i.param.name); });

}  // namespace
