// The status label's codes, layout and painting; the Enter edit; the
// message boxes; the status line of hints.
#include "plk_controls.h"

#include <cctype>

#include "application.h"

namespace {

// Turns a label caption with backslash codes into styled text on the screen. PZPrepare replaces
// the codes with two-byte markers, PZLayout cuts the result into lines, and TPZLabel::Paint draws
// them through walk, which applies a marker to a running Style as it meets it. Measuring and
// drawing share walk, so widths agree with what is drawn. The Enter edit and the message boxes
// stand apart, and the hint handler writes to whichever label CurrentStatusLine holds.
struct Code {
  const char* text;
  char marker;
};
// Matched exactly.
const Code kExact[] = {{"\\B", 'B'}, {"\\b", 'b'}, {"\\I", 'I'}, {"\\i", 'i'}, {"\\U", 'U'}, {"\\u", 'u'}};
// Same order as kColours: the index found here selects the colour there, so an entry is added or
// moved in both arrays together. The 18 entries use the letters '0' to 'A' (48 + 17 = 65); a
// nineteenth would get 'B', the letter for bold.
const char* const kColourNames[] = {"Black", "Maroon", "Green", "Olive",  "Navy",   "Purple",
                                    "Teal",  "Gray",   "Silver", "Red",   "Lime",   "Yellow",
                                    "Blue",  "Fuchsia", "Aqua",  "LtGray", "DkGray", "White"};
const COLORREF kColours[] = {RGB(0, 0, 0),       RGB(0x80, 0, 0),    RGB(0, 0x80, 0),    RGB(0x80, 0x80, 0),
                             RGB(0, 0, 0x80),    RGB(0x80, 0, 0x80), RGB(0, 0x80, 0x80), RGB(0x80, 0x80, 0x80),
                             RGB(0xC0, 0xC0, 0xC0), RGB(0xFF, 0, 0), RGB(0, 0xFF, 0),    RGB(0xFF, 0xFF, 0),
                             RGB(0, 0, 0xFF),    RGB(0xFF, 0, 0xFF), RGB(0, 0xFF, 0xFF), RGB(0xC0, 0xC0, 0xC0),
                             RGB(0x80, 0x80, 0x80), RGB(0xFF, 0xFF, 0xFF)};
constexpr char kColourBase = '0';  // colour k is the marker letter '0' + k (apart from the style letters)
constexpr char kPlaceholder = '\x01';

// Scans once from left to right and does not look again at what it has written, so a replacement
// may contain the text sought. from must not be empty, or i would stand still.
void replace_all(std::string& s, const std::string& from, const std::string& to, bool any_case) {
  auto eq = [&](std::size_t at) {
    for (std::size_t k = 0; k < from.size(); ++k) {
      const char a = s[at + k], b = from[k];
      if (any_case ? std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))
                   : a != b)
        return false;
    }
    return true;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (i + from.size() <= s.size() && eq(i)) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  s = std::move(out);
}

std::string marker(char letter) { return std::string{kPZMarker, letter}; }

struct Style {
  bool bold, italic, underline;
  COLORREF color;
};

void apply(Style& st, char m, const TPZFont& own) {
  switch (m) {
    case 'B': st.bold = true; break;
    case 'b': st.bold = false; break;
    case 'I': st.italic = true; break;
    case 'i': st.italic = false; break;
    case 'U': st.underline = true; break;
    case 'u': st.underline = false; break;
    case 'N': st.bold = own.Bold, st.italic = own.Italic, st.underline = own.Underline; break;
    case 'C': st.color = own.Color; break;
    default: st.color = PZMarkerColor(m); break;
  }
}

// A negative height asks Windows for character height without internal leading. 8 points at 96
// pixels per inch give 8 * 96 / 72 = 10, the fraction dropped. The caller deletes the font.
HFONT make_font(HDC dc, const TPZFont& f, const Style& st) {
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  return CreateFontA(-(f.Size * ppi / 72), 0, 0, 0, st.bold ? FW_BOLD : FW_NORMAL, st.italic, st.underline, 0,
                     DEFAULT_CHARSET, 0, 0, 0, 0, f.Name.c_str());
}

// Walks a piece of text run by run from a style: each run's width (and,
// with draw, the run drawn at x, y).
int walk(HDC dc, const TPZFont& own, Style& st, const std::string& s, bool draw, int x, int y) {
  int width = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && s[j] != kPZMarker) ++j;
    if (j > i) {
      HFONT f = make_font(dc, own, st);
      HGDIOBJ old = SelectObject(dc, f);
      SIZE sz{};
      const int n = static_cast<int>(j - i);
      GetTextExtentPoint32A(dc, s.data() + i, n, &sz);
      if (draw) {
        SetTextColor(dc, st.color);
        TextOutA(dc, x + width, y, s.data() + i, n);
      }
      width += sz.cx;
      SelectObject(dc, old);
      DeleteObject(f);
    }
    // A marker byte at the very end of the text has no letter and is passed over without effect.
    if (j + 1 < s.size()) apply(st, s[j + 1], own);
    i = j + 2;
  }
  return width;
}

// Stops at the first byte that is neither blank nor line feed, so a blank before a closing marker
// stays and counts in the width. The last test keeps a marker's letter from being cut off its
// escape byte.
std::string drop_trailing(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n') && !(s.size() >= 2 && s[s.size() - 2] == kPZMarker))
    s.pop_back();
  return s;
}

}  // namespace

std::string PZPrepare(const std::string& caption) {
  std::string s = caption;
  // Doubled backslashes are set aside first, so the codes below cannot match their second half:
  // \\b ends as the plain text \b, not as a marker for bold off.
  replace_all(s, "\\\\", std::string(1, kPlaceholder), false);
  for (const Code& c : kExact) replace_all(s, c.text, marker(c.marker), false);
  replace_all(s, "\\N", marker('N'), true);
  for (std::size_t k = 0; k < std::size(kColourNames); ++k)
    replace_all(s, std::string("\\c") + kColourNames[k], marker(static_cast<char>(kColourBase + k)), true);
  // After the colour names: taken earlier, \cN would match the start of \cNavy and leave avy as
  // text.
  replace_all(s, "\\cN", marker('C'), true);
  replace_all(s, "\\lb", "\n", true);
  // Pairs go before the single carriage return, so that a CR LF gives one line break and not two.
  replace_all(s, "\r\n", "\n", false);
  replace_all(s, "\n\r", "\n", false);
  replace_all(s, "\r", "\n", false);
  replace_all(s, std::string(1, kPlaceholder), "\\", false);
  return s;
}

COLORREF PZMarkerColor(char letter) {
  const int k = letter - kColourBase;
  return k >= 0 && k < static_cast<int>(std::size(kColours)) ? kColours[k] : RGB(0, 0, 0);
}

TPZLabel::TPZLabel(TWinControl* parent, int left, int top, int width, int height) : Widget<TKitControl>(parent) {
  SetBounds(left, top, width, height);
}

void TPZLabel::SetTransparent(bool on) {
  transparent_ = on;
  Repaint();
}
void TPZLabel::SetHorzAlignment(TPZHorzAlignment a) {
  horz_ = a;
  Repaint();
}
void TPZLabel::SetVertAlignment(TPZVertAlignment a) {
  vert_ = a;
  Repaint();
}

void TPZLabel::Paint(HDC dc, const RECT& client) {
  // A transparent label shows its parent's colour (the panel it sits on).
  COLORREF back = Color;
  if (transparent_) {
    auto* panel = dynamic_cast<TPanel*>(Parent());
    back = panel ? panel->Color : kit::kFace;
  }
  kit::Fill(dc, client, back);
  SetBkMode(dc, TRANSPARENT);
  const Style own{Font.Bold, Font.Italic, Font.Underline, Font.Color};
  const std::string text = PZPrepare(Caption());
  const int width = client.right - client.left;
  // Widths are measured from the style the line starts with.
  Style line_start = own;
  std::vector<std::string> lines = PZLayout(text, width, [&](const std::string& cur, const std::string& word) {
    Style st = line_start;
    // Blanks at the end are left out of the width, so a word that just fits is not pushed down by
    // the blank after it.
    return walk(dc, Font, st, drop_trailing(cur + word), false, 0, 0);
  });
  // PZLayout measured each line from the label's own style; measure again
  // as drawn, carrying the style from line to line.
  lines_.clear();
  std::vector<int> widths;
  std::vector<Style> starts;
  Style st = own;
  for (const std::string& l : lines) {
    starts.push_back(st);
    Style probe = st;
    lines_.push_back(drop_trailing(l));
    widths.push_back(walk(dc, Font, probe, lines_.back(), false, 0, 0));
    walk(dc, Font, st, l, false, 0, 0);  // the style after the whole line
  }
  HFONT f = make_font(dc, Font, own);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE a{};
  GetTextExtentPoint32A(dc, "A", 1, &a);
  SelectObject(dc, old);
  DeleteObject(f);
  const int line_height = a.cy;
  int block_w = 0;
  for (int w : widths) block_w = std::max(block_w, w);
  const int block_h = line_height * static_cast<int>(lines_.size());
  const int height = client.bottom - client.top;
  const int x0 = horz_ == haRight ? client.right - block_w : horz_ == haCenter ? width / 2 - block_w / 2 : 0;
  const int y0 = vert_ == vaBottom ? client.bottom - block_h : vert_ == vaCenter ? height / 2 - block_h / 2 : 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const int lw = widths[i];
    const int x = x0 + (horz_ == haRight ? block_w - lw : horz_ == haCenter ? (block_w - lw) / 2 : 0);
    Style s = starts[i];
    walk(dc, Font, s, lines_[i], true, x, y0 + static_cast<int>(i) * line_height);
  }
}

LRESULT TEnterEdit::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Enter comes as a key press and then as character 13, which equals VK_RETURN. The first moves
  // the focus, and the second is swallowed too, as a plain edit would beep at it.
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && wp == VK_RETURN) {
    if (msg == WM_KEYDOWN) {
      HWND top = Handle();
      // The form that holds the edit (not its owner, where a modal form has one).
      while ((GetWindowLongA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
      if (HWND next = GetNextDlgTabItem(top, Handle(), FALSE)) ::SetFocus(next);
    }
    return 0;
  }
  return TEdit::WndProc(msg, wp, lp);
}

void InformationBox(const std::string& text, HWND owner) {
  MessageBoxA(owner ? owner : GetActiveWindow(), text.c_str(), "Information", MB_OK | MB_ICONINFORMATION);
}

bool ConfirmYesNo(const std::string& text, const std::string& caption, bool default_no) {
  return MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(),
                     MB_YESNO | MB_ICONQUESTION | (default_no ? MB_DEFBUTTON2 : 0)) == IDYES;
}

TPZLabel*& CurrentStatusLine() {
  static TPZLabel* current = nullptr;
  return current;
}

void InstallHintHandler() {
  // The label is looked up at each hint, so one installation serves whichever window is current;
  // with none, the hint is dropped.
  Application().OnHint = [](TComponent*) {
    if (TPZLabel* s = CurrentStatusLine()) s->SetCaption(Application().Hint());
  };
}
