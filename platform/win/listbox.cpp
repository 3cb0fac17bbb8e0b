// The LISTBOX and COMBOBOX controls. A list box keeps its items (text and
// data), sorted on demand, with one, several or an extended selection, tab
// stops, owner-drawn items and a file listing (LB_DIR). A combo box is a
// selection field (an EDIT child, or drawn for a drop-down list) over a list
// box: a child for CBS_SIMPLE, a pop-up window while dropped down otherwise.
#include "dlg_internal.h"

#include "../fs/fs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace kovplat::win {
namespace {

// Implements two window procedures that work together through messages. listbox_proc handles
// input, painting and scrolling and passes the LB_ messages to list_message, which works on the
// items in ListState. combobox_proc holds no items: it forwards item messages to a list window it
// creates. That list learns its combo box from the creation parameter and reports to it with
// WM_COMMAND, which the combo box turns into CBN_ codes for its own parent. Owner-draw requests
// skip the combo box and go to its parent. The selection field is refreshed by show_selection, so
// code that changes the selection must call it.
constexpr UINT DDL_DIRECTORY = 0x10, DDL_DRIVES = 0x4000, DDL_EXCLUSIVE = 0x8000;
// listbox_notify writes kComboListId into WM_COMMAND itself, so combo_command also recognises a
// pop-up list, which is created without an id.
constexpr int kComboEditId = 1001, kComboListId = 1000;

// The value given at insertion goes into text for lists with strings and into data for owner-drawn
// lists without them. The selection is kept in the item, so it moves along when others are
// inserted or deleted. A height of 0 means the common row height.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool sel = false;
  int height = 0;
};

// caret, anchor and top are indexes into items, with -1 for no caret or anchor, so code that adds
// or removes items has to keep caret in step. An item_height of 0 means not measured yet;
// row_height fills it on demand.
struct ListState : CtlState {
  std::vector<Item> items;
  int caret = -1, anchor = -1, top = 0, item_height = 0;
  std::vector<int> tabs;
  bool tracking = false, focused = false;
  bool frozen = false;  // WM_SETREDRAW FALSE: the scroll bar and picture follow when it ends
  HWND combo = 0;  // the combo box this list belongs to
};

// edit stays 0 for a drop-down list, and the code tests it to choose between the EDIT child and
// the text kept by DefWindowProcA.
struct ComboState : CtlState {
  HWND edit = 0, list = 0;
  bool dropped = false;
  // The height given at creation, which counts the selection field as well as the list.
  int dropped_height = 100;
};

DWORD listbox_style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
bool owner_drawn(HWND h) { return listbox_style_of(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
// Lists drawn here hold strings whatever the style says; only an owner-drawn list needs
// LBS_HASSTRINGS for that.
bool has_strings(HWND h) { return !owner_drawn(h) || (listbox_style_of(h) & LBS_HASSTRINGS); }
bool multi(HWND h) { return listbox_style_of(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

// Where the list's notifications and owner-draw requests go.
HWND list_parent(HWND h, const ListState& st) { return st.combo ? GetParent(st.combo) : GetParent(h); }
// The parent knows the combo box and not its inner list, so requests carry the combo box's id.
UINT list_ctl_id(HWND h, const ListState& st) { return static_cast<UINT>(GetDlgCtrlID(st.combo ? st.combo : h)); }
UINT list_ctl_type(const ListState& st) { return st.combo ? ODT_COMBOBOX : ODT_LISTBOX; }

// A combo box is told of each code whether or not LBS_NOTIFY is set, because it keeps its field in
// step from these messages.
void listbox_notify(HWND h, const ListState& st, WORD code) {
  if (st.combo) {
    SendMessageA(st.combo, WM_COMMAND, MAKELONG(kComboListId, code), static_cast<LPARAM>(h));
    return;
  }
  if (listbox_style_of(h) & LBS_NOTIFY) notify_parent(h, code);
}

// An item's own height counts only with LBS_OWNERDRAWVARIABLE. Passing -1 asks for the common
// height, which is measured once from the font and cached.
int row_height(HWND h, ListState& st, int i) {
  if ((listbox_style_of(h) & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < static_cast<int>(st.items.size()) &&
      st.items[static_cast<size_t>(i)].height)
    return st.items[static_cast<size_t>(i)].height;
  if (!st.item_height) {
    FontDC f(h);
    st.item_height = f.line_height();
    if (owner_drawn(h)) {
      // The line height is filled in beforehand, so a parent that leaves the field alone or sets 0
      // ends up with it.
      MEASUREITEMSTRUCT mi{list_ctl_type(st), list_ctl_id(h, st), 0, 0, static_cast<UINT>(st.item_height), 0};
      SendMessageA(list_parent(h, st), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
      if (mi.itemHeight) st.item_height = static_cast<int>(mi.itemHeight);
    }
  }
  return st.item_height;
}

// Whole rows of the common height: 100 pixels at 16 a row give 6. The result is at least 1, so
// paging in a very low window still moves.
int visible_rows(HWND h, ListState& st) {
  RECT r;
  GetClientRect(h, &r);
  return std::max(1, static_cast<int>(r.bottom / std::max(1, row_height(h, st, -1))));
}

// The last top index is the one that fills the window: 20 items with 6 rows give 14. Without
// WS_VSCROLL it returns early and st.top is not clamped.
void listbox_update_scroll(HWND h, ListState& st) {
  if (!(listbox_style_of(h) & WS_VSCROLL)) return;
  int maxtop = std::max(0, static_cast<int>(st.items.size()) - visible_rows(h, st));
  st.top = std::clamp(st.top, 0, maxtop);
  SetScrollRange(h, SB_VERT, 0, maxtop, FALSE);
  SetScrollPos(h, SB_VERT, st.top, TRUE);
}

// Scrolls no further than needed. With 6 rows and top 0, item 9 sets top to 4, so rows 4 to 9 show
// and the item is last.
void ensure_visible(HWND h, ListState& st, int i) {
  if (i < 0) return;
  int n = visible_rows(h, st);
  if (i < st.top) st.top = i;
  if (i >= st.top + n) st.top = i - n + 1;
  listbox_update_scroll(h, st);
}

// Negative means a comes before b. Strings compare without regard to case; with no strings only
// the parent can judge, so it gets both data values.
int compare(HWND h, const ListState& st, const Item& a, const Item& b, int ia, int ib) {
  if (has_strings(h)) return strcasecmp(a.text.c_str(), b.text.c_str());
  COMPAREITEMSTRUCT c{list_ctl_type(st), list_ctl_id(h, st), h, static_cast<UINT>(ia), a.data, static_cast<UINT>(ib), b.data, 0};
  return static_cast<int>(SendMessageA(list_parent(h, st), WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c)));
}

// Returns the index where the item landed. `sort` only permits sorting; LBS_SORT must be set as
// well, otherwise the item goes to `at`.
LRESULT insert_item(HWND h, ListState& st, int at, LPARAM lp, bool sort) {
  Item it;
  const DWORD style = listbox_style_of(h);  // read once: lists are filled an item at a time
  const bool strings = !(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (style & LBS_HASSTRINGS);
  if (strings) it.text = lp ? reinterpret_cast<const char*>(lp) : "";
  else it.data = static_cast<ULONG_PTR>(lp);
  int n = static_cast<int>(st.items.size());
  if (sort && (style & LBS_SORT)) {
    at = n;
    for (int i = 0; i < n; ++i)
      if (compare(h, st, it, st.items[static_cast<size_t>(i)], -1, i) < 0) {
        at = i;
        break;
      }
  } else if (at < 0 || at > n) {
    // An index of -1 appends. For an LB_INSERTSTRING any other index outside 0 to n is an error,
    // and nothing is inserted.
    if (at != -1 && sort == false) return LB_ERR;
    at = n;
  }
  if (style & LBS_OWNERDRAWVARIABLE) {
    // With variable heights each item is measured before it enters the list, with its final index
    // and the common height as the starting value.
    MEASUREITEMSTRUCT mi{list_ctl_type(st), list_ctl_id(h, st), static_cast<UINT>(at), 0, static_cast<UINT>(row_height(h, st, -1)), it.data};
    SendMessageA(list_parent(h, st), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    it.height = static_cast<int>(mi.itemHeight);
  }
  st.items.insert(st.items.begin() + at, std::move(it));
  // Keeps the caret on the same item: a caret at 2 becomes 3 when something is inserted at 1 or 2.
  if (st.caret >= at) ++st.caret;
  // While redraw is off, filling a long list skips this work for each item; WM_SETREDRAW does it
  // once at the end.
  if (!st.frozen) {
    listbox_update_scroll(h, st);
    InvalidateRect(h, nullptr, TRUE);
  }
  return at;
}

// The index must be valid; LB_DELETESTRING checks it first. The owner hears of the deletion while
// the item still exists, so it can release what data refers to.
void delete_item(HWND h, ListState& st, int i) {
  if (owner_drawn(h)) {
    DELETEITEMSTRUCT d{list_ctl_type(st), list_ctl_id(h, st), static_cast<UINT>(i), h, st.items[static_cast<size_t>(i)].data};
    SendMessageA(list_parent(h, st), WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
  }
  st.items.erase(st.items.begin() + i);
  // Deleting the caret's own item leaves no caret; deleting one before it moves the index down by
  // one.
  if (st.caret == i) st.caret = -1;
  else if (st.caret > i) --st.caret;
  if (!st.frozen) {
    listbox_update_scroll(h, st);
    InvalidateRect(h, nullptr, TRUE);
  }
}

LRESULT find_string(HWND h, const ListState& st, int after, const char* s, bool exact) {
  int n = static_cast<int>(st.items.size());
  if (n == 0 || !s) return LB_ERR;
  size_t len = std::strlen(s);
  for (int k = 1; k <= n; ++k) {
    // Starts after `after` and wraps round, testing that item last: with 4 items and after = 2 the
    // order is 3, 0, 1, 2. A negative value starts at 0.
    int i = ((after < 0 ? -1 : after) + k) % n;
    const Item& it = st.items[static_cast<size_t>(i)];
    if (!has_strings(h)) {
      if (it.data == reinterpret_cast<ULONG_PTR>(s)) return i;
    } else if (exact ? strcasecmp(it.text.c_str(), s) == 0 : strncasecmp(it.text.c_str(), s, len) == 0) {
      return i;
    }
  }
  return LB_ERR;
}

// An index out of range, such as -1, clears the selection. No notification is sent, so callers
// that act for the user must send it themselves.
void select_single(HWND h, ListState& st, int i) {
  for (auto& it : st.items) it.sel = false;
  if (i >= 0 && i < static_cast<int>(st.items.size())) st.items[static_cast<size_t>(i)].sel = true;
  st.caret = i;
  ensure_visible(h, st, i);
  InvalidateRect(h, nullptr, FALSE);
}

// Takes the ends in either order, both included, and cuts them to the items that exist.
void select_range(ListState& st, int a, int b, bool on) {
  if (a > b) std::swap(a, b);
  for (int i = std::max(a, 0); i <= b && i < static_cast<int>(st.items.size()); ++i) st.items[static_cast<size_t>(i)].sel = on;
}

int selected(const ListState& st) {
  for (size_t i = 0; i < st.items.size(); ++i)
    if (st.items[i].sel) return static_cast<int>(i);
  return -1;
}

// LB_DIR: the files matching a pattern, then folders as [name], then drives as [-x-].
LRESULT list_dir(HWND h, ListState& st, UINT attrs, const char* pattern) {
  LRESULT last = LB_ERR;
  WIN32_FIND_DATA fd;
  HANDLE f = FindFirstFile(pattern, &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      bool dir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      // `continue` in a do-while goes to the condition, so a skipped entry still moves on to the
      // next file.
      if (dir && !(attrs & DDL_DIRECTORY)) continue;
      if (!dir && (attrs & DDL_EXCLUSIVE)) continue;
      if (dir && std::strcmp(fd.cFileName, ".") == 0) continue;
      std::string name = dir ? "[" + std::string(fd.cFileName) + "]" : std::string(fd.cFileName);
      // Files and folders may be sorted in, so `last` is the place of the item added last, not
      // necessarily the end of the list.
      last = insert_item(h, st, -1, reinterpret_cast<LPARAM>(name.c_str()), true);
    } while (FindNextFile(f, &fd));
    FindClose(f);
  }
  if (attrs & DDL_DRIVES) {
    for (char d = 'a'; d <= 'z'; ++d) {
      std::string root = std::string(1, static_cast<char>(std::toupper(d))) + ":\\";
      DWORD a = GetFileAttributes(root.c_str());
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) continue;
      std::string name = std::string("[-") + d + "-]";
      // Drives are appended unsorted, which keeps them behind the names in letter order.
      last = insert_item(h, st, -1, reinterpret_cast<LPARAM>(name.c_str()), false);
    }
  }
  return last;
}

// Adds up heights from the top item, since rows may differ. An item above the top gets a negative
// y: with rows of 16, one row above is at -16.
RECT item_rect(HWND h, ListState& st, int i) {
  RECT r;
  GetClientRect(h, &r);
  int y = 0;
  for (int k = st.top; k < i; ++k) y += row_height(h, st, k);
  if (i < st.top)
    for (int k = i; k < st.top; ++k) y -= row_height(h, st, k);
  return RECT{0, y, r.right, y + row_height(h, st, i)};
}

// Returns -1 when y is above the rows or below the last item; click_item ignores that value.
int item_at(HWND h, ListState& st, int y) {
  int n = static_cast<int>(st.items.size());
  for (int i = st.top; i < n; ++i) {
    RECT r = item_rect(h, st, i);
    if (y >= r.top && y < r.bottom) return i;
    if (r.top > y) break;
  }
  return -1;
}

void paint_item(HWND h, ListState& st, HDC dc, int i, const FontDC& f) {
  RECT r = item_rect(h, st, i);
  const Item& it = st.items[static_cast<size_t>(i)];
  bool focus = st.focused && st.caret == i;
  if (owner_drawn(h)) {
    // The owner draws the whole item, selection and focus included, so nothing is painted here
    // afterwards.
    DRAWITEMSTRUCT di{list_ctl_type(st), list_ctl_id(h, st), static_cast<UINT>(i), ODA_DRAWENTIRE,
                      (it.sel ? ODS_SELECTED : 0u) | (focus ? ODS_FOCUS : 0u) | (IsWindowEnabled(h) ? 0u : ODS_DISABLED),
                      h, dc, r, it.data};
    SendMessageA(list_parent(h, st), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    return;
  }
  FillRect(dc, &r, GetSysColorBrush(it.sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetTextColor(dc, GetSysColor(it.sel ? COLOR_HIGHLIGHTTEXT : (IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
  SetBkMode(dc, TRANSPARENT);
  // Tab stops count in quarters of the average letter width of the list's
  // own font (a dialog's list: the dialog's units, so columns line up with
  // headings placed in the template).
  std::vector<int> tabs = st.tabs;
  int units = 0, height = 0;
  dc_font_units(dc, &units, &height);
  // A stop of 40 with an average width of 6 lands at 40 * 6 / 4 = 60 pixels. A copy is scaled, so
  // the stored stops stay right after a font change.
  for (int& t : tabs) t = mul_div(t, units, 4);
  bool use_tabs = listbox_style_of(h) & LBS_USETABSTOPS;
  TabbedTextOutA(dc, r.left + 2, r.top, it.text.c_str(), static_cast<int>(it.text.size()),
                 use_tabs ? static_cast<int>(tabs.size()) : 0, use_tabs && !tabs.empty() ? tabs.data() : nullptr, r.left + 2);
  (void)f;
  if (focus) DrawFocusRect(dc, &r);
}

void paint_list(HWND h, ListState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  // The parent may supply the background brush; otherwise the window colour is used.
  HBRUSH b = parent_brush(h, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &r, b ? b : GetSysColorBrush(COLOR_WINDOW));
  FontDC f(h, dc);
  for (int i = st.top; i < static_cast<int>(st.items.size()); ++i) {
    // Items starting below the window are not drawn, while a last row that is partly visible still
    // is.
    if (item_rect(h, st, i).top >= r.bottom) break;
    paint_item(h, st, dc, i, f);
  }
  EndPaint(h, &ps);
}

// The common path for mouse and keyboard choices: it changes the selection by the list's style,
// scrolls the item into view and always sends LBN_SELCHANGE, even if the same item is chosen
// again.
void click_item(HWND h, ListState& st, int i, WPARAM keys) {
  if (i < 0) return;
  DWORD s = listbox_style_of(h);
  if (s & LBS_MULTIPLESEL) {
    st.items[static_cast<size_t>(i)].sel = !st.items[static_cast<size_t>(i)].sel;
    st.caret = i;
  } else if (s & LBS_EXTENDEDSEL) {
    if (keys & MK_SHIFT) {
      for (auto& it : st.items) it.sel = false;
      // Shift selects from the anchor to the item and leaves the anchor in place, so a second
      // Shift click stretches or shrinks the same range.
      select_range(st, st.anchor < 0 ? i : st.anchor, i, true);
    } else if (keys & MK_CONTROL) {
      st.items[static_cast<size_t>(i)].sel = !st.items[static_cast<size_t>(i)].sel;
      st.anchor = i;
    } else {
      // A plain click drops the other selections and sets the anchor for a later Shift click.
      for (auto& it : st.items) it.sel = false;
      st.items[static_cast<size_t>(i)].sel = true;
      st.anchor = i;
    }
    st.caret = i;
  } else {
    select_single(h, st, i);
  }
  ensure_visible(h, st, i);
  InvalidateRect(h, nullptr, FALSE);
  listbox_notify(h, st, LBN_SELCHANGE);
}

void key_move(HWND h, ListState& st, WPARAM vk) {
  int n = static_cast<int>(st.items.size());
  if (n == 0) return;
  int page = visible_rows(h, st), c = st.caret < 0 ? 0 : st.caret;
  int to = vk == VK_UP ? c - 1 : vk == VK_DOWN ? c + 1 : vk == VK_PRIOR ? c - page : vk == VK_NEXT ? c + page
           : vk == VK_HOME ? 0 : vk == VK_END ? n - 1 : -2;
  // In a multiple selection list the arrow keys move only the caret, so the space bar is what
  // toggles the item there.
  if (vk == VK_SPACE && (listbox_style_of(h) & LBS_MULTIPLESEL)) {
    click_item(h, st, c, 0);
    return;
  }
  if (to == -2) return;
  to = std::clamp(to, 0, n - 1);
  // Moving the caret changes no selection here, so the parent gets no notification.
  if (listbox_style_of(h) & LBS_MULTIPLESEL) {
    st.caret = to;
    ensure_visible(h, st, to);
    InvalidateRect(h, nullptr, FALSE);
    return;
  }
  click_item(h, st, to, GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0);
}

// `n` is the count on entry and goes stale once a case adds or removes items. Messages not known
// here go to DefWindowProcA.
LRESULT list_message(HWND h, ListState& st, UINT msg, WPARAM wp, LPARAM lp) {
  int n = static_cast<int>(st.items.size());
  // The cast to int turns a WPARAM of -1 back into a negative number, so it is refused like an
  // index past the end.
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  switch (msg) {
    case LB_ADDSTRING: return insert_item(h, st, -1, lp, true);
    case LB_INSERTSTRING: return insert_item(h, st, static_cast<int>(wp), lp, false);
    case LB_DELETESTRING:
      if (!valid(wp)) return LB_ERR;
      delete_item(h, st, static_cast<int>(wp));
      // The count is read again because `n` still includes the deleted item.
      return static_cast<LRESULT>(st.items.size());
    case LB_RESETCONTENT:
      // Each item's owner hears of it, from the last; the scroll bar and
      // the picture follow once.
      if (owner_drawn(h)) {
        for (int i = static_cast<int>(st.items.size()) - 1; i >= 0; --i) {
          DELETEITEMSTRUCT d{list_ctl_type(st), list_ctl_id(h, st), static_cast<UINT>(i), h, st.items[static_cast<size_t>(i)].data};
          SendMessageA(list_parent(h, st), WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
        }
      }
      st.items.clear();
      if (!st.frozen) {
        listbox_update_scroll(h, st);
        InvalidateRect(h, nullptr, TRUE);
      }
      st.caret = st.anchor = -1;
      st.top = 0;
      return 0;
    case LB_GETCOUNT: return n;
    case LB_GETTEXT:
      if (!valid(wp) || !lp) return LB_ERR;
      if (!has_strings(h)) {
        std::memcpy(reinterpret_cast<void*>(lp), &st.items[wp].data, sizeof(ULONG_PTR));
        return sizeof(ULONG_PTR);
      }
      // The text goes out with its terminator, so the caller's buffer needs one byte more than
      // LB_GETTEXTLEN reports.
      std::memcpy(reinterpret_cast<char*>(lp), st.items[wp].text.c_str(), st.items[wp].text.size() + 1);
      return static_cast<LRESULT>(st.items[wp].text.size());
    case LB_GETTEXTLEN: return valid(wp) ? static_cast<LRESULT>(st.items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return valid(wp) ? static_cast<LRESULT>(st.items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      st.items[wp].data = static_cast<ULONG_PTR>(lp);
      return 0;
    case LB_SETCURSEL:
      if (multi(h)) return LB_ERR;
      // An invalid index, -1 among them, clears the selection, and LB_ERR is returned even when
      // clearing was what the caller wanted.
      select_single(h, st, valid(wp) ? static_cast<int>(wp) : -1);
      return valid(wp) ? static_cast<LRESULT>(wp) : LB_ERR;
    // With several selections possible there is no single answer, so the caret index is returned.
    case LB_GETCURSEL: return multi(h) ? st.caret : selected(st);
    case LB_SETSEL:
      if (!multi(h)) return LB_ERR;
      // An index of -1 sets or clears all items and leaves the caret alone; a single item also
      // takes the caret.
      if (static_cast<int>(lp) == -1) select_range(st, 0, n - 1, wp != 0);
      else if (valid(static_cast<WPARAM>(lp))) st.items[static_cast<size_t>(lp)].sel = wp != 0, st.caret = static_cast<int>(lp);
      else return LB_ERR;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case LB_GETSEL: return valid(wp) ? (st.items[wp].sel ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      if (!multi(h)) return LB_ERR;
      return std::count_if(st.items.begin(), st.items.end(), [](const Item& it) { return it.sel; });
    case LB_GETSELITEMS: {
      if (!multi(h)) return LB_ERR;
      int k = 0;
      // wp is the room in the caller's array, counted in ints; indexes beyond it are dropped.
      for (int i = 0; i < n && k < static_cast<int>(wp); ++i)
        if (st.items[static_cast<size_t>(i)].sel) reinterpret_cast<int*>(lp)[k++] = i;
      return k;
    }
    case LB_SELITEMRANGE: select_range(st, LOWORD(static_cast<DWORD_PTR>(lp)), HIWORD(static_cast<DWORD_PTR>(lp)), wp != 0); InvalidateRect(h, nullptr, FALSE); return 0;
    case LB_SELITEMRANGEEX:
      // The order of the ends picks the action: 2 to 5 selects items 2 to 5, while 5 to 2
      // deselects the same ones.
      if (static_cast<int>(wp) <= static_cast<int>(lp)) select_range(st, static_cast<int>(wp), static_cast<int>(lp), true);
      else select_range(st, static_cast<int>(lp), static_cast<int>(wp), false);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case LB_FINDSTRING: return find_string(h, st, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
    case LB_FINDSTRINGEXACT: return find_string(h, st, static_cast<int>(wp), reinterpret_cast<const char*>(lp), true);
    case LB_SELECTSTRING: {
      LRESULT i = find_string(h, st, static_cast<int>(wp), reinterpret_cast<const char*>(lp), false);
      // A match is selected without LBN_SELCHANGE; if nothing matches, the old selection stays.
      if (i != LB_ERR) select_single(h, st, static_cast<int>(i));
      return i;
    }
    case LB_SETTABSTOPS:
      st.tabs.assign(reinterpret_cast<const int*>(lp), reinterpret_cast<const int*>(lp) + (lp ? wp : 0));
      if (wp == 1) st.tabs.resize(1);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LB_GETTOPINDEX: return st.top;
    case LB_SETTOPINDEX:
      // An empty list accepts any index here, and listbox_update_scroll then brings top back to 0
      // if the list has a scroll bar.
      if (!valid(wp) && n) return LB_ERR;
      st.top = static_cast<int>(wp);
      listbox_update_scroll(h, st);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT:
      if (!valid(wp) || !lp) return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = item_rect(h, st, static_cast<int>(wp));
      return 0;
    case LB_SETCARETINDEX: if (!valid(wp)) return LB_ERR; st.caret = static_cast<int>(wp); ensure_visible(h, st, st.caret); return 0;
    case LB_GETCARETINDEX: return st.caret;
    case LB_SETANCHORINDEX: st.anchor = static_cast<int>(wp); return 0;
    case LB_GETANCHORINDEX: return st.anchor;
    case LB_SETITEMHEIGHT:
      // Only variable-height lists keep a height per item; elsewhere the index is ignored and the
      // common height changes.
      if ((listbox_style_of(h) & LBS_OWNERDRAWVARIABLE) && valid(wp)) st.items[wp].height = LOWORD(static_cast<DWORD_PTR>(lp));
      else st.item_height = LOWORD(static_cast<DWORD_PTR>(lp));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT: return row_height(h, st, static_cast<int>(wp));
    case LB_DIR: return list_dir(h, st, static_cast<UINT>(wp), reinterpret_cast<const char*>(lp));
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace

// State is fetched by window handle on each message. Window messages are dealt with here, and
// everything else falls through to list_message.
LRESULT listbox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto stp = ctl_state<ListState>(h);
  ListState& st = *stp;
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // A creation parameter that is not null is taken as the handle of the owning combo box,
      // which create_parts passes. Later code tests st.combo to tell the two uses apart.
      if (cs && cs->lpCreateParams) st.combo = static_cast<HWND>(reinterpret_cast<UINT_PTR>(cs->lpCreateParams));
      return 0;
    }
    case WM_PAINT: paint_list(h, st); return 0;
    // paint_list fills the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // The cached row height belongs to the old font; 0 makes row_height measure again.
    case WM_SETFONT: st.font = static_cast<HFONT>(wp); st.item_height = 0; return 0;
    case WM_GETFONT: return static_cast<LRESULT>(st.font);
    case WM_SIZE: listbox_update_scroll(h, st); return 0;
    // Items added while frozen left the scroll bar and picture behind, so both are brought up to
    // date here.
    case WM_SETREDRAW:
      st.frozen = wp == 0;
      if (!st.frozen) {
        listbox_update_scroll(h, st);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      st.focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      listbox_notify(h, st, st.focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_MOUSEACTIVATE:
      // A combo box's dropped list never takes the activation (and the
      // keyboard) from the dialog whose box it belongs to.
      return st.combo ? MA_NOACTIVATE : DefWindowProcA(h, msg, wp, lp);
    case WM_LBUTTONDOWN: {
      if (st.combo && !(listbox_style_of(h) & WS_CHILD)) {
        // The dropped list holds the mouse: a click beside it closes it
        // with nothing chosen.
        RECT c;
        GetClientRect(h, &c);
        // With the mouse captured, positions left of or above the list are negative, so the words
        // must be read as signed.
        POINT pt{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
        if (!PtInRect(&c, pt)) {
          SendMessageA(st.combo, CB_SHOWDROPDOWN, FALSE, 0);
          return 0;
        }
      }
      // A combo box's list leaves the focus where it is, so the keyboard stays with the combo box.
      if (!st.combo && GetFocus() != h) SetFocus(h);
      int i = item_at(h, st, static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp))));
      click_item(h, st, i, wp);
      // The click has already updated the field through LBN_SELCHANGE; the 1 in lParam marks the
      // closing as accepted. A click below the last item keeps the list open.
      if (st.combo && i >= 0) SendMessageA(st.combo, CB_SHOWDROPDOWN, FALSE, 1);
      return 0;
    }
    case WM_LBUTTONDBLCLK: listbox_notify(h, st, LBN_DBLCLK); return 0;
    case WM_KEYDOWN: {
      // The parent may handle the key first: -2 means it did everything, 0 or more names an item
      // to choose, and -1 falls through to the usual movement.
      if ((listbox_style_of(h) & LBS_WANTKEYBOARDINPUT) && !st.combo) {
        LRESULT r = SendMessageA(GetParent(h), WM_VKEYTOITEM, MAKELONG(static_cast<WORD>(wp), static_cast<WORD>(st.caret)), static_cast<LPARAM>(h));
        if (r == -2) return 0;
        if (r >= 0) {
          click_item(h, st, static_cast<int>(r), 0);
          return 0;
        }
      }
      key_move(h, st, wp);
      return 0;
    }
    case WM_CHAR: {
      char c[2] = {static_cast<char>(wp), 0};
      if (wp == ' ' || !has_strings(h)) return 0;
      // The search begins after the caret, so pressing the same letter again steps through the
      // items that start with it.
      LRESULT i = find_string(h, st, st.caret, c, false);
      if (i != LB_ERR) click_item(h, st, static_cast<int>(i), 0);
      return 0;
    }
    // The cases may push top out of range; listbox_update_scroll clamps it before the repaint.
    case WM_VSCROLL: {
      int page = visible_rows(h, st);
      switch (LOWORD(wp)) {
        case SB_LINEUP: --st.top; break;
        case SB_LINEDOWN: ++st.top; break;
        case SB_PAGEUP: st.top -= page; break;
        case SB_PAGEDOWN: st.top += page; break;
        case SB_THUMBPOSITION: case SB_THUMBTRACK: st.top = static_cast<SHORT>(HIWORD(wp)); break;
        default: return 0;
      }
      listbox_update_scroll(h, st);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    default: return list_message(h, st, msg, wp, lp);
  }
}

// ---- COMBOBOX ---------------------------------------------------------------------------
namespace {

// The two low style bits hold the kind as a number and not as flags, so it must be compared whole.
DWORD combo_kind(HWND h) { return listbox_style_of(h) & 0x3; }

// The list box's messages a combo box passes on: CB_x -> LB_x.
UINT list_message_of(UINT cb) {
  switch (cb) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_DIR: return LB_DIR;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_SETITEMHEIGHT: return LB_SETITEMHEIGHT;
    case CB_GETITEMHEIGHT: return LB_GETITEMHEIGHT;
    default: return 0;
  }
}

std::string item_text(HWND list, int i) {
  LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return "";
  // The length leaves out the terminator that LB_GETTEXT writes, so there is room for one more
  // byte, cut off again below.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// Shows the selected item in the selection field.
void show_selection(HWND h, ComboState& st) {
  int i = static_cast<int>(SendMessageA(st.list, LB_GETCURSEL, 0, 0));
  std::string t = i >= 0 ? item_text(st.list, i) : "";
  if (st.edit) {
    SetWindowTextA(st.edit, t.c_str());
    // Selects the whole text, so typing replaces it.
    SendMessageA(st.edit, EM_SETSEL, 0, -1);
  } else {
    // Goes straight to DefWindowProcA because this window's own WM_SETTEXT returns CB_ERR when
    // there is no edit.
    DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  InvalidateRect(h, nullptr, FALSE);
}

void drop(HWND h, ComboState& st, bool down, bool ok) {
  // A simple combo box always shows its list. Asking for the present state does nothing, so the
  // notifications come once for each real change.
  if (combo_kind(h) == CBS_SIMPLE || st.dropped == down) return;
  if (down) {
    // Sent before the list is placed and shown, so a parent that fills it on demand can do so in
    // time.
    notify_parent(h, CBN_DROPDOWN);
    RECT r;
    GetWindowRect(h, &r);
    // The stored height includes the field: 120 with a field of 22 leaves 98 for the list, and
    // never less than 20.
    SetWindowPos(st.list, HWND_TOP, r.left, r.bottom, r.right - r.left, std::max(20, st.dropped_height - (r.bottom - r.top)), SWP_NOACTIVATE);
    ShowWindow(st.list, SW_SHOWNA);
    // With the capture, a click beside the list reaches listbox_proc, which then closes it.
    SetCapture(st.list);
    st.dropped = true;
  } else {
    // Cleared before the calls below, so a nested request to close returns at once.
    st.dropped = false;
    ReleaseCapture();
    ShowWindow(st.list, SW_HIDE);
    notify_parent(h, CBN_CLOSEUP);
    notify_parent(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  }
}

void set_selection(HWND h, ComboState& st, int i, bool user) {
  int old = static_cast<int>(SendMessageA(st.list, LB_GETCURSEL, 0, 0));
  SendMessageA(st.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  show_selection(h, st);
  // LB_SETCURSEL notifies nobody, so a choice made by key is reported here, and only if the index
  // really changed.
  if (user && old != i) notify_parent(h, CBN_SELCHANGE);
}

// The list always exists, as a child for a simple combo box or as a pop-up; the edit is made only
// for kinds that allow typing.
void create_parts(HWND h, ComboState& st, const CREATESTRUCTA& cs) {
  HINSTANCE inst = cs.hInstance;
  DWORD s = listbox_style_of(h);
  FontDC f(h);
  int field = f.line_height() + 6;
  st.dropped_height = cs.cy;
  DWORD lstyle = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS));
  if (s & CBS_SORT) lstyle |= LBS_SORT;
  // The combo box's own handle travels as the creation parameter, from which the list learns whom
  // to report to.
  void* self = reinterpret_cast<void*>(static_cast<UINT_PTR>(h));
  if (combo_kind(h) == CBS_SIMPLE) {
    st.list = CreateWindowExA(0, "COMBOLBOX", "", WS_CHILD | WS_VISIBLE | lstyle, 0, field, cs.cx, std::max(0, cs.cy - field), h,
                              static_cast<HMENU>(kComboListId), inst, self);
  } else {
    st.list = CreateWindowExA(WS_EX_TOOLWINDOW, "COMBOLBOX", "", WS_POPUP | lstyle, 0, 0, cs.cx, cs.cy, h, 0, inst, self);
    // The window was created at full dropped height; it is cut to the field's height here, after
    // cs.cy has been saved.
    SetWindowPos(h, 0, 0, 0, cs.cx, field, SWP_NOMOVE | SWP_NOZORDER);
  }
  if (combo_kind(h) != CBS_DROPDOWNLIST) {
    // Leaves room at the right for the arrow button, which a simple combo box does not have.
    int button = combo_kind(h) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    st.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, cs.cx - button, field, h,
                              static_cast<HMENU>(kComboEditId), inst, nullptr);
  }
}

void paint_combo(HWND h, ComboState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT r;
  GetClientRect(h, &r);
  if (combo_kind(h) != CBS_SIMPLE) {
    int bw = GetSystemMetrics(SM_CXVSCROLL);
    RECT field{0, 0, r.right - bw, r.bottom};
    if (combo_kind(h) == CBS_DROPDOWNLIST) {
      FillRect(dc, &field, GetSysColorBrush(GetFocus() == h ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      FrameRect(dc, &field, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      FontDC f(h, dc);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(GetFocus() == h ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      char buf[256];
      // Reads the text that show_selection stored; the buffer shows at most 255 characters.
      int n = static_cast<int>(DefWindowProcA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)));
      RECT tr{3, 0, field.right - 2, r.bottom};
      DrawTextA(dc, buf, n, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    RECT button{r.right - bw, 0, r.right, r.bottom};
    FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
    draw_raised(dc, button, st.dropped);
    int cx = (button.left + button.right) / 2, cy = r.bottom / 2 - 1;
    for (int i = 0; i < 4; ++i) {  // the arrow
      // Four rows, each one pixel narrower on both sides: 7, 5, 3 and 1 wide, forming a triangle
      // that points down.
      RECT a{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
      FillRect(dc, &a, GetSysColorBrush(COLOR_BTNTEXT));
    }
  }
  EndPaint(h, &ps);
}

// Translates codes from the two parts, told apart by id, into CBN_ codes for the parent. Codes not
// listed are swallowed.
LRESULT combo_command(HWND h, ComboState& st, WPARAM wp) {
  WORD code = HIWORD(wp);
  if (LOWORD(wp) == kComboEditId) {
    if (code == EN_CHANGE) notify_parent(h, CBN_EDITCHANGE);
    if (code == EN_UPDATE) notify_parent(h, CBN_EDITUPDATE);
    if (code == EN_SETFOCUS) notify_parent(h, CBN_SETFOCUS);
    if (code == EN_KILLFOCUS) notify_parent(h, CBN_KILLFOCUS);
  } else if (LOWORD(wp) == kComboListId) {
    if (code == LBN_SELCHANGE) {
      // The list has already changed its selection, so only the field needs to follow before the
      // parent is told and perhaps reads the text.
      show_selection(h, st);
      notify_parent(h, CBN_SELCHANGE);
    }
    if (code == LBN_DBLCLK) notify_parent(h, CBN_DBLCLK);
  }
  return 0;
}

LRESULT combo_key(HWND h, ComboState& st, WPARAM vk) {
  // A negative key state means the key is down. Closing the list this way counts as accepting the
  // choice.
  if (vk == VK_F4 || (vk == VK_DOWN && GetKeyState(VK_MENU) < 0)) {
    drop(h, st, !st.dropped, true);
    return 0;
  }
  if (st.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    // Return accepts and Escape cancels; the difference is only in the closing notification, as
    // the selection is not put back.
    drop(h, st, false, vk == VK_RETURN);
    return 0;
  }
  int n = static_cast<int>(SendMessageA(st.list, LB_GETCOUNT, 0, 0));
  int cur = static_cast<int>(SendMessageA(st.list, LB_GETCURSEL, 0, 0));
  int to = vk == VK_UP ? cur - 1 : vk == VK_DOWN ? cur + 1 : vk == VK_HOME ? 0 : vk == VK_END ? n - 1 : -2;
  // The ends do not wrap: Down on the last item chooses it again, and set_selection then sends no
  // CBN_SELCHANGE.
  if (to != -2 && n > 0) set_selection(h, st, std::clamp(to, 0, n - 1), true);
  return 0;
}

}  // namespace

LRESULT combobox_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto stp = ctl_state<ComboState>(h);
  ComboState& st = *stp;
  if (UINT lm = list_message_of(msg)) {
    // Item messages can arrive before WM_CREATE has made the list, or after its creation failed.
    if (!st.list) return CB_ERR;
    LRESULT r = SendMessageA(st.list, lm, wp, lp);
    // The deleted item may have been the selected one, so the field is read afresh.
    if (msg == CB_DELETESTRING) show_selection(h, st);
    return r;
  }
  switch (msg) {
    case WM_CREATE: create_parts(h, st, *reinterpret_cast<CREATESTRUCTA*>(lp)); return 0;
    case WM_DESTROY:
      // A pop-up list is not a child, so it is destroyed here; IsWindow covers a list that is
      // already gone.
      if (st.list && IsWindow(st.list)) DestroyWindow(st.list);
      return 0;
    case WM_PAINT: paint_combo(h, st); return 0;
    case WM_ERASEBKGND: return 1;
    // Without an edit the combo box wants characters itself, for the search by first letter in
    // WM_CHAR.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | (st.edit ? 0 : DLGC_WANTCHARS);
    case WM_SETFONT:
      st.font = static_cast<HFONT>(wp);
      if (st.edit) SendMessageA(st.edit, WM_SETFONT, wp, lp);
      if (st.list) SendMessageA(st.list, WM_SETFONT, wp, lp);
      return 0;
    case WM_GETFONT: return static_cast<LRESULT>(st.font);
    case WM_SETFOCUS:
      // Focus is passed on to the edit, whose EN_SETFOCUS then leads to CBN_SETFOCUS; without one
      // the parent is told directly.
      if (st.edit) SetFocus(st.edit);
      else notify_parent(h, CBN_SETFOCUS);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus closes an open list as a cancel.
      drop(h, st, false, false);
      if (!st.edit) notify_parent(h, CBN_KILLFOCUS);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETTEXT:
      if (st.edit) return SetWindowTextA(st.edit, reinterpret_cast<const char*>(lp));
      return CB_ERR;
    case WM_GETTEXT:
      if (st.edit) return SendMessageA(st.edit, WM_GETTEXT, wp, lp);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_GETTEXTLENGTH:
      if (st.edit) return SendMessageA(st.edit, WM_GETTEXTLENGTH, 0, 0);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_COMMAND: return combo_command(h, st, wp);
    case WM_LBUTTONDOWN:
      if (GetFocus() != h && !IsChild(h, GetFocus())) SetFocus(h);
      drop(h, st, !st.dropped, true);
      return 0;
    case WM_KEYDOWN: return combo_key(h, st, wp);
    case WM_CHAR: {
      // Control characters such as Return are below 0x20 and must not start a search; an edit
      // handles its own typing.
      if (st.edit || wp < 0x20) return 0;
      char c[2] = {static_cast<char>(wp), 0};
      int cur = static_cast<int>(SendMessageA(st.list, LB_GETCURSEL, 0, 0));
      LRESULT i = SendMessageA(st.list, LB_FINDSTRING, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(c));
      if (i != LB_ERR) set_selection(h, st, static_cast<int>(i), true);
      return 0;
    }
    case CB_GETCURSEL: return SendMessageA(st.list, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      LRESULT r = SendMessageA(st.list, LB_SETCURSEL, wp, 0);
      show_selection(h, st);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = SendMessageA(st.list, LB_SELECTSTRING, wp, lp);
      if (r != LB_ERR) show_selection(h, st);
      return r;
    }
    case CB_RESETCONTENT:
      SendMessageA(st.list, LB_RESETCONTENT, 0, 0);
      show_selection(h, st);
      return CB_OKAY;
    // Opening ignores lParam. When closing, lParam 1, as the list sends after a click, means
    // accepted and 0 means cancelled.
    case CB_SHOWDROPDOWN: drop(h, st, wp != 0, lp != 0 || wp != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return st.dropped;
    // The middle part of ?: is a full expression, so the comma sends the message and then yields
    // TRUE.
    case CB_LIMITTEXT: return st.edit ? SendMessageA(st.edit, EM_LIMITTEXT, wp, 0), TRUE : CB_ERR;
    case CB_GETEDITSEL: return st.edit ? SendMessageA(st.edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETEDITSEL:
      // The end is read as signed, so 0xFFFF becomes -1, which EM_SETSEL takes as the end of the
      // text.
      return st.edit ? SendMessageA(st.edit, EM_SETSEL, LOWORD(static_cast<DWORD_PTR>(lp)),
                                    static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))), TRUE
                     : CB_ERR;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lp) return CB_ERR;
      RECT r;
      GetWindowRect(h, &r);
      // The rectangle covers the field and the dropped list together, whether or not the list is
      // open.
      r.bottom = r.top + st.dropped_height;
      *reinterpret_cast<RECT*>(lp) = r;
      return CB_OKAY;
    }
    case WM_ENABLE:
      if (st.edit) EnableWindow(st.edit, wp != 0);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace kovplat::win
