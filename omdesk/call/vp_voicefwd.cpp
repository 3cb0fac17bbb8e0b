// Voice forward and confirmation: the queue job of type 40 calls a number,
// plays the greeting, asks the called party for the password and plays the
// messages with a small menu; the writers of such jobs for a stored
// message and for the test entry.
#include "vpvoicesvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "omshell.h"
#include "vpdispatch.h"
#include "vpcallint.h"
#include "vpmail.h"
#include "vpvoice.h"

namespace {

constexpr INIKEYID kKeyForwardEnable = 4320;
constexpr INIKEYID kKeyForwardNumber = 4321;
constexpr INIKEYID kKeyForwardPassword = 4322;
constexpr SHORT kPromptLastMsg = 6;  // LASTMSG

// Keys and passwords are wiped before their buffers go.
void wipe(volatile char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = 0;
}

bool file_exists(const char* path) {
  SHORT exists = 0;
  return UL_checkfileexist(path, &exists) == 0 && exists;
}

// A file played to the called party; keys (VP_KEYSLEN bytes) gets what was
// typed during it.
ULERROR play(HULINFO ctx, const char* file, SHORT seconds, SHORT wait, SHORT maxkeys, char* keys) {
  keys[0] = 0;
  return VP_devspeakfile(ctx, file, seconds, wait, maxkeys, keys);
}

// One entry of the password, typed while the prompt plays; the device
// keeps the keys out of its trace.
ULERROR ask_password(HULINFO ctx, const char* promptfile, SHORT length, char* keys) {
  const SHORT was = VP_dtmfsecret;
  VP_dtmfsecret = 1;
  const ULERROR rc = play(ctx, promptfile, OM_global.TIMEOUT, 1, length, keys);
  VP_dtmfsecret = was;
  return rc;
}

// The playback menu's answer for message index at of count: the next
// index, or -1 to leave, -2 for an invalid answer.
int menu_step(HULINFO ctx, char key, int at, SHORT count) {
  switch (key) {
    case '1':
      UL_errdebug(ctx, "next msg");
      return at < count - 1 ? at + 1 : -2;
    case '2':
      UL_errdebug(ctx, "repeat msg");
      return at;
    case '3':
      if (at == 0) return -2;
      UL_errdebug(ctx, "previous msg");
      return at - 1;
    case 0:
    case '*':
    case 'b':
      return -1;
    default:
      return -2;
  }
}

// The menu after message at: the index to play next, or -1 to leave.
ULERROR menu(HULINFO ctx, int at, SHORT count, int* next) {
  SHORT failed = 0;
  for (;;) {
    UL_errdebug(ctx, "3 to delete etc");
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_askprompt(ctx, at == count - 1 ? kPromptLastMsg : VP_PNEXTMSG, OM_global.TIMEOUT, 1, 1, keys);
    if (rc) return rc;
    *next = menu_step(ctx, keys[0], at, count);
    if (*next != -2) return 0;
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR base_path(HULINFO ctx, const char* name, char* out) {
  char base[UL_PATHSIZE] = {};
  const ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (!rc) std::snprintf(out, VP_JOBTEXT, "%sSCRIPT1\\%s", base, name);
  return rc;
}

// The call's steps after the dial.
ULERROR forward_call(HULINFO ctx, const VPVOICEJOB* job) {
  char keys[VP_KEYSLEN] = {};
  ULERROR rc = VP_devdial(ctx, OM_global.TOUCHTONE, job->number);
  if (!rc && job->greeting[0]) rc = play(ctx, job->greeting, 0, 0, 0, keys);
  if (!rc) rc = VP_checkforwardpassword(ctx, job->password, job->promptfile);
  for (SHORT i = 0; !rc && i < job->count - 2; ++i) rc = play(ctx, job->files[i], 0, 0, 0, keys);
  if (!rc) rc = VP_playvoiceforward(ctx, job->files, job->count);
  return rc;
}

}  // namespace

ULERROR VP_checkforwardpassword(HULINFO ctx, const char* password, const char* promptfile) {
  const size_t length = std::strlen(password);
  if (length == 0) return 0;
  // A check that cannot be asked must not let the messages out.
  if (length > VP_MAXPASSWORD || !promptfile[0] || !file_exists(promptfile)) return VP_ERR_BADVOICEJOB;
  SHORT failed = 0;
  for (;;) {
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = ask_password(ctx, promptfile, static_cast<SHORT>(length), keys);
    if (!rc && !keys[0]) rc = VPR_NOINPUT;
    if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
    if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
    // As typed: the test entry's "#" is a password too.
    const bool right = !rc && std::strlen(keys) >= length && std::strncmp(keys, password, length) == 0;
    wipe(keys, sizeof keys);
    if (rc || right) return rc;
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR VP_playvoiceforward(HULINFO ctx, const char (*files)[VP_JOBTEXT], SHORT count) {
  int at = 0;
  ULERROR rc = 0;
  while (!rc && at >= 0 && at < count) {
    char keys[VP_KEYSLEN] = {};
    rc = play(ctx, files[at], 0, 0, 1, keys);
    if (rc) break;
    if (keys[0] == '*' || keys[0] == 'b') break;
    int next = -1;
    rc = menu(ctx, at, count, &next);
    if (rc || next < 0) break;
    at = next;
  }
  if (!rc && at != count - 1) rc = VP_ERR_FORWARDLEFT;
  if (rc) UL_errmsg(ctx, "VP_playvoiceforward", rc);
  return rc;
}

ULERROR VP_voiceforwardconfirm(HULINFO ctx, const VPVOICEJOB* job) {
  UL_errdebugstring(ctx, "phone=", job->number);
  UL_errdebugstring(ctx, "greetfile=", job->greeting);
  UL_errdebugstring(ctx, "ppassfile=", job->promptfile);
  UL_errdebugstring(ctx, "1st voicefile=", job->files[0]);
  ULERROR rc = VP_devresetvoice(ctx);
  if (!rc) rc = forward_call(ctx, job);
  if (rc) UL_errmsg(ctx, "VP_voiceforwardconfirm", rc);
  // A failed forward must not leave the line off hook either.
  const ULERROR hung = VP_devonhook(ctx);
  const ULERROR reset = VP_devresetvoice(ctx);
  if (!rc) rc = hung ? hung : reset;
  return rc;
}

ULERROR VP_processvoiceconfirmbatch(HULINFO ctx, QUEUEREC* rec) {
  VPVOICEJOB job;
  ULERROR rc = VP_readvoicejob(ctx, rec->jobfile, &job);
  if (!rc) {
    std::snprintf(rec->faxnumber, sizeof rec->faxnumber, "%.50s", job.number);
    rec->totalpages = 1;
    rc = VP_voiceforwardconfirm(ctx, &job);
  }
  wipe(job.password, sizeof job.password);
  if (rc) UL_errmsg(ctx, "VP_processvoiceconfirmbatch", rc);
  return rc;
}

ULERROR VP_runvoiceforward(HULINFO ctx, QUEUEREC* rec) {
  VP_jobbegin();
  return VP_completejob(ctx, rec, VP_processvoiceconfirmbatch(ctx, rec));
}

ULERROR VP_voiceforward(HULINFO ctx, const VLOGREC* rec) {
  char value[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_mbgetparmstring(ctx, rec->mailbox, kKeyForwardEnable, value);
  if (rc || std::atoi(value) == 0) return rc;
  VPVOICEJOB job{};
  char name[24];
  std::snprintf(name, sizeof name, "VFGR%03d.vox", rec->mailbox);
  rc = base_path(ctx, name, job.greeting);
  if (!rc) rc = base_path(ctx, "VFASK.vox", job.promptfile);
  UL_errdebugint(ctx, "voice fwd user=", rec->mailbox);
  char folder[UL_PATHSIZE] = {};
  if (!rc) rc = FQ_getrecvdir(ctx, 0, rec->mailbox, folder);
  if (!rc) rc = VQ_mbgetparmstring(ctx, rec->mailbox, kKeyForwardNumber, job.number);
  if (!rc && !job.number[0]) rc = VP_ERR_FORWARDLEFT;
  if (!rc) rc = VQ_mbgetparmstring(ctx, rec->mailbox, kKeyForwardPassword, job.password);
  if (!rc && std::snprintf(job.files[0], VP_JOBTEXT, "%s%s", folder, rec->voicefile) >= VP_JOBTEXT) rc = ULERR_OPTION;
  job.count = 1;
  if (!rc) rc = VP_submitvoiceforward(ctx, &job);
  wipe(job.password, sizeof job.password);
  if (rc) UL_errmsg(ctx, "VP_voiceforward", rc);
  return rc;
}

ULERROR VP_testvoiceforward(HULINFO ctx) {
  VPVOICEJOB job{};
  std::snprintf(job.number, sizeof job.number, "11");
  SHORT cancelled = 0;
  ULERROR rc = UL_ask(ctx, "Phone #", job.number, &cancelled);
  if (rc || cancelled) return rc;
  rc = base_path(ctx, "VFGREET.vox", job.greeting);
  if (!rc) rc = base_path(ctx, "VFASK.vox", job.promptfile);
  if (!rc) rc = base_path(ctx, "SBGREET.VOX", job.files[0]);
  std::snprintf(job.password, sizeof job.password, "#");
  job.count = 1;
  return rc ? rc : VP_submitvoiceforward(ctx, &job);
}
