// System Information: the owner's name, company, address, e-mail, fax and
// phone number. The name and the fax number wait in the settings record
// for the end of the program; the other five go to [GENERAL] at Save.
#include "lbdialog.h"

#include "kovux.h"
#include "kovvq.h"
#include "kovut.h"
#include "omsupport.h"

#include <cstdio>
#include <cstring>

namespace {

HULINFO g_genparm_ctx = 0;
constexpr int kUserName = 101, kFaxNumber = 106;

// The fields in their order: control, [GENERAL] key (0: the settings
// record), characters accepted.
struct Field {
  int id;
  INIKEYID key;
  int limit;
};
// The name and fax number stop at what the settings record keeps.
const Field kFields[] = {{kUserName, 0, 39}, {102, 4151, 60}, {103, 4155, 60}, {104, 4156, 60},
                         {105, 4152, 50},    {kFaxNumber, 0, 29}, {107, 4154, 20}};

// Every field is filled; a key missing from [GENERAL] leaves its field
// empty, and the first failure is the answer.
ULERROR genparm_fill(HWND d) {
  ULERROR first = 0;
  for (const Field& f : kFields) {
    SendDlgItemMessage(d, f.id, EM_LIMITTEXT, static_cast<WPARAM>(f.limit), 0);
    if (f.id == kUserName) {
      SetDlgItemText(d, f.id, OM_global.USERNAME);
    } else if (f.id == kFaxNumber) {
      SetDlgItemText(d, f.id, OM_global.FAXNUMBER);
    } else {
      char value[UL_INIVALUESIZE] = "";
      ULERROR rc = FQ_lowgetparmstring(g_genparm_ctx, 1, "GENERAL", f.key, value);
      if (rc) value[0] = 0;
      if (rc && !first) first = rc;
      char cut[64] = "";
      std::snprintf(cut, static_cast<size_t>(f.limit) + 1, "%s", value);
      SetDlgItemText(d, f.id, cut);
    }
  }
  return first;
}

// Save: a write error is shown and stops; the dialog stays open.
bool save(HWND d) {
  for (const Field& f : kFields) {
    char value[64] = "";
    LB_readtext(d, f.id, value, f.limit + 1);
    if (f.id == kUserName) {
      std::snprintf(OM_global.USERNAME, sizeof OM_global.USERNAME, "%s", value);
    } else if (f.id == kFaxNumber) {
      std::snprintf(OM_global.FAXNUMBER, sizeof OM_global.FAXNUMBER, "%s", value);
    } else if (ULERROR rc = FQ_lowwriteparmstring(g_genparm_ctx, 1, "GENERAL", f.key, value)) {
      UT_errdisplay(g_genparm_ctx, rc);
      return false;
    }
  }
  return true;
}

}  // namespace

INT_PTR WN_lvsetgenparm(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_genparm_ctx, d, msg, wp, 1009)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_genparm_ctx, d);
      if (ULERROR rc = genparm_fill(d)) UT_errdisplay(g_genparm_ctx, rc);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1:
          if (save(d)) EndDialog(d, 0);
          return TRUE;
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_setgenparm(HULINFO ctx, HWND owner) {
  g_genparm_ctx = ctx;
  char username[sizeof OM_global.USERNAME], faxnumber[sizeof OM_global.FAXNUMBER];
  std::memcpy(username, OM_global.USERNAME, sizeof username);
  std::memcpy(faxnumber, OM_global.FAXNUMBER, sizeof faxnumber);
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, 4818, WN_lvsetgenparm, "LV_setgenparm", &r)) return rc;
  if (r != 0) {
    std::memcpy(OM_global.USERNAME, username, sizeof username);
    std::memcpy(OM_global.FAXNUMBER, faxnumber, sizeof faxnumber);
  }
  return 0;
}
