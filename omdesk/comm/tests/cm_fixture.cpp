/*
 * Builds the surroundings in which the modem layer runs without hardware: a temporary installation
 * on disk, a utility context opened on it, and a pty whose slave side serves as COM1. Bench::SetUp
 * creates these in that order, switches to the virtual clock and puts the layer's globals back to
 * start values, since those globals outlive a single test. Button presses are injected through the
 * shell's poll hook, counted in polls rather than in time. Two writers at the end produce fax page
 * files through the suite's own coding and TIFF functions.
 */
#include "cm_fixture.h"

#include "kovce.h"
#include "base/clock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace cmtest {

namespace fs = std::filesystem;

// The directories and INI files are written before the context is opened on them. A failed ASSERT
// leaves this function but not its caller, so SetUp carries on, with ctx possibly still 0.
void Install::Make(const std::string& platform_ini) {
  // Under $TMPDIR when it is set.
  std::string tmpl = (std::filesystem::temp_directory_path() / "kovcm_test_XXXXXX").string();
  // mkdtemp replaces the six X in place, which is why the template is a writable string and root
  // is taken from it afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  root = tmpl;
  setenv("KOV_ROOT", root.c_str(), 1);
  for (const char* d : {"c/WINDOWS", "c/ORMENTEL/DATA", "c/ORMENTEL/TEMP", "c/ORMENTEL/PROGRAM"})
    fs::create_directories(root / d);
  WriteFile("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  Settings("XONXOFF=1\r\nFAXCLASS=0\r\n");
  WriteFile("platform.ini", platform_ini);
  ASSERT_EQ(UL_open(&ctx), 0);
  ASSERT_EQ(UL_setenvpath(ctx), 0);
  SHORT on = 1;
  // Many tests look for trace texts, so tracing is on from the start.
  UL_setparm(ctx, ULPARM_TRACEFLAG, &on);
}

void Install::Remove() {
  UL_close(ctx);
  ctx = 0;
  std::error_code ec;
  // An empty root means that Make did not get as far as its directory, and nothing is deleted
  // then. The error code form keeps a failed removal from throwing during TearDown.
  if (!root.empty()) fs::remove_all(root, ec);
}

void Install::Settings(const std::string& kovfax1) {
  // The whole INI is replaced, so a key left out of the text is gone; a test removes FAXCLASS that
  // way.
  WriteFile("c/ORMENTEL/DATA/OMDESK.INI", "[KOVFAX1]\r\n" + kovfax1);
}

void Install::WriteFile(const std::string& rel, const std::string& text) {
  fs::create_directories((root / rel).parent_path());
  std::ofstream f(root / rel, std::ios::binary | std::ios::trunc);
  f << text;
}

// Returns everything traced since Make, or an empty string when there is no file. A test that
// repeats a step must remember the earlier size to tell new traces from old ones.
std::string Install::Trace() {
  std::ifstream f(root / "c/ORMENTEL/DATA/KOVIPS.DEB", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {
UINT_PTR g_look_timer = 0;  // see PressAt
}  // namespace

void ResetModemLayer(HULINFO ctx) {
  OM_global = OMGLOBAL{};
  OM_global.TOUCHTONE = 1;
  OM_global.VOLUME = 2;
  OM_global.SPEAKER = 1;
  // The shell's abort poll and status window, the device layer's reset, and
  // the modem layer's settings as the shell copies them.
  OM_registershell();
  CM_settings.XONXOFF = 1;
  CM_settings.waitcarrier = 30;
  VP_devdata.cmdspeed = 19200;
  VP_devtype = 3;
  CM_portnum = 1;
  CM_flowmode = CM_FLOWNONE;
  CM_sessionreset(CM_RESETRUN);
  VP_statdone(ctx);
  OM_setpollhook(nullptr);
  // A timer from an earlier PressAt would go on posting messages into the next test.
  if (g_look_timer) KillTimer(0, g_look_timer);
  g_look_timer = 0;
}

namespace {
std::atomic<int> g_polls{0};
std::atomic<int> g_press_at{0};
std::atomic<int> g_button{1};
void press_hook(SHORT) {
  // The counter is raised before the comparison, so polls count from 1, and equality makes the
  // press happen once.
  if (++g_polls == g_press_at) VP_statpress(static_cast<SHORT>(g_button.load()));
}
}  // namespace

void PressAt(HULINFO ctx, int after, SHORT button) {
  ASSERT_EQ(VP_statopen(ctx, 0), 0);
  g_polls = 0;
  g_press_at = after;
  g_button = button;
  // The hook goes in last, when counter, target and button are set, so no poll is counted against
  // old values.
  OM_setpollhook(&press_hook);
  // On the real clock the port's waits sleep until the modem sends or a
  // message comes: a thread timer brings the looks the press is counted in.
  if (!kovplat::clock_is_virtual()) g_look_timer = SetTimer(0, 0, 10, nullptr);
}

void Bench::SetUp() {
  EXPECT_TRUE(modem_.ok()) << "openpty failed";
  install_.Make("[COMM]\nCOM1=" + modem_.slave() + "\n");
  root_ = install_.root;
  ctx_ = install_.ctx;
  kovplat::clock_use_virtual(2026, 1, 5, 9, 0, 0);
  ResetModemLayer(ctx_);
  modem_.otherwise("OK\r\n");
}

void Bench::TearDown() {
  // The hook goes first, so that no press reaches the clean-up. The port is closed while the
  // context it needs is still open, and Remove closes that context afterwards.
  OM_setpollhook(nullptr);
  VP_statdone(ctx_);
  CM_sessionreset(CM_RESETRUN);
  VP_devtype = 3;
  CM_hooks = CMHOOKS{};
  VP_callhooks = VP_CALLHOOKSNONE;
  modem_.mute(false);
  CM_devclose(ctx_);
  install_.Remove();
  kovplat::clock_use_real();
}

void Bench::Settings(const std::string& kovfax1) { install_.Settings(kovfax1); }

void Bench::WriteFile(const std::string& rel, const std::string& text) { install_.WriteFile(rel, text); }

void Bench::Open() { ASSERT_EQ(CM_devopen(ctx_), 0); }

void Bench::Fill(const std::string& text) {
  ASSERT_NE(CM_buffer, nullptr);
  ASSERT_LE(text.size(), static_cast<size_t>(CM_BUFSIZE));
  std::memset(CM_buffer, 0, CM_BUFSIZE);
  std::memcpy(CM_buffer, text.data(), text.size());
  // CM_where marks the end of the data. CM_readpos is not touched, so a test of a reader that
  // starts from it must set it itself.
  CM_where = static_cast<SHORT>(text.size());
}

void Bench::CancelAt(int after, SHORT button) { PressAt(ctx_, after, button); }

std::string Bench::Trace() { return install_.Trace(); }

DWORD Elapsed(const std::function<void()>& fn) {
  DWORD start = GetTickCount();
  fn();
  // The unsigned subtraction stays right even if the tick count wraps between the two readings.
  return GetTickCount() - start;
}

void WriteCodedPage(HULINFO ctx, const std::string& winpath, std::vector<BYTE> data, int lines, SHORT yres) {
  // The RTC is added before stripbytes is computed, so the size includes it, while the line count
  // covers the picture lines alone.
  data.insert(data.end(), CE_rtc(), CE_rtc() + CE_RTCSIZE);
  TIFFINFO info;
  UL_deftiff(&info);
  info.length = static_cast<SHORT>(lines);
  if (yres) info.yres = yres;
  info.stripbytes = static_cast<LONG>(data.size());
  TIFFFILE tf{};
  ASSERT_EQ(UL_addnormalIFD(ctx, &info, &tf, winpath.c_str()), 0);
  ASSERT_EQ(UL_writetiffdata(ctx, &tf, data.data(), static_cast<DWORD>(data.size())), 0);
  ASSERT_EQ(UL_resettiffheader(ctx, &info, &tf), 0);
  ASSERT_EQ(UL_closetiff(ctx, &tf), 0);
}

void WriteRowsPage(HULINFO ctx, const std::string& winpath, const std::vector<std::string>& rows, SHORT yres) {
  std::vector<BYTE> data;
  BYTE out[CE_MAXCODEDLINE + 16];
  // Each row must hold at least 1728 / 8 = 216 bytes, since its length is not checked before
  // coding. The coded rows are joined without padding between them.
  for (const auto& row : rows) {
    SHORT n = 0;
    ASSERT_EQ(CE_compress(ctx, reinterpret_cast<const BYTE*>(row.data()), 1728, out, &n), 0);
    data.insert(data.end(), out, out + n);
  }
  WriteCodedPage(ctx, winpath, std::move(data), static_cast<int>(rows.size()), yres);
}

}  // namespace cmtest
