// KOVDLG's load and unload: the seven classes registered in their fixed order
// (the two superclasses with the larger window extra size of STATIC and
// BUTTON, so the property handle lies at one offset in both), and the three
// default fonts made from the program INI file's "CUSTOM FONT".
#include "kd_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// State shared by the whole DLL. registered counts the classes in kNames order, so the first that
// many names are the ones to unregister; fonts is indexed by KdFont.
struct Globals {
  int extra = 0;
  WNDPROC static_proc = nullptr, button_proc = nullptr;
  HFONT fonts[3] = {0, 0, 0};
  int registered = 0;
};
Globals g;

struct OwnClass {
  const char* name;
  WNDPROC proc;
  int extra;
  UINT style;
  int brush;  // -1 none, -2 null brush, else a system colour + 1 / stock black
};

// CS_GLOBALCLASS lets other modules create these controls by class name.
constexpr UINT kClassStyle = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
// The order must match the calls in register_all, because attach and detach unregister by index.
const char* const kNames[7] = {"KOVTEXT", "ICONBUTTON", "KOVMETER", "KOVSPIN", "KOVLED", "KOVSLIDE", "KOVVIEW"};

// A superclass of a system class: its description with style, procedure,
// name, cursor, icon and class bytes replaced; its instance kept.
bool register_super(const char* system, const char* name, WNDPROC proc, HBRUSH brush, WNDPROC* keep) {
  WNDCLASSA wc{};
  // Instance 0 asks for the system's own class. On failure *keep stays null and the KD_ procedure
  // getters fall back to DefWindowProc.
  if (!GetClassInfo(0, system, &wc)) return false;
  *keep = wc.lpfnWndProc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hIcon = 0;
  wc.cbClsExtra = 0;
  // Adds eight bytes after the larger system size. If that size were 10, windows would get 18
  // bytes, with the property handle at offset 14.
  wc.cbWndExtra = g.extra + 8;
  // A brush of -1 keeps the one the system class has.
  if (brush != static_cast<HBRUSH>(-1)) wc.hbrBackground = brush;
  return RegisterClass(&wc) != 0;
}

bool register_own(HINSTANCE inst, const char* name, WNDPROC proc, int extra, UINT style, HBRUSH brush) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = brush;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != 0;
}

// Taking the larger size keeps the handle clear of the bytes that either system procedure uses.
int system_extra() {
  WNDCLASSA s{}, b{};
  GetClassInfo(0, "STATIC", &s);
  GetClassInfo(0, "BUTTON", &b);
  return s.cbWndExtra > b.cbWndExtra ? s.cbWndExtra : b.cbWndExtra;
}

// Registers in order, stopping at the first failure; the count registered.
int register_all(HINSTANCE inst) {
  // Must come first: register_super sizes its windows from g.extra.
  g.extra = system_extra();
  HBRUSH null_brush = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (!register_super("STATIC", kNames[0], KOVTEXTWndFn, null_brush, &g.static_proc)) return 0;
  if (!register_super("BUTTON", kNames[1], ICONBUTNWndFn, static_cast<HBRUSH>(-1), &g.button_proc)) return 1;
  if (!register_own(inst, kNames[2], METERWndFn, 8, kClassStyle, 0)) return 2;
  if (!register_own(inst, kNames[3], SPINWndFn, 32, kClassStyle, static_cast<HBRUSH>(COLOR_BTNFACE + 1))) return 3;
  // The four extra bytes hold the digit that LEDWndProc keeps at offset 0.
  if (!register_own(inst, kNames[4], LEDWndProc, 4, kClassStyle, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))))
    return 4;
  if (!register_own(inst, kNames[5], SLIDEWndFn, 8, kClassStyle, null_brush)) return 5;
  if (!register_own(inst, kNames[6], VIEWERWndFn, 24, kClassStyle | CS_DBLCLKS,
                    static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))))
    return 6;
  return 7;
}

int system_font_height() {
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  return tm.tmHeight;
}

HFONT make_font(const std::string& face, int height, int width, int weight) {
  HFONT f = 0;
  // f starts at 0, and detach skips a font that is 0.
  UX_createfont(0, face.c_str(), static_cast<SHORT>(height), static_cast<SHORT>(width), static_cast<SHORT>(weight), 0, &f);
  return f;
}

void create_fonts() {
  std::string value;
  bool present = KD_readcustomfont(&value);
  // The system font is measured just when the key is missing; KD_fontspec ignores the height
  // otherwise.
  KdFontSpec s = KD_fontspec(present, value, present ? 0 : system_font_height());
  g.fonts[0] = make_font(s.face, s.height, s.width, 200);
  g.fonts[1] = make_font(s.face, s.height, 0, 400);
  // For "Arial,20" the spec is height 20, width 7, so the small font gets height 16 and width 5
  // after integer division.
  g.fonts[2] = make_font(s.face, s.height * 4 / 5, s.width * 5 / 6, 200);
}

bool attach(HINSTANCE inst) {
  g.registered = register_all(inst);
  if (g.registered < 7) {
    // Undoes a partial registration, so a failed load leaves none of these classes behind. Fonts
    // are made after this point, so there are none to delete.
    for (int i = 0; i < g.registered; ++i) UnregisterClass(kNames[i], 0);
    g.registered = 0;
    return false;
  }
  create_fonts();
  return true;
}

void detach() {
  for (int i = 0; i < g.registered; ++i) UnregisterClass(kNames[i], 0);
  g.registered = 0;
  for (HFONT& f : g.fonts) {
    if (f) DeleteObject(f);
    // Cleared so that KD_font cannot return a deleted handle.
    f = 0;
  }
}

}  // namespace

int KD_superextra() { return g.extra; }
WNDPROC KD_staticproc() { return g.static_proc ? g.static_proc : DefWindowProc; }
WNDPROC KD_buttonproc() { return g.button_proc ? g.button_proc : DefWindowProc; }
HFONT KD_font(KdFont which) { return g.fonts[static_cast<int>(which)]; }

KdFontSpec KD_fontspec(bool present, const std::string& value, int system_height) {
  KdFontSpec s;
  if (!present) {
    s.face = "Arial";
    s.height = system_height;
  } else {
    size_t comma = value.find(',');
    // Without a comma the whole value is the face.
    s.face = value.substr(0, comma);
    s.height = comma == std::string::npos ? 0 : std::atoi(value.c_str() + comma + 1);
    // Covers a missing height and text that atoi reads as 0.
    if (s.height == 0) s.height = 16;
  }
  // The height may be negative, so its absolute value is used: -12 gives 12 * 6 / 16 = 4.
  s.width = std::abs(s.height) * 6 / 16;
  return s;
}

// FAX.INI names the folder and the program, which together give the INI file: PATH "C:\FAX" and
// NAME "MAIN" lead to "C:\FAX\DATA\MAIN.INI".
bool KD_readcustomfont(std::string* value) {
  char path[MAX_PATH] = "", name[MAX_PATH] = "";
  GetPrivateProfileString("FAX", "PATH", "", path, sizeof path, "FAX.INI");
  GetPrivateProfileString("FAX", "NAME", "", name, sizeof name, "FAX.INI");
  if (!*path || !*name) return false;
  std::string ini = std::string(path);
  if (ini.back() != '\\') ini += '\\';
  ini += std::string("DATA\\") + name + ".INI";
  // This default tells a missing key from one with an empty value; an empty value still counts as
  // present.
  static const char kAbsent[] = "\x01";
  char buf[256] = "";
  GetPrivateProfileString("GENERAL", "CUSTOM FONT", kAbsent, buf, sizeof buf, ini.c_str());
  if (std::strcmp(buf, kAbsent) == 0) return false;
  *value = buf;
  return true;
}

KOV_DLL_MAIN(HINSTANCE inst, DWORD reason, LPVOID) {
  // Returning FALSE here makes the DLL load fail.
  if (reason == DLL_PROCESS_ATTACH) return attach(inst) ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) detach();
  return TRUE;
}
