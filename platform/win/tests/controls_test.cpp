// The standard controls, message by message: buttons, edits, list boxes,
// combo boxes and scroll bars, with the notifications their parent hears.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_notes;
int g_drawn = 0;
UINT g_draw_state = 0;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) g_notes.push_back(std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
  if (msg == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    ++g_drawn;
    g_draw_state = di->itemState;
    FillRect(di->hDC, &di->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return TRUE;
  }
  if (msg == WM_VSCROLL) g_notes.push_back("vscroll " + std::to_string(LOWORD(wp)));
  if (msg == WM_DELETEITEM) {
    auto* d = reinterpret_cast<DELETEITEMSTRUCT*>(lp);
    g_notes.push_back("delete " + std::to_string(d->itemID) + " " + std::to_string(d->itemData));
  }
  return DefWindowProcA(h, msg, wp, lp);
}

class Controls : public ::testing::Test {
 protected:
  kovtest::TempRoot root;
  HWND parent = 0;
  void SetUp() override {
    g_notes.clear();
    g_drawn = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "CTLPARENT";
    RegisterClassA(&wc);
    parent = CreateWindowA("CTLPARENT", "p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }
  HWND make(const char* cls, DWORD style, int id, const char* text = "", int w = 120, int h = 60) {
    return CreateWindowA(cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, static_cast<HMENU>(id), 0, nullptr);
  }
  static std::string text(HWND h) {
    char buf[512];
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
  }
};

TEST_F(Controls, Buttons) {
  HWND check = make("BUTTON", BS_AUTOCHECKBOX, 1, "&Check");
  HWND three = make("BUTTON", BS_AUTO3STATE, 2);
  HWND r1 = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 3);
  HWND r2 = make("BUTTON", BS_AUTORADIOBUTTON, 4);
  HWND r3 = make("BUTTON", BS_AUTORADIOBUTTON, 5);
  HWND other = make("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 6);
  SendMessageA(check, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(check, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  for (WPARAM want : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
    SendMessageA(three, BM_CLICK, 0, 0);
    EXPECT_EQ(static_cast<WPARAM>(SendMessageA(three, BM_GETCHECK, 0, 0)), want);
  }
  SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(r1, BM_CLICK, 0, 0);
  SendMessageA(r3, BM_CLICK, 0, 0);  // the group has one checked button
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:0", "1:0", "2:0", "2:0", "2:0", "3:0", "5:0"}));
  // A click by mouse: down and up inside; a disabled button does not notify.
  g_notes.clear();
  HWND push = make("BUTTON", BS_PUSHBUTTON, 7, "Go", 40, 20);
  SendMessageA(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 5));
  EXPECT_TRUE(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED);
  SendMessageA(push, WM_LBUTTONUP, 0, MAKELONG(5, 5));
  SendMessageA(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 5));
  SendMessageA(push, WM_LBUTTONUP, 0, MAKELONG(300, 5));  // released outside: no click
  EnableWindow(push, FALSE);
  SendMessageA(push, BM_CLICK, 0, 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"7:0"}));
  EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageA(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // Owner-drawn: the parent draws it, told the state.
  HWND od = make("BUTTON", BS_OWNERDRAW, 8, "", 20, 10);
  SendMessageA(od, BM_SETSTATE, TRUE, 0);
  UpdateWindow(od);
  EXPECT_GE(g_drawn, 1);
  EXPECT_TRUE(g_draw_state & ODS_SELECTED);
}

TEST_F(Controls, GroupBoxLetsTheMouseThroughToItsButtons) {
  // Made first, as a dialog makes it, the frame lies above the buttons in it.
  HWND group = CreateWindowA("BUTTON", "Orientation", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 200, 80, parent,
                             static_cast<HMENU>(20), 0, nullptr);
  HWND radio = CreateWindowA("BUTTON", "Landscape", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 20, 40, 120, 20,
                             parent, static_cast<HMENU>(21), 0, nullptr);
  ASSERT_EQ(GetWindow(parent, GW_CHILD), group);
  RECT r;
  GetWindowRect(radio, &r);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 5}), radio);
  // On the frame's own caption no button is hit: the parent is.
  GetWindowRect(group, &r);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 5, r.top + 3}), parent);
}

TEST_F(Controls, EditTextSelectionLimitAndClipboard) {
  HWND e = make("EDIT", ES_AUTOHSCROLL, 1);
  SetWindowTextA(e, "hello world");
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:1024", "1:768"}));  // EN_UPDATE, EN_CHANGE
  SendMessageA(e, EM_SETSEL, 6, 11);
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 6u);
  EXPECT_EQ(b, 11u);
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("there"));
  EXPECT_EQ(text(e), "hello there");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  // Copy and paste through CF_TEXT.
  SendMessageA(e, EM_SETSEL, 0, 5);
  SendMessageA(e, WM_COPY, 0, 0);
  ASSERT_TRUE(OpenClipboard(parent));
  HANDLE g = GetClipboardData(CF_TEXT);
  ASSERT_NE(g, 0u);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(g)), "hello");
  GlobalUnlock(g);
  CloseClipboard();
  SendMessageA(e, EM_SETSEL, 11, 11);
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(text(e), "hello therehello");
  SendMessageA(e, EM_SETSEL, 0, 6);
  SendMessageA(e, WM_CUT, 0, 0);
  EXPECT_EQ(text(e), "therehello");
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text(e), "hello therehello");
  // The limit cuts typing and says so.
  SetWindowTextA(e, "");
  SendMessageA(e, EM_LIMITTEXT, 3, 0);
  g_notes.clear();
  for (char c : std::string("abcd")) SendMessageA(e, WM_CHAR, static_cast<WPARAM>(c), 0);
  EXPECT_EQ(text(e), "abc");
  EXPECT_EQ(g_notes.back(), "1:1281");  // EN_MAXTEXT
  SendMessageA(e, WM_CHAR, 8, 0);  // backspace
  EXPECT_EQ(text(e), "ab");
  // Ctrl+A selects the whole text: what is typed next replaces it.
  SendMessageA(e, EM_SETSEL, 1, 1);
  SendMessageA(e, WM_CHAR, 1, 0);
  SendMessageA(e, WM_CHAR, 'z', 0);
  EXPECT_EQ(text(e), "z");
  // Password edits show stars and give nothing to the clipboard; upper-case edits convert.
  HWND pw = make("EDIT", ES_PASSWORD, 2);
  EXPECT_EQ(SendMessageA(pw, EM_GETPASSWORDCHAR, 0, 0), '*');
  SetWindowTextA(pw, "secret");
  SendMessageA(pw, EM_SETSEL, 0, -1);
  SendMessageA(pw, WM_COPY, 0, 0);
  OpenClipboard(parent);
  EXPECT_STRNE(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "secret");
  GlobalUnlock(GetClipboardData(CF_TEXT));
  CloseClipboard();
  HWND up = make("EDIT", ES_UPPERCASE | ES_NUMBER, 3);
  SendMessageA(up, WM_CHAR, 'x', 0);
  SendMessageA(up, WM_CHAR, '7', 0);
  EXPECT_EQ(text(up), "7");  // a number edit refuses letters
  HWND ro = make("EDIT", ES_READONLY, 4);
  SendMessageA(ro, WM_CHAR, 'x', 0);
  EXPECT_EQ(text(ro), "");
}

TEST_F(Controls, MultiLineEditLinesAndSoftBreaks) {
  HWND e = make("EDIT", ES_MULTILINE | WS_VSCROLL, 1, "", 60, 80);
  SetWindowTextA(e, "one\r\ntwo words here that wrap\r\nthree");
  int lines = static_cast<int>(SendMessageA(e, EM_GETLINECOUNT, 0, 0));
  EXPECT_GT(lines, 3);  // the long line wraps at the control's width
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 5);
  EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 6, 0), 1);
  EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 0, 0), 3);
  char line[32];
  *reinterpret_cast<WORD*>(line) = sizeof line - 1;
  LRESULT n = SendMessageA(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "one");
  // With EM_FMTLINES the soft breaks read back as CR CR LF.
  EXPECT_EQ(text(e), "one\r\ntwo words here that wrap\r\nthree");
  SendMessageA(e, EM_FMTLINES, TRUE, 0);
  std::string soft = text(e);
  EXPECT_NE(soft.find("\r\r\n"), std::string::npos);
  std::string back;
  for (size_t i = 0; i < soft.size(); ++i) {
    if (soft.compare(i, 3, "\r\r\n") == 0) i += 2;
    else back += soft[i];
  }
  EXPECT_EQ(back, "one\r\ntwo words here that wrap\r\nthree");
  EXPECT_EQ(GetWindowTextLengthA(e), static_cast<int>(soft.size()));
  // Enter types a line break in a multi-line edit; the dialog code asks for it only with ES_WANTRETURN.
  SendMessageA(e, EM_FMTLINES, FALSE, 0);
  SendMessageA(e, EM_SETSEL, 3, 3);
  SendMessageA(e, WM_CHAR, '\r', 0);
  EXPECT_EQ(text(e).substr(0, 7), "one\r\n\r\n");
  MSG enter{e, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_FALSE(SendMessageA(e, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
}

TEST_F(Controls, ListBoxes) {
  HWND l = make("LISTBOX", LBS_SORT | LBS_NOTIFY | LBS_USETABSTOPS, 1, "", 120, 200);
  for (const char* s : {"pear", "Apple", "fig", "banana"}) SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::string> items;
  char buf[32];
  for (int i = 0; i < SendMessageA(l, LB_GETCOUNT, 0, 0); ++i) {
    SendMessageA(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    items.push_back(buf);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  struct Case {
    UINT msg;
    WPARAM wp;
    const char* text;
    LRESULT want;
  } cases[] = {
      {LB_FINDSTRING, static_cast<WPARAM>(-1), "BAN", 1}, {LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "fig", 2},
      {LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "fi", LB_ERR}, {LB_GETTEXTLEN, 3, nullptr, 4},
      {LB_GETTEXTLEN, 9, nullptr, LB_ERR}, {LB_SETCURSEL, 2, nullptr, 2}, {LB_GETCURSEL, 0, nullptr, 2},
      {LB_SELECTSTRING, static_cast<WPARAM>(-1), "p", 3}, {LB_GETCURSEL, 0, nullptr, 3},
      {LB_SETCURSEL, static_cast<WPARAM>(-1), nullptr, LB_ERR}, {LB_GETCURSEL, 0, nullptr, LB_ERR},
      {LB_INSERTSTRING, 1, "zzz", 1}, {LB_INSERTSTRING, 99, "x", LB_ERR}, {LB_DELETESTRING, 1, nullptr, 4},
      {LB_GETSELCOUNT, 0, nullptr, LB_ERR},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SendMessageA(l, c.msg, c.wp, reinterpret_cast<LPARAM>(c.text)), c.want) << c.msg << " " << (c.text ? c.text : "");
  SendMessageA(l, LB_SETITEMDATA, 0, 1234);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 0, 0), 1234);
  int tabs[] = {40, 80};
  EXPECT_TRUE(SendMessageA(l, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs)));
  // Keys and clicks select and notify.
  g_notes.clear();
  SendMessageA(l, LB_SETCURSEL, 0, 0);
  SendMessageA(l, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 1);
  SendMessageA(l, WM_CHAR, 'p', 0);
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 3);
  SendMessageA(l, WM_LBUTTONDOWN, 0, MAKELONG(5, 1));
  SendMessageA(l, WM_LBUTTONDBLCLK, 0, MAKELONG(5, 1));
  EXPECT_EQ(SendMessageA(l, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:1", "1:1", "1:4", "1:1", "1:2"}));  // the click takes the focus
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 0);

  // Extended selection: a click, Shift+click for a range, Ctrl+click to add.
  HWND x = make("LISTBOX", LBS_EXTENDEDSEL, 2, "", 120, 200);
  for (const char* s : {"a", "b", "c", "d", "e"}) SendMessageA(x, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  LRESULT h = SendMessageA(x, LB_GETITEMHEIGHT, 0, 0);
  auto click = [&](int i, WPARAM keys) {
    SendMessageA(x, WM_LBUTTONDOWN, keys, MAKELONG(5, static_cast<WORD>(i * h + 1)));
    SendMessageA(x, WM_LBUTTONUP, keys, MAKELONG(5, static_cast<WORD>(i * h + 1)));
  };
  click(1, 0);
  click(3, MK_SHIFT);
  click(4, MK_CONTROL);
  int sel[8];
  LRESULT n = SendMessageA(x, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel));
  EXPECT_EQ(std::vector<int>(sel, sel + n), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 4);
  SendMessageA(x, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessageA(x, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(Controls, OwnerDrawnListAsksItsParent) {
  HWND l = make("LISTBOX", LBS_OWNERDRAWFIXED, 1, "", 100, 100);
  SendMessageA(l, LB_ADDSTRING, 0, 7);  // no strings: the value is the item's data
  SendMessageA(l, LB_ADDSTRING, 0, 8);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 1, 0), 8);
  g_drawn = 0;
  InvalidateRect(l, nullptr, TRUE);
  UpdateWindow(l);
  EXPECT_EQ(g_drawn, 2);
}

// A list filled with redraw off ends as one filled with it on (items,
// scroll range) once redraw is on again; emptying it tells the owner of
// every item, the last first.
TEST_F(Controls, ListFillWithRedrawOffAndReset) {
  HWND plain = make("LISTBOX", LBS_OWNERDRAWFIXED | WS_VSCROLL, 1, "", 100, 60);
  HWND l = make("LISTBOX", LBS_OWNERDRAWFIXED | WS_VSCROLL, 2, "", 100, 60);
  SendMessageA(l, WM_SETREDRAW, FALSE, 0);
  for (int i = 0; i < 40; ++i) {
    SendMessageA(plain, LB_ADDSTRING, 0, 100 + i);
    SendMessageA(l, LB_ADDSTRING, 0, 100 + i);
  }
  SendMessageA(l, WM_SETREDRAW, TRUE, 0);
  int lo = -1, hi = -1, plain_lo = -1, plain_hi = -1;
  GetScrollRange(l, SB_VERT, &lo, &hi);
  GetScrollRange(plain, SB_VERT, &plain_lo, &plain_hi);
  EXPECT_EQ(lo, plain_lo);
  EXPECT_EQ(hi, plain_hi);
  EXPECT_EQ(IsWindowVisible(l), IsWindowVisible(plain));
  EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 40);
  EXPECT_EQ(SendMessageA(l, LB_GETITEMDATA, 39, 0), 139);
  g_notes.clear();
  SendMessageA(l, LB_RESETCONTENT, 0, 0);
  ASSERT_EQ(g_notes.size(), 40u);
  EXPECT_EQ(g_notes.front(), "delete 39 139");
  EXPECT_EQ(g_notes.back(), "delete 0 100");
  EXPECT_EQ(SendMessageA(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(l, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(Controls, ComboBoxes) {
  HWND c = make("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, 1, "", 100, 120);
  for (const char* s : {"LPT1:", "FILE:", "COM1:"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(c, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(text(c), "FILE:");
  char buf[16];
  SendMessageA(c, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "LPT1:");
  EXPECT_EQ(SendMessageA(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("com1:")), 0);
  g_notes.clear();
  SendMessageA(c, WM_KEYDOWN, VK_DOWN, 0);  // the keys change the selection
  EXPECT_EQ(text(c), "LPT1:");
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:1"}));  // CBN_SELCHANGE
  g_notes.clear();
  SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:7", "1:8", "1:10"}));  // drop-down, close-up, cancelled
  SendMessageA(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(c, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(text(c), "");

  // A drop-down with an edit field: typing notifies, the text is the edit's.
  HWND d = make("COMBOBOX", CBS_DROPDOWN, 2, "", 100, 120);
  SendMessageA(d, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
  SendMessageA(d, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(text(d), "one");
  g_notes.clear();
  SetWindowTextA(d, "typed");
  EXPECT_EQ(text(d), "typed");
  EXPECT_EQ(g_notes.back(), "2:5");  // CBN_EDITCHANGE
}

// The dropped list of a combo box under the mouse: it never takes the
// activation; a click on a row chooses it and closes the list (CBN_SELCHANGE,
// close-up, SELENDOK); a click beside the list closes it with nothing chosen.
TEST_F(Controls, DroppedListByMouse) {
  HWND c = make("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT, 1, "", 100, 120);
  for (const char* s : {"[-a-]", "[-c-]", "[-d-]"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(c, CB_SETCURSEL, 1, 0);
  SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = GetCapture();  // the list holds the mouse while it is down
  ASSERT_NE(list, static_cast<HWND>(0));
  ASSERT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageA(list, WM_MOUSEACTIVATE, static_cast<WPARAM>(list), MAKELONG(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  const int row = static_cast<int>(SendMessageA(c, CB_GETITEMHEIGHT, 0, 0));
  g_notes.clear();
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, static_cast<WORD>(2 * row + row / 2)));
  EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(text(c), "[-d-]");
  EXPECT_EQ(g_notes, (std::vector<std::string>{"1:1", "1:8", "1:9"}));  // selchange, close-up, ok

  struct Beside {
    int x, y;
  };
  for (Beside b : {Beside{-20, 5}, Beside{5, -10}, Beside{500, 5}, Beside{5, 2000}}) {
    SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y));
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    g_notes.clear();
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(static_cast<WORD>(b.x), static_cast<WORD>(b.y)));
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(text(c), "[-d-]");
    EXPECT_EQ(g_notes, (std::vector<std::string>{"1:8", "1:10"}));  // close-up, cancelled
  }
  // A list box of its own answers as any window does.
  HWND l = make("LISTBOX", LBS_NOTIFY, 3);
  EXPECT_EQ(SendMessageA(l, WM_MOUSEACTIVATE, static_cast<WPARAM>(parent), MAKELONG(HTCLIENT, WM_LBUTTONDOWN)), MA_ACTIVATE);
}

TEST_F(Controls, ScrollBarControl) {
  HWND s = make("SCROLLBAR", SBS_VERT, 1, "", 16, 100);
  SendMessageA(s, SBM_SETRANGE, 0, 50);
  SendMessageA(s, SBM_SETPOS, 20, TRUE);
  EXPECT_EQ(SendMessageA(s, SBM_GETPOS, 0, 0), 20);
  EXPECT_EQ(GetScrollPos(s, SB_CTL), 20);
  int lo = -1, hi = -1;
  SendMessageA(s, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 50);
  EXPECT_FALSE(GetWindowLongA(s, GWL_STYLE) & WS_VSCROLL);  // the control is the bar
  SendMessageA(s, WM_LBUTTONDOWN, 0, MAKELONG(8, 2));   // the up arrow
  SendMessageA(s, WM_LBUTTONDOWN, 0, MAKELONG(8, 97));  // the down arrow
  SendMessageA(s, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(g_notes, (std::vector<std::string>{"vscroll 0", "vscroll 8", "vscroll 1", "vscroll 8", "vscroll 3", "vscroll 8"}));
}

}  // namespace

// A list's tab stops count in quarters of the average letter width of its
// own font, whatever the system font is: with a small font, the text after
// a tab starts where that font puts the stop.
TEST_F(Controls, ListTabStopsFollowTheListsFont) {
  HFONT small = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  struct Case {
    HFONT font;
  } cases[] = {{small}, {static_cast<HFONT>(GetStockObject(SYSTEM_FONT))}};
  for (const Case& c : cases) {
    HWND l = make("LISTBOX", LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 7, "", 300, 60);
    SendMessageA(l, WM_SETFONT, static_cast<WPARAM>(c.font), TRUE);
    int tabs[] = {80};
    SendMessageA(l, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(tabs));
    SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\tIIII"));
    UpdateWindow(l);
    // Where that font's base unit puts the stop (2 pixels in from the edge).
    HDC dc = GetDC(l);
    HGDIOBJ old = SelectObject(dc, c.font);
    SIZE s{0, 0};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    SelectObject(dc, old);
    const int bx = (s.cx / 26 + 1) / 2, stop = 2 + 80 * bx / 4;
    const LRESULT h = SendMessageA(l, LB_GETITEMHEIGHT, 0, 0);
    int first = -1;
    for (int x = 0; x < 300 && first < 0; ++x)
      for (int y = 0; y < h && first < 0; ++y)
        if (GetPixel(dc, x, y) == 0) first = x;
    ReleaseDC(l, dc);
    EXPECT_GE(first, stop) << "base unit " << bx;
    EXPECT_LE(first, stop + 3) << "base unit " << bx;
    DestroyWindow(l);
  }
  DeleteObject(small);
}
