// Editing a shown page: the selected area (or the whole page) to the
// clipboard as a monochrome bitmap (ED_copy) or to a file chosen in the save
// dialog (ED_save), and a whole file saved under another type (FI_savefile).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kovlib1.h"
#include "kovut.h"
#include "win32.h"

namespace {

constexpr int kBandRows = 16;

// The selection in page coordinates: its corners shifted by the scroll
// position and converted; an empty selection stays empty (the whole page).
kovlib1::AreaRect page_rect(HULINFO ctx, const RECT* sel, HWND viewer, const DPINFO* dp) {
  kovlib1::AreaRect r;
  if (!sel || IsRectEmpty(sel)) return r;
  POINT a{sel->left + dp->xpos, sel->top + dp->ypos}, b{sel->right + dp->xpos, sel->bottom + dp->ypos};
  POINT pa{0, 0}, pb{0, 0};
  DP_imagetofile(ctx, &a, &pa, viewer);
  DP_imagetofile(ctx, &b, &pb, viewer);
  r.left = pa.x, r.top = pa.y, r.right = pb.x, r.bottom = pb.y;
  if (r.empty()) r.right = r.left + 1, r.bottom = std::max(r.bottom, r.top + 1);
  return r;
}

// GDI objects of the copy, released on every path.
struct CopyKit {
  HWND viewer = 0;
  HDC wdc = 0, band = 0, whole = 0;
  HBITMAP bandbmp = 0, area = 0;
  HGDIOBJ oldband = 0, oldwhole = 0;
  ~CopyKit() {
    if (band) SelectObject(band, oldband), DeleteDC(band);
    if (whole) SelectObject(whole, oldwhole), DeleteDC(whole);
    if (bandbmp) DeleteObject(bandbmp);
    if (area) DeleteObject(area);
    if (wdc) ReleaseDC(viewer, wdc);
  }
};

// The memory file band by band into one bitmap, black pixels as 0 bits.
ULERROR build_bitmap(HULINFO ctx, CXFILE* cx, const kovlib1::Area& a, CopyKit* k) {
  k->wdc = GetDC(k->viewer);
  k->band = CreateCompatibleDC(k->wdc);
  k->whole = CreateCompatibleDC(k->wdc);
  const int rows = std::min(kBandRows, a.height);
  k->bandbmp = CreateBitmap(a.width, rows, 1, 1, nullptr);
  k->area = CreateBitmap(a.width, a.height, 1, 1, nullptr);
  if (!k->wdc || !k->band || !k->whole || !k->bandbmp || !k->area) return ULERR_NOMEMORY;
  k->oldband = SelectObject(k->band, k->bandbmp);
  k->oldwhole = SelectObject(k->whole, k->area);
  const int bytes = a.width / 8;
  std::vector<BYTE> bits(static_cast<size_t>(bytes) * rows);
  CX_seekmem(ctx, cx, 0);
  for (int y = 0; y < a.height; y += rows) {
    int n = std::min(rows, a.height - y);
    ULERROR rc = CX_readmem(ctx, cx, bits.data(), static_cast<LONG>(bytes) * n);
    if (rc) return rc;
    SetBitmapBits(k->bandbmp, static_cast<DWORD>(bytes) * n, bits.data());
    BitBlt(k->whole, 0, y, a.width, n, k->band, 0, 0, NOTSRCCOPY);
  }
  return 0;
}

ULERROR to_clipboard(HULINFO ctx, CopyKit* k) {
  DWORD main = 0;
  UL_gethandle(ctx, &main, ULSLOT_MAINWND);
  if (!OpenClipboard(static_cast<HWND>(main))) return ULERR_SYSTEM;
  EmptyClipboard();
  SelectObject(k->whole, k->oldwhole);
  SetClipboardData(CF_BITMAP, k->area);
  k->area = 0;  // the clipboard's now
  CloseClipboard();
  return 0;
}

std::string edit_lang(HULINFO ctx, UINT id, const char* fallback) {
  char buf[80] = {};
  if (UL_loadmessage(ctx, buf, "KOVLANG.DLL", id) == 0 && buf[0]) return buf;
  return fallback;
}

// The save dialog with PCX, logo and TIFF offered: the chosen name (its
// extension by the filter) and type.
ULERROR save_dialog(HULINFO ctx, const char* title, char* file, SHORT* type) {
  std::string filter = edit_lang(ctx, 2535, "PCX Files(*.PCX)|*.PCX|") + edit_lang(ctx, 2536, "Logo Files(*.LGO)|*.LGO|") +
                       edit_lang(ctx, 2537, "TIFF Files(*.TIF)|*.TIF|");
  char dir[UL_PATHSIZE] = {};
  UL_getpathname(ctx, dir, ULPATH_DATA);
  std::string text = std::string("~") + (title ? title : "");
  SHORT format = 0;
  ULERROR rc = UT_ofngetfile(ctx, filter.c_str(), text.c_str(), 2, file, dir, &format);
  if (rc) return rc;
  static const struct { SHORT type; const char* ext; } kinds[] = {{CX_TYPE_PCX, ".PCX"}, {CX_TYPE_LOGO, ".LGO"},
                                                                 {CX_TYPE_TIFF, ".TIF"}};
  const auto& k = kinds[std::clamp<int>(format, 0, 2)];
  *type = k.type;
  char* dot = std::strrchr(file, '.');
  char* slash = std::strrchr(file, '\\');
  if (dot && (!slash || dot > slash)) *dot = 0;
  std::strncat(file, k.ext, UL_PATHSIZE - std::strlen(file) - 1);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR ED_copy(HULINFO ctx, const RECT* selection, HWND viewer) {
  kovlib1::display::Locked l(viewer);
  if (!l.dp) return l.rc;
  if (!l.dp->filename[0] || l.dp->format != DP_FORMAT_IMAGE) return ULERR_OPTION;
  kovlib1::AreaRect rect = page_rect(ctx, selection, viewer, l.dp);
  CXFILE cx{};
  kovlib1::Area area;
  UL_showhourglass(ctx, -1);
  ULERROR rc = kovlib1::extractArea(ctx, l.dp->filename, rect, &cx, &area);
  if (!rc) {
    CopyKit kit;
    kit.viewer = viewer;
    rc = build_bitmap(ctx, &cx, area, &kit);
    CX_closemem(ctx, &cx);
    if (!rc) rc = to_clipboard(ctx, &kit);
  }
  UL_showhourglass(ctx, 1);
  return rc;
}

KOV_EXPORT ULERROR ED_save(HULINFO ctx, const RECT* selection, HWND viewer) {
  char file[UL_PATHSIZE] = {};
  SHORT type = 0;
  ULERROR rc = save_dialog(ctx, "", file, &type);
  if (rc) return rc;
  kovlib1::display::Locked l(viewer);
  if (!l.dp) return l.rc;
  if (!l.dp->filename[0] || l.dp->format != DP_FORMAT_IMAGE) return ULERR_OPTION;
  return kovlib1::saveArea(ctx, l.dp->filename, page_rect(ctx, selection, viewer, l.dp), type, file);
}

KOV_EXPORT ULERROR FI_savefile(HULINFO ctx, const char* source, const char* title) {
  char file[UL_PATHSIZE] = {};
  SHORT type = 0;
  ULERROR rc = save_dialog(ctx, title, file, &type);
  if (rc) return rc;
  if (std::strcmp(file, source) == 0) return FIERR_SAMEFILE;
  return FI_convertfile(ctx, source, file, type);
}
