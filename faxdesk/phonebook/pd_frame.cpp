// The least of the fax desk library's frame: the process-wide state that
// PD_open builds and PD_close releases (the settings record the dial string
// reads, the phone book state and the node cache), and the [FAX OPERATION]
// keys of the program INI, named by KOVLANG strings.
#include "pd_book.h"

#include <cstring>

namespace {

// A key whose value reads back as this default is absent.
const char kAbsent[] = "@#$%";

PDSETTINGS g_settings;

ULERROR key_and_file(HULINFO ctx, WORD keyid, char* key, char* file) {
  ULERROR rc = UL_loadmessage(ctx, key, "KOVLANG.DLL", keyid);
  if (rc != 0) return rc;
  return UL_getpathname(ctx, file, ULPATH_INI);
}

}  // namespace

PDSETTINGS* PD_settings() { return &g_settings; }

KOV_EXPORT ULERROR PD_open(HULINFO ctx) {
  // The settings file and the other parts of the library are not built
  // yet: the settings record starts empty (no calling card, no prefix).
  return 0;
}

KOV_EXPORT ULERROR PD_close(HULINFO ctx) {
  PD_bookfree(ctx);
  PD_pbcachefree(ctx);
  return 0;
}

ULERROR PD_getoperationparm(HULINFO ctx, const char* section, WORD keyid, char* value) {
  char key[80], file[UL_PATHSIZE];
  value[0] = '\0';
  ULERROR rc = key_and_file(ctx, keyid, key, file);
  if (rc != 0) return rc;
  GetPrivateProfileString(section, key, kAbsent, value, UL_INIVALUESIZE, file);
  if (std::strcmp(value, kAbsent) == 0) {
    value[0] = '\0';
    return 1;
  }
  return 0;
}

ULERROR PD_saveoperationparm(HULINFO ctx, const char* section, WORD keyid, const char* value) {
  char key[80], file[UL_PATHSIZE];
  ULERROR rc = key_and_file(ctx, keyid, key, file);
  if (rc != 0) return rc;
  return WritePrivateProfileString(section, key, value, file) ? 0 : PDERR_INIWRITE;
}
