// Class 2 set-up: the capability query (AT+FDCC=?) with its eight
// parenthesised groups, receive readiness, the port before a session and the
// resets after a session.
#include "cminternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void strip(char* s) {
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
  size_t b = 0;
  while (s[b] == ' ') ++b;
  if (b) std::memmove(s, s + b, n - b + 1);
}

// A part of a group: blanks stripped, the number of its leading digits.
SHORT part_number(const char* from, size_t len) {
  char part[C2_GROUPLEN + 1] = "";
  std::memcpy(part, from, std::min<size_t>(len, C2_GROUPLEN));
  strip(part);
  SHORT v = 0;
  for (const char* p = part; *p >= '0' && *p <= '9'; ++p) v = static_cast<SHORT>(std::min(v * 10 + (*p - '0'), 9999));
  return v;
}

SHORT limit_rate(SHORT brmax, SHORT setting) {
  SHORT r = setting == 0 ? brmax : std::min<SHORT>(brmax, static_cast<SHORT>(setting - 1));
  // A rate code beyond the six rates of the protocol is not one the modem can run.
  return std::clamp<SHORT>(r, 0, 5);
}

}  // namespace

ULERROR C2_init(HULINFO ctx) {
  // The class goes first: a Class 2 modem answers the +F commands only in
  // class 2, and after a reset (ATZ) it is back in class 0.
  ULERROR rc = C2_selectclass(ctx);
  if (rc == 0) rc = CM_sendcommandok(ctx, "AT+FDCC=?");
  C2RANGES ranges;
  if (rc == 0) rc = C2_getmaxrates(ctx, &ranges);
  if (rc == 0) rc = C2_setreceive(ctx);
  return rc;
}

ULERROR C2_splitranges(HULINFO ctx, char groups[C2_GROUPS][C2_GROUPLEN]) {
  std::memset(groups, 0, sizeof(char) * C2_GROUPS * C2_GROUPLEN);
  SHORT start = -1;
  if (CM_buffer && CM_where > 0) {
    const void* p = std::memchr(CM_buffer, '(', static_cast<size_t>(CM_where));
    if (p) start = static_cast<SHORT>(static_cast<const char*>(p) - CM_buffer);
  }
  if (start < 0) {
    UL_errdebug(ctx, "match30 failed");
    return CMERR_FAXCOMM;
  }
  int count = 0;
  bool ingroup = false;
  char text[C2_GROUPLEN] = "";
  int len = 0;
  bool failed = false;
  auto store = [&]() {
    text[len] = 0;
    std::strcpy(groups[count], text);
    strip(groups[count]);
    ++count;
    len = 0;
    text[0] = 0;
  };
  for (SHORT i = start; i < CM_where && count < C2_GROUPS && !failed; ++i) {
    char c = CM_buffer[i];
    if (c == 0 || c == '\r' || c == '\n') {
      if (len > 0) store();
      break;
    }
    if (c == '(') {
      ingroup = true;
      len = 0;
      continue;
    }
    if (c == ')') {
      ingroup = false;
      continue;
    }
    if (!ingroup) {
      if (c == ',') store();
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      failed = true;
      break;
    }
    text[len++] = c;
    if (len >= C2_GROUPLEN) failed = true;
  }
  // The end of what was received ends the scan as the zero behind it would.
  if (!failed && count < C2_GROUPS && len > 0) store();
  if (failed || count != C2_GROUPS) {
    UL_errdebug(ctx, "match30 failed");
    return CMERR_FAXCOMM;
  }
  return 0;
}

ULERROR C2_get30(HULINFO ctx, const char* group, SHORT* minimum, SHORT* maximum) {
  size_t n = std::strlen(group);
  const char* comma = std::strchr(group, ',');
  if (comma && std::strchr(comma + 1, ',')) {
    UL_errdebugint(ctx, "C2_get30 err = ", 3);
    return CMERR_FAXCOMM;
  }
  if (comma) {
    *minimum = part_number(group, static_cast<size_t>(comma - group));
    *maximum = part_number(comma + 1, n - static_cast<size_t>(comma - group) - 1);
    return 0;
  }
  const char* dash = std::strchr(group, '-');
  if (dash) {
    *minimum = part_number(group, static_cast<size_t>(dash - group));
    *maximum = part_number(dash + 1, n - static_cast<size_t>(dash - group) - 1);
    return 0;
  }
  *minimum = *maximum = part_number(group, n);
  return 0;
}

// The final check of the ranges accepts every range the modem reported.
ULERROR C2_checkranges(HULINFO ctx, C2RANGES* ranges) { return 0; }

ULERROR C2_getmaxrates(HULINFO ctx, C2RANGES* ranges) {
  std::memset(ranges, 0, sizeof *ranges);
  char groups[C2_GROUPS][C2_GROUPLEN];
  ULERROR rc = C2_splitranges(ctx, groups);
  for (int i = 0; rc == 0 && i < C2_GROUPS; ++i) rc = C2_get30(ctx, groups[i], &ranges->min[i], &ranges->max[i]);
  if (rc == 0) {
    SHORT brmax = ranges->max[1];
    CM_session.CM_maxfaxsendrate = limit_rate(brmax, CM_settings.MAXFAXSENDRATE);
    CM_session.CM_maxfaxrecvrate = limit_rate(brmax, CM_settings.MAXFAXRECVRATE);
    UL_errdebugint(ctx, "CM_maxsendrate=", CM_session.CM_maxfaxsendrate);
    UL_errdebugint(ctx, "CM_maxrecvrate=", CM_session.CM_maxfaxrecvrate);
    rc = C2_checkranges(ctx, ranges);
  }
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

ULERROR C2_selectclass(HULINFO ctx) {
  char command[20];
  std::snprintf(command, sizeof command, "AT+FCLASS=%d", CM_session.CM_class);
  return CM_sendcommandok(ctx, command);
}

ULERROR C2_setreceive(HULINFO ctx) {
  ULERROR rc = CM_sendcommandok(ctx, "AT+FCR=1");
  if (rc) return rc;
  char id[21] = "";
  std::memcpy(id, CM_settings.FAXNUMBER, strnlen(CM_settings.FAXNUMBER, 20));
  char command[40];
  std::snprintf(command, sizeof command, "AT+FLID=\"%s\"", id);
  rc = CM_sendcommandok(ctx, command);
  if (rc) return rc;
  return C2_setcapabilities(ctx, 1);
}

ULERROR C2_setcapabilities(HULINFO ctx, SHORT vr) {
  char command[40];
  std::snprintf(command, sizeof command, "AT+FDIS=%d,%d,0,1", vr, CM_session.CM_maxfaxrecvrate);
  return CM_sendcommandok(ctx, command);
}

ULERROR C2_setresolution(HULINFO ctx, SHORT vr) {
  char command[20];
  std::snprintf(command, sizeof command, "AT+FDIS=%d", vr);
  return CM_sendcommandok(ctx, command);
}

ULERROR C2_setup(HULINFO ctx, SHORT flow) {
  ULERROR rc = CM_devsetcommparm(ctx, static_cast<LONG>(CM_cmdspeed()), flow ? CM_flowmode : CM_FLOWNONE);
  if (rc == 0) rc = CM_devclearerror(ctx);
  if (rc == 0) rc = CM_devpurge(ctx);
  if (rc) {
    UL_errmsg(ctx, "C2_setup", rc);
    return rc;
  }
  CM_status.CM_nostatus = 0;
  return 0;
}

ULERROR C2_initpartmodem(HULINFO ctx) {
  ULERROR rc = CM_hangup(ctx);
  if (rc) return rc;
  if (CM_sendcommandok(ctx, "AT+FCLASS=2") != 0) {
    UL_errdebug(ctx, "resetmodem FCLASS failed");
    return CMERR_NORESPONSE;
  }
  return 0;
}

ULERROR C2_resetmodem(HULINFO ctx) {
  CM_devresetdevice(ctx);
  CM_sleep(ctx, 1000);
  ULERROR rc = CMERR_NORESPONSE;
  for (int i = 0; i < 5; ++i) {
    rc = CM_sendcommandok(ctx, "AT");
    if (rc == 0) break;
    CM_sleep(ctx, 200);
  }
  if (rc) {
    UL_errdebug(ctx, "resetmodem AT failed");
    return rc;
  }
  CM_atz(ctx);
  rc = CM_initmodem(ctx);
  if (rc) return rc;
  rc = C2_initpartmodem(ctx);
  if (rc) UL_errdebug(ctx, "initpartmodem failed");
  return rc;
}

ULERROR C2_resetaftersendok(HULINFO ctx) {
  CM_waitquiet(ctx, 10, 2);
  CM_devpurge(ctx);
  ULERROR rc = C2_initpartmodem(ctx);
  if (rc == 0) {
    C2_setup(ctx, 0);
    return 0;
  }
  UL_errdebugint(ctx, "C2_resetmodem err = ", rc);
  CM_hangup(ctx);
  UL_errmsg(ctx, "C2_resetaftersendok", rc);
  return 0;
}

ULERROR C2_resetaftersendfail(HULINFO ctx) {
  CM_devpurge(ctx);
  CM_devsetxon(ctx, 1);
  CM_status.CM_nostatus = 1;
  const char end[3] = {0x00, 0x10, 0x03};
  CM_sendbytes(ctx, end, 3);
  CM_waitquiet(ctx, 10, 2);
  CM_devpurge(ctx);
  CM_devresetmodem(ctx);
  ULERROR rc = C2_resetmodem(ctx);
  if (rc == 0) {
    rc = C2_setup(ctx, 0);
    if (rc == 0) return 0;
  } else {
    UL_errdebugint(ctx, "C2_resetmodem err = ", rc);
  }
  CM_hangup(ctx);
  UL_errmsg(ctx, "C2_resetaftersendfail", rc);
  return 0;
}

namespace {

// After a reception: with the modem reset (rc 0) it is set up to receive
// again; else the failure is logged under name. Returns rc.
ULERROR ready_to_receive(HULINFO ctx, ULERROR rc, const char* name) {
  if (rc == 0) {
    C2_setup(ctx, 0);
    C2_setreceive(ctx);
    return 0;
  }
  UL_errdebugint(ctx, "C2_resetmodem err = ", rc);
  UL_errmsg(ctx, name, rc);
  return rc;
}

}  // namespace

ULERROR C2_resetafterrecvok(HULINFO ctx) {
  CM_waitquiet(ctx, 10, 2);
  CM_devpurge(ctx);
  return ready_to_receive(ctx, C2_initpartmodem(ctx), "C2_resetafterrecvok");
}

ULERROR C2_resetafterrecvfail(HULINFO ctx) {
  // A reception still under way is let run out and cut off; a modem that
  // reported the call's end (+FHNG, ERROR, NO CARRIER) has none.
  if (!cm::call_lost(ctx)) {
    CM_waitquiet(ctx, 10, 2);
    CM_devpurge(ctx);
    CM_sendlongcommand(ctx, "AT+FK", 2);
  }
  CM_devpurge(ctx);
  ready_to_receive(ctx, C2_resetmodem(ctx), "C2_resetafterrecvfail");
  return 0;
}
