// Shared set-up of the fuzz targets: the input written to a file, and a
// private installation root for the targets whose code reads FAX.ini and the
// program's folders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kovfuzz {

// Writes size bytes of data as the file name (host path).
inline void put(const std::string& name, const void* data, std::size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The process's installation root (KOV_ROOT), made on the first call: FAX.ini
// naming OMDESK in C:\ORMENTEL, and its folders DATA, SEND, TEMP, RECEIVE,
// PROGRAM and SPOOL. Returns the host path of C:\ORMENTEL.
inline const std::string& install() {
  static std::string base;
  if (base.empty()) {
    char tmpl[] = "/tmp/kov-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    std::string top = made;
    setenv("KOV_ROOT", top.c_str(), 1);
    for (const char* d : {"/c", "/c/WINDOWS", "/c/ORMENTEL", "/c/ORMENTEL/DATA", "/c/ORMENTEL/SEND",
                          "/c/ORMENTEL/TEMP", "/c/ORMENTEL/RECEIVE", "/c/ORMENTEL/PROGRAM", "/c/ORMENTEL/SPOOL"})
      mkdir((top + d).c_str(), 0700);
    const std::string fax = "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n";
    put(top + "/c/WINDOWS/FAX.ini", fax.data(), fax.size());
    base = top + "/c/ORMENTEL";
  }
  return base;
}

}  // namespace kovfuzz
