// The EDIT control: single- and multi-line text with word wrap, a selection
// and the caret, a limit, password masking, undo of the last change, and
// CF_TEXT cut, copy and paste. Lines break at CR LF; a multi-line edit
// without ES_AUTOHSCROLL wraps at its width, and with EM_FMTLINES on those
// soft breaks read back as CR CR LF.
#include "dlg_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kovplat::win {
namespace {

// Keeps the text as one string, a selection as two byte offsets into it, and a table of lines that
// layout rebuilds. edit_proc fetches the window's state, handles window, mouse and scroll
// messages, and passes the rest to edit_message. Typing, pasting and deleting meet in
// replace_selection, which edits the string and calls changed to lay out, scroll, repaint and
// notify the parent. Painting, hit testing and caret placement read the line table, so layout has
// to run after a text change and before them.
struct Line {
  size_t start = 0, len = 0;
  bool soft = false;  // ends in a soft break (word wrap)
};

// The selection lies between anchor, its fixed end, and caret, its moving end; either may be the
// larger, and equal offsets mean no selection. undo holds the whole text before the last change
// and equals text when there is nothing to undo. xoff is the horizontal scroll in pixels,
// first_line the vertical scroll in lines.
struct EditState : CtlState {
  std::string text, undo;
  size_t anchor = 0, caret = 0;
  size_t limit = 30000;
  bool modified = false, fmtlines = false, tracking = false, focused = false;
  char passchar = 0;
  int first_line = 0, xoff = 0;
  std::vector<Line> lines;
};

DWORD edit_style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
bool multiline(HWND h) { return (edit_style_of(h) & ES_MULTILINE) != 0; }

// Masking keeps the length, so offsets into the text also fit the masked string and widths are
// measured on what is drawn.
std::string shown(const EditState& st, const std::string& s) {
  return st.passchar ? std::string(s.size(), st.passchar) : s;
}

// Splits the text into lines: hard breaks at CR LF, soft breaks at the last
// blank that fits (or mid-word when a word is wider than the control).
void layout(HWND h, EditState& st) {
  st.lines.clear();
  // A one-line edit still gets one entry, even when empty. Callers index the table with the result
  // of line_of unchecked, so it must not stay empty after a layout.
  if (!multiline(h)) {
    st.lines.push_back(Line{0, st.text.size(), false});
    return;
  }
  RECT r;
  GetClientRect(h, &r);
  bool wrap = !(edit_style_of(h) & ES_AUTOHSCROLL) && r.right > 4;
  FontDC f(h);
  size_t pos = 0;
  for (;;) {
    size_t eol = st.text.find("\r\n", pos);
    size_t end = eol == std::string::npos ? st.text.size() : eol;
    size_t s = pos;
    // Cuts soft lines off the front of this hard line until the rest fits. The 2 pixels held back
    // leave room for the 1-pixel left margin used in painting.
    while (wrap && s < end && f.text_width(shown(st, st.text.substr(s, end - s))) > r.right - 2) {
      // Starting one past s gives each soft line at least one character, so the loop ends even
      // when a single letter is too wide.
      size_t fit = s + 1;
      while (fit < end && f.text_width(shown(st, st.text.substr(s, fit + 1 - s))) <= r.right - 2) ++fit;
      // The search includes the character at fit, so a blank just past the fitting text stays on
      // this line. For "hello world" with room for 5 characters, fit is 5, the blank is at 5 and
      // the next line starts at 6, on the "w".
      size_t brk = st.text.rfind(' ', fit);
      size_t next = (brk != std::string::npos && brk > s && brk <= fit) ? brk + 1 : fit;
      st.lines.push_back(Line{s, next - s, true});
      s = next;
    }
    st.lines.push_back(Line{s, end - s, false});
    if (eol == std::string::npos) break;
    // Text ending in CR LF goes round once more and gets an empty last line: "ab\r\n" gives the
    // lines (0, 2) and (4, 0).
    pos = eol + 2;
  }
}

size_t line_of(const EditState& st, size_t ch) {
  for (size_t i = st.lines.size(); i-- > 0;)
    if (st.lines[i].start <= ch) return i;
  return 0;
}

int visible_lines(HWND h) {
  RECT r;
  GetClientRect(h, &r);
  FontDC f(h);
  // Counts whole lines, 3 for a height of 50 and lines of 16, but at least 1 so that paging still
  // moves in a very low control.
  return std::max(1, static_cast<int>(r.bottom / std::max(1, f.line_height())));
}

POINT caret_point(HWND h, const EditState& st) {
  FontDC f(h);
  size_t li = line_of(st, st.caret);
  const Line& l = st.lines[li];
  // The min keeps an offset between CR and LF at the end of the visible line.
  int x = f.text_width(shown(st, st.text.substr(l.start, std::min(st.caret, l.start + l.len) - l.start)));
  return POINT{x + 1 - st.xoff, (static_cast<int>(li) - st.first_line) * f.line_height()};
}

void update_scroll(HWND h, EditState& st) {
  if (multiline(h) && (edit_style_of(h) & WS_VSCROLL)) {
    // The range ends at the last line's index because EM_LINESCROLL lets that line become the top
    // one.
    SetScrollRange(h, SB_VERT, 0, std::max(0, static_cast<int>(st.lines.size()) - 1), FALSE);
    SetScrollPos(h, SB_VERT, st.first_line, TRUE);
  }
}

// Brings the caret into view and moves the system caret there.
void show_caret(HWND h, EditState& st) {
  int li = static_cast<int>(line_of(st, st.caret));
  int n = visible_lines(h);
  if (li < st.first_line) st.first_line = li;
  if (li >= st.first_line + n) st.first_line = li - n + 1;
  if (!multiline(h)) {
    RECT r;
    GetClientRect(h, &r);
    FontDC f(h);
    int x = f.text_width(shown(st, st.text.substr(0, st.caret)));
    if (x < st.xoff) st.xoff = x;
    // With a width of 100 and the caret at 150, xoff becomes 53 and caret_point puts the caret at
    // 98, inside the right edge.
    if (x > st.xoff + r.right - 3) st.xoff = x - r.right + 3;
  }
  update_scroll(h, st);
  // The system caret is created on WM_SETFOCUS and destroyed on WM_KILLFOCUS, so it is moved just
  // between the two.
  if (st.focused) {
    POINT p = caret_point(h, st);
    SetCaretPos(p.x, p.y);
  }
}

void changed(HWND h, EditState& st, bool notify) {
  // The lines come first because show_caret looks the caret up in them. The offsets are clamped
  // next, as the text may have become shorter.
  layout(h, st);
  st.anchor = std::min(st.anchor, st.text.size());
  st.caret = std::min(st.caret, st.text.size());
  show_caret(h, st);
  InvalidateRect(h, nullptr, TRUE);
  // The parent is told last, when text, lines and caret agree, since its handler may send messages
  // back to this control.
  if (notify) {
    notify_parent(h, EN_UPDATE);
    notify_parent(h, EN_CHANGE);
  }
}

std::string filtered(HWND h, const std::string& in) {
  DWORD s = edit_style_of(h);
  std::string out;
  for (char c : in) {
    if (!multiline(h) && (c == '\r' || c == '\n')) break;  // a one-line edit takes the first line
    // The unsigned cast is needed because toupper and tolower are undefined for negative char
    // values other than EOF.
    if (s & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out += c;
  }
  return out;
}

// Replaces the selection with text (cut to the limit); false when refused.
bool replace_selection(HWND h, EditState& st, std::string text, bool user) {
  // user is true for keys, paste, cut and clear. EM_REPLACESEL passes false, so a program can
  // still change a read-only or digits-only edit.
  if (user && (edit_style_of(h) & ES_READONLY)) {
    MessageBeep(0);
    return false;
  }
  text = filtered(h, text);
  // One character that is not a digit refuses the whole text; nothing is picked out of a mixed
  // paste.
  if ((edit_style_of(h) & ES_NUMBER) && user &&
      std::any_of(text.begin(), text.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); })) {
    MessageBeep(0);
    return false;
  }
  size_t a = std::min(st.anchor, st.caret), b = std::max(st.anchor, st.caret);
  // The selected characters count as free, since they are about to go: limit 10, length 8 and 3
  // selected leave room for 5. The comparison keeps the unsigned subtraction from wrapping when
  // the text is already at or over the limit.
  size_t room = st.limit > st.text.size() - (b - a) ? st.limit - (st.text.size() - (b - a)) : 0;
  bool cut = text.size() > room;
  if (cut) text.resize(room);
  // With nothing to insert or remove, undo, the modified flag and the parent's change notices are
  // left untouched.
  if (text.empty() && a == b) {
    if (cut) notify_parent(h, EN_MAXTEXT);
    return false;
  }
  st.undo = st.text;
  st.text.replace(a, b - a, text);
  st.anchor = st.caret = a + text.size();
  st.modified = true;
  changed(h, st, true);
  if (cut) notify_parent(h, EN_MAXTEXT);
  return true;
}

std::string selection(const EditState& st) {
  size_t a = std::min(st.anchor, st.caret), b = std::max(st.anchor, st.caret);
  return st.text.substr(a, b - a);
}

void copy_to_clipboard(HWND h, const EditState& st) {
  std::string s = selection(st);
  // An empty selection keeps the clipboard's present contents, and masked text is not copied out.
  if (s.empty() || st.passchar) return;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
  if (!g) return;
  std::memcpy(GlobalLock(g), s.c_str(), s.size() + 1);
  GlobalUnlock(g);
  if (OpenClipboard(h)) {
    EmptyClipboard();
    // The clipboard takes ownership of the block here, so it is freed below just when the
    // clipboard could not be opened.
    SetClipboardData(CF_TEXT, g);
    CloseClipboard();
  } else {
    GlobalFree(g);
  }
}

void paste(HWND h, EditState& st) {
  if (!OpenClipboard(h)) return;
  std::string s;
  if (HANDLE g = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(g))) s = p;
    GlobalUnlock(g);
  }
  // The text is already copied into s, as the locked pointer may not be used after this. Closing
  // before the replacement also means the parent's handlers do not run while the clipboard is held
  // open.
  CloseClipboard();
  if (!s.empty()) replace_selection(h, st, s, true);
}

size_t char_at(HWND h, const EditState& st, POINT p) {
  FontDC f(h);
  // The clamp sends points above or below the text to the first or last line, which a drag outside
  // the control relies on.
  int li = std::clamp(st.first_line + p.y / std::max(1, f.line_height()), 0, static_cast<int>(st.lines.size()) - 1);
  const Line& l = st.lines[static_cast<size_t>(li)];
  size_t best = l.start;
  for (size_t i = 0; i <= l.len; ++i) {
    int x = f.text_width(shown(st, st.text.substr(l.start, i))) - st.xoff;
    // Accepts an offset up to 2 pixels before its edge. With edges at 0, 8 and 16, x = 5 gives
    // offset 0 and x = 6 gives offset 1.
    if (x - 2 > p.x) break;
    best = l.start + i;
  }
  return best;
}

void move_caret(HWND h, EditState& st, size_t to, bool extend) {
  // The cap lets callers pass an offset past the end, as the right arrow does on the last
  // character.
  st.caret = std::min(to, st.text.size());
  if (!extend) st.anchor = st.caret;
  show_caret(h, st);
  InvalidateRect(h, nullptr, FALSE);
}

size_t line_move(HWND h, const EditState& st, int delta) {
  size_t li = line_of(st, st.caret);
  int to = std::clamp(static_cast<int>(li) + delta, 0, static_cast<int>(st.lines.size()) - 1);
  const Line& from = st.lines[li];
  const Line& l = st.lines[static_cast<size_t>(to)];
  FontDC f(h);
  // The caret keeps its pixel distance from the line's start, not its character count, so it moves
  // straight up or down in a proportional font. The loop below takes the last offset not to the
  // right of it.
  int x = f.text_width(shown(st, st.text.substr(from.start, st.caret - from.start)));
  size_t best = l.start;
  for (size_t i = 0; i <= l.len; ++i)
    if (f.text_width(shown(st, st.text.substr(l.start, i))) <= x) best = l.start + i;
  return best;
}

void key_down(HWND h, EditState& st, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // This reference stays valid through move_caret, which leaves the table alone. replace_selection
  // rebuilds the table, so l must not be used after it.
  const Line& l = st.lines[line_of(st, st.caret)];
  switch (vk) {
    // A CR LF is crossed in one step so the caret does not stop inside it: in "ab\r\ncd" the left
    // arrow goes from 4 to 2.
    case VK_LEFT: move_caret(h, st, st.caret > 0 ? st.caret - (st.caret >= 2 && st.text.compare(st.caret - 2, 2, "\r\n") == 0 ? 2 : 1) : 0, shift); break;
    case VK_RIGHT: move_caret(h, st, st.caret + (st.text.compare(st.caret, 2, "\r\n") == 0 ? 2 : 1), shift); break;
    case VK_HOME: move_caret(h, st, ctrl ? 0 : l.start, shift); break;
    case VK_END: move_caret(h, st, ctrl ? st.text.size() : l.start + l.len, shift); break;
    case VK_UP: if (multiline(h)) move_caret(h, st, line_move(h, st, -1), shift); break;
    case VK_DOWN: if (multiline(h)) move_caret(h, st, line_move(h, st, 1), shift); break;
    case VK_PRIOR: if (multiline(h)) move_caret(h, st, line_move(h, st, -visible_lines(h)), shift); break;
    case VK_NEXT: if (multiline(h)) move_caret(h, st, line_move(h, st, visible_lines(h)), shift); break;
    case VK_DELETE:
      if (shift) {
        // Sent as a message so that the password and read-only checks of WM_CUT apply here too.
        SendMessageA(h, WM_CUT, 0, 0);
      } else {
        // Without a selection, the next character or CR LF is selected first, so one replacement
        // with empty text serves both cases.
        if (st.anchor == st.caret && st.caret < st.text.size())
          st.caret += st.text.compare(st.caret, 2, "\r\n") == 0 ? 2 : 1;
        replace_selection(h, st, "", true);
      }
      break;
    case VK_INSERT:
      if (ctrl) SendMessageA(h, WM_COPY, 0, 0);
      else if (shift) SendMessageA(h, WM_PASTE, 0, 0);
      break;
    default: break;
  }
}

void char_typed(HWND h, EditState& st, char c) {
  // Ctrl with a letter arrives as the letter's place in the alphabet, so Ctrl+C is 3 and Ctrl+V is
  // 22; 8 is Backspace.
  switch (c) {
    case 1: SendMessageA(h, EM_SETSEL, 0, -1); return;  // Ctrl+A: all of the text
    case 3: SendMessageA(h, WM_COPY, 0, 0); return;
    case 22: SendMessageA(h, WM_PASTE, 0, 0); return;
    case 24: SendMessageA(h, WM_CUT, 0, 0); return;
    case 26: SendMessageA(h, WM_UNDO, 0, 0); return;
    case 8:
      // Selects backwards by moving the anchor, leaving the caret as the later end of the range to
      // be removed.
      if (st.anchor == st.caret && st.caret > 0)
        st.anchor = st.caret - (st.caret >= 2 && st.text.compare(st.caret - 2, 2, "\r\n") == 0 ? 2 : 1);
      replace_selection(h, st, "", true);
      return;
    case '\r':
      // Inserts the full pair because layout breaks lines at CR LF and not at a lone CR.
      if (multiline(h)) replace_selection(h, st, "\r\n", true);
      return;
    default:
      // The unsigned cast lets bytes from 0x80 up pass as text; other control characters are
      // dropped.
      if (static_cast<unsigned char>(c) >= 0x20 || (c == '\t' && multiline(h))) replace_selection(h, st, std::string(1, c), true);
      return;
  }
}

void edit_paint(HWND h, EditState& st) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  bool grey = (edit_style_of(h) & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH b = parent_brush(h, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  RECT r;
  GetClientRect(h, &r);
  FillRect(dc, &r, b ? b : GetSysColorBrush(COLOR_WINDOW));
  FontDC f(h, dc);
  int lh = f.line_height();
  size_t a = std::min(st.anchor, st.caret), z = std::max(st.anchor, st.caret);
  bool show_sel = st.focused || (edit_style_of(h) & ES_NOHIDESEL);
  // Set after parent_brush, where the parent may choose a text colour, so that a disabled control
  // still draws grey.
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = static_cast<size_t>(std::max(0, st.first_line)); i < st.lines.size(); ++i) {
    int y = (static_cast<int>(i) - st.first_line) * lh;
    if (y >= r.bottom) break;
    const Line& l = st.lines[i];
    std::string s = shown(st, st.text.substr(l.start, l.len));
    TabbedTextOutA(dc, 1 - st.xoff, y, s.c_str(), static_cast<int>(s.size()), 0, nullptr, 0);
    // Cuts the selection to this line: a selection from 3 to 8 on a line covering 4 to 10 marks 4
    // to 8.
    size_t sa = std::max(a, l.start), sz = std::min(z, l.start + l.len);
    if (show_sel && sa < sz) {
      int x0 = f.text_width(s.substr(0, sa - l.start)) + 1 - st.xoff;
      int x1 = f.text_width(s.substr(0, sz - l.start)) + 1 - st.xoff;
      RECT sel{x0, y, x1, y + lh};
      // Inverting comes after the text is drawn, so letters and background change together.
      InvertRect(dc, &sel);
    }
  }
  EndPaint(h, &ps);
}

LRESULT get_text(const EditState& st, WPARAM size, char* buf) {
  if (!buf || size == 0) return 0;
  std::string out;
  if (st.fmtlines) {
    for (const auto& l : st.lines) {
      out += st.text.substr(l.start, l.len);
      // The table leaves the breaks out, so they are put back here. The last line reaches the end
      // of the text and gets none.
      if (l.soft) out += "\r\r\n";
      else if (l.start + l.len < st.text.size()) out += "\r\n";
    }
  } else {
    out = st.text;
  }
  // One byte is kept for the terminator, which the returned count leaves out.
  size_t n = std::min(out.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buf, out.data(), n);
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT line_index(const EditState& st, WPARAM line) {
  // -1 asks for the caret's line; a line past the end is answered with -1.
  if (static_cast<LONG_PTR>(line) == -1) return static_cast<LRESULT>(st.lines[line_of(st, st.caret)].start);
  return line < st.lines.size() ? static_cast<LRESULT>(st.lines[line].start) : -1;
}

LRESULT edit_message(HWND h, EditState& st, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case EM_GETSEL: {
      DWORD a = static_cast<DWORD>(std::min(st.anchor, st.caret)), b = static_cast<DWORD>(std::max(st.anchor, st.caret));
      if (wp) *reinterpret_cast<DWORD*>(wp) = a;
      if (lp) *reinterpret_cast<DWORD*>(lp) = b;
      // The result holds 16 bits per offset, so 70000 comes back as 4464; the two pointers receive
      // the full values.
      return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case EM_SETSEL: {
      // Narrowing to int first makes a 32-bit -1 negative even if it arrives without sign
      // extension. A negative start drops the selection where the caret is, and a negative end
      // reaches to the end of the text, so (0, -1) selects everything.
      auto a = static_cast<LONG_PTR>(static_cast<int>(wp)), b = static_cast<LONG_PTR>(static_cast<int>(lp));
      size_t n = st.text.size();
      if (a < 0) {
        st.anchor = st.caret;  // -1: no selection
      } else {
        st.anchor = std::min(static_cast<size_t>(a), n);
        st.caret = b < 0 ? n : std::min(static_cast<size_t>(b), n);
      }
      show_caret(h, st);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: replace_selection(h, st, lp ? reinterpret_cast<const char*>(lp) : "", false); return 0;
    case EM_GETMODIFY: return st.modified;
    case EM_SETMODIFY: st.modified = wp != 0; return 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(st.lines.size());
    case EM_LINEINDEX: return line_index(st, wp);
    case EM_LINEFROMCHAR:
      return static_cast<LRESULT>(line_of(st, static_cast<LONG_PTR>(wp) == -1 ? st.caret : std::min<size_t>(wp, st.text.size())));
    // wp is a character offset, not a line number, and the length leaves out the CR LF.
    case EM_LINELENGTH: {
      if (static_cast<LONG_PTR>(wp) == -1) return static_cast<LRESULT>(st.lines[line_of(st, st.caret)].len);
      return static_cast<LRESULT>(st.lines[line_of(st, std::min<size_t>(wp, st.text.size()))].len);
    }
    case EM_GETLINE: {
      if (wp >= st.lines.size() || !lp) return 0;
      auto* buf = reinterpret_cast<char*>(lp);
      // The caller puts the buffer's size in its first WORD. It has to be read before the copy
      // overwrites it, and no terminator is added.
      size_t room = static_cast<size_t>(*reinterpret_cast<WORD*>(buf));
      size_t n = std::min(room, st.lines[wp].len);
      std::memcpy(buf, st.text.data() + st.lines[wp].start, n);
      return static_cast<LRESULT>(n);
    }
    // 0 asks for the largest limit. Text already longer is not cut; replace_selection just finds
    // no room to add more.
    case EM_LIMITTEXT: st.limit = wp ? static_cast<size_t>(wp) : (multiline(h) ? 0xFFFFFFFFu : 0x7FFFFFFEu); return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(st.limit);
    case EM_CANUNDO: return st.undo != st.text;
    case EM_UNDO: case WM_UNDO: {
      // Swapping makes a second undo bring the change back.
      std::swap(st.undo, st.text);
      st.anchor = st.caret = st.text.size();
      changed(h, st, true);
      return TRUE;
    }
    case EM_EMPTYUNDOBUFFER: st.undo = st.text; return 0;
    case EM_FMTLINES: st.fmtlines = wp != 0; return wp != 0;
    case EM_SETPASSWORDCHAR:
      st.passchar = static_cast<char>(wp);
      // The mask alters the widths and so the layout, but not the text, so the parent is not
      // notified.
      changed(h, st, false);
      return 0;
    case EM_GETPASSWORDCHAR: return static_cast<unsigned char>(st.passchar);
    case EM_GETFIRSTVISIBLELINE: return st.first_line;
    case EM_LINESCROLL:
      st.first_line = std::clamp(st.first_line + static_cast<int>(lp), 0, std::max(0, static_cast<int>(st.lines.size()) - 1));
      update_scroll(h, st);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_SCROLLCARET: show_caret(h, st); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case EM_SETREADONLY: {
      DWORD s = edit_style_of(h);
      SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(wp ? (s | ES_READONLY) : (s & ~ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETRECT: {
      if (lp) GetClientRect(h, reinterpret_cast<RECT*>(lp));
      return 0;
    }
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace

LRESULT edit_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Holding the shared pointer for the whole call keeps st valid even if a handler run by a
  // notification destroys the window and drops its state.
  auto stp = ctl_state<EditState>(h);
  EditState& st = *stp;
  switch (msg) {
    case WM_CREATE: {
      if (edit_style_of(h) & ES_PASSWORD) st.passchar = '*';
      char buf[4096];
      // Asks the default procedure for the initial text, because this control's own WM_GETTEXT
      // answers from st.text, which is not filled yet.
      int n = static_cast<int>(DefWindowProcA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)));
      st.text = filtered(h, std::string(buf, static_cast<size_t>(n)));
      st.undo = st.text;
      layout(h, st);
      return 0;
    }
    case WM_SETTEXT: {
      st.text = filtered(h, lp ? reinterpret_cast<const char*>(lp) : "");
      if (st.text.size() > st.limit) st.text.resize(st.limit);
      st.undo = st.text;
      st.anchor = st.caret = 0;
      st.first_line = st.xoff = 0;
      st.modified = false;
      DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(st.text.c_str()));
      changed(h, st, true);
      return TRUE;
    }
    case WM_GETTEXT: return get_text(st, wp, reinterpret_cast<char*>(lp));
    case WM_GETTEXTLENGTH: {
      // Formats the text as WM_GETTEXT would, so the length includes soft breaks when EM_FMTLINES
      // is on. Three extra bytes a line cover the longest break, CR CR LF.
      std::string big(st.text.size() * 2 + st.lines.size() * 3 + 1, '\0');
      return get_text(st, big.size(), big.data());
    }
    case WM_SIZE: layout(h, st); show_caret(h, st); return 0;
    case WM_PAINT: edit_paint(h, st); return 0;
    // edit_paint fills the whole client area itself, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      auto* m = reinterpret_cast<MSG*>(lp);
      // Enter is claimed just with ES_WANTRETURN; otherwise the dialog manager can use it for the
      // default button. lp may be null when no particular message is asked about.
      if (multiline(h) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (edit_style_of(h) & ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    // Letter widths change with the font, so the soft breaks have to be found again.
    case WM_SETFONT: st.font = static_cast<HFONT>(wp); layout(h, st); return 0;
    case WM_GETFONT: return static_cast<LRESULT>(st.font);
    case WM_SETFOCUS: {
      st.focused = true;
      FontDC f(h);
      // The caret must exist, and focused be set, before show_caret can place it.
      CreateCaret(h, 0, 1, f.line_height());
      show_caret(h, st);
      ShowCaret(h);
      InvalidateRect(h, nullptr, FALSE);
      notify_parent(h, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      st.focused = false;
      DestroyCaret();
      InvalidateRect(h, nullptr, FALSE);
      notify_parent(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      // The SHORT casts keep coordinates signed: with the mouse captured, a point left of the
      // control arrives as 0xFFF6 and must read as -10.
      POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
      move_caret(h, st, char_at(h, st, p), (wp & MK_SHIFT) != 0);
      st.tracking = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (st.tracking) {
        POINT p{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))), static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)))};
        move_caret(h, st, char_at(h, st, p), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st.tracking) {
        st.tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_KEYDOWN: key_down(h, st, wp); return 0;
    case WM_CHAR: char_typed(h, st, static_cast<char>(wp)); return 0;
    case WM_COPY: copy_to_clipboard(h, st); return 0;
    case WM_CUT:
      // copy_to_clipboard skips masked text, so going on would delete the selection without a
      // copy.
      if (st.passchar || (edit_style_of(h) & ES_READONLY)) return 0;
      copy_to_clipboard(h, st);
      replace_selection(h, st, "", true);
      return 0;
    case WM_PASTE: paste(h, st); return 0;
    case WM_CLEAR: replace_selection(h, st, "", true); return 0;
    case WM_VSCROLL: {
      int n = visible_lines(h), top = st.first_line;
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= n; break;
        case SB_PAGEDOWN: top += n; break;
        case SB_THUMBPOSITION: case SB_THUMBTRACK: top = static_cast<SHORT>(HIWORD(wp)); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = static_cast<int>(st.lines.size()); break;
        default: return 0;
      }
      // top may be out of range here, such as -2 after a page up near the start; EM_LINESCROLL
      // clamps it and updates the scroll bar.
      return SendMessageA(h, EM_LINESCROLL, 0, top - st.first_line);
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    default: return edit_message(h, st, msg, wp, lp);
  }
}

}  // namespace kovplat::win
