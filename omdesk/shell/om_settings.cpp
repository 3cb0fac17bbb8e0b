// OMDESK's settings record: created with its presets, filled from the program
// INI file (keys by KOVUL number, a few by name) and DATA\COUNTRY.INI, and at
// the end the changed saved keys written back after one question. One table
// of the keys drives both the load and the save.
#include "omsettings.h"

#include "kovapp.h"
#include "kovvq.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

// Holds the settings record from its presets through the load to the final save. OM_globalopen
// must come first: it sets this pointer, fills the presets, loads the language library, has
// OM_globalread walk kSettings and then copies the result to g_snapshot. OM_globalsave walks the
// same table in its save order and writes the keys that differ from that copy, once OM_asksave has
// agreed. OM_globalclose gives up the copy, the library and the pointer, so a save has to come
// before it.
OMGLOBAL* pOM_global = nullptr;
SHORT OM_debugflag = 0;
SHORT OM_iconflag = 0;
// -1 means not answered yet; 1 (save) and 0 (do not save) are final, and OM_asksave returns them
// without asking again.
SHORT OM_saveanswer = -1;

namespace {

// The record as it stood after the load, against which Saver looks for changes. It counts only
// while g_havesnapshot is true.
OMGLOBAL g_snapshot;
bool g_havesnapshot = false;

// Reads keys in the order of the load, stopping at the first failure: every
// later call does nothing and the fields keep their presets.
struct Reader {
  HULINFO ctx;
  // The first failure stays here, and the reading methods test it before they touch the file.
  ULERROR rc = 0;
  SHORT distinctive = 0;  // [HARDWARE] DISTINCTIVERING, read but not kept

  // Required by number; missing gives 52914 (the front end names the key).
  bool value(const char* section, INIKEYID key, char* text) {
    if (rc) return false;
    rc = FQ_getiniparm(ctx, section, key, text);
    return rc == 0;
  }
  // Optional by number: a missing key leaves the field (the front end still
  // writes its error trace line).
  bool optional(const char* section, INIKEYID key, char* text) {
    if (rc) return false;
    ULERROR r = FQ_getiniparm(ctx, section, key, text);
    // Only the missing key is forgiven. Another error is kept in rc and stops the rest of the
    // load.
    if (r == OMERR_MISSINGPARM) return false;
    rc = r;
    return r == 0;
  }
  void num(const char* section, INIKEYID key, SHORT& field) {
    char text[UL_INIVALUESIZE];
    // The number is narrowed to 16 bits, so a key holding 65535 arrives in the field as -1.
    if (value(section, key, text)) field = static_cast<SHORT>(OM_tonumber(text));
  }
  void opt(const char* section, INIKEYID key, SHORT& field) {
    char text[UL_INIVALUESIZE];
    if (optional(section, key, text)) field = static_cast<SHORT>(OM_tonumber(text));
  }
  void num32(const char* section, INIKEYID key, LONG& field) {
    char text[UL_INIVALUESIZE];
    if (value(section, key, text)) field = OM_tonumber(text);
  }
  void text(const char* section, INIKEYID key, char* field, std::size_t size) {
    char t[UL_INIVALUESIZE];
    // The text is cut to size - 1 characters and always terminated.
    if (value(section, key, t)) std::snprintf(field, size, "%s", t);
  }
  // Optional by name.
  void named(const char* section, const char* key, SHORT& field) {
    // The same rule as for optional, through the call that takes a key name: ULERR_NOKEY leaves
    // the field, and other errors stop the load.
    if (rc) return;
    char t[UL_INIVALUESIZE] = {};
    ULERROR r = UL_globalgetiniparm(ctx, section, key, t);
    if (r == 0) field = static_cast<SHORT>(OM_tonumber(t));
    else if (r != ULERR_NOKEY) rc = r;
  }
  // Numbered key of [VOICE]; a missing one reads as empty, that is 0.
  void which(INIKEYID key, SHORT index, SHORT& field) {
    if (rc) return;
    char t[UL_INIVALUESIZE] = {};
    rc = VQ_getparmstringwhich(ctx, 0, key, index, t);
    if (!rc) field = static_cast<SHORT>(OM_tonumber(t));
  }
};

// Keeps a rate within 1 to 6: 0 becomes 1, and 9 becomes 6.
SHORT clamp_rate(SHORT v) { return v >= 6 ? 6 : (v <= 1 ? 1 : v); }

// A window corner off the screen goes back to 0.
SHORT on_screen(SHORT v, int limit) { return v < 0 || v > limit ? 0 : v; }

// ---- The settings table ----------------------------------------------------
//
// One row per key, in the order of the load. A row reads its key into a field
// of the record (or, for a step, does what the load does at that point), and
// names its place in the order of the save (0: never written back).

enum class Kind {
  Num,      // required number (16-bit)
  Opt,      // optional number: a missing key leaves the field
  Num32,    // required number (32-bit)
  Text,     // required text, cut to its field
  OptText,  // optional text, cut to its field
  Named,    // optional number by name
  Which,    // numbered key of [VOICE] (index), missing reads as 0
  Step,     // a step of the load at this point
};

// When a row is read, or written back.
enum class When { Always, Writemode, Tapi, Distinctive, Edition, Edition2, DringEnabled, NotLocalSpeaker };

struct Setting;
using StepFn = void (*)(Reader& r, OMGLOBAL& g, const Setting& s);

// One row of kSettings. Which members count depends on kind: a Step uses its function, the other
// kinds use offset, and the text kinds use size as well.
struct Setting {
  const char* section;
  INIKEYID key;       // by number (0: by name or none)
  const char* name;   // by name, or null
  SHORT index;        // Which: the index of the numbered key
  std::size_t offset;  // the field in OMGLOBAL
  std::size_t size;    // its size (texts)
  Kind kind;
  When load;
  // Each number may be used once, since OM_globalsave takes it as an array index and a second row
  // would replace the first. It must not exceed the number of rows.
  SHORT saved;        // place in the save order, 0 when never written back
  When save;
  StepFn step;
};

// Reaches a member of the record through the row's offset. T must be the member's real type: SHORT
// for most kinds, LONG for Num32 and char for the texts. The compiler cannot check this, and a
// wrong kind in a row would read or overwrite neighbouring fields.
template <class T>
T& field(OMGLOBAL& g, const Setting& s) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&g) + s.offset);
}
template <class T>
const T& field(const OMGLOBAL& g, const Setting& s) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&g) + s.offset);
}

// ---- Steps of the load ----

void hand_flags(Reader& r, OMGLOBAL& g, const Setting&) {
  if (r.rc) return;
  // DISPLAYERR and DEBUG must already be read, which is why this step stands after their two rows.
  UL_setparm(r.ctx, ULPARM_WARNINGS, &g.DISPLAYERR);
  OM_debugflag = g.DEBUG;
}
// OM_iconflag lies outside OMGLOBAL, where an offset cannot reach it, so a step reads it.
void icon_flag(Reader& r, OMGLOBAL&, const Setting& s) { r.num(s.section, s.key, OM_iconflag); }
void screening(Reader& r, OMGLOBAL& g, const Setting& s) {
  // The record starts zeroed, so the 1 has to be set before the optional read; a missing key then
  // means supported.
  if (!r.rc) g.CALLSCREENINGSUPPORT = 1;
  r.opt(s.section, s.key, g.CALLSCREENINGSUPPORT);
}
void phone_wav(Reader& r, OMGLOBAL& g, const Setting&) {
  if (r.rc) return;
  char path[UL_PATHSIZE];
  if ((r.rc = UL_getpathname(r.ctx, path, ULPATH_BASE)) != 0) return;
  // The name is appended without a separator, so the base path has to end in one. The length
  // passed leaves room for the terminator.
  std::strncat(path, "SCRIPT1\\PHONE.WAV", sizeof path - std::strlen(path) - 1);
  SHORT exists = 0;
  if ((r.rc = UL_checkfileexist(path, &exists)) == 0) g.phonewav = exists ? 1 : 0;
}
// The pager method may be missing without stopping the load.
void pager_method(Reader& r, OMGLOBAL& g, const Setting& s) {
  if (r.rc) return;
  char t[UL_INIVALUESIZE] = {};
  // The return code is dropped on purpose: the text stays empty when nothing is read, and that
  // converts to 0.
  FQ_getiniparm(r.ctx, s.section, s.key, t);
  g.PAGERMETHOD = static_cast<SHORT>(OM_tonumber(t));
}
void dc_baudrate(Reader& r, OMGLOBAL& g, const Setting& s) {
  if (r.rc) return;
  char t[UL_INIVALUESIZE] = {};
  // The default is set first and replaced only when the key is present.
  g.DCBAUDRATE = 19200;
  if (r.optional(s.section, s.key, t)) g.DCBAUDRATE = OM_tonumber(t);
}
// Twelve numbers, each closed by a comma; an empty value takes the default
// of KOVLANG 4026. Fewer than twelve commas give 13002.
void lv_tabs(Reader& r, OMGLOBAL& g, const Setting& s) {
  if (r.rc) return;
  char t[UL_INIVALUESIZE] = {};
  if (!r.value(s.section, s.key, t)) return;
  if (t[0] == 0 && (r.rc = UL_loadmessage(r.ctx, t, "KOVLANG", 4026)) != 0) return;
  // The numbers are collected here and copied at the end, so a list that breaks off half way
  // leaves LVTABS as it was.
  SHORT tabs[OM_LVTABS];
  const char* p = t;
  for (int i = 0; i < OM_LVTABS; ++i) {
    // Each number needs its own comma, the twelfth too; what follows the twelfth is ignored. From
    // "40,60," the first pass takes "40" and leaves p at "60,".
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) {
      r.rc = ULERR_SYSTEM;
      return;
    }
    char piece[UL_INIVALUESIZE];
    std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(comma - p), p);
    tabs[i] = static_cast<SHORT>(OM_tonumber(piece));
    p = comma + 1;
  }
  std::memcpy(g.LVTABS, tabs, sizeof tabs);
}
// Must follow the rows for WINDOWX and WINDOWY. The snapshot is taken after the load, so a
// corrected corner does not count as a change and is not written back by itself.
void window_on_screen(Reader&, OMGLOBAL& g, const Setting&) {
  g.WINDOWX = on_screen(g.WINDOWX, GetSystemMetrics(SM_CXSCREEN));
  g.WINDOWY = on_screen(g.WINDOWY, GetSystemMetrics(SM_CYSCREEN));
}
// Corrects the two rates in memory. A 9 in the file is used as 6 and compared as 6 at the save, so
// the file keeps its 9 until the user changes the rate.
void clamp_rates(Reader& r, OMGLOBAL& g, const Setting&) {
  if (r.rc) return;
  g.MAXFAXRECVRATE = clamp_rate(g.MAXFAXRECVRATE);
  g.MAXFAXSENDRATE = clamp_rate(g.MAXFAXSENDRATE);
}
// The value goes into the Reader, where holds looks it up for the Distinctive rows further down
// the table.
void distinctive_ring(Reader& r, OMGLOBAL&, const Setting& s) { r.num(s.section, s.key, r.distinctive); }
void fwd_name(Reader& r, OMGLOBAL& g, const Setting&) {
  // A name from the INI file wins; the language library's text is used only when that row has left
  // the field empty.
  if (r.rc || g.FAXFWDTONAME[0] != 0) return;
  char t[UL_INIVALUESIZE] = {};
  r.rc = UL_loadmessage(r.ctx, t, "KOVLANG", 4025);
  std::snprintf(g.FAXFWDTONAME, sizeof g.FAXFWDTONAME, "%s", t);
}

// Expands to two initialisers, offset and size, and so fills two members of a row.
#define OMF(f) offsetof(OMGLOBAL, f), sizeof(OMGLOBAL::f)
// The save argument is the place in the save order, with 0 for a key that is only read. NUM rows
// are read and saved without a condition; NUMW takes both conditions as arguments.
#define NUM(sec, key, f, save) {sec, key, nullptr, 0, OMF(f), Kind::Num, When::Always, save, When::Always, nullptr}
#define NUMW(sec, key, f, load, save, swhen) {sec, key, nullptr, 0, OMF(f), Kind::Num, load, save, swhen, nullptr}
#define OPT(sec, key, f) {sec, key, nullptr, 0, OMF(f), Kind::Opt, When::Always, 0, When::Always, nullptr}
#define NUM32(sec, key, f, load, save) {sec, key, nullptr, 0, OMF(f), Kind::Num32, load, save, When::Always, nullptr}
#define TEXT(sec, key, f, load, save) {sec, key, nullptr, 0, OMF(f), Kind::Text, load, save, When::Always, nullptr}
#define NAMED(sec, name, f, load, save) {sec, 0, name, 0, OMF(f), Kind::Named, load, save, When::Always, nullptr}
// The two conditions differ: the key is read if the hardware setting allows distinctive ringing,
// and written if DRINGENABLE is above 0 at the time of the save.
#define WHICH(key, index, f, save) {"VOICE", key, nullptr, index, OMF(f), Kind::Which, When::Distinctive, save, When::DringEnabled, nullptr}
// A step has no field and no place in the save order, so the save never looks at its zero offset.
#define STEP(sec, key, fn, load) {sec, key, nullptr, 0, 0, 0, Kind::Step, load, 0, When::Always, fn}

// The order of the rows matters, because conditions are tested as each row is reached. TAPI must
// stand before TAPIENABLE, the distinctive_ring step before the DRING rows, and each correcting
// step after the fields it corrects. The save does not follow this order but the numbers in the
// rows.
const Setting kSettings[] = {
    NUM("KOVFAX", 4102, DEBUG, 0),
    NUM("KOVFAX", 4104, DISPLAYERR, 0),
    STEP(nullptr, 0, hand_flags, When::Always),
    NUM("KOVFAX", 4103, SAVEDEBUG, 0),
    STEP("KOVFAX", 4110, icon_flag, When::Always),
    NUM("VOICE", 4352, DISPLAYMSG, 11),
    NUM("VOICE", 4158, LOCALREFRESH, 0),
    NUM("HARDWARE", 4198, AUTODETECTDATAFAX, 0),
    NUM("HARDWARE", 4194, MODEMEXTSPEAKER, 0),
    NUM("HARDWARE", 4195, MODEMEXTMIC, 0),
    NUM("VOICE", 4375, DATETIMESTAMP, 0),
    NUM("VOICE", 4376, AMPFACTORDEN, 0),
    NUM("VOICE", 4377, AMPFACTORNUM, 0),
    NUM("HARDWARE", 4200, HANDSETSUPPORT, 0),
    NUM("HARDWARE", 4201, PLAYVOLUMESUPPORT, 0),
    NUM("HARDWARE", 4197, SWITCHINGDEVICE, 0),
    NUM("HARDWARE", 4202, RECORDVOLUMESUPPORT, 0),
    NUM("HARDWARE", 4203, COUNTRY, 0),
    NUM("HARDWARE", 4204, MAXANSWERRING, 0),
    NUM("HARDWARE", 4193, CALLERID, 0),
    NUM("HARDWARE", 4205, ASKPICKUPTIME, 0),
    STEP("HARDWARE", 4206, screening, When::Always),
    OPT("HARDWARE", 4207, WAVESUPPORT),
    NUM("HARDWARE", 4196, VERSION, 0),
    NAMED("HARDWARE", "COMMDRIVER", COMMDRIVER, When::Always, 0),
    NAMED("HARDWARE", "TAPI", TAPI, When::Always, 0),
    NAMED("TAPI", "enable", TAPIENABLE, When::Tapi, 0),
    STEP(nullptr, 0, phone_wav, When::Always),
    NAMED("HARDWARE", "ANSWERNOTONE", ANSWERNOTONE, When::Always, 0),
    NAMED("HARDWARE", "SPKAFTERDIAL", SPKAFTERDIAL, When::Always, 0),
    STEP("MBDEFAULT", 4336, pager_method, When::Always),
    STEP("DATACOMM", 4189, dc_baudrate, When::Always),
    STEP("GENERAL", 4394, lv_tabs, When::Always),
    NUMW("WIN95", 4390, STATWINDOWXOFF, When::Writemode, 0, When::Always),
    NUMW("WIN95", 4391, STATWINDOWYOFF, When::Writemode, 0, When::Always),
    NUM("GENERAL", 4392, WINDOWX, 57),
    NUM("GENERAL", 4393, WINDOWY, 58),
    STEP(nullptr, 0, window_on_screen, When::Always),
    NUM("KOVFAX", 4105, TOUCHTONE, 30),
    TEXT("KOVFAX", 4118, INITSTRING, When::Always, 22),
    TEXT("GENERAL", 4160, DIALPREFIX, When::Always, 20),
    TEXT("GENERAL", 4161, DIALSUFFIX, When::Always, 21),
    NUM("KOVFAX", 4114, MAXFAXRECVRATE, 35),
    NUM("KOVFAX", 4112, MAXFAXSENDRATE, 34),
    STEP(nullptr, 0, clamp_rates, When::Always),
    NUM("KOVFAX", 4101, SENDRECVOPTION, 23),
    NUM("KOVFAX", 4106, DIALRETRY, 24),
    NUM("KOVFAX", 4107, DIALRETRYDELAY, 25),
    NUM("KOVFAX", 4123, TOLLSAVER, 26),
    NUM("KOVFAX", 4109, ANSWERRING, 27),
    NUM("KOVFAX", 4162, TOLLANSWERRINGNO, 28),
    NUM("KOVFAX", 4163, TOLLANSWERRINGYES, 29),
    NUM("KOVFAX", 4108, SPEAKER, 31),
    NUM("KOVFAX", 4111, VOLUME, 32),
    NUM("KOVFAX", 4119, FOREGROUND, 33),
    NUM("KOVFAX", 4100, TRACESAVE, 12),
    TEXT("GENERAL", 4153, FAXNUMBER, When::Always, 56),
    NUM("HARDWARE", 4304, SPEAKERPHONE, 13),
    NUM("HARDWARE", 4191, VENDOR, 14),
    STEP("HARDWARE", 4192, distinctive_ring, When::Always),
    NAMED("VOICE", "DRINGENABLE", DRINGENABLE, When::Distinctive, 15),
    WHICH(5232, 1, DRING1, 16),
    WHICH(5232, 2, DRING2, 17),
    WHICH(5232, 3, DRING3, 18),
    NAMED("HARDWARE", "DRING2OFFLOW", DRING2OFFLOW, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING2OFFHIGH", DRING2OFFHIGH, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING2ONLOW", DRING2ONLOW, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING2ONHIGH", DRING2ONHIGH, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING3OFFLOW", DRING3OFFLOW, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING3OFFHIGH", DRING3OFFHIGH, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING3ONLOW", DRING3ONLOW, When::Distinctive, 0),
    NAMED("HARDWARE", "DRING3ONHIGH", DRING3ONHIGH, When::Distinctive, 0),
    NUM("VOICE", 5244, CALLERIDENABLE, 19),
    NUM("SPEAKERPHONE", 4315, SPKVOLUME, 1),
    NUM("SPEAKERPHONE", 4316, MICVOLUME, 2),
    // The mask has room for three event letters; a longer value is cut.
    {"SPEAKERPHONE", 4317, nullptr, 0, OMF(DETECTMASK), Kind::OptText, When::Always, 0, When::Always, nullptr},
    NUM("VOICE", 4353, LOCALOUTPUT, 3),
    NUM("VOICE", 4354, LOCALINPUT, 4),
    NUMW("VOICE", 4355, LOCALBITSPERSAMPLE, When::Always, 5, When::NotLocalSpeaker),
    NUM("VOICE", 4370, SCRIPT, 6),
    NUM("VOICE", 4371, ASKSCRIPT, 7),
    NUM("VOICE", 4372, SCRIPTFUNCTION, 8),
    NUM("VOICE", 5214, PLAYVOLUME, 9),
    NUM("VOICE", 5215, RECORDVOLUME, 10),
    OPT("VOICE", 4395, LINEPLAYVOLUME),
    OPT("VOICE", 4396, LINERECORDVOLUME),
    NUM32("VOICE", 5219, FAXBACKPASSWORD, When::Edition, 36),
    TEXT("VOICE", 5225, SEARCHPREFIX, When::Edition, 37),
    TEXT("VOICE", 5227, ADDPREFIX, When::Edition, 38),
    NUMW("VOICE", 5228, MINDIGITS, When::Edition, 39, When::Always),
    NUMW("VOICE", 5229, MAXDIGITS, When::Edition, 40, When::Always),
    NUMW("VOICE", 4366, FODOPTION, When::Edition, 41, When::Always),
    NUMW("VOICE", 5245, CALLSCREENING, When::Edition, 42, When::Always),
    NUMW("VOICE", 5202, TIMEOUT, When::Edition, 43, When::Always),
    NUMW("VOICE", 5203, MAXRECORDTIME, When::Edition, 44, When::Always),
    NUMW("VOICE", 5207, LOCALRECORDTIMEOUT, When::Edition, 45, When::Always),
    NUMW("VOICE", 5205, OPERATORTIMEOUT, When::Edition, 46, When::Always),
    NUMW("VOICE", 5206, MAXERRORLOOP, When::Edition, 47, When::Always),
    NUMW("VOICE", 5224, BITSPERSAMPLE, When::Edition, 48, When::Always),
    NUM32("VOICE", 5218, WAVESAMPLINGRATE, When::Edition, 49),
    NUMW("VOICE", 5220, CONVERTTOWAVE, When::Edition, 50, When::Always),
    NUMW("VOICE", 4143, SBSPEAKERPHONEOPTION, When::Edition, 51, When::Always),
    NUMW("VOICE", 4144, SBOPERATOROPTION, When::Edition, 52, When::Always),
    NUMW("VOICE", 4145, SBCDTRACKNUM, When::Edition, 53, When::Always),
    TEXT("VOICE", 5230, FAXFWDTONAME, When::Edition, 0),
    STEP(nullptr, 0, fwd_name, When::Edition),
    NUM("KOVFAX", 4115, AUTOPRINT, 54),
    TEXT("GENERAL", 4150, USERNAME, When::Always, 55),
    NUMW("VOICE", 4374, TREEID, When::Edition2, 59, When::Edition2),
    NUMW("VOICE", 4378, TREENOINPUT1, When::Edition2, 0, When::Always),
    NUMW("VOICE", 4379, TREENOINPUT2, When::Edition2, 0, When::Always),
    NUMW("PBX", 4380, TIMENODIALTONE, When::Edition2, 0, When::Always),
    NUMW("PBX", 4381, TIMESILENCE, When::Edition2, 60, When::Edition2),
    NUMW("PBX", 4382, TIMERINGSTART, When::Edition2, 61, When::Edition2),
    NUMW("PBX", 4383, TIMERINGEND, When::Edition2, 62, When::Edition2),
    NUMW("PBX", 4384, TIMEHOOKFLASH, When::Edition2, 0, When::Always),
    NUMW("PBX", 4385, TIMEHOOKFLASHDELAY, When::Edition2, 0, When::Always),
    NUMW("PBX", 4386, NUMHOOKFLASH, When::Edition2, 64, When::Edition2),
    NUMW("PBX", 4387, TIMEFORRING, When::Edition2, 63, When::Edition2),
    NUMW("PBX", 4388, DOUBLERING, When::Edition2, 65, When::Edition2),
    NUMW("PBX", 4389, PBXVERSION, When::Edition2, 0, When::Always),
};

#undef OMF
#undef NUM
#undef NUMW
#undef OPT
#undef NUM32
#undef TEXT
#undef NAMED
#undef WHICH
#undef STEP

// Tests the record as it is at this moment, so the answer can change in the course of a load or
// between load and save.
bool holds(When w, const OMGLOBAL& g, const Reader* r) {
  switch (w) {
    case When::Always: return true;
    case When::Writemode: return g.writemode != 0;
    case When::Tapi: return g.TAPI != 0;
    // The save passes no Reader, and this condition is then false; rows that are written back must
    // use another one in their save column.
    case When::Distinctive: return r && r->distinctive != 0;
    case When::Edition: return g.edition != 0;
    case When::Edition2: return g.edition == 2;
    case When::DringEnabled: return g.DRINGENABLE > 0;
    case When::NotLocalSpeaker: return g.LOCALOUTPUT != 1;
  }
  return false;
}

// Picks the reader and the field type that belong to the row's kind. A new kind needs a case here,
// and in Saver if it is to be saved.
void read_one(Reader& r, OMGLOBAL& g, const Setting& s) {
  char t[UL_INIVALUESIZE];
  switch (s.kind) {
    case Kind::Num: r.num(s.section, s.key, field<SHORT>(g, s)); break;
    case Kind::Opt: r.opt(s.section, s.key, field<SHORT>(g, s)); break;
    case Kind::Num32: r.num32(s.section, s.key, field<LONG>(g, s)); break;
    case Kind::Text: r.text(s.section, s.key, &field<char>(g, s), s.size); break;
    case Kind::OptText:
      if (r.optional(s.section, s.key, t)) std::snprintf(&field<char>(g, s), s.size, "%s", t);
      break;
    case Kind::Named: r.named(s.section, s.name, field<SHORT>(g, s)); break;
    case Kind::Which: r.which(s.key, s.index, field<SHORT>(g, s)); break;
    case Kind::Step: s.step(r, g, s); break;
  }
}

void set_presets(OMGLOBAL& g) {
  // Has to come first, as it would wipe the presets below. It also clears langinst, so
  // OM_globalopen stores the library handle only after this call.
  std::memset(&g, 0, sizeof g);
  g.xferdone = g.xfersize = g.xferstart = -1;
  g.xfersend = 1;
  g.COMPORT = 1;
  g.SCRIPT = 1;
  g.SCRIPTFUNCTION = 26;
  g.curscript = 1;
  // The edition and writemode must be set before the load, because holds uses them to decide which
  // rows are read.
  g.edition = OM_EDITION;
  g.writemode = 1;
}

// Writes the changed saved keys, asking once. The first failed write is
// kept and returned; the later keys are still written.
struct Saver {
  HULINFO ctx;
  // Refers to the live record and is no copy, so it must not outlive pOM_global's target.
  const OMGLOBAL& now;
  ULERROR first = 0;

  bool agreed() { return OM_asksave(ctx) == 1; }
  void keep(ULERROR rc) {
    // Success leaves the first error alone, so a later good write cannot hide an earlier failure.
    if (rc == 0) return;
    UL_errmsg(ctx, "OM_globalsave", rc);
    if (first == 0) first = rc;
  }
  // Compares by the type the row's kind stands for. The default covers the 16-bit kinds.
  bool changed(const Setting& s) const {
    switch (s.kind) {
      case Kind::Num32: return field<LONG>(now, s) != field<LONG>(g_snapshot, s);
      case Kind::Text:
      case Kind::OptText: return UL_strcmp(ctx, &field<char>(now, s), &field<char>(g_snapshot, s)) != 0;
      default: return field<SHORT>(now, s) != field<SHORT>(g_snapshot, s);
    }
  }
  void write(const Setting& s) {
    // The change is tested before the question, so a user who has changed nothing is not asked.
    // After a no, each further changed key is skipped without a new question.
    if (!changed(s) || !agreed()) return;
    // Long enough for the longest 32-bit number, -2147483648, with its terminator.
    char t[16];
    if (s.kind == Kind::Num32)
      std::snprintf(t, sizeof t, "%ld", static_cast<long>(field<LONG>(now, s)));
    else
      std::snprintf(t, sizeof t, "%d", field<SHORT>(now, s));
    // A key goes back through the same kind of access that read it: by number, by name, or by
    // number and index.
    switch (s.kind) {
      case Kind::Text:
      case Kind::OptText: keep(FQ_saveiniparm(ctx, s.section, s.key, &field<char>(now, s))); break;
      case Kind::Named: keep(UL_globalsaveiniparm(ctx, s.section, s.name, t)); break;
      case Kind::Which: keep(VQ_writeparmstringwhich(ctx, 0, s.key, s.index, t)); break;
      default: keep(FQ_saveiniparm(ctx, s.section, s.key, t)); break;
    }
  }
};

}  // namespace

// Reads blanks, one sign and then digits, and stops at the first other character: "12,5" gives 12,
// and an empty text or one without digits gives 0. There is no error result.
LONG OM_tonumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Wider than the result, and digits are no longer added once the value has reached 2 to the
  // power 32, so a long row of digits cannot overflow it.
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 0x100000000LL) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  // Keeps the low 32 bits, so both "4294967295" and "-1" give -1.
  return static_cast<LONG>(static_cast<unsigned long long>(v) & 0xFFFFFFFFu);
}

// Writes through pOM_global, which must be set. Without the country file it returns 0 and leaves
// COUNTRYPARM as it was.
ULERROR OM_readcountry(HULINFO ctx) {
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE);
  if (rc) return rc;
  std::strncat(path, "DATA\\COUNTRY.INI", sizeof path - std::strlen(path) - 1);
  SHORT exists = 0;
  if ((rc = UL_checkfileexist(path, &exists)) != 0) return rc;
  if (!exists) return 0;
  UL_errdebug(ctx, "country.ini exist");
  for (int n = 0; n < OM_COUNTRYPARMS; ++n) {
    char key[16], value[UL_INIVALUESIZE];
    std::snprintf(key, sizeof key, "PARM%d", n);
    // The default YYYY marks a key that is not there, which then counts as 0. The size of 80 cuts
    // a value to 79 characters.
    GetPrivateProfileString("COUNTRY", key, "YYYY", value, 80, path);
    SHORT v = std::strcmp(value, "YYYY") == 0 ? 0 : static_cast<SHORT>(OM_tonumber(value));
    if (v != 0) {
      char line[48];
      std::snprintf(line, sizeof line, "Countryparm%d=%d", n, v);
      UL_errdebug(ctx, line);
    }
    pOM_global->COUNTRYPARM[n] = v;
  }
  return 0;
}

ULERROR OM_globalread(HULINFO ctx) {
  // Needs the pointer and the presets of OM_globalopen, since fields without a key in the file
  // keep what they hold.
  OMGLOBAL& g = *pOM_global;
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_INI);
  if (rc) return rc;
  SHORT exists = 0;
  if ((rc = UL_checkfileexist(path, &exists)) != 0) return rc;
  if (!exists) {
    // The settings file is named: the number alone says nothing.
    UL_errsavemsg(ctx, ULERR_SYSTEM, (std::string(path) + " is missing").c_str());
    return ULERR_SYSTEM;
  }
  // The country parameters come first; if they fail, no key of the program INI file is read.
  if ((rc = OM_readcountry(ctx)) != 0) return rc;
  Reader r{ctx};
  // The loop runs on after a failure, but the readers then return without reading. Calling holds
  // directly before each row lets a row depend on values read just above it.
  for (const Setting& setting : kSettings)
    if (holds(setting.load, g, &r)) read_one(r, g, setting);
  OM_commsettings();
  return r.rc;
}

ULERROR OM_globalopen(HULINFO ctx) {
  // Taken back before anything can fail, so that after a failed open OM_globalsave writes nothing.
  g_havesnapshot = false;
  pOM_global = &OM_global;
  set_presets(OM_global);
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE);
  if (rc) return rc;
  std::strncat(path, "PROGRAM\\KOVLANG.DLL", sizeof path - std::strlen(path) - 1);
  HINSTANCE lang = LoadLibrary(path);
  // Values below 32 are error codes of LoadLibrary and not handles, so they are neither stored nor
  // freed.
  if (lang < 32) return OMERR_NOLANG;
  // Stored before the settings are read, so that OM_globalclose can free the library even when the
  // load fails.
  OM_global.langinst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &lang);
  if ((rc = OM_globalread(ctx)) != 0) return rc;
  // Taken after the whole load, with the corrections and defaults in it, so only later changes
  // count as changed.
  g_snapshot = OM_global;
  g_havesnapshot = true;
  return 0;
}

namespace {

// Set by the signal watcher's thread, read by the program's.
std::atomic<bool> g_saveunasked{false};

}  // namespace

// Only sets the atomic flag and leaves the question and the writing to the program's own thread.
void OM_saveunasked(void) { g_saveunasked = true; }

// Returns 1 to save and 0 not to; other values are error codes from loading the title or the text.
// Such a failure leaves OM_saveanswer at -1, so it is not taken for an answer.
ULERROR OM_asksave(HULINFO ctx) {
  if (OM_saveanswer == 1 || OM_saveanswer == 0) return OM_saveanswer;
  // The answer is stored as well, so the rest of the save goes on without a question.
  if (g_saveunasked) return OM_saveanswer = 1;
  char title[81] = {}, text[UL_INIVALUESIZE] = {};
  WORD rc = APP_getdata(APP_TITLE, title, 80);
  if (rc == 0) rc = UL_loadmessage(ctx, text, "KOVLANG", 300);
  if (rc != 0) {
    UL_errmsg(ctx, "OM_asksave", rc);
    return rc;
  }
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  // The last active popup is made the owner so that the question appears in front of an open
  // dialog and not behind it. Without a main window there is no owner.
  HWND owner = main ? GetLastActivePopup(static_cast<HWND>(main)) : 0;
  int answer = MessageBox(owner, text, title, MB_YESNO | MB_ICONQUESTION);
  // A signal that ended the question saves, as it does when no question is open.
  OM_saveanswer = answer == IDYES || g_saveunasked ? 1 : 0;
  return OM_saveanswer;
}

ULERROR OM_globalsave(HULINFO ctx) {
  // Returns 0 when there is nothing to compare with: before an open, after a failed one and after
  // OM_globalclose.
  if (!g_havesnapshot || pOM_global == nullptr) return 0;
  const OMGLOBAL& g = *pOM_global;
  Saver s{ctx, g};
  // The saved keys in their order.
  const Setting* order[std::size(kSettings) + 1] = {};
  // Sorts by using the save number as the index. The numbers start at 1, so slot 0 stays null, as
  // do the slots of numbers that no row uses.
  for (const Setting& setting : kSettings)
    if (setting.saved > 0) order[setting.saved] = &setting;
  // The conditions look at the current values: LOCALBITSPERSAMPLE is skipped while LOCALOUTPUT is
  // 1, even if it was changed. The snapshot is not renewed, so a second call finds the same
  // differences again.
  for (const Setting* setting : order)
    if (setting && holds(setting->save, g, nullptr)) s.write(*setting);
  return s.first;
}

// Can be called after a failed open and more than once: the pointer and the handle are tested
// before use and cleared afterwards.
ULERROR OM_globalclose(HULINFO ctx) {
  g_havesnapshot = false;
  if (pOM_global != nullptr) {
    if (pOM_global->langinst) {
      HINSTANCE none = 0;
      // The shared parameter is cleared before the library is freed, so that nobody can fetch a
      // handle that is no longer valid.
      UL_setparm(ctx, ULPARM_LANGINST, &none);
      FreeLibrary(pOM_global->langinst);
      pOM_global->langinst = 0;
    }
    pOM_global = nullptr;
  }
  return 0;
}

ULERROR OM_globalexists(HULINFO, WORD* flag) {
  *flag = 1;
  return 0;
}
