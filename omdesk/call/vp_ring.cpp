// Ring handling of an idle line: the modem's ring reports counted against
// the rings to wait for, the caller-ID report read, named from the phone
// book and shown in the call status window, the ringing sound, and the
// distinctive-ring pattern of the call.
#include "vpcall.h"
#include "vpscript.h"

#include <cstdio>
#include <cstring>

#include "cmatcmd.h"
#include "fxjobs.h"
#include "kovbd.h"
#include "kovsf.h"
#include "win32.h"
#include "omshell.h"
#include "omstatwin.h"
#include "omviews.h"
#include "vpdevice.h"
#include "vpfax.h"

namespace {

#define VP_TRCRING 3         // transaction record of a ringing episode
constexpr size_t kHexCopy = 59;  // characters of a hexadecimal report looked at
bool g_ringing = false;          // the ringing sound plays

// KOVLANG texts of the status window.
#define VP_TXTSTATUS 4606    // "Status - "
#define VP_TXTRINGING 4607   // "Ringing #"
#define VP_TXTCALLERID 4608  // "Callerid - "
#define VP_TXTNAME 4609      // "Name - "
#define VP_TXTCOMPANY 4610   // "Company - "
#define VP_TXTREMARK 4611    // "Remark - "

constexpr DWORD kRingWindow = 8000;  // ms: the ringing stopped when none came since
DWORD g_lastlook = 0;                // when the line's reports were last looked at
bool g_looked = false;
bool g_answered = false;             // the last look answered: a call held the line since

// Where text stands in the receive buffer at or after from; -1 when not.
int find(const char* text, int from = 0) {
  const size_t n = std::strlen(text);
  for (int i = from < 0 ? 0 : from; i + static_cast<int>(n) <= CM_where; ++i)
    if (std::memcmp(CM_buffer + i, text, n) == 0) return i;
  return -1;
}

// The ring report: "RING", or DLE "R" for the model code 14.
const char* ring_report() { return OM_global.VENDOR == VPMODEL_SOUNDCARD ? "\x10R" : "RING"; }

// Copies at most size - 1 characters of [from, to) without blanks around.
void copy_stripped(char* out, size_t size, int from, int to) {
  while (from < to && CM_buffer[from] == ' ') ++from;
  while (to > from && CM_buffer[to - 1] == ' ') --to;
  size_t n = static_cast<size_t>(to - from);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, CM_buffer + from, n);
  out[n] = 0;
}

// A hexadecimal digit's value, -1 for any other character.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The report byte at character position at (two hexadecimal digits), -1
// when the report ends there or the pair is no hexadecimal number.
int hexbyte(const char* in, size_t len, size_t at) {
  if (at + 1 >= len) return -1;
  const int hi = hexval(in[at]), lo = hexval(in[at + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The stripped text after word in line, at most size - 1 characters.
void text_after(char* out, size_t size, const char* line, const char* word) {
  char text[CM_LINELEN + 1];
  UL_stripstring(text, std::strstr(line, word) + std::strlen(word));
  std::snprintf(out, size, "%s", text);
}

// A line of the report: the number with the family's tag, the name
// after "NAME" (on the number's line or a line of its own). Returns true
// when the report is read to its end.
bool report_line(HULINFO ctx, const char* line) {
  UL_errdebugstring(ctx, "hwcallerid=", line);
  if (OM_global.CALLERID == 2) {
    const char* zero = std::strchr(line, '0');
    if (!zero) return false;
    char hex[kHexCopy + 1] = {};
    std::strncpy(hex, zero, kHexCopy);
    VP_decodecallerid(ctx, hex, OM_global.caller.callernumber);
    return true;
  }
  const char* tag = VP_devdata.cidtag;
  if (tag[0] && std::strstr(line, tag)) {
    // A name on the number's line is not part of the number.
    char number[CM_LINELEN + 1];
    std::snprintf(number, sizeof number, "%s", line);
    if (char* name = std::strstr(number + (std::strstr(line, tag) - line), "NAME")) *name = 0;
    text_after(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, number, tag);
  }
  if (std::strstr(line, "NAME")) {
    text_after(OM_global.caller.callername, sizeof OM_global.caller.callername, line, "NAME");
    // "NAME = Smith": the name is what follows the equals sign.
    if (OM_global.caller.callername[0] == '=') {
      char rest[40];
      UL_stripstring(rest, OM_global.caller.callername + 1);
      std::snprintf(OM_global.caller.callername, sizeof OM_global.caller.callername, "%s", rest);
    }
    UL_errdebugstring(ctx, "cidname=", OM_global.caller.callername);
  }
  return false;
}

// The distinctive-ring pattern from the modem's cadence report "DRON=".
ULERROR dring_cadence(HULINFO ctx) {
  UL_errdebug(ctx, "checkdring");
  VP_timer.dringindex = 1;
  const int at = find("DRON=");
  if (at >= 0) {
    int value = 0, digits = 0;
    for (int i = at + 5; i < at + 8 && i < CM_where; ++i) {
      const char c = CM_buffer[i];
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        ++digits;
      } else if (digits) {
        break;
      }
    }
    UL_errdebugint(ctx, "DRON=", static_cast<SHORT>(value));
    CM_dumpbuffer(ctx);
    if (value >= 4 && value <= 8) VP_timer.dringindex = 2;
  }
  UL_errdebugint(ctx, "VP_dringid=", VP_timer.dringindex);
  return 0;
}

// The distinctive-ring pattern: by cadence, or from the character behind
// the ring report ("RING2", "RING B").
void dring_step(HULINFO ctx) {
  if (OM_global.DRINGENABLE < 1) return;
  UL_errdebug(ctx, "wait dring");
  WORD support = 0;
  VP_devcheckfeature(ctx, VP_FEATUREDRING, &support);
  UL_errdebugint(ctx, "dring support=", static_cast<SHORT>(support));
  if (support == 2) {
    VP_dringid(ctx);
    return;
  }
  const int at = find(ring_report());
  if (at < 0) return;
  const int from = at + static_cast<int>(std::strlen(ring_report()));
  const int end = find("\r", from);
  const int len = end < 0 ? 0 : end - from;
  if (len < 1 || len > 10) {
    UL_errdebugint(ctx, "len=", static_cast<SHORT>(len));
    CM_dumpbuffer(ctx);
    return;
  }
  char text[12];
  copy_stripped(text, sizeof text, from, end);
  UL_errdebugstring(ctx, "dpattern=", text);
  static const char kPatterns[] = "1A2B3C4D";
  if (const char* p = text[0] ? std::strchr(kPatterns, text[0]) : nullptr)
    VP_timer.dringindex = static_cast<SHORT>((p - kPatterns) / 2 + 1);
}

// How many rings to wait for.
ULERROR rings_to_wait(HULINFO ctx, SHORT* out) {
  SHORT rings = OM_global.ANSWERRING;
  UL_errdebugint(ctx, "tollsaver=", OM_global.TOLLSAVER);
  if (OM_global.TOLLSAVER) {
    WORD voice = 0;
    SHORT fax = 0;
    ULERROR rc = BD_getkeyparm(ctx, BD_NEWVOICE, 0, &voice);
    UL_errdebuglong(ctx, "voicecount=", static_cast<LONG>(voice));
    if (!rc) rc = VP_faxmsgexist(ctx, 0, &fax);
    UL_errdebugint(ctx, "faxexist=", fax);
    if (rc) return rc;
    rings = voice == 0 && fax == 0 ? OM_global.TOLLANSWERRINGNO : OM_global.TOLLANSWERRINGYES;
    if (rings < 1) rings = 0;
  }
  if (OM_global.CALLERIDENABLE > 0 && rings < 3) rings = 2;
  *out = rings;
  return 0;
}

// "<text of id><value>" on a status line.
ULERROR status_text(HULINFO ctx, SHORT line, UINT id, const char* value) {
  char text[80] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  if (rc) return rc;
  std::strncat(text, value, sizeof text - std::strlen(text) - 1);
  return VP_statline(ctx, line, text);
}

// One ring report found: counted and shown; answer set when enough came.
ULERROR on_ring(HULINFO ctx, SHORT count, SHORT rings, WORD* answer) {
  char label[80] = {}, ringing[80] = {}, text[100];
  ULERROR rc = UL_loadmessage(ctx, label, "KOVLANG", VP_TXTSTATUS);
  if (!rc) rc = UL_loadmessage(ctx, ringing, "KOVLANG", VP_TXTRINGING);
  std::snprintf(text, sizeof text, "%s%s%d", label, ringing, count);
  text[79] = 0;
  if (!rc) rc = VP_statline(ctx, 0, text);
  if (!rc) rc = CM_keyabortcheck(ctx, 0);
  if (!rc && count >= 2 && OM_global.CALLERIDENABLE > 0) {
    if (count == 2) VP_readcallerid(ctx);
    rc = status_text(ctx, 1, VP_TXTCALLERID, OM_global.caller.callernumber);
    if (!rc) rc = CM_keyabortcheck(ctx, 0);
    OM_global.caller.statline = 2;
    if (!rc) rc = VP_lookupcaller(ctx, OM_global.caller.callernumber);
  }
  if (rc || count < rings) {
    if (!rc) UL_errdebugint(ctx, "numring=", count);
    if (!rc) VP_ringsound(ctx, 0);
    return rc;
  }
  *answer = 1;
  OM_global.tracefunc = VP_TRCRING;
  UL_errdebug(ctx, "Got ring");
  VP_timer.dringindex = 0;
  dring_step(ctx);
  return CM_devpurge(ctx);
}

}  // namespace

ULERROR VP_phoneringing(HULINFO ctx, WORD* answer) {
  *answer = 0;
  // Reports that waited while the line was not looked at for longer than a
  // ringing's pause (the program held up) may be of a caller who has hung
  // up since: they are passed over, and only a ring that comes now counts.
  const DWORD now = GetTickCount();
  const bool stale = g_looked && !g_answered && now > g_lastlook && now - g_lastlook > kRingWindow;
  g_looked = true;
  g_answered = false;
  g_lastlook = now;
  SHORT waiting = 0;
  ULERROR rc = CM_devgetrxcount(ctx, &waiting);
  if (rc || waiting <= 0) return rc;
  UL_errdebug(ctx, "got char");
  OM_global.caller.statline = 0;
  OM_global.caller.callernumber[0] = OM_global.caller.callername[0] = OM_global.caller.callercompany[0] = OM_global.caller.remark[0] = 0;
  SHORT rings = 0;
  if ((rc = rings_to_wait(ctx, &rings)) != 0) {
    UL_errmsg(ctx, "VP_phoneringing", rc);
    return rc;
  }
  SHORT count = 0;
  int pos = 0;
  bool opened = false;
  if (stale && (rc = CM_devreadqueue(ctx)) == 0) {
    for (int at; (at = find(ring_report(), pos)) >= 0;) pos = at + static_cast<int>(std::strlen(ring_report()));
    if (pos > 0) UL_errdebug(ctx, "Rings of an earlier ringing passed over");
  }
  DWORD since = GetTickCount();
  for (; !rc;) {
    if ((rc = CM_devreadqueue(ctx)) != 0) break;
    const int at = find(ring_report(), pos);
    if (at >= 0) {
      pos = at + static_cast<int>(std::strlen(ring_report()));
      // A call finds the local voice device reset (the viewers' hold ends).
      if (OM_viewhooks.remotedisable) OM_viewhooks.remotedisable(ctx);
      if (!opened && (rc = VP_statopen(ctx, OM_global.SPEAKERPHONE ? 0 : 4)) != 0) break;
      opened = true;
      if ((rc = on_ring(ctx, ++count, rings, answer)) != 0 || *answer) break;
      since = GetTickCount();
    }
    if (find("R") < 0) {
      UL_errdebug(ctx, "Not ringing");
      CM_dumpbuffer(ctx);
      OM_global.tracefunc = VP_TRCRING;
      break;
    }
    if ((rc = CM_keyabortcheck(ctx, 0)) != 0) break;
    if (GetTickCount() - since > kRingWindow) {
      UL_errdebug(ctx, "ringtime expired");
      CM_dumpbuffer(ctx);
      OM_global.tracefunc = VP_TRCRING;
      CM_devpurge(ctx);
      break;
    }
    Sleep(10);
  }
  if (g_ringing) VP_ringsound(ctx, 1);
  g_lastlook = GetTickCount();
  g_answered = !rc && *answer;
  if (rc) UL_errmsg(ctx, "VP_phoneringing", rc);
  // The window stays open into the answered call; else it closes.
  if (opened && (rc || !*answer)) VP_statdone(ctx);
  return rc;
}

ULERROR VP_showcallerid(HULINFO ctx, SHORT detail) {
  if (!OM_global.caller.callernumber[0]) return 0;
  ULERROR rc = 0;
  if (detail == 0) {
    const char* who = OM_global.caller.callername[0] ? OM_global.caller.callername : OM_global.caller.callernumber;
    rc = status_text(ctx, OM_global.caller.statline++, VP_TXTCALLERID, who);
  } else {
    rc = status_text(ctx, OM_global.caller.statline++, VP_TXTNAME, OM_global.caller.callername);
    if (!rc) rc = CM_keyabortcheck(ctx, 0);
    if (!rc) rc = status_text(ctx, OM_global.caller.statline++, VP_TXTCOMPANY, OM_global.caller.callercompany);
    if (!rc) rc = status_text(ctx, OM_global.caller.statline++, VP_TXTREMARK, OM_global.caller.remark);
  }
  return rc ? rc : CM_keyabortcheck(ctx, 0);
}

ULERROR VP_dringid(HULINFO ctx) { return dring_cadence(ctx); }

ULERROR VP_decodecallerid(HULINFO ctx, const char* in, char* number) {
  number[0] = 0;
  UL_errdebugstring(ctx, "callerid in=", in);
  // Only the copied report is read: at most its first characters.
  const size_t len = strnlen(in, kHexCopy);
  if (len < 4 || in[0] != '0' || in[1] != '4') return 0;
  const int ulen = hexbyte(in, len, 2);
  UL_errdebugint(ctx, "cid ulen=", static_cast<SHORT>(ulen));
  if (ulen <= 8) return 0;
  int n = 0;
  for (int i = 0; i < ulen - 8 && n < 19; ++i) {
    const int c = hexbyte(in, len, 20 + 2 * static_cast<size_t>(i));
    if (c < 0) break;
    if (c >= 0x20 && c < 0x7F) number[n++] = static_cast<char>(c);
  }
  number[n] = 0;
  UL_errdebugstring(ctx, "callerid out=", number);
  return 0;
}

ULERROR VP_readcallerid(HULINFO ctx) {
  UL_errdebug(ctx, "checking for callerid");
  int pos = find(ring_report());
  pos = pos < 0 ? -1 : find("\r\n", pos);
  if (pos < 0) {
    UL_errdebug(ctx, "never happen");
    CM_dumpbuffer(ctx);
    return 0;
  }
  pos += 2;
  while (pos < CM_where) {
    const int end = find("\r\n", pos);
    if (end < 0) {
      UL_errdebug(ctx, "never happen 2");
      break;
    }
    // The next ring ends the report, in either form.
    if (end - pos >= 4 && std::memcmp(CM_buffer + pos, "RING", 4) == 0) break;
    if (end - pos >= 2 && std::memcmp(CM_buffer + pos, "\x10R", 2) == 0) break;
    char line[CM_LINELEN + 1];
    copy_stripped(line, sizeof line, pos, end);
    if (report_line(ctx, line)) break;
    pos = end + 2;
  }
  CM_dumpbuffer(ctx);
  return 0;
}

ULERROR VP_lookupcaller(HULINFO ctx, const char* number) {
  if (number[0]) {
    SHORT mode = -1;
    PDENTRY entry{};
    ULERROR rc = PD_cidnumbertorec(ctx, number, &mode, &entry);
    if (rc) return rc;
    if (mode >= 0) {
      std::snprintf(OM_global.caller.callername, sizeof OM_global.caller.callername, "%s", entry.name);
      std::snprintf(OM_global.caller.callercompany, sizeof OM_global.caller.callercompany, "%s", entry.company);
      std::snprintf(OM_global.caller.remark, sizeof OM_global.caller.remark, "%s", entry.remark);
    }
    if ((rc = VP_showcallerid(ctx, 1)) != 0) return rc;
  }
  return VP_checkabort(ctx);
}

ULERROR VP_ringsound(HULINFO ctx, SHORT stop) {
  if (!OM_global.phonewav) return 0;
  if (stop) {
    g_ringing = false;
    UL_errdebugint(ctx, "stopringing=", static_cast<SHORT>(sndPlaySound(nullptr, 0)));
    return 0;
  }
  char path[UL_PATHSIZE] = {};
  if (UL_getpathname(ctx, path, ULPATH_BASE) != 0) return 0;
  std::strncat(path, "SCRIPT1\\PHONE.WAV", sizeof path - std::strlen(path) - 1);
  const BOOL played = sndPlaySound(path, SND_ASYNC | SND_NODEFAULT);
  g_ringing = played != FALSE;
  UL_errdebugint(ctx, "sndplay=", static_cast<SHORT>(played));
  return 0;
}
