// What follows a stored message: the e-mail notice file left for an outside
// mail program, the notice to the suite's other windows, and the memo
// recorded at the computer filed into a mailbox like a caller's message.
#include "vpscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "vpcall.h"
#include "vpdispatch.h"
#include "vpjob.h"
#include "vpmail.h"

char VP_lastnotice[80] = "";

namespace {

#define VP_KINDLIST 3  // the name is a list of count 80-character names
constexpr SHORT kNoticeType = 1;  // MSGTYPE of every notice written after a message

// Writes the notice's lines; false on the first failed write.
bool write_notice(HULINFO ctx, HANDLE file, SHORT type, const char (*attachments)[80], SHORT count) {
  char line[UL_PATHSIZE + 16];
  const bool caller = type >= 1 && type <= 3;
  std::snprintf(line, sizeof line, "MSGID:%s", VP_lastnotice);
  if (UL_writeline(ctx, file, line)) return false;
  std::snprintf(line, sizeof line, "FROM:%.19s", caller ? OM_global.caller.callernumber : "");
  if (UL_writeline(ctx, file, line)) return false;
  std::snprintf(line, sizeof line, "MSGTYPE:%d", type);
  if (UL_writeline(ctx, file, line)) return false;
  std::snprintf(line, sizeof line, "MAILBOX:%d", VP_call.mailbox);
  if (UL_writeline(ctx, file, line)) return false;
  for (SHORT i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "ATTACH:%.79s", attachments[i]);
    if (UL_writeline(ctx, file, line)) return false;
  }
  return true;
}

// The number of the last notice (the digits after its R), 0 when none.
LONG notice_number() {
  if (VP_lastnotice[0] != 'R') return 0;
  return std::atol(VP_lastnotice + 1);
}

}  // namespace

ULERROR VP_processemail(HULINFO ctx, SHORT type, const char (*attachments)[80], SHORT count) {
  char section[16], value[UL_PATHSIZE] = {};
  std::snprintf(section, sizeof section, "MB%d", VP_call.mailbox);
  if (UL_globalgetiniparm(ctx, section, "SAVEEMAIL", value) != 0 || std::atoi(value) == 0) return 0;
  char name[UL_PATHSIZE] = {}, path[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, path, ULPATH_TEMP);
  // A notice not yet fetched by a mail program keeps its name.
  if (!rc) rc = VP_freerequest(ctx, path, "", name);
  HANDLE file = 0;
  if (!rc) {
    std::snprintf(VP_lastnotice, sizeof VP_lastnotice, "%s", name);
    std::strncat(path, name, sizeof path - std::strlen(path) - 1);
    rc = UL_createfile(ctx, path, 0, &file);
  }
  if (!rc) {
    const bool whole = write_notice(ctx, file, type, attachments, count < 0 ? 0 : count);
    const ULERROR closed = UL_closefile(ctx, file);
    rc = !whole ? ULERR_WRITE : closed;
    // A notice cut short would send a mail program half a message.
    if (rc) {
      UL_remove(path);
      VP_lastnotice[0] = 0;
    }
  }
  if (rc) UL_errmsg(ctx, "VP_processemail", rc);
  return rc;
}

ULERROR VP_notifymessage(HULINFO ctx, const char* filename, SHORT count, SHORT kind) {
  UL_errdebugstring(ctx, "notify message = ", filename ? filename : "");
  // A page that cannot be queued skips the notice: the owner would learn of
  // the message from the mail and never from the pager.
  ULERROR rc = VP_pagermessage(ctx, VP_call.mailbox, kind);
  if (rc) return rc;
  // The number sent along is this message's notice, none when none was written.
  VP_lastnotice[0] = 0;
  // The mail programs reading the notices know one message type.
  if (kind == VP_KINDLIST) {
    rc = VP_processemail(ctx, kNoticeType, reinterpret_cast<const char (*)[80]>(filename), count);
  } else {
    char one[1][80] = {};
    std::snprintf(one[0], sizeof one[0], "%s", filename ? filename : "");
    rc = VP_processemail(ctx, kNoticeType, one, 1);
  }
  if (rc) return rc;
  const LONG reqid = notice_number();
  UL_errdebuglong(ctx, "dwreqid=", reqid);
  return UL_postclassmsg(ctx, ORM_CLASSID, ORM_RECVNOTIFY, static_cast<WORD>(kind), reqid);
}

ULERROR VP_memo(HULINFO ctx, SHORT mailbox, const char* source) {
  VLOGREC rec{};
  VQ_defvlog(ctx, &rec);
  // A memo is spoken at the computer: no caller, whoever called last.
  rec.callernumber[0] = 0;
  char id[UL_PATHSIZE] = {}, path[UL_PATHSIZE] = {};
  WORD wave = 0;
  ULERROR rc = FQ_getrecvdir(ctx, 0, mailbox, path);
  if (!rc) rc = VP_devrecordaswave(ctx, &wave);
  // A memo never lands on a stored message.
  if (!rc) rc = VP_freerequest(ctx, path, wave ? ".WAV" : ".VOX", id);
  char file[24] = {};
  if (!rc) {
    std::snprintf(rec.id, sizeof rec.id, "%.10s", id);
    std::snprintf(file, sizeof file, "%.10s%s", id, wave ? ".WAV" : ".VOX");
    std::strncat(path, file, sizeof path - std::strlen(path) - 1);
    rc = UL_copyfile(ctx, path, source);
    // A copy cut short (the disk full) is no memo: nothing of it stays
    // (the name was free), or the next start would log what was refused.
    if (rc) UL_remove(path);
  }
  if (!rc) {
    std::snprintf(rec.voicefile, sizeof rec.voicefile, "%.20s", file);
    rec.mailbox = mailbox;
    LONG seconds = 0;
    rc = VP_devfileduration(ctx, path, &seconds);
    rec.duration = seconds;
    if (!rc) rc = VQ_vlogadd(ctx, 0, &rec);
    // No file stays in the mailbox without its log record.
    if (rc) UL_remove(path);
  }
  if (!rc) {
    DWORD one = 1;
    rc = BD_writecount(ctx, BD_NEWVOICEDELTA, mailbox, &one);
  }
  if (!rc) {
    VP_call.mailbox = mailbox;
    rc = VP_notifymessage(ctx, path, 1, 1);
  }
  if (rc) UL_errmsg(ctx, "VP_memo", rc);
  return rc;
}
