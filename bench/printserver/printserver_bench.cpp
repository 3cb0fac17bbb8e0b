// The fax print server's conversion against netpbm: 10 Letter pages from the
// print stream into page files (DAE_Convert, with its progress box) and the
// same pages through pbmtog3, each the best of a few rounds so a busy
// machine hurts both sides alike.
#include "kovtestfix.h"
#include "pmon.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

// The width must be a multiple of 8, since a row is packed into kWidth / 8 = 216 bytes with no
// spare bits.
constexpr int kPages = 10, kWidth = 1728, kHeight = 1100;

// Page n: upright and lying bars like lines of text, and a band of dither.
std::string pbm_page(int n) {
  // P4 is the raw PBM format: a text header, then rows of packed bits where 1 is black.
  std::string out = "P4\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
  std::string row(kWidth / 8, '\0');
  for (int y = 0; y < kHeight; ++y) {
    std::fill(row.begin(), row.end(), '\0');
    // Bands of 12 rows alternate between text and blank: row 120 gives 10, which is even and has
    // bars, and row 132 gives 11, which is blank.
    const bool text = y > 100 && y < 900 && (y / 12) % 2 == 0;
    for (int x = 0; x < kWidth; ++x) {
      bool black = false;
      // Eleven of every 29 pixels are black, shifted by 7 for each page and 13 for each text line,
      // so pages and lines differ.
      if (text) black = x > 150 && x < 1550 && ((x + 7 * n + (y / 24) * 13) % 29) < 11;
      // One pixel in four is black, which gives a run-length coder very short runs.
      if (y >= 950 && y < 1050) black = ((x ^ y) & 3) == 0;
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (black) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    out += row;
  }
  return out;
}

// Gives the shortest of three rounds; the start value is larger than any real time.
double seconds_of(const std::function<void()>& f) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_Ratio(benchmark::State& s) {
  kovtest::TempRoot root("pmonbench");
  root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nPATH=C:\\ORMENTEL\r\n");
  for (const char* f : {"c/ORMENTEL/DATA/x", "c/ORMENTEL/PROGRAM/x", "c/ORMENTEL/TEMP/x", "c/ORMENTEL/SPOOL/x"})
    root.write(f, "");
  std::string all;
  for (int n = 0; n < kPages; ++n) {
    std::string page = pbm_page(n);
    root.write("work/p" + std::to_string(n) + ".pbm", page);
    // Raw PBM images may follow one another in one file, so the joined pages make one ten-page
    // input for the driver.
    all += page;
  }
  root.write("work/all.pbm", all);
  // The ten pages as one tall image: pbmtog3's coding with one program start.
  std::string tall = "P4\n" + std::to_string(kWidth) + " " + std::to_string(kHeight * kPages) + "\n";
  for (int n = 0; n < kPages; ++n) {
    std::string page = pbm_page(n);
    // The last 216 * 1100 = 237600 bytes of a page are its pixels, so this drops the header and
    // leaves rows that join into one image.
    tall += page.substr(page.size() - static_cast<size_t>(kWidth / 8 * kHeight));
  }
  root.write("work/tall.pbm", tall);
  const std::string work = root.host("work"), drv = std::string(std::getenv("KOV_BIN_DIR") ? std::getenv("KOV_BIN_DIR") : ".") + "/kovfaxdrv";
  const std::string spool = root.host("c/ORMENTEL/SPOOL/S0000001.SPL");
  // The driver writes the stream before any timing starts. A missing program also gives a non-zero
  // status and ends here.
  if (std::system(("\"" + drv + "\" " + work + "/all.pbm > " + spool).c_str()) != 0) {
    s.SkipWithError("kovfaxdrv did not write the stream (set KOV_BIN_DIR)");
    return;
  }
  if (std::system("command -v pbmtog3 >/dev/null 2>&1") != 0) {
    s.SkipWithError("pbmtog3 not installed");
    return;
  }
  HULINFO ctx = 0;
  UL_open(&ctx);
  UL_setenvpath(ctx);
  HMODULE lang = LoadLibrary("KOVLANG.DLL"), dlg = LoadLibrary("KOVDLG.DLL");
  DWORD inst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &inst);
  double ours = 0, theirs = 0, one_start = 0;
  SHORT pages = 0;
  const std::string netpbm = "cd " + work + " && for n in 0 1 2 3 4 5 6 7 8 9; do pbmtog3 p$n.pbm > p$n.g3 || exit 1; done";
  const std::string once = "cd " + work + " && pbmtog3 tall.pbm > tall.g3";
  for (auto _ : s) {
    ours = seconds_of([&] {
      DAE_Convert(ctx, "C:\\ORMENTEL\\SPOOL\\S0000001.SPL", "C:\\ORMENTEL\\TEMP\\W0000001", &pages);
    });
    // This time includes a shell and ten starts of pbmtog3, while our side starts no process. The
    // tall image below cuts that to one start.
    theirs = seconds_of([&] {
      if (std::system(netpbm.c_str()) != 0) s.SkipWithError("pbmtog3 failed");
    });
    one_start = seconds_of([&] {
      if (std::system(once.c_str()) != 0) s.SkipWithError("pbmtog3 failed");
    });
  }
  // A conversion that stopped early would look fast, so a wrong page count is reported as an
  // error.
  if (pages != kPages) s.SkipWithError("the converter did not write 10 pages");
  s.counters["ours_s"] = ours;
  s.counters["pbmtog3_s"] = theirs;
  s.counters["pbmtog3_tall_s"] = one_start;
  // Here ours is on top, so a value below 1 means our side was faster.
  s.counters["ours_over_pbmtog3"] = theirs > 0 ? ours / theirs : 0;
  s.counters["ours_over_pbmtog3_tall"] = one_start > 0 ? ours / one_start : 0;
  UL_close(ctx);
  if (dlg) FreeLibrary(dlg);
  if (lang) FreeLibrary(lang);
}

}  // namespace

BENCHMARK(BM_Ratio)->Iterations(1)->Unit(benchmark::kMillisecond);
