// A small installation for the phone book tests: a temporary root with
// FAX.ini, the folders of the installation, a utility context on it, and
// helpers that build entries and records.
#pragma once

#include "kovtestfix.h"
#include "pd_book.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pdtest {

// Gives each phone book test an installation of its own and short calls to fill and read the book.
// entry and record build the structures that add hands to the book. Book writes the files first,
// then opens the context on them, and TearDown undoes this in reverse. The list helpers copy what
// a first/next walk yields into vectors and end the walk with PD_epilog, so tests compare whole
// lists instead of stepping through the book themselves.
inline PDENTRY entry(const char* name, const char* fax = "", const char* voice = "",
                     const char* company = "", const char* remark = "", const char* data = "") {
  PDENTRY e{};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.fax, sizeof e.fax, "%s", fax);
  std::snprintf(e.voice, sizeof e.voice, "%s", voice);
  std::snprintf(e.company, sizeof e.company, "%s", company);
  std::snprintf(e.remark, sizeof e.remark, "%s", remark);
  std::snprintf(e.data, sizeof e.data, "%s", data);
  return e;
}

inline PDPHONEREC record(const PDENTRY& e) {
  PDPHONEREC r{};
  std::snprintf(r.name, sizeof r.name, "%s", e.name);
  PD_entrytoinfo(0, &e, r.text);
  return r;
}

class Book : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini",
               "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    // A small file written into each folder is what makes the folder exist, even when the test
    // puts nothing in it.
    for (const char* d : {"DATA", "TEMP", "PROGRAM", "LISTS.V2"}) root.write(std::string("c/ORMENTEL/") + d + "/.keep", "");
    // The text of ini is taken here, so a derived fixture that needs other settings must change it
    // before it calls this SetUp.
    root.write("c/ORMENTEL/DATA/OMDESK.INI", ini);
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    // Neither this path nor the settings belong to a context, so without the two resets an earlier
    // test in the same process could leak into this one.
    PD_forgetphonebookpath();
    *PD_settings() = PDSETTINGS{};
  }
  void TearDown() override {
    PD_close(ctx);
    const char* keep = std::getenv("KOV_PBK_KEEP");
    if (keep && *keep && keep_file && exists("DATA/personal.pbk")) {
      // With KOV_PBK_KEEP naming an existing folder, the test GroupCommands leaves its book there
      // as book_GroupCommands.pbk. The book is closed above before its file is read.
      std::string name = std::string(keep) + "/book_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pbk";
      std::ofstream(name, std::ios::binary) << read("DATA/personal.pbk");
    }
    UL_close(ctx);
    // The context was given this handle by use_language, so the library goes after the context is
    // closed.
    if (lang) FreeLibrary(lang);
  }
  // Dialogs, boxes and report texts take the language library from the context.
  void use_language() {
    if (!lang) lang = LoadLibrary("KOVLANG.DLL");
    ASSERT_NE(lang, 0u);
    DWORD inst = lang;
    ASSERT_EQ(UL_setparm(ctx, ULPARM_LANGINST, &inst), 0);
  }

  ULERROR add(const PDENTRY& e) {
    PDPHONEREC r = record(e);
    return PD_addphone(ctx, e.name, &r);
  }
  // Every name of the book in order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    char name[31];
    SHORT found = 0;
    // An error ends the walk like the last name does; the names read so far are still returned.
    for (ULERROR rc = PD_getfirstname(ctx, name, &found); rc == 0 && found; rc = PD_getnextname(ctx, name, &found))
      out.emplace_back(name);
    PD_epilog(ctx);
    return out;
  }
  // The plain entry of a name shows up as the group " ", so a name without memberships gives one
  // element.
  std::vector<std::string> groups_of(const char* name) {
    std::vector<std::string> out;
    char g[31];
    SHORT found = 0;
    for (ULERROR rc = PD_getfirstgroupofname(ctx, name, g, &found); rc == 0 && found;
         rc = PD_getnextgroupofname(ctx, name, g, &found))
      out.emplace_back(g);
    PD_epilog(ctx);
    return out;
  }
  // A group without members yields one empty name, while a group that does not exist yields an
  // empty vector.
  std::vector<std::string> members_of(const char* group) {
    std::vector<std::string> out;
    char m[31];
    SHORT found = 0;
    for (ULERROR rc = PD_getfirstmember(ctx, group, m, &found); rc == 0 && found;
         rc = PD_getnextmember(ctx, group, m, &found))
      out.emplace_back(m);
    PD_epilog(ctx);
    return out;
  }
  // Pass rc when the test must tell a failed lookup from an entry with empty fields; otherwise the
  // code is dropped.
  PDENTRY byname(const char* name, ULERROR* rc = nullptr) {
    PDENTRY e{};
    ULERROR r = PD_getentrybyname(ctx, name, &e);
    if (rc) *rc = r;
    return e;
  }

  std::string host(const std::string& rel) const { return root.host("c/ORMENTEL/" + rel); }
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
  std::string read(const std::string& rel) const { return root.read("c/ORMENTEL/" + rel); }
  void write(const std::string& rel, const std::string& text) const { root.write("c/ORMENTEL/" + rel, text); }
  bool exists(const std::string& rel) const { return root.exists("c/ORMENTEL/" + rel); }

  std::string ini = "[GENERAL]\r\nUSERNAME=Test\r\n";
  bool keep_file = true;  // the interop reader checks the book afterwards
  kovtest::TempRoot root;
  HULINFO ctx = 0;
  HMODULE lang = 0;
};

}  // namespace pdtest
