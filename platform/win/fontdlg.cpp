// ChooseFont: the "Font" dialog as a real window built in memory: the
// families the platform draws, the four styles, a size typed or picked, the
// effects, and a sample redrawn with each change. OK checks the size before
// the choice goes back in the caller's LOGFONT.
#include "fontdlg.h"
#include "dlg_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace kovplat {
// Shows a modal font dialog and returns the choice in the caller's CHOOSEFONTA and LOGFONTA.
// ChooseFontA checks the record, collects the font families and keeps a FontDialog on its stack,
// which font_proc stores in the window's user data. While the dialog is open the controls
// themselves hold the choice: chosen_font reads them both for the sample and for the final result.
// The caller's record is written only in fontdlg_accept, once all tests have passed.
void set_commdlg_error(DWORD err);
}

namespace {

// One entry of the face list. The pitch byte serves the fixed-pitch filter and is copied into the
// resulting font.
struct Family {
  std::string name;
  BYTE pitch;
};

int CALLBACK collect_family(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lp) {
  reinterpret_cast<std::vector<Family>*>(lp)->push_back(Family{lf->lfFaceName, lf->lfPitchAndFamily});
  // A nonzero return keeps the enumeration going.
  return 1;
}

// The order carries meaning: an index of 2 or more is bold and an odd index is italic.
// chosen_font, fontdlg_init and fontdlg_accept all count on it.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// Only suggestions for the list; other whole sizes can be typed.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct FontDialog {
  CHOOSEFONTA* cf = nullptr;
  // In the same order as the face list, so that a list index is also an index here.
  std::vector<Family> families;
  // Owned by the dialog: update_sample replaces it, and ChooseFontA deletes the last one.
  HFONT sample = 0;
  int ppi = 96;
};

FontDialog* fontdlg_state_of(HWND dlg) { return reinterpret_cast<FontDialog*>(GetWindowLongPtrA(dlg, GWLP_USERDATA)); }

// Gives -1 when nothing is selected, so callers clamp or test the result.
int fontdlg_selected(HWND dlg, int list) { return static_cast<int>(SendDlgItemMessageA(dlg, list, LB_GETCURSEL, 0, 0)); }

// The size field as a whole number of points (0 when it is not one).
int size_of(HWND dlg) {
  char text[16] = "";
  GetDlgItemTextA(dlg, kFontSizeEdit, text, sizeof text);
  int n = 0;
  for (const char* p = text; *p; ++p) {
    // Any character but a digit makes the whole field invalid, so "10.5" gives 0. The limit on n
    // stops long input before it can overflow: the largest result is 10009, which fontdlg_accept
    // still has to refuse.
    if (*p < '0' || *p > '9' || n > 1000) return 0;
    n = n * 10 + (*p - '0');
  }
  return n;
}

// Builds a font from the current state of the controls, with the size passed in so that the sample
// can use a substitute.
LOGFONTA chosen_font(HWND dlg, const FontDialog& d, int points) {
  LOGFONTA lf{};
  const int style = std::max(0, fontdlg_selected(dlg, kFontStyleList));
  // A negative height asks for the character height without internal leading, which is what a
  // point size means. At 96 pixels per inch, 12 points give 12 * 96 / 72 = 16, stored as -16.
  lf.lfHeight = -kovplat::win::mul_div(points, d.ppi, 72);
  // Index 3, "Bold Italic", passes both tests: it is at least 2, and its low bit is set.
  lf.lfWeight = style >= 2 ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & 1) ? 1 : 0;
  lf.lfUnderline = IsDlgButtonChecked(dlg, kFontUnderline) == BST_CHECKED ? 1 : 0;
  lf.lfStrikeOut = IsDlgButtonChecked(dlg, kFontStrikeOut) == BST_CHECKED ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  const int face = fontdlg_selected(dlg, kFontFaceList);
  // With no face selected the name stays empty from the zeroed structure.
  if (face >= 0 && face < static_cast<int>(d.families.size())) {
    const Family& f = d.families[static_cast<std::size_t>(face)];
    lf.lfPitchAndFamily = f.pitch;
    std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", f.name.c_str());
  }
  return lf;
}

void update_sample(HWND dlg, FontDialog& d) {
  const int points = size_of(dlg);
  // A half-typed, invalid or very large size is shown at 10 points; the field itself is left
  // alone.
  LOGFONTA lf = chosen_font(dlg, d, points > 0 && points <= 144 ? points : 10);
  HFONT f = CreateFontIndirectA(&lf);
  // The control gets the new font before the old one is deleted, because it goes on drawing with
  // the font it was last given.
  SendDlgItemMessageA(dlg, kFontSample, WM_SETFONT, static_cast<WPARAM>(f), TRUE);
  if (d.sample) DeleteObject(d.sample);
  d.sample = f;
  InvalidateRect(GetDlgItem(dlg, kFontSample), nullptr, TRUE);
}

void fontdlg_init(HWND dlg, FontDialog& d) {
  const CHOOSEFONTA& cf = *d.cf;
  for (const Family& f : d.families)
    SendDlgItemMessageA(dlg, kFontFaceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  for (const char* s : kStyles) SendDlgItemMessageA(dlg, kFontStyleList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (int s : kSizes) {
    // Sizes outside the caller's limits are not offered, and fontdlg_accept applies the same
    // limits to typed ones.
    if ((cf.Flags & CF_LIMITSIZE) && (s < cf.nSizeMin || s > cf.nSizeMax)) continue;
    SendDlgItemMessageA(dlg, kFontSizeList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(s).c_str()));
  }
  // Where the caller's font says, else the first face, regular, 10 points.
  int face = 0, style = 0, points = 10;
  if ((cf.Flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont) {
    const LOGFONTA& lf = *cf.lpLogFont;
    // Compares without regard to case. If no family matches, the first one stays selected.
    for (std::size_t i = 0; i < d.families.size(); ++i)
      if (strcasecmp(d.families[i].name.c_str(), lf.lfFaceName) == 0) face = static_cast<int>(i);
    style = (lf.lfWeight >= FW_SEMIBOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);
    // Undoes the conversion in chosen_font: a height of -16 at 96 pixels per inch gives 16 * 72 /
    // 96 = 12 points. The sign is dropped, so cell heights are treated alike.
    if (lf.lfHeight != 0) points = kovplat::win::mul_div(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 72, d.ppi);
    else if (cf.iPointSize > 0) points = cf.iPointSize / 10;
    CheckDlgButton(dlg, kFontUnderline, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, kFontStrikeOut, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
  }
  SendDlgItemMessageA(dlg, kFontFaceList, LB_SETCURSEL, static_cast<WPARAM>(face), 0);
  SendDlgItemMessageA(dlg, kFontStyleList, LB_SETCURSEL, static_cast<WPARAM>(style), 0);
  SetDlgItemInt(dlg, kFontSizeEdit, static_cast<UINT>(points), FALSE);
  // The match must be exact, or a size of 1 would select "10". A size not in the list gives -1,
  // which leaves the list with no selection.
  const LRESULT at = SendDlgItemMessageA(dlg, kFontSizeList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(std::to_string(points).c_str()));
  SendDlgItemMessageA(dlg, kFontSizeList, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // The boxes are hidden but keep their check marks, so an underline or strikeout in the caller's
  // font still comes back in the result.
  if (!(cf.Flags & CF_EFFECTS))
    for (int id : {kFontUnderline, kFontStrikeOut}) ShowWindow(GetDlgItem(dlg, id), SW_HIDE);
  // Comes last, since the sample is built from the selections made above.
  update_sample(dlg, d);
}

// OK: a size that is a number (within the caller's limits) ends the dialog.
void fontdlg_accept(HWND dlg, FontDialog& d) {
  const CHOOSEFONTA& cf = *d.cf;
  const int points = size_of(dlg);
  // A caller's minimum below 1 is raised, because size_of uses 0 for invalid text.
  const int lo = (cf.Flags & CF_LIMITSIZE) ? std::max(1, cf.nSizeMin) : 1;
  const int hi = (cf.Flags & CF_LIMITSIZE) ? cf.nSizeMax : 999;
  std::string problem;
  if (points <= 0) problem = "The size must be a whole number of points.";
  else if (points < lo || points > hi)
    problem = "The size must be from " + std::to_string(lo) + " to " + std::to_string(hi) + " points.";
  if (!problem.empty()) {
    MessageBoxA(dlg, problem.c_str(), "Font", MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(dlg, kFontSizeEdit));
    return;
  }
  if (fontdlg_selected(dlg, kFontFaceList) < 0) {
    MessageBoxA(dlg, "Choose a font from the list.", "Font", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  *d.cf->lpLogFont = chosen_font(dlg, d, points);
  // In tenths of a point, so 12 points are returned as 120.
  d.cf->iPointSize = points * 10;
  const int style = std::max(0, fontdlg_selected(dlg, kFontStyleList));
  // Italic is added to either weight: "Italic" returns regular and italic together.
  d.cf->nFontType = static_cast<WORD>((style >= 2 ? BOLD_FONTTYPE : REGULAR_FONTTYPE) | ((style & 1) ? ITALIC_FONTTYPE : 0) |
                                      SCREEN_FONTTYPE);
  EndDialog(dlg, IDOK);
}

INT_PTR CALLBACK font_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Stored before fontdlg_init, whose changes to the controls can send notifications back to
    // this procedure.
    SetWindowLongPtrA(dlg, GWLP_USERDATA, lp);
    fontdlg_init(dlg, *reinterpret_cast<FontDialog*>(lp));
    return TRUE;
  }
  FontDialog* d = fontdlg_state_of(dlg);
  // Without state there is nothing to work on yet, and commands are the only later messages
  // handled here.
  if (!d || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(static_cast<DWORD>(wp));
  const WORD code = HIWORD(static_cast<DWORD>(wp));
  switch (id) {
    case IDOK: fontdlg_accept(dlg, *d); return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    case kFontSizeList:
      if (code == LBN_SELCHANGE) {
        char text[16] = "";
        SendDlgItemMessageA(dlg, kFontSizeList, LB_GETTEXT, static_cast<WPARAM>(fontdlg_selected(dlg, kFontSizeList)),
                            reinterpret_cast<LPARAM>(text));
        // A picked size is copied into the field because size_of reads only the field. Typing
        // doesn't change the list's selection, which therefore has no say in the result.
        SetDlgItemTextA(dlg, kFontSizeEdit, text);
        update_sample(dlg, *d);
      }
      return TRUE;
    case kFontFaceList: case kFontStyleList:
      if (code == LBN_SELCHANGE) update_sample(dlg, *d);
      return TRUE;
    case kFontSizeEdit:
      if (code == EN_CHANGE) update_sample(dlg, *d);
      return TRUE;
    case kFontUnderline: case kFontStrikeOut: update_sample(dlg, *d); return TRUE;
    default: return FALSE;
  }
}

const DLGTEMPLATE* fontdlg_build(kovplat::win::TemplateBuilder& t) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE, kTab = kChild | WS_TABSTOP;
  // No LBS_SORT here: the lists must keep the order in which items are added, because their
  // indexes are used directly for families and styles.
  constexpr DWORD kList = kTab | WS_GROUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
  t.item(kChild, 6, 6, 94, 9, 0x0440, "STATIC", "&Font:");
  t.item(kList, 6, 16, 94, 78, kFontFaceList, "LISTBOX", "");
  t.item(kChild, 106, 6, 64, 9, 0x0441, "STATIC", "Font st&yle:");
  t.item(kList, 106, 16, 64, 78, kFontStyleList, "LISTBOX", "");
  t.item(kChild, 176, 6, 36, 9, 0x0442, "STATIC", "&Size:");
  t.item(kTab | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL, 176, 16, 36, 12, kFontSizeEdit, "EDIT", "");
  t.item(kList, 176, 30, 36, 64, kFontSizeList, "LISTBOX", "");
  t.item(kTab | WS_GROUP | BS_DEFPUSHBUTTON, 218, 16, 44, 14, IDOK, "BUTTON", "OK");
  t.item(kTab, 218, 34, 44, 14, IDCANCEL, "BUTTON", "Cancel");
  t.item(kChild | BS_GROUPBOX, 6, 98, 94, 40, 0x0430, "BUTTON", "Effects");
  t.item(kTab | WS_GROUP | BS_AUTOCHECKBOX, 12, 110, 82, 10, kFontStrikeOut, "BUTTON", "Stri&keout");
  t.item(kTab | BS_AUTOCHECKBOX, 12, 122, 82, 10, kFontUnderline, "BUTTON", "&Underline");
  t.item(kChild | BS_GROUPBOX, 106, 98, 156, 40, 0x0431, "BUTTON", "Sample");
  t.item(kChild | SS_CENTER | SS_NOPREFIX, 112, 108, 144, 26, kFontSample, "STATIC", "AaBbYyZz");
  return t.get();
}

// Records the error and gives the return value in one step. An error of 0 stands for a plain
// cancel.
BOOL fontdlg_failed(DWORD err) {
  kovplat::set_commdlg_error(err);
  return FALSE;
}

}  // namespace

KOV_EXPORT BOOL ChooseFontA(CHOOSEFONTA* cf) {
  if (!cf) return fontdlg_failed(CDERR_INITIALIZATION);
  if (cf->lStructSize != sizeof(CHOOSEFONTA)) return fontdlg_failed(CDERR_STRUCTSIZE);
  // Needed even without CF_INITTOLOGFONTSTRUCT, because the choice is returned through it.
  if (!cf->lpLogFont) return fontdlg_failed(CDERR_INITIALIZATION);
  FontDialog d;
  d.cf = cf;
  // The caller's device sets the scale between points and pixels: at 600 per inch, 12 points are
  // 100 units high. Only a screen context obtained here is released.
  HDC dc = cf->hDC ? cf->hDC : GetDC(0);
  d.ppi = GetDeviceCaps(dc, LOGPIXELSY);
  if (!cf->hDC) ReleaseDC(0, dc);
  // Keeps the division by d.ppi in fontdlg_init away from zero.
  if (d.ppi <= 0) d.ppi = 96;
  EnumFontFamiliesA(0, nullptr, collect_family, reinterpret_cast<LPARAM>(&d.families));
  if (cf->Flags & CF_FIXEDPITCHONLY)
    std::erase_if(d.families, [](const Family& f) { return (f.pitch & 3) != FIXED_PITCH; });
  // Checked after the filter, which may have removed every family.
  if (d.families.empty()) return fontdlg_failed(CDERR_INITIALIZATION);
  HWND owner = kovplat::win::modal_owner(cf->hwndOwner);
  kovplat::win::TemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 268, 144, "Font");
  HWND dlg = kovplat::win::create_dialog_indirect(0, fontdlg_build(t), owner, font_proc, reinterpret_cast<LPARAM>(&d), true);
  if (!dlg) return fontdlg_failed(CDERR_DIALOGFAILURE);
  kovplat::UiPrompt prompt{kovplat::UiPrompt::Dialog, owner, "Font", "font", kFontDialogTemplate, dlg};
  const INT_PTR r = kovplat::win::run_modal(dlg, owner, prompt, IDCANCEL);
  // Deleted only after the modal run, since the sample control uses it until then.
  if (d.sample) DeleteObject(d.sample);
  return r == IDOK ? (kovplat::set_commdlg_error(0), TRUE) : fontdlg_failed(0);
}
