// KOVDLG: property blocks of 32-bit fields in KOVUL memory, the window text a
// control keeps in its own block, and the background snapshots that let the
// transparent styles erase without asking the parent to repaint.
#include "kd_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The window slot holds the handle of the block, or zero when there is none.
HANDLE block_of(HWND hwnd, int slot) { return static_cast<HANDLE>(GetWindowLong(hwnd, slot)); }

// Locks a block for one copy and unlocks it again.
template <typename Fn>
bool with_block(HANDLE h, Fn fn) {
  void* p = nullptr;
  // Without a block, or when locking fails, fn is not run. This is why KD_get returns 0 and KD_set
  // has no effect on a window that has no block.
  if (!h || UL_getpointer(h, &p) != 0 || !p) return false;
  // The pointer holds only during this call, so fn must copy what it needs and not keep the
  // address.
  fn(static_cast<unsigned char*>(p));
  UL_freepointer(h);
  return true;
}

}  // namespace

// Allocates four bytes per field, so the meter's ten fields take 40, and stores the handle in the
// window slot. On failure the slot is left as it was.
bool KD_propcreate(HWND hwnd, int slot, int fields) {
  HANDLE h = 0;
  void* p = nullptr;
  if (UL_malloc(&h, static_cast<DWORD>(fields * 4), &p) != 0 || !h) return false;
  UL_freepointer(h);
  SetWindowLong(hwnd, slot, static_cast<LONG>(h));
  return true;
}

void KD_propdestroy(HWND hwnd, int slot) {
  HANDLE h = block_of(hwnd, slot);
  if (!h) return;
  // The slot is cleared before the block is freed, so later reads and writes find no block.
  // Handles kept inside the fields are not freed here; their owners must release them first, while
  // the fields can still be read.
  SetWindowLong(hwnd, slot, 0);
  UL_free(h);
}

// The field index must be below the count given to KD_propcreate. Field 3, for example, lies at
// byte 12.
DWORD KD_get(HWND hwnd, int slot, int field) {
  DWORD v = 0;
  with_block(block_of(hwnd, slot), [&](unsigned char* p) { std::memcpy(&v, p + field * 4, 4); });
  return v;
}

void KD_set(HWND hwnd, int slot, int field, DWORD value) {
  with_block(block_of(hwnd, slot), [&](unsigned char* p) { std::memcpy(p + field * 4, &value, 4); });
}

// Window procedures call this first. It returns true when it has dealt with the message, and
// *result is then the value to return.
bool KD_propmessage(HWND hwnd, int slot, UINT msg, WPARAM wp, LRESULT* result) {
  if (msg == KOV_SETCTLDATA) {
    SetWindowLong(hwnd, slot, static_cast<LONG>(wp));
    *result = 0;
    return true;
  }
  // Passing through DWORD keeps the handle from being sign-extended when LRESULT is wider than 32
  // bits.
  if (msg == KOV_GETCTLDATA) {
    *result = static_cast<LRESULT>(static_cast<DWORD>(GetWindowLong(hwnd, slot)));
    return true;
  }
  return false;
}

std::string KD_text(HWND hwnd, int slot, int text) {
  std::string s;
  // The copy ends at the first zero byte, which set_text stores with the text. Without a text the
  // result is an empty string.
  with_block(static_cast<HANDLE>(KD_get(hwnd, slot, text)), [&](unsigned char* p) { s = reinterpret_cast<char*>(p); });
  return s;
}

void KD_textfree(HWND hwnd, int slot, int text) {
  HANDLE h = static_cast<HANDLE>(KD_get(hwnd, slot, text));
  if (h) UL_free(h);
  // Zeroing the field prevents a second free and sends later text queries to the system class.
  KD_set(hwnd, slot, text, 0);
}

namespace {

LRESULT set_text(HWND hwnd, int slot, int text, WNDPROC system, WPARAM wp, LPARAM lp) {
  const char* s = reinterpret_cast<const char*>(lp);
  if (!s) s = "";
  // The old text goes before the new block is requested. If that request fails, the field is zero
  // and KD_textmessage reads the text from the system class, which receives it below.
  KD_textfree(hwnd, slot, text);
  HANDLE h = 0;
  void* p = nullptr;
  if (!GetWindowLong(hwnd, slot) || UL_malloc(&h, static_cast<DWORD>(std::strlen(s) + 1), &p) != 0)
    return CallWindowProc(system, hwnd, WM_SETTEXT, wp, lp);  // no own copy: the system class keeps it
  std::memcpy(p, s, std::strlen(s) + 1);
  UL_freepointer(h);
  KD_set(hwnd, slot, text, h);
  // A nonzero wParam stores the text without repainting.
  if (!wp) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

}  // namespace

bool KD_textmessage(HWND hwnd, int slot, int text, WNDPROC system, UINT msg, WPARAM wp, LPARAM lp,
                    LRESULT* result) {
  if (msg == WM_SETTEXT) {
    *result = set_text(hwnd, slot, text, system, wp, lp);
    return true;
  }
  if (msg != WM_GETTEXT && msg != WM_GETTEXTLENGTH) return false;
  // No own copy means the system class has the text, so it must answer.
  if (!KD_get(hwnd, slot, text)) {
    *result = CallWindowProc(system, hwnd, msg, wp, lp);
    return true;
  }
  std::string s = KD_text(hwnd, slot, text);
  if (msg == WM_GETTEXTLENGTH) {
    *result = static_cast<LRESULT>(s.size());
    return true;
  }
  char* out = reinterpret_cast<char*>(lp);
  if (!out || wp == 0) {
    *result = 0;
    return true;
  }
  // wParam counts the terminator too: with a buffer of 5, "Hello" is cut to "Hell", and 4 is
  // returned.
  size_t n = std::min(s.size(), static_cast<size_t>(wp) - 1);
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
  *result = static_cast<LRESULT>(n);
  return true;
}

// ---- snapshots: a block of [width, height, 32-bit pixels top row first] ---------
void KD_snaptake(HWND hwnd, int slot, int size_field, int handle_field, const RECT& area) {
  int w = area.right - area.left, h = area.bottom - area.top;
  HWND parent = GetParent(hwnd);
  // An existing snapshot is kept, so KD_snapfree must run before a fresh one can be taken.
  if (w <= 0 || h <= 0 || !parent || KD_get(hwnd, slot, handle_field) || !GetWindowLong(hwnd, slot)) return;
  POINT org{area.left, area.top};
  MapWindowPoints(hwnd, parent, &org, 1);
  // Two 32-bit words for width and height come before the pixels: an area of 10 by 4 needs 8 + 160
  // = 168 bytes.
  DWORD bytes = static_cast<DWORD>(8 + w * h * 4);
  HANDLE mem = 0;
  void* p = nullptr;
  if (UL_malloc(&mem, bytes, &p) != 0) return;
  HDC pdc = GetDC(parent);
  HDC mdc = CreateCompatibleDC(pdc);
  HBITMAP bmp = CreateBitmap(w, h, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mdc, bmp);
  BitBlt(mdc, 0, 0, w, h, pdc, org.x, org.y, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out first.
  SelectObject(mdc, old);
  BITMAPINFO bi{};
  // A negative height asks for the top row first, the order in which KD_snaprestore reads the
  // pixels.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  auto* words = static_cast<std::int32_t*>(p);
  words[0] = w;
  words[1] = h;
  GetDIBits(mdc, bmp, 0, static_cast<UINT>(h), words + 2, &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mdc);
  ReleaseDC(parent, pdc);
  UL_freepointer(mem);
  KD_set(hwnd, slot, size_field, bytes);
  KD_set(hwnd, slot, handle_field, mem);
}

bool KD_snaprestore(HWND hwnd, int slot, int size_field, int handle_field, HDC dc, POINT at, const RECT* clip) {
  HANDLE mem = static_cast<HANDLE>(KD_get(hwnd, slot, handle_field));
  bool drawn = false;
  with_block(mem, [&](unsigned char* p) {
    std::int32_t wh[2];
    std::memcpy(wh, p, 8);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), wh[0], -wh[1], 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // The DC state is saved so that the clip rectangle does not outlast this call.
    int saved = SaveDC(dc);
    if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    SetDIBitsToDevice(dc, at.x, at.y, static_cast<DWORD>(wh[0]), static_cast<DWORD>(wh[1]), 0, 0, 0,
                      static_cast<UINT>(wh[1]), p + 8, &bi, DIB_RGB_COLORS);
    RestoreDC(dc, saved);
    drawn = true;
  });
  // False means there was no snapshot to draw, and the caller's background is untouched.
  return drawn;
}

void KD_snapfree(HWND hwnd, int slot, int size_field, int handle_field) {
  HANDLE mem = static_cast<HANDLE>(KD_get(hwnd, slot, handle_field));
  if (mem) UL_free(mem);
  KD_set(hwnd, slot, handle_field, 0);
  KD_set(hwnd, slot, size_field, 0);
}

void KD_notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
  // The control id is in the low word and the code in the high word. SendMessage waits, so the
  // parent has finished handling the notification when this returns.
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(id, code))), static_cast<LPARAM>(hwnd));
}
