// kovrc: MENU and ACCELERATORS. A menu is the system's menu template: a
// 4-byte header (version 0, offset 0), then items: a pop-up is its flags
// (MF_POPUP) and text followed by its own items; a command item is flags,
// id and text; the last item of each level carries MF_END (0x80). An
// accelerator table is 8-byte entries: flags (the last with 0x80), key,
// command id, padding.
#include "rc.h"

namespace kovrc {
namespace {

using kovres::put16;

// kPopup also decides the layout in put_items, since an item with it is written without an id.
// menu_items leaves kEnd out; put_items adds it by position.
constexpr unsigned kGrayed = 0x1, kInactive = 0x2, kChecked = 0x8, kPopup = 0x10, kBarBreak = 0x20,
                   kBreak = 0x40, kEnd = 0x80, kHelp = 0x4000;

// The item options that may follow a menu item's text (and id).
unsigned item_options(Parser& p) {
  // Commas are optional between options, and one may trail. The first token that is no option
  // stays unread for the caller, so flags collect until the next item or END.
  unsigned flags = 0;
  for (;;) {
    p.accept(",");
    if (p.accept("GRAYED")) flags |= kGrayed;
    else if (p.accept("INACTIVE")) flags |= kInactive;
    else if (p.accept("CHECKED")) flags |= kChecked;
    else if (p.accept("MENUBARBREAK")) flags |= kBarBreak;
    else if (p.accept("MENUBREAK")) flags |= kBreak;
    else if (p.accept("HELP")) flags |= kHelp;
    else return flags;
  }
}

// A default-made item is exactly a separator: flags, id and text are all zero or empty.
struct MenuItem {
  unsigned flags = 0;
  long long id = 0;
  std::string text;
  std::vector<MenuItem> children;
};

// Reads one BEGIN ... END level and calls itself for a POPUP, so nesting follows the script and
// each call consumes its own END.
std::vector<MenuItem> menu_items(Parser& p) {
  p.expect_begin();
  std::vector<MenuItem> items;
  while (!p.is_end()) {
    // The token list ends with kEnd, which is_end() does not match; testing for it here gives a
    // message that names the real cause.
    if (p.at_end()) p.fail(p.peek(), "MENU without END");
    Token kw = p.next();
    MenuItem it;
    if (kw.kind == Token::kName && upper(kw.text) == "POPUP") {
      it.text = p.string_literal();
      it.flags = item_options(p) | kPopup;
      it.children = menu_items(p);
      // An empty level would write no item carrying kEnd, so a reader would take the items after
      // the pop-up for its children.
      if (it.children.empty()) p.fail(kw, "POPUP without items");
    } else if (kw.kind == Token::kName && upper(kw.text) == "MENUITEM") {
      if (p.accept("SEPARATOR")) {
        items.push_back(it);
        continue;
      }
      it.text = p.string_literal();
      p.expect(",");
      // Kept before expr() moves on, so a range error points at the id itself.
      Token at = p.peek();
      it.id = p.expr();
      if (it.id < 0 || it.id > 0xFFFF) p.fail(at, "menu id " + std::to_string(it.id) + " out of range 0-65535");
      it.flags = item_options(p);
    } else {
      p.fail(kw, "MENUITEM or POPUP expected");
    }
    items.push_back(std::move(it));
  }
  p.expect_end();
  return items;
}

void put_items(std::string& out, const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& it = items[i];
    // The end mark depends on the position in this level: a grayed last item becomes 0x1 | 0x80 =
    // 0x81, a lone pop-up 0x10 | 0x80 = 0x90.
    unsigned flags = it.flags | (i + 1 == items.size() ? kEnd : 0);
    put16(out, flags);
    if (!(it.flags & kPopup)) put16(out, static_cast<std::uint32_t>(it.id));
    put_wstring(out, it.text);
    if (it.flags & kPopup) put_items(out, it.children);
  }
}

constexpr unsigned kVirtKey = 0x1, kNoInvert = 0x2, kShift = 0x4, kControl = 0x8, kAlt = 0x10, kLast = 0x80;

struct Accel {
  unsigned flags = 0;
  long long key = 0, id = 0;
};

// event, id [, type] [, options]: event is "c", "^C" or a number.
Accel accel_entry(Parser& p) {
  Accel a;
  Token ev = p.peek();
  bool from_string = ev.kind == Token::kString;
  std::string text;
  if (from_string) {
    text = p.string_literal();
    // Control keys map '@'..'_' to 0..31 after upper-casing, so "^c" and "^C" both give 'C' - '@'
    // = 3. A lone "^" has size 1 and is taken as a plain character below.
    if (text.size() == 2 && text[0] == '^') {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
      if (c < '@' || c > '_') p.fail(ev, "bad control key " + text);
      a.key = c - '@';
    } else if (text.size() == 1) {
      a.key = static_cast<unsigned char>(text[0]);
    } else {
      p.fail(ev, "accelerator key must be one character or ^ and a letter");
    }
  } else {
    a.key = p.expr();
  }
  p.expect(",");
  Token at = p.peek();
  a.id = p.expr();
  if (a.id < 0 || a.id > 0xFFFF) p.fail(at, "command id " + std::to_string(a.id) + " out of range 0-65535");
  // ASCII sets no bit in the entry, as a clear kVirtKey already means a character; it is noted to
  // catch the clash with VIRTKEY.
  bool ascii = false;
  while (p.accept(",")) {
    for (;;) {
      if (p.accept("VIRTKEY")) a.flags |= kVirtKey;
      else if (p.accept("ASCII")) ascii = true;
      else if (p.accept("NOINVERT")) a.flags |= kNoInvert;
      else if (p.accept("SHIFT")) a.flags |= kShift;
      else if (p.accept("CONTROL")) a.flags |= kControl;
      else if (p.accept("ALT")) a.flags |= kAlt;
      else break;
    }
  }
  if (ascii && (a.flags & kVirtKey)) p.fail(ev, "accelerator both ASCII and VIRTKEY");
  if ((a.flags & kVirtKey) && from_string) {
    if (text[0] == '^') p.fail(ev, "control key with VIRTKEY");
    // Virtual-key codes of letters are the upper-case characters, so "a" with VIRTKEY becomes
    // 0x41.
    a.key = std::toupper(static_cast<int>(a.key));
  }
  // ALT is left out of this test: a character key may carry it, as in "a", 13, ALT.
  if (!(a.flags & kVirtKey) && (a.flags & (kShift | kControl)))
    p.fail(ev, "SHIFT or CONTROL needs VIRTKEY");
  if (a.key < 0 || a.key > 0xFFFF) p.fail(ev, "accelerator key out of range");
  return a;
}

}  // namespace

void menu(Parser& p, const Token& name, const Token&) {
  kovres::Entry e;
  e.type = kovres::kTypeMenu;
  p.name_entry(e, name);
  p.skip_options();
  std::vector<MenuItem> items = menu_items(p);
  put16(e.data, 0);
  put16(e.data, 0);
  put_items(e.data, items);
  p.add(std::move(e), name);
}

void accelerators(Parser& p, const Token& name, const Token&) {
  kovres::Entry e;
  e.type = kovres::kTypeAccelerator;
  p.name_entry(e, name);
  p.skip_options();
  p.expect_begin();
  std::vector<Accel> table;
  while (!p.is_end()) {
    if (p.at_end()) p.fail(p.peek(), "ACCELERATORS without END");
    table.push_back(accel_entry(p));
  }
  p.expect_end();
  // Without an entry there would be nothing to carry kLast, the mark that ends the table.
  if (table.empty()) p.fail(name, "empty accelerator table");
  for (size_t i = 0; i < table.size(); ++i) {
    put16(e.data, table[i].flags | (i + 1 == table.size() ? kLast : 0));
    put16(e.data, static_cast<std::uint32_t>(table[i].key));
    put16(e.data, static_cast<std::uint32_t>(table[i].id));
    put16(e.data, 0);
  }
  p.add(std::move(e), name);
}

}  // namespace kovrc
