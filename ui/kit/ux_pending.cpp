// KOVUX entries whose bodies are not built yet: each answers "not built"
// (13998) or an empty result, never success.
#include "kovux.h"

// Gives the entries below a fixed constant answer, whatever they are called with. The parameters
// are unnamed, so no body can read an argument, write through a pointer or touch shared state, and
// calls may come in any order or from any thread. Entries returning ULERROR answer ULERR_NOTBUILT;
// those returning a handle, a count or a flag have no room for that code and answer zero or FALSE.
// Callers must therefore test the result before using an output argument, which still holds what
// it held before the call.
KOV_EXPORT ULERROR UX_realloc(HANDLE*, DWORD, DWORD) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_errdebug(const char*, const char*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_open(HWND) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_close(void) { return ULERR_NOTBUILT; }
KOV_EXPORT WORD UX_getwindowversion(void) { return 0; }
KOV_EXPORT ULERROR UX_centerwindow(HULINFO, HWND) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_convertrect(HWND, RECT*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_setstatustext(HULINFO, const char*, char*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_paintrectbkgnd(HWND, HDC, HBRUSH, const RECT*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawbackgnd(HWND, HDC, HBRUSH) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_getparentbkgnd(HWND, HDC, const RECT*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawhiliterect(HWND, HDC, const RECT*, SHORT, HPEN, HPEN) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawborder(HWND, HDC, const RECT*, SHORT, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawdlgframe(HWND, HDC, const RECT*, SHORT, COLORREF, COLORREF) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawwindowborder(HWND) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_PaintingRect(HWND, HDC, SHORT, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_PaintRect(HULINFO, HWND, SHORT, SHORT) { return ULERR_NOTBUILT; }
// Zero is a null brush handle, so a dialog procedure that passes it on as its answer to a colour
// message gets the default colours.
KOV_EXPORT HBRUSH UX_setdlgcolor(HULINFO, HWND, UINT, HDC, HWND) { return 0; }
KOV_EXPORT ULERROR UX_drawmeter(HULINFO, HWND, SHORT, SHORT, const char*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_setLEDdigit(HWND, SHORT, SHORT, LONG) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_fitstring(HULINFO, HDC, char*, SHORT) { return ULERR_NOTBUILT; }
// The SHORT behind the last pointer is not set, so a caller that skips the error check would act
// on a stale answer.
KOV_EXPORT ULERROR UX_messagebox(HULINFO, HWND, const char*, UINT, SHORT*) { return ULERR_NOTBUILT; }
// No font is created and the HFONT is not written: after this error there is nothing to select or
// delete.
KOV_EXPORT ULERROR UX_createfont(HULINFO, const char*, SHORT, SHORT, SHORT, SHORT, HFONT*) { return ULERR_NOTBUILT; }
KOV_EXPORT SHORT UX_checkfont(HULINFO, char*, SHORT) { return 0; }
// As a font enumeration callback, zero tells GDI to stop, so the enumeration ends at the first
// font it reports.
KOV_EXPORT int UX_efcallback(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM) { return 0; }
KOV_EXPORT SHORT UX_getfontfamilyname(HULINFO, const char*, char*) { return 0; }
KOV_EXPORT int UX_efgetname(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM) { return 0; }
KOV_EXPORT ULERROR UX_drawbitmap(HDC, int, int, int, int, HBITMAP, HBITMAP, HBITMAP) { return ULERR_NOTBUILT; }
// The null handle is the only sign of failure here, and the DWORD keeps its old value.
KOV_EXPORT HANDLE UX_paintmembmp(HULINFO, HWND, HDC, HBITMAP, HBITMAP, HBRUSH, DWORD*) { return 0; }
KOV_EXPORT ULERROR UX_repaintbmp(HULINFO, HDC, int, int, int, int, int, int, int, int, HANDLE, DWORD) { return ULERR_NOTBUILT; }
// The plain zero means a comparison with ULERR_NOTBUILT does not catch this call.
KOV_EXPORT SHORT UX_paintbkgnd(HWND, HDC, const char*, int, int, int, int, BOOL) { return 0; }
KOV_EXPORT SHORT UX_paintbmp(HWND, const char*, BOOL) { return 0; }
// Neither the handle nor the DWORD is filled in, so there is no memory for the caller to free.
KOV_EXPORT ULERROR UX_readDIB(HULINFO, LONG, const char*, HANDLE*, DWORD*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawDIB(HWND, HDC, HANDLE, DWORD, int, int, int, int) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawbutton(UXBUTTON*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_setbuttondata(UXBUTTON*, BOOL, RECT*, int*, int*, UINT*, BOOL*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_drawgraystring(HDC, const char*, RECT*, UINT, COLORREF, COLORREF) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_draw3Dbutn(HWND, HDC, int, int, int, int, SHORT, HPEN, HPEN, SHORT) { return ULERR_NOTBUILT; }
// The buffer is not even terminated, so it must not be read as a path after the error.
KOV_EXPORT ULERROR UX_getlocaltempfile(HULINFO, char*, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_cleanuplocaltempfile(HULINFO) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_makefilename(HULINFO, char*, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_aligndlgwindow(HULINFO, HWND, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_dlgopen(HULINFO, HWND, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_dlgclose(HULINFO, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_sizeparent(HULINFO, HWND, RECT*, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_restoreparent(HULINFO, const RECT*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_folddlg(HULINFO, HWND, SHORT, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_setcolorcaption(HULINFO, HWND, SHORT, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT LRESULT UX_ncmsgproc(HWND, UINT, WPARAM, LPARAM) { return 0; }
// The text buffer stays as it was; a caller wanting a default can place it there beforehand.
KOV_EXPORT ULERROR UX_readpref(HULINFO, UINT, char*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_writepref(HULINFO, UINT, const char*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_checkpref(HULINFO, SHORT*) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_createpref(HULINFO) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_savequestion(HULINFO, HWND) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_openkeyabort(HULINFO, const char*, const char*, HWND) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_keyabort(HULINFO, SHORT) { return ULERR_NOTBUILT; }
KOV_EXPORT ULERROR UX_updatemessage(HULINFO, SHORT, const void*, SHORT) { return ULERR_NOTBUILT; }
// FALSE from a dialog procedure means the message was not handled, so the dialog manager carries
// out its default action for each one.
KOV_EXPORT INT_PTR WN_uxabortdlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
KOV_EXPORT BOOL WN_uxkeytest(void) { return FALSE; }
