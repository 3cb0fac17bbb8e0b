// The coded-line reader of the fax senders (CE_clineopen/read/close): cuts a
// page strip into coded lines at the EOLs. And CE_recvdecodeline, the check
// of one received coded line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ce_internal.h"
#include "ul_nothrow.h"

using namespace kovce;

namespace {

constexpr int kReadBuf = 4096;
constexpr int kLineMax = 2047;

// Layout of the work area: line buffer, read buffer, page record, file record.
constexpr size_t kOffRead = CE_CLINEBUF;
constexpr size_t kOffInfo = kOffRead + kReadBuf;
constexpr size_t kOffFile = (kOffInfo + sizeof(TIFFINFO) + 7) & ~size_t(7);
constexpr size_t kWorkSize = kOffFile + sizeof(TIFFFILE);

void release(HULINFO ctx, CLINEINFO* ci) {
  if (ci->file) UL_closetiff(ctx, ci->file);
  if (ci->work) UL_free(ci->work);
  ci->work = 0;
  ci->file = nullptr;
  ci->page = nullptr;
  ci->readbuf = nullptr;
  ci->linebuf = nullptr;
}

// True when the line buffer holds coded bits behind the last EOL's 1 bit.
bool holdsCodes(const CLINEINFO* ci) {
  if (ci->linelen < 1) return false;
  if (ci->linebuf[0] >> (ci->eolbit + 1)) return true;
  for (int i = 1; i < ci->linelen; ++i)
    if (ci->linebuf[i]) return true;
  return false;
}

// Takes bytes until an EOL is found. found = false when the data ran out.
ULERROR takeLine(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, bool& found) {
  const ByteTables& bt = tables();
  found = false;
  for (;;) {
    if (ci->readpos >= ci->readcount) {
      if (ci->bytesleft <= 0) {
        ci->endflag = 1;
        return 0;
      }
      int n = ci->bytesleft < ci->chunk ? static_cast<int>(ci->bytesleft) : ci->chunk;
      ULERROR rc = UL_readtiffdata(ctx, ci->file, ci->readbuf, static_cast<DWORD>(n));
      if (rc) return rc;
      if (ci->reverse)
        for (int i = 0; i < n; ++i) ci->readbuf[i] = bt.reverse[ci->readbuf[i]];
      ci->bytesleft -= n;
      ci->readpos = 0;
      ci->readcount = static_cast<SHORT>(n);
    }
    BYTE c = ci->readbuf[ci->readpos++];
    if (ci->linelen >= kLineMax) {
      // A line that long is no fax line: what was gathered is dropped and
      // the search starts afresh behind this byte.
      UL_errdebugint(ctx, "outbandlen=", ci->linelen);
      ci->linebuf[0] = 0x00;
      ci->linelen = 1;
      ci->eolbit = 7;
      ci->searchfrom = 1;
      continue;
    }
    ci->linebuf[ci->linelen++] = c;
    ci->thisline++;
    size_t oneByte = 0, resume = 0;
    int oneBit = 0;
    if (findEol(ci->linebuf, static_cast<size_t>(ci->searchfrom), static_cast<size_t>(ci->linelen),
                oneByte, oneBit, resume)) {
      int n = static_cast<int>(oneByte);  // bytes before the one holding the EOL's 1
      if (out) {
        std::memcpy(out, ci->linebuf, static_cast<size_t>(n));
        out[n] = 0x00;
      }
      *length = static_cast<SHORT>(n + 1);
      ci->linebuf[0] = ci->linebuf[oneByte];
      ci->linelen = 1;
      ci->eolbit = static_cast<SHORT>(oneBit);
      ci->searchfrom = 1;
      ci->thisline = 0;
      ci->lines++;
      found = true;
      return 0;
    }
    ci->searchfrom = static_cast<SHORT>(resume < 1 ? 1 : resume);
  }
}

}  // namespace

// Opens the image of the file with the given number (0 the first).
static ULERROR clineopen_image(HULINFO ctx, CLINEINFO* ci, const char* name, int image) {
  std::memset(ci, 0, sizeof(*ci));
  void* p = nullptr;
  ULERROR rc = UL_malloc(&ci->work, static_cast<DWORD>(kWorkSize), &p);
  if (rc) {
    ci->work = 0;
    return failed(ctx, "CE_clineopen", rc);
  }
  BYTE* w = static_cast<BYTE*>(p);
  ci->linebuf = w;
  ci->readbuf = w + kOffRead;
  ci->page = reinterpret_cast<TIFFINFO*>(w + kOffInfo);
  TIFFFILE* tf = reinterpret_cast<TIFFFILE*>(w + kOffFile);
  rc = UL_readtiffIFD(ctx, tf, ci->page, name, static_cast<WORD>(image << 8));
  if (rc) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", rc);
  }
  ci->file = tf;
  ci->reverse = tf->fillorder == 1 ? 1 : 0;
  ci->bytesleft = ci->page->stripbytes - CE_RTCSIZE;
  ci->chunk = kReadBuf;
  ci->linebuf[0] = 0x00;
  ci->linelen = 1;
  ci->eolbit = 7;
  ci->searchfrom = 1;
  if (ci->bytesleft <= 0) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", CEERR_NOSTRIP);
  }
  // Everything before the byte that holds the first EOL's 1 is dropped.
  BYTE scratch[CE_CLINEBUF];
  SHORT len = 0;
  bool found = false;
  rc = takeLine(ctx, ci, scratch, &len, found);
  if (!rc && !found) rc = CEERR_NOEOL;
  if (rc) {
    release(ctx, ci);
    return failed(ctx, "CE_clineopen", rc);
  }
  ci->lines = 0;
  return 0;
}

KOV_EXPORT ULERROR CE_clineopen(HULINFO ctx, CLINEINFO* ci, const char* name) {
  return kovul::no_throw(ctx, "CE_clineopen",
                         [&]() { return clineopen_image(ctx, ci, name, 0); });
}

static ULERROR CE_clineread_body(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, SHORT* end) {
  *length = 0;
  *end = 0;
  if (!ci->work) return failed(ctx, "CE_clineread", CEERR_SOFTWARE);
  if (!ci->endflag) {
    bool found = false;
    ULERROR rc = takeLine(ctx, ci, out, length, found);
    if (rc) return failed(ctx, "CE_clineread", rc);
    if (found) return 0;
  }
  // The page's last coded line ends only at the RTC, which is not read:
  // it is returned once, like every other line, before the end.
  if (!ci->tailsent) {
    ci->tailsent = 1;
    if (holdsCodes(ci)) {
      std::memcpy(out, ci->linebuf, static_cast<size_t>(ci->linelen));
      out[ci->linelen] = 0x00;
      *length = static_cast<SHORT>(ci->linelen + 1);
      ci->lines++;
      ci->linelen = 1;
      return 0;
    }
  }
  UL_errdebug(ctx, "eof");
  std::memcpy(out, kRtc, sizeof(kRtc));
  *end = 1;
  return 0;
}

KOV_EXPORT ULERROR CE_clineread(HULINFO ctx, CLINEINFO* ci, BYTE* out, SHORT* length, SHORT* end) {
  return kovul::no_throw(ctx, "CE_clineread",
                         [&]() { return CE_clineread_body(ctx, ci, out, length, end); });
}

KOV_EXPORT ULERROR CE_clineclose(HULINFO ctx, CLINEINFO* ci) {
  if (ci->work) release(ctx, ci);
  ci->work = 0;
  ci->file = nullptr;
  return 0;
}

namespace {

// The mode byte of UL_readtiffIFD holds the image number.
constexpr int kMaxImages = 256;

// The images of a file that are pages (reduced copies are not), by their
// numbers in the file. Reading stops at an image that cannot be read,
// whose error comes back with the pages found before it.
ULERROR pageImages(HULINFO ctx, const char* name, std::vector<int>* images) {
  images->clear();
  std::vector<LONG> seen;
  for (int k = 0; k < kMaxImages; ++k) {
    TIFFFILE tf{};
    TIFFINFO ti{};
    ULERROR rc = UL_readtiffIFD(ctx, &tf, &ti, name, static_cast<WORD>(k << 8));
    UL_closetiff(ctx, &tf);
    if (rc) return rc;
    // Asked past the last image, the reader gives the first again; an
    // image met before ends a chain that loops.
    if (std::find(seen.begin(), seen.end(), tf.ifdoffset) != seen.end()) break;
    seen.push_back(tf.ifdoffset);
    if (!(tf.subfiletype & 1)) images->push_back(k);
  }
  return 0;
}

// Decodes every coded line of one image as the fax senders cut it. Lines
// that hold no code (the EOLs of a page end) are passed over; a page whose
// lines do not come to its width (another bit order, two-dimensional or
// damaged coding) is refused. A stray bad line, which a far end copes
// with, is let through. A page of another width than the line's is refused
// as a page of a form this system does not send: the senders announce the
// line's 1728 pixels to every far end and send the lines as they stand, so
// such a page would only fail at the far end.
ULERROR decodeImage(HULINFO ctx, const char* name, int image) {
  // First the whole strip, the RTC the senders do not read included: a file
  // that ends before its data does gives the read error.
  TIFFFILE tf{};
  TIFFINFO ti{};
  ULERROR rc = UL_readtiffIFD(ctx, &tf, &ti, name, static_cast<WORD>(image << 8));
  std::vector<BYTE> buf(4096);
  for (LONG left = rc ? 0 : ti.stripbytes; !rc && left > 0;) {
    const DWORD n = static_cast<DWORD>(left < 4096 ? left : 4096);
    rc = UL_readtiffdata(ctx, &tf, buf.data(), n);
    left -= static_cast<LONG>(n);
  }
  UL_closetiff(ctx, &tf);
  if (rc) return rc;
  CLINEINFO ci;
  rc = clineopen_image(ctx, &ci, name, image);
  if (rc) return rc;
  if (ci.page->compression != TIFF_CODE_MH) {
    CE_clineclose(ctx, &ci);
    return CEERR_IMAGEDATA;
  }
  if (ci.page->width != CE_FAXWIDTH) {
    UL_errdebugint(ctx, "page width = ", ci.page->width);
    CE_clineclose(ctx, &ci);
    return ULERR_NOTTIFF;
  }
  std::vector<BYTE> line(CE_CLINEBUF + 8);
  long good = 0, bad = 0;
  for (;;) {
    const size_t start = static_cast<size_t>(ci.eolbit) + 1;
    SHORT length = 0, end = 0;
    rc = CE_clineread(ctx, &ci, line.data(), &length, &end);
    if (rc || end) break;
    int total = 0;
    LineEnd r = decodeRuns(line.data(), static_cast<size_t>(length), start, ci.page->width,
                           [](bool, int) {}, &total);
    if (r == LineEnd::Complete) ++good;
    else if (r != LineEnd::OutOfData || total != 0) ++bad;
  }
  CE_clineclose(ctx, &ci);
  if (rc) return rc;
  return good == 0 || bad * 20 > good + bad ? CEERR_IMAGEDATA : 0;
}

// The photometric value of a page whose coded white runs are the
// picture's black (TIFF's BlackIsZero).
constexpr SHORT kBlackIsZero = 1;

// A page that says black is zero holds its picture the other way round
// from the line, whose codes start every line with white: sent as it
// stands, the far end would print its negative. The page file `out`, just
// written in the suite's own form, is decoded line by line, each line
// turned and coded again, and written anew saying photometric 0 like the
// suite's own pages. Lines that hold no code (a page end's EOLs) are passed
// over; a damaged line (one that does not decode whole, which the check
// lets through now and then) goes out as the line before it, white on the
// first, as a far end shows it: the page keeps its length, like the same
// page sent as it stands.
ULERROR turnToLineSense(HULINFO ctx, const char* out, TIFFINFO* ti) {
  const int bytes = lineBytes(ti->width);
  if (bytes < 0 || bytes * 8 != ti->width) return CEERR_IMAGEDATA;
  CLINEINFO ci;
  ULERROR rc = clineopen_image(ctx, &ci, out, 0);
  if (rc) return rc;
  std::vector<BYTE> coded, line(CE_CLINEBUF + 8), raw(static_cast<size_t>(bytes)),
      previous(static_cast<size_t>(bytes), 0), code(static_cast<size_t>(maxCodedBytes(ti->width)));
  long rows = 0;
  for (;;) {
    const size_t start = static_cast<size_t>(ci.eolbit) + 1;
    SHORT length = 0, end = 0;
    rc = CE_clineread(ctx, &ci, line.data(), &length, &end);
    if (rc || end) break;
    if (decodeLine(line.data(), static_cast<size_t>(length), start, ti->width, raw.data()) == LineEnd::Complete) {
      for (BYTE& b : raw) b = static_cast<BYTE>(~b);
      previous = raw;
    } else {
      int total = 0;
      const LineEnd r = decodeRuns(line.data(), static_cast<size_t>(length), start, ti->width,
                                   [](bool, int) {}, &total);
      if (r == LineEnd::OutOfData && total == 0) continue;
      raw = previous;
    }
    const int n = encodeLine(raw.data(), ti->width, code.data());
    coded.insert(coded.end(), code.begin(), code.begin() + n);
    ++rows;
  }
  CE_clineclose(ctx, &ci);
  if (rc) return rc;
  if (rows == 0 || rows > 0x7FFF) return CEERR_IMAGEDATA;
  coded.insert(coded.end(), kRtc, kRtc + CE_RTCSIZE);
  ti->photometric = 0;
  ti->length = static_cast<SHORT>(rows);
  ti->stripbytes = static_cast<LONG>(coded.size());
  TIFFFILE tf{};
  rc = UL_addnormalIFD(ctx, ti, &tf, out);
  if (!rc) rc = UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(coded.size()));
  if (!rc) rc = UL_resettiffheader(ctx, ti, &tf);
  UL_closetiff(ctx, &tf);
  return rc;
}

}  // namespace

KOV_EXPORT ULERROR CE_checkpages(HULINFO ctx, const char* name, SHORT* pages, SHORT* failed_page) {
  return kovul::no_throw(ctx, "CE_checkpages", [&]() -> ULERROR {
    *pages = 0;
    *failed_page = 0;
    std::vector<int> images;
    ULERROR rc = pageImages(ctx, name, &images);
    if (rc) {
      *failed_page = static_cast<SHORT>(images.size() + 1);
      return failed(ctx, "CE_checkpages", rc);
    }
    for (size_t i = 0; i < images.size(); ++i) {
      if ((rc = decodeImage(ctx, name, images[i])) != 0) {
        *failed_page = static_cast<SHORT>(i + 1);
        return failed(ctx, "CE_checkpages", rc);
      }
    }
    *pages = static_cast<SHORT>(images.size());
    return images.empty() ? failed(ctx, "CE_checkpages", CEERR_NOIMAGE) : 0;
  });
}

KOV_EXPORT ULERROR CE_writepage(HULINFO ctx, const char* name, SHORT page, const char* out) {
  return kovul::no_throw(ctx, "CE_writepage", [&]() -> ULERROR {
    std::vector<int> images;
    ULERROR rc = pageImages(ctx, name, &images);
    if (rc) return failed(ctx, "CE_writepage", rc);
    if (page < 1 || static_cast<size_t>(page) > images.size()) return failed(ctx, "CE_writepage", ULERR_OPTION);
    TIFFFILE in{}, tf{};
    TIFFINFO ti{};
    if ((rc = UL_readtiffIFD(ctx, &in, &ti, name, static_cast<WORD>(images[page - 1] << 8))) != 0)
      return failed(ctx, "CE_writepage", rc);
    // Coded lines go out least significant bit first, the order of the
    // suite's own page files.
    const bool reverse = ti.compression == TIFF_CODE_MH && in.fillorder == 1;
    ti.reduced = 0;
    rc = UL_addnormalIFD(ctx, &ti, &tf, out);
    std::vector<BYTE> buf(4096), tail;
    const ByteTables& bt = tables();
    for (LONG left = ti.stripbytes; !rc && left > 0;) {
      const DWORD n = static_cast<DWORD>(left < 4096 ? left : 4096);
      rc = UL_readtiffdata(ctx, &in, buf.data(), n);
      if (!rc && reverse)
        for (DWORD i = 0; i < n; ++i) buf[i] = bt.reverse[buf[i]];
      if (!rc) rc = UL_writetiffdata(ctx, &tf, buf.data(), n);
      if (!rc) {
        tail.insert(tail.end(), buf.begin(), buf.begin() + n);
        if (tail.size() > CE_RTCSIZE) tail.erase(tail.begin(), tail.end() - CE_RTCSIZE);
      }
      left -= static_cast<LONG>(n);
    }
    UL_closetiff(ctx, &in);
    // The senders take a page's last 9 bytes for its RTC and do not read
    // them: a page of another program that ends without one gets it, or its
    // last line would be cut.
    if (!rc && ti.compression == TIFF_CODE_MH &&
        !(tail.size() == CE_RTCSIZE && std::equal(tail.begin(), tail.end(), kRtc))) {
      rc = UL_writetiffdata(ctx, &tf, kRtc, CE_RTCSIZE);
      ti.stripbytes += CE_RTCSIZE;
    }
    if (!rc) rc = UL_resettiffheader(ctx, &ti, &tf);
    UL_closetiff(ctx, &tf);
    if (!rc && ti.compression == TIFF_CODE_MH && ti.photometric == kBlackIsZero) rc = turnToLineSense(ctx, out, &ti);
    if (rc) {
      UL_unlink(out);
      return failed(ctx, "CE_writepage", rc);
    }
    return 0;
  });
}

KOV_EXPORT ULERROR CE_recvdecodeline(HULINFO ctx, const BYTE* data, SHORT count, SHORT bitoffset,
                                     SHORT width, SHORT* bad) {
  *bad = 1;
  if (!data || count <= 0 || bitoffset < 0 || width < 0) return 0;
  int total = 0;
  // Only the given bytes are looked at: bits past them count as missing.
  LineEnd r = decodeRuns(data, static_cast<size_t>(count), static_cast<size_t>(bitoffset), width,
                         [](bool, int) {}, &total);
  if (r == LineEnd::Complete) {
    *bad = 0;
  } else if (r == LineEnd::WhitePast || r == LineEnd::BlackPast) {
    SHORT level = static_cast<SHORT>(g_traceLevel);
    if (ctx) UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
    if (level > 1) UL_errdebugint(ctx, "line width = ", total);
  }
  return 0;
}
