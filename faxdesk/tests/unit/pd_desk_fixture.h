// The phone book's small installation with what sending needs: the SEND
// and TEMP folders, the receive folders and a program INI with
// the [GENERAL] keys.
#pragma once

#include "pd_desk.h"
#include "pd_fixture.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace pdtest {

class Desk : public Book {
 protected:
  void SetUp() override {
    ini = general;
    Book::SetUp();
    for (const char* d : {"SEND", "RECEIVE", "MBOX000/DRECV", "DOCS"}) write(std::string(d) + "/.keep", "");
    PD_state() = PDSTATE{};
  }
  void TearDown() override {
    Book::TearDown();
    PD_state() = PDSTATE{};
  }
  // Lines of a file split at CR LF.
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::string t = read(rel);
    size_t at = 0;
    while (at < t.size()) {
      size_t e = t.find("\r\n", at);
      if (e == std::string::npos) e = t.size();
      out.push_back(t.substr(at, e - at));
      at = e + 2;
    }
    return out;
  }
  // The installation path of a DOS name below C:\ORMENTEL.
  static std::string rel_of(const std::string& dos) {
    std::string r = dos.substr(std::string("C:\\ORMENTEL\\").size());
    for (char& c : r)
      if (c == '\\') c = '/';
    return r;
  }
  // The fax queue's records, in file order.
  std::vector<QUEUEREC> queue() {
    std::vector<QUEUEREC> out;
    QUEUEFIND f{};
    if (FQ_queuefindopen(ctx, &f) != 0) return out;
    QUEUEREC r;
    SHORT found = 0;
    while (FQ_queuefindnext(ctx, &f, &r, &found) == 0 && found) out.push_back(r);
    FQ_queuefindclose(ctx, &f);
    return out;
  }
  mode_t mode_of(const std::string& rel) const {
    struct stat st {};
    stat(host(rel).c_str(), &st);
    return st.st_mode & 0777;
  }
  std::string general =
      "[GENERAL]\r\nUSERNAME=Test User\r\nCOMPANYNAME=Ormentel\r\nFAXNUMBER=555 0100\r\n"
      "DIALPREFIX=9\r\nDIALSUFFIX=\r\n";
};

}  // namespace pdtest
