// Paperlark's converter against netpbm and libtiff on the same pages, in the
// same run: text pages to LKF against pbmtext | pbmtog3, and a TIFF page to
// LKF against tiffcp -c g3. Each reports both page rates and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lk_readers.h"

namespace {

using Clock = std::chrono::steady_clock;

// mkdtemp rewrites the X's in place, so the template is a writable array. The directory is made
// once and shared by the files of both benchmarks; if that fails, /tmp itself is used.
const std::string& Dir() {
  static const std::string d = [] {
    char tmpl[] = "/tmp/paperlark-bench-XXXXXX";
    const char* p = mkdtemp(tmpl);
    return std::string(p ? p : "/tmp");
  }();
  return d;
}

// Ten pages of 60 lines of text.
std::string TextFile() {
  std::string name = Dir() + "/pages.txt";
  std::ofstream f(name);
  for (int i = 0; i < 600; ++i)
    f << "Line " << i << ": the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJ\r\n";
  return name;
}

std::string TiffFile() {
  std::string pbm = Dir() + "/page.pbm", tif = Dir() + "/page.tif";
  // The shell reports only the last command of a pipe, here head, so a missing pbmtext shows up
  // when pamtotiff fails on the empty file. An empty name tells the caller that no page was made.
  std::string cmd = "pbmtext -builtin fixed < " + TextFile() + " 2>/dev/null | head -c 2000000 > " + pbm +
                    " && pamtotiff -none " + pbm + " > " + tif + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0 ? tif : std::string();
}

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Ours and theirs alternate within each pass, so a lasting change in machine load touches both.
// pages is what one call converts: 5 passes of 10 pages in 2 s make 25 pages a second, and a ratio
// above 1 means ours is faster.
template <class Ours, class Theirs>
void Compare(benchmark::State& state, int pages, Ours ours, Theirs theirs) {
  double tOurs = 0, tTheirs = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    benchmark::DoNotOptimize(ours());
    tOurs += Seconds(a);
    auto b = Clock::now();
    benchmark::DoNotOptimize(theirs());
    tTheirs += Seconds(b);
  }
  double n = static_cast<double>(state.iterations()) * pages;
  state.counters["ours_pages_per_s"] = n / tOurs;
  state.counters["tool_pages_per_s"] = n / tTheirs;
  state.counters["ratio"] = tTheirs / tOurs;
}

void BM_TextToLkf(benchmark::State& state) {
  static const std::string txt = TextFile();
  std::string out = Dir() + "/text.lkf";
  Compare(
      state, 10,
      [&] {
        lark::ConverterRec* rec = nullptr;
        lark::CreateTextConverter(rec);
        // The 600 lines of TextFile at 60 a page give the 10 pages passed to Compare; these
        // numbers must change together or the page rates go wrong.
        lark::SetTextLinesPerPage(*rec, 60);
        lark::LoadFaxFont(*rec, "", 48, false);
        int r = lark::ConvertToLkf(*rec, txt, out);
        lark::FreeTextConverter(rec);
        return r;
      },
      [&] { return std::system(("pbmtext < " + txt + " 2>/dev/null | pbmtog3 > /dev/null 2>&1").c_str()); });
}
BENCHMARK(BM_TextToLkf)->Unit(benchmark::kMillisecond);

void BM_TiffToLkf(benchmark::State& state) {
  // Static, so the netpbm pipeline runs once even when the framework calls this function again to
  // settle its iteration count.
  static const std::string tif = TiffFile();
  if (tif.empty()) {
    state.SkipWithError("netpbm tools missing");
    return;
  }
  std::string out = Dir() + "/tiff.lkf", g3 = Dir() + "/g3.tif";
  Compare(
      state, 1,
      [&] {
        lark::ConverterRec* rec = nullptr;
        lark::CreateTiffConverter(rec);
        int r = lark::ConvertToLkf(*rec, tif, out);
        lark::FreeTiffConverter(rec);
        return r;
      },
      [&] { return std::system(("tiffcp -c g3 " + tif + " " + g3 + " 2>/dev/null").c_str()); });
}
BENCHMARK(BM_TiffToLkf)->Unit(benchmark::kMillisecond);

}  // namespace
