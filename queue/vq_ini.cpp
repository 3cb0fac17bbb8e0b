// Program INI access by key number: the section rule of the fax sections,
// the missing-key markers, the fax parameter block of a line with its
// defaults and limits, and the VOICE section front ends.
#include "vq_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ul_secret.h"

using namespace vq;

namespace vq {

// Key names are strings of KOVUL by number.
ULERROR key_name(HULINFO ctx, INIKEYID key, char* out) {
  // out must have room for UL_PATHSIZE bytes, the size every caller in this file gives it.
  return UL_loadmessage(ctx, out, "KOVUL.DLL", key);
}

ULERROR ini_name(HULINFO ctx, char* out) { return UL_getpathname(ctx, out, ULPATH_INI); }

// Values of password keys never go to the trace.
const char* shown_value(const char* key, const char* value) {
  // The choice rests on the key's name alone, so the caller passes the name actually looked up,
  // not the section or the number.
  return kovul::secret_key(key) ? "****" : value;
}

// Reads key from section of the program INI with marker as the default:
// 1 found, 0 missing (the value then is empty).
ULERROR ini_read(HULINFO ctx, const char* section, const char* key, const char* marker,
                 char* value, bool* present) {
  char file[UL_PATHSIZE];
  ULERROR rc = ini_name(ctx, file);
  if (rc) return rc;
  char tmp[UL_INIVALUESIZE];
  // The size 80 counts the closing zero, so at most 79 characters of a setting come back. When the
  // key is absent the call hands back marker itself, which is how the next line tells a missing
  // key from an empty one; the marker must therefore be a text no real setting uses.
  GetPrivateProfileString(section, key, marker, tmp, 80, file);
  *present = std::strcmp(tmp, marker) != 0;
  // The copy is bounded by UL_INIVALUESIZE, not by the caller's buffer, so value must be at least
  // that large. The marker never reaches the caller.
  std::snprintf(value, UL_INIVALUESIZE, "%s", *present ? tmp : "");
  return 0;
}

// Writes key (null: the whole section goes) into section of the program INI.
bool ini_write(HULINFO ctx, const char* section, const char* key, const char* value) {
  char file[UL_PATHSIZE];
  if (ini_name(ctx, file) != 0) return false;
  // With a null key the value is forced to null too, whatever the caller passed, as the removal of
  // a section takes neither.
  return WritePrivateProfileString(section, key, key ? value : nullptr, file) != 0;
}

}  // namespace vq

namespace {

// "KOVFAX" (case ignored) becomes "KOVFAX" + the line's digit.
ULERROR section_for(const char* section, SHORT line, char* out) {
  if (iequal(section, "KOVFAX")) {
    // The line becomes a single character added to '0', so only 0 to 9 give a digit.
    if (line < 0 || line > 9) return ULERR_OPTION;
    std::snprintf(out, 16, "KOVFAX%c", '0' + line);
  } else {
    std::snprintf(out, UL_PATHSIZE, "%s", section);
  }
  return 0;
}

// Builds the name of one key in a numbered series by adding the index in decimal: a base name of
// "Key" with index 12 gives "Key12". The index is not checked here.
ULERROR numbered_key(HULINFO ctx, INIKEYID key, SHORT index, char* out) {
  char base[UL_PATHSIZE];
  ULERROR rc = key_name(ctx, key, base);
  if (rc) return rc;
  std::snprintf(out, UL_PATHSIZE, "%s%d", base, index);
  return 0;
}

}  // namespace

// Base of the fax getters. It resolves section, key name and INI path in that order and stops at
// the first error. A missing key is an error here, unlike in FQ_lowgetparmstringwhich.
KOV_EXPORT ULERROR FQ_lowgetparmstring(HULINFO ctx, SHORT line, const char* section, INIKEYID key,
                                       char* value) {
  // Cleared before anything can fail, so a caller that ignores the error code still finds an empty
  // text.
  value[0] = 0;
  char sect[UL_PATHSIZE], name[UL_PATHSIZE], file[UL_PATHSIZE];
  ULERROR rc = section_for(section, line, sect);
  if (!rc) rc = key_name(ctx, key, name);
  if (!rc) rc = ini_name(ctx, file);
  if (rc) return rc;
  trace(ctx, 1, "appname = ", sect);
  trace(ctx, 1, "keyname = ", name);
  trace(ctx, 1, "defvalue = ", "YYYY");
  trace(ctx, 1, "filename = ", file);
  bool present = false;
  rc = ini_read(ctx, sect, name, "YYYY", value, &present);
  if (rc) return rc;
  trace(ctx, 1, "parm value = ", shown_value(name, value));
  if (!present) {
    // The key's name is saved with the error, as the code alone would not tell which setting is
    // absent.
    UL_errsavemsg(ctx, VQERR_MISSINGPARM, name);
    return VQERR_MISSINGPARM;
  }
  return 0;
}

// Key 0 removes the whole section: no name is looked up and ini_write gets a null key. With
// section "KOVFAX" that is only the section of the given line.
KOV_EXPORT ULERROR FQ_lowwriteparmstring(HULINFO ctx, SHORT line, const char* section,
                                         INIKEYID key, const char* value) {
  char sect[UL_PATHSIZE], name[UL_PATHSIZE];
  ULERROR rc = section_for(section, line, sect);
  if (rc) return rc;
  if (key != 0) {
    rc = key_name(ctx, key, name);
    if (rc) return rc;
  }
  return ini_write(ctx, sect, key ? name : nullptr, value) ? 0 : VQERR_WRITEPARM;
}

KOV_EXPORT ULERROR FQ_lowgetparmstringwhich(HULINFO ctx, const char* section, INIKEYID key,
                                            SHORT index, char* value) {
  value[0] = 0;
  char sect[UL_PATHSIZE], name[UL_PATHSIZE];
  ULERROR rc = section_for(section, 1, sect);
  if (!rc) rc = numbered_key(ctx, key, index, name);
  if (rc) return rc;
  bool present = false;
  return ini_read(ctx, sect, name, "ZXZX", value, &present);
}

KOV_EXPORT ULERROR FQ_lowwriteparmstringwhich(HULINFO ctx, const char* section, INIKEYID key,
                                              SHORT index, const char* value) {
  char sect[UL_PATHSIZE], name[UL_PATHSIZE];
  ULERROR rc = section_for(section, 1, sect);
  if (!rc) rc = numbered_key(ctx, key, index, name);
  if (rc) return rc;
  return ini_write(ctx, sect, name, value) ? 0 : VQERR_WRITEPARM;
}

KOV_EXPORT ULERROR FQ_getiniparm(HULINFO ctx, const char* section, INIKEYID key, char* value) {
  return fail(ctx, "FQ_getiniparm", FQ_lowgetparmstring(ctx, 1, section, key, value));
}

KOV_EXPORT ULERROR FQ_saveiniparm(HULINFO ctx, const char* section, INIKEYID key,
                                  const char* value) {
  return fail(ctx, "FQ_saveiniparm", FQ_lowwriteparmstring(ctx, 1, section, key, value));
}

KOV_EXPORT ULERROR FQ_getparmstring(HULINFO ctx, SHORT line, INIKEYID key, char* value) {
  return FQ_lowgetparmstring(ctx, line, "KOVFAX", key, value);
}

// On an error *value keeps what the caller had in it.
KOV_EXPORT ULERROR FQ_getparmint(HULINFO ctx, SHORT line, INIKEYID key, SHORT* value) {
  char text[UL_INIVALUESIZE];
  ULERROR rc = FQ_getparmstring(ctx, line, key, text);
  if (rc) return rc;
  *value = static_cast<SHORT>(std::atoi(text));
  return 0;
}

// Fills the block with defaults. The base path is asked for first, so when that fails p is left
// untouched.
KOV_EXPORT ULERROR FQ_def(HULINFO ctx, FAXPARM* p) {
  char path[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_BASE);
  if (rc) return fail(ctx, "FQ_def", rc);
  // Clears the whole block first; fields not set below therefore start at 0 or empty.
  std::memset(p, 0, sizeof *p);
  p->spare1 = 1;
  p->sendrecvoption = 3;
  p->maxrate = 3;
  p->spare2 = 1;
  p->spare5 = 1;
  p->touchtone = 1;
  p->dialretrydelay = 5;
  p->spare8 = 4;
  p->answerring = 1;
  p->comport = 1;
  p->speaker = 1;
  p->icon = 1;
  p->volume = 2;
  std::snprintf(p->sparetext, sizeof p->sparetext, "0");
  return 0;
}

namespace {

// Brings v into lo to hi, both included: clamp(9, 1, 4) gives 4 and clamp(0, 1, 4) gives 1.
SHORT clamp(SHORT v, SHORT lo, SHORT hi) { return v < lo ? lo : (v > hi ? hi : v); }

// As FQ_getparmint, but for a section of the caller's choice; a missing key is an error and leaves
// *out alone.
ULERROR get_int(HULINFO ctx, const char* section, SHORT line, INIKEYID key, SHORT* out) {
  char text[UL_INIVALUESIZE];
  ULERROR rc = FQ_lowgetparmstring(ctx, line, section, key, text);
  if (rc) return rc;
  *out = static_cast<SHORT>(std::atoi(text));
  return 0;
}

// Overwrites the defaults of FQ_def with the settings of the INI. Each key read here must be
// present: the first one missing ends the reading with its error, and the fields already read keep
// their new values.
ULERROR read_parm(HULINFO ctx, FAXPARM* p, SHORT line) {
  ULERROR rc;
  SHORT autodetect = 0;
  char text[UL_INIVALUESIZE];
  struct Key { INIKEYID key; SHORT* field; };
  const Key first[] = {{4100, &p->tracesave}, {4101, &p->sendrecvoption}, {4105, &p->touchtone},
                       {4106, &p->dialretry}, {4107, &p->dialretrydelay}, {4108, &p->speaker},
                       {4109, &p->answerring}, {4123, &p->tollsaver}, {4110, &p->icon},
                       {4111, &p->volume}};
  for (const Key& k : first)
    if ((rc = get_int(ctx, "KOVFAX", line, k.key, k.field)) != 0) return rc;
  if ((rc = FQ_lowgetparmstring(ctx, line, "KOVFAX", 4118, text)) != 0) return rc;
  UL_stripstring(p->initstring, text);
  if ((rc = get_int(ctx, "KOVFAX", line, 4116, &p->comport)) != 0) return rc;
  p->comport = clamp(p->comport, 1, 4);
  // Read ahead of key 4117 because it decides the lowest value allowed for recvdatafax.
  if ((rc = get_int(ctx, "HARDWARE", line, 4198, &autodetect)) != 0) return rc;
  tracei(ctx, 0, "autodetectdatafax =", autodetect);
  if ((rc = get_int(ctx, "KOVFAX", line, 4117, &p->recvdatafax)) != 0) return rc;
  // The upper limit is 2 in both cases; the lower one is 0 with autodetect at 1 or more, else 1. A
  // stored 0 stays 0 with autodetect 1 but becomes 1 with autodetect 0, and a stored 5 becomes 2.
  if (p->recvdatafax > 1) p->recvdatafax = 2;
  if (p->recvdatafax < (autodetect >= 1 ? 0 : 1)) p->recvdatafax = autodetect >= 1 ? 0 : 1;
  tracei(ctx, 0, "recvdatafax =", p->recvdatafax);
  if ((rc = get_int(ctx, "KOVFAX", line, 4119, &p->foreground)) != 0) return rc;
  // Reduced to a flag: 0 and negative numbers give 0, anything above gives 1.
  p->foreground = p->foreground < 1 ? 0 : 1;
  if ((rc = get_int(ctx, "KOVFAX", line, 4120, &p->maxrate)) != 0) return rc;
  p->maxrate = clamp(p->maxrate, 1, 6);
  if ((rc = get_int(ctx, "KOVFAX", line, 4112, &p->maxfaxsendrate)) != 0) return rc;
  p->maxfaxsendrate = clamp(p->maxfaxsendrate, 0, 6);
  tracei(ctx, 0, "parm-maxfaxsendrate =", p->maxfaxsendrate);
  // The receive rate is a setting of the first line for every line.
  if ((rc = get_int(ctx, "KOVFAX", 1, 4114, &p->maxfaxrecvrate)) != 0) return rc;
  p->maxfaxrecvrate = clamp(p->maxfaxrecvrate, 0, 6);
  tracei(ctx, 0, "parm-maxfaxrecvrate =", p->maxfaxrecvrate);
  // GENERAL has no line digit, so the user name and the fax number are the same for every line.
  if ((rc = FQ_lowgetparmstring(ctx, line, "GENERAL", 4150, text)) != 0) return rc;
  std::snprintf(p->username, sizeof p->username, "%.39s", text);
  if ((rc = FQ_lowgetparmstring(ctx, line, "GENERAL", 4153, text)) != 0) return rc;
  std::snprintf(p->faxnumber, sizeof p->faxnumber, "%.29s", text);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR FQ_getparm(HULINFO ctx, FAXPARM* p, SHORT line) {
  char file[UL_PATHSIZE];
  ULERROR rc = ini_name(ctx, file);
  if (rc) return fail(ctx, "FQ_getparm", rc);
  UL_errdebugstring(ctx, "ini = ", file);
  // Tested before any key is read, so that an absent INI is reported as such and not as a missing
  // key.
  if (!file_exists(file)) return fail(ctx, "FQ_getparm", VQERR_NOPARMFILE);
  // Must come before read_parm, since FQ_def clears the block and would wipe the settings read.
  rc = FQ_def(ctx, p);
  if (!rc) rc = read_parm(ctx, p, line);
  return fail(ctx, "FQ_getparm", rc);
}

// Writes key by key and stops at the first failure; the keys before it are then already in the
// INI. Numbers are stored as they stand in p, and the limits are applied when read_parm reads them
// back.
KOV_EXPORT ULERROR FQ_saveparm(HULINFO ctx, const FAXPARM* p, SHORT line) {
  struct Key { INIKEYID key; SHORT value; };
  const Key first[] = {{4100, p->tracesave}, {4101, p->sendrecvoption}, {4105, p->touchtone},
                       {4106, p->dialretry}, {4107, p->dialretrydelay}, {4108, p->speaker},
                       {4109, p->answerring}, {4123, p->tollsaver}, {4110, p->icon},
                       {4111, p->volume}, {4112, p->maxfaxsendrate}, {4116, p->comport}};
  char text[UL_INIVALUESIZE];
  ULERROR rc;
  for (const Key& k : first) {
    std::snprintf(text, sizeof text, "%d", k.value);
    if ((rc = FQ_lowwriteparmstring(ctx, line, "KOVFAX", k.key, text)) != 0)
      return fail(ctx, "FQ_saveparm", rc);
  }
  // 79 characters is also the most ini_read can return, so a longer text could not be read back
  // whole.
  std::snprintf(text, sizeof text, "%.79s", p->initstring);
  if ((rc = FQ_lowwriteparmstring(ctx, line, "KOVFAX", 4118, text)) != 0)
    return fail(ctx, "FQ_saveparm", rc);
  // Level -1 lets this line out at trace level 0 too, as tracei writes when the trace level
  // exceeds the given one.
  tracei(ctx, -1, "recv data/fax = ", p->recvdatafax);
  const Key last[] = {{4117, p->recvdatafax}, {4119, p->foreground}, {4120, p->maxrate}};
  for (const Key& k : last) {
    std::snprintf(text, sizeof text, "%d", k.value);
    if ((rc = FQ_lowwriteparmstring(ctx, line, "KOVFAX", k.key, text)) != 0)
      return fail(ctx, "FQ_saveparm", rc);
  }
  // Goes to the shared section GENERAL, so saving one line's block changes the name and the number
  // for all lines.
  std::snprintf(text, sizeof text, "%.39s", p->username);
  if ((rc = FQ_lowwriteparmstring(ctx, line, "GENERAL", 4150, text)) != 0)
    return fail(ctx, "FQ_saveparm", rc);
  std::snprintf(text, sizeof text, "%.29s", p->faxnumber);
  if ((rc = FQ_lowwriteparmstring(ctx, line, "GENERAL", 4153, text)) != 0)
    return fail(ctx, "FQ_saveparm", rc);
  return 0;
}

// ---------------------------------------------------------------------------
// Section VOICE.

KOV_EXPORT ULERROR VQ_getparmstring(HULINFO ctx, SHORT, INIKEYID key, char* value) {
  // The line argument is unnamed and unused, as VOICE is one section for every line.
  value[0] = 0;
  char name[UL_PATHSIZE];
  ULERROR rc = key_name(ctx, key, name);
  if (rc) return rc;
  bool present = false;
  rc = ini_read(ctx, "VOICE", name, "ZXZX", value, &present);
  if (rc) return rc;
  // A missing key is an error here, and section and key go to the error debug strings first.
  if (!present) {
    UL_errdebugstring(ctx, "func = ", "VQ_getparmstring");
    UL_errdebugstring(ctx, "appname = ", "VOICE");
    UL_errdebugstring(ctx, "keyname = ", name);
    UL_errsavemsg(ctx, VQERR_VPARMMISSING, name);
    return VQERR_VPARMMISSING;
  }
  return 0;
}

KOV_EXPORT ULERROR VQ_getparmstringwhich(HULINFO ctx, SHORT, INIKEYID key, SHORT index,
                                         char* value) {
  value[0] = 0;
  char name[UL_PATHSIZE];
  ULERROR rc = numbered_key(ctx, key, index, name);
  if (rc) return rc;
  bool present = false;
  rc = ini_read(ctx, "VOICE", name, "ZXZX", value, &present);
  // A missing numbered key is only traced; the caller gets 0 and an empty value.
  if (!rc && !present) {
    trace(ctx, 1, "appname = ", "VOICE");
    trace(ctx, 1, "keyname = ", name);
  }
  return rc;
}

KOV_EXPORT ULERROR VQ_writeparmstring(HULINFO ctx, SHORT, INIKEYID key, const char* value) {
  char name[UL_PATHSIZE];
  ULERROR rc = key_name(ctx, key, name);
  if (rc) return rc;
  return ini_write(ctx, "VOICE", name, value) ? 0 : VQERR_VPARMWRITE;
}

KOV_EXPORT ULERROR VQ_writeparmstringwhich(HULINFO ctx, SHORT, INIKEYID key, SHORT index,
                                           const char* value) {
  char name[UL_PATHSIZE];
  ULERROR rc = numbered_key(ctx, key, index, name);
  if (rc) return rc;
  // Has its own error code, so a failed write of a numbered key can be told from one of a plain
  // key.
  return ini_write(ctx, "VOICE", name, value) ? 0 : VQERR_VPARMWRITE2;
}

KOV_EXPORT ULERROR VQ_getscriptname(HULINFO, char* name, SHORT number) {
  // name must hold 21 bytes. Number 7 gives "Script7".
  std::snprintf(name, 21, "Script%d", number);
  return 0;
}
