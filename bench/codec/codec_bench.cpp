// KOVCE's MH coder against libtiff's Group 3 1-D codec on the same pages.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "ce_core.h"
#include "page_samples.h"

namespace {

using Page = kovce::samples::Page;
using Bytes = std::vector<std::uint8_t>;

// Both pages are built on first use and kept; each benchmark calls this before its loop, so making
// the samples is not timed. 0 picks the text page, any other value the halftone.
const Page& pageOf(int which) {
  static const Page text = kovce::samples::textPage(1100);
  static const Page halftone = kovce::samples::halftonePage(1100);
  return which == 0 ? text : halftone;
}

// ---- ours: the functions CE_compress and CE_getline run ----
Bytes oursEncode(const Page& page) {
  // encodeLine is given no end of buffer, so the room must be there beforehand:
  // maxCodedBytes(1728) for each line, then 9 bytes for the closing kRtc. The last resize cuts the
  // result to the bytes used.
  Bytes out(page.size() * kovce::maxCodedBytes(1728) + 9);
  size_t n = 0;
  for (const auto& l : page) n += static_cast<size_t>(kovce::encodeLine(l.data(), 1728, out.data() + n));
  std::memcpy(out.data() + n, kovce::kRtc, 9);
  out.resize(n + 9);
  return out;
}

// Walks from one EOL to the next and decodes what lies between them into rows of 216 bytes (1728 /
// 8), so raw must hold lines * 216. Returns the number of rows decoded: 0 without a first EOL,
// fewer than lines when the EOLs run out.
size_t oursDecode(const Bytes& coded, std::vector<std::uint8_t>& raw, int lines) {
  size_t one = 0, resume = 0;
  int bit = 0;
  if (!kovce::findEol(coded.data(), 0, coded.size(), one, bit, resume)) return 0;
  size_t decoded = 0;
  for (int y = 0; y < lines; ++y) {
    // The line's data begins one bit after the position findEol left: byte 3, bit 2 gives 3 * 8 +
    // 2 + 1 = 27. It is worked out here because the next findEol overwrites one and bit.
    size_t start = one * 8 + static_cast<size_t>(bit) + 1, from = one;
    if (!kovce::findEol(coded.data(), from, coded.size(), one, bit, resume)) break;
    kovce::decodeLine(coded.data(), one, start, 1728, raw.data() + static_cast<size_t>(y) * 216);
    ++decoded;
  }
  return decoded;
}

// ---- libtiff on a memory file ----
struct MemFile {
  Bytes data;
  toff_t pos = 0;
};
tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  // The subtraction is signed because memSeek lets pos go past the end: 100 bytes with pos 120
  // give -20, which becomes a read of 0. With pos 90, a request for 20 is cut to 10.
  tsize_t avail = static_cast<tsize_t>(m->data.size()) - static_cast<tsize_t>(m->pos);
  if (n > avail) n = avail < 0 ? 0 : avail;
  std::memcpy(buf, m->data.data() + m->pos, static_cast<size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  // The buffer grows only when a write reaches past its end, so libtiff can go back and patch the
  // header without losing what follows.
  if (m->pos + static_cast<toff_t>(n) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(n));
  std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  if (whence == SEEK_SET) m->pos = off;
  else if (whence == SEEK_CUR) m->pos += off;
  else m->pos = m->data.size() + off;
  return m->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it reads through memRead.
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

MemFile tiffEncode(const Page& page) {
  MemFile m;
  m.data.reserve(page.size() * 120);
  TIFF* t = TIFFClientOpen("mem", "w", &m, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1728);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.size()));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  // Must follow the compression tag, because libtiff knows this field only once the Group 3 codec
  // is chosen. 0 means one-dimensional coding without fill bits before the EOLs.
  TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
  // One strip for the whole page lets tiffDecode fetch it all as strip 0.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.size()));
  for (size_t y = 0; y < page.size(); ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(page[y].data()), static_cast<uint32_t>(y), 0);
  // Closing writes out the pending strip and the directory, so m is complete only after this.
  TIFFClose(t);
  return m;
}

size_t tiffDecode(MemFile& m, std::vector<std::uint8_t>& raw) {
  // Encoding or an earlier decode leaves pos elsewhere, and libtiff reads the header from the
  // current position on open.
  m.pos = 0;
  TIFF* t = TIFFClientOpen("mem", "r", &m, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
  tsize_t n = TIFFReadEncodedStrip(t, 0, raw.data(), static_cast<tsize_t>(raw.size()));
  TIFFClose(t);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void quietTiff() {
  static bool done = false;
  if (!done) {
    TIFFSetWarningHandler(nullptr);
    done = true;
  }
}

void BM_EncodeOurs(benchmark::State& s) {
  const Page& p = pageOf(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(oursEncode(p));
  s.SetLabel(s.range(0) == 0 ? "text" : "halftone");
}
void BM_EncodeLibtiff(benchmark::State& s) {
  quietTiff();
  const Page& p = pageOf(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(tiffEncode(p));
  s.SetLabel(s.range(0) == 0 ? "text" : "halftone");
}
void BM_DecodeOurs(benchmark::State& s) {
  const Page& p = pageOf(static_cast<int>(s.range(0)));
  Bytes coded = oursEncode(p);
  std::vector<std::uint8_t> raw(p.size() * 216);
  for (auto _ : s) benchmark::DoNotOptimize(oursDecode(coded, raw, static_cast<int>(p.size())));
  s.SetLabel(s.range(0) == 0 ? "text" : "halftone");
}
void BM_DecodeLibtiff(benchmark::State& s) {
  quietTiff();
  const Page& p = pageOf(static_cast<int>(s.range(0)));
  MemFile m = tiffEncode(p);
  std::vector<std::uint8_t> raw(p.size() * 216);
  for (auto _ : s) benchmark::DoNotOptimize(tiffDecode(m, raw));
  s.SetLabel(s.range(0) == 0 ? "text" : "halftone");
}

// The best of several rounds, so that a busy machine hurts both sides alike.
template <class F>
double secondsPerPage(F&& f, int reps) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
    if (t < best) best = t;
  }
  return best;
}

// libtiff's time per page over ours, measured side by side; also checks
// that both decode the page to the same pixels.
void BM_Ratio(benchmark::State& s) {
  quietTiff();
  const Page& p = pageOf(static_cast<int>(s.range(0)));
  Bytes coded = oursEncode(p);
  MemFile m = tiffEncode(p);
  std::vector<std::uint8_t> a(p.size() * 216), b(p.size() * 216);
  oursDecode(coded, a, static_cast<int>(p.size()));
  tiffDecode(m, b);
  // An error set before the loop keeps it from running, so both ratios stay 0 for a page on which
  // the decoders differ.
  if (a != b) s.SkipWithError("the two decoders disagree");
  double enc = 0, dec = 0;
  for (auto _ : s) {
    double ours = secondsPerPage([&] { benchmark::DoNotOptimize(oursEncode(p)); }, 10);
    double theirs = secondsPerPage([&] { benchmark::DoNotOptimize(tiffEncode(p)); }, 10);
    enc = theirs / ours;
    ours = secondsPerPage([&] { oursDecode(coded, a, static_cast<int>(p.size())); }, 10);
    theirs = secondsPerPage([&] { tiffDecode(m, b); }, 10);
    dec = theirs / ours;
  }
  s.counters["encode_libtiff_over_ours"] = enc;
  s.counters["decode_libtiff_over_ours"] = dec;
  s.counters["coded_bytes_ours"] = static_cast<double>(coded.size());
  s.SetLabel(s.range(0) == 0 ? "text" : "halftone");
}

}  // namespace

BENCHMARK(BM_EncodeOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_EncodeLibtiff)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeOurs)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeLibtiff)->Arg(0)->Arg(1);
// Each pass already makes 4 * 5 * 10 = 200 timed calls, so three are asked for; the counters keep
// the last pass's ratios.
BENCHMARK(BM_Ratio)->Arg(0)->Arg(1)->Iterations(3);
