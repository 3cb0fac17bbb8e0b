// Test fixture of the codec and page-file tests: a temporary installation
// root, an open utility context, and helpers to write and read page files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kovce.h"
#include "kovtestfix.h"
#include "page_samples.h"

namespace cetest {

using Bytes = std::vector<std::uint8_t>;

// Gives each test an open utility context and a temporary root in which its page files live. The
// helpers write a page through the page-file calls and read it back through the decoded-line
// reader, so a test can compare pixels without handling headers itself. A test has to close its
// own reader before it calls readPage, which opens and closes one.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UL_open(&ctx_), 0); }
  void TearDown() override {
    // A test that stops at a failed ASSERT may leave the decoded-line reader open. It is closed
    // here, while the context is still valid, because that reader is shared by the whole process.
    CE_closegetline(ctx_, 0);
    UL_close(ctx_);
  }

  std::string path(const std::string& name) const { return root_.host(name); }

  Bytes readBytes(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    // The empty braces make the end-of-stream iterator; a file that cannot be opened gives an
    // empty vector.
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void writeBytes(const std::string& name, const Bytes& b) const {
    std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // UL_deftiff goes first, as it sets the defaults that the three fields then override. The strip
  // size is left for the caller to set.
  static TIFFINFO info(int width, int length, int compression) {
    TIFFINFO ti;
    UL_deftiff(&ti);
    ti.width = static_cast<SHORT>(width);
    ti.length = static_cast<SHORT>(length);
    ti.compression = static_cast<SHORT>(compression);
    return ti;
  }

  // Writes a page file of the given raw lines, MH coded with the RTC or raw.
  void writePage(const std::string& name, const kovce::samples::Page& page, int compression,
                 int width = 1728) {
    TIFFINFO ti = info(width, static_cast<int>(page.size()), compression);
    TIFFFILE tf;
    ASSERT_EQ(UL_addnormalIFD(ctx_, &ti, &tf, path(name).c_str()), 0);
    long sum = 0;
    std::vector<BYTE> coded(4096);
    for (const auto& raw : page) {
      if (compression == TIFF_CODE_MH) {
        SHORT n = 0;
        CE_compress(ctx_, raw.data(), static_cast<SHORT>(width), coded.data(), &n);
        ASSERT_EQ(UL_writetiffdata(ctx_, &tf, coded.data(), static_cast<DWORD>(n)), 0);
        sum += n;
      } else {
        ASSERT_EQ(UL_writetiffdata(ctx_, &tf, raw.data(), static_cast<DWORD>(raw.size())), 0);
        sum += static_cast<long>(raw.size());
      }
    }
    if (compression == TIFF_CODE_MH) {
      ASSERT_EQ(UL_writetiffdata(ctx_, &tf, CE_rtc(), CE_RTCSIZE), 0);
      sum += CE_RTCSIZE;
    }
    // The size covers the RTC as well, and it must be set before the header is rewritten.
    ti.stripbytes = sum;
    ASSERT_EQ(UL_resettiffheader(ctx_, &ti, &tf), 0);
  }

  // Reads every line of page 1 through CE_getline mode 1.
  kovce::samples::Page readPage(const std::string& name, int extra = 0) {
    TIFFINFO ti;
    kovce::samples::Page page;
    EXPECT_EQ(CE_initgetline(ctx_, path(name).c_str(), &ti), 0);
    // With extra above 0 the loop reads beyond the page's length, to test what the reader gives
    // there.
    for (int i = 0; i < ti.length + extra; ++i) {
      std::vector<std::uint8_t> line(static_cast<size_t>(ti.width / 8));
      // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
      EXPECT_EQ(CE_getline(ctx_, 0, line.data(), static_cast<SHORT>(line.size()), 1), 0);
      page.push_back(line);
    }
    CE_closegetline(ctx_, 0);
    return page;
  }

  kovtest::TempRoot root_;
  HULINFO ctx_ = 0;
};

}  // namespace cetest
