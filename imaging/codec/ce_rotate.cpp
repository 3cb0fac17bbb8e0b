// The half turn of a page file (CE_rotate) and the expansion of a coded
// page into uncompressed lines (CE_expandfile).
#include <cstring>
#include <vector>

#include "ce_window.h"
#include "ul_nothrow.h"

using namespace kovce;

namespace {

// Decodes page 1 of an open coded page into length raw lines of bpl bytes
// each, calling emit(line) per line. Two EOLs less than 2 bytes apart give
// a white line; lines past the data are white.
template <class Emit>
ULERROR expandLines(HULINFO ctx, TIFFFILE* tf, const TIFFINFO& info, int bpl, Emit&& emit) {
  CodedWindow win;
  win.start(ctx, tf, info.stripbytes);
  std::vector<BYTE> line(static_cast<size_t>(bpl));
  bool ended = false;
  // emit runs exactly info.length times unless an error stops it, however many lines the data
  // holds. Callers rely on this for the size of their output.
  for (int i = 0; i < info.length; ++i) {
    // Cleared on each pass, so that a line without codes comes out white and not as a repeat of
    // the one before.
    std::memset(line.data(), 0, line.size());
    if (!ended) {
      CodedWindow::Step step;
      ULERROR rc = win.next(step);
      if (rc) return rc;
      if (step == CodedWindow::Step::End) {
        // From here on the window is not asked again, and the remaining lines stay white.
        ended = true;
        if (win.tailHoldsCodes())
          decodeLine(win.data(), win.endByte, win.startBit, info.width, line.data());
      } else if (win.gap >= 2) {
        decodeLine(win.data(), win.endByte, win.startBit, info.width, line.data());
      }
    }
    ULERROR rc = emit(line.data());
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

static ULERROR CE_expandfile_body(HULINFO ctx, const char* codedfile, const char* rawfile) {
  // Declared outside run, so that the closing calls behind it reach both files whichever step
  // returned early.
  TIFFFILE in{}, out{};
  TIFFINFO info{};
  auto run = [&]() -> ULERROR {
    ULERROR rc = UL_readtiffIFD(ctx, &in, &info, codedfile, 0);
    if (rc) return rc;
    int bpl = lineBytes(info.width);
    if (bpl < 0 || info.length < 0 || info.compression != TIFF_CODE_MH) return CEERR_IMAGEDATA;
    TIFFINFO oinfo = info;
    oinfo.compression = TIFF_CODE_RAW;
    // The raw size is known before any line is decoded: 216 bytes by 2200 lines make 475200.
    oinfo.stripbytes = static_cast<LONG>(bpl) * info.length;
    if ((rc = UL_addnormalIFD(ctx, &oinfo, &out, rawfile)) != 0) return rc;
    rc = expandLines(ctx, &in, info, bpl, [&](const BYTE* line) {
      return UL_writetiffdata(ctx, &out, line, static_cast<DWORD>(bpl));
    });
    if (rc) return rc;
    if ((rc = UL_resettiffheader(ctx, &oinfo, &out)) != 0) return rc;
    UL_closetiff(ctx, &in);
    return 0;
  };
  ULERROR rc = run();
  UL_closetiff(ctx, &out);
  UL_closetiff(ctx, &in);
  return failed(ctx, "CE_expandfile", rc);
}

KOV_EXPORT ULERROR CE_expandfile(HULINFO ctx, const char* codedfile, const char* rawfile) {
  return kovul::no_throw(ctx, "CE_expandfile",
                         [&]() { return CE_expandfile_body(ctx, codedfile, rawfile); });
}

static ULERROR CE_rotate_body(HULINFO ctx, const char* infile, const char* outfile, SHORT code, SHORT compression) {
  // The half turn, code 2, is the only rotation accepted.
  if (code != 2) return failed(ctx, "CE_rotate", ULERR_OPTION);
  UL_showhourglass(ctx, -1);
  TIFFFILE in{}, out{};
  TIFFINFO info{};
  auto run = [&]() -> ULERROR {
    ULERROR rc = UL_readtiffIFD(ctx, &in, &info, infile, 0);
    if (rc) return rc;
    int bpl = lineBytes(info.width);
    if (bpl < 0 || info.length < 0) return CEERR_IMAGEDATA;
    // The page is expanded into memory, so that its lines can be taken from
    // the last to the first.
    const size_t rawBytes = static_cast<size_t>(bpl) * static_cast<size_t>(info.length);
    // Filled with 0, which is white, for lines the input does not supply.
    std::vector<BYTE> raw(rawBytes, 0);
    if (info.compression == TIFF_CODE_RAW) {
      // The raw data is taken from the end of the strip, as many whole
      // lines as it holds; missing lines stay white.
      long have = info.stripbytes;
      if (have < 0) have = 0;
      // For ten lines of 216 bytes rawBytes is 2160. A strip of 2200 bytes gives take 2160 and
      // skip 40, so the surplus at its start is passed over.
      size_t take = static_cast<size_t>(have) < rawBytes ? static_cast<size_t>(have) : rawBytes;
      size_t skip = static_cast<size_t>(have) - take;
      if (skip && (rc = UL_seektiffdata(ctx, &in, static_cast<LONG>(skip))) != 0) return rc;
      // A short strip is placed at the end of the page. With 1728 of 2160 bytes the data starts at
      // offset 432, leaving the top two lines white; after the turn they are at the bottom.
      if (take && (rc = UL_readtiffdata(ctx, &in, raw.data() + (rawBytes - take),
                                        static_cast<DWORD>(take))) != 0)
        return rc;
    } else {
      size_t row = 0;
      rc = expandLines(ctx, &in, info, bpl, [&](const BYTE* line) -> ULERROR {
        // Stays inside raw because expandLines delivers no more than info.length lines.
        std::memcpy(raw.data() + row * static_cast<size_t>(bpl), line, static_cast<size_t>(bpl));
        ++row;
        return 0;
      });
      if (rc) return rc;
    }
    // The whole page is in memory now, so the input is finished with before the output is created.
    UL_closetiff(ctx, &in);
    TIFFINFO oinfo = info;
    // Only 1 asks for raw output; other values give a coded page, whatever the input was.
    oinfo.compression = compression == 1 ? TIFF_CODE_RAW : TIFF_CODE_MH;
    if ((rc = UL_addnormalIFD(ctx, &oinfo, &out, outfile)) != 0) return rc;
    std::vector<BYTE> line(static_cast<size_t>(bpl));
    std::vector<BYTE> coded(static_cast<size_t>(maxCodedBytes(bpl * 8)));
    long sum = 0;
    // Taking the lines from last to first and mirroring each one makes the half turn. With ten
    // lines of 216 bytes, i = 1 reads at offset 1944 and i = 10 at offset 0.
    for (int i = 1; i <= info.length; ++i) {
      mirrorLine(raw.data() + rawBytes - static_cast<size_t>(i) * bpl, line.data(), bpl);
      if (oinfo.compression == TIFF_CODE_RAW) {
        rc = UL_writetiffdata(ctx, &out, line.data(), static_cast<DWORD>(bpl));
        sum += bpl;
      } else {
        int n = encodeLine(line.data(), info.width, coded.data());
        rc = UL_writetiffdata(ctx, &out, coded.data(), static_cast<DWORD>(n));
        sum += n;
      }
      if (rc) return rc;
    }
    if (oinfo.compression == TIFF_CODE_MH) {
      if ((rc = UL_writetiffdata(ctx, &out, kRtc, sizeof(kRtc))) != 0) return rc;
      // The coded size is known only after the last line, and it must include the closing RTC. The
      // header is therefore written again below with the final count.
      oinfo.stripbytes = static_cast<LONG>(sum + 9);
    } else {
      oinfo.stripbytes = static_cast<LONG>(sum);
    }
    return UL_resettiffheader(ctx, &oinfo, &out);
  };
  ULERROR rc = run();
  UL_closetiff(ctx, &out);
  UL_closetiff(ctx, &in);
  // Undoes the -1 above. run hands its errors back as a code, so a page that failed that way gets
  // here too.
  UL_showhourglass(ctx, 1);
  return failed(ctx, "CE_rotate", rc);
}

// The body allocates the whole page and can throw when memory runs out, hence the wrapper around
// it.
KOV_EXPORT ULERROR CE_rotate(HULINFO ctx, const char* infile, const char* outfile, SHORT code, SHORT compression) {
  return kovul::no_throw(ctx, "CE_rotate",
                         [&]() { return CE_rotate_body(ctx, infile, outfile, code, compression); });
}
