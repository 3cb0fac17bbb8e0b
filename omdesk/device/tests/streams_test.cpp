// Every voice family through the same cases against a scripted modem on the
// virtual clock, a row per family with its dialogue: the key reader over
// what the modem reported (its codes, the mask, a code cut by the end of a
// read, a flood of keys, secret keys kept out of the trace), and a play
// (the data streamed with its DLE bytes doubled and the family's end bytes,
// a key or a tone that stops it with the family's cancel, keys taken after
// its end, another family's file, no CONNECT). What only one family does is
// in that family's own tests.
#include "device_bench.h"
#include "vpcirrus.h"
#include "vpis101.h"
#include "vpplay.h"
#include "vpsierra.h"
#include "vpvoice.h"
#include "vpzyxel.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vptest::Header;
using vptest::Stuffed;

// One scan of the key reader over what the buffer holds.
struct KeyCase {
  const char* what;
  std::string bytes;
  SHORT max;
  const char* mask;
  ULERROR rc;
  SHORT report;
  const char* keys;
  SHORT end = -1;  // the flag for a complete input (-1: not looked at)
};

// A step of a code that comes in more than one read: the buffer filled
// again from its start, or the bytes added behind it.
struct ReadStep {
  bool refill;
  std::string bytes;
  SHORT report;
  const char* keys;
  SHORT pos = -1;  // where the reader stands after it (-1: not looked at)
};

// A play that a key or a tone stops: where in the data the modem reports.
struct PlayStop {
  size_t size, at;
  std::string reply;  // what the modem sends on seeing the data there
  SHORT max;
  ULERROR rc;
  const char* keys;
  const char* after = nullptr;  // a command sent after the stop
  const char* trace = nullptr;  // a trace line written for it
  std::string sent = "";        // the bytes that stop it (empty: the family's cancel)
};

// A recording the modem ends (or a key or tone in it): what comes after the
// record command's CONNECT, what the routine returns and keeps.
struct RecordCase {
  const char* what;
  std::string stream;
  ULERROR rc;
  const char* key;
  long kept;                   // voice bytes in the file (-1: the file is gone, -2: not looked at)
  const char* data = nullptr;  // the voice bytes kept, where they are known to the byte (length: kept)
  const char* mask = "";       // events not to stop on
  const char* stop = nullptr;  // bytes sent to stop it
  bool connect = true;         // the record command's CONNECT comes first
};

struct StreamFamily {
  const char* name;
  SHORT type, vendor;
  ULERROR (*initdata)(HULINFO);
  void (*script)(cmtest::FakeModem&);  // the modem's replies
  ULERROR (*reader)(HULINFO, SHORT*);
  std::string (*key)(char);  // how the modem reports a key
  std::string header;        // the family's voice file header
  std::string cancel;        // the play cancel's bytes
  std::string end;           // the play's end bytes
  bool tonecancels;          // a tone read by the key reader cancels the play
  std::vector<KeyCase> keys;
  std::vector<ReadStep> split;
  int floodpasses;  // reads over 200 keys
  // Secret keys: their bytes and keys, the trace's words for one of them
  // (never written) and for a masked one; a menu key's bytes and words.
  std::string secret;
  const char* secretkeys;
  std::vector<std::string> hidden;
  const char* masked;
  std::string menu;
  const char* menutrace;
  // The play.
  ULERROR (*speak)(HULINFO, const char*, SHORT, SHORT, SHORT, char*);
  const char* playcommand;  // the command after which the data flows
  std::vector<size_t> sizes;
  std::vector<std::string> playcommands;  // sent for a play, in this order
  bool whole;                             // after the play command: the data and end bytes only
  std::string afterend;                   // the modem's reply to the end bytes
  const char* playkeys;                   // the keys of that reply
  std::vector<PlayStop> stops;
  bool crlines;            // the data carries a CR now and then (a modem with no reply to what it takes as a line)
  std::string late;        // the end reply with a key after it, taken by the wait after the play
  const char* latekey;
  std::string foreign;     // another family's header, refused
  ULERROR foreignrc;
  const char* noconnect;   // the play command's reply that is no CONNECT (nullptr: not tried)
  bool exact = false;      // the play's commands are those from the first, exactly
  // The recording.
  ULERROR (*record)(HULINFO, const char*, char*) = nullptr;
  const char* recordcommand = nullptr;
  std::vector<RecordCase> records = {};
  std::string recordheader = "";  // how a recorded file begins
  bool wave = false;              // it records WAVE files (.WAV) of 8-bit samples at 8000 a second
  const char* recordsent = nullptr;  // a command every recording sends
  std::string recordstop = "";       // the program's stop, and the modem's end after it
  std::string recordstopreply = "";
  // Local voice: a play on the handset or speaker to its end.
  ULERROR (*localspeak)(HULINFO, const char*, SHORT, WORD*) = nullptr;
  SHORT localspeaker = 0;  // playspeaker
  SHORT localvolume = 50;  // PLAYVOLUME
  std::vector<std::pair<std::string, std::string>> localreplies = {};  // (command, reply)
  std::string localend = "";                                          // its end bytes, and the reply to them
  std::string localendreply = "";
  std::vector<std::string> localcommands = {};  // sent in this order (those from the first, exactly: localexact)
  bool localexact = false;
  SHORT localbusy = -1;       // VP_devdata.localbusy after it (-1: not looked at)
  bool localforeign = false;  // another family's file is refused unsent
  // A local recording that the modem (or a key) ends.
  ULERROR (*localrec)(HULINFO, const char*, WORD*) = nullptr;
  const char* localrecname = nullptr;  // the name the routine is given
  const char* localreccommand = nullptr;
  SHORT localinput = -1;  // LOCALINPUT and LOCALBITSPERSAMPLE (-1: as they are)
  SHORT localbits = -1;
  std::string localfile = "";    // the file it writes
  std::string localheader = "";  // how it begins (empty: a WAVE file of 8-bit samples at 8000 a second)
  std::string localstream = "";        // what comes after its CONNECT
  std::string localdata = "";          // the voice bytes kept
  std::string localsent = "";          // bytes sent to end it
  std::string localsentreply = "";     // the modem's end after them
  const char* localafter = nullptr;    // a command sent after it
};

std::string DleKey(char k) { return std::string("\x10") + k; }
std::string SierraKey(char k) { return std::string("\x10#VD") + k; }

const std::string kCirrusCancel("\x00\x10\x41\x10\x03\x10\x03", 7);
const std::string kZyxelCancel("\x00\x10\x03\x10\x03", 5);
const std::string kSierraCancel("\x00\x10\x18\x10\x18\x10\x03\x10\x03", 9);
const std::string kPlayCancel("\x00\x10\x18", 3);
const std::string kEnd("\x00\x10\x03", 3);
const std::string kRock("ROCK \x02\0\0\0\0\x02\0\0\0\0\0", 16);
const std::string kSierraHeader("SIERR\x02\0\0\0\0\x08\0\0\0\0\0", 16);

void PlayScript(cmtest::FakeModem& m) {
  // The modem leaves voice transmit mode after the end or cancel bytes.
  m.onRaw(kEnd, "VCON\r\n");
  m.onRaw(std::string("\x10\x03", 2), "");
  m.onRaw(kPlayCancel, "VCON\r\n");
  m.on("AT#VTX", "CONNECT\r\n");
}
void CirrusScript(cmtest::FakeModem& m) {
  m.otherwise("OK\r\n");
  // A play ends on its end bytes or its cancel; a recording on DLE SUB.
  m.onRaw(kEnd, "OK\r\n");
  m.onRaw(kCirrusCancel, "OK\r\n");
  m.onRaw("\x10\x1A", "\x10\x03\r\nOK\r\n");
  m.on("AT#VPY", "CONNECT\r\n");
}
void ZyxelScript(cmtest::FakeModem& m) {
  m.otherwise("OK\r\n");
  m.on("AT+FCLASS=?", "0,1,2,8\r\nOK\r\n");
  m.on("AT+VLS=2", "VCON\r\n");
  m.on("AT+VTX", "CONNECT\r\n");
  // Model 51's streams end with VCON after their end or cancel bytes.
  m.onRaw("\x10\x03\x10\x03", "VCON\r\n");
  m.onRaw(std::string("\x00\x10\x14", 3), "VCON\r\n");
}
void SierraScript(cmtest::FakeModem& m) {
  m.otherwise("OK\r\n");
  m.on("AT+FCLASS=?", "\r\n0,1,2,8\r\n\r\nOK\r\n");
  m.onRaw(kSierraCancel, "OK\r\n");
  m.on("AT#VSV", "CONNECT\r\n");
  m.onRaw(std::string("\x00\x10\x03\x10\x03", 5), "OK\r\n");
}
void Is101Script(cmtest::FakeModem& m) {
  m.otherwise("OK\r\n");
  m.on("AT+FCLASS=?", "0,1,2,8\r\nOK\r\n");
  // The modem leaves a play on its end, cancel or abort bytes.
  m.onRaw(kPlayCancel, "VCON\r\n");
  m.on("AT+VTX", "CONNECT\r\n");
}

// Seconds of voice at 8000 bytes a second (a CR now and then).
std::string Audio(size_t seconds) {
  std::string audio(seconds * 8000, 'v');
  for (size_t i = 499; i < audio.size(); i += 500) audio[i] = '\r';
  return audio;
}

// Family 6's stream: 500 bytes of start-up, then `bytes` of voice and an event.
std::string SierraStream(long bytes, const std::string& event) {
  return std::string(500 + bytes, 'v') + event + "\x10\x03\r\nOK\r\n";
}

// Family 10's local recording: 13000 bytes of sound with a DLE (doubled
// in the stream) and the handset's '#'; kept with what the modem sent
// before its DLE ETX.
std::string HandsetSound() {
  std::string audio;
  for (int i = 0; i < 13000; ++i) audio += static_cast<char>(0x20 + i % 64);
  audio[5000] = 0x10;
  return audio;
}
std::string HandsetStream() {
  const std::string audio = HandsetSound();
  return audio.substr(0, 5000) + "\x10\x10" + audio.substr(5001) + "\x10#";
}

const std::string kZyxel51End("\x10\x03\r\nVCON\r\n");
const std::string kZyxel52End("\x10\x03\r\nOK\r\n");

void Zyxel52Script(cmtest::FakeModem& m) {
  ZyxelScript(m);
  // Model 52's streams end with OK; its stop (DLE '!') ends a recording.
  m.onRaw("\x10\x03\x10\x03", "OK\r\n");
  m.onRaw(std::string("\x00\x10\x14", 3), "OK\r\n");
  m.onRaw("\x10!", "\x10\x03\r\nOK\r\n");
}

const StreamFamily kFamilies[] = {
    {"family3", 3, 0, RVP_devinitdata, PlayScript, RVP_devgettouchtone, DleKey, kRock, kPlayCancel, kEnd, false,
     {
         {"digit", "\x10" "5", 1, "", 0, -1, "5", 0},
         {"two digits of four", "xx\x10" "1yy\x10" "2", 4, "", 0, 2, "12", 0},
         {"hash completes", "\x10" "1\x10" "2\x10#", 4, "", 0, -1, "12#", 0},
         {"star", "\x10" "1\x10*", 4, "", 0, -1, "*", 1},
         {"busy drops digits", "\x10" "1\x10" "2\x10" "b", 4, "", 0, -1, "b", 1},
         {"dial tone as busy", "\x10" "d", 4, "", 0, -1, "b", 1},
         {"fax tone", "\x10" "c", 4, "", VPERR_FAXTONE, 0, ""},
         {"data tone e", "\x10" "e", 4, "", VPERR_DATATONE, 0, ""},
         {"data tone D", "\x10" "D", 4, "", VPERR_DATATONE, 0, ""},
         {"handset", "\x10t", 4, "", VPERR_USERABORT, 0, ""},
         {"masked fax tone", "\x10" "c", 4, "ect", 0, 0, "", 0},
         {"masked handset", "\x10t\x10" "7", 4, "ect", 0, 0, "", 0},
         {"unknown code", "\x10u\x10q", 4, "", 0, 0, "", 0},
     },
     {{true, "abc\x10", 0, "", 3}, {false, "7", 1, "7"}},
     3,
     "\x10" "4\x10" "7\x10" "1\x10" "9", "4719", {"4719", "DLE = 4"}, "DLE = *", "\x10" "5", "DLE = 5",
     RVP_devspeakfile, "AT#VTX", {1500}, {"AT#VBS=2", "AT#VTX", "AT#BDR=0"}, false, "VCON\r\n", "",
     {{100000, 600, "\x10" "5\x10" "6", 1, 0, "5"},
      {100000, 600, "\x10" "c", 1, VPERR_FAXTONE, "", "AT#BDR=0", "detect = "}},
     true, "VCON\r\n\x10" "4", "4", std::string("SIERR\x02\0\0\0\0\x01\0\0\0\0\0", 16), 13104, "ERROR\r\n",
     false, nullptr, nullptr, {}, "", false, nullptr, "", "",
     // on the speaker to its end, back to the default rate after it
     RVP_devlocalspeakfile, 1, 50, {{"AT#VLS=2", "VCON\r\n"}}, kEnd, "", {"AT#VTX", "AT#BDR=8"}, false, 2, false},
    // The modem's own end of data ends a recording: no second end is waited for.
    {"family9", 3, 0, PP_devinitdata, PlayScript, PP_devgettouchtone, DleKey, kRock, kPlayCancel, kEnd, false, {}, {}, 0,
     "", nullptr, {}, nullptr, "", nullptr,
     PP_devspeakfile, "AT#VTX", {}, {}, false, "", "", {}, false, "", nullptr, "", 0, nullptr,
     false, nullptr, nullptr, {}, "", false, nullptr, "", "",
     nullptr, 0, 50, {{"AT#VLS=3", "VCON\r\n"}}, "", "", {}, false, -1, false,
     PP_devlocalrecfile, "C:\\ORMENTEL\\TEMP\\MEMO", "AT#VRX", 1, 2, "c/ORMENTEL/TEMP/MEMO.VOX", kRock,
     "abc\x10\x10" "def\x10\x03VCON\r\n", "abc\x10" "def"},
    {"family4", 4, 11, CVP_devinitdata, CirrusScript, CVP_devgettouchtone, DleKey, Header("CIRRU", 8), kCirrusCancel,
     kEnd, true,
     {
         {"digit", "\x10" "5", 4, "", 0, 1, "5"},
         {"four digits", "\x10" "1\x10" "2\x10" "3\x10" "4", 4, "", 0, -1, "1234"},
         {"F is #", "\x10" "1\x10" "F", 4, "", 0, -1, "1#"},
         {"E is *", "\x10" "1\x10" "E", 4, "", 0, -1, "*"},
         {"e is busy", "\x10" "e", 4, "", 0, -1, "b"},
         {"silence", "\x10q", 4, "", 0, -1, "q"},
         {"N is the fax tone", "\x10N", 4, "", VPERR_FAXTONE, 0, ""},
         {"g is the data tone", "\x10g", 4, "", VPERR_DATATONE, 0, ""},
         {"D data tone", "\x10" "D", 4, "", VPERR_DATATONE, 0, ""},
         {"mask before translation", "\x10" "c", 4, "c", 0, 0, ""},
         {"masked c, N still the fax tone", "\x10N", 4, "c", VPERR_FAXTONE, 0, ""},
         {"doubled data byte", "\x10\x10" "7", 4, "", 0, 0, ""},
         {"unknown code", "\x10u\x10" "8", 4, "", 0, 1, "8"},
     },
     {{true, "\x10" "3\x10", 1, "3"}, {false, "4", 2, "34"}},
     220,
     "\x10" "4\x10" "7", "47", {"DLE = 4", "47"}, "DLE = *", "\x10" "5", "DLE = 5",
     CVP_devspeakfile, "AT#VPY", {}, {}, false, "", "",
     {{20000, 2100, "\x10N", 1, VPERR_FAXTONE, ""}},
     false, "OK\r\n\x01\x01\x10" "7", "7", kRock, 13104, nullptr, false,
     CVP_devrecordfile, "AT#VRD",
     {
         {"hash", "abc\x10\x10" "d\x10#", 0, "#", 5, "abc\x10" "d"},
         {"F is hash", "xy\x10" "F", 0, "#", 2, "xy"},
         {"fax tone after ETX", "xy\x10N", VPERR_FAXTONE, "", 2, "xy"},
         {"g is the data tone", "xy\x10g", VPERR_DATATONE, "", 2, "xy"},
         {"D is the data tone", "xy\x10" "D", VPERR_DATATONE, "", 2, "xy"},
         {"e is the busy tone", "xy\x10" "e", 0, "b", 2, "xy"},
         {"busy masked, then silence", "xy\x10" "bz\x10q", 0, "q", 3, "xyz", "b"},
         // the modem is slow to take the stop: its dial tone after the busy
         // tone neither replaces the key nor adds to the message
         {"busy, then dial tone before the end", "xy\x10" "ezz\x10" "d", 0, "b", 2, "xy"},
         // a modem that stops sending: 8125, the part recorded stays on disk
         {"the modem stops sending", "half", CMERR_FAXCOMM, "", 4, "half"},
     },
     Header("CIRRU", 8)},
    {"family4m12", 4, 12, CVP_devinitdata, CirrusScript, CVP_devgettouchtone, DleKey, Header("CIRRU", 4),
     kCirrusCancel, kEnd, true, {}, {}, 0,
     "", nullptr, {}, nullptr, "", nullptr,
     CVP_devspeakfile, "AT#VPY", {3000}, {"AT#VPL=126", "AT#VSR=8000", "AT#VSM=AD4", "AT#VPY"}, false, "OK\r\n", "",
     {{20000, 2100, "\x10" "1\x10" "2\x10" "3\x10" "4", 4, 0, "1234"}},
     false, "", nullptr, "", 0, nullptr, true},
    {"family5", 5, 51, ZVP_devinitdata, ZyxelScript, ZVP_devgettouchtone, DleKey, Header("ZyXEL", 3),
     std::string("\x00\x10\x14", 3), "\x10\x03\x10\x03", true,
     {
         {"digits and A-D", "\x10" "1\x10" "A\x10" "D", 4, "", 0, 3, "1AD"},
         {"hash completes", "\x10" "1\x10#", 4, "", 0, -1, "1#"},
         {"star alone", "\x10" "1\x10" "2\x10*", 4, "", 0, -1, "*"},
         {"I alone", "\x10I", 4, "", 0, -1, "I"},
         {"L alone", "\x10L", 4, "", 0, -1, "L"},
         {"fax tone", "\x10" "c", 4, "", VPERR_FAXTONE, 0, ""},
         {"data tone", "\x10" "e", 4, "", VPERR_DATATONE, 0, ""},
         {"handset", "\x10H", 4, "", ZVPERR_HANDSET, 0, ""},
         {"masked", "\x10" "c", 4, "c", 0, 0, ""},
         {"doubled DLE", "\x10\x10" "5", 4, "", 0, 0, ""},
     },
     {{true, "\x10" "7\x10", 1, "7"}},
     220,
     "\x10" "4\x10" "7", "47", {"DLE = 4", "47"}, "DLE = *", "\x10" "5", "DLE = 5",
     // a file plays in blocks of half the room, at most 512 bytes, code 3
     // with "AT+VSM=3"
     ZVP_devspeakfile, "AT+VTX", {700}, {"AT+VSM=3", "AT+VTX"}, false, "VCON\r\n", "",
     {{8000, 1100, "\x10" "5", 1, 0, "5", nullptr, nullptr, kZyxelCancel},
      {8000, 1100, "\x10" "c", 1, VPERR_FAXTONE, "", "ATS39=64"}},
     false, "", nullptr, "", 0, nullptr, false,
     ZVP_devrecordfile, "AT+VRX",
     {
         {"hash", "ab\x10\x10" "c\x10#" + kZyxel51End, 0, "#", 4, "ab\x10" "c", "", "A"},
         {"silence", "xy\x10q" + kZyxel51End, 0, "b", 2, "xy", "", "A"},
     },
     Header("ZyXEL", 4)},
    {"family5m52", 5, 52, ZVP_devinitdata, Zyxel52Script, ZVP_devgettouchtone, DleKey, Header("ZyXEL", 4),
     std::string("\x00\x10\x14", 3), "\x10\x03\x10\x03", true, {}, {}, 0,
     "", nullptr, {}, nullptr, "", nullptr,
     ZVP_devspeakfile, "AT+VTX", {}, {}, false, "", "", {}, false, "", nullptr, "", 0, nullptr, false,
     ZVP_devrecordfile, "AT+VRX",
     {
         {"silence", "xy\x10s" + kZyxel52End, 0, "b", 2, "xy", "", "\x10!"},
         {"fax tone", "xy\x10" "c" + kZyxel52End, VPERR_FAXTONE, "", 2, "xy", "", "\x10!"},
     },
     Header("ZyXEL", 4)},
    {"family6", 6, 0, SVP_devinitdata, SierraScript, SVP_devgettouchtone, SierraKey, kSierraHeader, kSierraCancel,
     std::string("\x00\x10\x03\x10\x03", 5), true,
     {
         {"key as #V code", "\x10#VD5", 4, "", 0, 1, "5"},
         {"bare #V code", "xx#VD7", 4, "", 0, 1, "7"},
         {"four keys", "\x10#VD1\x10#VD2\x10#VD3\x10#VD4", 4, "", 0, -1, "1234"},
         {"hash completes", "\x10#VD1\x10#VD2\x10#VD#", 4, "", 0, -1, "12#"},
         {"star", "\x10#VD1\x10#VD*", 4, "", 0, -1, "*"},
         {"busy as b", "\x10" "b", 4, "", 0, -1, "b"},
         {"silence code", "\x10#VIS", 4, "", 0, -1, "b"},
         {"ring-back", "\x10#VIR", 4, "", 0, -1, "b"},
         {"fax tone", "\x10#VDG", 4, "", VPERR_FAXTONE, 0, ""},
         {"data tone", "\x10#VDD", 4, "", VPERR_DATATONE, 0, ""},
         {"handset", "\x10#VTH", 4, "", SVPERR_HANGUP, 0, ""},
         {"off hook", "\x10#VTO", 4, "", SVPERR_HANGUP, 0, ""},
         {"fax tone masked", "\x10#VDG\x10#VD3", 4, "c", 0, 0, ""},
         {"unknown group is #", "\x10#VX9", 4, "", 0, -1, "#"},
         {"not V", "\x10#AB5\x10#VD8", 4, "", 0, 1, "8"},
         {"doubled data byte", "\x10\x10" "7", 4, "", 0, 0, ""},
         {"code cut short waits", "\x10#VD9\x10#V", 4, "", 0, 1, "9"},
     },
     // a code that comes in two reads is taken whole on the second (the
     // buffer is refilled from its start: the whole code)
     {{true, "\x10#V", 0, ""}, {true, "\x10#VD", 0, ""}, {false, "6", 1, "6"}},
     1,
     "\x10" "4\x10#VD7\x10#VD1", "471", {"DLE = 4", "DLE=#7"}, "DLE=#*", "\x10#VD5", "DLE=#5",
     // a file within one block is sent and left to the modem at once; a
     // longer one waits for the modem's OK
     SVP_devspeakfile, "AT#VSV", {300, 512, 3000}, {"AT#VS1", "AT#VSS=2", "AT#VT1", "AT#VSV"}, true, "OK\r\n", "",
     {{6000, 900, "\x10#VD1\x10#VD2\x10#VD3\x10#VD4", 4, 0, "1234"}},
     false, "", nullptr, "", 0, "", false,
     SVP_devrecordfile, "AT#VD1",
     {
         // 8000 bytes a second; the first 500 voice bytes are dropped
         {"# after 10 s", SierraStream(80000, "\x10#VD#"), 0, "#", 80000 - 2000},
         {"busy after 3 s", SierraStream(24000, "\x10" "b"), SVPERR_HANGUP, "b", -1},
         {"silence after 20 s", SierraStream(160000, "\x10s"), 0, "b", 160000 - 36000},
         {"fax tone after 2 s", SierraStream(16000, "\x10#VDGzz\x10\x03"), VPERR_FAXTONE, "b", -1},
         {"handset: uncut", SierraStream(48000, "\x10#VTH"), 0, "b", 48000},
         // a DLE pair cut by the first 500 bytes is read as a pair; the
         // doubled DLE is stored once
         {"DLE pair at the start's edge",
          std::string(499, 'v') + "\x10\x10" + std::string(8, 'w') + "\x10\x10" "a" + "\x10#VTH\x10\x03\r\nOK\r\n", 0, "b",
          10, "wwwwwwww\x10" "a"},
     },
     kSierraHeader, false, "AT#VB=60,1", "", "",
     nullptr, 0, 50, {}, "", "", {}, false, -1, false,
     // it drops its first 400 voice bytes as start-up noise, not the
     // stream's first 400 bytes: a doubled DLE counts once, and a dial tone
     // right behind them still ends the recording
     SVP_devlocalrecfile, "C:\\ORMENTEL\\TEMP\\MEMO.VOX", "AT#VD1", -1, -1, "c/ORMENTEL/TEMP/MEMO.VOX",
     kSierraHeader, std::string(399, 'a') + "\x10\x10" + "\x10#VDT" + std::string(600, 'b') + "\x10\x03\r\nOK\r\n", std::string(600, 'b'),
     "\x10\x03\x10\x03"},
    {"family7", 7, 0, AVP_devinitdata, Is101Script, AVP_devgettouchtone, DleKey, "", kPlayCancel, "\x10\x03\x10\x03",
     false,
     {
         {"unshielded digits", "\x10" "1\x10" "2", 4, "", 0, 0, ""},
         {"shielded digit", "\x10/\x10" "5\x10~", 4, "", 0, 1, "5"},
         {"shield once", "\x10/\x10" "5\x10" "6", 4, "", 0, 1, "5"},
         {"unshielded hash ends", "\x10#", 4, "", 0, -1, ""},
     },
     {}, 0,
     "", nullptr, {}, nullptr, "", nullptr,
     // a shielded key after the end is collected and the modem told
     VP_devspeakfile, "AT+VTX", {3000}, {"AT+VGT=128", "AT+VSM=131,8000", "AT+VTX"}, false,
     "\x10/\x10" "4\x10~OK\r\n", "4", {},
     false, "", nullptr, kRock, ULERR_WAVINVALID, nullptr, false,
     VP_devrecordfile, "AT+VRX",
     {
         {"silence after 8 s keeps 3", Audio(8) + "\x10q", 0, "b", 3 * 8000},
         {"silence after 4 s goes", Audio(4) + "\x10s", VPERR_BLANKSHORT, "b", -1},
         {"busy after 6 s keeps 2", Audio(6) + "\x10" "b", 0, "b", 2 * 8000},
         {"key keeps all", Audio(1) + "\x10#", 0, "#", 8000},
         {"fax tone deletes", Audio(6) + "\x10" "c", VPERR_FAXTONE, "", -1},
     },
     "AT&T ", false, nullptr, "\x10!\x10!", "\x10\x03OK\r\n",
     // the set-up, the bytes with DLE doubled, the end bytes; the gain
     // follows the volume
     VP_devlocalspeakfile, 0, 100, {}, std::string("\x00\x10\x03\x10\x03", 5), "OK\r\n",
     {"AT+FCLASS=8", "AT+VLS=2", "AT+VGT=255", "AT+VSD=128,0", "AT+VSM=131,8000", "AT+VTX", "AT+FCLASS=0"}, true, -1,
     true},
    {"family10", 10, 0, XP_devinitdata, Is101Script, XP_devgettouchtone, DleKey, "", kPlayCancel, kEnd, false,
     {
         {"digits", "\x10" "1\x10" "2", 4, "", 0, 2, "12"},
         {"maximum", "\x10" "1\x10" "2\x10" "3", 2, "", 0, -1, "12"},
         {"hash ends", "\x10" "1\x10#", 4, "", 0, -1, "1#"},
         {"slash ignored", "\x10/\x10" "4", 4, "", 0, 1, "4"},
         {"star replaces", "\x10" "1\x10*", 4, "", 0, -1, "*"},
         {"busy", "\x10" "b", 4, "", 0, -1, "b"},
         {"fax tone", "\x10" "c", 4, "", VPERR_FAXTONE, 0, ""},
         {"data tone", "\x10" "e", 4, "", VPERR_DATATONE, 0, ""},
         {"handset", "\x10H", 4, "", VPERR_USERABORT, 0, ""},
         {"masked fax tone", "\x10" "c\x10" "7", 4, "ec", 0, 0, ""},
         {"unknown code", "\x10q\x10u", 4, "", 0, 0, ""},
     },
     {{true, "\x10", 0, ""}, {false, "3", 1, "3"}},
     1,
     "\x10" "7\x10" "3", "73", {"DLE = 7"}, "DLE = *", "\x10" "5", "DLE = 5",
     nullptr, nullptr, {}, {}, false, "", "", {}, false, "", nullptr, "", 0, nullptr, false,
     VP_devrecordfile, "AT+VRX",
     {
         {"key cuts 500 ms", Audio(2) + "\x10#", 0, "#", 2 * 8000 - 4000},
         {"silence cuts 5 s", Audio(6) + "\x10q", 0, "b", 8000},
         {"short silence goes", Audio(2) + "\x10s", VPERR_BLANKCUT, "b", -1},
         {"data tone deletes", Audio(3) + "\x10" "e", VPERR_DATATONE, "", -1},
         {"no CONNECT", "ERROR\r\n", VPERR_RECNOCONNECT, "", -2, nullptr, "", "\x10!\x10!", false},
     },
     "", true, nullptr, "\x10!\x10!", "\x10\x03OK\r\n",
     nullptr, 0, 50, {}, "", "", {}, false, -1, false,
     // a DLE DLE pair is one byte, the handset's '#' ends it, the modem's data
     // up to its DLE ETX is kept, in an 8-bit WAVE file
     VP_devlocalrecfile, "C:\\ORMENTEL\\TEMP\\MEMO.VOX", "AT+VRX", -1, -1, "c/ORMENTEL/TEMP/MEMO.WAV", "",
     HandsetStream(), HandsetSound() + "ab", "\x10!\x10!", "ab\x10\x03OK\r\n", "AT+FCLASS=0"},
    {"family11", 11, 0, XA_devinitdata, Is101Script, XA_devgettouchtone, DleKey, "", kPlayCancel, kEnd, false,
     {
         {"digits", "\x10" "9", 4, "", 0, 1, "9"},
         {"maximum 0 collects", "\x10" "9\x10" "8", 0, "", 0, 2, "98"},
     },
     {{true, "\x10", 0, ""}, {false, "3", 1, "3"}},
     1,
     "\x10" "7\x10" "3", "73", {"DLE = 7"}, "DLE = *", "\x10" "5", "DLE = 5",
     nullptr, nullptr, {}, {}, false, "", "", {}, false, "", nullptr, "", 0, nullptr},
};

// The bench with a family's modem script, data and settings.
class FamilyBench : public vptest::DeviceBench {
 protected:
  void Begin(const StreamFamily& f) {
    f.script(modem_);
    Open();
    VP_devtype = f.type;
    if (f.vendor) OM_global.VENDOR = f.vendor;
    OM_global.MAXRECORDTIME = 60;
    OM_global.PLAYVOLUME = 50;
    OM_global.BITSPERSAMPLE = f.type == 6 ? 8 : 4;
    OM_global.CALLSCREENING = 0;
    CVP_emulation = 0;
    f.initdata(ctx_);
    ClearKeys();
    VP_pickuppos = 0;
  }
  void TearDown() override {
    VP_devtype = 3;
    VP_timer = VP_TIMERSTART;
    CVP_emulation = 0;
    SVP_panel = SVP_panelnone();
    VP_voiceparm.SILENCELEVEL = -1;
    VP_voiceparm.SILENCEDURATION = -1;
    DeviceBench::TearDown();
  }
};

class Streams : public FamilyBench, public ::testing::WithParamInterface<StreamFamily> {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Begin(GetParam());
  }
  // The voice data of a play: n bytes holding DLE bytes (and no end or
  // cancel sequence), a marker at `at`.
  std::string Data(size_t n, const std::string& marker = "", size_t at = 0) {
    std::string data;
    for (size_t i = 0; i < n; ++i) {
      // A CR now and then keeps the scripted modem's command line short.
      if (GetParam().crlines && i % 500 == 499) data += '\r';
      else data += static_cast<char>(i % 7 == 3 ? 0x10 : 0x40 + i % 31);
    }
    if (!marker.empty()) data.replace(at, marker.size(), marker);
    return data;
  }
  // A voice file of the family at C:\ORMENTEL\TEMP\<name>.VOX.
  std::string Voice(const std::string& name, const std::string& data, const std::string& header = "") {
    const std::string h = header.empty() ? (GetParam().header.empty() ? Native() : GetParam().header) : header;
    WriteFile("c/ORMENTEL/TEMP/" + name + ".VOX", h + data);
    return "C:\\ORMENTEL\\TEMP\\" + name + ".VOX";
  }
  static std::string Native() { return std::string(reinterpret_cast<const char*>(VP_devdata.voicehdr), VP_HEADERLEN); }
};

void PrintTo(const StreamFamily& f, std::ostream* os) { *os << f.name; }

std::string RowName(const ::testing::TestParamInfo<StreamFamily>& info) { return info.param.name; }

// One scan of the key reader over what the buffer holds, by the family's codes.
TEST_P(Streams, KeyReader) {
  const StreamFamily& f = GetParam();
  if (f.keys.empty()) GTEST_SKIP() << "no key reader of its own";
  for (const KeyCase& c : f.keys) {
    SCOPED_TRACE(c.what);
    ClearKeys();
    std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", c.mask);
    VP_devdata.dtmfmax = c.max;
    modem_.clear();
    Fill(c.bytes);
    SHORT report = 0;
    EXPECT_EQ(f.reader(ctx_, &report), c.rc);
    if (c.rc) {
      // the play was cancelled first
      if (f.tonecancels) { EXPECT_TRUE(modem_.saw(f.cancel)); }
      continue;
    }
    EXPECT_EQ(report, c.report);
    EXPECT_STREQ(VP_devdata.dtmfbuf, c.keys);
    if (c.end >= 0) { EXPECT_EQ(VP_devdata.dtmfend, c.end); }
  }
}

// A DLE or a code at the end of a read waits for the rest of it.
TEST_P(Streams, CodeCutByTheReadWaitsForItsRest) {
  const StreamFamily& f = GetParam();
  if (f.split.empty()) GTEST_SKIP();
  VP_devdata.dtmfmax = 4;
  for (const ReadStep& s : f.split) {
    SCOPED_TRACE(s.bytes);
    if (s.refill) Fill(s.bytes);
    else Append(s.bytes);
    SHORT report = 99;
    ASSERT_EQ(f.reader(ctx_, &report), 0);
    EXPECT_EQ(report, s.report);
    EXPECT_STREQ(VP_devdata.dtmfbuf, s.keys);
    if (s.pos >= 0) { EXPECT_EQ(VP_dtmfcurrentpos, s.pos); }
  }
}

// Far more keys than the buffer holds, with no maximum: it keeps 79 and its
// NUL, and hands them over whole.
TEST_P(Streams, KeyFloodKeepsTheBufferBounded) {
  const StreamFamily& f = GetParam();
  if (!f.floodpasses) GTEST_SKIP();
  VP_devdata.dtmfmax = 0;
  std::string flood;
  for (int i = 0; i < 200; ++i) flood += f.key(static_cast<char>('0' + i % 10));
  Fill(flood);
  for (int pass = 0; pass < f.floodpasses; ++pass) {
    SHORT report = 0;
    ASSERT_EQ(f.reader(ctx_, &report), 0);
  }
  EXPECT_EQ(VP_devdata.dtmfcount, VP_DTMFBUFLEN - 1);
  EXPECT_EQ(std::strlen(VP_devdata.dtmfbuf), static_cast<size_t>(VP_DTMFBUFLEN - 1));
  char digits[VP_DTMFBUFLEN] = {};
  VP_handoverdigits(200, digits);
  EXPECT_EQ(std::strlen(digits), static_cast<size_t>(VP_DTMFBUFLEN - 1));
}

// Keys the program is told to keep secret never reach the trace; menu keys do.
TEST_P(Streams, SecretKeysNeverReachTheTrace) {
  const StreamFamily& f = GetParam();
  if (f.secret.empty()) GTEST_SKIP();
  const SHORT debug = OM_global.DEBUG;
  OM_global.DEBUG = 2;
  OM_commsettings();
  VP_devdata.dtmfmax = 4;
  VP_dtmfsecret = 1;
  Fill(f.secret);
  SHORT report = 0;
  ASSERT_EQ(f.reader(ctx_, &report), 0);
  VP_dtmfsecret = 0;
  EXPECT_STREQ(VP_devdata.dtmfbuf, f.secretkeys);
  const std::string trace = Trace();
  for (const std::string& h : f.hidden) EXPECT_EQ(trace.find(h), std::string::npos) << h;
  EXPECT_NE(trace.find(f.masked), std::string::npos);
  if (f.menutrace) {
    ClearKeys();
    Fill(f.menu);
    ASSERT_EQ(f.reader(ctx_, &report), 0);
    EXPECT_NE(Trace().find(f.menutrace), std::string::npos);
  }
  OM_global.DEBUG = debug;
  OM_commsettings();
}

// The data goes after the play command with every DLE doubled and the
// family's end bytes behind it.
TEST_P(Streams, PlayStreamsDoubledDleAndEndBytes) {
  const StreamFamily& f = GetParam();
  if (f.sizes.empty()) GTEST_SKIP();
  if (!f.afterend.empty()) modem_.onRaw(f.end, f.afterend);
  for (size_t size : f.sizes) {
    SCOPED_TRACE(size);
    const std::string data = Data(size);
    const std::string name = Voice("P", data);
    modem_.clear();
    char keys[VP_DTMFBUFLEN] = {'x', 0};
    ASSERT_EQ(f.speak(ctx_, name.c_str(), 0, 0, 1, keys), 0) << Trace();
    EXPECT_STREQ(keys, f.playkeys);
    EXPECT_TRUE(InOrder(f.playcommands)) << ::testing::PrintToString(modem_.commands());
    if (f.exact) { EXPECT_EQ(CommandsFrom(f.playcommands.front()), f.playcommands); }
    const std::string raw = modem_.raw();
    const size_t at = raw.find(std::string(f.playcommand) + "\r");
    ASSERT_NE(at, std::string::npos);
    if (f.whole) { EXPECT_EQ(raw.substr(at + std::strlen(f.playcommand) + 1), Stuffed(data) + f.end); }
    else EXPECT_NE(raw.find(Stuffed(data) + f.end, at), std::string::npos);
  }
}

// A key (the play's maximum reached) or a tone the modem reports while the
// data flows stops the play with the family's cancel; no end bytes follow.
TEST_P(Streams, KeyOrToneStopsThePlay) {
  const StreamFamily& f = GetParam();
  if (f.stops.empty()) GTEST_SKIP();
  char mark[] = "MARK0";
  for (const PlayStop& s : f.stops) {
    SCOPED_TRACE(s.reply);
    ++mark[4];  // a marker of its own for each stop
    const std::string name = Voice("L", Data(s.size, mark, s.at));
    modem_.onRaw(mark, s.reply);
    modem_.clear();
    char keys[VP_DTMFBUFLEN] = {};
    EXPECT_EQ(f.speak(ctx_, name.c_str(), 0, 0, s.max, keys), s.rc);
    EXPECT_STREQ(keys, s.keys);
    if (s.after) { EXPECT_TRUE(modem_.received(s.after)); }
    if (s.trace) { EXPECT_NE(Trace().find(s.trace), std::string::npos); }
    const std::string& sent = s.sent.empty() ? f.cancel : s.sent;
    if (f.tonecancels || !s.rc) { EXPECT_TRUE(modem_.saw(sent)); }
    if (sent.find(f.end) == std::string::npos && !s.rc) { EXPECT_EQ(modem_.raw().find(f.end), std::string::npos); }
  }
}

// With the wait flag, keys are still collected after the data for the time-out.
TEST_P(Streams, WaitAfterThePlayTakesLateKeys) {
  const StreamFamily& f = GetParam();
  if (f.late.empty()) GTEST_SKIP();
  const std::string name = Voice("S", Data(100));
  modem_.onRaw(f.end, f.late);
  char keys[VP_DTMFBUFLEN] = {};
  ASSERT_EQ(f.speak(ctx_, name.c_str(), 5, 1, 1, keys), 0);
  EXPECT_STREQ(keys, f.latekey);
}

// Another family's voice file is refused before anything plays; a play
// command that gets no CONNECT fails.
TEST_P(Streams, ForeignFileOrNoConnectFails) {
  const StreamFamily& f = GetParam();
  if (f.foreign.empty() && !f.noconnect) GTEST_SKIP();
  char keys[VP_DTMFBUFLEN] = {};
  if (!f.foreign.empty()) {
    const std::string name = Voice("ROCK", "xyz", f.foreign);
    modem_.clear();
    EXPECT_EQ(f.speak(ctx_, name.c_str(), 0, 0, 1, keys), f.foreignrc);
    EXPECT_FALSE(modem_.received(f.playcommand));
  }
  if (f.noconnect) {
    const std::string name = Voice("P", Data(100));
    modem_.on(f.playcommand, f.noconnect);
    EXPECT_EQ(f.speak(ctx_, name.c_str(), 0, 0, 1, keys), VPERR_NOCONNECT);
  }
}

// A recording ends on the modem's events (a key, a tone, silence), on the
// program's stop or when the modem stops sending; the family keeps or
// deletes the file and cuts the tail it judges noise.
TEST_P(Streams, RecordingEndsAndKeepsItsVoice) {
  const StreamFamily& f = GetParam();
  if (f.records.empty()) GTEST_SKIP();
  const std::string file = std::string("c/ORMENTEL/TEMP/MSG") + (f.wave ? ".WAV" : ".VOX");
  if (!f.recordstop.empty()) modem_.onRaw(f.recordstop, f.recordstopreply);
  for (const RecordCase& c : f.records) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(root_ / file);
    std::snprintf(VP_voiceparm.DETECTRECORDMASK, sizeof VP_voiceparm.DETECTRECORDMASK, "%s", c.mask);
    modem_.clear();
    modem_.on(f.recordcommand, (c.connect ? "CONNECT\r\n" : "") + c.stream);
    char key[2] = {'x', 0};
    EXPECT_EQ(f.record(ctx_, "C:\\ORMENTEL\\TEMP\\MSG.VOX", key), c.rc) << Trace();
    EXPECT_STREQ(key, c.key);
    if (f.recordsent) {
      EXPECT_TRUE(modem_.received(f.recordsent));
    }
    if (c.stop) {
      EXPECT_TRUE(modem_.saw(c.stop, 10000));
      const std::string raw = modem_.raw();
      EXPECT_NE(raw.find(c.stop, raw.find(std::string(f.recordcommand) + "\r")), std::string::npos);
    }
    if (c.kept < 0) {
      if (c.kept == -1) {
        EXPECT_FALSE(Exists(file));
      }
      continue;
    }
    ASSERT_TRUE(Exists(file));
    if (f.wave) {
      WAVEFILE wf{};
      ASSERT_EQ(UL_wfreadheader(ctx_, "C:\\ORMENTEL\\TEMP\\MSG.WAV", &wf), 0);
      EXPECT_EQ(static_cast<long>(wf.datasize), c.kept);
      EXPECT_EQ(wf.bitspersample, 8);
      EXPECT_EQ(wf.samplespersec, 8000);
      continue;
    }
    const std::string got = Read(file);
    EXPECT_EQ(got.substr(0, f.recordheader.size()), f.recordheader);
    EXPECT_EQ(static_cast<long>(got.size()) - VP_HEADERLEN, c.kept);
    if (c.data) {
      EXPECT_EQ(got.substr(VP_HEADERLEN), std::string(c.data, static_cast<size_t>(c.kept)));
    }
  }
}

// A local play on the handset or the speaker: the family's set-up, the data
// with its DLE bytes doubled once and the end bytes.
TEST_P(Streams, LocalPlayToItsEnd) {
  const StreamFamily& f = GetParam();
  if (!f.localspeak) GTEST_SKIP();
  OM_global.playspeaker = f.localspeaker;
  OM_global.PLAYVOLUME = f.localvolume;
  for (const auto& [command, reply] : f.localreplies) modem_.on(command, reply);
  if (!f.localendreply.empty()) modem_.onRaw(f.localend, f.localendreply);
  const std::string data = Data(9000);
  const std::string name = Voice("L", data);
  modem_.clear();
  WORD command = 9;
  ASSERT_EQ(f.localspeak(ctx_, name.c_str(), 0, &command), 0) << Trace();
  EXPECT_EQ(command, 0);
  const std::string raw = modem_.raw();
  const size_t at = raw.find(Stuffed(data) + f.localend);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(at, raw.rfind(Stuffed(data)));  // once
  EXPECT_TRUE(InOrder(f.localcommands)) << ::testing::PrintToString(modem_.commands());
  if (f.localexact) {
    EXPECT_EQ(CommandsFrom(f.localcommands.front()), f.localcommands);
  }
  if (f.localbusy >= 0) {
    EXPECT_EQ(VP_devdata.localbusy, f.localbusy);
  }
  if (f.localforeign) {
    // Not a voice file of this device: nothing is sent to the line.
    const std::string rock = Voice("ROCK", data, kRock);
    modem_.clear();
    EXPECT_NE(f.localspeak(ctx_, rock.c_str(), 0, &command), 0);
    EXPECT_FALSE(modem_.received(f.playcommand));
  }
}

// A local recording that the modem or the handset's key ends: the voice
// bytes kept, in the family's file, and no second end waited for.
TEST_P(Streams, LocalRecordingKeepsItsVoice) {
  const StreamFamily& f = GetParam();
  if (!f.localrec) GTEST_SKIP();
  if (f.localinput >= 0) OM_global.LOCALINPUT = f.localinput;
  if (f.localbits >= 0) OM_global.LOCALBITSPERSAMPLE = f.localbits;
  OM_global.LOCALRECORDTIMEOUT = 60;
  for (const auto& [command, reply] : f.localreplies) modem_.on(command, reply);
  modem_.on(f.localreccommand, "CONNECT\r\n" + f.localstream);
  if (!f.localsentreply.empty()) modem_.onRaw(f.localsent, f.localsentreply);
  modem_.clear();
  WORD command = 9;
  const DWORD ms = cmtest::Elapsed([&] { ASSERT_EQ(f.localrec(ctx_, f.localrecname, &command), 0) << Trace(); });
  EXPECT_LT(ms, 8000u);
  EXPECT_EQ(command, 0);
  if (!f.localsent.empty()) {
    EXPECT_TRUE(modem_.saw(f.localsent));
  }
  if (f.localafter) {
    EXPECT_TRUE(modem_.received(f.localafter));
  }
  if (f.localheader.empty()) {
    WAVEFILE wf{};
    std::string winname = "C:\\" + f.localfile.substr(2);
    std::replace(winname.begin(), winname.end(), '/', '\\');
    EXPECT_EQ(WaveData(winname.c_str(), &wf), f.localdata);
    EXPECT_EQ(wf.bitspersample, 8);
    EXPECT_EQ(wf.samplespersec, 8000);
    return;
  }
  const std::string file = Read(f.localfile);
  ASSERT_GE(file.size(), static_cast<size_t>(VP_HEADERLEN));
  EXPECT_EQ(file.substr(0, VP_HEADERLEN), f.localheader);
  EXPECT_EQ(file.substr(VP_HEADERLEN), f.localdata);
}

INSTANTIATE_TEST_SUITE_P(Families, Streams, ::testing::ValuesIn(kFamilies), RowName);

// A modem that will not do what the program asks: the voice reset it
// refuses, the hardware reset of a modem left in a stream or silent.
struct FaultRow {
  const char* family;
  ULERROR (*reset)(HULINFO);  // the voice reset, its "ATH0" answered with `refusal`
  const char* refusal;
  const char* resettrace;  // written when it gives up
  std::string resetsent;   // bytes sent while it tries
  const char* resetnever;  // a command never sent after it gave up
  ULERROR (*hardreset)(HULINFO);
  std::string wake;  // the bytes that wake a modem left in a stream, how often they must come
  int waketimes;
  const char* waketrace;
  bool mute;  // silent: muted (else it answers commands with nothing)
  ULERROR silentrc;
  int probes;  // "ATV1" sent to the silent modem (-1: not counted)
  const char* silentnever;
  DWORD cmdspeed;  // the reset takes its own command speed again (0: not looked at)
};

const StreamFamily& Row(const std::string& name) {
  for (const StreamFamily& f : kFamilies)
    if (name == f.name) return f;
  throw std::logic_error("no row " + name);
}

const FaultRow kFaults[] = {
    {"family4", CVP_devresetvoice, "", "Error in VP_resetvoice = 47800", "", nullptr, CVP_devhardwarereset,
     "\x10\x03\x10\x03", 1, "Failed at 19200, send ETX at 57K", true, CMERR_NORESPONSE, -1, nullptr, 0},
    // (no initialisation after no answer)
    {"family5", nullptr, "", nullptr, "", nullptr, ZVP_devhardwarereset, std::string("\x00\x10\x03", 3), 2, nullptr, true,
     CMERR_NORESPONSE, 4, "AT+FCLASS=?", 0},
    // the reset after a failure ends any stream first; a silent modem's
    // hardware reset is no failure
    {"family10", XP_devresetvoiceafterfail, "ERROR\r\n", nullptr, std::string("\x10\x18\x10\x03\x10!", 6), "AT+FCLASS=8",
     XP_devhardwarereset, "", 0, nullptr, false, 0, 3, nullptr, 38400},
};

class ModemFaults : public FamilyBench, public ::testing::WithParamInterface<FaultRow> {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Begin(Row(GetParam().family));
  }
};

void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.family; }

// The voice reset gives up after seven refusals of "ATH0".
TEST_P(ModemFaults, ResetGivesUpAfterSevenRefusals) {
  const FaultRow& r = GetParam();
  if (!r.reset) GTEST_SKIP();
  modem_.on("ATH0", r.refusal);
  EXPECT_EQ(r.reset(ctx_), VPERR_RESETMODEM);
  auto c = modem_.commands();
  EXPECT_EQ(std::count(c.begin(), c.end(), "ATH0"), 7);
  if (r.resettrace) {
    EXPECT_NE(Trace().find(r.resettrace), std::string::npos);
  }
  if (!r.resetsent.empty()) {
    EXPECT_TRUE(modem_.saw(r.resetsent));
  }
  if (r.resetnever) {
    EXPECT_FALSE(modem_.received(r.resetnever));
  }
}

// The hardware reset wakes a modem that answers only once it has seen the
// end of a stream; a modem that stays silent gets the family's probes.
TEST_P(ModemFaults, HardwareResetOfAStreamOrASilentModem) {
  const FaultRow& r = GetParam();
  if (!r.wake.empty()) {
    modem_.muteUntil(r.wake, r.waketimes);
    EXPECT_EQ(r.hardreset(ctx_), 0);
    if (r.waketrace) {
      EXPECT_NE(Trace().find(r.waketrace), std::string::npos);
    }
  }
  if (r.cmdspeed) VP_devdata.cmdspeed = 1;
  if (r.mute) modem_.mute(true);
  else modem_.otherwise("");
  modem_.clear();
  EXPECT_EQ(r.hardreset(ctx_), r.silentrc);
  modem_.mute(false);
  if (r.probes >= 0) {
    auto c = modem_.commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "ATV1"), r.probes);
  }
  if (r.silentnever) {
    EXPECT_FALSE(modem_.received(r.silentnever));
  }
  if (r.cmdspeed) {
    EXPECT_EQ(VP_devdata.cmdspeed, r.cmdspeed);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ModemFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.family); });

// What a voice file's header says of its coding, by the sample code in it:
// the bits per sample, whether the family knows the code, the family's rate.
struct FormatRow {
  const char* name;
  SHORT type, vendor;
  ULERROR (*initdata)(HULINFO);
  ULERROR (*format)(HULINFO, const BYTE*, WORD*, DWORD*, WORD*);
  DWORD rate;
  struct Code {
    BYTE code;
    WORD bits, known;
  };
  std::vector<Code> codes;  // (empty: the rate only, for every code)
};

const FormatRow kFormats[] = {
    {"family3", 3, 0, RVP_devinitdata, RVP_devgetfileformat, 7200,
     {{2, 2, 0}, {3, 3, 1}, {4, 4, 1}, {5, 2, 0}, {8, 8, 1}, {16, 16, 1}}},
    {"family8", 3, 0, RVP_devinitdata, UP_devgetfileformat, 8000, {}},
    {"family4", 4, 11, CVP_devinitdata, CVP_devgetfileformat, 4800,
     {{2, 8, 0}, {3, 3, 1}, {4, 4, 1}, {8, 8, 1}, {16, 16, 1}, {7, 8, 0}}},
    {"family5", 5, 51, ZVP_devinitdata, ZVP_devgetfileformat, 9600, {{2, 2, 0}, {3, 3, 1}, {4, 4, 1}, {8, 2, 0}}},
    {"family7", 7, 0, AVP_devinitdata, AVP_devgetfileformat, 8000,
     {{1, 8, 0}, {0x90, 8, 0}, {2, 2, 0}, {3, 3, 1}, {4, 4, 1}, {8, 8, 1}, {16, 16, 1}, {17, 8, 0}}},
};

class FileFormats : public vptest::DeviceBench, public ::testing::WithParamInterface<FormatRow> {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    const FormatRow& r = GetParam();
    VP_devtype = r.type;
    if (r.vendor) OM_global.VENDOR = r.vendor;
    r.initdata(ctx_);
  }
  void TearDown() override {
    VP_devtype = 3;
    DeviceBench::TearDown();
  }
};

void PrintTo(const FormatRow& r, std::ostream* os) { *os << r.name; }

TEST_P(FileFormats, ByTheHeadersCode) {
  const FormatRow& r = GetParam();
  const std::vector<FormatRow::Code> all = {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {8, 0, 0}, {16, 0, 0}};
  for (const FormatRow::Code& c : r.codes.empty() ? all : r.codes) {
    SCOPED_TRACE(int(c.code));
    BYTE header[VP_HEADERLEN] = {};
    header[10] = c.code;
    WORD bits = 0, known = 9;
    DWORD rate = 0;
    ASSERT_EQ(r.format(ctx_, header, &bits, &rate, &known), 0);
    EXPECT_EQ(rate, r.rate);
    if (r.codes.empty()) continue;
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(known, c.known);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, FileFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatRow>& info) { return std::string(info.param.name); });

// What the mode switches send, in order, per model or family (the modem
// layer's own initialisation before them left out). A row: the family (or,
// by type, the IS-101 families), whether what follows the commands is
// looked at, whether the line is left idle.
struct SwitchCase {
  const char* what;
  SHORT variant;  // the model code, or the device type
  ULERROR (*op)(HULINFO);
  SHORT silence;  // SILENCELEVEL (-2: as it is)
  std::vector<std::string> commands;
};

struct SwitchRow {
  const char* name;
  bool bytype;  // the variant is the device type
  bool tail;    // commands after those listed may follow
  bool idle;    // the line is left idle (VP_disable 0)
  std::vector<SwitchCase> cases;
};

const SwitchRow kSwitches[] = {
    {"family4", false, false, false,
     {
         {"11 reset", 11, CVP_devresetvoice, -2, {"ATH0", "AT+FCLASS=0", "AT#VCL=1", "ATH", "AT#VLN=0", "AT#VIP=0"}},
         {"12 reset", 12, CVP_devresetvoice, -2,
          {"ATH0", "AT+FCLASS=0", "AT#VCL=1", "ATH", "AT#VLN=0", "AT#VIP=0", "AT#VSR=8000", "AT#VSM=AD4"}},
         {"send fax", 11, CVP_devsetsendfax, -2, {"AT#VLN=1", "AT#VCL=0", "AT+FCLASS=0", "AT+FCLASS=1"}},
         {"receive fax", 12, CVP_devsetrecvfax, -2, {"AT#VCL=0", "AT+FCLASS=0", "AT+FCLASS=1", "ATA"}},
         {"before send", 11, CVP_devsetbeforesendfax, -2, {"AT#VCL=0", "AT+FCLASS=1"}},
         {"data", 11, CVP_devsetdatamode, -2, {"AT#VCL=0", "AT+FCLASS=0"}},
         {"on hook", 11, CVP_devonhook, -2, {"ATH"}},
     }},
    {"family5", false, true, false,
     {
         {"51 reset tail", 51, ZVP_devresetvoice, -2, {"AT+FCLASS=8", "AT+VSM=4", "AT+VSD=16,70", "ATH", "AT+VLS=0"}},
         {"52 reset tail", 52, ZVP_devresetvoice, -2,
          {"AT+FCLASS=8", "AT+VSM=4", "AT+VSD=16,70", "ATH", "AT+FCLASS=8", "AT+VLS=0"}},
         {"51 after fail", 51, ZVP_devresetvoiceafterfail, -2, {"AT+VLS=0", "AT&F", "ATH0"}},
         {"52 after fail", 52, ZVP_devresetvoiceafterfail, -2, {"AT+FCLASS=8", "AT+VLS=0", "AT&F", "ATH0"}},
         {"start again", 51, ZVP_devstartagain, -2, {"AT+FCLASS=8", "AT+VSM=4", "AT+VSD=15,50"}},
         {"send fax", 51, ZVP_devsetsendfax, -2, {"AT+FCLASS=2"}},
         {"data", 51, ZVP_devsetdatamode, -2, {"AT+FCLASS=0"}},
     }},
    {"is101", true, false, true,
     {
         {"7 init", 7, AVP_devinitvoice, -1,
          {"AT+FCLASS=8", "AT+VSM=131,8000", "AT+FCLASS=8", "ATH", "AT+FCLASS=8", "AT+VLS=0", "AT+FCLASS=0"}},
         {"10 init", 10, XP_devinitvoice, 1,
          {"AT+FCLASS=8", "AT+FLO=1", "AT+VSM=128,8000", "AT+VSD=127,50", "ATH", "AT+FCLASS=8", "AT+VLS=0",
           "AT+FCLASS=0"}},
         {"11 init", 11, XA_devinitvoice, 2,
          {"AT+FCLASS=8", "AT+FLO=1", "AT+VSM=129,11025", "AT+VSD=128,50", "ATH", "AT+FCLASS=8", "AT+VLS=0"}},
         {"7 reset", 7, AVP_devresetvoice, -1,
          {"AT+FCLASS=8", "AT+VSM=131,8000", "ATH", "AT+FCLASS=8", "AT+VLS=0", "AT+FCLASS=0"}},
         {"10 reset", 10, XP_devresetvoice, -1,
          {"AT+FCLASS=8", "AT+VSM=128,8000", "AT+FLO=1", "ATH", "AT+FCLASS=8", "AT+VLS=0", "AT+FCLASS=0"}},
         {"11 reset", 11, XA_devresetvoice, -1,
          {"AT+FCLASS=8", "AT+VSM=129,11025", "AT+FLO=1", "ATH", "AT+FCLASS=8", "AT+VLS=0"}},
         {"10 data", 10, XP_devsetdatamode, -1, {"AT+FCLASS=0"}},
         {"7 on hook", 7, AVP_devonhook, -1, {"AT+FCLASS=0"}},
     }},
};

class ModeSwitches : public FamilyBench, public ::testing::WithParamInterface<SwitchRow> {
 protected:
  void SetUp() override {
    DeviceBench::SetUp();
    Begin(RowOf(GetParam().cases.front()));
  }
  const StreamFamily& RowOf(const SwitchCase& c) {
    return Row(GetParam().bytype ? "family" + std::to_string(c.variant) : GetParam().name);
  }
};

void PrintTo(const SwitchRow& r, std::ostream* os) { *os << r.name; }

TEST_P(ModeSwitches, CommandSequences) {
  const SwitchRow& r = GetParam();
  for (const SwitchCase& c : r.cases) {
    SCOPED_TRACE(c.what);
    const StreamFamily& f = RowOf(c);
    VP_devtype = f.type;
    OM_global.VENDOR = r.bytype ? f.vendor : c.variant;
    f.initdata(ctx_);
    if (c.silence != -2) VP_voiceparm.SILENCELEVEL = c.silence;
    modem_.clear();
    ASSERT_EQ(c.op(ctx_), 0);
    // ATA is sent without a wait: the fax receiver reads its answer
    if (c.commands.back() == "ATA") {
      EXPECT_TRUE(modem_.saw("ATA\r"));
    }
    auto got = CommandsFrom(c.commands[0]);
    if (r.tail && got.size() > c.commands.size()) got.resize(c.commands.size());
    EXPECT_EQ(got, c.commands);
    if (r.idle) {
      EXPECT_EQ(VP_timer.VP_disable, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ModeSwitches, ::testing::ValuesIn(kSwitches),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) { return std::string(info.param.name); });

}  // namespace
