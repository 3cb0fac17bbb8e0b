// kovrc: the system's names that resource scripts use without including a
// header: window, dialog and control styles, virtual keys and command ids.
#include "rc.h"

#include <unordered_map>

namespace kovrc {

// Looks the name up exactly as given, so callers pass it in upper case, as Parser::term does. On
// false *value is left as it was, and term then reports an undefined name. The function keys are
// computed when the table has no match, instead of being listed.
bool builtin_value(const std::string& name, long long* value) {
  // Built once, on the first call. Values are 64-bit, so WS_POPUP stays the positive 0x80000000
  // while IDC_STATIC is a true -1. Names may share a value, as WS_GROUP and WS_MINIMIZEBOX do with
  // 0x20000, but a second row with the same name would be dropped silently.
  static const std::unordered_map<std::string, long long> names = {
      // window styles
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
      {"WS_POPUPWINDOW", 0x80880000}, {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_TOPMOST", 0x8},
      {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_CLIENTEDGE", 0x200},
      {"WS_EX_STATICEDGE", 0x20000}, {"WS_EX_NOPARENTNOTIFY", 0x4},
      // dialog styles
      {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_3DLOOK", 0x4}, {"DS_LOCALEDIT", 0x20},
      {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200},
      {"DS_CENTER", 0x800}, {"DS_CONTROL", 0x400},
      // buttons
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
      {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20}, {"BS_MULTILINE", 0x2000},
      // statics
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
      {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
      {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE}, {"SS_NOPREFIX", 0x80}, {"SS_SUNKEN", 0x1000},
      // edits
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      // list boxes
      {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_STANDARD", 0xA00003},
      // combo boxes
      {"CBS_SIMPLE", 0x1}, {"CBS_DROPDOWN", 0x2}, {"CBS_DROPDOWNLIST", 0x3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
      {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"CBS_DISABLENOSCROLL", 0x800},
      // scroll bars
      {"SBS_HORZ", 0x0}, {"SBS_VERT", 0x1},
      // command ids
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
      {"IDNO", 7}, {"IDHELP", 9}, {"IDC_STATIC", -1},
      // virtual keys
      {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11},
      {"VK_MENU", 0x12}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22},
      {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25}, {"VK_UP", 0x26}, {"VK_RIGHT", 0x27},
      {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
  };
  auto it = names.find(name);
  if (it != names.end()) {
    *value = it->second;
    return true;
  }
  // VK_F1 .. VK_F24
  if (name.size() >= 5 && name.compare(0, 4, "VK_F") == 0) {
    // The size test above guarantees at least one character after the prefix. The codes are
    // consecutive: VK_F1 gives 0x70 + 1 - 1 = 0x70 and VK_F12 gives 0x7B.
    int n = 0;
    for (size_t i = 4; i < name.size(); ++i) {
      // A name that merely starts with VK_F is no function key and stays unknown.
      if (name[i] < '0' || name[i] > '9') return false;
      n = n * 10 + (name[i] - '0');
    }
    // Rejects VK_F0, which would give 0x6F, and numbers past VK_F24, whose code is 0x87.
    if (n < 1 || n > 24) return false;
    *value = 0x70 + n - 1;
    return true;
  }
  return false;
}

void put_wstring(std::string& out, const std::string& text) {
  // Widens each byte by itself, with no decoding of a character set: 0xE9 becomes the unit 0x00E9.
  // The cast to unsigned char stops a negative char from turning into 0xFFE9.
  for (char c : text) kovres::put16(out, static_cast<unsigned char>(c));
  // Written for empty text too, so "" takes two bytes and a reader can tell where the next field
  // starts.
  kovres::put16(out, 0);
}

// Pads with zero bytes up to a multiple of 4 counted from the start of `out`, so the buffer must
// begin where the template begins. A size of 6 grows to 8; 0 and 8 stay as they are.
void align4(std::string& out) {
  while (out.size() % 4) out += '\0';
}

}  // namespace kovrc
