// Pager Information: the setup mailbox's pager number, prefix, suffix and
// separator, and a test page.
#include "lbdialog.h"

#include "fxjobs.h"
#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "vpjob.h"

#include <string>

namespace {

// Edits four per-mailbox text settings and can queue a trial page from what is currently typed.
// One table ties controls to INI keys and drives both loading and saving, so the two cannot drift
// apart. The dialog procedure closes on OK after a successful save; a failure is shown and the
// dialog stays open.
HULINFO g_pager_ctx = 0;
constexpr int kPagerNumber = 100, kPagerPrefix = 101, kPagerSuffix = 102, kSeparator = 104, kTest = 305;
constexpr ULERROR kBadNumber = 48701;
const struct {
  int id;
  INIKEYID key;
} kPagerFields[] = {{kPagerNumber, 4326}, {kPagerPrefix, 4327}, {kPagerSuffix, 4328}, {kSeparator, 4329}};

SHORT mailbox() { return static_cast<SHORT>(OM_global.setupmailbox); }

// Returns the text as typed, blanks included. The size of 31 leaves room for the 30 characters
// pager_fill allows plus the terminator.
std::string field(HWND d, int id) {
  char text[UL_PATHSIZE] = "";
  LB_readtext(d, id, text, 31);
  return text;
}

// Strips spaces at both ends, not tabs. A text of nothing but spaces gives an empty string, which
// the callers treat as no number.
std::string pager_trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

ULERROR pager_fill(HWND d) {
  for (const auto& f : kPagerFields) {
    SendDlgItemMessage(d, f.id, EM_LIMITTEXT, 30, 0);
    char value[UL_INIVALUESIZE] = "";
    if (ULERROR rc = VQ_mbgetparmstring(g_pager_ctx, mailbox(), f.key, value)) return rc;
    // Cuts a longer stored value to the 30 characters the field accepts.
    value[30] = 0;
    SetDlgItemText(d, f.id, value);
  }
  return 0;
}

// The test page from the texts in the dialog; nothing is stored.
ULERROR test(HWND d) {
  const std::string separator = pager_trimmed(field(d, kSeparator)), number = pager_trimmed(field(d, kPagerNumber));
  if (number.empty()) return kBadNumber;
  const std::string page = field(d, kPagerPrefix) + "012" + separator + "34" + separator + "56" + separator + "78" +
                           field(d, kPagerSuffix);
  UL_errdebugstring(g_pager_ctx, "page=", page.c_str());
  if (ULERROR rc = VP_submitpager(g_pager_ctx, number.c_str(), page.c_str())) return rc;
  // The queue is triggered after the page has been submitted, so that the new job is there to be
  // found.
  FX_triggerqueue();
  return 0;
}

// The number is checked before the first write, so an empty one stores nothing. A write failure
// stops the loop, with the fields before it already stored.
ULERROR pager_save(HWND d) {
  if (pager_trimmed(field(d, kPagerNumber)).empty()) return kBadNumber;
  for (const auto& f : kPagerFields)
    if (ULERROR rc = VQ_mbwriteparmstring(g_pager_ctx, mailbox(), f.key, field(d, f.id).c_str())) return rc;
  return 0;
}

}  // namespace

INT_PTR WN_lvpagerinfo(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_pager_ctx, d, msg, wp, 1054)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_pager_ctx, d);
      if (ULERROR rc = pager_fill(d)) UT_errdisplay(g_pager_ctx, rc);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kTest:
          if (ULERROR rc = test(d)) UT_errdisplay(g_pager_ctx, rc);
          return TRUE;
        case 1:
          if (ULERROR rc = pager_save(d)) UT_errdisplay(g_pager_ctx, rc);
          else EndDialog(d, 0);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndpagerinfo(HULINFO ctx, HWND owner) {
  g_pager_ctx = ctx;
  INT_PTR r = 0;
  return LB_rundialog(ctx, owner, 4847, WN_lvpagerinfo, "LV_wndpagerinfo", &r);
}
