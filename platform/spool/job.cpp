// A print job: 1-bit pages drawn into a PDF with cairo (one image per page at
// device resolution, nearest-neighbour so no pixel is blended), then handed
// to the "PDF file" folder, a named file or a CUPS queue.
#include "spool.h"
#include "../fs/fs.h"

#include <array>
#include <atomic>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cctype>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace kovplat::spool {

struct Job::Pdf {
  cairo_surface_t* surface = nullptr;
  ~Pdf() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

namespace fs = std::filesystem;

std::string spool_dir() {
  std::string d = install_root() + "/.kovrun/spool";
  std::error_code ec;
  fs::create_directories(d, ec);
  return d;
}

DWORD error_of_errno(int e) { return e == ENOSPC || e == EDQUOT ? ERROR_NO_SPOOL_SPACE : ERROR_WRITE_FAULT; }

DWORD error_of_cairo(cairo_status_t st) {
  if (st == CAIRO_STATUS_SUCCESS) return ERROR_SUCCESS;
  if (st == CAIRO_STATUS_NO_MEMORY) return ERROR_NOT_ENOUGH_MEMORY;
  return st == CAIRO_STATUS_WRITE_ERROR ? error_of_errno(errno ? errno : EIO) : ERROR_WRITE_FAULT;
}

// A file name from a document title: letters, digits, blank, '-', '_' and
// '.' are kept, anything else (path separators included) becomes '_'.
std::string safe_stem(const std::string& title) {
  std::string s;
  for (char c : title.substr(0, 64)) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_' || c == '.';
    s += ok ? c : '_';
  }
  while (!s.empty() && (s.front() == '.' || s.front() == ' ')) s.erase(0, 1);
  return s.empty() ? "Document" : s;
}

// Copies the spool file to its place (rename when it can).
DWORD place_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return ERROR_SUCCESS;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(to, ec);
    return ERROR_WRITE_FAULT;
  }
  fs::remove(from, ec);
  return ERROR_SUCCESS;
}

// Byte of white-is-1, leftmost-in-MSB pixels -> black-is-1, leftmost-in-LSB.
const std::array<unsigned char, 256>& black_bits_lsb_first() {
  static const std::array<unsigned char, 256> t = [] {
    std::array<unsigned char, 256> a{};
    for (int v = 0; v < 256; ++v) {
      unsigned r = 0;
      for (int b = 0; b < 8; ++b)
        if (!(v & (0x80 >> b))) r |= 1u << b;
      a[static_cast<size_t>(v)] = static_cast<unsigned char>(r);
    }
    return a;
  }();
  return t;
}

cairo_status_t write_fd(void* closure, const unsigned char* data, unsigned int len) {
  int fd = *static_cast<int*>(closure);
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += n;
    len -= static_cast<unsigned>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace {
SubmitHook& submit_hook() {
  static SubmitHook h;
  return h;
}
}  // namespace

void set_submit_hook(SubmitHook hook) { submit_hook() = std::move(hook); }

namespace {
PageHook& page_hook() {
  static PageHook h;
  return h;
}
}  // namespace

void set_page_hook(PageHook hook) { page_hook() = std::move(hook); }

Job::Job(Destination dest, std::string title, std::string output)
    : dest_(std::move(dest)), title_(std::move(title)), output_(std::move(output)) {}

Job::~Job() { cancel(); }

DWORD Job::begin() {
  static std::atomic<int> serial{0};
  spool_path_ = spool_dir() + "/job-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".pdf";
  fd_ = ::open(spool_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) return error_of_errno(errno);
  pdf_ = std::make_unique<Pdf>();
  // The page size is set per page; this one only opens the stream.
  pdf_->surface = cairo_pdf_surface_create_for_stream(write_fd, &fd_, 612, 792);
  cairo_pdf_surface_set_metadata(pdf_->surface, CAIRO_PDF_METADATA_TITLE, safe_stem(title_).c_str());
  return error_of_cairo(cairo_surface_status(pdf_->surface));
}

DWORD Job::add_page(const PageGeometry& g, const std::uint8_t* bits, int stride) {
  if (!pdf_) return ERROR_INVALID_HANDLE;
  if (page_hook()) page_hook()(g, bits, stride);
  int w = g.res_w(), h = g.res_h();
  // The page is a stencil: its black pixels are opaque in an A1 mask that
  // paints black on the white paper. A1 keeps the first pixel in the lowest
  // bit (this is a little-endian build), our rows in the highest. A clear
  // column and row more: PDF renderers round an image's extent up and
  // repeat its last pixels into the one after; this way they repeat clear.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_A1, w + 1, h + 1);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int istride = cairo_image_surface_get_stride(img);
  const auto& flip = black_bits_lsb_first();
  size_t row_bytes = static_cast<size_t>(w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = bits + static_cast<size_t>(y) * static_cast<size_t>(stride);
    unsigned char* dst = data + static_cast<size_t>(y) * static_cast<size_t>(istride);
    for (size_t i = 0; i < row_bytes; ++i) dst[i] = flip[src[i]];
    if (w & 7) dst[row_bytes - 1] &= static_cast<unsigned char>((1u << (w & 7)) - 1);
  }
  cairo_surface_mark_dirty(img);
  double scale = 72.0 / g.dpi;
  cairo_pdf_surface_set_size(pdf_->surface, g.phys_w * scale, g.phys_h * scale);
  cairo_t* cr = cairo_create(pdf_->surface);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_pattern_t* mask = cairo_pattern_create_for_surface(img);
  cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -g.off_x, -g.off_y);
  cairo_pattern_set_matrix(mask, &m);
  cairo_mask(cr, mask);
  cairo_pattern_destroy(mask);
  cairo_show_page(cr);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(img);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(pdf_->surface);
  if (st != CAIRO_STATUS_SUCCESS) return error_of_cairo(st);
  ++pages_;
  return ERROR_SUCCESS;
}

DWORD Job::submit() {
  if (!pdf_) return ERROR_INVALID_HANDLE;
  errno = 0;
  cairo_surface_finish(pdf_->surface);
  DWORD err = error_of_cairo(cairo_surface_status(pdf_->surface));
  pdf_.reset();
  if (err == ERROR_SUCCESS && ::fsync(fd_) != 0 && errno != EINVAL) err = error_of_errno(errno);
  if (::close(fd_) != 0 && err == ERROR_SUCCESS) err = error_of_errno(errno);
  fd_ = -1;
  if (err != ERROR_SUCCESS) {
    cancel();
    return err;
  }
  if (submit_hook()) submit_hook()(spool_path_, dest_);
  switch (dest_.kind) {
    case Destination::Cups: err = cups_submit(dest_.name, spool_path_, title_, &delivered_); break;
    case Destination::File: err = place_file(spool_path_, output_); delivered_ = output_; break;
    case Destination::PdfFolder: err = deliver_to_folder(); break;
  }
  cancel();
  return err;
}

DWORD Job::deliver_to_folder() {
  std::string dir = output_.empty() ? pdf_folder() : std::string();
  if (!output_.empty()) {
    DWORD err = place_file(spool_path_, output_);
    if (err == ERROR_SUCCESS) delivered_ = output_;
    return err;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string stem = dir + "/" + safe_stem(title_);
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".pdf";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return error_of_errno(errno);
    }
    ::close(fd);
    DWORD err = place_file(spool_path_, name);
    if (err == ERROR_SUCCESS) delivered_ = name;
    return err;
  }
  return ERROR_FILE_EXISTS;
}

void Job::cancel() {
  pdf_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!spool_path_.empty()) {
    std::error_code ec;
    fs::remove(spool_path_, ec);
    spool_path_.clear();
  }
}

}  // namespace kovplat::spool
