// The dialog manager: dialog templates read from resources or memory, the
// dialog window with its controls, DefDlgProc, the modal loop on the platform
// clock, keyboard navigation (IsDialogMessage) and the Dlg* helpers.
#include "dlg_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kovplat::win {

// The base units of the font selected into a device context: the average
// width of the letters (half units rounded) and the height.
void dc_font_units(HDC dc, int* bx, int* by) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE s{0, 0};
  // Dividing the width of the 52 letters by 26 gives twice the average, so adding 1 and halving
  // rounds it: 350 / 26 = 13, and (13 + 1) / 2 = 7. Both results are at least 1.
  GetTextExtentPoint32A(dc, kLetters, 52, &s);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  *bx = std::max<int>(1, (s.cx / 26 + 1) / 2);
  *by = std::max<int>(1, tm.tmHeight);
}

namespace {

// ---- templates ---------------------------------------------------------------
struct ItemTemplate {
  DWORD style = 0, exstyle = 0;
  // Position and size in dialog units. create_control turns them into pixels with the dialog's
  // base units.
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  std::string cls;
  std::string text;
  int text_ord = -1;  // an ordinal text (an icon's id)
};

// A dialog template in parsed form, as create_dialog takes it, whether the bytes came from a
// resource or from memory.
struct DialogTemplate {
  DWORD style = 0, exstyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, cls, caption, face;
  // -1 means that the template names the menu by text, or has none.
  int menu_ord = -1;
  WORD points = 0;
  std::vector<ItemTemplate> items;
};

// Reads a template front to back as little-endian words. A read past the end makes the failure
// permanent: the position jumps to the end and all later reads give 0, so a caller may read many
// fields and test ok() once.
class Reader {
 public:
  Reader(const unsigned char* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  WORD u16() {
    if (pos_ + 2 > n_) return fail();
    WORD v = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD u32() {
    // Two separate statements, because the order in which the two sides of one `|` are evaluated
    // is not fixed, and the low word must be read first.
    DWORD lo = u16();
    return lo | (static_cast<DWORD>(u16()) << 16);
  }
  // A text of 16-bit units (one ANSI byte each), or an ordinal.
  std::string sz_or_ord(int* ord) {
    if (ord) *ord = -1;
    WORD first = u16();
    // The word 0xFFFF announces an ordinal in the next word. The ordinal goes to `ord` and is also
    // returned as text: 128 gives "#128".
    if (first == 0xFFFF) {
      WORD v = u16();
      if (ord) *ord = v;
      return "#" + std::to_string(v);
    }
    std::string s;
    for (WORD c = first; ok_ && c != 0; c = u16()) s += static_cast<char>(c & 0xFF);
    return s;
  }
  // Rounds up to a multiple of 4 counted from the start of the template: 18 becomes 20, and 20
  // stays.
  void align4() { pos_ = (pos_ + 3) & ~size_t{3}; }

 private:
  WORD fail() {
    ok_ = false;
    pos_ = n_;
    return 0;
  }
  const unsigned char* p_;
  size_t n_, pos_ = 0;
  bool ok_ = true;
};

const char* class_of_ordinal(int ord) {
  switch (ord) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return "";
  }
}

// Reads the header and then the items in the order in which they are stored. Since the fields have
// no offsets, each must be read even if it is not used. The result may be filled in part when this
// returns false.
bool parse_template(const unsigned char* p, size_t n, DialogTemplate* t) {
  Reader r(p, n);
  t->style = r.u32();
  t->exstyle = r.u32();
  WORD count = r.u16();
  t->x = static_cast<short>(r.u16());
  t->y = static_cast<short>(r.u16());
  t->cx = static_cast<short>(r.u16());
  t->cy = static_cast<short>(r.u16());
  t->menu = r.sz_or_ord(&t->menu_ord);
  int ord;
  t->cls = r.sz_or_ord(&ord);
  t->caption = r.sz_or_ord(nullptr);
  // The size and face name are present in the bytes only with this style. Reading them without it
  // would shift everything after.
  if (t->style & DS_SETFONT) {
    t->points = r.u16();
    t->face = r.sz_or_ord(nullptr);
  }
  // The count comes from the data, so the loop also stops at the first failed read.
  for (WORD i = 0; i < count && r.ok(); ++i) {
    r.align4();
    ItemTemplate it;
    it.style = r.u32();
    it.exstyle = r.u32();
    it.x = static_cast<short>(r.u16());
    it.y = static_cast<short>(r.u16());
    it.cx = static_cast<short>(r.u16());
    it.cy = static_cast<short>(r.u16());
    it.id = r.u16();
    it.cls = r.sz_or_ord(&ord);
    if (ord >= 0) it.cls = class_of_ordinal(ord);
    it.text = r.sz_or_ord(&it.text_ord);
    // Clears the "#n" text that stands for an ordinal, which would otherwise become the control's
    // window text.
    if (it.text_ord >= 0) it.text.clear();
    // The length in bytes of the item's creation data, which is skipped. An odd length takes one
    // more word: 5 bytes are passed over as three words.
    WORD extra = r.u16();
    for (WORD k = 0; k < extra / 2 && r.ok(); ++k) r.u16();
    if (extra % 2) r.u16();
    t->items.push_back(std::move(it));
  }
  return r.ok();
}

// ---- dialog state ---------------------------------------------------------------
struct DialogState {
  DLGPROC proc = nullptr;
  // `ended` is set by EndDialog and polled by run_modal. The window itself lives on until the loop
  // has seen it.
  bool modal = false, ended = false;
  INT_PTR result = 0;
  HFONT font = 0;
  // True for a font made from the template, which must be deleted together with the dialog. A font
  // set by the program belongs to the program.
  bool own_font = false;
  // Four horizontal dialog units make bx pixels, and eight vertical ones make by pixels.
  int bx = 8, by = 16;  // base units
  // The control that had the focus when the dialog was deactivated, so that it gets the focus back
  // later.
  HWND saved_focus = 0;
  WORD defid = IDOK;
  HINSTANCE inst = 0;
};

// Guards both maps. The states are shared pointers, so code that fetched one can go on using it
// after the window's entry has been removed.
std::mutex g_state_mu;
std::unordered_map<HWND, std::shared_ptr<DialogState>> g_dialogs;
std::unordered_map<HWND, std::shared_ptr<CtlState>> g_controls;

std::shared_ptr<DialogState> dialog_state(HWND h) {
  std::lock_guard<std::mutex> g(g_state_mu);
  auto it = g_dialogs.find(h);
  return it == g_dialogs.end() ? nullptr : it->second;
}

void font_units(HFONT font, int* bx, int* by) {
  HDC dc = CreateCompatibleDC(0);
  // Without a font the system font is measured, the same one that window_font falls back on.
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  dc_font_units(dc, bx, by);
  SelectObject(dc, old);
  DeleteDC(dc);
}

bool is_button_type(HWND h, DWORD type) {
  char cls[16];
  if (!GetClassNameA(h, cls, sizeof cls) || lower(cls) != "button") return false;
  return (static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & BS_TYPEMASK) == type;
}

// Returns a copy made under the window lock. Callers can then send messages while walking the
// list, even if a handler adds or destroys controls.
std::vector<HWND> children_of(HWND dlg) {
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  auto d = find(dlg);
  return d ? d->children : std::vector<HWND>{};
}

// A control that takes the focus: its own visible flag (the dialog may not be
// shown yet) and enabled.
bool usable(HWND h) { return (GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(h); }

// The order of the children is the tab order, so the first match is where the focus starts.
HWND first_tab_stop(HWND dlg) {
  for (HWND c : children_of(dlg))
    if (usable(c) && (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP)) return c;
  return 0;
}

// Sets the focus to a control the way the keyboard does: an edit's text is
// selected whole.
void focus_control(HWND c) {
  SetFocus(c);
  if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(c, EM_SETSEL, 0, -1);
}

// Sends the dialog the command a click on that button would send. The button need not exist, in
// which case the handle is 0. Whether it is enabled is left to the caller to check.
void press(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  SendMessageA(dlg, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(c));
}

// Chooses what DefDlgProcA returns for a message the procedure handled. For the messages listed
// here the procedure's own return value is the answer; for the others it is the value stored under
// DWL_MSGRESULT.
LRESULT dialog_result(HWND dlg, UINT msg, INT_PTR r) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_COMPAREITEM:
    case WM_VKEYTOITEM: case WM_CHARTOITEM: case WM_QUERYDRAGICON: case WM_INITDIALOG:
      return r;
    default: return GetWindowLongA(dlg, DWL_MSGRESULT);
  }
}

void set_default_button(HWND dlg, WORD id) {
  auto st = dialog_state(dlg);
  if (!st) return;
  HWND old = GetDlgItem(dlg, st->defid);
  // Only a button that is a default push button now is turned into a plain one. Replacing the type
  // of a check box or an owner-drawn button would change what it is.
  if (old && is_button_type(old, BS_DEFPUSHBUTTON)) SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  // Kept even if there is no such button, because Enter then still sends this id.
  st->defid = id;
  HWND now = GetDlgItem(dlg, id);
  if (now && is_button_type(now, BS_PUSHBUTTON)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// ---- creation ---------------------------------------------------------------------
HWND create_control(HWND dlg, HINSTANCE inst, const ItemTemplate& it, const DialogState& st) {
  RECT r{it.x, it.y, it.x + it.cx, it.y + it.cy};
  // Converts the edges and not the size, so that controls that touch in dialog units also touch in
  // pixels. With bx = 7, x = 5 and width 5 give 9 to 18, and a neighbour at 10 starts at 18 too.
  r = RECT{mul_div(r.left, st.bx, 4), mul_div(r.top, st.by, 8), mul_div(r.right, st.bx, 4), mul_div(r.bottom, st.by, 8)};
  HWND c = CreateWindowExA(it.exstyle | WS_EX_NOPARENTNOTIFY, it.cls.c_str(), it.text.c_str(), it.style | WS_CHILD, r.left,
                           r.top, r.right - r.left, r.bottom - r.top, dlg, static_cast<HMENU>(it.id), inst, nullptr);
  if (!c) return 0;
  if (st.font) SendMessageA(c, WM_SETFONT, static_cast<WPARAM>(st.font), FALSE);
  // A static whose text is an ordinal shows the icon with that id.
  if (it.text_ord >= 0 && lower(it.cls.c_str()) == "static")
    SendMessageA(c, STM_SETICON, static_cast<WPARAM>(LoadIconA(inst, MAKEINTRESOURCE(static_cast<UINT>(it.text_ord)))), 0);
  return c;
}

RECT dialog_window_rect(const DialogTemplate& t, HWND owner, const DialogState& st, DWORD style, DWORD exstyle, bool menu) {
  RECT r{0, 0, mul_div(t.cx, st.bx, 4), mul_div(t.cy, st.by, 8)};
  // The template gives the size of the client area. This adds the frame, the caption and the menu.
  AdjustWindowRectEx(&r, style, menu, exstyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  POINT at{mul_div(t.x, st.bx, 4), mul_div(t.y, st.by, 8)};
  // The screen as windows may use it (a window manager's task bar aside).
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  if (t.style & DS_CENTER) {
    RECT area = work;
    // Over the owner where it is on the screen (an icon or a hidden owner
    // has no place to be centred on).
    if (owner && !(style & WS_CHILD) && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    at = POINT{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
  } else if (owner && !(t.style & DS_ABSALIGN) && !(style & WS_CHILD)) {
    // Without DS_ABSALIGN the position is relative to the owner's client area.
    ClientToScreen(owner, &at);
  }
  if (!(style & WS_CHILD)) {
    // A dialog lies fully on the screen (its caption above all), wherever its
    // owner stands, and not under a window manager's task bar.
    at.x = std::max<int>(work.left, std::min<int>(at.x, work.right - w));
    at.y = std::max<int>(work.top, std::min<int>(at.y, work.bottom - h));
  }
  return RECT{at.x, at.y, at.x + w, at.y + h};
}

// Builds the window in a fixed order: font, base units, window, state, controls, WM_INITDIALOG,
// focus. Each step needs the ones before it, since sizes depend on the units and the procedure
// expects the controls to exist. Returns 0 on failure, or when the procedure destroyed the dialog.
HWND create_dialog(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  auto st = std::make_shared<DialogState>();
  st->proc = proc;
  st->modal = modal;
  st->inst = inst;
  if (t.style & DS_SETFONT) {
    LOGFONTA lf{};
    // Points to pixels at 96 per inch: 8 points give 8 * 96 / 72, rounded to 11. The minus sign
    // asks for the character height and not the cell height.
    lf.lfHeight = -mul_div(t.points, 96, 72);
    lf.lfWeight = FW_NORMAL;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", t.face.c_str());
    st->font = CreateFontIndirectA(&lf);
    st->own_font = st->font != 0;
  }
  font_units(st->font, &st->bx, &st->by);
  // Created hidden, so that the dialog does not appear before its controls are there and the
  // procedure has set them up.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exstyle = t.exstyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  HMENU menu = 0;
  if (t.menu_ord >= 0) menu = LoadMenuA(inst, MAKEINTRESOURCE(static_cast<UINT>(t.menu_ord)));
  else if (!t.menu.empty()) menu = LoadMenuA(inst, t.menu.c_str());
  RECT wr = dialog_window_rect(t, owner, *st, style, exstyle, menu != 0);
  const char* cls = t.cls.empty() ? "#32770" : t.cls.c_str();
  HWND dlg = CreateWindowExA(exstyle, cls, t.caption.c_str(), style, wr.left, wr.top, wr.right - wr.left,
                             wr.bottom - wr.top, owner, (style & WS_CHILD) ? 0 : menu, inst, nullptr);
  if (!dlg) {
    // The state is not registered yet, so drop_window_state could not free the font.
    if (st->own_font) DeleteObject(st->font);
    return 0;
  }
  {
    std::lock_guard<std::mutex> g(g_state_mu);
    // From here on DefDlgProcA finds the state and calls the dialog procedure. Messages sent
    // during CreateWindowExA come before this and do not reach the procedure.
    g_dialogs[dlg] = st;
  }
  if (st->font) SendMessageA(dlg, WM_SETFONT, static_cast<WPARAM>(st->font), FALSE);
  for (const auto& it : t.items) {
    HWND c = create_control(dlg, inst, it, *st);
    if (!c) {
      // Read before DestroyWindow, which may change the last error.
      DWORD err = GetLastError();
      DestroyWindow(dlg);
      SetLastError(err ? err : ERROR_CANNOT_FIND_WND_CLASS);
      return 0;
    }
    // The first default push button with an id other than IDOK becomes the default. Later ones
    // find defid already changed.
    if (is_button_type(c, BS_DEFPUSHBUTTON) && st->defid == IDOK && it.id != IDOK) st->defid = it.id;
  }
  HWND focus = first_tab_stop(dlg);
  LRESULT r = SendMessageA(dlg, WM_INITDIALOG, static_cast<WPARAM>(focus), param);
  // The procedure may have destroyed the dialog while handling WM_INITDIALOG.
  if (!IsWindow(dlg)) return 0;
  // A nonzero answer leaves the focus to this code. Zero means that the procedure has set it
  // itself.
  if (r && focus && IsWindow(focus)) focus_control(focus);
  if (t.style & DS_SETFOREGROUND) SetForegroundWindow(dlg);
  // A modal dialog is shown by run_modal instead.
  if ((t.style & WS_VISIBLE) && !modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// Sets a different last error for a missing resource and for one that cannot be parsed, so the
// caller only has to pass the failure on.
bool find_template(HINSTANCE inst, LPCSTR name, DialogTemplate* t) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (!kovplat::resource_data(inst, RT_DIALOG, name, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  if (!parse_template(data, size, t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

std::string template_name(LPCSTR name) {
  return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : std::string(name);
}

// Creates the dialog and runs it until it ends. -1 means that it could not be created. The prompt
// describes the dialog to the code that may answer for the user, and IDCANCEL is the button
// pressed if there is neither an answer nor a user.
INT_PTR dialog_box(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, const std::string& name,
                   UINT id) {
  owner = modal_owner(owner);
  HWND dlg = create_dialog(inst, t, owner, proc, param, true);
  if (!dlg) return -1;
  kovplat::UiPrompt p{kovplat::UiPrompt::Dialog, owner, t.caption, name, id, dlg};
  return run_modal(dlg, owner, p, IDCANCEL);
}

}  // namespace

// ---- shared pieces ---------------------------------------------------------------
HWND modal_owner(HWND owner) {
  // Climbs from a child window to the window that contains it, because run_modal disables the
  // owner, and disabling a mere child would leave the rest of its window usable.
  HWND o = owner;
  while (o && (GetWindowLongA(o, GWL_STYLE) & WS_CHILD)) o = GetParent(o);
  return o;
}

HWND create_dialog_indirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  DialogTemplate t;
  // A template in memory comes without its length, so the reader gets 1 MiB as its upper limit.
  if (!tmpl || !parse_template(static_cast<const unsigned char*>(tmpl), 1u << 20, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return create_dialog(inst, t, modal ? modal_owner(owner) : owner, proc, param, modal);
}

namespace {
// Low byte first, the order in which Reader::u16 puts a word together again.
void put16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put_text(std::string& b, const std::string& s) {
  // The cast to unsigned char prevents sign extension: the byte 0xE9 is written as E9 00 and not
  // as E9 FF.
  for (char c : s) put16(b, static_cast<unsigned char>(c));
  put16(b, 0);
}
}  // namespace

// Writes the header in the order parse_template reads it, with no menu and the standard dialog
// class. No font data is written, so the style must not contain DS_SETFONT, or the parser would
// take the following bytes for it.
TemplateBuilder::TemplateBuilder(DWORD style, int x, int y, int cx, int cy, const std::string& caption) {
  put32(bytes_, style);
  put32(bytes_, 0);
  put16(bytes_, 0);  // the item count, set by get()
  for (int v : {x, y, cx, cy}) put16(bytes_, static_cast<std::uint32_t>(v & 0xFFFF));
  put16(bytes_, 0);
  put16(bytes_, 0);
  put_text(bytes_, caption);
}

void TemplateBuilder::item(DWORD style, int x, int y, int cx, int cy, int id, const char* cls, const std::string& text) {
  while (bytes_.size() % 4) bytes_ += '\0';
  put32(bytes_, style);
  put32(bytes_, 0);
  for (int v : {x, y, cx, cy, id}) put16(bytes_, static_cast<std::uint32_t>(v & 0xFFFF));
  // The class is always written by name, never as an ordinal.
  put_text(bytes_, cls);
  put_text(bytes_, text);
  put16(bytes_, 0);
  ++count_;
}

const DLGTEMPLATE* TemplateBuilder::get() {
  // The count lies at byte 8, behind the two 32-bit styles. The pointer returned leads into the
  // builder's own buffer, so it is valid only until another item is added or the builder is gone.
  bytes_[8] = static_cast<char>(count_ & 0xFF);
  bytes_[9] = static_cast<char>(count_ >> 8);
  return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
}

std::shared_ptr<CtlState> ctl_state_get(HWND h) {
  std::lock_guard<std::mutex> g(g_state_mu);
  auto it = g_controls.find(h);
  return it == g_controls.end() ? nullptr : it->second;
}

void ctl_state_set(HWND h, std::shared_ptr<CtlState> s) {
  std::lock_guard<std::mutex> g(g_state_mu);
  g_controls[h] = std::move(s);
}

// Forgets everything kept for a window. The entries are taken out under the lock, but the font and
// the states are released after it, so no other code runs while the lock is held.
void drop_window_state(HWND h) {
  std::shared_ptr<DialogState> d;
  std::shared_ptr<CtlState> c;
  {
    std::lock_guard<std::mutex> g(g_state_mu);
    if (auto it = g_dialogs.find(h); it != g_dialogs.end()) d = it->second, g_dialogs.erase(it);
    if (auto it = g_controls.find(h); it != g_controls.end()) c = it->second, g_controls.erase(it);
  }
  if (d && d->own_font) DeleteObject(d->font);
  menu_destroyed_window(h);
}

// Computes a * b / c, rounding halves away from zero for a positive c: 7 * 1 / 2 gives 4 and -7 *
// 1 / 2 gives -4. The product is formed in 64 bits, so it cannot overflow. A zero divisor gives 0.
int mul_div(int a, int b, int c) {
  if (c == 0) return 0;
  long long v = static_cast<long long>(a) * b;
  return static_cast<int>(v >= 0 ? (v + c / 2) / c : (v - c / 2) / c);
}

void notify_parent(HWND ctl, WORD code) {
  HWND parent = GetParent(ctl);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(ctl)), code), static_cast<LPARAM>(ctl));
}

HBRUSH parent_brush(HWND ctl, HDC dc, UINT msg) {
  HWND parent = GetParent(ctl);
  // The parent gets the device context along with the question, so it can set the colours there
  // before it returns a brush. If it returns none, the default procedure chooses.
  LRESULT r = parent ? SendMessageA(parent, msg, static_cast<WPARAM>(dc), static_cast<LPARAM>(ctl)) : 0;
  if (!r) r = DefWindowProcA(ctl, msg, static_cast<WPARAM>(dc), static_cast<LPARAM>(ctl));
  return static_cast<HBRUSH>(r);
}

HFONT window_font(HWND h) {
  auto f = static_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Uses the context of a running paint if there is one; otherwise it gets its own, and the
// destructor releases only that. In both cases the window's font is selected for the object's
// lifetime.
FontDC::FontDC(HWND h, HDC paint_dc) : h_(h), dc_(paint_dc ? paint_dc : GetDC(h)), own_(!paint_dc) {
  old_ = SelectObject(dc_, window_font(h));
}

FontDC::~FontDC() {
  // The old font goes back first, while the context is still held.
  if (old_) SelectObject(dc_, old_);
  if (own_) ReleaseDC(h_, dc_);
}

int FontDC::text_width(const std::string& s) const {
  SIZE sz{0, 0};
  GetTextExtentPoint32A(dc_, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

int FontDC::line_height() const {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc_, &tm);
  return tm.tmHeight;
}

// Removes the marks and reports the first mnemonic in lower case: "Save && E&xit" gives "Save &
// Exit" and 'x'. A doubled mark stands for the character itself, and a single one at the very end
// is kept.
std::string strip_mnemonic(const std::string& text, char* mnemonic) {
  std::string out;
  if (mnemonic) *mnemonic = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mnemonic && !*mnemonic)
        *mnemonic = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    out += text[i];
  }
  return out;
}

// Draws only the border, a black frame with a light and a dark edge inside it, so the caller fills
// the face before. Pushed swaps the shadow to the top and left.
void draw_raised(HDC dc, RECT r, bool pushed) {
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&r, -1, -1);
  HBRUSH light = GetSysColorBrush(pushed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  HBRUSH dark = GetSysColorBrush(pushed ? COLOR_BTNFACE : COLOR_BTNSHADOW);
  RECT top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
  RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
  FillRect(dc, &bottom, dark);
  FillRect(dc, &right, dark);
  // Drawn after the dark edges, so the two corners where they meet take the light colour.
  FillRect(dc, &top, light);
  FillRect(dc, &left, light);
}

bool dialog_ended(HWND dlg, INT_PTR* result) {
  auto st = dialog_state(dlg);
  // A dialog without a state counts as ended, and *result is left untouched. A caller that polls
  // with the same variable therefore keeps the last value it read.
  if (!st) return true;  // gone
  if (result) *result = st->result;
  return st->ended;
}

namespace {

// Whether w owns the dialog (directly or further up its owners).
bool owned_by(HWND dlg, HWND w) {
  for (HWND o = GetWindow(dlg, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
    if (o == w) return true;
  return false;
}

// Ends a dialog as its Cancel button would (Esc), else as its default
// button (a box with Yes and No only), else with IDCANCEL.
void end_as_cancel(HWND dlg) {
  INT_PTR result = 0;
  press(dlg, IDCANCEL);
  // Each step is taken only if the one before did not end the dialog, since a procedure may ignore
  // a command.
  if (dialog_ended(dlg, &result)) return;
  LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(def) == DC_HASDEFID) press(dlg, LOWORD(def));
  if (!dialog_ended(dlg, &result)) EndDialog(dlg, IDCANCEL);
}

}  // namespace

// Runs a modal dialog that was just created: the owner is disabled, the
// answer seam is asked first; a scripted button is pressed, and only with a
// presenter (or when asked to) the loop runs the thread's messages, sending
// WM_ENTERIDLE to the owner whenever the queue is empty, until EndDialog.
INT_PTR run_modal(HWND dlg, HWND owner, const kovplat::UiPrompt& prompt, int headless_answer) {
  // Only an owner that was enabled is enabled again at the end. If an outer dialog already holds
  // it disabled, it stays so.
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  if (owner_was_enabled) EnableWindow(owner, FALSE);
  ShowWindow(dlg, SW_SHOWNORMAL);
  UpdateWindow(dlg);
  INT_PTR result = 0;
  // The procedure may have ended the dialog in WM_INITDIALOG. Then nobody is asked for an answer
  // and the loop below is never entered.
  int answer = dialog_ended(dlg, &result) ? kUiNoAnswer : kovplat::ui_answer(prompt, kUiNoAnswer);
  bool loop = answer == kUiRunLoop || (answer == kUiNoAnswer && kovplat::ui_interactive());
  if (!dialog_ended(dlg, &result) && !loop) {
    int button = answer == kUiNoAnswer ? headless_answer : answer;
    press(dlg, button);
    // If the procedure did not end the dialog on the pressed button, it is ended here, so a run
    // without a user cannot hang. A message box returns that button and other dialogs return
    // IDCANCEL.
    if (!dialog_ended(dlg, &result)) EndDialog(dlg, prompt.kind == kovplat::UiPrompt::MessageBox ? button : IDCANCEL);
  }
  bool idle_sent = false;
  MSG close_later{};
  DWORD style = static_cast<DWORD>(GetWindowLongA(dlg, GWL_STYLE));
  while (!dialog_ended(dlg, &result)) {
    MSG m;
    if (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      idle_sent = false;
      if (m.message == WM_QUIT) {
        // Posted again because this loop has taken it from the queue, and the program's outer loop
        // must still see it.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (m.message == WM_CLOSE && m.hwnd != dlg && owned_by(dlg, m.hwnd)) {
        // A close of a window the dialog holds disabled (a signal, another
        // program): the dialog ends as its Cancel and the close follows.
        close_later = m;
        end_as_cancel(dlg);
        continue;
      }
      // The dialog gets the first look, for its keyboard handling. Messages for other windows of
      // the thread are dispatched as usual.
      if (!IsDialogMessageA(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      continue;
    }
    if (!idle_sent && owner && !(style & DS_NOIDLEMSG)) {
      // Sent once for each idle period; the next message taken from the queue resets it. The loop
      // then starts over, as the owner's handler may have posted something or ended the dialog.
      idle_sent = true;
      SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<LPARAM>(dlg));
      continue;
    }
    WaitMessage();
  }
  // Reads the result once more for the case where the loop was left through WM_QUIT.
  dialog_ended(dlg, &result);
  // Has to happen before the dialog is destroyed, because a disabled window cannot take over the
  // activation.
  if (owner_was_enabled) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) {
    if (owner && GetActiveWindow() == dlg) SetActiveWindow(owner);
    DestroyWindow(dlg);
  }
  // The close taken from the queue earlier is posted again now that its window is enabled, so that
  // window handles it normally.
  if (close_later.hwnd && IsWindow(close_later.hwnd))
    PostMessageA(close_later.hwnd, WM_CLOSE, close_later.wParam, close_later.lParam);
  return result;
}

}  // namespace kovplat::win

using namespace kovplat::win;

// ---- Win32 entries ------------------------------------------------------------------
KOV_EXPORT HWND CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!find_template(inst, name, &t)) return 0;
  return create_dialog(inst, t, owner, proc, param, false);
}

KOV_EXPORT HWND CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param) {
  return create_dialog_indirect(inst, tmpl, owner, proc, param, false);
}

KOV_EXPORT INT_PTR DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  DialogTemplate t;
  if (!find_template(inst, name, &t)) return -1;
  return dialog_box(inst, t, owner, proc, param, template_name(name),
                    IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)) : 0);
}

KOV_EXPORT INT_PTR DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc,
                                           LPARAM param) {
  DialogTemplate t;
  if (!tmpl || !parse_template(reinterpret_cast<const unsigned char*>(tmpl), 1u << 20, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return dialog_box(inst, t, owner, proc, param, "", 0);
}

KOV_EXPORT BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto st = dialog_state(dlg);
  if (!st) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only marks the dialog and hides it. The modal loop notices the mark and destroys the window,
  // so the procedure that called this can finish with a valid handle.
  st->ended = true;
  st->result = result;
  ShowWindow(dlg, SW_HIDE);
  return TRUE;
}

// Gives the dialog procedure the first chance at each message and does the default work only if it
// returns 0. The local shared pointer keeps the state alive even if the procedure destroys the
// dialog.
KOV_EXPORT LRESULT DefDlgProcA(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto st = dialog_state(dlg);
  if (st && st->proc) {
    // Cleared before each call so that a value stored for an earlier message is not returned for
    // this one.
    SetWindowLongA(dlg, DWL_MSGRESULT, 0);
    INT_PTR r = st->proc(dlg, msg, wp, lp);
    if (r) return dialog_result(dlg, msg, r);
    if (msg == WM_INITDIALOG) return 0;  // the procedure set the focus itself
  }
  switch (msg) {
    // Tells create_dialog to set the focus. It is reached only for a dialog without a procedure.
    case WM_INITDIALOG: return TRUE;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(dlg, &r);
      HBRUSH b = parent_brush(dlg, static_cast<HDC>(wp), WM_CTLCOLORDLG);
      FillRect(static_cast<HDC>(wp), &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORDLG: return DefWindowProcA(dlg, msg, wp, lp);
    case WM_CLOSE: {
      HWND c = GetDlgItem(dlg, IDCANCEL);
      // A disabled Cancel button also blocks closing the window. A dialog without one still gets
      // the command.
      if (!c || IsWindowEnabled(c)) press(dlg, IDCANCEL);
      return 0;
    }
    case WM_ACTIVATE:
      if (st && LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Remembered only if the focus is inside this dialog, so a focus elsewhere does not
        // replace the saved control.
        if (IsChild(dlg, f)) st->saved_focus = f;
      } else if (st) {
        HWND f = st->saved_focus && IsWindow(st->saved_focus) ? st->saved_focus : first_tab_stop(dlg);
        // The focus moves only if it is not in the dialog already, which leaves a control that was
        // just clicked alone.
        if (f && !IsChild(dlg, GetFocus())) SetFocus(f);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND f = st && st->saved_focus && IsWindow(st->saved_focus) ? st->saved_focus : first_tab_stop(dlg);
      if (f) SetFocus(f);
      return 0;
    }
    // The id is in the low word and DC_HASDEFID in the high one, by which callers tell an answer
    // from none.
    case DM_GETDEFID: return st && st->defid ? MAKELONG(st->defid, DC_HASDEFID) : 0;
    case DM_SETDEFID: set_default_button(dlg, static_cast<WORD>(wp)); return TRUE;
    case WM_NEXTDLGCTL: {
      // The low word of lp decides what wp means: if it is set, wp is the control's handle;
      // otherwise wp is the direction, nonzero for backwards.
      HWND to = LOWORD(lp) ? static_cast<HWND>(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
      if (to) focus_control(to);
      return 0;
    }
    case WM_SETFONT:
      if (st) st->font = static_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT: return st ? static_cast<LRESULT>(st->font) : 0;
    // The window's last message, so its state can go. The dialog procedure has already had it
    // above.
    case WM_NCDESTROY: drop_window_state(dlg); return 0;
    case WM_SYSKEYDOWN: case WM_SYSCHAR: case WM_SYSKEYUP: case WM_KEYDOWN:
      return DefWindowProcA(dlg, msg, wp, lp);
    default: return DefWindowProcA(dlg, msg, wp, lp);
  }
}

KOV_EXPORT BOOL MapDialogRect(HWND dlg, RECT* r) {
  auto st = dialog_state(dlg);
  if (!st || !r) return FALSE;
  *r = RECT{mul_div(r->left, st->bx, 4), mul_div(r->top, st->by, 8), mul_div(r->right, st->bx, 4),
            mul_div(r->bottom, st->by, 8)};
  return TRUE;
}

KOV_EXPORT LONG GetDialogBaseUnits() {
  static int bx = 0, by = 0;
  // Measured on the first call and then kept. 0 can stand for not yet measured, because
  // dc_font_units never gives less than 1.
  if (!bx) font_units(0, &bx, &by);
  return MAKELONG(static_cast<WORD>(bx), static_cast<WORD>(by));
}

// Lists the tab stops in child order and steps round them as a ring. The starting control is taken
// into the list even if it is no tab stop itself, so that its place in the order is known.
KOV_EXPORT HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> stops;
  for (HWND c : children_of(dlg))
    if (c == ctl || (usable(c) && (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP))) stops.push_back(c);
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), ctl);
  size_t n = stops.size();
  // Without a starting control in the dialog the search begins at the first stop, or at the last
  // when going backwards.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  size_t i = static_cast<size_t>(it - stops.begin());
  for (size_t k = 1; k <= n; ++k) {
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: from 0 of 3
    // backwards, (0 + 3 - 1) % 3 = 2.
    HWND c = stops[previous ? (i + n - k) % n : (i + k) % n];
    if (c != ctl || k == n) return c;
  }
  return ctl;
}

// The group of a control runs from the WS_GROUP control before it (or the
// first) up to the next WS_GROUP control.
KOV_EXPORT HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  auto all = children_of(dlg);
  auto it = std::find(all.begin(), all.end(), ctl);
  if (it == all.end()) return 0;
  size_t i = static_cast<size_t>(it - all.begin()), start = i, end = i + 1;
  while (start > 0 && !(GetWindowLongA(all[start], GWL_STYLE) & WS_GROUP)) --start;
  while (end < all.size() && !(GetWindowLongA(all[end], GWL_STYLE) & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t k = 1; k <= n; ++k) {
    // The same ring as for the tab stops, but counted from the start of the group. In a group of
    // three starting at 4, going back from 4 gives 4 + 2 = 6.
    size_t j = start + (previous ? (i - start + n - k) % n : (i - start + k) % n);
    if (usable(all[j])) return all[j];
  }
  return ctl;
}

KOV_EXPORT BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

KOV_EXPORT UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  // Terminated right away, so the buffer holds an empty text if the control does not exist.
  buf[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(GetWindowTextA(c, buf, size)) : 0;
}

KOV_EXPORT BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
  // The same 32 bits read two ways: 0xFFFFFFFF is written as "-1" or as "4294967295".
  std::string s = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dlg, id, s.c_str());
}

// Accepts a whole number with spaces around it and nothing else, not even a plus sign. A failure
// returns 0, which is also a valid number, so only `ok` tells them apart.
KOV_EXPORT UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed) {
  if (ok) *ok = FALSE;
  char buf[64];
  if (!GetDlgItemTextA(dlg, id, buf, sizeof buf)) return 0;
  const char* s = buf;
  while (*s == ' ') ++s;
  bool neg = is_signed && *s == '-';
  if (neg) ++s;
  if (!std::isdigit(static_cast<unsigned char>(*s))) return 0;
  unsigned long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) {
    v = v * 10 + static_cast<unsigned>(*s - '0');
    // Tested after each digit, so the 64-bit value can never overflow however long the text is.
    if (v > (is_signed ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*s == ' ') ++s;
  // The loop lets 0x80000000 through for signed numbers because -2147483648 is valid. Without the
  // minus sign it is too large and is refused here.
  if (*s || (is_signed && !neg && v > 0x7FFFFFFFull)) return 0;
  if (ok) *ok = TRUE;
  return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

KOV_EXPORT BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

KOV_EXPORT UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

KOV_EXPORT BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  if (first > last) return FALSE;
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

// ---- keyboard navigation ---------------------------------------------------------------
namespace {

// The control whose mnemonic is `ch`: a button itself, or for a static text
// the next control that takes the focus.
HWND mnemonic_target(HWND dlg, char ch) {
  auto all = children_of(dlg);
  for (size_t i = 0; i < all.size(); ++i) {
    HWND c = all[i];
    if (!usable(c)) continue;
    LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
    if (!(code & (DLGC_BUTTON | DLGC_STATIC))) continue;
    // SS_NOPREFIX is tested for statics only, since the same style bit has another meaning for
    // other classes.
    if ((code & DLGC_STATIC) && (GetWindowLongA(c, GWL_STYLE) & SS_NOPREFIX)) continue;
    char buf[256], m = 0;
    GetWindowTextA(c, buf, sizeof buf);
    strip_mnemonic(buf, &m);
    if (m != ch) continue;
    if (code & DLGC_STATIC) {
      for (size_t j = i + 1; j < all.size(); ++j)
        if (usable(all[j]) && !(SendMessageA(all[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) return all[j];
      // A label with the right mnemonic but no usable control behind it ends the search; later
      // controls are not tried.
      return 0;
    }
    return c;
  }
  return 0;
}

void activate_control(HWND dlg, HWND c) {
  LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_BUTTON) {
    // Check boxes and radio buttons take the focus before the click. Push buttons are clicked
    // without it, so the focus stays where the user was typing.
    if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(c);
    SendMessageA(c, BM_CLICK, 0, 0);
  } else {
    focus_control(c);
  }
}

// Handles the keys that belong to the dialog. False means that the key is not used here and goes
// on to the control, which may have claimed it through its dialog code.
bool dialog_key(HWND dlg, MSG* m, LRESULT code) {
  switch (m->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      // A negative key state means that the key is down, so Shift reverses the direction.
      HWND to = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0);
      if (to) focus_control(to);
      return true;
    }
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      HWND to = GetNextDlgGroupItem(dlg, GetFocus(), m->wParam == VK_LEFT || m->wParam == VK_UP);
      // There is nowhere to go in the group. The key still counts as handled and does not reach
      // the control.
      if (!to || to == GetFocus()) return true;
      SetFocus(to);
      // Moving onto a radio button also selects it. The click goes through button_proc, which
      // unchecks the others and tells the parent.
      if (SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageA(to, BM_CLICK, 0, 0);
      return true;
    }
    case VK_RETURN: {
      HWND f = GetFocus();
      // A focused push button takes Enter ahead of the dialog's default button.
      if (f && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(f)) {
        press(dlg, GetDlgCtrlID(f));
        return true;
      }
      // The default button answers Enter even when it is hidden.
      LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
      WORD id = HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(def)) : IDOK;
      HWND b = GetDlgItem(dlg, id);
      if (!b || IsWindowEnabled(b)) press(dlg, id);
      else MessageBeep(0);
      return true;
    }
    case VK_ESCAPE: {
      HWND b = GetDlgItem(dlg, IDCANCEL);
      if (!b || IsWindowEnabled(b)) press(dlg, IDCANCEL);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Works in stages: navigation keys, then mnemonics, then normal dispatch. Except for messages of
// other windows it returns TRUE, and the caller must not dispatch such a message again.
KOV_EXPORT BOOL IsDialogMessageA(HWND dlg, MSG* m) {
  if (!m || !IsWindow(dlg)) return FALSE;
  if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
  // The control that gets the message is asked, with the message itself, so it can claim
  // particular keys.
  LRESULT code = m->hwnd ? SendMessageA(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)) : 0;
  if (m->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS) && dialog_key(dlg, m, code)) return TRUE;
  // With Alt held the mnemonic always works. A plain character counts only where the control does
  // not want characters, so typing in an edit never presses a button.
  if (m->message == WM_SYSCHAR || (m->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)))) {
    char ch = static_cast<char>(std::tolower(static_cast<int>(m->wParam & 0xFF)));
    if (HWND c = ch ? mnemonic_target(dlg, ch) : 0) {
      activate_control(dlg, c);
      return TRUE;
    }
    if (m->message == WM_CHAR) return TRUE;  // a character nobody takes
  }
  TranslateMessage(m);
  DispatchMessageA(m);
  return TRUE;
}
