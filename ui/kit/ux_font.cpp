// KOVUX fonts: a font from a face (or the program's custom font, or Arial
// and Courier New), size, weight and style flags, and the checks of font
// families and full font names over the installed fonts.
#include "ux_internal.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr UINT kSectionGeneral = 2332, kKeyCustomFont = 2331;
constexpr const char* kMissing = "@#$%";

struct FamilyCheck {
  const char* face;
  SHORT flags;
  char found[LF_FACESIZE];
  bool hit;
};

struct NameCheck {
  const char* name;
  char family[LF_FACESIZE];
  bool hit;
};

// The first property flags asks for, in the order fixed pitch, strike-out,
// underline, italic.
bool has_property(const LOGFONTA& lf, SHORT flags) {
  if (flags & 0x100) return (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
  if (flags & 1) return lf.lfStrikeOut != 0;
  if (flags & 2) return lf.lfUnderline != 0;
  if (flags & 4) return lf.lfItalic != 0;
  return true;
}

// The face of the program's custom font, or empty.
void custom_face(HULINFO ctx, char* face, size_t size) {
  face[0] = '\0';
  char ini[UL_PATHSIZE], section[80], key[80], value[128];
  if (UL_getpathname(ctx, ini, ULPATH_INI) || ux::lang_string(ctx, kSectionGeneral, section) ||
      ux::lang_string(ctx, kKeyCustomFont, key))
    return;
  GetPrivateProfileString(section, key, kMissing, value, sizeof value, ini);
  if (std::strcmp(value, kMissing) == 0) return;
  if (char* comma = std::strchr(value, ',')) *comma = '\0';
  std::snprintf(face, size, "%s", value);
}

}  // namespace

KOV_EXPORT ULERROR UX_createfont(HULINFO ctx, const char* face, SHORT height, SHORT width, SHORT weight,
                                 SHORT flags, HFONT* font) {
  bool fixed = flags & 0x100, dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
  LOGFONTA lf{};
  GetObjectA(GetStockObject(fixed ? SYSTEM_FIXED_FONT : SYSTEM_FONT), sizeof lf, &lf);
  char name[LF_FULLFACESIZE] = "";
  if (face && *face) std::snprintf(name, sizeof name, "%s", face);
  else custom_face(ctx, name, sizeof name);
  if (name[0]) {
    lf.lfCharSet = dbcs ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
  } else if (!dbcs) {
    std::snprintf(name, sizeof name, "%s", fixed ? "Courier New" : "Arial");
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  if (name[0]) {
    char family[LF_FACESIZE];
    if (UX_getfontfamilyname(ctx, name, family)) std::snprintf(name, sizeof name, "%s", family);
    if (UX_checkfont(ctx, name, 0)) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", name);
    else lf.lfPitchAndFamily = fixed ? FIXED_PITCH : DEFAULT_PITCH;  // the system face stays
  }
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfStrikeOut = (flags & 1) ? 1 : 0;
  lf.lfUnderline = (flags & 2) ? 1 : 0;
  lf.lfItalic = (flags & 4) ? 1 : 0;
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfWidth = dbcs ? 0 : width;
  if (font) *font = CreateFontIndirectA(&lf);
  return 0;
}

KOV_EXPORT int UX_efcallback(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
  auto* c = reinterpret_cast<FamilyCheck*>(data);
  if (strcasecmp(lf->lfFaceName, c->face) != 0 || !has_property(*lf, c->flags)) return 1;
  std::snprintf(c->found, sizeof c->found, "%s", lf->lfFaceName);
  c->hit = true;
  return 0;
}

KOV_EXPORT SHORT UX_checkfont(HULINFO, char* face, SHORT flags) {
  if (!face || !*face) return 0;
  FamilyCheck c{face, flags, "", false};
  HDC dc = GetDC(0);
  EnumFontFamiliesA(dc, face, UX_efcallback, reinterpret_cast<LPARAM>(&c));
  ReleaseDC(0, dc);
  if (!c.hit) return 0;
  std::strcpy(face, c.found);  // the family's own spelling
  return 1;
}

KOV_EXPORT int UX_efgetname(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
  auto* c = reinterpret_cast<NameCheck*>(data);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTA*>(lf);
  if (strcasecmp(reinterpret_cast<const char*>(elf->elfFullName), c->name) != 0) return 1;
  std::snprintf(c->family, sizeof c->family, "%s", lf->lfFaceName);
  c->hit = true;
  return 0;
}

// Families are walked one by one with all their styles, so that full names
// such as "Arial Bold" are seen.
namespace {
int each_family(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) {
  auto* c = reinterpret_cast<NameCheck*>(data);
  HDC dc = GetDC(0);
  EnumFontFamiliesA(dc, lf->lfFaceName, UX_efgetname, data);
  ReleaseDC(0, dc);
  return c->hit ? 0 : 1;
}
}  // namespace

KOV_EXPORT SHORT UX_getfontfamilyname(HULINFO, const char* name, char* out) {
  if (!name || !*name) return 0;
  NameCheck c{name, "", false};
  HDC dc = GetDC(0);
  EnumFontFamiliesA(dc, nullptr, each_family, reinterpret_cast<LPARAM>(&c));
  ReleaseDC(0, dc);
  if (!c.hit) return 0;
  if (out) std::strcpy(out, c.family);
  return 1;
}
