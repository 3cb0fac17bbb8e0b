// KOVFD: which folder, print and display commands the host's menus offer,
// and two small text tests.
#include "fd_internal.h"

#include <cctype>

using namespace fd;

namespace {

// Works from the shared current-document block, not the list, so the answer doesn't depend on
// which process built the list.
ULERROR folder_menu(HULINFO ctx, SHORT item, SHORT* enabled) {
  FDCURRENT c;
  read_current(&c);
  bool some = c.count > 0;
  switch (item) {
    case 631: case 633: case 634: case 635: case 640: *enabled = some; return 0;
    case 632: *enabled = 1; return 0;
    case 636: case 641: *enabled = some && printer_active(ctx); return 0;
    case 646: *enabled = some && c.kind == FD_KIND_FAX; return 0;
    default: return ULERR_OPTION;
  }
}

}  // namespace

KOV_EXPORT ULERROR FD_checkmenu(HULINFO ctx, SHORT group, SHORT item, SHORT* enabled) {
  if (!enabled) return ULERR_OPTION;
  *enabled = 0;
  switch (group) {
    // This group depends on the display, so the viewer window comes from its handle slot and the
    // decision passes to FD_dpcheckmenu.
    case 500: {
      DWORD viewer = 0;
      UL_gethandle(ctx, &viewer, ULSLOT_DLGPARENT);
      return FD_dpcheckmenu(ctx, item, enabled, static_cast<HWND>(viewer));
    }
    case 630: return folder_menu(ctx, item, enabled);
    case 650:
      if (item == 651 || item == 657) *enabled = printer_active(ctx);
      return 0;
    default: return ULERR_OPTION;
  }
}

KOV_EXPORT ULERROR FD_dpcheckmenu(HULINFO ctx, SHORT item, SHORT* enabled, HWND viewer) {
  if (!enabled) return ULERR_OPTION;
  if (!share()) {
    UL_errdebug(ctx, "getinfo-fnbuffer");
    UL_errmsg(ctx, "FD_dpcheckmenu", ULERR_SYSTEM);
    return ULERR_SYSTEM;
  }
  FDCURRENT c;
  read_current(&c);
  bool fax = c.count > 0 && c.kind == FD_KIND_FAX;
  switch (item) {
    // Going forward needs a later entry: with 3 entries, position 2 enables these items and
    // position 3 does not.
    case 503: case 508: *enabled = c.count >= 2 && c.position < c.count; break;
    case 504: case 507: *enabled = c.count >= 2 && c.position > 1; break;
    case 509: *enabled = c.count >= 2; break;
    // The four items map to display modes 1 to 4 (514 - 513 = 1, 517 - 513 = 4), and only the one
    // matching the viewer's present mode is enabled.
    case 514: case 515: case 516: case 517: *enabled = fax && display_mode(viewer) == item - 513; break;
    case 518: *enabled = fax; break;
    default: *enabled = c.count > 0; break;
  }
  return 0;
}

KOV_EXPORT ULERROR FD_toupper(char* text) {
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return 0;
}

KOV_EXPORT SHORT FD_isnumeric(HULINFO, const char* text) {
  // Null or empty text passes as numeric, so a caller that needs digits must test for emptiness
  // first, as FD_savefiles does.
  for (const char* p = text; p && *p; ++p)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}
