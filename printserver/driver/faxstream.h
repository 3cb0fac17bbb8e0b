// The fax printer's print stream: printer escape sequences with 1-bit raster
// lines, one body per page. The writer takes whole page images (1 = black,
// most significant bit first) and writes the stream the fax print service
// reads: prefix, paper command, then per page ESC P CR and the page's lines,
// white runs as ESC J before the next data line, FF at the page's end, and
// ESC ! CR at the end of the job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kovfaxdrv {

enum class Paper { Letter, Legal, A4 };

struct PageImage {
  int width = 0, height = 0;  // pixels
  int bytes_per_line = 0;
  bool fine = false;          // 200 x 200 dpi, else 200 x 100
  std::vector<std::uint8_t> bits;  // height rows of bytes_per_line bytes
};

class StreamWriter {
 public:
  explicit StreamWriter(std::string* out) : out_(out) {}
  // The job's header; the paper is that of the first page.
  void begin(Paper paper);
  void page(const PageImage& img);
  void end();

 private:
  void put(const void* p, size_t n) { out_->append(static_cast<const char*>(p), n); }
  void put(std::uint8_t b) { out_->push_back(static_cast<char>(b)); }
  std::string* out_;
  int keep_ = 209;  // data bytes a line may carry after the paper's offset
};

// The paper a page of this size in pixels fits (200 dpi across, 100 or 200 down).
Paper paper_of(int width, int height, bool fine);
// The paper by its CUPS page size in points.
Paper paper_of_points(unsigned width, unsigned height);

}  // namespace kovfaxdrv
