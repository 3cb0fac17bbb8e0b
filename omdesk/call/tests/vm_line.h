// A scripted caller behind the device seam for the answering machine's
// tests: every play answers the next scripted keys, every recording the next
// scripted stop, and what was played, recorded and asked as a secret is kept.
// An answer "!n" makes the operation fail with error n; an empty script
// answers "b" (the caller hung up), so no dialogue can loop for ever.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cmsession.h"
#include "vpcall.h"
#include "kovbd.h"
#include "kovtestfix.h"
#include "kovvq.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpmail.h"
#include "vpvoice.h"

namespace vmtest {

struct Line {
  std::deque<std::string> answers;     // keys of each play (or play list)
  std::deque<std::string> stops;       // stop key of each recording
  std::vector<std::string> played;     // file names played, without folder and extension
  std::vector<std::string> recorded;   // paths recorded into
  std::vector<int> secret;             // VP_dtmfsecret at each play
  std::vector<WORD> linestate;         // the line state at each play
  LONG duration = 5;
  ULERROR durationrc = 0;
  WORD wave = 0;
  int beeps = 0;
  std::string voice = "ROCK voice data";  // what each recording writes
  std::function<void(const char*)> onrecord;  // called with each recording's file once written

  std::string next(std::deque<std::string>& q) {
    if (q.empty()) return "b";
    std::string a = q.front();
    q.pop_front();
    return a;
  }
  // How often a prompt was played.
  int count(const std::string& name) const {
    int n = 0;
    for (const auto& p : played) n += p == name;
    return n;
  }
};

inline Line* g_line = nullptr;
inline HULINFO g_ctx = 0;

inline std::string base_name(const char* path) {
  std::string p = path;
  size_t slash = p.find_last_of('\\');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find_last_of('.');
  return dot == std::string::npos ? p : p.substr(0, dot);
}

inline ULERROR answer(const std::string& a, char* digits) {
  if (!a.empty() && a[0] == '!') return static_cast<ULERROR>(std::atoi(a.c_str() + 1));
  std::strcpy(digits, a.c_str());
  return 0;
}

inline WORD line_state() {
  WORD s = 0;
  BD_readitem(g_ctx, 5207, 1, &s);
  return s;
}

// A stored message whose file is gone cannot be played (prompts are not
// looked at: their audio does not matter here).
inline ULERROR speakfile(HULINFO, const char* file, SHORT, SHORT, SHORT, char* digits) {
  digits[0] = 0;
  g_line->played.push_back(base_name(file));
  SHORT exists = 0;
  if (std::strstr(file, "\\DRECV\\") && (UL_checkfileexist(file, &exists) != 0 || !exists)) return ULERR_OPENREAD;
  g_line->secret.push_back(VP_dtmfsecret);
  g_line->linestate.push_back(line_state());
  return answer(g_line->next(g_line->answers), digits);
}

inline ULERROR speakfiles(HULINFO, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT, SHORT, SHORT,
                          char* digits) {
  digits[0] = 0;
  for (SHORT i = 0; i < count; ++i) g_line->played.push_back(base_name(names[i]));
  return answer(g_line->next(g_line->answers), digits);
}

// A recording is a voice file with a few bytes; "!n" leaves the file and
// fails with n (as a recording cut by an error does).
inline ULERROR recordfile(HULINFO, const char* file, char* stop) {
  stop[0] = 0;
  g_line->recorded.push_back(file);
  HANDLE h = UL_cCreateFile(file, 1);
  if (h == INVALID_HANDLE_VALUE) h = UL_cOpenFile(file, 1);
  if (h != INVALID_HANDLE_VALUE) {
    UL_write(h, g_line->voice.data(), static_cast<WORD>(g_line->voice.size()));
    UL_cCloseFile(h);
  }
  if (g_line->onrecord) g_line->onrecord(file);
  return answer(g_line->next(g_line->stops), stop);
}

inline ULERROR beep(HULINFO) {
  ++g_line->beeps;
  return 0;
}

inline ULERROR fileduration(HULINFO, const char*, LONG* seconds) {
  *seconds = g_line->duration;
  return g_line->durationrc;
}

inline ULERROR recordaswave(HULINFO, WORD* yes) {
  *yes = g_line->wave;
  return 0;
}

inline const VPDEVSCRIPT kScript = {speakfile, speakfiles, recordfile, beep, fileduration, recordaswave};

// An installation in a temporary root (PATH C:\ORMENTEL) with the prompt side
// files of script 1, the program INI given, and the scripted line in place.
class CallTest : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  kovtest::VirtualClock clock;
  HULINFO ctx = 0;
  Line line;

  void SetUp() override {
    root.write("c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
    Ini("");
    for (const char* d : {"TEMP", "RECEIVE", "Script1"}) std::filesystem::create_directories(root.host(std::string("c/ORMENTEL/") + d));
    ASSERT_EQ(UL_open(&ctx), 0);
    ASSERT_EQ(UL_setenvpath(ctx), 0);
    ASSERT_EQ(VQ_open(ctx), 0);
    OM_global = OMGLOBAL{};
    CM_sessionreset(CM_RESETRUN);
    VP_registercall();
    OM_global.TIMEOUT = 5;
    OM_global.MAXERRORLOOP = 3;
    OM_global.curscript = 1;
    OM_global.SCRIPTFUNCTION = 32;
    VP_call = VPCALL{};
    g_line = &line;
    g_ctx = ctx;
    VP_setdevscript(&kScript);
  }
  void TearDown() override {
    VP_setdevscript(nullptr);
    g_line = nullptr;
    VQ_close(ctx);
    UL_close(ctx);
  }
  // The program INI: [VOICE] with the logon keys, then extra sections.
  void Ini(const std::string& extra, const std::string& voice = "ASKMAILBOX=0\r\nDIDNUMSTART=0\r\n") {
    root.write("c/ORMENTEL/DATA/OMDESK.INI", "[VOICE]\r\n" + voice + "[MBDEFAULT]\r\nMAILBOXTYPE=1\r\n" + extra);
  }
  void Mailbox(SHORT n, const char* password) {
    ASSERT_EQ(VQ_updatepassword(ctx, n, ("Box " + std::to_string(n)).c_str(), password, ""), 0);
  }
  void Prompt(const std::string& name, const std::string& text = "") {
    root.write("c/ORMENTEL/Script1/" + name + ".VOX", "ROCK ");
    if (!text.empty()) root.write("c/ORMENTEL/Script1/" + name + ".TXT", text + "\r\n");
  }
  void Say(std::initializer_list<const char*> keys) {
    for (const char* k : keys) line.answers.push_back(k);
  }
  std::vector<std::string> Files(const std::string& rel) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root.host(rel), ec)) out.push_back(e.path().filename());
    return out;
  }
  // The voice log's records that are not deleted, oldest first.
  std::vector<VLOGREC> Log() {
    std::vector<VLOGREC> out;
    LOGFIND f{};
    f.direction = 0;
    VLOGREC r{};
    SHORT found = 0;
    for (ULERROR rc = VQ_vlogfindfirst(ctx, 0, &f, &r, &found); !rc && found;
         rc = VQ_vlogfindnext(ctx, 0, &f, &r, &found))
      out.push_back(r);
    return out;
  }
  DWORD Count(SHORT mailbox) {
    DWORD n = 0;
    BD_readcount(ctx, BD_NEWVOICE, mailbox, &n);
    return n;
  }
};

}  // namespace vmtest
