// The owner's message playback menu (newest first: next, repeat, delete,
// leave) and the unheard-message queries of the voice log. A message is
// marked heard only when it was played: one whose file cannot be played
// stays unheard.
#include "vpmail.h"

#include <cstdio>
#include <cstring>

#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpdispatch.h"

namespace {

#define VP_SHOWTEXT 4705
constexpr ULERROR kLogCorrupted = 47901;   // "Voice log corrupted"
constexpr WORD kLogChanged = 5228;         // line item: the voice log changed
constexpr char kPlayMask[] = "ecbd#0456789";  // what does not cut a message short

struct Scan {
  LOGFIND find{};
  VLOGREC rec{};
  bool changed = false;  // a record was marked or deleted
};

void open_scan(Scan* s, SHORT mailbox, const char* letters) {
  s->find = LOGFIND{};
  std::snprintf(s->find.letters, sizeof s->find.letters, "%s", letters);
  s->find.mailbox = mailbox;
  s->find.direction = 1;
}

// Plays the message (with its date and time when so set); keys gets the key
// that cut it short; played is false when the file could not be played.
ULERROR play_message(HULINFO ctx, const VLOGREC& rec, char* keys, bool* played) {
  char folder[UL_PATHSIZE], path[UL_PATHSIZE];
  keys[0] = 0;
  ULERROR rc = FQ_getrecvdir(ctx, 0, rec.mailbox, folder);
  if (rc) return rc;
  std::snprintf(path, sizeof path, "%s%s", folder, rec.voicefile);
  char mask[sizeof VP_voiceparm.DETECTPLAYMASK];
  std::memcpy(mask, VP_voiceparm.DETECTPLAYMASK, sizeof mask);
  std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", kPlayMask);
  const ULERROR playrc = VP_devspeakfile(ctx, path, 0, 0, 1, keys);
  *played = playrc == 0;
  if (playrc) {
    // Passed over like a message heard to its end, but not marked heard.
    UL_errmsg(ctx, "VP_sendvoice play", playrc);
    keys[0] = 0;
  }
  if (!keys[0] && OM_global.DATETIMESTAMP != 0) rc = VP_speaktime(ctx, &rec.time, 0, keys);
  std::memcpy(VP_voiceparm.DETECTPLAYMASK, mask, sizeof mask);
  return rc;
}

ULERROR mark_heard(HULINFO ctx, Scan* s) {
  if (s->rec.flag[0] == 'X') return 0;
  s->rec.flag[0] = 'X';
  s->changed = true;
  return VQ_vlogchangestatus(ctx, 0, &s->rec);
}

ULERROR delete_message(HULINFO ctx, Scan* s) {
  ULERROR rc = VQ_deleterecord(ctx, 0, s->rec.recordnum);
  if (rc) return rc;
  s->changed = true;
  const DWORD minus = 0xFFFFFFFFu;
  return BD_writecount(ctx, BD_NEWVOICEDELTA, s->rec.mailbox, &minus);
}

// What the owner wants after a message: the key that cut it short when it
// is 1, 2 or 3, else the answer to NEXTMSG ('*', '1', '2' or '3').
ULERROR choose(HULINFO ctx, char key, SHORT* failed, char* choice) {
  for (;;) {
    if (key == '*' || key == '1' || key == '2' || key == '3') {
      *choice = key;
      return 0;
    }
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, VP_PNEXTMSG, OM_global.TIMEOUT, 1, 1, keys);
    if (rc) return rc;
    key = keys[0];
    if (key == 0) return VPR_NOINPUT;
    if (key == 'b') return VPR_LASTOP;
    if (key == '*' || key == '1' || key == '2' || key == '3') continue;
    if ((rc = VP_failedtry(ctx, failed)) != 0) return rc;
  }
}

// The playback loop over the scan; 0 when the owner left.
ULERROR playback(HULINFO ctx, Scan* s) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    bool played = false;
    char choice = 0;
    ULERROR rc = play_message(ctx, s->rec, keys, &played);
    if (!rc && played) rc = mark_heard(ctx, s);
    if (!rc) rc = choose(ctx, keys[0], &failed, &choice);
    if (rc || choice == '*') return rc;
    if (choice == '2') {
      failed = 0;
      continue;  // the same message again
    }
    if (choice == '3' && (rc = delete_message(ctx, s)) != 0) return rc;
    failed = 0;
    SHORT found = 0;
    if ((rc = VQ_vlogfindnext(ctx, 0, &s->find, &s->rec, &found)) != 0) return rc;
    if (!found) {
      char none[VP_PROMPTTEXTLEN];
      return VP_askprompt(ctx, VP_PNOMORE, 0, 0, 1, none);
    }
  }
}

}  // namespace

ULERROR VP_playmessages(HULINFO ctx, SHORT mailbox) {
  DWORD count = 0;
  ULERROR rc = BD_readcount(ctx, BD_NEWVOICE, mailbox, &count);
  if (rc) return rc;
  const SHORT n = static_cast<SHORT>(count > 11 ? 11 : count);
  char text[VP_PROMPTTEXTLEN] = {};
  char path[VP_PROMPTPATHLEN];
  char keys[VP_PROMPTTEXTLEN] = {};
  if ((rc = VP_getnumbertext(ctx, n, text)) != 0 || (rc = VP_statshow(ctx, VP_SHOWTEXT, text)) != 0 ||
      (rc = VP_getvoicename(ctx, path, n, VP_KNUMBER)) != 0 || (rc = VP_devspeakfile(ctx, path, 0, 0, 1, keys)) != 0)
    return rc;
  if (count == 0 || keys[0] == '*') return 0;
  if (keys[0] == 'b') return VPR_LASTOP;
  return VP_sendvoice(ctx, mailbox);
}

ULERROR VP_sendvoice(HULINFO ctx, SHORT mailbox) {
  Scan s;
  open_scan(&s, mailbox, "");
  SHORT found = 0;
  ULERROR rc = VQ_vlogfindfirst(ctx, 0, &s.find, &s.rec, &found);
  if (!rc && !found) rc = kLogCorrupted;
  if (!rc) rc = playback(ctx, &s);
  if (s.changed) {
    const WORD one = 1;
    BD_writeitem(ctx, kLogChanged, 1, &one);
  }
  UL_errmsg(ctx, "VP_sendvoice", rc);
  return rc;
}

ULERROR VP_vlogfindtotal(HULINFO ctx, SHORT mailbox, SHORT maximum, LONG* records, SHORT* count) {
  *count = 0;
  Scan s;
  open_scan(&s, mailbox, "R");
  SHORT found = 0;
  ULERROR rc = VQ_vlogfindfirst(ctx, 0, &s.find, &s.rec, &found);
  while (!rc && found && *count < maximum) {
    records[(*count)++] = s.rec.recordnum;
    if (*count < maximum) rc = VQ_vlogfindnext(ctx, 0, &s.find, &s.rec, &found);
  }
  return rc;
}

ULERROR VP_vlognewexist(HULINFO ctx, SHORT mailbox, SHORT* exists) {
  *exists = 0;
  Scan s;
  open_scan(&s, mailbox, "R");
  SHORT found = 0;
  ULERROR rc = VQ_vlogfindfirst(ctx, 0, &s.find, &s.rec, &found);
  if (!rc) *exists = found ? 1 : 0;
  return rc;
}
