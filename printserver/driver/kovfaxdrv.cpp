// kovfaxdrv: the fax printer. Turns page images into the fax printer's print
// stream.
//
//   As a CUPS filter:  kovfaxdrv job user title copies options [file]
//     reads CUPS raster (1 bit, or 8-bit gray cut at half ink) and writes
//     the stream to stdout; a print stream passes unchanged. A document
//     that gives no page fails the job with the reason on stderr.
//   By hand:           kovfaxdrv [--port NAME] [--fine] [file]
//     reads CUPS raster or PBM (P4 or P1; one image per page, 200 dpi across,
//     100 dpi down unless --fine) and writes the stream to stdout, or with
//     --port into that port file of the installation's Windows system folder
//     (written beside it and renamed into place; refused while the previous
//     job's port file is still there).
#include "faxstream.h"

#include "fs/fs.h"

#include <cups/raster.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kovfaxdrv::PageImage;

bool read_all(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// PBM images, one after the other.
bool read_pbm(const std::string& data, bool fine, std::vector<PageImage>* pages) {
  size_t pos = 0;
  auto skip_space = [&] {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
  };
  auto number = [&](int* v) {
    skip_space();
    long n = 0;
    size_t start = pos;
    while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos])) && n < 100000)
      n = n * 10 + (data[pos++] - '0');
    *v = static_cast<int>(n);
    return pos > start && n > 0 && n < 100000;
  };
  for (;;) {
    skip_space();
    if (pos >= data.size()) return !pages->empty();
    if (data.size() - pos < 2 || data[pos] != 'P' || (data[pos + 1] != '4' && data[pos + 1] != '1')) return false;
    const bool raw = data[pos + 1] == '4';
    pos += 2;
    PageImage img;
    if (!number(&img.width) || !number(&img.height)) return false;
    img.fine = fine;
    img.bytes_per_line = (img.width + 7) / 8;
    img.bits.assign(static_cast<size_t>(img.bytes_per_line) * img.height, 0);
    if (raw) {
      ++pos;  // one white-space byte ends the header
      if (data.size() - std::min(pos, data.size()) < img.bits.size()) return false;
      std::memcpy(img.bits.data(), data.data() + pos, img.bits.size());
      pos += img.bits.size();
    } else {
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          skip_space();
          if (pos >= data.size() || (data[pos] != '0' && data[pos] != '1')) return false;
          if (data[pos++] == '1') img.bits[static_cast<size_t>(y) * img.bytes_per_line + x / 8] |= 0x80 >> (x % 8);
        }
    }
    pages->push_back(std::move(img));
  }
}

// CUPS raster pages of 1 bit per pixel.
bool read_raster(cups_raster_t* ras, std::vector<PageImage>* pages, unsigned* pw, unsigned* ph) {
  if (!ras) return false;
  cups_page_header2_t h;
  bool ok = true;
  while (ok && cupsRasterReadHeader2(ras, &h)) {
    const bool gray = h.cupsBitsPerPixel == 8 && h.cupsBitsPerColor == 8;
    if ((h.cupsBitsPerPixel != 1 && !gray) || h.cupsBytesPerLine == 0 || h.cupsHeight > 20000 ||
        h.cupsBytesPerLine > (gray ? 32768u : 4096u) || h.cupsWidth > 8 * 4096u ||
        h.cupsBytesPerLine < (gray ? h.cupsWidth : (h.cupsWidth + 7) / 8)) {
      std::fprintf(stderr, "ERROR: kovfaxdrv takes 1-bit or 8-bit gray raster only\n");
      ok = false;
      break;
    }
    // White-is-one colour spaces are turned round: the stream's 1 is black.
    const bool white_high = h.cupsColorSpace == CUPS_CSPACE_W || h.cupsColorSpace == CUPS_CSPACE_SW;
    PageImage img;
    img.width = static_cast<int>(h.cupsWidth);
    img.height = static_cast<int>(h.cupsHeight);
    img.bytes_per_line = static_cast<int>(gray ? (h.cupsWidth + 7) / 8 : h.cupsBytesPerLine);
    img.fine = h.HWResolution[1] > 150;
    img.bits.resize(static_cast<size_t>(img.bytes_per_line) * img.height);
    std::vector<std::uint8_t> line(h.cupsBytesPerLine);
    for (int y = 0; y < img.height && ok; ++y) {
      ok = cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
      std::uint8_t* out = img.bits.data() + static_cast<size_t>(y) * img.bytes_per_line;
      if (!gray) {
        for (int i = 0; i < img.bytes_per_line; ++i) out[i] = white_high ? static_cast<std::uint8_t>(~line[i]) : line[i];
        continue;
      }
      // 8-bit gray: half ink or more is black (a fax page has no grey).
      for (int x = 0; x < img.width; ++x) {
        const bool black = white_high ? line[x] < 128 : line[x] >= 128;
        if (black) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
      }
    }
    if (pages->empty()) {
      *pw = h.PageSize[0];
      *ph = h.PageSize[1];
    }
    pages->push_back(std::move(img));
  }
  cupsRasterClose(ras);
  return ok;
}

// A descriptor whose first bytes were read already, for the raster reader.
struct Peeked {
  int fd;
  std::string head;
  size_t given = 0;
};

ssize_t read_peeked(void* ctx, unsigned char* buf, size_t len) {
  auto* in = static_cast<Peeked*>(ctx);
  if (in->given < in->head.size()) {
    const size_t n = std::min(len, in->head.size() - in->given);
    std::memcpy(buf, in->head.data() + in->given, n);
    in->given += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    ssize_t n = read(in->fd, buf, len);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Up to n bytes, fewer only at the end of the input.
std::string read_head(int fd, size_t n) {
  std::string head;
  char buf[16];
  while (head.size() < n) {
    ssize_t got = read(fd, buf, std::min(sizeof buf, n - head.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    head.append(buf, static_cast<size_t>(got));
  }
  return head;
}

// The start of every print stream (a printer reset).
const char kStreamStart[] = "\x1b@";

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The stream into the port file, whole or not at all.
int write_port(const std::string& port, const std::string& stream) {
  if (port.empty() || port.find_first_of("/\\:") != std::string::npos || port == "." || port == "..") {
    std::fprintf(stderr, "kovfaxdrv: \"%s\" is not a port name\n", port.c_str());
    return 2;
  }
  char sys[MAX_PATH] = "";
  GetSystemDirectory(sys, sizeof sys);
  std::string dir = kovplat::to_host_path(sys);
  std::string path = kovplat::to_host_path(std::string(sys) + "\\" + port);
  if (dir.empty() || path.empty()) {
    std::fprintf(stderr, "kovfaxdrv: the Windows system folder of the installation cannot be found\n");
    return 1;
  }
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    std::fprintf(stderr, "kovfaxdrv: the previous job is still waiting in %s\n", path.c_str());
    return 3;
  }
  std::string tmp = dir + "/.kovfaxdrv." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && write_all(fd, stream) && fsync(fd) == 0;
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "kovfaxdrv: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    unlink(tmp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool filter = args.size() >= 5 && args.size() <= 6 && args[0].rfind("--", 0) != 0;
  std::string port, file;
  bool fine = false;
  if (filter) {
    if (args.size() == 6) file = args[5];
  } else {
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--port" && i + 1 < args.size()) port = args[++i];
      else if (args[i] == "--fine") fine = true;
      else if (args[i].rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: kovfaxdrv [--port NAME] [--fine] [file]\n"
                             "       kovfaxdrv job user title copies options [file]   (CUPS filter)\n");
        return 2;
      } else file = args[i];
    }
  }
  int fd = 0;
  if (!file.empty() && (fd = open(file.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    std::fprintf(stderr, "ERROR: kovfaxdrv cannot open %s: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<PageImage> pages;
  unsigned pw = 0, ph = 0;
  bool ok;
  if (filter) {
    // What CUPS hands on as it came (a document of a type it cannot
    // convert) reaches this filter too: a print stream made already goes
    // on unchanged, anything else must be raster.
    Peeked in{fd, read_head(fd, 4)};
    if (in.head.compare(0, 2, kStreamStart) == 0) {
      std::string rest;
      const bool copied = write_all(1, in.head) && read_all(fd, &rest) && write_all(1, rest);
      if (fd > 0) close(fd);
      return copied ? 0 : 1;
    }
    // Nothing at all: a filter before this one failed and said why (its
    // words stay the job's status: these are said below them).
    if (in.head.empty()) {
      std::fprintf(stderr, "INFO: kovfaxdrv: nothing came to fax from the filters before it\n");
      return 1;
    }
    bool raster = false;
    for (const char* sync : {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"}) raster = raster || in.head == sync;
    if (!raster) {
      const char* type = std::getenv("CONTENT_TYPE");
      std::fprintf(stderr,
                   "ERROR: kovfaxdrv: the document cannot be turned into fax pages: it came unconverted, as CUPS "
                   "has no filter for its type (%s); the fax printer takes what CUPS converts, such as PDF, "
                   "PostScript, images and text\n",
                   type && *type ? type : "not known");
      return 1;
    }
    ok = read_raster(cupsRasterOpenIO(read_peeked, &in, CUPS_RASTER_READ), &pages, &pw, &ph);
    if (ok && pages.empty()) {
      std::fprintf(stderr, "ERROR: kovfaxdrv: the document has no pages to fax\n");
      return 1;
    }
  } else {
    std::string data;
    ok = read_all(fd, &data);
    if (ok && data.rfind("P", 0) == 0) {
      ok = read_pbm(data, fine, &pages);
    } else if (ok) {
      // CUPS raster is read from a file: the input was taken whole to look at it.
      char tmpl[] = "/tmp/kovfaxdrvXXXXXX";
      int t = mkstemp(tmpl);
      ok = t >= 0 && write_all(t, data) && lseek(t, 0, SEEK_SET) == 0;
      if (t >= 0) unlink(tmpl);
      ok = ok && read_raster(cupsRasterOpen(t, CUPS_RASTER_READ), &pages, &pw, &ph);
      if (t >= 0) close(t);
    }
  }
  if (fd > 0) close(fd);
  if (!ok) {
    std::fprintf(stderr, "ERROR: kovfaxdrv: the input is not a 1-bit CUPS raster or PBM image\n");
    return 1;
  }
  std::string stream;
  kovfaxdrv::StreamWriter w(&stream);
  kovfaxdrv::Paper paper = kovfaxdrv::Paper::Letter;
  if (pw && ph) paper = kovfaxdrv::paper_of_points(pw, ph);
  else if (!pages.empty()) paper = kovfaxdrv::paper_of(pages[0].width, pages[0].height, pages[0].fine);
  w.begin(paper);
  for (const auto& pg : pages) w.page(pg);
  w.end();
  if (!port.empty()) return write_port(port, stream);
  return write_all(1, stream) ? 0 : 1;
}
