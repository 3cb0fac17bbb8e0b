// Set Voice Parameters (response time, message lengths, mailbox wait,
// invalid inputs, bits per sample, call screening) and Set Fax Forward
// Parameters (password, area code, out-of-area prefix, digit counts).
#include "lbdialog.h"

#include "kovux.h"
#include "kovut.h"
#include "omsupport.h"
#include "vpdevice.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Two dialogs edit settings that live directly in OM_global. An entry point copies the current
// values, runs its dialog and puts the copy back if the result is not 0. OK checks the input
// before it stores anything, whereas button 3 writes defaults to OM_global at once and relies on
// that copy for a later cancel. Nothing here writes to an INI file; the changes are made in
// memory.
HULINFO g_voiceparm_ctx = 0;

enum : int { kTimeout = 102, kMaxRecord = 103, kLocalRecord = 106, kOperator = 109, kErrorLoop = 110,
             kBits = 112, kScreening = 113 };
enum : int { kVoiceparmPassword = 120, kSearch = 121, kVoiceparmAdd = 123, kMinDigits = 124, kMaxDigits = 125 };
constexpr ULERROR kNotPositive = 13105;  // "Input field must be greater than 0"
constexpr ULERROR kNotDigits = 48203, kBadPassword = 48212, kMinOverMax = 48214;

// Snapshot for undoing a cancelled dialog. LV_wndsetparm fills it by position, so its initializer
// must follow this order of fields.
struct VoiceCopy {
  SHORT CALLSCREENING, TIMEOUT, MAXRECORDTIME, LOCALRECORDTIMEOUT, MAXERRORLOOP, OPERATORTIMEOUT, BITSPERSAMPLE;
};
// Snapshot for the fax forward dialog. The arrays are copied as whole 10-byte blocks, so their
// sizes have to agree with those in OM_global.
struct ForwardCopy {
  LONG FAXBACKPASSWORD;
  char SEARCHPREFIX[10], ADDPREFIX[10];
  SHORT MINDIGITS, MAXDIGITS;
};

// The voice dialog has several templates that share one procedure, so optional controls are tested
// for before use.
bool has(HWND d, int id) { return GetDlgItem(d, id) != 0; }

// Shows the settings. The bits value is passed in rather than read from OM_global, which lets
// button 3 show the device default before it has been accepted.
void fill_voice(HWND d, SHORT bits) {
  const OMGLOBAL& g = OM_global;
  if (has(d, kScreening)) CheckDlgButton(d, kScreening, g.CALLSCREENING ? BST_CHECKED : BST_UNCHECKED);
  const struct { int id; SHORT value; } fields[] = {{kTimeout, g.TIMEOUT},           {kMaxRecord, g.MAXRECORDTIME},
                                                    {kLocalRecord, g.LOCALRECORDTIMEOUT}, {kOperator, g.OPERATORTIMEOUT},
                                                    {kErrorLoop, g.MAXERRORLOOP}};
  for (const auto& f : fields) {
    // Three characters keep what is typed at 999 or below, well within a SHORT.
    SendDlgItemMessage(d, f.id, EM_LIMITTEXT, 3, 0);
    SetDlgItemInt(d, f.id, static_cast<UINT>(f.value), TRUE);
  }
  if (!has(d, kBits)) return;
  SendDlgItemMessage(d, kBits, CB_RESETCONTENT, 0, 0);
  int select = 0;
  for (int i = 0; i < VP_devdata.nbits && i < 4; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", VP_devdata.bitschoice[i]);
    SendDlgItemMessage(d, kBits, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The list position equals the index in bitschoice, which accept_voice relies on. With choices
    // 2, 3, 4 and bits 4, position 2 is selected; without a match the first one is.
    if (VP_devdata.bitschoice[i] == bits) select = i;
  }
  SendDlgItemMessage(d, kBits, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

// A signed field; empty or unreadable is refused, as is a value below low.
bool read_signed(HWND d, int id, LONG low, SHORT* out) {
  char text[16] = "";
  GetDlgItemText(d, id, text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  while (end && *end == ' ') ++end;
  // end equal to text means that no digit was found. The upper bound of 32767 makes the cast to
  // SHORT lossless.
  if (text[0] == 0 || end == text || (end && *end != 0) || v < low || v > 32767) {
    UL_errdebugint(g_voiceparm_ctx, "error = ", kNotPositive);
    LB_refuseerror(g_voiceparm_ctx, d, kNotPositive, id);
    return false;
  }
  *out = static_cast<SHORT>(v);
  return true;
}

// OK: every value is checked first; a refusal stores nothing.
bool accept_voice(HWND d) {
  OMGLOBAL& g = OM_global;
  SHORT timeout = 0, maxrecord = 0, localrecord = 0, errorloop = 0, operatorwait = 0;
  if (!read_signed(d, kTimeout, 0, &timeout) || !read_signed(d, kMaxRecord, 1, &maxrecord) ||
      !read_signed(d, kLocalRecord, 1, &localrecord) || !read_signed(d, kErrorLoop, 0, &errorloop) ||
      !read_signed(d, kOperator, 0, &operatorwait))
    return false;
  // Stays 0 when the template has no bits list, so the device's first choice is the one stored
  // below.
  int chosen = 0;
  if (has(d, kBits) && (chosen = LB_chosen(d, kBits)) < 0) return false;
  // Templates without the box keep the setting as it is.
  if (has(d, kScreening)) g.CALLSCREENING = IsDlgButtonChecked(d, kScreening) ? 1 : 0;
  g.TIMEOUT = timeout;
  g.MAXRECORDTIME = maxrecord;
  g.LOCALRECORDTIMEOUT = localrecord;
  g.MAXERRORLOOP = errorloop;
  g.OPERATORTIMEOUT = operatorwait;
  // A device without choices keeps the present setting, since bitschoice then has no valid entry.
  if (VP_devdata.nbits > 0) g.BITSPERSAMPLE = VP_devdata.bitschoice[chosen];
  return true;
}

void fill_forward(HWND d) {
  const OMGLOBAL& g = OM_global;
  SendDlgItemMessage(d, kVoiceparmPassword, EM_LIMITTEXT, 4, 0);
  char text[8] = "";
  // 0 stands for no password and shows an empty field. Other values are brought into four digits:
  // 42 shows "0042", -1 shows "9999" and 10000 shows "0000".
  if (g.FAXBACKPASSWORD != 0)
    std::snprintf(text, sizeof text, "%04ld", static_cast<long>((g.FAXBACKPASSWORD + 10000) % 10000));
  SetDlgItemText(d, kVoiceparmPassword, text);
  SendDlgItemMessage(d, kSearch, EM_LIMITTEXT, 9, 0);
  SendDlgItemMessage(d, kVoiceparmAdd, EM_LIMITTEXT, 9, 0);
  SetDlgItemText(d, kSearch, g.SEARCHPREFIX);
  SetDlgItemText(d, kVoiceparmAdd, g.ADDPREFIX);
  SendDlgItemMessage(d, kMinDigits, EM_LIMITTEXT, 2, 0);
  SendDlgItemMessage(d, kMaxDigits, EM_LIMITTEXT, 2, 0);
  SetDlgItemInt(d, kMinDigits, static_cast<UINT>(g.MINDIGITS), TRUE);
  SetDlgItemInt(d, kMaxDigits, static_cast<UINT>(g.MAXDIGITS), TRUE);
}

// Digits only (blanks around them trimmed), at most max characters.
bool digits(HWND d, int id, const char* label, char* out, size_t max, bool empty_ok) {
  char text[32] = "";
  GetDlgItemText(d, id, text, sizeof text);
  char* s = text;
  while (*s == ' ') ++s;
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
  bool ok = n <= max && (n > 0 || empty_ok);
  // The cast is needed because isdigit is undefined for negative char values, which characters
  // above 127 can have.
  for (size_t i = 0; ok && i < n; ++i) ok = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
  if (!ok) {
    UL_errdebugstring(g_voiceparm_ctx, label, s);
    UL_errdebugint(g_voiceparm_ctx, "error = ", kNotDigits);
    LB_refuseerror(g_voiceparm_ctx, d, kNotDigits, id);
    return false;
  }
  std::snprintf(out, max + 1, "%s", s);
  return true;
}

// Works on local copies until the last check has passed, so a refusal leaves the settings as they
// were.
bool accept_forward(HWND d) {
  OMGLOBAL& g = OM_global;
  char password[16] = "", search[10] = "", add[10] = "", min[4] = "", max[4] = "";
  LB_readtext(d, kVoiceparmPassword, password, sizeof password);
  char* p = password;
  while (*p == ' ') ++p;
  size_t n = std::strlen(p);
  while (n > 0 && p[n - 1] == ' ') p[--n] = 0;
  LONG value = 0;
  // A result other than 0 refuses the password. For 4440 that message itself is shown, for other
  // results the general password error.
  if (UINT refused = LV_checkpassword(p, &value)) {
    UL_errdebugint(g_voiceparm_ctx, "error = ", kBadPassword);
    if (refused == 4440) LB_refuse(g_voiceparm_ctx, d, refused, kVoiceparmPassword);
    else LB_refuseerror(g_voiceparm_ctx, d, kBadPassword, kVoiceparmPassword);
    return false;
  }
  // The two prefixes may be empty; the digit counts may not. The checks stop at the first field
  // refused, so the user sees one message at a time.
  if (!digits(d, kSearch, "phone = ", search, 9, true) || !digits(d, kVoiceparmAdd, "add = ", add, 9, true) ||
      !digits(d, kMinDigits, "mindigit = ", min, 2, false) || !digits(d, kMaxDigits, "maxdigit = ", max, 2, false))
    return false;
  // Compared as numbers, because as text "9" would sort after "10". Two digits at most keep both
  // within 0 to 99.
  if (std::atoi(min) > std::atoi(max)) {
    UL_errdebugint(g_voiceparm_ctx, "error = ", kMinOverMax);
    LB_refuseerror(g_voiceparm_ctx, d, kMinOverMax, kMinDigits);
    return false;
  }
  g.FAXBACKPASSWORD = value;
  std::snprintf(g.SEARCHPREFIX, sizeof g.SEARCHPREFIX, "%s", search);
  std::snprintf(g.ADDPREFIX, sizeof g.ADDPREFIX, "%s", add);
  g.MINDIGITS = static_cast<SHORT>(std::atoi(min));
  g.MAXDIGITS = static_cast<SHORT>(std::atoi(max));
  return true;
}

}  // namespace

INT_PTR WN_lvsetparm(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_voiceparm_ctx, d, msg, wp, 1049)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_voiceparm_ctx, d);
      fill_voice(d, OM_global.BITSPERSAMPLE);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kScreening:
          // Flips the check mark by hand, as a plain checkbox needs; an auto checkbox would be
          // flipped twice.
          CheckDlgButton(d, kScreening, IsDlgButtonChecked(d, kScreening) ? BST_UNCHECKED : BST_CHECKED);
          return TRUE;
        case 1:
          if (accept_voice(d)) EndDialog(d, 0);
          return TRUE;
        // Puts the defaults in OM_global at once and shows them. BITSPERSAMPLE is not touched: its
        // default appears in the list and is stored when OK is pressed.
        case 3: {
          OMGLOBAL& g = OM_global;
          g.CALLSCREENING = 1;
          g.TIMEOUT = 10;
          g.MAXRECORDTIME = 60;
          g.LOCALRECORDTIMEOUT = 60;
          g.MAXERRORLOOP = 3;
          g.OPERATORTIMEOUT = 30;
          fill_voice(d, VP_devdata.defbits);
          return TRUE;
        }
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

ULERROR LV_wndsetparm(HULINFO ctx, HWND owner) {
  g_voiceparm_ctx = ctx;
  const OMGLOBAL& g = OM_global;
  const VoiceCopy before{g.CALLSCREENING, g.TIMEOUT, g.MAXRECORDTIME, g.LOCALRECORDTIMEOUT,
                         g.MAXERRORLOOP, g.OPERATORTIMEOUT, g.BITSPERSAMPLE};
  // The template depends on the device: fewer than two bit choices give 4872; with two or more it
  // is 4806 if call screening is supported, otherwise 4873.
  const UINT id = VP_devdata.nbits < 2 ? 4872 : (g.CALLSCREENINGSUPPORT ? 4806 : 4873);
  INT_PTR r = 0;
  if (ULERROR rc = LB_rundialog(ctx, owner, id, WN_lvsetparm, "LV_wndsetparm", &r)) return rc;
  // Undoes the defaults button when the dialog was not closed with OK.
  if (r != 0) {
    OMGLOBAL& w = OM_global;
    w.CALLSCREENING = before.CALLSCREENING;
    w.TIMEOUT = before.TIMEOUT;
    w.MAXRECORDTIME = before.MAXRECORDTIME;
    w.LOCALRECORDTIMEOUT = before.LOCALRECORDTIMEOUT;
    w.MAXERRORLOOP = before.MAXERRORLOOP;
    w.OPERATORTIMEOUT = before.OPERATORTIMEOUT;
    w.BITSPERSAMPLE = before.BITSPERSAMPLE;
  }
  return 0;
}

INT_PTR WN_lvsetfaxforward(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (LB_common(g_voiceparm_ctx, d, msg, wp, 1050)) return TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      LV_centerdialog(g_voiceparm_ctx, d);
      fill_forward(d);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 1:
          if (accept_forward(d)) EndDialog(d, 0);
          return TRUE;
        // As in the voice dialog, the defaults take effect in OM_global right away and are undone
        // by the entry point on a cancel.
        case 3: {
          OMGLOBAL& g = OM_global;
          g.FAXBACKPASSWORD = 0;
          g.SEARCHPREFIX[0] = 0;
          g.ADDPREFIX[0] = 0;
          g.MINDIGITS = 1;
          g.MAXDIGITS = 10;
          fill_forward(d);
          return TRUE;
        }
        default: break;
      }
      break;
    default: break;
  }
  return UX_ncmsgproc(d, msg, wp, lp);
}

// Saves the settings, runs the dialog and restores them unless it ended with 0, the result of an
// accepted OK.
ULERROR LV_wndsetfaxforward(HULINFO ctx, HWND owner) {
  g_voiceparm_ctx = ctx;
  ForwardCopy before{};
  const OMGLOBAL& g = OM_global;
  before.FAXBACKPASSWORD = g.FAXBACKPASSWORD;
  std::memcpy(before.SEARCHPREFIX, g.SEARCHPREFIX, sizeof before.SEARCHPREFIX);
  std::memcpy(before.ADDPREFIX, g.ADDPREFIX, sizeof before.ADDPREFIX);
  before.MINDIGITS = g.MINDIGITS;
  before.MAXDIGITS = g.MAXDIGITS;
  const INT_PTR r = DialogBoxParamA(OM_global.langinst, MAKEINTRESOURCEA(4839), owner, WN_lvsetfaxforward, 0);
  // DialogBoxParam gives -1 when the dialog could not be created. No control has been used then,
  // so there is nothing to restore.
  if (r == -1) return LBERR_NODIALOG;
  if (r != 0) {
    OMGLOBAL& w = OM_global;
    w.FAXBACKPASSWORD = before.FAXBACKPASSWORD;
    std::memcpy(w.SEARCHPREFIX, before.SEARCHPREFIX, sizeof before.SEARCHPREFIX);
    std::memcpy(w.ADDPREFIX, before.ADDPREFIX, sizeof before.ADDPREFIX);
    w.MINDIGITS = before.MINDIGITS;
    w.MAXDIGITS = before.MAXDIGITS;
  }
  return 0;
}
