// Paperlark's own controls and the shared message boxes: the status label
// TPZLabel with its inline codes, the edit TEnterEdit in which Enter moves
// on as Tab does, InformationBox and ConfirmYesNo, and the status line that
// currently receives the application's hints.
#pragma once

#include <string>
#include <vector>

#include "extctrls.h"
#include "stdctrls.h"

enum TPZHorzAlignment { haLeft, haRight, haCenter };
enum TPZVertAlignment { vaTop, vaBottom, vaCenter };

struct TPZFont {
  std::string Name = "Arial";
  int Size = 8;  // points
  COLORREF Color = RGB(0, 0, 0);
  bool Bold = false, Italic = false, Underline = false;
};

// The caption prepared for layout: codes became markers (an escape byte
// and one letter, never split), line breaks became line feeds, a doubled
// backslash one backslash.
constexpr char kPZMarker = '\x1B';
std::string PZPrepare(const std::string& caption);
// The colour of a colour marker's letter, and the letters of the codes.
COLORREF PZMarkerColor(char letter);
// Cuts the prepared text into lines that fit `width`; `measure` gives a
// piece's width (markers take no room). Trailing blanks and line feeds stay
// on the lines; drawing drops them.
template <class Measure>
std::vector<std::string> PZLayout(const std::string& text, int width, Measure measure);

class TPZLabel : public Widget<TKitControl> {
 public:
  explicit TPZLabel(TWinControl* parent, int left = 0, int top = 0, int width = 65, int height = 17);
  TPZFont Font;
  COLORREF Color = RGB(192, 192, 192);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  TPZHorzAlignment HorzAlignment() const { return horz_; }
  void SetHorzAlignment(TPZHorzAlignment a);
  TPZVertAlignment VertAlignment() const { return vert_; }
  void SetVertAlignment(TPZVertAlignment a);
  // The lines of the last paint (without trailing blanks and line feeds,
  // markers kept), for tests.
  const std::vector<std::string>& Lines() const { return lines_; }

 protected:
  void Paint(HDC dc, const RECT& client) override;

 private:
  bool transparent_ = true;
  TPZHorzAlignment horz_ = haLeft;
  TPZVertAlignment vert_ = vaTop;
  std::vector<std::string> lines_;
};

// Enter moves the focus to the next control of the form and goes no further.
class TEnterEdit : public TEdit {
 public:
  using TEdit::TEdit;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
};

// Message boxes of every window: "Information" with an OK button; a Yes/No
// question (No the default button in the second form, used before deletes).
// owner: the window whose work the box reports on (it stays above it and
// holds it disabled); 0 for the active window.
void InformationBox(const std::string& text, HWND owner = 0);
bool ConfirmYesNo(const std::string& text, const std::string& caption, bool default_no = false);

// The status line that shows the application's hints now. A window with a
// status line keeps the one before while it lives (TStatusLineScope) and
// makes its own current when made and when activated.
TPZLabel*& CurrentStatusLine();
class TStatusLineScope {
 public:
  explicit TStatusLineScope(TPZLabel* own) : before_(CurrentStatusLine()), own_(own) { CurrentStatusLine() = own; }
  ~TStatusLineScope() { CurrentStatusLine() = before_; }
  void Activate() { CurrentStatusLine() = own_; }

 private:
  TPZLabel* before_;
  TPZLabel* own_;
};
// Installs the application's hint handler that writes into the current status line.
void InstallHintHandler();

// ---- layout (template) ----
template <class Measure>
std::vector<std::string> PZLayout(const std::string& text, int width, Measure measure) {
  std::vector<std::string> words;
  std::string w;
  for (std::size_t i = 0; i < text.size(); ++i) {
    w += text[i];
    if (text[i] == kPZMarker && i + 1 < text.size()) w += text[++i];
    else if (text[i] == ' ' || text[i] == '\n') words.push_back(std::move(w)), w.clear();
  }
  if (!w.empty()) words.push_back(std::move(w));
  // The units of a word: one character, or a marker with its letter.
  auto last_unit = [](const std::string& s) {
    return s.size() >= 2 && s[s.size() - 2] == kPZMarker ? std::size_t{2} : std::size_t{1};
  };
  auto visible = [](const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] == kPZMarker ? ++i : ++n;
    return n;
  };
  std::vector<std::string> lines;
  std::string cur;
  std::size_t i = 0;
  while (i < words.size()) {
    const std::string& word = words[i];
    if (cur.empty()) {
      if (measure(cur, word) <= width) {
        cur = word;
        ++i;
        continue;
      }
      // Too wide for a whole line: characters move to the next line until
      // it fits; when not even one fits, the word is taken whole.
      std::string take = word, rest;
      while (measure(std::string(), take) > width && visible(take) > 1) {
        const std::size_t n = last_unit(take);
        rest.insert(0, take.substr(take.size() - n));
        take.erase(take.size() - n);
      }
      if (measure(std::string(), take) > width) take = word, rest.clear();
      lines.push_back(take);
      if (rest.empty()) ++i;
      else words[i] = rest;
      continue;
    }
    if (cur.back() == '\n' || measure(cur, word) > width) {
      lines.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += word;
    ++i;
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}
