// Fax on a call that is already connected: the manual send of a document's
// pages (both classes, without dialling) and the receive of an answered fax
// call into page files of the mailbox's receive folder, with its entry in the
// fax receive log and the announcement of the new fax.
#include "fxmanual.h"
#include "c1send.h"
#include "c2send.h"
#include "c1init.h"
#include "c2setup.h"
#include "cmatcmd.h"
#include "cmmodem.h"
#include "cmpagesend.h"
#include "cmsession.h"
#include "kovbd.h"
#include "omshell.h"
#include "omwork.h"
#include "vpcall.h"
#include "vpfax.h"
#include "vpmail.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies at most n characters of src into dst (dst holds more than n) and
// ends it there.
void manual_copy_text(char* dst, const char* src, size_t n) {
  size_t len = strnlen(src, n);
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

FXRECVSESSION g_recv = CM_receivefax;

// The file name of the manual send, per line. The line-item library keeps
// 16-bit values only, so the text item lives with the program that writes
// and reads it.
std::map<SHORT, std::string>& manual_files() {
  static std::map<SHORT, std::string> files;
  return files;
}

SHORT line_number(HULINFO ctx) {
  SHORT line = 0;
  UL_getparm(ctx, ULPARM_LINE, &line);
  return line;
}

// Creates every missing folder of a folder path ending in a backslash.
void make_folders(const char* folder) {
  std::string path(folder);
  for (size_t i = 3; i < path.size(); ++i) {
    if (path[i] != '\\') continue;
    std::string part = path.substr(0, i);
    SHORT exists = 0;
    UL_checkfileexist(part.c_str(), &exists);
    if (!exists) UL_mkdir(part.c_str());
  }
}

// The job description of a send on a connected call.
void manual_job(BATCHINFO* job, std::vector<BATCHENTRY>& entries, const char (*pages)[80], SHORT count) {
  entries.assign(static_cast<size_t>(count), BATCHENTRY{});
  for (SHORT i = 0; i < count; ++i) {
    BATCHENTRY& e = entries[static_cast<size_t>(i)];
    manual_copy_text(e.filename, pages[i], sizeof e.filename - 1);
    manual_copy_text(e.logname, pages[i], sizeof e.logname - 1);
    e.format = VQ_FORMAT_FAX;
  }
  *job = BATCHINFO{};
  job->count = count;
  job->totalpages = count;
  job->fine = 1;
  job->entries = entries.data();
  job->totalsize = 8000;
}

ULERROR class1_send(HULINFO ctx, BATCHINFO* job) {
  UL_errdebug(ctx, "Before CM_keyabort");
  ULERROR rc = CM_setfaxclass(ctx, 1);
  if (rc) return rc;
  const char* expect = "OK\r\n";
  if (OM_global.VENDOR == VPMODEL_TI) {
    // This modem answers the on-call ATA with ERROR and is then ready.
    rc = CM_sendcommand(ctx, "ATA");
    UL_errdebug(ctx, "xafter ATA");
    expect = "ERROR\r\n";
  } else {
    rc = CM_sendcommandok(ctx, "ATX3");
    if (!rc) rc = CM_sendcommand(ctx, "ATD");
  }
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, expect, 30, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebug(ctx, "cannot get ok - sendfax");
    return CMERR_FAXCOMM;
  }
  UL_errdebug(ctx, "Got ERROR");
  return C1_manualsend(ctx, job);
}

ULERROR class2_send(HULINFO ctx, BATCHINFO* job) {
  UL_errdebug(ctx, "Before CM_keyabort");
  ULERROR rc = C2_setup(ctx, 1);
  if (!rc) rc = CM_sendcommandok(ctx, "AT+FCLASS=2");
  if (!rc) {
    std::string fdcc = std::string("AT+FDCC=") + (job->fine ? "1" : "0") + ",5,0,2,0,0,0,0";
    rc = CM_sendcommandok(ctx, fdcc.c_str());
  }
  if (!rc) rc = CM_sendcommandok(ctx, "ATX0");
  if (!rc) rc = CM_sendcommand(ctx, "ATD");
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, "OK\r\n", 45, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebug(ctx, "cannot get ok - c2sendfax");
    return CMERR_FAXCOMM;
  }
  UL_errdebug(ctx, "after ATD");
  return C2_sendfax(ctx, job, 0);
}

}  // namespace

FXRECVSESSION FX_setrecvsession(FXRECVSESSION session) {
  FXRECVSESSION old = g_recv;
  g_recv = session ? session : CM_receivefax;
  return old;
}

ULERROR OM_ManualSendFax(HULINFO ctx, const char* filename, SHORT pages) {
  UL_errdebugstring(ctx, "OM_ManualSendFax filename=", filename ? filename : "");
  UL_errdebugint(ctx, "numpages=", pages);
  WORD count = static_cast<WORD>(pages);
  ULERROR rc = BD_writeitem(ctx, FX_ITEMPAGES, 1, &count);
  if (!rc) manual_files()[1] = std::string(filename ? filename : "").substr(0, 79);
  if (!rc) rc = VP_devsetsendfax(ctx);
  if (!rc) rc = FX_manualsend(ctx, 1);
  if (rc) {
    UL_errmsg(ctx, "OM_ManaulSendFax", rc);
    VP_devresetvoice(ctx);
    return rc;
  }
  VP_devresetvoice(ctx);
  return 0;
}

ULERROR FX_manualsend(HULINFO ctx, SHORT line) {
  WORD value = 0;
  ULERROR rc = BD_readitem(ctx, FX_ITEMPAGES, line, &value);
  if (rc) return rc;
  const SHORT count = static_cast<SHORT>(value);
  if (count < 1) {
    UL_errdebug(ctx, "FX_manualsend error");
    return ULERR_SYSTEM;
  }
  const std::string base = manual_files()[line];
  UL_errdebugint(ctx, "numpages = ", count);
  UL_errdebugstring(ctx, "filename = ", base.c_str());
  std::vector<char> list(static_cast<size_t>(count) * 80, 0);
  auto* pages = reinterpret_cast<char (*)[80]>(list.data());
  for (SHORT i = 0; i < count; ++i) {
    char name[UL_PATHSIZE] = {};
    rc = UL_getpageext(ctx, name, base.c_str(), static_cast<SHORT>(i + 1));
    if (rc) return rc;
    manual_copy_text(pages[i], name, 79);
    UL_errdebugstring(ctx, "page filename = ", pages[i]);
  }
  return FX_sendfax(ctx, pages, count);
}

ULERROR FX_sendfax(HULINFO ctx, const char (*pages)[80], SHORT count) {
  if (pages == nullptr || count < 1) return ULERR_OPTION;
  std::vector<BATCHENTRY> entries;
  BATCHINFO job;
  manual_job(&job, entries, pages, count);
  bool opened = false;
  ULERROR rc = VP_statopen(ctx, 1);
  if (!rc) {
    opened = true;
    rc = CM_keyabortcheck(ctx, CM_MODEINIT);
  }
  if (!rc) rc = CM_session.CM_class == 1 ? class1_send(ctx, &job) : class2_send(ctx, &job);
  if (!rc) return VP_statdone(ctx);
  CM_dumpbuffer(ctx);
  if (opened) VP_statdone(ctx);
  return rc;
}

ULERROR FX_saverecvlog(HULINFO ctx, RLOGREC* rec, SHORT mailbox) {
  ULERROR rc = FQ_saverlog(ctx, 0, rec, mailbox);
  if (rc) return rc;
  // The line timer runs its after-fax step once the call is over.
  if (rec->status == 'R' || rec->status == 'P') VP_timer.faxreceived = 1;
  if (rec->status == 'R' || rec->status == 'P') {
    DWORD flag = 1;
    rc = BD_writecount(ctx, FX_ITEMNEWFAX, mailbox, &flag);
    if (!rc) rc = VP_notifymessage(ctx, rec->filename, 1, VP_KINDFAX);
  }
  return rc;
}

ULERROR FX_manualrecv(HULINFO ctx, SHORT showstatus, SHORT mailbox) {
  if (OM_global.DEBUG >= 2) UL_errdebug(ctx, "Enter FX_manualrecv");
  CM_status.CM_stationid[0] = 0;
  bool opened = false;
  ULERROR rc = 0;
  if (showstatus) {
    rc = VP_statopen(ctx, 0);
    opened = rc == 0;
  }
  RLOGREC* rec = &OM_rlogrec;
  char name[UL_PATHSIZE] = {};
  if (!rc) rc = CM_keyabortcheck(ctx, CM_MODEINIT);
  if (!rc) {
    VP_timer.tickcount = -1;
    if (OM_global.DEBUG >= 1) UL_errdebug(ctx, "Ringing");
    rc = FQ_defrlog(ctx, rec);
  }
  char id[UL_PATHSIZE] = {};
  if (!rc) rc = FQ_getrecvdir(ctx, 0, mailbox, name);
  if (!rc) {
    make_folders(name);
    // A fax never lands on the pages of another.
    rc = VP_freerequest(ctx, name, ".001", id);
  }
  if (!rc) {
    std::memset(rec->id, 0, sizeof rec->id);
    manual_copy_text(rec->id, id, sizeof rec->id - 1);
    std::strncat(name, rec->id, sizeof name - std::strlen(name) - 1);
    UL_errdebugstring(ctx, "recv file = ", name);
    const DWORD start = GetTickCount();
    UL_errdebug(ctx, "Before CM_recvfax");
    SHORT pages = 0;
    const ULERROR result = g_recv(ctx, name, &pages);
    if (pages < 0) pages = 0;
    // The log names only pages that are on disk: a session that counted a
    // page it did not store does not get it logged, and the page that was
    // cut off by a failure is not left behind.
    SHORT stored = 0;
    UL_getfilepages(ctx, name, &stored);
    if (stored < pages) pages = stored;
    if (result != 0) {
      char partial[UL_PATHSIZE] = {};
      if (UL_getpageext(ctx, partial, name, static_cast<SHORT>(pages + 1)) == 0) UL_unlink(partial);
    }
    rec->result = result;
    rec->status = result == 0 ? 'R' : result == ULERR_USERABORT ? 'X' : pages == 0 ? 'E' : 'P';
    rec->duration = static_cast<LONG>((GetTickCount() - start) / 1000);
    rec->pages = pages;
    std::memset(rec->remoteid, 0, sizeof rec->remoteid);
    manual_copy_text(rec->remoteid, CM_session.CM_remoteid, 30);
    std::memset(rec->filename, 0, sizeof rec->filename);
    manual_copy_text(rec->filename, name, 60);
    rec->mailbox = mailbox;
    rec->line = line_number(ctx);
    UL_errdebugint(ctx, "pages = ", pages);
    rc = FX_saverecvlog(ctx, rec, mailbox);
    if (!rc) {
      VP_timer.tickcount = VP_timer.queueperiod;
      if (opened) {
        VP_statdone(ctx);
        opened = false;
      }
      UL_broadcast(ctx, ORM_RECVNOTIFY, rec->recordnum);
      rc = result;
    }
  }
  if (rc) {
    UL_errmsg(ctx, "FX_manualrecv", rc);
    VP_timer.tickcount = 0;
    if (opened) VP_statdone(ctx);
  }
  return rc;
}

ULERROR OM_ManaulRecvFax(HULINFO ctx) {
  ULERROR rc = VP_devsetrecvfax(ctx);
  if (!rc) rc = FX_manualrecv(ctx, 1, 0);
  if (rc) UL_errmsg(ctx, "OM_ManaulRecvFax", rc);
  VP_devresetvoice(ctx);
  return rc;
}
