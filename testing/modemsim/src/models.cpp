// The refusals of the REFUSE request, and --model <vendor number>: what a chipset of that vendor answers to ATI and
// which probes it refuses, so that an installer's modem detection finds that
// vendor on the personality (family) that plays its voice.
#include "modemsim/at_engine.h"

#include <cctype>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace modemsim {

namespace {

struct Model {
  const char* personality;
  int vendor;
  std::initializer_list<std::pair<int, const char*>> info;    // ATIn texts
  std::initializer_list<const char*> refused;                 // command lines answered ERROR
  std::initializer_list<std::pair<const char*, const char*>> answers;  // fixed answers (and OK)
};

// Family 3's #VSR=? lists 7200 only (a list with 8000 is family 8's);
// family 4 refuses #CLS; family 5 takes #CLS=8; family 10's +VSM=? names CL1.
const Model kModels[] = {
    {"family3", 3, {{4, "PhoneBlaster 28.8 voice"}}, {}, {{"#VSR=?", "7200"}}},
    {"family3", 4, {{3, "VFX14V 1.00"}}, {"#VBS=8"}, {{"#VSR=?", "7200"}}},
    {"family3", 5, {{3, "ACF V1.1"}}, {}, {{"#VSR=?", "7200"}}},
    {"family3", 6, {{4, "UMC 9624 voice"}}, {}, {{"#VSR=?", "7200"}}},
    {"family3", 8, {{4, "ModemBlaster 28.8"}}, {}, {{"#VSR=?", "7200"}}},
    {"family3", 9, {{7, "Hayes Accura 336"}}, {}, {{"#VSR=?", "7200"}}},
    {"family3", 18, {{4, "Modem Blaster Plus"}}, {}, {{"#VSR=?", "7200"}}},
    {"family4", 11, {}, {"#CLS=8", "#VCID=1"}, {}},
    {"family4", 12, {}, {"#CLS=8"}, {}},
    {"family5", 51, {{0, "1496"}, {2, "ZyXEL U-1496E"}}, {"#VSR=?", "#VBS=8", "#VLS=6"}, {{"#CLS=8", ""}}},
    {"family5", 52, {{0, "2864"}, {2, "ZyXEL U-2864E"}}, {"#VSR=?", "#VBS=8", "#VLS=6"}, {{"#CLS=8", ""}}},
    {"family6", 21, {{4, "PARALLEL V34"}}, {}, {}},
    {"family6", 22, {{4, "PARALLEL V32"}}, {}, {}},
    {"family7", 41, {}, {"#CLS=8", "#VCL=1"}, {}},
    {"family8", 31, {}, {}, {{"#VSR=?", "7200,8000"}}},
    {"family9", 7, {{4, "PCtel HSP56"}}, {}, {}},
    {"family10", 13, {}, {"#CLS=8", "#VCL=1"}, {{"+VSM=?", "128,\"CL1\",8,0"}}},
    {"fax", 98, {}, {"#CLS=8", "#VCL=1", "+FCLASS=8", "#VS1"}, {}},
};

}  // namespace

std::string refuse_request(const std::string& arg, std::map<std::string, int>* refusals) {
  std::istringstream in(arg);
  std::string what, how;
  in >> what >> how;
  for (auto& ch : what) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (what.rfind("AT", 0) == 0) what = what.substr(2);
  if (how == "off") {
    refusals->erase(what);
    return "OK";
  }
  if (how != "error" && how != "silent") return "ERR REFUSE <command> error|silent|off";
  if (refusals->size() >= 64) return "ERR too many refusals";
  (*refusals)[what] = how == "error" ? 1 : 2;
  return "OK";
}

bool apply_model(const std::string& personality, int model, Personality* p) {
  for (const Model& m : kModels) {
    if (personality != m.personality || model != m.vendor) continue;
    // Every model answers ATI2 and ATI7 (a detection waits for their OK).
    if (!p->info.count(2)) p->info[2] = "KOV-SIM 2.0";
    if (!p->info.count(7)) p->info[7] = "KOV-SIM ROM 1.0";
    for (const auto& [n, text] : m.info) p->info[n] = text;
    for (const char* r : m.refused) p->refusals[r] = 1;
    for (const auto& [cmd, text] : m.answers) p->answers[cmd] = text;
    return true;
  }
  return false;
}

}  // namespace modemsim
