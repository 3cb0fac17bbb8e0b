// The file dialogs of the phone book: choosing the phone book file, the
// phone list to import, the name to export to, and a distribution list for
// the recipients; and removing one recipient from a list box and its list.
#include "pd_dialog.h"

#include <cstring>
#include <string>

namespace {

constexpr WORD kBookFilter = 2221, kBookTitle = 2222, kImportTitle = 2016, kExportTitle = 2017,
               kCsvFilter = 2105, kLstFilter = 2107, kListTitle = 2098;
// UT_ofngetfile: 1 the typed path must exist, 2 the save dialog, 0x10 no preview pane.
constexpr SHORT kMustExist = 1 | 0x10, kSave = 2, kNoCheck = 0x10;

std::string text_of(HULINFO ctx, WORD id) {
  char t[256] = "";
  UL_loadmessage(ctx, t, "KOVLANG.DLL", id);
  return t;
}

ULERROR ask(HULINFO ctx, const std::string& filter, WORD title, SHORT flags, bool datadir, char* file) {
  char dir[UL_PATHSIZE] = "";
  if (datadir) UL_getpathname(ctx, dir, ULPATH_DATA);
  file[0] = '\0';
  SHORT format = 0;
  return UT_ofngetfile(ctx, filter.c_str(), text_of(ctx, title).c_str(), flags, file, dir[0] ? dir : nullptr, &format);
}

}  // namespace

ULERROR PD_choosephonebook(HULINFO ctx, SHORT mode) {
  char file[UL_PATHSIZE];
  ULERROR rc = ask(ctx, text_of(ctx, kBookFilter), kBookTitle, mode == 0 ? kNoCheck : kMustExist, true, file);
  if (rc != 0) return rc;
  PD_epilog(ctx);  // the book in use is closed before another is named
  return PD_setphonebookpath(ctx, file);
}

ULERROR PD_askimportfile(HULINFO ctx) {
  char file[UL_PATHSIZE];
  ULERROR rc = ask(ctx, text_of(ctx, kCsvFilter) + text_of(ctx, kLstFilter), kImportTitle, kMustExist, true, file);
  return rc != 0 ? rc : PD_importfile(ctx, file);
}

ULERROR PD_askexportfile(HULINFO ctx) {
  for (;;) {
    char file[UL_PATHSIZE];
    if (ask(ctx, text_of(ctx, kLstFilter), kExportTitle, kSave, false, file) != 0) return 0;
    std::string lst = PD_withextension(file, ".LST");
    ULERROR rc = PD_exportfile(ctx, lst.c_str());
    if (rc == 0) return 0;
    UL_errdisplay(ctx, rc);
  }
}

ULERROR PD_getfromcsv(HULINFO ctx, UTLIST* list) {
  UT_clearlist(ctx, list);
  std::string title = text_of(ctx, kListTitle), filter = text_of(ctx, kCsvFilter);
  char file[UL_PATHSIZE] = ".";
  SHORT format = 0;
  ULERROR rc = UT_dosname(ctx, file, filter.c_str(), title.c_str(), 1, &format);
  if (rc != 0) return rc;
  SHORT count = 0;
  return PD_readcsv(ctx, list, file, 0, &count);
}

ULERROR PD_removelistline(HULINFO ctx, HWND dlg, int id, UTLIST* list) {
  LRESULT i = PD_send(dlg, id, LB_GETCURSEL);
  if (i < 0) return 0;
  PD_send(dlg, id, LB_DELETESTRING, static_cast<WPARAM>(i));
  return UT_delitem(ctx, list, static_cast<SHORT>(i + 1));
}
