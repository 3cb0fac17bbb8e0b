// kovrc: the DIALOG statement. Output is the system's dialog template:
// header (style, extended style, item count, x, y, cx, cy, menu, class,
// caption, and point size and face with DS_SETFONT), then each item on a
// 4-byte boundary (style, extended style, x, y, cx, cy, id, class, text, an
// empty creation-data count). Texts are 16-bit units, one per ANSI byte.
#include "rc.h"

#include <map>

namespace kovrc {
namespace {

using kovres::put16;
using kovres::put32;

constexpr long long kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
constexpr long long kTabStop = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;

// A name or ordinal field: 0xFFFF and the number, or the text.
struct NameOrId {
  bool is_id = false;
  long long id = 0;
  std::string text;
  void put(std::string& out) const {
    if (is_id) {
      put16(out, 0xFFFF);
      put16(out, static_cast<std::uint32_t>(id));
    } else {
      put_wstring(out, text);
    }
  }
};

struct Item {
  long long style = 0, exstyle = 0;
  long long x = 0, y = 0, cx = 0, cy = 0, id = 0;
  NameOrId cls, text;
};

// The shorthand statements: class, default style, and whether a text comes first.
struct Shorthand {
  int cls;  // predefined class ordinal
  long long style;
  bool has_text;
};

const std::map<std::string, Shorthand>& shorthands() {
  static const std::map<std::string, Shorthand> m = {
      {"LTEXT", {0x82, 0x0 | kGroup, true}},          {"RTEXT", {0x82, 0x2 | kGroup, true}},
      {"CTEXT", {0x82, 0x1 | kGroup, true}},          {"PUSHBUTTON", {0x80, 0x0 | kTabStop, true}},
      {"DEFPUSHBUTTON", {0x80, 0x1 | kTabStop, true}}, {"PUSHBOX", {0x80, 0xA | kTabStop, true}},
      {"CHECKBOX", {0x80, 0x2 | kTabStop, true}},     {"AUTOCHECKBOX", {0x80, 0x3 | kTabStop, true}},
      {"RADIOBUTTON", {0x80, 0x4, true}},             {"AUTORADIOBUTTON", {0x80, 0x9, true}},
      {"STATE3", {0x80, 0x5 | kTabStop, true}},       {"AUTO3STATE", {0x80, 0x6 | kTabStop, true}},
      {"GROUPBOX", {0x80, 0x7, true}},                {"EDITTEXT", {0x81, 0x0 | kBorder | kTabStop, false}},
      {"LISTBOX", {0x83, 0x1 | kBorder, false}},      {"COMBOBOX", {0x85, 0x1 | kTabStop, false}},
      {"SCROLLBAR", {0x84, 0x0, false}},              {"ICON", {0x82, 0x3, true}},
  };
  return m;
}

int predefined_class(const std::string& name) {
  static const std::map<std::string, int> m = {{"BUTTON", 0x80},    {"EDIT", 0x81},      {"STATIC", 0x82},
                                               {"LISTBOX", 0x83},   {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
  auto it = m.find(upper(name));
  return it == m.end() ? 0 : it->second;
}

// A control's text: a string, or a number (an icon's resource id).
NameOrId text_field(Parser& p) {
  NameOrId t;
  if (p.peek().kind == Token::kString) {
    t.text = p.string_literal();
  } else {
    t.is_id = true;
    t.id = p.expr();
  }
  return t;
}

long long coord(Parser& p, bool comma_first) {
  if (comma_first) p.expect(",");
  return p.expr();
}

bool more(Parser& p) { return p.accept(","); }

Item shorthand_item(Parser& p, const std::string& kw, const Shorthand& s) {
  Item it;
  it.cls.is_id = true;
  it.cls.id = s.cls;
  if (s.has_text) {
    it.text = text_field(p);
    p.expect(",");
  }
  it.id = p.expr();
  it.x = coord(p, true);
  it.y = coord(p, true);
  it.style = kChildVisible | s.style;
  if (kw == "ICON") {  // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
    if (!more(p)) return it;
    it.cx = p.expr();
  } else {
    it.cx = coord(p, true);
  }
  it.cy = coord(p, true);
  if (more(p)) {
    it.style = p.style(it.style);
    if (more(p)) it.exstyle = p.expr();
  }
  return it;
}

// CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
Item control_item(Parser& p) {
  Item it;
  it.text = text_field(p);
  p.expect(",");
  it.id = p.expr();
  p.expect(",");
  const Token& c = p.peek();
  std::string cls;
  if (c.kind == Token::kString) {
    cls = p.string_literal();
  } else if (c.kind == Token::kName) {
    cls = p.next().text;
  } else {
    p.fail(c, "control class expected");
  }
  if (int ord = predefined_class(cls)) {
    it.cls.is_id = true;
    it.cls.id = ord;
  } else {
    it.cls.text = cls;
  }
  p.expect(",");
  it.style = p.style(kChildVisible);
  it.x = coord(p, true);
  it.y = coord(p, true);
  it.cx = coord(p, true);
  it.cy = coord(p, true);
  if (more(p)) it.exstyle = p.expr();
  return it;
}

void check16(Parser& p, const Token& at, long long v, const char* what) {
  if (v < -32768 || v > 65535) p.fail(at, std::string(what) + " " + std::to_string(v) + " out of range");
}

void put_item(std::string& out, const Item& it) {
  align4(out);
  put32(out, static_cast<std::uint32_t>(it.style));
  put32(out, static_cast<std::uint32_t>(it.exstyle));
  for (long long v : {it.x, it.y, it.cx, it.cy, it.id}) put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
  it.cls.put(out);
  it.text.put(out);
  put16(out, 0);
}

}  // namespace

// id DIALOG [options] x, y, cx, cy  [STYLE|EXSTYLE|CAPTION|FONT|MENU|CLASS ...]  BEGIN controls END
void dialog(Parser& p, const Token& name, const Token&) {
  kovres::Entry e;
  e.type = kovres::kTypeDialog;
  p.name_entry(e, name);
  p.skip_options();
  long long x = p.expr(), y = coord(p, true), cx = coord(p, true), cy = coord(p, true);
  long long style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
  long long exstyle = 0;
  bool has_caption = false, has_font = false;
  std::string caption, face;
  long long points = 0;
  NameOrId menu_name, cls_name;
  for (;;) {
    if (p.accept("STYLE")) {
      style = p.style(0);
    } else if (p.accept("EXSTYLE")) {
      exstyle = p.expr();
    } else if (p.accept("CAPTION")) {
      has_caption = true;
      caption = p.string_literal();
    } else if (p.accept("FONT")) {
      has_font = true;
      points = p.expr();
      p.expect(",");
      face = p.string_literal();
    } else if (p.accept("MENU")) {
      Token m = p.next();
      if (m.kind == Token::kNumber) menu_name.is_id = true, menu_name.id = m.value;
      else menu_name.text = upper(m.text);
    } else if (p.accept("CLASS")) {
      cls_name.text = p.string_literal();
    } else if (p.accept("LANGUAGE")) {
      p.expr();
      p.expect(",");
      p.expr();
    } else if (p.accept("VERSION") || p.accept("CHARACTERISTICS")) {
      p.expr();
    } else {
      break;
    }
  }
  if (has_caption) style |= 0x00C00000;  // WS_CAPTION
  if (has_font) style |= 0x40;           // DS_SETFONT
  p.expect_begin();
  std::vector<Item> items;
  while (!p.is_end()) {
    if (p.at_end()) p.fail(p.peek(), "DIALOG without END");
    Token kw = p.next();
    std::string k = upper(kw.text);
    if (kw.kind != Token::kName) p.fail(kw, "control statement expected");
    if (k == "CONTROL") {
      items.push_back(control_item(p));
    } else if (auto it = shorthands().find(k); it != shorthands().end()) {
      items.push_back(shorthand_item(p, k, it->second));
    } else {
      p.fail(kw, "unknown control statement " + kw.text);
    }
    const Item& last = items.back();
    check16(p, kw, last.id, "control id");
    for (long long v : {last.x, last.y, last.cx, last.cy}) check16(p, kw, v, "coordinate");
  }
  p.expect_end();
  if (items.size() > 0xFFFF) p.fail(name, "too many controls");
  std::string& out = e.data;
  put32(out, static_cast<std::uint32_t>(style));
  put32(out, static_cast<std::uint32_t>(exstyle));
  put16(out, static_cast<std::uint32_t>(items.size()));
  for (long long v : {x, y, cx, cy}) put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
  menu_name.put(out);
  cls_name.put(out);
  put_wstring(out, caption);
  if (has_font) {
    put16(out, static_cast<std::uint32_t>(points));
    put_wstring(out, face);
  }
  for (const auto& it : items) put_item(out, it);
  p.add(std::move(e), name);
}

}  // namespace kovrc
