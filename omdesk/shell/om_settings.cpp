// OMDESK's settings record: created with its presets, filled from the program
// INI file (keys by KOVUL number, a few by name) and DATA\COUNTRY.INI, and at
// the end the changed saved keys written back after one question.
#include "omsettings.h"

#include "kovapp.h"
#include "kovvq.h"

#include <cstdio>
#include <cstring>

OMGLOBAL* pOM_global = nullptr;
SHORT OM_debugflag = 0;
SHORT OM_iconflag = 0;
SHORT OM_saveanswer = -1;

namespace {

OMGLOBAL g_snapshot;
bool g_havesnapshot = false;

// Reads keys in the order of the load, stopping at the first failure: every
// later call does nothing and the fields keep their presets.
struct Reader {
  HULINFO ctx;
  ULERROR rc = 0;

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
    if (r == OMERR_MISSINGPARM) return false;
    rc = r;
    return r == 0;
  }
  void num(const char* section, INIKEYID key, SHORT& field) {
    char text[UL_INIVALUESIZE];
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
    if (value(section, key, t)) std::snprintf(field, size, "%s", t);
  }
  // Optional by name.
  void named(const char* section, const char* key, SHORT& field) {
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

SHORT clamp_rate(SHORT v) { return v >= 6 ? 6 : (v <= 1 ? 1 : v); }

// Twelve numbers, each closed by a comma; an empty value takes the default
// of KOVLANG 4026. Fewer than twelve commas give 13002.
ULERROR read_lvtabs(Reader& r, OMGLOBAL& g) {
  char t[UL_INIVALUESIZE] = {};
  if (!r.value("GENERAL", 4394, t)) return r.rc;
  if (t[0] == 0 && (r.rc = UL_loadmessage(r.ctx, t, "KOVLANG", 4026)) != 0) return r.rc;
  SHORT tabs[OM_LVTABS];
  const char* p = t;
  for (int i = 0; i < OM_LVTABS; ++i) {
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) return r.rc = ULERR_SYSTEM;
    char piece[UL_INIVALUESIZE];
    std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(comma - p), p);
    tabs[i] = static_cast<SHORT>(OM_tonumber(piece));
    p = comma + 1;
  }
  std::memcpy(g.LVTABS, tabs, sizeof tabs);
  return 0;
}

// A window corner off the screen goes back to 0.
SHORT on_screen(SHORT v, int limit) { return v < 0 || v > limit ? 0 : v; }

void read_kovfax_head(Reader& r, OMGLOBAL& g) {
  r.num("KOVFAX", 4102, g.DEBUG);
  r.num("KOVFAX", 4104, g.DISPLAYERR);
  if (r.rc) return;
  UL_setparm(r.ctx, ULPARM_WARNINGS, &g.DISPLAYERR);
  OM_debugflag = g.DEBUG;
  r.num("KOVFAX", 4103, g.SAVEDEBUG);
  r.num("KOVFAX", 4110, OM_iconflag);
}

void read_hardware(Reader& r, OMGLOBAL& g) {
  r.num("VOICE", 4352, g.DISPLAYMSG);
  r.num("VOICE", 4158, g.LOCALREFRESH);
  r.num("HARDWARE", 4198, g.AUTODETECTDATAFAX);
  r.num("HARDWARE", 4194, g.MODEMEXTSPEAKER);
  r.num("HARDWARE", 4195, g.MODEMEXTMIC);
  r.num("VOICE", 4375, g.DATETIMESTAMP);
  r.num("VOICE", 4376, g.AMPFACTORDEN);
  r.num("VOICE", 4377, g.AMPFACTORNUM);
  r.num("HARDWARE", 4200, g.HANDSETSUPPORT);
  r.num("HARDWARE", 4201, g.PLAYVOLUMESUPPORT);
  r.num("HARDWARE", 4197, g.SWITCHINGDEVICE);
  r.num("HARDWARE", 4202, g.RECORDVOLUMESUPPORT);
  r.num("HARDWARE", 4203, g.COUNTRY);
  r.num("HARDWARE", 4204, g.MAXANSWERRING);
  r.num("HARDWARE", 4193, g.CALLERID);
  r.num("HARDWARE", 4205, g.ASKPICKUPTIME);
  if (!r.rc) g.CALLSCREENINGSUPPORT = 1;
  r.opt("HARDWARE", 4206, g.CALLSCREENINGSUPPORT);
  r.opt("HARDWARE", 4207, g.WAVESUPPORT);
  r.num("HARDWARE", 4196, g.VERSION);
  r.named("HARDWARE", "COMMDRIVER", g.COMMDRIVER);
  r.named("HARDWARE", "TAPI", g.TAPI);
  if (g.TAPI) r.named("TAPI", "enable", g.TAPIENABLE);
}

void read_phonewav(Reader& r, OMGLOBAL& g) {
  if (r.rc) return;
  char path[UL_PATHSIZE];
  if ((r.rc = UL_getpathname(r.ctx, path, ULPATH_BASE)) != 0) return;
  std::strncat(path, "SCRIPT1\\PHONE.WAV", sizeof path - std::strlen(path) - 1);
  SHORT exists = 0;
  if ((r.rc = UL_checkfileexist(path, &exists)) == 0) g.phonewav = exists ? 1 : 0;
}

void read_general(Reader& r, OMGLOBAL& g) {
  r.named("HARDWARE", "ANSWERNOTONE", g.ANSWERNOTONE);
  r.named("HARDWARE", "SPKAFTERDIAL", g.SPKAFTERDIAL);
  if (!r.rc) {
    // The pager method may be missing without stopping the load.
    char t[UL_INIVALUESIZE] = {};
    FQ_getiniparm(r.ctx, "MBDEFAULT", 4336, t);
    g.PAGERMETHOD = static_cast<SHORT>(OM_tonumber(t));
    g.DCBAUDRATE = 19200;
    if (r.optional("DATACOMM", 4189, t)) g.DCBAUDRATE = OM_tonumber(t);
  }
  if (!r.rc) read_lvtabs(r, g);
  if (g.writemode) {
    r.num("WIN95", 4390, g.STATWINDOWXOFF);
    r.num("WIN95", 4391, g.STATWINDOWYOFF);
  }
  r.num("GENERAL", 4392, g.WINDOWX);
  r.num("GENERAL", 4393, g.WINDOWY);
  g.WINDOWX = on_screen(g.WINDOWX, GetSystemMetrics(SM_CXSCREEN));
  g.WINDOWY = on_screen(g.WINDOWY, GetSystemMetrics(SM_CYSCREEN));
}

void read_fax(Reader& r, OMGLOBAL& g) {
  r.num("KOVFAX", 4105, g.TOUCHTONE);
  r.text("KOVFAX", 4118, g.INITSTRING, sizeof g.INITSTRING);
  r.text("GENERAL", 4160, g.DIALPREFIX, sizeof g.DIALPREFIX);
  r.text("GENERAL", 4161, g.DIALSUFFIX, sizeof g.DIALSUFFIX);
  r.num("KOVFAX", 4114, g.MAXFAXRECVRATE);
  r.num("KOVFAX", 4112, g.MAXFAXSENDRATE);
  if (!r.rc) {
    g.MAXFAXRECVRATE = clamp_rate(g.MAXFAXRECVRATE);
    g.MAXFAXSENDRATE = clamp_rate(g.MAXFAXSENDRATE);
  }
  r.num("KOVFAX", 4101, g.SENDRECVOPTION);
  r.num("KOVFAX", 4106, g.DIALRETRY);
  r.num("KOVFAX", 4107, g.DIALRETRYDELAY);
  r.num("KOVFAX", 4123, g.TOLLSAVER);
  r.num("KOVFAX", 4109, g.ANSWERRING);
  r.num("KOVFAX", 4162, g.TOLLANSWERRINGNO);
  r.num("KOVFAX", 4163, g.TOLLANSWERRINGYES);
  r.num("KOVFAX", 4108, g.SPEAKER);
  r.num("KOVFAX", 4111, g.VOLUME);
  r.num("KOVFAX", 4119, g.FOREGROUND);
  r.num("KOVFAX", 4100, g.TRACESAVE);
  r.text("GENERAL", 4153, g.FAXNUMBER, sizeof g.FAXNUMBER);
}

void read_dring(Reader& r, OMGLOBAL& g) {
  r.num("HARDWARE", 4304, g.SPEAKERPHONE);
  r.num("HARDWARE", 4191, g.VENDOR);
  SHORT distinctive = 0;
  r.num("HARDWARE", 4192, distinctive);
  if (distinctive == 0) return;
  r.named("VOICE", "DRINGENABLE", g.DRINGENABLE);
  r.which(5232, 1, g.DRING1);
  r.which(5232, 2, g.DRING2);
  r.which(5232, 3, g.DRING3);
  r.named("HARDWARE", "DRING2OFFLOW", g.DRING2OFFLOW);
  r.named("HARDWARE", "DRING2OFFHIGH", g.DRING2OFFHIGH);
  r.named("HARDWARE", "DRING2ONLOW", g.DRING2ONLOW);
  r.named("HARDWARE", "DRING2ONHIGH", g.DRING2ONHIGH);
  r.named("HARDWARE", "DRING3OFFLOW", g.DRING3OFFLOW);
  r.named("HARDWARE", "DRING3OFFHIGH", g.DRING3OFFHIGH);
  r.named("HARDWARE", "DRING3ONLOW", g.DRING3ONLOW);
  r.named("HARDWARE", "DRING3ONHIGH", g.DRING3ONHIGH);
}

void read_voice(Reader& r, OMGLOBAL& g) {
  r.num("VOICE", 5244, g.CALLERIDENABLE);
  r.num("SPEAKERPHONE", 4315, g.SPKVOLUME);
  r.num("SPEAKERPHONE", 4316, g.MICVOLUME);
  char t[UL_INIVALUESIZE];
  // The mask has room for three event letters; a longer value is cut.
  if (r.optional("SPEAKERPHONE", 4317, t)) std::snprintf(g.DETECTMASK, sizeof g.DETECTMASK, "%s", t);
  r.num("VOICE", 4353, g.LOCALOUTPUT);
  r.num("VOICE", 4354, g.LOCALINPUT);
  r.num("VOICE", 4355, g.LOCALBITSPERSAMPLE);
  r.num("VOICE", 4370, g.SCRIPT);
  r.num("VOICE", 4371, g.ASKSCRIPT);
  r.num("VOICE", 4372, g.SCRIPTFUNCTION);
  r.num("VOICE", 5214, g.PLAYVOLUME);
  r.num("VOICE", 5215, g.RECORDVOLUME);
  r.opt("VOICE", 4395, g.LINEPLAYVOLUME);
  r.opt("VOICE", 4396, g.LINERECORDVOLUME);
}

void read_voicemail(Reader& r, OMGLOBAL& g) {
  if (g.edition == 0) return;
  r.num32("VOICE", 5219, g.FAXBACKPASSWORD);
  r.text("VOICE", 5225, g.SEARCHPREFIX, sizeof g.SEARCHPREFIX);
  r.text("VOICE", 5227, g.ADDPREFIX, sizeof g.ADDPREFIX);
  r.num("VOICE", 5228, g.MINDIGITS);
  r.num("VOICE", 5229, g.MAXDIGITS);
  r.num("VOICE", 4366, g.FODOPTION);
  r.num("VOICE", 5245, g.CALLSCREENING);
  r.num("VOICE", 5202, g.TIMEOUT);
  r.num("VOICE", 5203, g.MAXRECORDTIME);
  r.num("VOICE", 5207, g.LOCALRECORDTIMEOUT);
  r.num("VOICE", 5205, g.OPERATORTIMEOUT);
  r.num("VOICE", 5206, g.MAXERRORLOOP);
  r.num("VOICE", 5224, g.BITSPERSAMPLE);
  r.num32("VOICE", 5218, g.WAVESAMPLINGRATE);
  r.num("VOICE", 5220, g.CONVERTTOWAVE);
  r.num("VOICE", 4143, g.SBSPEAKERPHONEOPTION);
  r.num("VOICE", 4144, g.SBOPERATOROPTION);
  r.num("VOICE", 4145, g.SBCDTRACKNUM);
  r.text("VOICE", 5230, g.FAXFWDTONAME, sizeof g.FAXFWDTONAME);
  if (!r.rc && g.FAXFWDTONAME[0] == 0) {
    char t[UL_INIVALUESIZE] = {};
    r.rc = UL_loadmessage(r.ctx, t, "KOVLANG", 4025);
    std::snprintf(g.FAXFWDTONAME, sizeof g.FAXFWDTONAME, "%s", t);
  }
}

void read_tail(Reader& r, OMGLOBAL& g) {
  r.num("KOVFAX", 4115, g.AUTOPRINT);
  r.text("GENERAL", 4150, g.USERNAME, sizeof g.USERNAME);
  if (g.edition != 2) return;
  r.num("VOICE", 4374, g.TREEID);
  r.num("VOICE", 4378, g.TREENOINPUT1);
  r.num("VOICE", 4379, g.TREENOINPUT2);
  r.num("PBX", 4380, g.TIMENODIALTONE);
  r.num("PBX", 4381, g.TIMESILENCE);
  r.num("PBX", 4382, g.TIMERINGSTART);
  r.num("PBX", 4383, g.TIMERINGEND);
  r.num("PBX", 4384, g.TIMEHOOKFLASH);
  r.num("PBX", 4385, g.TIMEHOOKFLASHDELAY);
  r.num("PBX", 4386, g.NUMHOOKFLASH);
  r.num("PBX", 4387, g.TIMEFORRING);
  r.num("PBX", 4388, g.DOUBLERING);
  r.num("PBX", 4389, g.PBXVERSION);
}

void set_presets(OMGLOBAL& g) {
  std::memset(&g, 0, sizeof g);
  g.xferdone = g.xfersize = g.xferstart = -1;
  g.xfersend = 1;
  g.COMPORT = 1;
  g.SCRIPT = 1;
  g.SCRIPTFUNCTION = 26;
  g.curscript = 1;
  g.edition = OM_EDITION;
  g.writemode = 1;
}

// Writes the changed saved keys, asking once. The first failed write is
// kept and returned; the later keys are still written.
struct Saver {
  HULINFO ctx;
  const OMGLOBAL& now;
  ULERROR first = 0;

  // The same field of the snapshot (field is a field of `now`).
  template <class T>
  const T& old_of(const T& field) const {
    auto offset = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&now);
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&g_snapshot) + offset);
  }
  bool agreed() { return OM_asksave(ctx) == 1; }
  void keep(ULERROR rc, const char* what) {
    if (rc == 0) return;
    UL_errmsg(ctx, what, rc);
    if (first == 0) first = rc;
  }
  void num(const char* section, INIKEYID key, const SHORT& field) {
    if (field == old_of(field) || !agreed()) return;
    char t[16];
    std::snprintf(t, sizeof t, "%d", field);
    keep(FQ_saveiniparm(ctx, section, key, t), "OM_globalsave");
  }
  void num32(const char* section, INIKEYID key, const LONG& field) {
    if (field == old_of(field) || !agreed()) return;
    char t[16];
    std::snprintf(t, sizeof t, "%ld", static_cast<long>(field));
    keep(FQ_saveiniparm(ctx, section, key, t), "OM_globalsave");
  }
  void text(const char* section, INIKEYID key, const char* field) {
    if (UL_strcmp(ctx, field, &old_of(*field)) == 0 || !agreed()) return;
    keep(FQ_saveiniparm(ctx, section, key, field), "OM_globalsave");
  }
};

void save_voice(Saver& s, const OMGLOBAL& g) {
  s.num("SPEAKERPHONE", 4315, g.SPKVOLUME);
  s.num("SPEAKERPHONE", 4316, g.MICVOLUME);
  s.num("VOICE", 4353, g.LOCALOUTPUT);
  s.num("VOICE", 4354, g.LOCALINPUT);
  if (g.LOCALOUTPUT != 1) s.num("VOICE", 4355, g.LOCALBITSPERSAMPLE);
  s.num("VOICE", 4370, g.SCRIPT);
  s.num("VOICE", 4371, g.ASKSCRIPT);
  s.num("VOICE", 4372, g.SCRIPTFUNCTION);
  s.num("VOICE", 5214, g.PLAYVOLUME);
  s.num("VOICE", 5215, g.RECORDVOLUME);
  s.num("VOICE", 4352, g.DISPLAYMSG);
  s.num("KOVFAX", 4100, g.TRACESAVE);
  s.num("HARDWARE", 4304, g.SPEAKERPHONE);
  s.num("HARDWARE", 4191, g.VENDOR);
  if (g.DRINGENABLE != g_snapshot.DRINGENABLE && s.agreed()) {
    char t[16];
    std::snprintf(t, sizeof t, "%d", g.DRINGENABLE);
    s.keep(UL_globalsaveiniparm(s.ctx, "VOICE", "DRINGENABLE", t), "OM_globalsave");
  }
  const SHORT dring[3] = {g.DRING1, g.DRING2, g.DRING3};
  const SHORT olddring[3] = {g_snapshot.DRING1, g_snapshot.DRING2, g_snapshot.DRING3};
  for (SHORT i = 0; g.DRINGENABLE > 0 && i < 3; ++i) {
    if (dring[i] == olddring[i] || !s.agreed()) continue;
    char t[16];
    std::snprintf(t, sizeof t, "%d", dring[i]);
    s.keep(VQ_writeparmstringwhich(s.ctx, 0, 5232, static_cast<SHORT>(i + 1), t), "OM_globalsave");
  }
  s.num("VOICE", 5244, g.CALLERIDENABLE);
}

void save_fax(Saver& s, const OMGLOBAL& g) {
  s.text("GENERAL", 4160, g.DIALPREFIX);
  s.text("GENERAL", 4161, g.DIALSUFFIX);
  s.text("KOVFAX", 4118, g.INITSTRING);
  s.num("KOVFAX", 4101, g.SENDRECVOPTION);
  s.num("KOVFAX", 4106, g.DIALRETRY);
  s.num("KOVFAX", 4107, g.DIALRETRYDELAY);
  s.num("KOVFAX", 4123, g.TOLLSAVER);
  s.num("KOVFAX", 4109, g.ANSWERRING);
  s.num("KOVFAX", 4162, g.TOLLANSWERRINGNO);
  s.num("KOVFAX", 4163, g.TOLLANSWERRINGYES);
  s.num("KOVFAX", 4105, g.TOUCHTONE);
  s.num("KOVFAX", 4108, g.SPEAKER);
  s.num("KOVFAX", 4111, g.VOLUME);
  s.num("KOVFAX", 4119, g.FOREGROUND);
  s.num("KOVFAX", 4112, g.MAXFAXSENDRATE);
  s.num("KOVFAX", 4114, g.MAXFAXRECVRATE);
}

void save_voicemail(Saver& s, const OMGLOBAL& g) {
  s.num32("VOICE", 5219, g.FAXBACKPASSWORD);
  s.text("VOICE", 5225, g.SEARCHPREFIX);
  s.text("VOICE", 5227, g.ADDPREFIX);
  s.num("VOICE", 5228, g.MINDIGITS);
  s.num("VOICE", 5229, g.MAXDIGITS);
  s.num("VOICE", 4366, g.FODOPTION);
  s.num("VOICE", 5245, g.CALLSCREENING);
  s.num("VOICE", 5202, g.TIMEOUT);
  s.num("VOICE", 5203, g.MAXRECORDTIME);
  s.num("VOICE", 5207, g.LOCALRECORDTIMEOUT);
  s.num("VOICE", 5205, g.OPERATORTIMEOUT);
  s.num("VOICE", 5206, g.MAXERRORLOOP);
  s.num("VOICE", 5224, g.BITSPERSAMPLE);
  s.num32("VOICE", 5218, g.WAVESAMPLINGRATE);
  s.num("VOICE", 5220, g.CONVERTTOWAVE);
  s.num("VOICE", 4143, g.SBSPEAKERPHONEOPTION);
  s.num("VOICE", 4144, g.SBOPERATOROPTION);
  s.num("VOICE", 4145, g.SBCDTRACKNUM);
}

void save_general(Saver& s, const OMGLOBAL& g) {
  s.num("KOVFAX", 4115, g.AUTOPRINT);
  s.text("GENERAL", 4150, g.USERNAME);
  s.text("GENERAL", 4153, g.FAXNUMBER);
  s.num("GENERAL", 4392, g.WINDOWX);
  s.num("GENERAL", 4393, g.WINDOWY);
  if (g.edition != 2) return;
  s.num("VOICE", 4374, g.TREEID);
  s.num("PBX", 4381, g.TIMESILENCE);
  s.num("PBX", 4382, g.TIMERINGSTART);
  s.num("PBX", 4383, g.TIMERINGEND);
  s.num("PBX", 4387, g.TIMEFORRING);
  s.num("PBX", 4386, g.NUMHOOKFLASH);
  s.num("PBX", 4388, g.DOUBLERING);
}

}  // namespace

LONG OM_tonumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < 0x100000000LL) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  return static_cast<LONG>(static_cast<unsigned long long>(v) & 0xFFFFFFFFu);
}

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
    GetPrivateProfileString("COUNTRY", key, "YYYY", value, 80, path);
    SHORT v = std::strcmp(value, "YYYY") == 0 ? 0 : static_cast<SHORT>(OM_tonumber(value));
    if (v != 0) {
      char line[48];
      std::snprintf(line, sizeof line, "Countryparm%d=%d", n, v);
      UL_errdebug(ctx, line);
    }
    pOM_global->PARM[n] = v;
  }
  return 0;
}

ULERROR OM_globalread(HULINFO ctx) {
  OMGLOBAL& g = *pOM_global;
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_INI);
  if (rc) return rc;
  SHORT exists = 0;
  if ((rc = UL_checkfileexist(path, &exists)) != 0) return rc;
  if (!exists) return ULERR_SYSTEM;
  if ((rc = OM_readcountry(ctx)) != 0) return rc;
  Reader r{ctx};
  read_kovfax_head(r, g);
  read_hardware(r, g);
  read_phonewav(r, g);
  read_general(r, g);
  read_fax(r, g);
  read_dring(r, g);
  read_voice(r, g);
  read_voicemail(r, g);
  read_tail(r, g);
  OM_commsettings();
  return r.rc;
}

ULERROR OM_globalopen(HULINFO ctx) {
  g_havesnapshot = false;
  pOM_global = &OM_global;
  set_presets(OM_global);
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE);
  if (rc) return rc;
  std::strncat(path, "PROGRAM\\KOVLANG.DLL", sizeof path - std::strlen(path) - 1);
  HINSTANCE lang = LoadLibrary(path);
  if (lang < 32) return OMERR_NOLANG;
  OM_global.langinst = lang;
  UL_setparm(ctx, ULPARM_LANGINST, &lang);
  if ((rc = OM_globalread(ctx)) != 0) return rc;
  g_snapshot = OM_global;
  g_havesnapshot = true;
  return 0;
}

ULERROR OM_asksave(HULINFO ctx) {
  if (OM_saveanswer == 1 || OM_saveanswer == 0) return OM_saveanswer;
  char title[81] = {}, text[UL_INIVALUESIZE] = {};
  WORD rc = APP_getdata(APP_TITLE, title, 80);
  if (rc == 0) rc = UL_loadmessage(ctx, text, "KOVLANG", 300);
  if (rc != 0) {
    UL_errmsg(ctx, "OM_asksave", rc);
    return rc;
  }
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  HWND owner = main ? GetLastActivePopup(static_cast<HWND>(main)) : 0;
  int answer = MessageBox(owner, text, title, MB_YESNO | MB_ICONQUESTION);
  OM_saveanswer = answer == IDYES ? 1 : 0;
  return OM_saveanswer;
}

ULERROR OM_globalsave(HULINFO ctx) {
  if (!g_havesnapshot || pOM_global == nullptr) return 0;
  const OMGLOBAL& g = *pOM_global;
  Saver s{ctx, g};
  save_voice(s, g);
  save_fax(s, g);
  save_voicemail(s, g);
  save_general(s, g);
  return s.first;
}

ULERROR OM_globalclose(HULINFO ctx) {
  g_havesnapshot = false;
  if (pOM_global != nullptr) {
    if (pOM_global->langinst) {
      HINSTANCE none = 0;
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
