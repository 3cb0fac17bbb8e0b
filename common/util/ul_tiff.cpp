// Fax page files: the fixed IFD block (built and parsed byte by byte,
// little-endian), the writer and header reset, the reduced-image IFD, the
// fast reader for the suite's own block and the general reader for TIFF
// files written by other programs, and UL_checkfile.
#include "kovul.h"

#include <cstring>
#include <string>
#include <vector>
#include "ul_nothrow.h"

namespace {

constexpr SHORT kBadTiff = ULERR_NOTTIFF;
constexpr int kEntries = 15;
constexpr int kMarkerEntry = 14;
constexpr int kMaxEntries = 4096;  // more than any real IFD holds

// The 12 bytes of entry 14 that mark the suite's fixed block.
constexpr BYTE kMarker[12] = {0xCD, 0xAB, 4, 0, 0x59, 0x02, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};

inline WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD get32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline void put16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void put32(BYTE* p, DWORD v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Copies a text into a field of n bytes: at most n - 1 characters, zero-filled.
void putText(BYTE* field, int n, const char* text) {
  std::memset(field, 0, static_cast<size_t>(n));
  if (!text) return;
  size_t len = strnlen(text, static_cast<size_t>(n - 1));
  std::memcpy(field, text, len);
}

void copyName(char* dst, int n, const char* src, size_t srclen) {
  size_t len = strnlen(src, srclen);
  if (len > static_cast<size_t>(n - 1)) len = static_cast<size_t>(n - 1);
  std::memcpy(dst, src, len);
  std::memset(dst + len, 0, static_cast<size_t>(n) - len);
}

void resetFile(TIFFFILE* tf) {
  std::memset(tf, 0, sizeof(*tf));
  tf->entrycount = 0;
  tf->subfiletype = 1;
  tf->stripbytes = 1;
  tf->xres = 200;
  tf->yres = 200;
  tf->width = 0;
  tf->length = 0;
  tf->fillorder = 2;
  tf->datapos = 0;
  tf->compression = 1;
  tf->photometric = 0;
  tf->orientation = 1;
}

void setEntry(BYTE* e, WORD tag, WORD type, DWORD count, DWORD value) {
  put16(e, tag);
  put16(e + 2, type);
  put32(e + 4, count);
  if (type == 3) {
    put16(e + 8, value);
    put16(e + 10, 0);
  } else {
    put32(e + 8, value);
  }
}

// The absolute offsets of the first block's software and document names,
// which every block's text entries point to.
constexpr DWORD kSoftwareAt = 212;
constexpr DWORD kDocNameAt = 292;

// Sets a text entry. TIFF readers take a text of 4 bytes or less (its zero
// included) from the value field itself, so a short or empty name is stored
// there; a longer one points to its fixed field.
void setNameEntry(BYTE* e, WORD tag, const char* text, DWORD offset) {
  DWORD count = static_cast<DWORD>(std::strlen(text) + 1);
  setEntry(e, tag, 2, count, count <= 4 ? 0 : offset);
  if (count <= 4) std::memcpy(e + 8, text, count);
}

// Builds the 484-byte block for an image at file offset p.
ULERROR buildBlock(BYTE* b, const TIFFINFO* in, DWORD p, DWORD subfile) {
  WORD comp;
  if (in->compression == TIFF_CODE_RAW) comp = 1;
  else if (in->compression == TIFF_CODE_MH) comp = 3;
  else return kBadTiff;
  std::memset(b, 0, TIFF_BLOCKSIZE);
  char soft[80], doc[80];
  copyName(soft, 80, in->software, sizeof(in->software));
  copyName(doc, 80, in->docname, sizeof(in->docname));
  put16(b, kEntries);
  BYTE* e = b + 2;
  setEntry(e + 0 * 12, 254, 4, 1, subfile);
  setEntry(e + 1 * 12, 256, 3, 1, static_cast<WORD>(in->width));
  setEntry(e + 2 * 12, 257, 3, 1, static_cast<WORD>(in->length));
  setEntry(e + 3 * 12, 258, 3, 1, 1);
  setEntry(e + 4 * 12, 259, 3, 1, comp);
  setEntry(e + 5 * 12, 262, 3, 1, static_cast<WORD>(in->photometric));
  setEntry(e + 6 * 12, 266, 3, 1, 2);
  setNameEntry(e + 7 * 12, 269, doc, kDocNameAt);
  setEntry(e + 8 * 12, 273, 4, 1, p + TIFF_BLOCKSIZE);
  setEntry(e + 9 * 12, 278, 3, 1, static_cast<WORD>(in->length));
  setEntry(e + 10 * 12, 279, 4, 1, static_cast<DWORD>(in->stripbytes));
  setEntry(e + 11 * 12, 282, 5, 1, p + 186);
  setEntry(e + 12 * 12, 283, 5, 1, p + 194);
  setNameEntry(e + 13 * 12, 305, soft, kSoftwareAt);
  std::memcpy(e + kMarkerEntry * 12, kMarker, 12);
  put32(b + 182, 0);
  put32(b + 188, static_cast<DWORD>(static_cast<LONG>(in->xres)));
  put32(b + 192, 1);
  put32(b + 196, static_cast<DWORD>(static_cast<LONG>(in->yres)));
  put32(b + 200, 1);
  putText(b + 204, 80, soft);
  putText(b + 284, 80, doc);
  return 0;
}

ULERROR fail(HULINFO ctx, const char* function, ULERROR rc) {
  UL_errmsg(ctx, function, rc);
  return rc;
}

ULERROR fileSize(HULINFO ctx, HANDLE f, LONG* size) {
  LONG here = 0;
  ULERROR rc = UL_changefilepos(ctx, f, 0, 2, &here);
  if (rc) return rc;
  rc = UL_changefilepos(ctx, f, 0, 3, size);
  if (rc) return rc;
  LONG back = 0;
  return UL_changefilepos(ctx, f, here, 1, &back);
}

ULERROR readAt(HULINFO ctx, HANDLE f, LONG offset, void* buf, DWORD count) {
  LONG pos = 0;
  ULERROR rc = UL_changefilepos(ctx, f, offset, 1, &pos);
  if (rc) return rc;
  BYTE* p = static_cast<BYTE*>(buf);
  while (count > 0) {
    WORD n = count > 0xFFFF ? 0xFFFF : static_cast<WORD>(count);
    rc = UL_readdata(ctx, f, p, n);
    if (rc) return rc;
    p += n;
    count -= n;
  }
  return 0;
}

ULERROR writeAll(HULINFO ctx, HANDLE f, const void* data, DWORD count) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (count > 0) {
    WORD n = count > 0xFFFF ? 0xFFFF : static_cast<WORD>(count);
    ULERROR rc = UL_writedata(ctx, f, p, n);
    if (rc) return rc;
    p += n;
    count -= n;
  }
  return 0;
}

void closeFile(HULINFO ctx, TIFFFILE* tf) {
  if (tf->file) UL_closefile(ctx, tf->file);
  tf->file = 0;
}

// Appends a block at the end of the open file; tf is updated for its data.
ULERROR appendBlock(HULINFO ctx, const TIFFINFO* in, TIFFFILE* tf, DWORD subfile) {
  LONG p = 0;
  ULERROR rc = UL_changefilepos(ctx, tf->file, 0, 3, &p);
  if (rc) return rc;
  BYTE block[TIFF_BLOCKSIZE];
  rc = buildBlock(block, in, static_cast<DWORD>(p), subfile);
  if (rc) return rc;
  rc = writeAll(ctx, tf->file, block, TIFF_BLOCKSIZE);
  if (rc) return rc;
  tf->ifdoffset = p;
  tf->stripoffset = p + TIFF_BLOCKSIZE;
  tf->datapos = tf->stripoffset;
  tf->stripbytes = in->stripbytes;
  tf->subfiletype = static_cast<SHORT>(subfile);
  tf->width = in->width;
  tf->length = in->length;
  tf->xres = in->xres;
  tf->yres = in->yres;
  tf->photometric = in->photometric;
  tf->orientation = in->orientation == 1 ? 2 : 1;
  tf->compression = in->compression == TIFF_CODE_RAW ? 1 : 3;
  tf->entrycount = kEntries;
  copyName(tf->software, 80, in->software, sizeof(in->software));
  copyName(tf->docname, 80, in->docname, sizeof(in->docname));
  return 0;
}

// The general path: every entry examined by its tag.
struct Parsed {
  DWORD docCount = 0, docOffset = 0, softCount = 0, softOffset = 0;
  BYTE docInline[4] = {}, softInline[4] = {};
};

ULERROR badTag(HULINFO ctx, const char* text) {
  UL_errdebug(ctx, text);
  return kBadTiff;
}

ULERROR readRational(HULINFO ctx, HANDLE f, LONG fsize, DWORD offset, SHORT* out,
                     const char* denomText) {
  if (offset > static_cast<DWORD>(fsize) || static_cast<DWORD>(fsize) - offset < 8)
    return badTag(ctx, denomText);
  BYTE r[8];
  ULERROR rc = readAt(ctx, f, static_cast<LONG>(offset), r, 8);
  if (rc) return rc;
  LONG num = static_cast<LONG>(get32(r));
  LONG den = static_cast<LONG>(get32(r + 4));
  if (den <= 0) return badTag(ctx, denomText);
  *out = static_cast<SHORT>(num / den);
  return 0;
}

ULERROR parseEntries(HULINFO ctx, TIFFFILE* tf, const BYTE* ent, int count, LONG fsize,
                     Parsed& pr) {
  for (int i = 0; i < count; ++i) {
    const BYTE* e = ent + i * 12;
    WORD tag = get16(e), type = get16(e + 2);
    DWORD n = get32(e + 4);
    WORD v16 = get16(e + 8);
    DWORD v32 = get32(e + 8);
    DWORD value = type == 3 ? v16 : v32;
    bool shortOne = type == 3 && n == 1;
    switch (tag) {
      case 254:
        if (type == 3 || type == 4) tf->subfiletype = static_cast<SHORT>(value);
        break;
      case 255:
        tf->subfiletype = static_cast<SHORT>(value - 1);
        break;
      case 256:
      case 257:
        // A size that does not fit the 16-bit field would come out negative
        // or cut, and every consumer computes buffers from it.
        if ((type != 3 && type != 4) || value > 0x7FFF)
          return badTag(ctx, tag == 256 ? "Bad IMAGEWIDTH tag" : "Bad IMAGELENGTH tag");
        if (tag == 256) tf->width = static_cast<SHORT>(value);
        else tf->length = static_cast<SHORT>(value);
        break;
      case 259:
        if (!shortOne) return badTag(ctx, "Bad COMPRESSION tag");
        tf->compression = static_cast<SHORT>(v16);
        break;
      case 262:
        if (!shortOne) return badTag(ctx, "Bad PHOTOMETRIC tag");
        tf->photometric = static_cast<SHORT>(v16);
        break;
      case 266:
        if (!shortOne) return badTag(ctx, "Bad FILLORDER tag");
        tf->fillorder = static_cast<SHORT>(v16);
        break;
      case 274:
        if (!shortOne) return badTag(ctx, "Bad ORIENTATION tag");
        tf->orientation = static_cast<SHORT>(v16);
        break;
      case 269:
        if (type != 2) return badTag(ctx, "Bad DOCUMENTNAME tag");
        pr.docCount = n;
        pr.docOffset = v32;
        std::memcpy(pr.docInline, e + 8, 4);
        break;
      case 305:
        if (type != 2) return badTag(ctx, "Bad SOFTWARE tag");
        pr.softCount = n;
        pr.softOffset = v32;
        std::memcpy(pr.softInline, e + 8, 4);
        break;
      case 273:
        if (type != 4 || n != 1) return badTag(ctx, "Bad STRIPSOFFSETS tag");
        tf->stripoffset = static_cast<LONG>(v32);
        break;
      case 279:
        if (type != 4 || n != 1) return badTag(ctx, "Bad STRIPBYTECOUNTS tag");
        tf->stripbytes = static_cast<LONG>(v32);
        break;
      case 282:
      case 283: {
        bool x = tag == 282;
        if (type != 5 || n != 1) return badTag(ctx, x ? "Bad XRESOLUTION tag" : "Bad YRESOLUTION tag");
        ULERROR rc = readRational(ctx, tf->file, fsize, v32, x ? &tf->xres : &tf->yres,
                                  x ? "Bad XRESOLUTION denom" : "Bad YRESOLUTION-denom");
        if (rc) return rc;
        break;
      }
      case 292:
        // Group 3 options: two-dimensional coding is not decoded by this
        // system, so such a page is refused rather than shown as garbage.
        if ((type == 3 || type == 4) && (value & 1)) return badTag(ctx, "Bad T4OPTIONS tag");
        break;
      default:
        break;
    }
  }
  return 0;
}

ULERROR readName(HULINFO ctx, HANDLE f, LONG fsize, DWORD count, DWORD offset,
                 const BYTE* inl, char* out) {
  std::memset(out, 0, 80);
  if (count < 1) return 0;
  DWORD n = count > 79 ? 79 : count;
  if (count <= 4) {
    std::memcpy(out, inl, n);
  } else {
    if (offset > static_cast<DWORD>(fsize)) return kBadTiff;
    if (n > static_cast<DWORD>(fsize) - offset) n = static_cast<DWORD>(fsize) - offset;
    ULERROR rc = readAt(ctx, f, static_cast<LONG>(offset), out, n);
    if (rc) return rc;
  }
  out[79] = 0;
  return 0;
}

// The numbers of a page that later arithmetic and allocations rest on,
// checked once here so that no consumer sees a negative size or count:
// width and length from 0 to 32767, the strip starting inside the file and
// its byte count from 0 to 2^31 - 1. (A page still being written has length
// and strip bytes 0; a strip that runs past the end of a cut file is left
// to the short read of its data, 13920.)
ULERROR checkNumbers(HULINFO ctx, const TIFFFILE* tf, LONG fsize) {
  if (tf->width < 0 || tf->length < 0) return badTag(ctx, "Bad page size");
  if (tf->stripoffset < 0 || tf->stripoffset > fsize) return badTag(ctx, "Bad STRIPSOFFSETS value");
  if (tf->stripbytes < 0) return badTag(ctx, "Bad STRIPBYTECOUNTS value");
  return 0;
}

ULERROR readIFD(HULINFO ctx, TIFFFILE* tf, TIFFINFO* out, const char* name, WORD mode) {
  resetFile(tf);
  copyName(tf->filename, 80, name, 4096);
  ULERROR rc = (mode & 0xFF) ? UL_openfile(ctx, name, 1, &tf->file)
                             : UL_openreadfile(ctx, name, 1, &tf->file);
  if (rc) {
    tf->file = 0;
    return rc;
  }
  // The file was just opened at its start, and every read below seeks to
  // its piece: the size is the end's position, nothing to seek back to.
  LONG fsize = 0;
  rc = UL_changefilepos(ctx, tf->file, 0, 3, &fsize);
  if (rc) return rc;
  // The start of the file in one read: the header and, in the suite's own
  // files, the first IFD with its block lie in it (each read of a file
  // costs system calls, and a page is opened twice on every display).
  BYTE head[512];
  const DWORD headLen = fsize < static_cast<LONG>(sizeof head) ? static_cast<DWORD>(fsize) : sizeof head;
  auto readPiece = [&](DWORD off, void* buf, DWORD n) -> ULERROR {
    if (off <= headLen && n <= headLen - off) {
      std::memcpy(buf, head + off, n);
      return 0;
    }
    return readAt(ctx, tf->file, static_cast<LONG>(off), buf, n);
  };
  const BYTE* hdr = head;
  if (fsize < 8 || (rc = readAt(ctx, tf->file, 0, head, headLen)) != 0 || hdr[0] != 'I' ||
      hdr[1] != 'I' || get16(hdr + 2) != 42) {
    if (rc) return rc;
    UL_errdebugstring(ctx, "file=", name);
    return kBadTiff;
  }
  const DWORD first = get32(hdr + 4);
  // An IFD must lie inside the file with room for its count.
  auto inside = [&](DWORD off) { return off >= 8 && off <= static_cast<DWORD>(fsize) - 2; };
  auto countAt = [&](DWORD off, SHORT* count) -> ULERROR {
    if (!inside(off)) return kBadTiff;
    BYTE c[2];
    ULERROR r = readPiece(off, c, 2);
    if (r) return r;
    *count = static_cast<SHORT>(get16(c));
    return 0;
  };
  DWORD ifd = first;
  int image = (mode >> 8) & 0xFF;
  tf->walkpos = static_cast<LONG>(first);
  for (int k = 0; k < image; ++k) {
    SHORT n = 0;
    if ((rc = countAt(ifd, &n)) != 0) return rc;
    if (n <= 0 || n > kMaxEntries) return kBadTiff;
    DWORD nextAt = ifd + 2 + static_cast<DWORD>(n) * 12;
    if (nextAt > static_cast<DWORD>(fsize) - 4 || nextAt + 4 > static_cast<DWORD>(fsize))
      return kBadTiff;
    BYTE nb[4];
    if ((rc = readPiece(nextAt, nb, 4)) != 0) return rc;
    DWORD next = get32(nb);
    if (next == 0) {
      ifd = first;  // fewer images than asked: the first is read
      break;
    }
    ifd = next;
    tf->walkpos = static_cast<LONG>(ifd);
  }
  SHORT count = 0;
  if ((rc = countAt(ifd, &count)) != 0) return rc;
  if (count <= 0 || count > kMaxEntries) return kBadTiff;
  tf->ifdoffset = static_cast<LONG>(ifd);
  tf->entrycount = count;
  // The entries and, for the suite's block, the 302 bytes behind them; a
  // file of another program may end sooner than that after its entries.
  DWORD want = static_cast<DWORD>(count) * 12 + 302;
  DWORD avail = static_cast<DWORD>(fsize) - (ifd + 2);
  if (avail < static_cast<DWORD>(count) * 12) return kBadTiff;
  if (want > avail) want = avail;
  std::vector<BYTE> buf;
  try {
    buf.assign(static_cast<size_t>(count) * 12 + 302, 0);
  } catch (...) {
    return ULERR_SYSTEM;
  }
  if ((rc = readPiece(ifd + 2, buf.data(), want)) != 0) return rc;
  const BYTE* ent = buf.data();
  const bool fixed = count >= kEntries && want >= static_cast<DWORD>(TIFF_BLOCKSIZE - 2) &&
                     std::memcmp(ent + kMarkerEntry * 12, kMarker, 12) == 0;
  if (fixed) {
    // Every value from its fixed place; offsets relative to the block at
    // ifd (the block's bytes start two before the entries).
    const BYTE* b = ent - 2;
    tf->subfiletype = static_cast<SHORT>(get32(ent + 0 * 12 + 8));
    tf->width = static_cast<SHORT>(get16(ent + 1 * 12 + 8));
    tf->length = static_cast<SHORT>(get16(ent + 2 * 12 + 8));
    tf->compression = static_cast<SHORT>(get16(ent + 4 * 12 + 8));
    tf->stripoffset = static_cast<LONG>(get32(ent + 8 * 12 + 8));
    tf->stripbytes = static_cast<LONG>(get32(ent + 10 * 12 + 8));
    tf->xres = static_cast<SHORT>(get16(b + 188));
    tf->yres = static_cast<SHORT>(get16(b + 196));
    copyName(tf->software, 80, reinterpret_cast<const char*>(b + 204), 80);
    copyName(tf->docname, 80, reinterpret_cast<const char*>(b + 284), 80);
  } else {
    // A file of another program may leave tags out: what TIFF gives for a
    // missing one holds, a full-size image whose bytes carry their first
    // bit in the most significant place (as libtiff writes them).
    tf->subfiletype = 0;
    tf->fillorder = 1;
    Parsed pr;
    if ((rc = parseEntries(ctx, tf, ent, count, fsize, pr)) != 0) return rc;
    if ((rc = readName(ctx, tf->file, fsize, pr.docCount, pr.docOffset, pr.docInline,
                       tf->docname)) != 0)
      return rc;
    if ((rc = readName(ctx, tf->file, fsize, pr.softCount, pr.softOffset, pr.softInline,
                       tf->software)) != 0)
      return rc;
  }
  if ((rc = checkNumbers(ctx, tf, fsize)) != 0) return rc;
  LONG pos = 0;
  if ((rc = UL_changefilepos(ctx, tf->file, tf->stripoffset, 1, &pos)) != 0) return rc;
  tf->datapos = tf->stripoffset;
  if (out) {
    std::memset(out, 0, sizeof(*out));
    out->width = tf->width;
    out->length = tf->length;
    out->xres = tf->xres;
    out->yres = tf->yres;
    out->photometric = tf->photometric;
    out->stripbytes = tf->stripbytes;
    out->reduced = tf->subfiletype == 1 ? 256 : 0;
    out->orientation = tf->orientation == 2 ? 1 : 0;
    copyName(out->software, 80, tf->software, 80);
    copyName(out->docname, 80, tf->docname, 80);
    out->compression = tf->compression == 3 ? TIFF_CODE_MH
                       : tf->compression == 1 ? TIFF_CODE_RAW
                                              : tf->compression;
  }
  if (tf->compression != 3 && tf->compression != 1) return kBadTiff;
  return 0;
}

bool asciiByte(BYTE c) { return c == 9 || c == 10 || c == 13 || c >= 32; }

}  // namespace

KOV_EXPORT ULERROR UL_deftiff(TIFFINFO* info) {
  std::memset(info, 0, sizeof(*info));
  info->width = 1728;
  info->length = 2176;
  info->xres = 200;
  info->yres = 200;
  info->compression = TIFF_CODE_MH;
  info->stripbytes = 0;
  return 0;
}

// Kept for its callers: the page description is not traced.
KOV_EXPORT ULERROR UL_debugtiff(HULINFO, const TIFFINFO*) { return 0; }

static ULERROR UL_addnormalIFD_body(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out, const char* name) {
  resetFile(out);
  copyName(out->filename, 80, name, 4096);
  ULERROR rc = UL_createfile(ctx, name, 1, &out->file);
  if (rc) {
    out->file = 0;
    return fail(ctx, "UL_addnormalIFD", rc);
  }
  BYTE hdr[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  rc = writeAll(ctx, out->file, hdr, 8);
  if (!rc) rc = appendBlock(ctx, in, out, 0);
  if (rc) {
    closeFile(ctx, out);
    return fail(ctx, "UL_addnormalIFD", rc);
  }
  return 0;
}

KOV_EXPORT ULERROR UL_addnormalIFD(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out, const char* name) {
  return kovul::no_throw(ctx, "UL_addnormalIFD",
                         [&]() { return UL_addnormalIFD_body(ctx, in, out, name); });
}

static ULERROR UL_addreducedIFD_body(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out, const char* name) {
  resetFile(out);
  copyName(out->filename, 80, name, 4096);
  ULERROR rc = UL_openfile(ctx, name, 1, &out->file);
  if (rc) {
    out->file = 0;
    return fail(ctx, "UL_addreducedIFD", rc);
  }
  auto run = [&]() -> ULERROR {
    LONG fsize = 0;
    ULERROR r = fileSize(ctx, out->file, &fsize);
    if (r) return r;
    BYTE hdr[8];
    if (fsize < 8) return kBadTiff;
    if ((r = readAt(ctx, out->file, 0, hdr, 8)) != 0) return r;
    if (hdr[0] != 'I' || hdr[1] != 'I' || get16(hdr + 2) != 42) return kBadTiff;
    // Walk to the last IFD; a chain longer than the file could hold is a loop.
    DWORD ifd = get32(hdr + 4);
    for (int guard = 0;; ++guard) {
      if (guard > 10000 || ifd < 8 || ifd > static_cast<DWORD>(fsize) - 2) return kBadTiff;
      BYTE c[2];
      if ((r = readAt(ctx, out->file, static_cast<LONG>(ifd), c, 2)) != 0) return r;
      SHORT n = static_cast<SHORT>(get16(c));
      if (n <= 0 || n > kMaxEntries) return kBadTiff;
      DWORD nextAt = ifd + 2 + static_cast<DWORD>(n) * 12;
      if (nextAt + 4 > static_cast<DWORD>(fsize)) return kBadTiff;
      BYTE nb[4];
      if ((r = readAt(ctx, out->file, static_cast<LONG>(nextAt), nb, 4)) != 0) return r;
      DWORD next = get32(nb);
      if (next == 0) {
        put32(nb, static_cast<DWORD>(fsize));
        LONG pos = 0;
        if ((r = UL_changefilepos(ctx, out->file, static_cast<LONG>(nextAt), 1, &pos)) != 0)
          return r;
        if ((r = writeAll(ctx, out->file, nb, 4)) != 0) return r;
        break;
      }
      ifd = next;
    }
    return appendBlock(ctx, in, out, 1);
  };
  rc = run();
  if (rc) {
    closeFile(ctx, out);
    return fail(ctx, "UL_addreducedIFD", rc);
  }
  return 0;
}

KOV_EXPORT ULERROR UL_addreducedIFD(HULINFO ctx, const TIFFINFO* in, TIFFFILE* out, const char* name) {
  return kovul::no_throw(ctx, "UL_addreducedIFD",
                         [&]() { return UL_addreducedIFD_body(ctx, in, out, name); });
}

KOV_EXPORT ULERROR UL_writetiffdata(HULINFO ctx, TIFFFILE* tf, const void* data, DWORD count) {
  ULERROR rc = writeAll(ctx, tf->file, data, count);
  if (rc) {
    closeFile(ctx, tf);
    return fail(ctx, "UL_writetiffdata", rc == ULERR_DISKSPACE ? rc : ULERR_WRITE);
  }
  tf->datapos += static_cast<LONG>(count);
  return 0;
}

KOV_EXPORT ULERROR UL_resettiffheader(HULINFO ctx, const TIFFINFO* info, TIFFFILE* tf) {
  auto run = [&]() -> ULERROR {
    WORD comp;
    if (info->compression == TIFF_CODE_RAW) comp = 1;
    else if (info->compression == TIFF_CODE_MH) comp = 3;
    else return kBadTiff;
    BYTE b[TIFF_BLOCKSIZE];
    ULERROR r = readAt(ctx, tf->file, tf->ifdoffset, b, TIFF_BLOCKSIZE);
    if (r) return r;
    BYTE* e = b + 2;
    if (std::memcmp(e + kMarkerEntry * 12, kMarker, 12) != 0) return kBadTiff;
    put16(e + 4 * 12 + 8, comp);
    put16(e + 2 * 12 + 8, static_cast<WORD>(info->length));
    put32(e + 10 * 12 + 8, static_cast<DWORD>(info->stripbytes));
    // Rows per strip and the name counts follow the final page, or TIFF
    // readers see a second strip that is not there and cut the names.
    put16(e + 9 * 12 + 8, static_cast<WORD>(info->length));
    if (info->software[0]) {
      char s[80];
      copyName(s, 80, info->software, sizeof(info->software));
      putText(b + 204, 80, s);
      setNameEntry(e + 13 * 12, 305, s, kSoftwareAt);
    }
    if (info->docname[0]) {
      char s[80];
      copyName(s, 80, info->docname, sizeof(info->docname));
      putText(b + 284, 80, s);
      setNameEntry(e + 7 * 12, 269, s, kDocNameAt);
    }
    LONG pos = 0;
    if ((r = UL_changefilepos(ctx, tf->file, tf->ifdoffset, 1, &pos)) != 0) return r;
    return writeAll(ctx, tf->file, b, TIFF_BLOCKSIZE);
  };
  ULERROR rc = run();
  closeFile(ctx, tf);
  if (rc) return fail(ctx, "UL_resettiffheader", rc);
  tf->length = info->length;
  tf->stripbytes = info->stripbytes;
  return 0;
}

static ULERROR UL_readtiffIFD_body(HULINFO ctx, TIFFFILE* tf, TIFFINFO* out, const char* name, WORD mode) {
  ULERROR rc = readIFD(ctx, tf, out, name, mode);
  if (rc) {
    closeFile(ctx, tf);
    return fail(ctx, "UL_readtiffIFD", rc);
  }
  return 0;
}

KOV_EXPORT ULERROR UL_readtiffIFD(HULINFO ctx, TIFFFILE* tf, TIFFINFO* out, const char* name, WORD mode) {
  return kovul::no_throw(ctx, "UL_readtiffIFD",
                         [&]() { return UL_readtiffIFD_body(ctx, tf, out, name, mode); });
}

static ULERROR UL_gettiff_body(HULINFO ctx, const char* name, TIFFINFO* out, WORD mode) {
  TIFFFILE tf;
  ULERROR rc = UL_readtiffIFD(ctx, &tf, out, name, mode);
  if (rc) return rc;
  TMSTRUCT tm{};
  DWORD size = 0;
  rc = UL_GetFileAttribByHandle(ctx, tf.file, &tm, &size);
  if (!rc) {
    out->filesize = static_cast<LONG>(size);
    char date[40] = {}, time[20] = {};
    SHORT pm = 0;
    rc = UL_tmstructtoa(date, time, &pm, 1, &tm);
    if (!rc) {
      std::string text = std::string(date) + " " + time;
      std::memset(out->filetime, 0, sizeof(out->filetime));
      std::memcpy(out->filetime, text.data(), text.size() < 24 ? text.size() : 24);
    }
  }
  closeFile(ctx, &tf);
  if (rc) return fail(ctx, "UL_gettiff", rc);
  return 0;
}

KOV_EXPORT ULERROR UL_gettiff(HULINFO ctx, const char* name, TIFFINFO* out, WORD mode) {
  return kovul::no_throw(ctx, "UL_gettiff",
                         [&]() { return UL_gettiff_body(ctx, name, out, mode); });
}

KOV_EXPORT ULERROR UL_readtiffdata(HULINFO ctx, TIFFFILE* tf, void* buffer, DWORD count) {
  if (tf->datapos < 0) return fail(ctx, "UL_readtiffdata", kBadTiff);
  BYTE* p = static_cast<BYTE*>(buffer);
  DWORD left = count;
  while (left > 0) {
    WORD n = left > 0xFFFF ? 0xFFFF : static_cast<WORD>(left);
    ULERROR rc = UL_readdata(ctx, tf->file, p, n);
    if (rc) return fail(ctx, "UL_readtiffdata", ULERR_READ);
    p += n;
    left -= n;
  }
  tf->datapos += static_cast<LONG>(count);
  return 0;
}

KOV_EXPORT ULERROR UL_seektiffdata(HULINFO ctx, TIFFFILE* tf, LONG offset) {
  LONG pos = 0;
  ULERROR rc = UL_changefilepos(ctx, tf->file, tf->stripoffset + offset, 1, &pos);
  if (rc) return fail(ctx, "UL_seektiffdata", rc);
  tf->datapos = tf->stripoffset + offset;
  return 0;
}

KOV_EXPORT ULERROR UL_closetiff(HULINFO ctx, TIFFFILE* tf) {
  closeFile(ctx, tf);
  return 0;
}

static ULERROR UL_checkfile_body(HULINFO ctx, const char* name, SHORT* kind) {
  *kind = 0;
  SHORT exists = 0;
  UL_checkfileexist(name, &exists);
  if (!exists) return fail(ctx, "UL_checkfile", ULERR_OPENREAD);
  TIFFFILE tf;
  TIFFINFO ti;
  ULERROR rc = readIFD(ctx, &tf, &ti, name, 0);
  closeFile(ctx, &tf);
  if (!rc) {
    if (ti.width > 0 && ti.length > 0 && ti.stripbytes > 0) {
      *kind = 1;
      return 0;
    }
    return fail(ctx, "UL_checkfile", ULERR_INCOMPLETE);
  }
  HANDLE f = 0;
  rc = UL_openreadfile(ctx, name, 1, &f);
  if (rc) return fail(ctx, "UL_checkfile", rc);
  BYTE buf[128];
  WORD got = UL_read(f, buf, sizeof(buf));
  UL_closefile(ctx, f);
  UL_errdebugstring(ctx, "checkascii = ", name);
  UL_errdebugint(ctx, "ascii read = ", got);
  for (WORD i = 0; i < got; ++i) {
    if (!asciiByte(buf[i])) {
      UL_errdebugint(ctx, "c = ", buf[i]);
      return fail(ctx, "UL_checkfile", ULERR_OPTION);
    }
  }
  *kind = 2;
  return 0;
}

KOV_EXPORT ULERROR UL_checkfile(HULINFO ctx, const char* name, SHORT* kind) {
  return kovul::no_throw(ctx, "UL_checkfile",
                         [&]() { return UL_checkfile_body(ctx, name, kind); });
}
