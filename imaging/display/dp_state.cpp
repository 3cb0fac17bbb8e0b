// The display state of a window (DPINFO in window extra byte 4), the display
// preferences (DPPREF in KOVUL slot 6, the mode kept in the program INI
// file), the painting switch, parameters and the nested busy cursor.
#include <cstdio>
#include <cstring>

#include "kovlib1.h"
#include "kovux.h"
#include "win32.h"

namespace {

// Creates, locks and frees the display record attached to a window, keeps the preferences, and
// counts nested busy cursor requests. DP_open allocates both blocks, puts their handles in the
// window and the context, and fills them; DP_close writes the preferences back if asked and
// releases everything. Code in between reaches the record through Locked or DP_getdpinfo, and each
// successful get needs one DP_unlockdpinfo. The cursor nesting, saved focus, scroll flag and trace
// level are shared by all windows.
constexpr int kExtraDpinfo = 4;
constexpr SHORT kPrefSlot = 6;

struct Module {
  int hourglass = 0;        // nesting of DP_showhourglass
  HWND focus = 0;           // window that had the focus when the cursor went busy
  // Needed beside focus because GetFocus may return 0, which would otherwise look like nothing
  // saved.
  bool focus_kept = false;
  SHORT scrollflag = 1;     // scroll-action flag
  int tracelevel = 0;       // detail-trace level
};
Module g;

void trace(HULINFO ctx, const char* label, long value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%ld", label, value);
  UL_errdebug(ctx, buf);
}

// The INI key of the display mode: KOVLANG text 2510.
ULERROR pref_key(HULINFO ctx, char* key) {
  // Falls back to a built-in key when the text is missing or empty. Reading and writing both come
  // through here, so they agree on the key.
  if (UL_loadmessage(ctx, key, "KOVLANG.DLL", 2510) != 0 || !key[0]) std::strcpy(key, "DISPLAY MODE");
  return 0;
}

// Text font and its measures, and the screen's aspect values.
void make_font(DPINFO* dp, HWND window) {
  LOGFONTA lf{};
  GetObjectA(GetStockObject(SYSTEM_FIXED_FONT), sizeof lf, &lf);
  // A font of the display's own, made from the stock font's description, so that DP_close can
  // delete it.
  HFONT font = CreateFontIndirectA(&lf);
  dp->textfont = font;
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The old font must be back in the device context before the context is released.
  SelectObject(dc, old);
  // The fallbacks keep the cell size above zero for the code that divides and multiplies by it.
  dp->charheight = static_cast<SHORT>(tm.tmHeight > 0 ? tm.tmHeight : 16);
  dp->charwidth = static_cast<SHORT>(tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8);
  dp->aspectx = static_cast<SHORT>(GetDeviceCaps(dc, ASPECTX));
  dp->aspecty = static_cast<SHORT>(GetDeviceCaps(dc, ASPECTY));
  if (dp->aspectx < 1) dp->aspectx = 1;
  if (dp->aspecty < 1) dp->aspecty = 1;
  ReleaseDC(window, dc);
}

// Frees what a failed DP_open made.
void undo_open(HULINFO ctx, HWND window, HANDLE dph, HANDLE prefh) {
  // Callers give up their pointers to both blocks before this frees them.
  if (prefh) {
    UL_free(prefh);
    UL_sethandle(ctx, 0, kPrefSlot);
  }
  if (dph) UL_free(dph);
  // DP_open returns at once when these bytes are not 0, so clearing them is what lets a later open
  // start afresh.
  SetWindowLongA(window, kExtraDpinfo, 0);
}

}  // namespace

namespace kovlib1::display {

Locked::Locked(HWND w) : window(w) { rc = DP_getdpinfo(w, &dp, nullptr); }
Locked::~Locked() {
  // Unlocks only what was locked. The handle is read from the window again, so it must not be
  // replaced while a Locked exists.
  if (dp) DP_unlockdpinfo(window);
}
int trace_level() { return g.tracelevel; }
void set_scrollflag(SHORT value) { g.scrollflag = value; }

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_setdpinfo(HWND window, HANDLE handle) {
  SetWindowLongA(window, kExtraDpinfo, static_cast<LONG>(handle));
  return 0;
}

// On success the block stays locked, even when info is null, until DP_unlockdpinfo. On failure the
// outputs that were passed are cleared.
KOV_EXPORT ULERROR DP_getdpinfo(HWND window, DPINFO** info, HANDLE* handle) {
  HANDLE h = window ? static_cast<HANDLE>(GetWindowLongA(window, kExtraDpinfo)) : 0;
  void* p = nullptr;
  if (!h || UL_getpointer(h, &p) != 0 || !p) {
    if (info) *info = nullptr;
    if (handle) *handle = 0;
    return ULERR_SYSTEM;
  }
  if (info) *info = static_cast<DPINFO*>(p);
  if (handle) *handle = h;
  return 0;
}

KOV_EXPORT ULERROR DP_unlockdpinfo(HWND window) {
  HANDLE h = window ? static_cast<HANDLE>(GetWindowLongA(window, kExtraDpinfo)) : 0;
  if (h) UL_freepointer(h);
  return 0;
}

KOV_EXPORT ULERROR DP_readpref(HULINFO ctx, DPPREF* pref) {
  // Only displaymode comes from the INI file. The scale values stay 0 here, and DP_open raises
  // them to 1.
  std::memset(pref, 0, sizeof *pref);
  char ini[UL_PATHSIZE] = {}, key[80] = {};
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (rc) return rc;
  pref_key(ctx, key);
  pref->displaymode = static_cast<SHORT>(GetPrivateProfileIntA("GENERAL", key, 0, ini));
  return 0;
}

KOV_EXPORT ULERROR DP_writepref(HULINFO ctx, const DPPREF* pref) {
  char ini[UL_PATHSIZE] = {}, key[80] = {}, value[16];
  ULERROR rc = UL_getpathname(ctx, ini, ULPATH_INI);
  if (rc) return rc;
  pref_key(ctx, key);
  std::snprintf(value, sizeof value, "%d", pref->displaymode);
  WritePrivateProfileString("GENERAL", key, value, ini);
  return 0;
}

KOV_EXPORT ULERROR DP_def(HULINFO, DPPREF* pref) {
  *pref = DPPREF{8, 16, 8, 16, DP_HALFSIZE, 0, 1};
  return 0;
}

KOV_EXPORT ULERROR DP_open(HULINFO ctx, HWND window) {
  // A window that already has a display is left as it is and counts as success.
  if (GetWindowLongA(window, kExtraDpinfo)) return 0;
  HANDLE dph = 0, prefh = 0;
  void* p = nullptr;
  ULERROR rc = UX_malloc(&dph, sizeof(DPINFO), &p);
  if (rc) return rc;
  auto* dp = static_cast<DPINFO*>(p);
  DP_setdpinfo(window, dph);
  trace(ctx, "DP_open for ", static_cast<long>(window));
  void* q = nullptr;
  rc = UX_malloc(&prefh, sizeof(DPPREF), &q);
  if (!rc) {
    UL_sethandle(ctx, prefh, kPrefSlot);
    rc = DP_readpref(ctx, static_cast<DPPREF*>(q));
  }
  if (rc) {
    if (prefh) UL_freepointer(prefh);
    UL_freepointer(dph);
    undo_open(ctx, window, dph, prefh);
    return rc;
  }
  auto* pref = static_cast<DPPREF*>(q);
  const SHORT scales[4] = {pref->hnum, pref->hden, pref->vnum, pref->vden};
  SHORT* fields[4] = {&dp->hnum, &dp->hden, &dp->vnum, &dp->vden};
  // Values below 1 become 1, so scales of 0/0 from DP_readpref turn into 1/1.
  for (int i = 0; i < 4; ++i) *fields[i] = scales[i] < 1 ? 1 : scales[i];
  dp->refresh = 0;
  dp->displaymode = pref->displaymode;
  dp->reverse = pref->reverse;
  dp->keysflag = 1;
  dp->shown = 0;
  make_font(dp, window);
  UL_freepointer(prefh);
  UL_freepointer(dph);
  // Comes after the blocks and the font, so a failure has just those to undo; the language hold is
  // taken only once nothing more can fail.
  rc = CE_open(ctx);
  if (rc) {
    DeleteObject(dp->textfont);
    undo_open(ctx, window, dph, prefh);
    return rc;
  }
  kovlib1::display::hold_language(ctx, true);
  return 0;
}

KOV_EXPORT ULERROR DP_close(HULINFO ctx, HWND window, SHORT nosave) {
  HANDLE dph = 0;
  DPINFO* dp = nullptr;
  // No record means never opened or already closed, so a second close does nothing.
  if (DP_getdpinfo(window, &dp, &dph) != 0) return 0;
  trace(ctx, "DP_close for ", static_cast<long>(window));
  kovlib1::display::hold_language(ctx, false);
  CE_close(ctx);
  if (dp->textfont) DeleteObject(dp->textfont);
  kovlib1::store::close(&dp->store);
  DWORD prefh = 0;
  UL_gethandle(ctx, &prefh, kPrefSlot);
  ULERROR rc = 0;
  if (prefh) {
    void* q = nullptr;
    if (!nosave && UL_getpointer(prefh, &q) == 0) {
      auto* pref = static_cast<DPPREF*>(q);
      pref->displaymode = dp->displaymode;
      pref->reverse = dp->reverse;
      // A failed write is returned at the end but does not stop the release of the rest.
      rc = DP_writepref(ctx, pref);
      UL_freepointer(prefh);
    }
    UL_free(prefh);
    UL_sethandle(ctx, 0, kPrefSlot);
  }
  UL_freepointer(dph);
  UL_free(dph);
  SetWindowLongA(window, kExtraDpinfo, 0);
  return rc;
}

KOV_EXPORT ULERROR DP_refresh(HULINFO, SHORT code, HWND window) {
  if (!window) return 0;
  // 1 and 3 switch painting off, 11 and 13 on; 2 and 12 are accepted without effect.
  if (code != 1 && code != 3 && code != 11 && code != 13 && code != 2 && code != 12) return ULERR_OPTION;
  kovlib1::display::Locked l(window);
  if (!l.dp) return l.rc;
  if (code == 1 || code == 3) l.dp->refresh = 0;
  if (code == 11 || code == 13) l.dp->refresh = 1;
  return 0;
}

KOV_EXPORT ULERROR DP_adjustparm(HULINFO ctx, SHORT item, SHORT value, HWND window) {
  if (item != 1 && item != 2) {
    g.tracelevel = value;
    trace(ctx, "DP adust parm=", value);
    return 0;
  }
  kovlib1::display::Locked l(window);
  if (!l.dp) return l.rc;
  if (item == 1) {
    l.dp->scrollflag = value;
    g.scrollflag = value;
    return 0;
  }
  SHORT previous = l.dp->displaymode;
  l.dp->displaymode = value;
  // For item 2 the result is the previous mode, so a nonzero value need not be an error.
  return static_cast<ULERROR>(previous);
}

KOV_EXPORT ULERROR DP_showhourglass(HULINFO ctx, SHORT mode) {
  // Calls nest: after -1, -1, 1 the cursor is still busy, and a surplus 1 does not go below zero.
  // Other modes just reapply the current state.
  if (mode == -1) ++g.hourglass;
  if (mode == 1 && g.hourglass > 0) --g.hourglass;
  DWORD main = 0;
  ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  if (g.hourglass > 0) {
    if (!rc) rc = UL_showhourglass(ctx, -1);
    // Saved once, by the first busy call made while scrollflag is set, so inner calls don't
    // overwrite it.
    if (g.scrollflag && !g.focus_kept) {
      g.focus = GetFocus();
      g.focus_kept = true;
    }
    return rc;
  }
  if (!rc) rc = UL_showhourglass(ctx, 1);
  if (g.focus_kept) {
    // The window may have been destroyed while the cursor was busy.
    if (g.focus && IsWindow(g.focus)) SetFocus(g.focus);
    g.focus = 0;
    g.focus_kept = false;
  }
  return rc;
}

KOV_EXPORT ULERROR DP_blowup(HULINFO) { return 0; }
