// Shared set-up of the queue library's fuzz targets: a private installation
// root (FAX.ini and the suite's folders) and an open context on it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kovvq.h"

namespace vqfuzz {

inline void put(const std::string& name, const void* data, std::size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The context, and in root the host path of C:\ORMENTEL.
inline HULINFO install(std::string& root) {
  static HULINFO ctx = 0;
  static std::string base;
  if (!ctx) {
    char tmpl[] = "/tmp/kovvq-fuzz-XXXXXX";
    std::string top = mkdtemp(tmpl);
    setenv("KOV_ROOT", top.c_str(), 1);
    for (const char* d : {"/c", "/c/WINDOWS", "/c/ORMENTEL", "/c/ORMENTEL/DATA", "/c/ORMENTEL/SEND",
                          "/c/ORMENTEL/TEMP", "/c/ORMENTEL/RECEIVE", "/c/ORMENTEL/PROGRAM"})
      mkdir((top + d).c_str(), 0700);
    const std::string fax = "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n";
    put(top + "/c/WINDOWS/FAX.ini", fax.data(), fax.size());
    const std::string ini = "[KOVFAX1]\r\nDIALRETRY=4\r\n";
    put(top + "/c/ORMENTEL/DATA/OMDESK.INI", ini.data(), ini.size());
    UL_open(&ctx);
    UL_setenvpath(ctx);
    FQ_open(ctx);
    base = top + "/c/ORMENTEL";
  }
  root = base;
  return ctx;
}

}  // namespace vqfuzz
