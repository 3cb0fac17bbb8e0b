// The decoded-line reader: one page file open for decoded reading per
// process, read a line at a time at full width, half width or scaled.
#include <cstring>

#include "ce_window.h"
#include "ul_nothrow.h"

using namespace kovce;

namespace {

// Keeps one page file open in g_reader and hands out its lines in order. CE_initgetline must
// succeed before a line can be read; CE_getline, CE_softexpandscale and CE_softexpandshrink then
// describe the wanted output in a Target and pass it to nextLine. That takes the line from the raw
// strip or the coded window, and paint decodes coded ones. The three calls share one position in
// the page, so mixing them simply carries on from the last line read. Behind the page's end they
// succeed with white lines.
enum class EndRule { Normal, Scale, Shrink };

// rawLeft counts unread strip bytes and matters for raw pages only; coded pages keep their
// position in win. The line array holds a full-width row that is still to be cut, scaled or halved
// for the caller.
struct Reader {
  bool open = false;
  TIFFFILE tf{};
  int width = 0;
  int bpl = 0;
  int compression = 0;
  int linesLeft = 0;
  long rawLeft = 0;
  bool endOfPage = false;
  CodedWindow win;
  BYTE line[kMaxLineBytes] = {};
};

Reader g_reader;

void closeReader(HULINFO ctx) {
  if (g_reader.tf.file) UL_closetiff(ctx, &g_reader.tf);
  g_reader.open = false;
  g_reader.endOfPage = false;
}

// How a caller wants its line: decoded at full width into `out`, scaled by
// num/den into outBytes, or only passed over.
struct Target {
  BYTE* out;
  int outBytes;
  int num, den;
  bool skip;
};

// A 0 bit is white, so clearing the bytes is enough. A skipping target may carry a null out and is
// left alone.
void whiteLine(const Target& t) {
  if (!t.skip && t.outBytes > 0) std::memset(t.out, 0, static_cast<size_t>(t.outBytes));
}

void paint(const Target& t, const BYTE* data, size_t nbytes, size_t startBit) {
  if (t.skip) return;
  // Only an unscaled line of exactly bpl bytes goes to the plain decoder. At width 1728, 1/1 asks
  // for 216 bytes and qualifies, while 1/2 asks for 108 and is scaled.
  if (t.num == t.den && t.outBytes == g_reader.bpl)
    decodeLine(data, nbytes, startBit, g_reader.width, t.out);
  else
    decodeScaled(data, nbytes, startBit, g_reader.width, t.num, t.den, t.out, t.outBytes);
}

// The next line of the page into the target.
ULERROR nextLine(HULINFO ctx, const Target& t, EndRule rule) {
  Reader& r = g_reader;
  if (!r.open) return CEERR_SOFTWARE;
  if (r.endOfPage) {
    whiteLine(t);
    return 0;
  }
  if (r.compression == TIFF_CODE_RAW) {
    // Less than one full line left ends the page. With 216 bytes per line and 500 in the strip,
    // two lines are read and the last 68 bytes are not.
    if (r.rawLeft < r.bpl) {
      r.endOfPage = true;
      whiteLine(t);
      return 0;
    }
    // A skipped line is read as well, because the read is what moves the file on to the next line.
    ULERROR rc = UL_readtiffdata(ctx, &r.tf, r.line, static_cast<DWORD>(r.bpl));
    if (rc) return rc;
    r.rawLeft -= r.bpl;
    if (t.skip) return 0;
    if (t.num == t.den && t.outBytes == r.bpl) {
      // CE_getline may pass r.line itself as the target; the bytes are then already in place, and
      // memcpy must not be given overlapping buffers.
      if (t.out != r.line) std::memcpy(t.out, r.line, static_cast<size_t>(r.bpl));
    }
    else scaleRaw(r.line, r.width, t.num, t.den, t.out, t.outBytes);
    return 0;
  }
  CodedWindow::Step step;
  ULERROR rc = r.win.next(step);
  if (rc) return rc;
  if (step == CodedWindow::Step::End) {
    // A page whose last line is not followed by an EOL (no RTC) still has
    // that line: it is decoded before the page ends.
    r.endOfPage = true;
    if (r.win.tailHoldsCodes()) paint(t, r.win.data(), r.win.endByte, r.win.startBit);
    else whiteLine(t);
    return 0;
  }
  // Two EOLs at most 2 bytes apart can mean the end of the page. Shrink accepts that alone; the
  // other rules also want exactly 11 zeros in the closing EOL and the strip fully loaded, so that
  // close EOLs earlier in a long page still count as a line. Loaded is not the same as consumed: a
  // strip of up to 12288 bytes meets that condition from the first line on.
  bool rtc = rule == EndRule::Shrink
                 ? r.win.gap <= 2
                 : r.win.gap <= 2 && r.win.zeros == 11 && r.win.fileUsedUp();
  if (rtc) {
    if (rule == EndRule::Scale) UL_errdebug(ctx, "image file with normal exit");
    r.endOfPage = true;
    whiteLine(t);
    return 0;
  }
  paint(t, r.win.data(), r.win.endByte, r.win.startBit);
  return 0;
}

}  // namespace

static ULERROR CE_initgetline_body(HULINFO ctx, const char* name, TIFFINFO* info) {
  if (g_reader.open) closeReader(ctx);
  CE_open(ctx);
  Reader& r = g_reader;
  ULERROR rc = UL_readtiffIFD(ctx, &r.tf, info, name, 0);
  if (rc) return failed(ctx, "CE_initgetline", rc);
  // A strip of 5 bytes or less is reported as holding no image.
  if (info->stripbytes <= 5) {
    UL_closetiff(ctx, &r.tf);
    return failed(ctx, "CE_initgetline", CEERR_NOIMAGE);
  }
  // Lines are decoded into buffers of kMaxLineBytes: a page wider than
  // that is refused rather than written past them.
  r.bpl = lineBytes(info->width);
  if (r.bpl < 0) {
    UL_closetiff(ctx, &r.tf);
    return failed(ctx, "CE_initgetline", CEERR_IMAGEDATA);
  }
  r.width = info->width;
  r.compression = info->compression;
  r.linesLeft = info->length;
  r.rawLeft = info->stripbytes;
  r.endOfPage = false;
  if (r.compression == TIFF_CODE_MH) {
    r.win.start(ctx, &r.tf, info->stripbytes);
    // Loading the first window here lets a read error fail the opening instead of the first line.
    if ((rc = r.win.prime()) != 0) {
      UL_closetiff(ctx, &r.tf);
      return failed(ctx, "CE_initgetline", rc);
    }
  }
  // Set last, so that after a failed start the line calls return CEERR_SOFTWARE.
  r.open = true;
  return 0;
}

KOV_EXPORT ULERROR CE_initgetline(HULINFO ctx, const char* name, TIFFINFO* info) {
  return kovul::no_throw(ctx, "CE_initgetline",
                         [&]() { return CE_initgetline_body(ctx, name, info); });
}

static ULERROR CE_getline_body(HULINFO ctx, SHORT, BYTE* out, SHORT outlen, SHORT mode) {
  Reader& r = g_reader;
  if (!r.open) return failed(ctx, "CE_getline", CEERR_SOFTWARE);
  ULERROR rc;
  if (mode == 5) {
    rc = nextLine(ctx, Target{nullptr, 0, 1, 1, true}, EndRule::Normal);
  } else if (mode == 0 || mode == 1) {
    // A short buffer in mode 0 gets its line by way of r.line, so only outlen bytes reach out.
    if (mode == 0 && outlen <= r.bpl) {
      rc = nextLine(ctx, Target{r.line, r.bpl, 1, 1, false}, EndRule::Normal);
      if (!rc && outlen > 0) std::memcpy(out, r.line, static_cast<size_t>(outlen));
    } else {
      rc = nextLine(ctx, Target{out, r.bpl, 1, 1, false}, EndRule::Normal);
      if (!rc && outlen > r.bpl) std::memset(out + r.bpl, 0, static_cast<size_t>(outlen - r.bpl));
    }
  } else {
    rc = nextLine(ctx, Target{r.line, r.bpl, 1, 1, false}, EndRule::Normal);
    if (!rc) {
      // With bpl 216 the halved line has 108 bytes; an outlen of 120 gets those and 12 white
      // bytes, an outlen of 50 only the first 50.
      int half = r.bpl / 2;
      int n = outlen < half ? outlen : half;
      if (n > 0) shrinkLine(r.line, out, n, mode == 2 || mode == 256);
      if (outlen > half) std::memset(out + half, 0, static_cast<size_t>(outlen - half));
    }
  }
  if (rc) return failed(ctx, "CE_getline", rc);
  r.linesLeft--;
  return 0;
}

KOV_EXPORT ULERROR CE_getline(HULINFO ctx, SHORT handle, BYTE* out, SHORT outlen, SHORT mode) {
  return kovul::no_throw(ctx, "CE_getline",
                         [&]() { return CE_getline_body(ctx, handle, out, outlen, mode); });
}

// The denominator comes before the numerator here, the reverse of their order in Target.
KOV_EXPORT ULERROR CE_softexpandscale(HULINFO ctx, BYTE* out, SHORT denominator, SHORT numerator,
                                      SHORT skip) {
  Reader& r = g_reader;
  if (!r.open) return failed(ctx, "CE_softexpandscale", CEERR_SOFTWARE);
  if (denominator <= 0 || numerator <= 0) return failed(ctx, "CE_softexpandscale", ULERR_OPTION);
  // Rounded down to whole bytes: width 1728 at 1/2 gives 1728 / 16 = 108.
  int outBytes = static_cast<int>(static_cast<long>(numerator) * r.width / (8L * denominator));
  ULERROR rc = nextLine(ctx, Target{out, outBytes, numerator, denominator, skip != 0}, EndRule::Scale);
  if (rc) return failed(ctx, "CE_softexpandscale", rc);
  r.linesLeft--;
  return 0;
}

KOV_EXPORT ULERROR CE_softexpandshrink(HULINFO ctx, BYTE* out, SHORT skip) {
  Reader& r = g_reader;
  if (!r.open) return failed(ctx, "CE_softexpandshrink", CEERR_SOFTWARE);
  ULERROR rc;
  // A raw line is fetched at full width and then halved by shrinkLine; a coded one is decoded
  // straight to half size, width / 16 bytes.
  if (r.compression == TIFF_CODE_RAW) {
    rc = nextLine(ctx, Target{r.line, r.bpl, 1, 1, skip != 0}, EndRule::Shrink);
    if (!rc && !skip) shrinkLine(r.line, out, r.bpl / 2, false);
  } else {
    rc = nextLine(ctx, Target{out, r.width / 16, 1, 2, skip != 0}, EndRule::Shrink);
  }
  if (rc) return failed(ctx, "CE_softexpandshrink", rc);
  r.linesLeft--;
  return 0;
}

KOV_EXPORT ULERROR CE_closegetline(HULINFO ctx, SHORT) {
  closeReader(ctx);
  return 0;
}
