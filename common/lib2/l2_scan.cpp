// Ordinal 68: one page scanned through SANE into a fine fax page file,
// 1728 pixels wide (cut or padded white). The device is platform.ini
// [SCANNER] DEVICE, else the first one SANE lists; 200 dpi or the nearest,
// lineart, or grey thresholded at half. The fax coder is KOVCE's, found by
// name like KOVFD.
#include "kovlib2.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

// Drives one scan from opening the device to the finished file. L2_scanpage chooses and opens the
// scanner, sets mode and resolution, then starts the scan and collects the raw frame in memory
// through read_frame. The SANE session is closed before write_page turns the bytes into rows with
// fax_row, has them coded and stores them. The SANE_Parameters read after the start tie the two
// halves together, as they say how the raw bytes are laid out. Errors travel as suite numbers, 0
// meaning success, and the first one skips the steps that remain.
constexpr int kFaxWidth = 1728;
constexpr int kMaxRows = 4000;            // a long page at fine resolution, with room
constexpr int kNoDataSeconds = 60;

struct Ce {
  ULERROR (*compress)(HULINFO, const BYTE*, SHORT, BYTE*, SHORT*) = nullptr;
  const BYTE* (*rtc)() = nullptr;
};

// The lookup runs once per process and its result is kept, failures included: if the library or a
// name is not found, the pointer stays null and write_page refuses the page. The library is not
// freed here, so the pointers stay usable.
const Ce& ce() {
  static const Ce found = [] {
    Ce c;
    HMODULE lib = LoadLibrary("KOVCE.DLL");
    if (!lib) return c;
    c.compress = reinterpret_cast<decltype(c.compress)>(reinterpret_cast<void*>(GetProcAddress(lib, "CE_compress")));
    c.rtc = reinterpret_cast<decltype(c.rtc)>(reinterpret_cast<void*>(GetProcAddress(lib, "CE_rtc")));
    return c;
  }();
  return found;
}

// SANE's answers in the suite's scanner errors.
ULERROR scan_error(SANE_Status s) {
  switch (s) {
    case SANE_STATUS_DEVICE_BUSY: return 29312;    // "Scanner source is busy"
    case SANE_STATUS_CANCELLED: return 29320;      // "Scanning cancelled"
    case SANE_STATUS_JAMMED:
    case SANE_STATUS_NO_DOCS:
    case SANE_STATUS_COVER_OPEN: return 29301;     // "Scanner is not ready"
    case SANE_STATUS_ACCESS_DENIED: return 29100;  // "Cannot open scanner"
    case SANE_STATUS_NO_MEM: return 29421;         // "Scanned image is too large"
    case SANE_STATUS_INVAL: return 29319;          // "Cannot start scanning"
    default: return 29330;                         // "Cannot get scanned image"
  }
}

// The option of that name, -1 when the device has none.
SANE_Int option(SANE_Handle h, const char* name, const SANE_Option_Descriptor** out) {
  // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
  // end. Options that cannot be set by software are passed over, and out is left alone when -1 is
  // returned.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    if (!d) return -1;
    if (d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_SETTABLE(d->cap)) {
      *out = d;
      return i;
    }
  }
}

// Lineart if the device offers it, else grey.
void set_mode(SANE_Handle h) {
  const SANE_Option_Descriptor* d = nullptr;
  SANE_Int i = option(h, SANE_NAME_SCAN_MODE, &d);
  if (i < 0 || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return;
  const char* pick = nullptr;
  for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
    // Lineart replaces a grey picked earlier, while grey is taken only when nothing is picked yet.
    // The list Gray, Color, Lineart therefore ends at Lineart, and Color, Gray ends at Gray.
    if (strcasecmp(*s, SANE_VALUE_SCAN_MODE_LINEART) == 0) pick = *s;
    if (!pick && strcasecmp(*s, SANE_VALUE_SCAN_MODE_GRAY) == 0) pick = *s;
  }
  if (!pick) return;
  // The option's size is the buffer length the device expects; the extra zero byte keeps the
  // string ended even if strncpy fills all of it.
  std::vector<char> v(static_cast<size_t>(d->size) + 1, 0);
  std::strncpy(v.data(), pick, static_cast<size_t>(d->size));
  sane_control_option(h, i, SANE_ACTION_SET_VALUE, v.data(), nullptr);
}

// 200 dpi, or the nearest the device offers.
ULERROR set_resolution(SANE_Handle h) {
  const SANE_Option_Descriptor* d = nullptr;
  SANE_Int i = option(h, SANE_NAME_SCAN_RESOLUTION, &d);
  // A device without this option scans at its own resolution, which is not an error.
  if (i < 0) return 0;
  bool fixed = d->type == SANE_TYPE_FIXED;
  auto as_double = [&](SANE_Word w) { return fixed ? SANE_UNFIX(w) : static_cast<double>(w); };
  double want = 200, best = want;
  if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
    const SANE_Range* r = d->constraint.range;
    // 200 is pulled into the range: a device from 300 to 1200 gives 300, one that stops at 150
    // gives 150.
    best = std::min(std::max(want, as_double(r->min)), as_double(r->max));
  } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = d->constraint.word_list;
    if (list[0] < 1) return 29350;
    // Element 0 of a SANE word list is its length, so the values start at 1. With 75, 150, 300 the
    // choice is 150, 50 away against 100 for 300; on a tie the earlier entry stays.
    best = as_double(list[1]);
    for (SANE_Word k = 1; k <= list[0]; ++k)
      if (std::fabs(as_double(list[k]) - want) < std::fabs(best - want)) best = as_double(list[k]);
  }
  SANE_Word v = fixed ? SANE_FIX(best) : static_cast<SANE_Word>(std::lround(best));
  SANE_Status s = sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
  return s == SANE_STATUS_GOOD ? 0 : 29350;
}

// Reads the whole frame; a minute without data ends it.
ULERROR read_frame(SANE_Handle h, std::vector<BYTE>* data) {
  bool nonblocking = sane_set_io_mode(h, SANE_TRUE) == SANE_STATUS_GOOD;
  // The clock starts before the first read, so the time the scanner takes to deliver its first
  // bytes counts against the limit too.
  auto last = std::chrono::steady_clock::now();
  std::vector<BYTE> buf(32768);
  for (;;) {
    SANE_Int n = 0;
    SANE_Status s = sane_read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &n);
    // An end of frame without any data also returns 0; write_page then finds no lines and reports
    // 29330.
    if (s == SANE_STATUS_EOF) return 0;
    if (s != SANE_STATUS_GOOD) return scan_error(s);
    if (n > 0) {
      data->insert(data->end(), buf.begin(), buf.begin() + n);
      last = std::chrono::steady_clock::now();
      // The cap is 4000 rows of 4800 pixels with three 16-bit channels, 115,200,000 bytes. It is
      // tested after the append, so the buffer can pass it by at most one read.
      if (data->size() > static_cast<size_t>(kMaxRows) * 3 * 2 * 4800) return 29421;
    } else if (nonblocking) {
      if (std::chrono::steady_clock::now() - last > std::chrono::seconds(kNoDataSeconds)) return 29330;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// One fax row (set bit black, leftmost pixel in bit 7) from a scanned line.
void fax_row(const SANE_Parameters& p, const BYTE* line, BYTE* row) {
  // Starting from an all-white row gives the padding: a 1600-pixel line leaves the last 128 pixels
  // white, and of a 2550-pixel line only the first 1728 are used.
  std::memset(row, 0, kFaxWidth / 8);
  int width = std::min(p.pixels_per_line, kFaxWidth);
  for (int x = 0; x < width; ++x) {
    bool black;
    if (p.depth == 1) {
      black = (line[x / 8] >> (7 - x % 8)) & 1;  // SANE: a set bit is black
    } else {
      int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
      int bytes = p.depth == 16 ? 2 : 1;
      long sum = 0;
      for (int c = 0; c < channels; ++c) {
        const BYTE* v = line + (static_cast<long>(x) * channels + c) * bytes;
        // A 16-bit sample is reduced to its high byte, v[1], so both depths share the 0 to 255
        // scale and the same threshold.
        sum += bytes == 2 ? (v[0] | (v[1] << 8)) >> 8 : v[0];
      }
      // The channels are averaged in whole numbers: 200, 100, 60 sum to 360, average 120 and give
      // black; 128 is already white.
      black = sum / channels < 128;
    }
    if (black) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  }
}

ULERROR write_page(HULINFO ctx, const char* file, const SANE_Parameters& p, const std::vector<BYTE>& data,
                   SHORT* rows) {
  const Ce& c = ce();
  if (!c.compress || !c.rtc) return 29423;
  // An incomplete last line is dropped by the division: 1000 bytes at 216 a line make 4 lines.
  long lines = p.bytes_per_line > 0 ? static_cast<long>(data.size()) / p.bytes_per_line : 0;
  if (lines <= 0) return 29330;
  // This limit also keeps the line count within a SHORT for the header and for rows.
  if (lines > kMaxRows) return 29421;
  TIFFINFO ti;
  UL_deftiff(&ti);
  ti.width = kFaxWidth;
  ti.length = static_cast<SHORT>(lines);
  ti.yres = 196;
  TIFFFILE tf;
  if (UL_addnormalIFD(ctx, &ti, &tf, file) != 0) return 29420;
  std::vector<BYTE> row(kFaxWidth / 8), coded(4096);
  long sum = 0;
  ULERROR rc = 0;
  for (long y = 0; y < lines && !rc; ++y) {
    fax_row(p, data.data() + y * p.bytes_per_line, row.data());
    SHORT n = 0;
    if (c.compress(ctx, row.data(), kFaxWidth, coded.data(), &n) != 0) rc = 29423;
    else if (UL_writetiffdata(ctx, &tf, coded.data(), static_cast<DWORD>(n)) != 0) rc = 29420;
    sum += n;
  }
  // The nine bytes from rtc follow the last row and belong to the strip, hence the 9 added to its
  // size below.
  if (!rc && UL_writetiffdata(ctx, &tf, c.rtc(), 9) != 0) rc = 29420;
  ti.stripbytes = sum + 9;
  // The strip's size is known only after all rows are coded, so the header made at the start is
  // written again with it.
  if (!rc && UL_resettiffheader(ctx, &ti, &tf) != 0) rc = 29420;
  // A page that failed midway is closed and deleted, so no partial file is left under the caller's
  // name.
  if (rc) {
    UL_closetiff(ctx, &tf);
    DeleteFile(file);
    return rc;
  }
  *rows = static_cast<SHORT>(lines);
  return 0;
}

}  // namespace

// rows is written at once and must not be null; it stays 0 unless the page was stored.
ULERROR L2_scanpage(HULINFO ctx, const char* file, SHORT* rows) {
  *rows = 0;
  if (!file || !*file) return ULERR_OPTION;
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return 29550;
  char device[256] = "";
  std::string ini = kovplat::install_root() + "/platform.ini";
  GetPrivateProfileString("SCANNER", "DEVICE", "", device, sizeof device, ini.c_str());
  if (!device[0]) {
    const SANE_Device** list = nullptr;
    // The name is copied because the device list belongs to SANE. SANE_TRUE limits the search to
    // local devices, so a network scanner has to be named in the ini file.
    if (sane_get_devices(&list, SANE_TRUE) == SANE_STATUS_GOOD && list && list[0])
      std::snprintf(device, sizeof device, "%s", list[0]->name);
  }
  ULERROR rc = 0;
  SANE_Handle h = nullptr;
  if (!device[0]) {
    UL_errdebug(ctx, "scan: no scanner");
    rc = 29100;
  } else if (SANE_Status s = sane_open(device, &h); s != SANE_STATUS_GOOD) {
    UL_errdebugstring(ctx, "scan: cannot open ", device);
    rc = s == SANE_STATUS_DEVICE_BUSY ? 29312 : 29100;
  }
  if (!rc) {
    set_mode(h);
    rc = set_resolution(h);
  }
  std::vector<BYTE> data;
  SANE_Parameters p{};
  if (!rc) {
    SANE_Status s = sane_start(h);
    if (s != SANE_STATUS_GOOD) rc = s == SANE_STATUS_INVAL ? 29319 : scan_error(s);
  }
  // SANE guarantees exact parameters only once the scan has started, so they are asked for here
  // and not after setting the options.
  if (!rc && sane_get_parameters(h, &p) != SANE_STATUS_GOOD) rc = 29330;
  // Requiring last_frame turns away scanners that send colour as separate passes, since only one
  // frame is read.
  if (!rc && ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || !p.last_frame ||
              (p.depth != 1 && p.depth != 8 && p.depth != 16)))
    rc = 29423;  // a frame this page cannot be made from
  if (!rc) rc = read_frame(h, &data);
  // This runs after failures as well, whenever a device was opened. SANE wants sane_cancel to end
  // a scan even when all its data was read, and the handle closed before sane_exit.
  if (h) {
    sane_cancel(h);
    sane_close(h);
  }
  sane_exit();
  if (!rc) rc = write_page(ctx, file, p, data, rows);
  if (rc) UL_errmsg(ctx, "L2_scan", rc);
  return rc;
}
