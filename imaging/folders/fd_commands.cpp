// KOVFD: commands sent by other programs. A block named by an atom comes from
// another program, so its size (from the atom), counts and names are checked
// before anything is read from it; a bad block is refused and recorded.
#include "fd_internal.h"


#include <cstdlib>
#include <cstring>
#include <string>

using namespace fd;

namespace {

// Carries out numbered commands that come with one LONG value. Command 630 packs a sub-code and a
// position into the value, 697 ignores it, and the others take it as the atom of a shared block.
// with_block opens that block and passes it to the command's handler, which reads fixed offsets
// once has or text has confirmed them; 695 and 696 find the atom of a second block at offset 8.
// The destructor of Block releases the mapping on each way out, so texts are copied out before
// use.
constexpr size_t kAtomName = 80;  // the atom's text: name padded to 80, then the size

// A mapped block of another program with the size its atom gives.
struct Block {
  HANDLE mapping = 0;
  BYTE* p = nullptr;
  size_t size = 0;
  ~Block() { UL_freesharepointer(mapping, p); }
  // On failure p stays null and has refuses every range. Otherwise the size is the decimal number
  // after the 80th character of the atom's text: 80 characters followed by 260 give 260 bytes,
  // while a text of 80 or fewer gives size 0.
  ULERROR open(HULINFO ctx, ATOM atom) {
    void* view = nullptr;
    ULERROR rc = UL_getsharepointer(ctx, atom, &view, &mapping);
    if (rc) return rc;
    p = static_cast<BYTE*>(view);
    char text[256] = {};
    GlobalGetAtomNameA(atom, text, sizeof text - 1);
    size_t len = std::strlen(text);
    size = len > kAtomName ? std::strtoul(text + kAtomName, nullptr, 10) : 0;
    return 0;
  }
  // The end is exclusive: has(10) covers a word at offset 8.
  bool has(size_t end) const { return p && end <= size; }
  // Does no check itself; the caller must have confirmed at + 2 with has.
  WORD word(size_t at) const { return get16(p + at); }
  // A zero-terminated text of at most width bytes at at, inside the block.
  bool text(size_t at, size_t width, std::string* out) const {
    if (!has(at + 1)) return false;
    // The check above guarantees that at is below size, so the subtraction cannot wrap.
    size_t room = std::min(width, size - at);
    const char* s = reinterpret_cast<const char*>(p + at);
    size_t n = strnlen(s, room);
    // No terminator within the room means a cut or overlong text, which is refused. A width of 81
    // thus admits at most 80 characters.
    if (n == room) return false;
    out->assign(s, n);
    return true;
  }
};

constexpr ULERROR kBadBlock = ULERR_SYSTEM;

// Brings the main window to the front for the run of a command.
class FrontWindow {
 public:
  // The front window is noted before the change, so the destructor can give the focus back if that
  // window still exists.
  explicit FrontWindow(HULINFO ctx) : before_(GetForegroundWindow()) {
    HWND m = main_window(ctx);
    if (window_ok(m)) SetForegroundWindow(m);
  }
  ~FrontWindow() {
    if (window_ok(before_)) SetForegroundWindow(before_);
  }

 private:
  HWND before_;
};

ULERROR folder_code(HULINFO ctx, LONG value, SHORT* handled, HWND viewer) {
  // The high word is the code and the low word a signed position: 917507 is 14 * 65536 + 3, so
  // code 14 goes to document 3.
  WORD code = static_cast<WORD>(static_cast<DWORD>(value) >> 16);
  SHORT low = static_cast<SHORT>(value & 0xFFFF);
  SHORT answer = 0;
  UTLIST* l = list();
  *handled = 1;
  switch (code) {
    case 256: return FD_AskClearFolder(ctx, &answer);
    case 512: return FD_OKtoClearFolder(ctx, &answer);
    case 12: return FD_resetsys(0, ctx);
    case 13: return FD_delcurdoc(ctx, viewer);
    case 14: return FD_lowgoto(ctx, low);
    case 15: return l && l->count ? FD_lowgoto(ctx, 1) : ULERR_SYSTEM;
    case 16: return l && l->count ? FD_lowgoto(ctx, l->count) : ULERR_SYSTEM;
    // Positions count from 1 and 0 means no current document. The last document has no next one,
    // so the step is an error and does not wrap round.
    case 17: return position() > 0 && l && position() < l->count ? FD_lowgoto(ctx, position() + 1) : ULERR_SYSTEM;
    case 18: return position() > 1 ? FD_lowgoto(ctx, position() - 1) : ULERR_SYSTEM;
    case 11: return FD_cleardisplay(ctx, viewer);
    // An unknown code is not an error: it returns 0 and is reported only through handled.
    default: *handled = 0; return 0;
  }
}

ULERROR get_name(HULINFO ctx, const Block& b) {
  if (!b.has(16 + 80)) return kBadBlock;
  FDCURRENT c;
  read_current(&c);
  // The answer travels back in the sender's own block, in the 80 bytes from offset 16.
  copytext(reinterpret_cast<char*>(b.p + 16), 80, c.name);
  UL_errdebugstring(ctx, "KOV_FDGETNAME name=", c.name);
  return 0;
}

ULERROR print_range(HULINFO ctx, const Block& b, HWND viewer) {
  if (!b.has(12)) return kBadBlock;
  SHORT copies = static_cast<SHORT>(b.word(4));
  SHORT first = static_cast<SHORT>(b.word(8)), last = static_cast<SHORT>(b.word(10));
  return first < last ? FD_prfolder(ctx, copies, first, last, viewer) : 0;
}

ULERROR print_pages(HULINFO ctx, const Block& b, HWND viewer) {
  std::string name;
  if (!b.has(12) || !b.text(16, 81, &name)) return kBadBlock;
  SHORT options = static_cast<SHORT>(b.word(4));
  SHORT last = static_cast<SHORT>(b.word(8)), first = static_cast<SHORT>(b.word(10));
  // A count of zero or less is a request for nothing and succeeds.
  return last > 0 ? FD_prdoc(ctx, name.c_str(), last, first, options, viewer) : 0;
}

ULERROR print_named(HULINFO ctx, const Block& b, HWND viewer) {
  std::string name;
  if (!b.text(16, 81, &name)) return kBadBlock;
  return FD_prdosname(ctx, name.c_str(), 1, viewer);
}

void count_caption(HULINFO ctx) {
  HWND m = main_window(ctx);
  // The caption carries the count only while the window is an icon: text 3411 for none, otherwise
  // the number followed by text 3425 for one or 3426 for more.
  if (!window_ok(m) || !IsIconic(m)) return;
  FDCURRENT c;
  read_current(&c);
  std::string caption = c.count == 0 ? lang_text(ctx, 3411)
                                     : std::to_string(c.count) + lang_text(ctx, c.count == 1 ? 3425 : 3426);
  SetWindowTextA(m, caption.c_str());
}

ULERROR add_files(HULINFO ctx, const Block& b) {
  if (!b.has(10)) return kBadBlock;
  Block second;
  ULERROR rc = second.open(ctx, static_cast<ATOM>(b.word(8)));
  if (rc) return rc;
  std::string name;
  if (!second.has(4) || !second.text(4, 81, &name)) return kBadBlock;
  rc = FD_addfiles(ctx, name.c_str(), static_cast<SHORT>(b.word(4)), second.word(0));
  // The caption is renewed even after an error, because FD_addfiles keeps the pages it added
  // before the failing one.
  count_caption(ctx);
  return rc;
}

ULERROR save_files(HULINFO ctx, const Block& b, HWND viewer) {
  if (!b.has(10)) return kBadBlock;
  Block second;
  ULERROR rc = second.open(ctx, static_cast<ATOM>(b.word(8)));
  if (rc) return rc;
  std::string name, description;
  if (!second.has(98) || !second.text(8, 9, &name) || !second.text(17, 81, &description)) return kBadBlock;
  SHORT count = static_cast<SHORT>(second.word(4));
  // The sign is tested before the cast, which would turn a negative count into a huge size. Names
  // start at 98 with 81 bytes each, so two names need 260 bytes.
  if (count < 0 || !second.has(98 + 81 * static_cast<size_t>(count))) return kBadBlock;
  std::string names;
  for (SHORT i = 0; i < count; ++i) {
    std::string one;
    if (!second.text(98 + 81 * static_cast<size_t>(i), 81, &one)) return kBadBlock;
    // Padding to 81 bytes keeps the records at a fixed stride and replaces whatever followed the
    // terminator in the block with zeros.
    one.resize(81, '\0');
    names += one;
  }
  // Taken after the checks, so a refused block does not move the windows.
  FrontWindow front(ctx);
  return FD_savefiles(ctx, names.data(), count, name.c_str(), description.c_str(), b.word(4), viewer);
}

ULERROR with_block(HULINFO ctx, WORD command, LONG value, HWND viewer) {
  Block b;
  ULERROR rc = b.open(ctx, static_cast<ATOM>(value));
  if (rc) return rc;
  switch (command) {
    case 628: return get_name(ctx, b);
    case 636: return print_range(ctx, b, viewer);
    case 654: return print_pages(ctx, b, viewer);
    case 655: return print_named(ctx, b, viewer);
    case 695: return add_files(ctx, b);
    // This is 696: FD_commands sends only the six listed commands here.
    default: return save_files(ctx, b, viewer);
  }
}

}  // namespace

KOV_EXPORT ULERROR FD_commands(HULINFO ctx, WORD command, LONG value, SHORT* handled, HWND viewer) {
  SHORT done = 1;
  ULERROR rc = 0;
  switch (command) {
    case 630: rc = folder_code(ctx, value, &done, viewer); break;
    case 628: case 636: case 654: case 655: case 695: case 696: rc = with_block(ctx, command, value, viewer); break;
    case 697: {
      // The braces end the guard's life at the break, so the former window is back in front before
      // an error is reported.
      FrontWindow front(ctx);
      rc = FD_atach(ctx, viewer);
      break;
    }
    default: done = 0; break;
  }
  if (handled) *handled = done;
  // A user's abort is returned to the caller but is neither logged nor recorded.
  if (rc && rc != ULERR_USERABORT) {
    UL_errmsg(ctx, "FD_commands", rc);
    FD_seterror(ctx, static_cast<SHORT>(command), rc);
  }
  return rc;
}
