// Line coding and page compression: CE_compress and its batch forms, the
// whole-file encoder CE_compressfile, the codec's shared tables (CE_open).
#include <cstring>
#include <vector>

#include "ce_internal.h"
#include "ul_nothrow.h"

namespace kovce {
int g_traceLevel = 0;
}

using namespace kovce;

namespace {
bool g_open = false;
}

KOV_EXPORT ULERROR CE_open(HULINFO ctx) {
  if (g_open) return 0;
  SHORT level = 0;
  if (ctx && UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level) == 0) g_traceLevel = level;
  tables();
  decodeTables();
  g_open = true;
  return 0;
}

KOV_EXPORT ULERROR CE_close(HULINFO) {
  g_open = false;
  return 0;
}

// Kept for its callers: coded bytes are not dumped to the trace.
KOV_EXPORT ULERROR CE_debug(HULINFO, const BYTE*, SHORT) { return 0; }

KOV_EXPORT const BYTE* CE_rtc(void) { return kRtc; }
KOV_EXPORT const BYTE* CE_blankline(void) { return kBlankLine; }

KOV_EXPORT ULERROR CE_compress(HULINFO, const BYTE* raw, SHORT width, BYTE* out, SHORT* length) {
  *length = static_cast<SHORT>(encodeLine(raw, width, out));
  return 0;
}

KOV_EXPORT ULERROR CE_compressband(HULINFO, const BYTE* raw, SHORT width, SHORT lines, BYTE* out,
                                   SHORT* total) {
  int sum = 0;
  const int bpl = width > 0 ? width / 8 : 0;
  for (int i = 0; i < lines; ++i) sum += encodeLine(raw + i * bpl, width, out + sum);
  *total = static_cast<SHORT>(sum);
  return 0;
}

KOV_EXPORT ULERROR CE_compressbuffer(HULINFO, const BYTE* raw, SHORT bytesperline, SHORT stride,
                                     SHORT lines, BYTE* out, SHORT* total) {
  *total = 0;
  if (bytesperline < 0 || stride < 0) return ULERR_OPTION;
  // Rows are coded where they lie; a row shorter than the bytes coded per
  // line is first copied into a white work line of that length, so that no
  // stride or line length can make the coder read or write out of bounds.
  std::vector<BYTE> work;
  if (bytesperline > stride) work.assign(static_cast<size_t>(bytesperline), 0);
  int sum = 0;
  for (int i = 0; i < lines; ++i) {
    const BYTE* row = raw + static_cast<std::ptrdiff_t>(i) * stride;
    if (!work.empty()) {
      if (stride > 0) std::memcpy(work.data(), row, static_cast<size_t>(stride));
      row = work.data();
    }
    sum += encodeLine(row, 8 * bytesperline, out + sum);
  }
  *total = static_cast<SHORT>(sum);
  return 0;
}

static ULERROR CE_compressfile_body(HULINFO ctx, const char* rawfile, const char* codedfile) {
  TIFFFILE in{}, out{};
  TIFFINFO info{};
  auto run = [&]() -> ULERROR {
    ULERROR rc = UL_readtiffIFD(ctx, &in, &info, rawfile, 0);
    if (rc) return rc;
    // The raw line is read from the file's own width: a page too wide for
    // the line buffers, or one that is not uncompressed, is refused.
    int bpl = lineBytes(info.width);
    if (bpl < 0 || info.compression != TIFF_CODE_RAW || info.length < 0) return ULERR_NOTTIFF;
    std::vector<BYTE> raw(static_cast<size_t>(kMaxLineBytes));
    std::vector<BYTE> coded(static_cast<size_t>(maxCodedBytes(bpl * 8)));
    TIFFINFO oinfo = info;
    oinfo.compression = TIFF_CODE_MH;
    if ((rc = UL_addnormalIFD(ctx, &oinfo, &out, codedfile)) != 0) return rc;
    long sum = 0;
    for (int i = 0; i < info.length; ++i) {
      if ((rc = UL_readtiffdata(ctx, &in, raw.data(), static_cast<DWORD>(bpl))) != 0) return rc;
      int n = encodeLine(raw.data(), info.width, coded.data());
      if ((rc = UL_writetiffdata(ctx, &out, coded.data(), static_cast<DWORD>(n))) != 0) return rc;
      sum += n;
    }
    static const BYTE kTrailer[12] = {0x00, 0x80, 0x00, 0x80, 0x00, 0x80,
                                      0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
    if ((rc = UL_writetiffdata(ctx, &out, kTrailer, sizeof(kTrailer))) != 0) return rc;
    oinfo.stripbytes = static_cast<LONG>(sum + 12);
    if ((rc = UL_resettiffheader(ctx, &oinfo, &out)) != 0) return rc;
    UL_closetiff(ctx, &out);
    UL_closetiff(ctx, &in);
    return 0;
  };
  ULERROR rc = run();
  if (rc) {
    UL_closetiff(ctx, &out);
    UL_closetiff(ctx, &in);
    return failed(ctx, "CE_compressfile", rc);
  }
  return 0;
}

KOV_EXPORT ULERROR CE_compressfile(HULINFO ctx, const char* rawfile, const char* codedfile) {
  return kovul::no_throw(ctx, "CE_compressfile",
                         [&]() { return CE_compressfile_body(ctx, rawfile, codedfile); });
}
