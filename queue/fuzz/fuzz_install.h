// Shared set-up of the queue library's fuzz targets: the private
// installation root (kovfuzz.h) with the program INI file, and an open
// context on it.
#pragma once

#include <cstdint>
#include <string>

#include "kovfuzz.h"
#include "kovvq.h"

namespace vqfuzz {

using kovfuzz::put;

// The context, and in root the host path of C:\ORMENTEL.
inline HULINFO install(std::string& root) {
  static HULINFO ctx = 0;
  root = kovfuzz::install();
  if (!ctx) {
    const std::string ini = "[KOVFAX1]\r\nDIALRETRY=4\r\n";
    put(root + "/DATA/OMDESK.INI", ini.data(), ini.size());
    UL_open(&ctx);
    UL_setenvpath(ctx);
    FQ_open(ctx);
  }
  return ctx;
}

}  // namespace vqfuzz
