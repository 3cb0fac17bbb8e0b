// Shared set-up of the reader fuzz targets: one utility context and a
// private folder for the input file and the page written from it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ce_pcx.h"

namespace fuzzconv {

inline HULINFO context(std::string& dir) {
  static HULINFO ctx = 0;
  static std::string folder;
  if (!ctx) {
    UL_open(&ctx);
    CE_open(ctx);
    char tmpl[] = "/tmp/kovce-conv-fuzz-XXXXXX";
    folder = mkdtemp(tmpl);
  }
  dir = folder;
  return ctx;
}

inline bool writeFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return true;
}

}  // namespace fuzzconv
