// Menus and accelerator tables: menu handles built by calls or from menu
// templates, the window menu (system menu) of each window, the menu bar in
// the non-client area, the keyboard and mouse menu loop with WM_INITMENU,
// WM_INITMENUPOPUP and WM_MENUSELECT, pop-up menus, and TranslateAccelerator.
#include "dlg_internal.h"

#include "../base/handles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace kovplat::win {
namespace {

// An item with MF_POPUP uses sub and leaves id at 0; other items use id and leave sub at 0. Code
// that reads either field has to test the flag first.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU sub = 0;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

struct AccelTable {
  std::vector<ACCEL> entries;
};

// The static gives one kind number for the whole run, taken on first use. Menus and accelerator
// tables have separate kinds, and each lookup passes the kind it expects.
int menu_kind() {
  static const int k = kovplat::handle_kind_new();
  return k;
}
int accel_kind() {
  static const int k = kovplat::handle_kind_new();
  return k;
}

std::shared_ptr<Menu> menu_of(HMENU h) { return kovplat::handle_get<Menu>(h, menu_kind()); }

// Guards g_system_menus, which holds at most one window menu for each window. GetSystemMenu fills
// it on demand and menu_destroyed_window takes the entry out.
std::mutex g_sys_mu;
std::unordered_map<HWND, HMENU> g_system_menus;

HMENU new_menu(bool popup) {
  auto m = std::make_shared<Menu>();
  m->popup = popup;
  return kovplat::handle_insert(menu_kind(), m);
}

// The item by command id (searched through the submenus) or by position.
MenuItem* find_item(HMENU h, UINT item, UINT flags, HMENU* owner = nullptr, int* index = nullptr) {
  auto m = menu_of(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    if (index) *index = static_cast<int>(item);
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // Items that open a submenu have no command id, so a command search never returns one and only
    // looks inside it.
    if (!(it.flags & MF_POPUP) && it.id == item) {
      if (owner) *owner = h;
      if (index) *index = static_cast<int>(i);
      return &it;
    }
    if (it.flags & MF_POPUP)
      if (MenuItem* in = find_item(it.sub, item, flags, owner, index)) return in;
  }
  return nullptr;
}

MenuItem make_item(UINT flags, UINT_PTR id, LPCSTR text) {
  MenuItem it;
  // Keeps only the bits that describe the item. Lookup bits such as MF_BYPOSITION, which callers
  // pass in the same argument, are dropped here and never stored.
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK |
                      MF_HELP | MF_OWNERDRAW | MF_BITMAP);
  if (flags & MF_POPUP) it.sub = static_cast<HMENU>(id);
  else it.id = id;
  // For bitmap and owner-drawn items the text argument need not be a string, so it is not read as
  // one.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  return it;
}

// Reads a menu template (the layout kovrc writes) into a menu.
bool read_template(const unsigned char* p, size_t n, size_t* pos, HMENU into) {
  // Reads a little-endian word and steps over it; with fewer than two bytes left it returns false
  // and leaves pos alone. The bytes 05 01 give 0x0105.
  auto u16 = [&](WORD* v) {
    if (*pos + 2 > n) return false;
    *v = static_cast<WORD>(p[*pos] | (p[*pos + 1] << 8));
    *pos += 2;
    return true;
  };
  for (;;) {
    WORD flags = 0, id = 0, c = 0;
    if (!u16(&flags)) return false;
    // A submenu entry has no id word; its text follows the flags directly. The words 0x0080,
    // 0x0005, 'A', 0 are therefore a last item with id 5 and the text "A".
    if (!(flags & MF_POPUP) && !u16(&id)) return false;
    std::string text;
    while (u16(&c) && c) text += static_cast<char>(c & 0xFF);
    if (*pos > n) return false;
    // MF_END only marks the last item of a level in the template, so it must not reach the item's
    // own flags.
    UINT f = flags & ~MF_END;
    if (flags & MF_POPUP) {
      HMENU sub = new_menu(true);
      if (!read_template(p, n, pos, sub)) return false;
      AppendMenuA(into, f, static_cast<UINT_PTR>(sub), text.c_str());
    } else {
      // The template writes a separator as an item with no text and id 0, and it gets its flag
      // here.
      AppendMenuA(into, f | (text.empty() && id == 0 ? MF_SEPARATOR : 0), id, text.c_str());
    }
    if (flags & MF_END) return true;
  }
}

HMENU default_system_menu() {
  HMENU m = new_menu(true);
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return m;
}

// ---- the menu loop ------------------------------------------------------------------
struct PopupState : CtlState {
  HMENU menu = 0;
  int sel = -1;
};

// One open menu of the loop. The first level is the bar or a free pop-up, each further one is the
// submenu opened from the level before, and the last one takes the keys.
struct Level {
  HMENU menu;
  int sel;
  HWND window;  // the pop-up window, or 0 for the bar
};

class MenuLoop {
 public:
  // With a bar the first level exists at once. Without one, start_popup has to be called before
  // run, which reads levels_[0]. The system flag marks the window menu in the messages sent to the
  // owner.
  MenuLoop(HWND owner, HMENU bar, bool system) : owner_(owner), system_(system) {
    if (bar) levels_.push_back(Level{bar, -1, 0});
  }
  ~MenuLoop() {
    while (!levels_.empty()) close_top();
  }

  // Runs until an item is chosen (its id) or the menu is left (0).
  UINT_PTR run(int start, bool open_first, int mnemonic) {
    SendMessageA(owner_, WM_ENTERMENULOOP, 0, 0);
    // The owner hears of the menu before anything is selected or opened, so its handler can still
    // gray, check or change items.
    SendMessageA(owner_, WM_INITMENU, static_cast<WPARAM>(levels_[0].menu), 0);
    if (levels_[0].window == 0 && !mnemonic) select(0, std::max(start, 0));
    // A letter that fits no item ends the loop before the first step, and run returns 0. A letter
    // that fits has already selected its item and opened or chosen it.
    if (mnemonic && !by_mnemonic(static_cast<char>(mnemonic))) done_ = true;
    else if (open_first) open_submenu();
    while (!done_) step();
    while (!levels_.empty()) close_top();
    // A high word of 0xFFFF with a null menu tells the owner that the menu has closed, so it can
    // clear a help text shown for the last item.
    SendMessageA(owner_, WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
    SendMessageA(owner_, WM_EXITMENULOOP, 0, 0);
    return chosen_;
  }

  // A pop-up menu of its own (TrackPopupMenu): the first level is a window.
  void start_popup(HMENU m, int x, int y) {
    SendMessageA(owner_, WM_INITMENUPOPUP, static_cast<WPARAM>(m), 0);
    levels_.push_back(Level{m, -1, popup_window(m, x, y)});
  }

 private:
  Menu* menu(size_t level) {
    auto m = menu_of(levels_[level].menu);
    return m.get();
  }

  bool selectable(const MenuItem& it) const { return !(it.flags & MF_SEPARATOR); }

  // Records the selection of a level, tells the owner and has the level redrawn. When the index is
  // out of range or the menu is gone, the index is still stored but nothing is sent.
  void select(size_t level, int i) {
    Level& l = levels_[level];
    l.sel = i;
    Menu* m = menu(level);
    if (!m || i < 0 || i >= static_cast<int>(m->items.size())) return;
    const MenuItem& it = m->items[static_cast<size_t>(i)];
    UINT f = it.flags | MF_HILITE | (system_ ? MF_SYSMENU : 0);
    // WM_MENUSELECT identifies a submenu item by its position and a plain item by its command id.
    WORD id = (it.flags & MF_POPUP) ? static_cast<WORD>(i) : static_cast<WORD>(it.id);
    SendMessageA(owner_, WM_MENUSELECT, MAKELONG(id, static_cast<WORD>(f)), static_cast<LPARAM>(l.menu));
    if (l.window) {
      // The window procedure paints from its own PopupState, not from levels_, so both copies of
      // the selection must change together.
      ctl_state<PopupState>(l.window)->sel = i;
      InvalidateRect(l.window, nullptr, FALSE);
    } else {
      RedrawWindow(owner_, nullptr, 0, RDW_FRAME | RDW_INVALIDATE);
    }
  }

  // Steps from the selected item to the next one that is no separator, wrapping at both ends. The
  // loop is limited to n tries, so a menu of separators alone cannot hang it.
  void move(int delta) {
    size_t lv = levels_.size() - 1;
    Menu* m = menu(lv);
    if (!m || m->items.empty()) return;
    int n = static_cast<int>(m->items.size()), i = levels_[lv].sel;
    for (int k = 0; k < n; ++k) {
      // With nothing selected, down starts before the first item and up starts at item 0. For n =
      // 3, down gives (-1 + 1 + 3) % 3 = 0 and up gives (0 - 1 + 3) % 3 = 2, the last item. Adding
      // n keeps the remainder from going negative.
      i = ((i < 0 ? (delta > 0 ? -1 : 0) : i) + delta + n) % n;
      if (selectable(m->items[static_cast<size_t>(i)])) break;
    }
    select(lv, i);
  }

  HWND popup_window(HMENU m, int x, int y) {
    auto mm = menu_of(m);
    // The size of 10 by 10 is provisional: the text can only be measured with the font of an
    // existing window. The window is shown by the SetWindowPos below, once its real size is known.
    HWND w = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP | WS_BORDER, x, y, 10, 10, owner_, 0, 0, nullptr);
    if (!w) return 0;
    ctl_state<PopupState>(w)->menu = m;
    FontDC f(w);
    int width = 40, height = 2;
    for (const auto& it : mm->items) {
      width = std::max(width, f.text_width(strip_mnemonic(it.text, nullptr)) + 40);
      // These row heights must match those in click and menu_popup_proc, or clicks land on the
      // wrong item. With a line height of 16, two items and a separator need 2 + 20 + 20 + 8 = 50.
      height += (it.flags & MF_SEPARATOR) ? 8 : f.line_height() + 4;
    }
    SetWindowPos(w, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return w;
  }

  // The selected item of the innermost level (null when none), and its index.
  const MenuItem* selected_item(size_t* level, int* index) {
    *level = levels_.size() - 1;
    Menu* m = menu(*level);
    *index = levels_[*level].sel;
    if (!m || *index < 0 || *index >= static_cast<int>(m->items.size())) return nullptr;
    return &m->items[static_cast<size_t>(*index)];
  }

  // Opens the submenu of the selected item as a new innermost level. Does nothing for a plain,
  // grayed or disabled item or when nothing is selected.
  void open_submenu() {
    size_t lv;
    int i;
    const MenuItem* sel = selected_item(&lv, &i);
    if (!sel) return;
    const MenuItem& it = *sel;
    if (!(it.flags & MF_POPUP) || (it.flags & (MF_GRAYED | MF_DISABLED))) return;
    // Sent before the pop-up window is measured, so items the owner adds or changes in its handler
    // are counted in the size. The low word is the item's position, the high word is 1 for the
    // window menu.
    SendMessageA(owner_, WM_INITMENUPOPUP, static_cast<WPARAM>(it.sub), MAKELONG(static_cast<WORD>(i), system_ ? 1 : 0));
    POINT at = item_corner(lv, i);
    levels_.push_back(Level{it.sub, -1, popup_window(it.sub, at.x, at.y)});
    // Starting from -1, this selects the first item that is no separator, so the arrow keys and
    // Enter work at once.
    move(1);
  }

  // Where the submenu of item i of a level opens (screen): under a bar
  // item, beside a pop-up item.
  POINT item_corner(size_t lv, int i) {
    RECT r{0, 0, 0, 0};
    if (levels_[lv].window) {
      GetWindowRect(levels_[lv].window, &r);
      FontDC f(levels_[lv].window);
      return POINT{r.right, r.top + i * (f.line_height() + 4)};
    }
    GetWindowRect(owner_, &r);
    RECT c;
    GetClientRect(owner_, &c);
    POINT o{0, 0};
    ClientToScreen(owner_, &o);
    FontDC f(owner_);
    int x = o.x;
    Menu* m = menu(0);
    // Each bar item is as wide as its text without the mnemonic mark plus 16, as in bar_item_at
    // and menu_bar_paint. After texts of 30 and 40 the third item starts at 46 + 56 = 102 from the
    // left edge of the client area. The client top is also the lower edge of the bar.
    for (int k = 0; m && k < i; ++k) x += f.text_width(strip_mnemonic(m->items[static_cast<size_t>(k)].text, nullptr)) + 16;
    return POINT{x, o.y};
  }

  void close_top() {
    if (levels_.back().window) DestroyWindow(levels_.back().window);
    levels_.pop_back();
  }

  // Acts on the selected item of the innermost level. A submenu opens and the loop goes on; a
  // grayed, disabled or separator item only beeps and the menu stays. Any other item stores its id
  // and ends the loop, and run's callers send the command.
  void choose() {
    size_t lv;
    int i;
    const MenuItem* sel = selected_item(&lv, &i);
    if (!sel) return;
    const MenuItem& it = *sel;
    if (it.flags & MF_POPUP) {
      open_submenu();
      return;
    }
    if (it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) {
      MessageBeep(0);
      return;
    }
    chosen_ = it.id;
    done_ = true;
  }

  // Picks the first item of the innermost level with this mnemonic, ignoring the case of the typed
  // letter. True means that an item matched, even if it was disabled and choose only beeped.
  bool by_mnemonic(char ch) {
    size_t lv = levels_.size() - 1;
    Menu* m = menu(lv);
    if (!m) return false;
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (size_t i = 0; i < m->items.size(); ++i) {
      char k = 0;
      strip_mnemonic(m->items[i].text, &k);
      if (k == ch) {
        select(lv, static_cast<int>(i));
        choose();
        return true;
      }
    }
    return false;
  }

  void key(WPARAM vk) {
    size_t lv = levels_.size() - 1;
    bool on_bar = levels_[lv].window == 0;
    switch (vk) {
      case VK_ESCAPE:
        // Escape goes back one level at a time and leaves the menu only from the first one.
        if (levels_.size() == 1) done_ = true;
        else close_top();
        break;
      case VK_MENU: case VK_F10: done_ = true; break;
      case VK_RETURN: if (on_bar) open_submenu(); else choose(); break;
      case VK_UP: if (!on_bar) move(-1); break;
      case VK_DOWN: if (on_bar) open_submenu(); else move(1); break;
      case VK_LEFT: case VK_RIGHT: {
        bool right = vk == VK_RIGHT;
        if (!on_bar && right) {
          Menu* m = menu(lv);
          int i = levels_[lv].sel;
          if (m && i >= 0 && (m->items[static_cast<size_t>(i)].flags & MF_POPUP)) {
            open_submenu();
            break;
          }
        }
        // Above level 1 the left key only goes back to the parent pop-up. At level 1 under a bar
        // it falls through and moves to the neighbouring bar item instead.
        if (!on_bar && !right && lv > 1) {
          close_top();
          break;
        }
        if (levels_[0].window) break;  // a pop-up menu of its own has no bar to walk
        // Remembered before the pop-ups close, so that walking along the bar with an open menu
        // opens the next item's menu too, while a bar with nothing open only moves its highlight.
        bool was_open = levels_.size() > 1;
        while (levels_.size() > 1) close_top();
        move(right ? 1 : -1);
        if (was_open) open_submenu();
        break;
      }
      default: break;
    }
  }

  void click(POINT screen) {
    // Goes from the innermost level outwards, since a submenu may overlap its parent and the one
    // on top has to get the click. The bar level has no window and is skipped.
    for (size_t lv = levels_.size(); lv-- > 0;) {
      HWND w = levels_[lv].window;
      if (!w) continue;
      RECT r;
      GetWindowRect(w, &r);
      if (!PtInRect(&r, screen)) continue;
      while (levels_.size() > lv + 1) close_top();
      FontDC f(w);
      Menu* m = menu(lv);
      // The window rectangle includes the border, so the first row starts one pixel below its top.
      int y = r.top + 1;
      for (size_t i = 0; m && i < m->items.size(); ++i) {
        int h = (m->items[i].flags & MF_SEPARATOR) ? 8 : f.line_height() + 4;
        if (screen.y >= y && screen.y < y + h) {
          select(lv, static_cast<int>(i));
          choose();
          return;
        }
        y += h;
      }
      // The point is inside the pop-up but on no row, such as on its border; the menu stays open.
      return;
    }
    done_ = true;  // a click outside leaves the menu
  }

  // Handles one message, or waits when there is none. Keys and button presses drive the menu
  // instead of reaching their windows; messages not listed here are dispatched, so painting and
  // timers go on while the menu is open.
  void step() {
    MSG m;
    if (!PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
      if (!kovplat::ui_interactive()) {
        done_ = true;  // headless: nobody can answer, so nothing waits
        return;
      }
      // Lets the owner do idle work before the thread blocks. The window passed is the innermost
      // pop-up, or 0 while only the bar is active.
      SendMessageA(owner_, WM_ENTERIDLE, MSGF_MENU, static_cast<LPARAM>(levels_.back().window));
      WaitMessage();
      return;
    }
    switch (m.message) {
      case WM_KEYDOWN: case WM_SYSKEYDOWN: {
        TranslateMessage(&m);  // a letter's WM_CHAR picks the item by its mnemonic
        key(m.wParam);
        // The key that ended the menu (Enter, Escape) ends there: its
        // character must not reach the control that has the focus next.
        MSG c;
        if (done_)
          while (PeekMessageA(&c, m.hwnd, WM_CHAR, WM_CHAR, PM_REMOVE) ||
                 PeekMessageA(&c, m.hwnd, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
          }
        return;
      }
      case WM_CHAR: case WM_SYSCHAR: by_mnemonic(static_cast<char>(m.wParam)); return;
      case WM_KEYUP: case WM_SYSKEYUP: return;
      case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: {
        // The SHORT casts keep the sign of coordinates left of or above the origin: a low word of
        // 0xFFF6 is -10, not 65526. WM_LBUTTONDOWN carries client coordinates and is converted
        // below; WM_NCLBUTTONDOWN is in screen coordinates already.
        POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(m.lParam))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(m.lParam)))};
        if (m.message == WM_LBUTTONDOWN) ClientToScreen(m.hwnd, &p);
        click(p);
        return;
      }
      // Taking WM_QUIT off the queue would hide it from the program's own message loop, so it is
      // posted again before the menu ends.
      case WM_QUIT: PostQuitMessage(static_cast<int>(m.wParam)); done_ = true; return;
      default: DispatchMessageA(&m); return;
    }
  }

  HWND owner_;
  bool system_;
  std::vector<Level> levels_;
  bool done_ = false;
  UINT_PTR chosen_ = 0;
};

// Posts the command instead of sending it, so it runs from the window's message loop after the
// menu loop has returned. Id 0 means that nothing was chosen, so an item whose id is 0 sends no
// command either.
void finish(HWND hwnd, UINT_PTR id, bool system) {
  if (!id) return;
  if (system) PostMessageA(hwnd, WM_SYSCOMMAND, id, 0);
  else PostMessageA(hwnd, WM_COMMAND, MAKELONG(static_cast<WORD>(id), 0), 0);
}

// Returns the index of the bar item under a screen point, or -1. Only x is compared, so the caller
// must already know that the point lies in the bar.
int bar_item_at(HWND hwnd, HMENU bar, POINT screen) {
  auto m = menu_of(bar);
  if (!m) return -1;
  POINT o{0, 0};
  ClientToScreen(hwnd, &o);
  FontDC f(hwnd);
  int x = o.x;
  for (size_t i = 0; i < m->items.size(); ++i) {
    int w = f.text_width(strip_mnemonic(m->items[i].text, nullptr)) + 16;
    if (screen.x >= x && screen.x < x + w) return static_cast<int>(i);
    x += w;
  }
  return -1;
}

}  // namespace

void menu_bar_paint(HWND hwnd, HDC dc, RECT bar) {
  HMENU h = GetMenu(hwnd);
  auto m = menu_of(h);
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  if (!m) return;
  HGDIOBJ old = SelectObject(dc, window_font(hwnd));
  SetBkMode(dc, TRANSPARENT);
  int x = bar.left;
  for (const auto& it : m->items) {
    SIZE s{0, 0};
    std::string plain = strip_mnemonic(it.text, nullptr);
    GetTextExtentPoint32A(dc, plain.c_str(), static_cast<int>(plain.size()), &s);
    RECT r{x, bar.top, x + s.cx + 16, bar.bottom};
    SetTextColor(dc, GetSysColor((it.flags & MF_GRAYED) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    // Draws the text with its mark so that DrawTextA underlines the mnemonic, while the width
    // above was measured on the text without it.
    DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    x = r.right;
  }
  SelectObject(dc, old);
}

// Runs the menu for a key and returns true when it was used, even if nothing was chosen. Only
// WM_SYSCHAR supplies a letter; for other messages ch is 0 and the bar's first item is highlighted
// without opening.
bool menu_key(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  HMENU bar = GetMenu(hwnd);
  int ch = msg == WM_SYSCHAR ? static_cast<int>(wp) : 0;
  // Alt+Space opens the window menu even when there is a bar; without a bar any other letter does
  // so too.
  if (ch == ' ' || (!bar && ch)) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    MenuLoop loop(hwnd, 0, true);
    RECT r;
    GetWindowRect(hwnd, &r);
    loop.start_popup(sys, r.left, r.top);
    finish(hwnd, loop.run(0, false, 0), true);
    return true;
  }
  if (!bar) return false;
  MenuLoop loop(hwnd, bar, false);
  finish(hwnd, loop.run(0, false, ch), false);
  return true;
}

void menu_bar_click(HWND hwnd, POINT screen) {
  HMENU bar = GetMenu(hwnd);
  int i = bar_item_at(hwnd, bar, screen);
  if (i < 0) return;
  // The loop starts on the clicked item and opens its submenu at once.
  MenuLoop loop(hwnd, bar, false);
  finish(hwnd, loop.run(i, true, 0), false);
}

void menu_destroyed_window(HWND hwnd) {
  HMENU sys = 0;
  {
    std::lock_guard<std::mutex> g(g_sys_mu);
    auto it = g_system_menus.find(hwnd);
    if (it == g_system_menus.end()) return;
    sys = it->second;
    g_system_menus.erase(it);
  }
  DestroyMenu(sys);
}

LRESULT menu_popup_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A menu never becomes the active window: a click on an item leaves the
  // activation with the window the menu belongs to (a form shown modally by
  // the item's command takes that window as its owner).
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (msg != WM_PAINT) return DefWindowProcA(h, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return 0;
  auto st = ctl_state<PopupState>(h);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
  FontDC f(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // Client coordinates start inside the border, so rows begin at 0 here while click adds one
  // pixel.
  int y = 0;
  auto m = menu_of(st->menu);
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (it.flags & MF_SEPARATOR) {
      RECT line{2, y + 3, r.right - 2, y + 4};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      y += 8;
      continue;
    }
    RECT row{0, y, r.right, y + f.line_height() + 4};
    bool hi = static_cast<int>(i) == st->sel;
    if (hi) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor((it.flags & MF_GRAYED) ? COLOR_GRAYTEXT : hi ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    if (it.flags & MF_CHECKED) TextOutA(dc, 4, y + 2, "x", 1);
    std::string label = it.text, accel;
    // A tab splits the label from its key hint: "&Close\tAlt+F4" draws "&Close" on the left and
    // "Alt+F4" at the right edge.
    if (size_t tab = label.find('\t'); tab != std::string::npos) accel = label.substr(tab + 1), label.resize(tab);
    RECT tr{18, y, r.right - 4, row.bottom};
    DrawTextA(dc, label.c_str(), static_cast<int>(label.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawTextA(dc, accel.c_str(), static_cast<int>(accel.size()), &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    if (it.flags & MF_POPUP) TextOutA(dc, r.right - 10, y + 2, ">", 1);
    y = row.bottom;
  }
  EndPaint(h, &ps);
  return 0;
}

}  // namespace kovplat::win

using namespace kovplat::win;

// ---- Win32 entries -------------------------------------------------------------------
KOV_EXPORT HMENU CreateMenu() { return new_menu(false); }
KOV_EXPORT HMENU CreatePopupMenu() { return new_menu(true); }
KOV_EXPORT BOOL IsMenu(HMENU menu) { return menu_of(menu) ? TRUE : FALSE; }

KOV_EXPORT BOOL DestroyMenu(HMENU menu) {
  auto m = menu_of(menu);
  if (!m) return FALSE;
  // The handle goes first while m keeps the items alive for the loop. A menu that contains itself
  // therefore ends the recursion, as the second call no longer finds the handle.
  kovplat::handle_erase(menu, menu_kind());
  for (auto& it : m->items)
    if (it.flags & MF_POPUP) DestroyMenu(it.sub);
  return TRUE;
}

KOV_EXPORT HMENU LoadMenuIndirectA(const void* tmpl) {
  if (!tmpl) return 0;
  HMENU m = new_menu(false);
  size_t pos = 4;
  if (!read_template(static_cast<const unsigned char*>(tmpl), 1u << 20, &pos, m)) {
    DestroyMenu(m);
    return 0;
  }
  return m;
}

KOV_EXPORT HMENU LoadMenuA(HINSTANCE inst, LPCSTR name) {
  const unsigned char* data = nullptr;
  size_t size = 0;
  if (!kovplat::resource_data(inst, RT_MENU, name, &data, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HMENU m = new_menu(false);
  size_t pos = 4;
  // The items start after four header bytes, so a shorter resource is rejected. On failure the
  // partly built menu is destroyed with the submenus already attached to it.
  if (size < 4 || !read_template(data, size, &pos, m)) {
    DestroyMenu(m);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return m;
}

// Inserts before the item at pos, or at the end for 0xFFFFFFFF. A position past the end is
// clamped: 10 in a menu of three items appends at 3.
KOV_EXPORT BOOL InsertMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
  auto m = menu_of(menu);
  if (!m) return FALSE;
  size_t at = m->items.size();
  if (pos != 0xFFFFFFFFu) {
    if (flags & MF_BYPOSITION) {
      at = std::min<size_t>(pos, m->items.size());
    } else {
      HMENU owner = 0;
      int index = 0;
      if (!find_item(menu, pos, 0, &owner, &index)) return FALSE;
      // The command may belong to a submenu, so the insertion is repeated by position in the menu
      // that holds the item.
      return InsertMenuA(owner, static_cast<UINT>(index), flags | MF_BYPOSITION, id, text);
    }
  }
  m->items.insert(m->items.begin() + static_cast<long>(at), make_item(flags, id, text));
  return TRUE;
}

KOV_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  return InsertMenuA(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

KOV_EXPORT BOOL ModifyMenuA(HMENU menu, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
  MenuItem* it = find_item(menu, pos, flags);
  if (!it) return FALSE;
  *it = make_item(flags, id, text);
  return TRUE;
}

// Takes the item out but leaves its submenu alive, so that the caller can attach it elsewhere or
// destroy it; destroying the parent no longer reaches it.
KOV_EXPORT BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags) {
  HMENU owner = 0;
  int index = 0;
  if (!find_item(menu, pos, flags, &owner, &index)) return FALSE;
  auto m = menu_of(owner);
  m->items.erase(m->items.begin() + index);
  return TRUE;
}

KOV_EXPORT BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags) {
  MenuItem* it = find_item(menu, pos, flags);
  if (!it) return FALSE;
  // Read before RemoveMenu, which erases the item and leaves the pointer invalid.
  HMENU sub = (it->flags & MF_POPUP) ? it->sub : 0;
  if (!RemoveMenu(menu, pos, flags)) return FALSE;
  if (sub) DestroyMenu(sub);
  return TRUE;
}

KOV_EXPORT BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = find_item(menu, item, flags);
  if (!it) return -1;
  // The previous state is returned, so a caller can put it back later; -1 means that no such item
  // exists.
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

KOV_EXPORT DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = find_item(menu, item, flags);
  if (!it) return 0xFFFFFFFFu;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

KOV_EXPORT UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = find_item(menu, item, flags);
  if (!it) return 0xFFFFFFFFu;
  if (it->flags & MF_POPUP) {
    auto sub = menu_of(it->sub);
    // For a submenu the number of its items sits above the low flag byte: three items with flags
    // 0x10 give 0x310. A plain item returns all its flags.
    return (static_cast<UINT>(sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF);
  }
  return it->flags;
}

KOV_EXPORT int GetMenuItemCount(HMENU menu) {
  auto m = menu_of(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

KOV_EXPORT UINT GetMenuItemID(HMENU menu, int pos) {
  auto m = menu_of(menu);
  if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  const MenuItem& it = m->items[static_cast<size_t>(pos)];
  return (it.flags & MF_POPUP) ? 0xFFFFFFFFu : static_cast<UINT>(it.id);
}

KOV_EXPORT int GetMenuStringA(HMENU menu, UINT item, LPSTR buf, int size, UINT flags) {
  MenuItem* it = find_item(menu, item, flags);
  if (!it) return 0;
  // Without a buffer the full text length is returned, so the caller can size one. With a buffer
  // the result is the length after truncation: size 4 turns "Restore" into "Res" and returns 3.
  if (!buf || size <= 0) return static_cast<int>(it->text.size());
  std::snprintf(buf, static_cast<size_t>(size), "%s", it->text.c_str());
  return static_cast<int>(std::strlen(buf));
}

KOV_EXPORT HMENU GetSubMenu(HMENU menu, int pos) {
  auto m = menu_of(menu);
  if (!m || pos < 0 || pos >= static_cast<int>(m->items.size())) return 0;
  const MenuItem& it = m->items[static_cast<size_t>(pos)];
  return (it.flags & MF_POPUP) ? it.sub : 0;
}

KOV_EXPORT HMENU GetMenu(HWND hwnd) {
  auto w = find(hwnd);
  if (!w || (w->style & WS_CHILD)) return 0;
  std::lock_guard<std::recursive_mutex> g(wm_lock());
  return w->has_menu ? w->menu : 0;
}

// Only the handle in the window changes; the previous menu is not destroyed and remains the
// caller's. A child window or a handle that is no menu is refused, while 0 removes the bar.
KOV_EXPORT BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto w = find(hwnd);
  if (!w || (w->style & WS_CHILD) || (menu && !menu_of(menu))) return FALSE;
  bool had;
  {
    std::lock_guard<std::recursive_mutex> g(wm_lock());
    had = w->has_menu;
    w->menu = menu;
    w->has_menu = menu != 0;
    w->nc_dirty = true;
  }
  // The client area changes only when a bar appears or disappears, not when one menu replaces
  // another. The call is made after the window lock is released.
  if (had != (menu != 0)) notify_size(w);
  return TRUE;
}

KOV_EXPORT BOOL DrawMenuBar(HWND hwnd) {
  return RedrawWindow(hwnd, nullptr, 0, RDW_FRAME | RDW_INVALIDATE);
}

// The menu is built on the first request and kept, so changes to it last until a revert. A revert
// destroys it and returns 0; the next plain call builds the default again.
KOV_EXPORT HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return 0;
  std::lock_guard<std::mutex> g(g_sys_mu);
  auto it = g_system_menus.find(hwnd);
  if (revert) {
    if (it != g_system_menus.end()) {
      DestroyMenu(it->second);
      g_system_menus.erase(it);
    }
    return 0;
  }
  if (it != g_system_menus.end()) return it->second;
  HMENU m = default_system_menu();
  g_system_menus[hwnd] = m;
  return m;
}

// Blocks until the menu is left. With TPM_RETURNCMD the chosen id is the result and no WM_COMMAND
// is posted, and 0 then means that nothing was chosen.
KOV_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!menu_of(menu) || !IsWindow(owner)) return FALSE;
  MenuLoop loop(owner, 0, false);
  loop.start_popup(menu, x, y);
  UINT_PTR id = loop.run(0, false, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  finish(owner, id, false);
  return TRUE;
}

// ---- accelerators ---------------------------------------------------------------------
KOV_EXPORT HACCEL CreateAcceleratorTableA(const ACCEL* table, int count) {
  if (!table || count <= 0) return 0;
  auto t = std::make_shared<AccelTable>();
  t->entries.assign(table, table + count);
  return kovplat::handle_insert(accel_kind(), t);
}

KOV_EXPORT HACCEL LoadAcceleratorsA(HINSTANCE inst, LPCSTR name) {
  const unsigned char* d = nullptr;
  size_t size = 0;
  if (!kovplat::resource_data(inst, RT_ACCELERATOR, name, &d, &size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::vector<ACCEL> v;
  // Each entry takes eight bytes, of which the first six are used: flags, key and command as
  // little-endian words. Flags of 0x89 give fVirt 0x09, a virtual key with Ctrl, and the bit 0x80
  // marks the last entry. An incomplete entry at the end is ignored.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    WORD flags = static_cast<WORD>(d[i] | (d[i + 1] << 8));
    v.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), static_cast<WORD>(d[i + 2] | (d[i + 3] << 8)),
                      static_cast<WORD>(d[i + 4] | (d[i + 5] << 8))});
    if (flags & 0x80) break;
  }
  return CreateAcceleratorTableA(v.data(), static_cast<int>(v.size()));
}

KOV_EXPORT BOOL DestroyAcceleratorTable(HACCEL accel) {
  return kovplat::handle_erase(accel, accel_kind()) ? TRUE : FALSE;
}

// A key of the table: a virtual key with the shift states, or a character.
// The command goes to the window as WM_COMMAND (1 in the high word) unless
// it names a grayed or disabled item of the window's menu.
KOV_EXPORT int TranslateAcceleratorA(HWND hwnd, HACCEL accel, MSG* msg) {
  auto t = kovplat::handle_get<AccelTable>(accel, accel_kind());
  if (!t || !msg || !IsWindow(hwnd)) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : t->entries) {
    bool virt = a.fVirt & FVIRTKEY;
    if (virt != key || a.key != (msg->wParam & 0xFFFF)) continue;
    // Shift and Ctrl must match exactly, so an entry for Ctrl+S does not fire on Ctrl+Shift+S.
    // Character entries skip this test because the character already reflects those keys; Alt is
    // compared for both kinds.
    if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl)) continue;
    if (((a.fVirt & FALT) != 0) != alt) continue;
    HMENU bar = GetMenu(hwnd);
    if (bar) {
      // Gives the window the chance to update its grayed items before the state is read, as it
      // would when the menu opens.
      SendMessageA(hwnd, WM_INITMENU, static_cast<WPARAM>(bar), 0);
      UINT state = GetMenuState(bar, a.cmd, MF_BYCOMMAND);
      // The key counts as handled although no command is sent, so it is not passed on as ordinary
      // input. A command that is not in the menu gives 0xFFFFFFFF and is sent.
      if (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    SendMessageA(hwnd, WM_COMMAND, MAKELONG(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
