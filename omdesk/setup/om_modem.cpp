// Re-configure Modem (which of COM1-COM4 opens and has a modem answering;
// the chosen one becomes COMPORT) and Information about modem (what the
// modem says about itself).
#include "lbdialog.h"

#include "cmmodem.h"
#include "cmport.h"
#include "cmsession.h"
#include "kovux.h"
#include "kovut.h"
#include "kovvq.h"
#include "vpdevice.h"

#include <cstdio>
#include <cstring>

namespace {

// Probes COM1 to COM4 for a modem and stores the chosen port, and shows the replies of the present
// modem. Each dialog has an entry point that sets g_modem_ctx, plus a procedure that reads it. In
// the first, g_port carries the choice from the probe or the radio buttons to the OK check and on
// to the INI. In the second, the replies are collected before the dialog opens and reach it
// through g_info.
HULINFO g_modem_ctx = 0;
SHORT g_port = 0;  // the chosen port, 0 none
constexpr INIKEYID kKeyComPort = 4116;  // [KOVFAX] COMPORT
constexpr ULERROR kNoPort = 8105, kNoModem = 8120;
// Six replies of kReply bytes take 480, and the device type follows them as a SHORT at offset 480.
constexpr DWORD kInfoBytes = 522;
constexpr int kReply = 80;  // bytes of one reply in the information block

// The comm layer's waits neither pump messages nor poll for an abort while
// the ports are probed; the hourglass shows.
struct Quiet {
  // The destructor undoes both steps on each way out of a scope, early returns included.
  explicit Quiet(HULINFO ctx) : ctx_(ctx) {
    CM_status.CM_noabortcheck = 1;
    UL_showhourglass(ctx_, -1);
  }
  ~Quiet() {
    // Takes the value from the FOREGROUND setting, not from a saved one, so an inner Quiet would
    // already end the quiet of an outer one.
    CM_status.CM_noabortcheck = OM_global.FOREGROUND;
    UL_showhourglass(ctx_, 1);
  }
  HULINFO ctx_;
};

// Fills one row per port and preselects a port with a modem. Control ids are a base plus the port
// number: for COM2 they are 212 for the port, 222 for the modem and 102 for the radio button.
ULERROR probe_ports(HWND d) {
  char yes[UL_PATHSIZE] = "", no[UL_PATHSIZE] = "";
  ULERROR rc = UL_loadmessage(g_modem_ctx, yes, "KOVLANG", 5701);
  if (!rc) rc = UL_loadmessage(g_modem_ctx, no, "KOVLANG", 5702);
  if (rc) return rc;
  SHORT candidate = 0;
  for (SHORT n = 1; n <= 4; ++n) {
    SHORT code = 0;
    // A failing call ends the probe, whereas a code other than 0 just marks this port as not
    // available and the loop goes on.
    if ((rc = CM_devcheckport(g_modem_ctx, n, &code)) != 0) return rc;
    bool modem = false;
    if (code == 0) {
      UL_errdebugint(g_modem_ctx, "port ok = ", n);
      SetDlgItemText(d, 210 + n, yes);
      SHORT failed = 1;
      // A port lost during the probe counts as one without a modem.
      if (CM_devprobemodem(g_modem_ctx, n, &failed) == 0 && failed == 0) modem = true;
    } else {
      SetDlgItemText(d, 210 + n, no);
    }
    SetDlgItemText(d, 220 + n, modem ? yes : no);
    EnableWindow(GetDlgItem(d, 100 + n), modem);
    // The last hit wins: with modems on COM1 and COM3, COM3 is preselected.
    if (modem) candidate = n;
  }
  g_port = candidate;
  // Without a modem there is nothing to accept, so OK is disabled and g_port is 0.
  if (candidate == 0) EnableWindow(GetDlgItem(d, 1), FALSE);
  else CheckRadioButton(d, 101, 104, 100 + candidate);
  return 0;
}

// OK: the chosen port must still open and its modem still answer.
bool check_chosen(HWND d) {
  Quiet quiet(g_modem_ctx);
  SHORT code = 0;
  // The port may have been taken or lost since the dialog opened, so the earlier probe is not
  // relied on. g_port below 1 is caught before it is passed on.
  if (g_port < 1 || CM_devcheckport(g_modem_ctx, g_port, &code) != 0 || code != 0) {
    UT_errdisplay(g_modem_ctx, kNoPort);
    return false;
  }
  // Starts as failed, so a probe that returns without setting it counts as no modem.
  SHORT failed = 1;
  CM_devprobemodem(g_modem_ctx, g_port, &failed);
  UL_errdebugint(g_modem_ctx, "fail = ", failed);
  if (failed) {
    UT_errdisplay(g_modem_ctx, kNoModem);
    return false;
  }
  (void)d;
  return true;
}

// A row is a pair of controls: row 3 uses 206 for the label and 207 for the value. If the label
// cannot be loaded, the value is still shown.
void set_row(HWND d, int row, UINT label, const char* value) {
  char text[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_loadmessage(g_modem_ctx, text, "KOVLANG", label)) UT_errdisplay(g_modem_ctx, rc);
  SetDlgItemText(d, 200 + 2 * row, text);
  SetDlgItemText(d, 201 + 2 * row, value);
}

// Borrowed from OM_aboutmodem, which owns the block and clears this pointer before freeing it.
const char* g_info = nullptr;  // the information block while the dialog runs

}  // namespace

INT_PTR WN_omconfigure(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      UX_PaintRect(g_modem_ctx, d, 20, 20);
      break;
    case WM_INITDIALOG: {
      ULERROR rc = 0;
      {
        // The inner scope ends the quiet before an error is shown, so the hourglass is gone when
        // the message appears.
        Quiet quiet(g_modem_ctx);
        UX_centerwindow(g_modem_ctx, d);
        rc = probe_ports(d);
      }
      if (rc) UT_errdisplay(g_modem_ctx, rc);
      return TRUE;
    }
    case WM_HELP:
      UL_winhelp(g_modem_ctx, d, 672);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // The radio buttons are handled as a range; 101 to 104 map to ports 1 to 4. g_port follows
      // each click, so OK need not read the buttons.
      if (id >= 101 && id <= 104) {
        CheckRadioButton(d, 101, 104, id);
        g_port = static_cast<SHORT>(id - 100);
        return TRUE;
      }
      switch (id) {
        case 1:
          if (check_chosen(d)) EndDialog(d, 0);
          return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_modem_ctx, d, 672); return TRUE;
        default: break;
      }
      break;
    }
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR OM_configure(HULINFO ctx, HWND owner, SHORT* result) {
  // With TAPI the choice is left to CM_tapiconfigure, and neither the port dialog nor COMPORT is
  // used.
  if (OM_global.TAPI != 0) {
    ULERROR rc = CM_tapiconfigure(ctx, 0, result);
    if (rc) UL_errmsg(ctx, "OM_configure", rc);
    return rc;
  }
  *result = 1;
  g_modem_ctx = ctx;
  g_port = 0;
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 570, WN_omconfigure, "OM_configure", &r)) return rc;
  // The INI is written before COMPORT, so a failed save leaves the running setting as it was and
  // result at 1.
  if (r == 0) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", g_port);
    if (ULERROR rc = FQ_saveiniparm(ctx, "KOVFAX", kKeyComPort, text)) {
      UL_errmsg(ctx, "OM_configure", rc);
      return rc;
    }
    OM_global.COMPORT = g_port;
  }
  *result = static_cast<SHORT>(r);
  return 0;
}

INT_PTR WN_omaboutmodem(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      UX_PaintRect(g_modem_ctx, d, 20, 20);
      break;
    case WM_INITDIALOG: {
      UX_centerwindow(g_modem_ctx, d);
      char yes[UL_PATHSIZE] = "", no[UL_PATHSIZE] = "";
      UL_loadmessage(g_modem_ctx, yes, "KOVLANG", 5701);
      UL_loadmessage(g_modem_ctx, no, "KOVLANG", 5702);
      SHORT type = 0;
      // Copied out bytewise, as it was stored, which needs no assumption about alignment in the
      // character block.
      std::memcpy(&type, g_info + 6 * kReply, sizeof type);
      // Type 1 gives no in rows 0 and 1, type 2 gives no in row 0 and yes in row 1, and other
      // types give yes in both.
      set_row(d, 0, 5710, type == 1 || type == 2 ? no : yes);
      set_row(d, 1, 5711, type == 1 ? no : yes);
      set_row(d, 2, 5712, yes);
      char model[16];
      std::snprintf(model, sizeof model, "%d", OM_global.VENDOR);
      set_row(d, 3, 5714, model);
      static const UINT kLabels[] = {5715, 5716, 5717, 5718, 5719, 5713};
      // Rows 4 to 9 take the replies in block order, so the label array must keep the same order
      // as the slots.
      for (int i = 0; i < 6; ++i) set_row(d, 4 + i, kLabels[i], g_info + i * kReply);
      return TRUE;
    }
    case WM_HELP:
      UL_winhelp(g_modem_ctx, d, 1023);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1: EndDialog(d, 0); return TRUE;
        case 2: EndDialog(d, 1); return TRUE;
        case 4: UL_winhelp(g_modem_ctx, d, 1023); return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Collects the replies, shows them and frees the block. If the modem query fails, no dialog
// appears and the error is logged.
ULERROR OM_aboutmodem(HULINFO ctx, HWND owner) {
  g_modem_ctx = ctx;
  HANDLE block = 0;
  void* p = nullptr;
  ULERROR rc = 0;
  {
    Quiet quiet(ctx);
    rc = UL_malloc(&block, kInfoBytes, &p);
    if (!rc) {
      char* info = static_cast<char*>(p);
      // In the block: AT+FCLASS=?, ATI, ATI1, ATI3, ATI4, ATI6.
      rc = CM_modeminfo(ctx, info, info + kReply, info + 2 * kReply, info + 3 * kReply, info + 5 * kReply,
                        info + 4 * kReply, kReply);
      const SHORT type = static_cast<SHORT>(VP_devtype);
      std::memcpy(info + 6 * kReply, &type, sizeof type);
    }
  }
  if (!rc) {
    g_info = static_cast<const char*>(p);
    INT_PTR r = 0;
    rc = LB_rundialog(ctx, owner, 571, WN_omaboutmodem, "OM_aboutmodem", &r);
    g_info = nullptr;
  }
  if (rc) UL_errmsg(ctx, "OM_aboutmodem", rc);
  // Reached on success and failure alike. The block is freed after the dialog has ended, since the
  // dialog reads from it, and its pointer is released before the handle.
  if (block) {
    UL_freepointer(block);
    UL_free(block);
  }
  return rc;
}
