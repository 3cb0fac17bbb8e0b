// The media's file questions: small wrappers around the list library's
// Open and Save dialog that fix the start folder, the filter and the kind of
// dialog.
#include "lvdialog.h"
#include "lvmedia.h"

#include "kovut.h"
#include "kovux.h"
#include "kovvq.h"
#include "omsupport.h"
#include "kovlang_ids.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr SHORT kFiledlgSave = 22;       // Save with the overwrite question, no extra template
constexpr SHORT kSaveVoice = 2;   // Save with the overwrite question
constexpr SHORT kOpen = 17;       // the folder must exist, no extra template

// owner: the window the question comes from (0: the main window's last
// active popup).
ULERROR ask(HULINFO ctx, HWND owner, const char* filter, const char* title, SHORT flags, char* file,
            const char* folder, SHORT* index) {
  char chosen[UL_PATHSIZE] = "";
  std::snprintf(chosen, sizeof chosen, "%s", file);
  ULERROR rc = UT_ofngetfileowned(ctx, owner, filter, title, flags, chosen, folder, index);
  if (rc) return rc;
  std::snprintf(file, VP_FILENAMELEN, "%s", chosen);
  return 0;
}

}  // namespace

ULERROR LV_scriptfolder(HULINFO ctx, char* folder) {
  char base[UL_PATHSIZE] = "", script[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  if (ULERROR rc = VQ_getscriptname(ctx, script, OM_global.SCRIPT)) return rc;
  std::string f = std::string(base) + script;
  while (!f.empty() && f.back() == '\\') f.pop_back();
  std::snprintf(folder, UL_PATHSIZE, "%s", f.c_str());
  return 0;
}

ULERROR LV_savefile(HULINFO ctx, HWND owner, char* file, const char* ext, const char* title, UINT filter,
                    SHORT* index) {
  bool asked = false;
  return LV_savefileasked(ctx, owner, file, ext, title, filter, index, &asked);
}

ULERROR LV_savefileasked(HULINFO ctx, HWND owner, char* file, const char* ext, const char* title, UINT filter,
                         SHORT* index, bool* asked) {
  *asked = false;
  std::string folder = file;
  const size_t slash = folder.rfind('\\');
  if (slash != std::string::npos) folder.erase(slash);
  char text[UL_PATHSIZE] = "";
  if (ULERROR rc = LV_loadstring(ctx, text, filter)) return rc;
  if (ULERROR rc = ask(ctx, owner, text, title, kFiledlgSave, file, folder.c_str(), index)) return rc;
  if (!std::strchr(file, '.')) std::strncat(file, ext, VP_FILENAMELEN - std::strlen(file) - 1);
  else *asked = LV_exists(file);  // the dialog's own question let it through
  return 0;
}

ULERROR LV_openvoicefile(HULINFO ctx, char* file, const char*, const char* title, SHORT* index) {
  *index = 1;
  char folder[UL_PATHSIZE] = "", text[UL_PATHSIZE] = "";
  if (ULERROR rc = LV_scriptfolder(ctx, folder)) return rc;
  if (ULERROR rc = LV_loadstring(ctx, text, IDS_VOXWAVFILTER)) return rc;
  return ask(ctx, 0, text, title, kSaveVoice, file, folder, index);
}

ULERROR LV_openfile(HULINFO ctx, HWND owner, char* file, const char*, const char* filter, const char* title,
                    SHORT* index) {
  UL_errdebugstring(ctx, "LV_openfile filtername=", filter);
  UL_errdebugstring(ctx, "newfilename=", file);
  char folder[UL_PATHSIZE] = "";
  if (!*file) {
    if (ULERROR rc = LV_scriptfolder(ctx, folder)) return rc;
    UL_errdebugstring(ctx, "scriptname=", folder);
  } else {
    std::snprintf(folder, sizeof folder, "%s", file);
    UL_errdebugstring(ctx, "dirname=", folder);
  }
  return ask(ctx, owner, filter, title, kOpen, file, folder, index);
}

ULERROR LV_openimagefile(HULINFO ctx, HWND owner, char* file, const char* title, SHORT* index) {
  *index = 1;
  UL_errdebugstring(ctx, "LV_openimagefile newfilename=", file);
  char folder[UL_PATHSIZE] = "", text[UL_PATHSIZE] = "";
  if (ULERROR rc = UL_getpathname(ctx, folder, ULPATH_DATA)) return rc;
  if (ULERROR rc = LV_loadstring(ctx, text, IDS_IMAGEFILTER)) return rc;
  UL_errdebugstring(ctx, " filtername=", text);
  return ask(ctx, owner, text, title, kOpen, file, folder, index);
}

// A file dialog's hook in the suite's look: the borders of its items 20-25,
// and no item 1024. Nothing installs it; it stays exported by its number.
KOV_EXPORT UINT_PTR LV_FileOpenHook(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_PAINT:
      UX_PaintRect(0, dialog, 20, 26);
      return 0;
    case WM_INITDIALOG:
      ShowWindow(GetDlgItem(dialog, 1024), SW_HIDE);
      return 1;
    default:
      return static_cast<UINT_PTR>(UX_ncmsgproc(dialog, message, wp, lp));
  }
}
KOV_ORDINAL(41, LV_FileOpenHook);
