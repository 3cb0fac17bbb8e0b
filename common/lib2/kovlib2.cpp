// KOVLIB2: the document folder of one program (a list of documents and the
// current one) and its busy state.
#include "kovlib2.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Folder {
  std::vector<std::string> docs;
  int current = -1;
  SHORT busy = 0;
};

Folder& folder() {
  static Folder f;
  return f;
}

ULERROR show(int index) {
  Folder& f = folder();
  if (f.docs.empty()) return 0;
  if (index < 0) index = 0;
  if (index >= static_cast<int>(f.docs.size())) index = static_cast<int>(f.docs.size()) - 1;
  f.current = index;
  return 0;
}

// Entry points of KOVFD, found by name (KOVFD sits above this library).
struct FdLinks {
  ULERROR (*prdoc)(HULINFO, const char*, SHORT, SHORT, SHORT, HWND) = nullptr;
};

const FdLinks& fd() {
  static const FdLinks found = [] {
    FdLinks l;
    if (HMODULE lib = LoadLibrary("KOVFD.DLL"))
      l.prdoc = reinterpret_cast<decltype(l.prdoc)>(reinterpret_cast<void*>(GetProcAddress(lib, "FD_prdoc")));
    return l;
  }();
  return found;
}

}  // namespace

KOV_EXPORT ULERROR L2_emptyfolder(HULINFO) {
  folder().docs.clear();
  folder().current = -1;
  return 0;
}
KOV_EXPORT ULERROR L2_showfirst(HULINFO) { return show(0); }
KOV_EXPORT ULERROR L2_showlast(HULINFO) { return show(static_cast<int>(folder().docs.size()) - 1); }
KOV_EXPORT ULERROR L2_shownext(HULINFO) { return show(folder().current + 1); }
KOV_EXPORT ULERROR L2_showprevious(HULINFO) { return show(folder().current - 1); }

KOV_EXPORT ULERROR L2_addfile(HULINFO ctx, const char* file, SHORT mode, SHORT) {
  if (!file || !*file) return ULERR_OPTION;
  SHORT exists = 0;
  UL_checkfileexist(file, &exists);
  if (!exists) {
    UL_errsavemsg(ctx, ULERR_OPENREAD, file);
    return ULERR_OPENREAD;
  }
  Folder& f = folder();
  if (f.docs.size() >= L2_MAXDOCS) return ULERR_OPTION;
  f.docs.emplace_back(file);
  if (mode == 1 || f.current < 0) f.current = static_cast<int>(f.docs.size()) - 1;
  return 0;
}

// The folder keeps no viewer, so nothing follows an addition and nothing is
// prepared before a document is shown or scanned.
KOV_EXPORT ULERROR L2_afteradd(HULINFO) { return 0; }
KOV_EXPORT ULERROR L2_beforeshow(HULINFO) { return 0; }

KOV_EXPORT ULERROR L2_scan(HULINFO ctx, const char*, SHORT* status) {
  if (status) *status = 0;
  UL_errdebug(ctx, "scan: no scanner");
  return L2ERR_NODEVICE;
}

KOV_EXPORT ULERROR L2_print(HULINFO ctx, SHORT, SHORT, SHORT) {
  if (folder().docs.empty()) return 0;
  UL_errdebug(ctx, "folder print: no printer");
  return L2ERR_NODEVICE;
}

KOV_EXPORT ULERROR L2_showfax(HULINFO ctx, const char* file, SHORT) {
  return L2_addfile(ctx, file, 1, 0);
}

// The number of documents in the folder, which the main program and the
// fax desk's dialogs read.
KOV_EXPORT ULERROR L2_getvalue(HULINFO, SHORT* value) {
  *value = static_cast<SHORT>(folder().docs.size());
  return 0;
}

KOV_EXPORT ULERROR L2_busytest(HULINFO, SHORT, SHORT* busy) {
  *busy = folder().busy;
  return 0;
}

KOV_EXPORT ULERROR L2_setbusy(HULINFO, SHORT, SHORT on) {
  folder().busy = on ? 1 : 0;
  return 0;
}

// Zero: the main program destroys its window itself, so L2_close is never
// asked to.
KOV_EXPORT ULERROR L2_closequery(HULINFO) { return 0; }
KOV_EXPORT ULERROR L2_close(HULINFO) { return 0; }
// The folder viewer is not built: there is no window (0).
KOV_EXPORT HWND L2_viewerwindow(HULINFO) { return 0; }
// The folder holds no services to start or stop and no title to follow.
KOV_EXPORT ULERROR L2_start(HULINFO) { return 0; }
KOV_EXPORT ULERROR L2_shutdown(void) { return 0; }
KOV_EXPORT ULERROR L2_titlechanged(HULINFO) { return 0; }

KOV_EXPORT ULERROR L2_getstate(HULINFO, SHORT* value) {
  *value = 1;
  return 0;
}

KOV_EXPORT ULERROR L2_menuflag(HULINFO, SHORT, SHORT, SHORT* flag) {
  *flag = folder().docs.empty() ? 0 : 1;
  return 0;
}

// No setting of the folder depends on the file before a fax or on the
// program's settings, and with no viewer the main window's commands (folder
// changed, a shown document gone) have nothing to refresh.
KOV_EXPORT ULERROR L2_beforefax(HULINFO, const char*) { return 0; }
KOV_EXPORT ULERROR L2_settingschanged(LONG) { return 0; }
KOV_EXPORT ULERROR L2_maincommand(HULINFO) { return 0; }
// The attachment list reads the folder as it stands: nothing to take or free.
KOV_EXPORT ULERROR L2_listbegin(HULINFO) { return 0; }

KOV_EXPORT ULERROR L2_listdocument(HULINFO, SHORT, SHORT index, char* file, SHORT* more) {
  Folder& f = folder();
  if (file) file[0] = 0;
  *more = 0;
  if (index < 0 || index >= static_cast<SHORT>(f.docs.size())) return 0;
  if (file) std::snprintf(file, 81, "%s", f.docs[static_cast<size_t>(index)].c_str());
  *more = 1;
  return 0;
}

KOV_EXPORT ULERROR L2_listend(HULINFO) { return 0; }
// The fax desk's cover page, queue, phone book and reset steps come with the
// fax desk, which is not built.
KOV_EXPORT ULERROR L2_faxdeskstep(HULINFO ctx, LONG, LONG, void*) {
  UL_errdebug(ctx, "fax desk step: not built");
  return ULERR_NOTBUILT;
}

KOV_EXPORT ULERROR L2_printfax(HULINFO ctx, const char* first, SHORT pages, SHORT) {
  if (!first || !*first || pages < 1) return ULERR_OPTION;
  if (!fd().prdoc) {
    UL_errdebug(ctx, "print fax: KOVFD not found");
    return ULERR_NOTBUILT;
  }
  return fd().prdoc(ctx, first, pages, 1, 0, 0);
}

KOV_EXPORT SHORT L2_documentcount(HULINFO) { return static_cast<SHORT>(folder().docs.size()); }

KOV_EXPORT SHORT L2_currentdocument(HULINFO, char* file) {
  Folder& f = folder();
  if (file) file[0] = 0;
  if (f.current < 0) return -1;
  if (file) std::snprintf(file, 81, "%s", f.docs[static_cast<size_t>(f.current)].c_str());
  return static_cast<SHORT>(f.current);
}

KOV_ORDINAL(2, L2_getstate);
KOV_ORDINAL(3, L2_emptyfolder);
KOV_ORDINAL(5, L2_settingschanged);
KOV_ORDINAL(6, L2_showfirst);
KOV_ORDINAL(8, L2_menuflag);
KOV_ORDINAL(10, L2_shutdown);
KOV_ORDINAL(12, L2_showfax);
KOV_ORDINAL(14, L2_afteradd);
KOV_ORDINAL(16, L2_showlast);
KOV_ORDINAL(23, L2_getvalue);
KOV_ORDINAL(24, L2_beforefax);
KOV_ORDINAL(30, L2_listbegin);
KOV_ORDINAL(31, L2_listend);
KOV_ORDINAL(38, L2_shownext);
KOV_ORDINAL(40, L2_start);
KOV_ORDINAL(41, L2_showprevious);
KOV_ORDINAL(42, L2_print);
KOV_ORDINAL(47, L2_listdocument);
KOV_ORDINAL(48, L2_busytest);
KOV_ORDINAL(49, L2_beforeshow);
KOV_ORDINAL(53, L2_titlechanged);
KOV_ORDINAL(55, L2_setbusy);
KOV_ORDINAL(60, L2_addfile);
KOV_ORDINAL(68, L2_scan);
KOV_ORDINAL(78, L2_viewerwindow);
KOV_ORDINAL(85, L2_closequery);
KOV_ORDINAL(86, L2_close);
KOV_ORDINAL(7, L2_faxdeskstep);
KOV_ORDINAL(19, L2_faxdeskstep);
KOV_ORDINAL(29, L2_faxdeskstep);
KOV_ORDINAL(43, L2_faxdeskstep);
KOV_ORDINAL(44, L2_printfax);
KOV_ORDINAL(50, L2_faxdeskstep);
KOV_ORDINAL(83, L2_faxdeskstep);
KOV_ORDINAL(15, L2_maincommand);
KOV_ORDINAL(57, L2_maincommand);
KOV_ORDINAL(75, L2_maincommand);
KOV_ORDINAL(79, L2_maincommand);
