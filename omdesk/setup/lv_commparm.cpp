// Set Communications Parameters: dial prefix and suffix, the modem's init
// string, fax rates, send/receive option, retries, rings before answering
// with the toll saver pair, dialing, speaker and volume.
#include "lbdialog.h"

#include "cmport.h"
#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The dialog procedure is called by Windows with no room for a context, so FQ_wndsetparm stores
// its own here before the template runs, and the helpers below read it.
HULINFO g_commparm_ctx = 0;

// kRing serves two settings: ANSWERRING with the toll saver off, TOLLANSWERRINGNO with it on.
// kRingYes counts only with the toll saver on and is hidden otherwise.
enum : int {
  kPrefix = 270, kSuffix = 271, kTollSaver = 272, kInit = 273, kBackground = 274, kVolume = 275,
  kRing = 280, kSpeaker = 281, kRetry = 294, kRetryDelay = 297, kRecvRate = 299, kRingYes = 302,
  kRingText1 = 304, kRingText2 = 305, kRingText3 = 306, kRingText4 = 307, kFrame = 99,
  kSendRecv = 183, kSendRate = 190, kDialing = 194,
};
constexpr INIKEYID kKeyPrefix = 4160, kKeySuffix = 4161;  // [GENERAL] DIALPREFIX, DIALSUFFIX

// The settings the dialog edits, copied before and put back after Cancel.
struct Copy {
  // These lengths drive the memcpy in both directions, so none may exceed the matching field of
  // OM_global.
  char DIALPREFIX[30], DIALSUFFIX[30], INITSTRING[80];
  SHORT TOLLANSWERRINGNO, TOLLANSWERRINGYES, FOREGROUND, TOLLSAVER, MAXFAXSENDRATE, MAXFAXRECVRATE;
  SHORT DIALRETRY, DIALRETRYDELAY, ANSWERRING, TOUCHTONE, SPEAKER, VOLUME, SENDRECVOPTION;
};
// The dialog writes straight into OM_global, even before OK when button 3 is pressed, so Cancel
// depends on this copy. A setting newly edited by the dialog must be added to Copy, here and in
// put_back, or Cancel would keep its change.
Copy take() {
  const OMGLOBAL& g = OM_global;
  Copy c{};
  std::memcpy(c.DIALPREFIX, g.DIALPREFIX, sizeof c.DIALPREFIX);
  std::memcpy(c.DIALSUFFIX, g.DIALSUFFIX, sizeof c.DIALSUFFIX);
  std::memcpy(c.INITSTRING, g.INITSTRING, sizeof c.INITSTRING);
  c.TOLLANSWERRINGNO = g.TOLLANSWERRINGNO;
  c.TOLLANSWERRINGYES = g.TOLLANSWERRINGYES;
  c.FOREGROUND = g.FOREGROUND;
  c.TOLLSAVER = g.TOLLSAVER;
  c.MAXFAXSENDRATE = g.MAXFAXSENDRATE;
  c.MAXFAXRECVRATE = g.MAXFAXRECVRATE;
  c.DIALRETRY = g.DIALRETRY;
  c.DIALRETRYDELAY = g.DIALRETRYDELAY;
  c.ANSWERRING = g.ANSWERRING;
  c.TOUCHTONE = g.TOUCHTONE;
  c.SPEAKER = g.SPEAKER;
  c.VOLUME = g.VOLUME;
  c.SENDRECVOPTION = g.SENDRECVOPTION;
  return c;
}
// Restores the record in memory only; it needs no INI write because the dialog itself writes none.
void put_back(const Copy& c) {
  OMGLOBAL& g = OM_global;
  std::memcpy(g.DIALPREFIX, c.DIALPREFIX, sizeof c.DIALPREFIX);
  std::memcpy(g.DIALSUFFIX, c.DIALSUFFIX, sizeof c.DIALSUFFIX);
  std::memcpy(g.INITSTRING, c.INITSTRING, sizeof c.INITSTRING);
  g.TOLLANSWERRINGNO = c.TOLLANSWERRINGNO;
  g.TOLLANSWERRINGYES = c.TOLLANSWERRINGYES;
  g.FOREGROUND = c.FOREGROUND;
  g.TOLLSAVER = c.TOLLSAVER;
  g.MAXFAXSENDRATE = c.MAXFAXSENDRATE;
  g.MAXFAXRECVRATE = c.MAXFAXRECVRATE;
  g.DIALRETRY = c.DIALRETRY;
  g.DIALRETRYDELAY = c.DIALRETRYDELAY;
  g.ANSWERRING = c.ANSWERRING;
  g.TOUCHTONE = c.TOUCHTONE;
  g.SPEAKER = c.SPEAKER;
  g.VOLUME = c.VOLUME;
  g.SENDRECVOPTION = c.SENDRECVOPTION;
}

// The country's ring limits: least 1 and greatest 99 when not given.
SHORT least_ring() { return OM_global.COUNTRYPARM[12] ? OM_global.COUNTRYPARM[12] : 1; }
SHORT greatest_ring() { return OM_global.COUNTRYPARM[13] ? OM_global.COUNTRYPARM[13] : 99; }
// The upper limit is applied first and the lower one last, so the least ring wins should the two
// limits ever contradict each other. With limits 2 and 9, a typed 0 becomes 2 and a typed 12
// becomes 9.
SHORT ring_limited(LONG n) { return static_cast<SHORT>(std::max<LONG>(std::min<LONG>(n, greatest_ring()), least_ring())); }

// The buffer starts empty, so text 0 blanks the control instead of loading a message.
void set_text(HULINFO ctx, HWND d, int id, UINT text) {
  char t[UL_PATHSIZE] = "";
  if (text) UL_loadmessage(ctx, t, "KOVLANG", text);
  SetDlgItemText(d, id, t);
}

// Runs when the dialog opens and again after button 3, so every step must bear repeating. The
// first error ends the filling of the lists, and the later ones are then left alone.
ULERROR fill(HWND d) {
  const OMGLOBAL& g = OM_global;
  UL_errdebug(g_commparm_ctx, "inside dialog");
  // 29 characters and the terminating zero fill the 30 bytes that accept reads back; the init
  // string's 69 go with its 70 in the same way.
  SendDlgItemMessage(d, kPrefix, EM_LIMITTEXT, 29, 0);
  SendDlgItemMessage(d, kSuffix, EM_LIMITTEXT, 29, 0);
  SendDlgItemMessage(d, kInit, EM_LIMITTEXT, 69, 0);
  SetDlgItemText(d, kPrefix, g.DIALPREFIX);
  SetDlgItemText(d, kSuffix, g.DIALSUFFIX);
  SetDlgItemText(d, kInit, g.INITSTRING);
  const WPARAM digits = g.COUNTRYPARM[13] >= 10 ? 2 : 1;
  SendDlgItemMessage(d, kRing, EM_LIMITTEXT, digits, 0);
  SendDlgItemMessage(d, kRingYes, EM_LIMITTEXT, digits, 0);
  SetDlgItemInt(d, kRing, static_cast<UINT>(g.ANSWERRING), FALSE);
  SetDlgItemInt(d, kRetry, static_cast<UINT>(g.DIALRETRY), FALSE);
  SetDlgItemInt(d, kRetryDelay, static_cast<UINT>(g.DIALRETRYDELAY), FALSE);
  // The box asks the opposite of what the setting holds: a mark means FOREGROUND 0. accept turns
  // it round again when storing.
  CheckDlgButton(d, kBackground, g.FOREGROUND == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, kTollSaver, g.TOLLSAVER ? BST_CHECKED : BST_UNCHECKED);
  for (int list : {kSendRate, kRecvRate}) {
    // Without emptying the list first, a second fill would add the six rates again and line
    // numbers would no longer stand for rates.
    SendDlgItemMessage(d, list, CB_RESETCONTENT, 0, 0);
    for (int n = 1; n <= 6; ++n) {
      char rate[8];
      std::snprintf(rate, sizeof rate, "%d", n * 2400);
      SendDlgItemMessage(d, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rate));
    }
  }
  // A stored rate outside 1-6 selects the nearest line, so a rate is always chosen; accept does
  // not close the dialog while a list has no chosen line.
  SendDlgItemMessage(d, kSendRate, CB_SETCURSEL, static_cast<WPARAM>(std::clamp<int>(g.MAXFAXSENDRATE - 1, 0, 5)), 0);
  SendDlgItemMessage(d, kRecvRate, CB_SETCURSEL, static_cast<WPARAM>(std::clamp<int>(g.MAXFAXRECVRATE - 1, 0, 5)), 0);
  static const UINT kSendRecvTexts[] = {4465, 4466, 4467, 4468};
  static const UINT kDialingTexts[] = {4470, 4471};
  static const UINT kSpeakerTexts[] = {4475, 4476, 4477, 4478};
  static const UINT kVolumeTexts[] = {4480, 4481, 4482, 4483};
  // The chosen line's number is itself the stored setting in these four lists. The order of the
  // message ids above is therefore part of the settings' meaning and must not be changed.
  ULERROR rc = LB_filllist(g_commparm_ctx, d, kSendRecv, kSendRecvTexts, 4, g.SENDRECVOPTION);
  if (!rc) rc = LB_filllist(g_commparm_ctx, d, kDialing, kDialingTexts, 2, g.TOUCHTONE);
  if (!rc) rc = LB_filllist(g_commparm_ctx, d, kSpeaker, kSpeakerTexts, 4, g.SPEAKER);
  if (!rc) rc = LB_filllist(g_commparm_ctx, d, kVolume, kVolumeTexts, 4, g.VOLUME);
  // Comes last because with the toll saver on it replaces the ANSWERRING number put into kRing
  // above by the toll saver's own pair.
  if (!rc) rc = LV_tollsaverfields(g_commparm_ctx, d, g.TOLLSAVER);
  return rc;
}

// OK: every value is checked before any is stored, so a refusal leaves the
// settings as they were.
bool accept(HWND d) {
  OMGLOBAL& g = OM_global;
  CM_devpurge(g_commparm_ctx);
  const bool toll = IsDlgButtonChecked(d, kTollSaver) != 0;
  LONG ring = 0, ringyes = 0, retry = 0, delay = 0;
  // The comma shows the error and puts the focus on the field, then yields false, which keeps the
  // dialog open.
  if (ULERROR rc = LB_readnumber(d, kRing, &ring)) return LB_refuseerror(g_commparm_ctx, d, rc, kRing), false;
  if (toll) {
    if (ULERROR rc = LB_readnumber(d, kRingYes, &ringyes)) return LB_refuseerror(g_commparm_ctx, d, rc, kRingYes), false;
    // The toll saver needs the larger number in kRing: 4 with 2 passes, while 3 with 3 is refused.
    if (ring <= ringyes) return LB_refuse(g_commparm_ctx, d, 4809, kRing), false;
  }
  if (ULERROR rc = LB_readnumber(d, kRetry, &retry)) return LB_refuseerror(g_commparm_ctx, d, rc, kRetry), false;
  if (ULERROR rc = LB_readnumber(d, kRetryDelay, &delay)) return LB_refuseerror(g_commparm_ctx, d, rc, kRetryDelay), false;
  const int send = LB_chosen(d, kSendRate), recv = LB_chosen(d, kRecvRate), sendrecv = LB_chosen(d, kSendRecv);
  const int dialing = LB_chosen(d, kDialing), speaker = LB_chosen(d, kSpeaker), volume = LB_chosen(d, kVolume);
  // The last check. Nothing after it can refuse, so storing may begin here.
  if (send < 0 || recv < 0 || sendrecv < 0 || dialing < 0 || speaker < 0 || volume < 0) return false;
  g.TOLLSAVER = toll ? 1 : 0;
  // Only the numbers on view are stored. ANSWERRING survives while the toll saver is on, and its
  // pair survives while it is off, so switching back brings the earlier values up again.
  if (toll) {
    g.TOLLANSWERRINGNO = ring_limited(ring);
    g.TOLLANSWERRINGYES = ring_limited(ringyes);
  } else {
    // Anything above 98 becomes 99 before the country's limits apply: 250 turns into 99, and into
    // 5 where the greatest ring is 5.
    g.ANSWERRING = ring_limited(ring > 98 ? 99 : ring);
  }
  UL_errdebugint(g_commparm_ctx, "send rate windex = ", send);
  g.MAXFAXSENDRATE = static_cast<SHORT>(send + 1);
  g.MAXFAXRECVRATE = static_cast<SHORT>(recv + 1);
  UL_errdebugint(g_commparm_ctx, "send windex = ", sendrecv);
  g.SENDRECVOPTION = static_cast<SHORT>(sendrecv);
  g.TOUCHTONE = static_cast<SHORT>(dialing);
  g.SPEAKER = static_cast<SHORT>(speaker);
  g.VOLUME = static_cast<SHORT>(volume);
  LB_readtext(d, kPrefix, g.DIALPREFIX, 30);
  LB_readtext(d, kSuffix, g.DIALSUFFIX, 30);
  LB_readtext(d, kInit, g.INITSTRING, 70);
  g.FOREGROUND = IsDlgButtonChecked(d, kBackground) ? 0 : 1;
  // Retries end at 9, so a typed 12 is stored as 9.
  g.DIALRETRY = static_cast<SHORT>(retry > 8 ? 9 : retry);
  // Held to the largest SHORT; a typed 40000 becomes 32767 where the bare cast would give a
  // negative delay.
  g.DIALRETRYDELAY = static_cast<SHORT>(std::min<LONG>(delay, 32767));
  return true;
}

}  // namespace

// Switches the ring fields between one number and the pair. The numbers come from OM_global and
// not from the fields, so a switch replaces what was typed. The wanted state is a parameter
// because the box can differ from TOLLSAVER until OK.
ULERROR LV_tollsaverfields(HULINFO ctx, HWND d, SHORT on) {
  const OMGLOBAL& g = OM_global;
  set_text(ctx, d, kRingText1, 4420);
  if (on) {
    set_text(ctx, d, kRingText2, 4421);
    set_text(ctx, d, kRingText3, 4420);
    set_text(ctx, d, kRingText4, 4422);
    SetDlgItemInt(d, kRing, static_cast<UINT>(g.TOLLANSWERRINGNO), FALSE);
    SetDlgItemInt(d, kRingYes, static_cast<UINT>(g.TOLLANSWERRINGYES), FALSE);
  } else {
    for (int id : {kRingText2, kRingText3, kRingText4}) SetDlgItemText(d, id, "");
    SetDlgItemInt(d, kRing, static_cast<UINT>(g.ANSWERRING), FALSE);
  }
  ShowWindow(GetDlgItem(d, kRingYes), on ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(d, kFrame), on ? SW_SHOW : SW_HIDE);
  // Repaints at once, so that the place of the hidden field and frame does not wait for the next
  // paint message.
  if (!on) UpdateWindow(d);
  return 0;
}

INT_PTR WN_lvsetcommparm(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // Asked first: it answers Help and Cancel, which is why buttons 4 and 2 have no case below.
  if (LB_common(g_commparm_ctx, d, msg, wp, 1047)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_commparm_ctx, d);
      if (ULERROR rc = fill(d)) UT_errdisplay(g_commparm_ctx, rc);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kTollSaver: {
          // The mark is turned by hand here and for kBackground, which suits a template box that
          // does not check itself. With an automatic box each click would be undone.
          const bool on = IsDlgButtonChecked(d, kTollSaver) == 0;
          CheckDlgButton(d, kTollSaver, on ? BST_CHECKED : BST_UNCHECKED);
          if (ULERROR rc = LV_tollsaverfields(g_commparm_ctx, d, on ? 1 : 0)) UT_errdisplay(g_commparm_ctx, rc);
          return TRUE;
        }
        case kBackground:
          CheckDlgButton(d, kBackground, IsDlgButtonChecked(d, kBackground) ? BST_UNCHECKED : BST_CHECKED);
          return TRUE;
        case 1:
          // A refused value leaves the dialog open. End value 0 tells FQ_wndsetparm to keep the
          // settings, while Cancel ends with 1.
          if (accept(d)) EndDialog(d, 0);
          return TRUE;
        case 3:
          // These three defaults go straight into OM_global, and fill then shows the whole record
          // again, so unsaved typing in other fields is replaced too. Cancel still undoes them
          // through the copy.
          OM_global.ANSWERRING = 3;
          OM_global.DIALRETRY = 0;
          OM_global.DIALRETRYDELAY = 5;
          if (ULERROR rc = fill(d)) UT_errdisplay(g_commparm_ctx, rc);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR FQ_wndsetparm(HULINFO ctx, HWND owner) {
  UL_errdebug(ctx, "FQ_wndsetparm");
  g_commparm_ctx = ctx;
  // Must be taken before the dialog runs, since it serves both Cancel and the comparisons that
  // find a changed prefix or suffix.
  const Copy before = take();
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 4835, WN_lvsetcommparm, "FQ_wndsetparm", &r)) return rc;
  UL_errdebug(ctx, "after dialog");
  if (r != 0) {
    put_back(before);
    return 0;
  }
  // The dial prefix and suffix go to the INI file at once; the first
  // failed write is the answer (the settings record keeps the new values).
  ULERROR first = 0;
  if (UL_strcmp(ctx, OM_global.DIALPREFIX, before.DIALPREFIX) != 0)
    first = FQ_saveiniparm(ctx, "GENERAL", kKeyPrefix, OM_global.DIALPREFIX);
  // The suffix is tried even when writing the prefix failed; its error counts only if the prefix
  // gave none.
  if (UL_strcmp(ctx, OM_global.DIALSUFFIX, before.DIALSUFFIX) != 0) {
    ULERROR rc = FQ_saveiniparm(ctx, "GENERAL", kKeySuffix, OM_global.DIALSUFFIX);
    if (!first) first = rc;
  }
  return first;
}
