// Fax back and remote retrieval: the caller picks the installation's
// numbered documents (FAXBACK1-9), or the mailbox owner takes the received
// faxes not yet retrieved; the pages go out on this call or become the
// call's pending fax job. Received faxes count as retrieved only once they
// were sent or their job was queued.
#include "vpfaxsvc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fxmanual.h"
#include "kovbd.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "vpjob.h"
#include "vpdispatch.h"
#include "vpmail.h"

// Runs the caller's dialogue for the numbered documents and for a mailbox's received faxes, and
// brings both down to a list of FAXPAGEREF pages. The list is either sent at once through
// VP_sendpagesnow or copied into VP_call by VP_setpendingfax, where VP_submitpendingfax picks it
// up after the hang-up. VP_loadfaxbackdocs has to fill VP_faxbackdocs, the page count behind each
// digit, before VP_asksingle can accept a key. Results travel as return codes: 0 goes on, and the
// VPR_ values steer the call, so VPR_LASTOP marks a completed delivery and is not a failure.
SHORT VP_faxbackdocs[VP_FAXBACKDOCS] = {};

namespace {

constexpr INIKEYID kKeyFaxBack = 5211;

// The first key of a question that waits TIMEOUT seconds: no key, '*' and
// 'b' end it.
ULERROR ask_key(HULINFO ctx, SHORT id, char* keys) {
  ULERROR rc = VP_askentry(ctx, id, 1, keys);
  if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
  return rc;
}

// The pages of one fax-back document appended (at most VP_FODMAXPAGES).
ULERROR add_document(HULINFO ctx, SHORT d, std::vector<FAXPAGEREF>& list) {
  char base[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_getparmstringwhich(ctx, 1, kKeyFaxBack, d, base);
  // A document without a path adds no pages and still returns 0, so the caller has to test for an
  // empty list. The page count is the one taken at load time, not a fresh count of the files.
  return rc || !base[0] ? rc : VP_appendpages(ctx, base, VP_faxbackdocs[d], list);
}

// PRESSFAX played with one key and no wait.
ULERROR press_fax(HULINFO ctx, char* keys) { return VP_askprompt(ctx, VP_PPRESSFAX, 0, 0, 1, keys); }

// The number of waiting faxes announced; the key that cut it short.
ULERROR announce_count(HULINFO ctx, SHORT documents) {
  char text[VP_PROMPTTEXTLEN] = {}, path[VP_PROMPTPATHLEN], keys[VP_KEYSLEN] = {};
  ULERROR rc = VP_getnumbertext(ctx, documents, text);
  if (!rc) rc = VP_statshow(ctx, 4705, text);
  if (!rc) rc = VP_getvoicename(ctx, path, documents, VP_KNUMBER);
  if (!rc) rc = VP_devspeakfile(ctx, path, 0, 0, 1, keys);
  if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
  if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
  return rc;
}

// Remote retrieval after the faxes were collected.
ULERROR retrieve_pages(HULINFO ctx, const FAXPAGEREF* list, SHORT count) {
  SHORT later = 0;
  ULERROR rc = VP_askfaxbackorfwd(ctx, &later);
  if (rc) return rc;
  if (!later) {
    char keys[VP_PROMPTTEXTLEN];
    if ((rc = press_fax(ctx, keys)) != 0) return rc;
    if (keys[0] == 'b') return VPR_HUNGUP;
    if (keys[0] == '*') return VPR_MAINMENU;
    UL_errdebugint(ctx, "numpages = ", count);
    if ((rc = VP_sendpagesnow(ctx, list, count, true)) != 0) return rc;
    // Sent: only now do the faxes count as retrieved.
    if ((rc = VP_markretrieved(ctx, list, count)) != 0) return rc;
  } else {
    // Marked retrieved after the call, once the job is queued.
    char number[VP_PROMPTTEXTLEN] = {};
    if ((rc = VP_askfaxnumber(ctx, number)) != 0) return rc;
    UL_errdebugstring(ctx, "dtmfbuf = ", number);
    // Kind 2 makes VP_submitpendingfax mark these records as retrieved once the job is queued;
    // kind 1 would leave them waiting.
    if ((rc = VP_setpendingfax(ctx, 2, number, list, count)) != 0) return rc;
  }
  if (later && (rc = VP_playprompt(ctx, VP_PFAXFWDEX)) != 0) return rc;
  return VPR_LASTOP;
}

}  // namespace

ULERROR VP_loadfaxbackdocs(HULINFO ctx) {
  // Entry 0 stays 0 so that key 0 is refused, which leaves 0 free as the end mark in the list
  // VP_asksingle fills.
  VP_faxbackdocs[0] = 0;
  for (SHORT d = 1; d < VP_FAXBACKDOCS; ++d) {
    char base[UL_INIVALUESIZE] = {};
    ULERROR rc = VQ_getparmstringwhich(ctx, 1, kKeyFaxBack, d, base);
    // A digit without a path keeps 0 pages, and VP_asksingle then refuses its key.
    SHORT pages = 0;
    if (!rc && base[0]) rc = UL_getfilepages(ctx, base, &pages);
    if (rc) return rc;
    VP_faxbackdocs[d] = pages;
  }
  return 0;
}

// Fills docs with the chosen digits in the order they were keyed, followed by zeros. If documents
// 3 and 5 have pages, the keys 3, 1, 5, # give 3, 5, 0 and so on: VP_askmoredocs takes the 1 and
// the #. On an error nothing stays 1, even if some digits were already stored.
ULERROR VP_asksingle(HULINFO ctx, SHORT* docs, SHORT* nothing) {
  *nothing = 1;
  for (int i = 0; i < VP_FAXBACKDOCS; ++i) docs[i] = 0;
  SHORT chosen = 0, failed = 0;
  ULERROR rc = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    if ((rc = ask_key(ctx, VP_PFAXBACKG, keys)) != 0) break;
    SHORT refusal = VP_PINVALID;
    const char k = keys[0];
    // '#' counts as the end only after a choice; before that it is refused like any other wrong
    // key.
    if (k == '#' && chosen > 0) {
      *nothing = 0;
      break;
    }
    if (k >= '0' && k <= '9' && VP_faxbackdocs[k - '0'] >= 1) {
      const SHORT d = static_cast<SHORT>(k - '0');
      bool again = false;
      for (SHORT i = 0; i < chosen; ++i) again = again || docs[i] == d;
      if (again) {
        refusal = VP_PINVALID2;
      } else {
        docs[chosen++] = d;
        // An accepted document clears the count, so only refusals in a row add up.
        failed = 0;
        SHORT finished = 0;
        if ((rc = VP_askmoredocs(ctx, &finished)) != 0) break;
        if (finished || chosen >= VP_FAXBACKDOCS) {
          *nothing = 0;
          break;
        }
        continue;
      }
    }
    // With MAXERRORLOOP at 3, three refusals in a row each play a prompt and the fourth ends the
    // dialogue with VPR_TOOMANY.
    if (++failed > OM_global.MAXERRORLOOP) {
      rc = VPR_TOOMANY;
      break;
    }
    if ((rc = VP_playprompt(ctx, refusal)) != 0) break;
  }
  if (rc) UL_errmsg(ctx, "VP_asksingle", rc);
  return rc;
}

ULERROR VP_askmoredocs(HULINFO ctx, SHORT* finished) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = ask_key(ctx, VP_PFAXBACKC, keys);
    if (rc) return rc;
    if (keys[0] == '1' || keys[0] == '#') {
      *finished = keys[0] == '#';
      return 0;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

// FODOPTION 1 settles on sending now and 2 on sending later, without asking; with other values the
// caller chooses by pressing 1 or 2.
ULERROR VP_askfaxbackorfwd(HULINFO ctx, SHORT* later) {
  if (OM_global.FODOPTION == 1 || OM_global.FODOPTION == 2) {
    *later = OM_global.FODOPTION == 2;
    return 0;
  }
  SHORT failed = 0;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = ask_key(ctx, VP_PASKFAX, keys);
    if (!rc && (keys[0] == '1' || keys[0] == '2')) {
      *later = keys[0] == '2';
      return 0;
    }
    if (!rc) rc = VP_failedtry(ctx, &failed);
    if (rc) {
      UL_errmsg(ctx, "VP_askfaxbackorfwd", rc);
      return rc;
    }
  }
}

ULERROR VP_fb1call(HULINFO ctx, SHORT, SHORT* nothing) {
  UL_errdebug(ctx, "VP_fb1call");
  SHORT docs[VP_FAXBACKDOCS];
  ULERROR rc = VP_asksingle(ctx, docs, nothing);
  if (rc || *nothing) return rc;
  std::vector<FAXPAGEREF> list;
  for (int i = 0; !rc && i < VP_FAXBACKDOCS && docs[i] != 0; ++i) rc = add_document(ctx, docs[i], list);
  if (!rc && list.empty()) {
    UL_errdebug(ctx, "VP_fb1call numpages=0");
    rc = ULERR_OPTION;
  }
  SHORT delivered = 0, later = 0;
  if (!rc) rc = VP_deliverdocs(ctx, list.data(), static_cast<SHORT>(list.size()), true, &delivered, &later);
  if (!rc && delivered && later) rc = VP_playprompt(ctx, VP_PFAXFWDEX);
  // When the caller backs out with '*' at PRESSFAX, delivered is 0 and the result stays 0 instead
  // of VPR_LASTOP.
  if (!rc && delivered) rc = VPR_LASTOP;
  if (rc) UL_errmsg(ctx, "VP_fb1call", rc);
  return rc;
}

ULERROR VP_faxback(HULINFO ctx, SHORT mailbox) {
  UL_errdebug(ctx, "VP_faxback");
  // The list must hold as many entries as the page limit passed to VP_collectrecvfaxes below.
  std::vector<FAXPAGEREF> list(VP_RETRIEVEPAGES);
  SHORT documents = 0, pages = 0;
  ULERROR rc = VP_collectrecvfaxes(ctx, mailbox, VP_RETRIEVEPAGES, &documents, &pages, list.data());
  if (!rc) rc = announce_count(ctx, documents);
  if (!rc && documents > 0) rc = retrieve_pages(ctx, list.data(), pages);
  if (rc) UL_errmsg(ctx, "VP_faxback", rc);
  return rc;
}

// Starts from declined, so a failed question also reads as a refusal; only a successful entry not
// starting with '*' clears it.
ULERROR VP_askcontinue(HULINFO ctx, SHORT* declined) {
  *declined = 1;
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askentry(ctx, VP_PCONTINUE, 1, keys);
  if (!rc && keys[0] != '*') *declined = 0;
  return rc;
}

// For a later fax, delivered means that the pending job was stored, not that anything was sent.
// VP_fod relies on the flag to log only documents that were delivered.
ULERROR VP_deliverdocs(HULINFO ctx, const FAXPAGEREF* list, SHORT count, bool beep, SHORT* delivered,
                       SHORT* later) {
  *delivered = 0;
  ULERROR rc = VP_askfaxbackorfwd(ctx, later);
  if (rc) return rc;
  if (!*later) {
    char keys[VP_PROMPTTEXTLEN];
    if ((rc = press_fax(ctx, keys)) != 0 || keys[0] == '*') return rc;
    UL_errdebugint(ctx, "numpages = ", count);
    if ((rc = VP_sendpagesnow(ctx, list, count, beep)) == 0) *delivered = 1;
    return rc;
  }
  // The password is asked only on this branch, before the caller may name a number to be dialled.
  if ((rc = VP_askfaxbackpassword(ctx)) != 0) return rc;
  char typed[VP_PROMPTTEXTLEN] = {};
  if ((rc = VP_askfaxnumber(ctx, typed)) != 0) return rc;
  UL_errdebugstring(ctx, "dtmfbuf = ", typed);
  char number[80] = {};
  if ((rc = VP_applydialprefix(ctx, number, typed)) != 0) return rc;
  if ((rc = VP_setpendingfax(ctx, 1, number, list, count)) == 0) *delivered = 1;
  return rc;
}

ULERROR VP_appendpages(HULINFO ctx, const char* first, SHORT pages, std::vector<FAXPAGEREF>& list) {
  ULERROR rc = 0;
  // The limit covers the whole list, not one document: with room for two more pages, a five-page
  // document adds its first two and the result is still 0.
  for (SHORT p = 1; !rc && p <= pages && list.size() < VP_FODMAXPAGES; ++p) {
    FAXPAGEREF ref{};
    char name[UL_PATHSIZE] = {};
    if ((rc = UL_getpageext(ctx, name, first, p)) != 0) break;
    std::snprintf(ref.name, sizeof ref.name, "%s", name);
    list.push_back(ref);
  }
  return rc;
}

ULERROR VP_sendpagesnow(HULINFO ctx, const FAXPAGEREF* list, SHORT count, bool beep) {
  // FX_sendfax takes the names as rows of 80 characters in one block; a count of 0 still gets one
  // row.
  std::vector<char> names(static_cast<size_t>(count > 0 ? count : 1) * 80, 0);
  auto* pages = reinterpret_cast<char (*)[80]>(names.data());
  for (SHORT i = 0; i < count; ++i) {
    std::snprintf(pages[i], 80, "%s", list[i].name);
    UL_errdebugstring(ctx, "page filename = ", pages[i]);
  }
  ULERROR rc = beep ? VP_devbeep(ctx) : 0;
  if (!rc) rc = VP_devsetsendfax(ctx);
  if (!rc) rc = FX_sendfax(ctx, pages, count);
  return rc;
}

ULERROR VP_setpendingfax(HULINFO, SHORT kind, const char* number, const FAXPAGEREF* list, SHORT count) {
  void* block = std::malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(FAXPAGEREF));
  // The new block is obtained before the old one is freed, so running out of memory leaves an
  // earlier pending fax intact.
  if (block == nullptr) return ULERR_NOMEMORY;
  // The pages are copied because the caller's list is gone by the time the job is submitted. The
  // block comes from malloc since VP_submitpendingfax releases it with free.
  if (count > 0) std::memcpy(block, list, static_cast<size_t>(count) * sizeof(FAXPAGEREF));
  std::free(VP_call.faxbackpages);
  VP_call.faxbackpages = static_cast<char (*)[VP_PAGEREFLEN]>(block);
  VP_call.faxbackcount = count;
  VP_call.faxbackkind = kind;
  std::snprintf(VP_call.faxbacknumber, sizeof VP_call.faxbacknumber, "%s", number);
  return 0;
}

ULERROR VP_markretrieved(HULINFO ctx, const FAXPAGEREF* list, SHORT count) {
  for (SHORT i = 0; i < count; ++i) {
    // Pages of one fax follow one another; the record is rewritten once.
    if (i > 0 && list[i].recordnum == list[i - 1].recordnum) continue;
    // Records 7, 7, 7, 9 cause two writes. A failure returns at once: records already rewritten
    // stay marked, and the item below is not written.
    const ULERROR rc = FQ_rlogchangerecstatus(ctx, 0, list[i].recordnum, 'X', 0);
    if (rc) return rc;
  }
  // The message views reread the log.
  const WORD retrieved = 2;
  return BD_writeitem(ctx, 5228, 1, &retrieved);
}
