// KOVUL: the program context (ULINFO), its parameters and handle slots, the
// installation settings of FAX.ini, the numbered path options, unique names
// drawn from counter files, and page-file names.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kovapp.h"
#include "ul_internal.h"

namespace {

// Keeps a locked list of the open contexts and answers questions about settings, handle slots,
// paths and unique names from them. UL_open fills a block and lists its handle; kovul::info turns
// a handle into its ULINFO pointer only while it is on that list, which is how a closed handle
// gets refused. UL_setenvpath, or the setters, must store the installation folder before numbered
// paths are asked for, since UL_getpathname builds on it. Name options go on through unique and
// UL_gettempfilename to counter_step, whose counter lives in a file shared between programs.
// UL_close takes the handle off the list before freeing the block.
struct Contexts {
  std::mutex lock;
  std::vector<HULINFO> open;  // in order of opening
};

// The object is made on first use and never deleted, so the lock and the list still work while
// other static objects are destroyed at program exit.
Contexts& contexts() {
  static Contexts* c = new Contexts;
  return *c;
}

// Sharing-violation retries of the counter file, as for the opening functions.
constexpr int kShareTries = 60;
constexpr DWORD kShareWaitMs = 1000;

std::string linesuffix(const ULINFO* u) { return u->line > 1 ? std::to_string(u->line) : std::string(); }

// The 7-digit form of a counter value: the number plus ten million, without
// its first digit.
std::string seven(DWORD n) { return std::to_string(10000000ul + n).substr(1); }

// A text that would not leave room for the ending zero is refused whole, not cut, and out stays as
// it was. The option number serves only the debug message.
ULERROR put(HULINFO ctx, char* out, const std::string& value, SHORT option) {
  if (value.size() >= UL_PATHSIZE) {
    UL_errdebugint(ctx, "getpathname too long, option = ", option);
    return ULERR_OPTION;
  }
  kovul::copy(out, UL_PATHSIZE, value);
  return 0;
}

// Each successful call uses up a number in the counter file, even if the caller drops the name. On
// failure name is left unchanged.
ULERROR unique(HULINFO ctx, const std::string& counter, const char* prefix, std::string& name) {
  char buf[UL_PATHSIZE];
  ULERROR rc = UL_gettempfilename(ctx, counter.c_str(), buf, prefix);
  if (rc == 0) name = buf;
  return rc;
}

void trim_copy(char (&dst)[80], const char* src) {
  kovul::copy(dst, kovul::trim(kovul::sv(src)));
}

// Read one key of [FAX] with "YYYY" marking a missing key.
bool faxkey(const std::string& file, const char* key, std::string& value) {
  char buf[80];
  // An empty value counts as present; a key is missing only when the default text comes back.
  // Values are cut to 79 characters by the buffer size.
  GetPrivateProfileString("FAX", key, "YYYY", buf, sizeof buf, file.c_str());
  value = buf;
  return value != "YYYY";
}

// Save an error with its detail and return it.
ULERROR saved(HULINFO ctx, ULERROR code, const char* detail) {
  UL_errsavemsg(ctx, code, detail);
  return code;
}

// Blank input gives a lone backslash, which UL_setenvpath recognises by its length of 1.
std::string with_backslash(std::string_view s) {
  std::string r(kovul::trim(s));
  if (r.empty() || r.back() != '\\') r += '\\';
  return r;
}

}  // namespace

namespace kovul {

// Returns null for 0 and for a handle that is not listed, before block_pointer is asked about it.
// The lock covers just the search, so the pointer stays good only until the context is closed.
ULINFO* info(HULINFO ctx) {
  if (ctx == 0) return nullptr;
  {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    if (std::find(c.open.begin(), c.open.end(), ctx) == c.open.end()) return nullptr;
  }
  return static_cast<ULINFO*>(block_pointer(ctx));
}

// Gives the context opened last among those still open, or 0 when there is none.
HULINFO current() {
  Contexts& c = contexts();
  std::lock_guard<std::mutex> g(c.lock);
  return c.open.empty() ? 0 : c.open.back();
}

// Strips spaces only, not tabs. The result points into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: toupper is undefined for negative values, which characters above 127 become
  // where char is signed. The length test above keeps b[i] in range.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// On failure the number from APP_getdata is passed on and out is not touched.
ULERROR app_title(std::string& out) {
  char buf[81] = {};
  WORD rc = APP_getdata(APP_TITLE, buf, sizeof buf);
  if (rc != 0) return rc;
  out = buf;
  return 0;
}

}  // namespace kovul

// Meant for a fresh block: the clearing also wipes debugfile and tracefile2, so handles held there
// would be lost without being closed.
KOV_EXPORT ULERROR UL_defulinfo(ULINFO* u) {
  if (u == nullptr) return ULERR_NOCONTEXT;
  // Zero is the resting state the other functions count on: empty texts, no open trace file,
  // netmode 0.
  std::memset(u, 0, sizeof *u);
  kovul::copy(u->module, "KOVIPS");
  u->warnings = 1;
  return 0;
}

KOV_EXPORT ULERROR UL_open(HULINFO* out) {
  if (out == nullptr) return ULERR_SYSTEM;
  *out = 0;
  HANDLE h = 0;
  void* p = nullptr;
  if (UL_malloc(&h, sizeof(ULINFO), &p) != 0) return ULERR_SYSTEM;
  ULINFO* u = static_cast<ULINFO*>(p);
  UL_defulinfo(u);
  u->warnings = 1;
  u->debuglevel = 0;
  u->traceflag = 0;
  {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    // Listed last, after the defaults are in place, so kovul::info cannot hand out a half-filled
    // context to another thread.
    c.open.push_back(h);
  }
  *out = h;
  return 0;
}

// Closing 0 succeeds; closing the same handle twice gives ULERR_NOCONTEXT the second time. The
// .DEB file stays on disk, unlike when trace_off runs, and the next trace_on keeps it as .OLD.
KOV_EXPORT ULERROR UL_close(HULINFO ctx) {
  if (ctx == 0) return 0;
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  // The file handles are stored in the block, so they must be closed before UL_free gives it up.
  if (u->debugfile != 0) CloseHandle(u->debugfile);
  if (u->tracefile2 != 0) CloseHandle(u->tracefile2);
  u->debugfile = u->tracefile2 = 0;
  {
    Contexts& c = contexts();
    std::lock_guard<std::mutex> g(c.lock);
    c.open.erase(std::remove(c.open.begin(), c.open.end(), ctx), c.open.end());
  }
  UL_free(ctx);
  return 0;
}

// Settings are read and checked for length before the context is changed, but the folder checks
// come after. A failure with 13793, 13794 or 13795 therefore leaves the new paths in the context.
KOV_EXPORT ULERROR UL_setenvpath(HULINFO ctx) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  char windir[UL_PATHSIZE] = {};
  UINT n = GetWindowsDirectory(windir, sizeof windir);
  // With too small a buffer GetWindowsDirectory returns the size it needs instead of failing with
  // 0, so both results mean there is no usable path.
  if (n == 0 || n >= sizeof windir) return saved(ctx, 13990, "FAX.ini");
  std::string file = std::string(windir) + "\\FAX.ini";
  SHORT exists = 0;
  UL_checkfileexist(file.c_str(), &exists);
  if (!exists) {
    UL_errsavemsg(ctx, 13990, file.c_str());
    return 13990;
  }
  std::string name, title, path, net;
  if (!faxkey(file, "NAME", name)) return saved(ctx, 13991, "NAME");
  if (!faxkey(file, "TITLE", title)) return saved(ctx, 13992, "TITLE");
  if (!faxkey(file, "PATH", path)) return saved(ctx, 13993, "PATH");
  path = with_backslash(path);
  // PATH + "DATA\" must fit the 80-character fields; a longer PATH is refused
  // rather than cut into another folder's name.
  if (path.size() == 1 || path.size() + 5 > 79) {
    UL_errsavemsg(ctx, 13993, path.c_str());
    return 13993;
  }
  // NETPATH is the one optional key; its absence is no error and turns network mode off below.
  bool hasnet = faxkey(file, "NETPATH", net);
  if (hasnet) {
    net = with_backslash(net);
    // faxkey can deliver 79 characters and the added backslash makes 80, which would leave no room
    // for the zero in netpath.
    if (net.size() > 79) {
      UL_errsavemsg(ctx, 13001, "NETPATH");
      return ULERR_OPTION;
    }
  }
  trim_copy(u->name, name.c_str());
  trim_copy(u->title, title.c_str());
  kovul::copy(u->path, path);
  kovul::copy(u->datapath, path + "DATA\\");
  // Both branches overwrite netmode, so a caller that wants mode 2 has to set it after this call.
  if (hasnet) {
    kovul::copy(u->netpath, net);
    u->netmode = 1;
  } else {
    u->netpath[0] = '\0';
    u->netmode = 0;
  }
  SHORT isdir = 0;
  UL_checkdirectory(ctx, u->path, &isdir);
  if (!isdir) return saved(ctx, 13793, u->path);
  UL_checkdirectory(ctx, u->datapath, &isdir);
  if (!isdir) return saved(ctx, 13794, u->datapath);
  // The same folder is checked again without its final backslash, under an error number of its
  // own.
  std::string data = std::string(u->path) + "DATA";
  UL_checkdirectory(ctx, data.c_str(), &isdir);
  if (!isdir) return saved(ctx, 13795, data.c_str());
  return 0;
}

namespace {

// The trace a previous run left (of a program that died, above all: the
// one that tells why) is kept beside the new, empty one under the same name
// with the extension .OLD, which holds the run before only.
void keep_previous_trace(HULINFO ctx, const char* name) {
  SHORT exists = 0;
  DWORD size = 0;
  UL_checkfileexist(name, &exists);
  // An empty or unreadable trace is not kept, so it does not push out an .OLD file that holds
  // something.
  if (!exists || UL_getfilesize(ctx, name, &size) != 0 || size == 0) return;
  std::string old = name;
  std::string::size_type dot = old.rfind('.');
  // A last dot followed by a backslash belongs to a folder, as in C:\A.B\KOVIPS, and replacing
  // from there would cut the path.
  if (dot == std::string::npos || old.find('\\', dot) != std::string::npos) return;
  old.replace(dot, std::string::npos, ".OLD");
  UL_rename(name, old.c_str());
}

// Does nothing while a trace is open, so switching on twice does not restart it. The handle is
// stored only once the file exists.
ULERROR trace_on(HULINFO ctx, ULINFO* u) {
  if (u->debugfile != 0) return 0;
  char name[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, name, ULPATH_DEBUGFILE);
  if (rc != 0) return rc;
  // Has to come before the creation, because the old and the new trace share one name.
  keep_previous_trace(ctx, name);
  HANDLE h = 0;
  rc = UL_createfile(ctx, name, 3, &h);
  if (rc != 0) return rc;
  kovplat::restrict_to_owner(h);  // traces may hold numbers and names of callers
  u->debugfile = h;
  return 0;
}

// The name is worked out again from path, module and line, so these must not change between
// switching on and off if the right file is to be removed. The handle is closed first because
// Windows may refuse to delete an open file.
void trace_off(HULINFO ctx, ULINFO* u) {
  if (u->debugfile == 0) return;
  CloseHandle(u->debugfile);
  u->debugfile = 0;
  char name[UL_PATHSIZE];
  if (UL_getpathname(ctx, name, ULPATH_DEBUGFILE) == 0) UL_remove(name);
}

}  // namespace

KOV_EXPORT ULERROR UL_getparm(HULINFO ctx, SHORT type, void* value) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr) return ULERR_OPTION;
  // Both views of value are prepared here, but the type alone decides which is used; the caller's
  // buffer must match it.
  auto s16 = static_cast<SHORT*>(value);
  auto text = static_cast<char*>(value);
  switch (type) {
    case ULPARM_DEBUGLEVEL: *s16 = u->debuglevel; return 0;
    case ULPARM_TRACEFLAG: *s16 = u->traceflag; return 0;
    case ULPARM_ERRTRACE: *s16 = u->errtrace; return 0;
    case ULPARM_PATH: kovul::copy(text, UL_PATHSIZE, u->path); return 0;
    case ULPARM_DATAPATH: kovul::copy(text, UL_PATHSIZE, u->datapath); return 0;
    case ULPARM_DEBUGFILE: return UL_getpathname(ctx, text, ULPATH_DEBUGFILE);
    case ULPARM_TRACEFILE: {
      // This name follows the stored datapath, whereas the .DEB name is built from path plus
      // DATA\, so changing ULPARM_DATAPATH moves only the .TRC file.
      std::string f = std::string(u->datapath) + u->module + ".TRC";
      return put(ctx, text, f, 7);
    }
    case ULPARM_WARNINGS: *s16 = u->warnings; return 0;
    case ULPARM_USER: *static_cast<LONG*>(value) = u->user; return 0;
    case ULPARM_NETMODE: *s16 = u->netmode; return 0;
    case ULPARM_HELPNAME: kovul::copy(text, UL_PATHSIZE, u->helpname); return 0;
    case ULPARM_PROGNAME: {
      char buf[80] = {};
      WORD rc = APP_getdata(APP_PROGRAMNAME, buf, sizeof buf);
      if (rc != 0) return rc;
      kovul::copy(text, UL_PATHSIZE, buf);
      return 0;
    }
    case ULPARM_LANGINST: *static_cast<DWORD*>(value) = u->langinst; return 0;
    case ULPARM_LINE: *s16 = u->line; return 0;
    default: return ULERR_OPTION;
  }
}

KOV_EXPORT ULERROR UL_setparm(HULINFO ctx, SHORT type, const void* value) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr) return ULERR_OPTION;
  SHORT s16 = 0;
  auto text = static_cast<const char*>(value);
  // Only the 16-bit types are read here. A text may be a single zero byte, so reading two bytes
  // before knowing the type could run past its end. Copying with memcpy also spares the caller any
  // alignment rule.
  switch (type) {
    case ULPARM_DEBUGLEVEL: case ULPARM_TRACEFLAG: case ULPARM_ERRTRACE:
    case ULPARM_WARNINGS: case ULPARM_NETMODE: case ULPARM_LINE:
      std::memcpy(&s16, value, sizeof s16);
      break;
    default: break;
  }
  switch (type) {
    case ULPARM_DEBUGLEVEL: u->debuglevel = s16; return 0;
    // The flag changes only after the file work: if trace_on fails, its error is returned and the
    // old flag stays.
    case ULPARM_TRACEFLAG:
      if (s16 != 0) {
        ULERROR rc = trace_on(ctx, u);
        if (rc != 0) return rc;
      } else {
        trace_off(ctx, u);
      }
      u->traceflag = s16;
      return 0;
    case ULPARM_ERRTRACE: u->errtrace = s16; return 0;
    case ULPARM_PATH: kovul::copy(u->path, kovul::sv(text)); return 0;
    case ULPARM_DATAPATH: kovul::copy(u->datapath, kovul::sv(text)); return 0;
    case ULPARM_WARNINGS: u->warnings = s16; return 0;
    case ULPARM_USER: std::memcpy(&u->user, value, sizeof u->user); return 0;
    case ULPARM_NETMODE: u->netmode = s16; return 0;
    case ULPARM_HELPNAME: kovul::copy(u->helpname, kovul::sv(text)); return 0;
    case ULPARM_LANGINST: std::memcpy(&u->langinst, value, sizeof u->langinst); return 0;
    case ULPARM_LINE: u->line = s16; return 0;
    // The get-only types end here too: debug file, trace file and program name.
    default: return ULERR_OPTION;
  }
}

namespace {

// One table serves reading and writing, so a slot added here is at once known to UL_gethandle and
// UL_sethandle. Numbers not listed give null.
DWORD* slot_field(ULINFO* u, SHORT slot) {
  switch (slot) {
    case 2: return &u->slot2;
    case 4: return &u->slot4;
    case 6: return &u->slot6;
    case 7: return &u->slot7;
    case 8: return &u->slot8;
    case 9: return &u->slot9;
    case 10: return &u->slot10;
    case 12: return &u->slot12;
    case 13: return &u->slot13;
    case 15: return &u->slot15;
    case 101: return &u->mainwnd;
    case 102: return &u->dlgparent;
    case 103: return &u->statuswnd;
    case 104: return &u->debugwnd;
    case 106: return &u->tracefile2;
    case 107: return &u->debugfile;
    default: return nullptr;
  }
}

// The 16-bit fields are kept apart because a 32-bit write through slot_field would spill into the
// field next to them.
SHORT* slot_short(ULINFO* u, SHORT slot) {
  switch (slot) {
    case 105: return &u->dispstate;
    case 108: return &u->debuglevel;
    case 109: return &u->traceflag;
    default: return nullptr;
  }
}

}  // namespace

KOV_EXPORT ULERROR UL_gethandle(HULINFO ctx, DWORD* value, SHORT slot) {
  // Cleared before any check, so the caller finds 0 after a failure as well.
  if (value) *value = 0;
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (value == nullptr) return ULERR_OPTION;
  if (DWORD* f = slot_field(u, slot)) {
    *value = *f;
    return 0;
  }
  // Widened without the sign: a stored -1 is read as 65535.
  if (SHORT* f = slot_short(u, slot)) {
    *value = static_cast<WORD>(*f);
    return 0;
  }
  return ULERR_OPTION;
}

// A plain store: an earlier handle in the slot is not closed, and setting slot 109 changes the
// trace flag without opening or deleting the .DEB file as UL_setparm does.
KOV_EXPORT ULERROR UL_sethandle(HULINFO ctx, DWORD value, SHORT slot) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (DWORD* f = slot_field(u, slot)) {
    *f = value;
    return 0;
  }
  // Keeps the low 16 bits only, so 0x10001 is stored as 1.
  if (SHORT* f = slot_short(u, slot)) {
    *f = static_cast<SHORT>(value & 0xFFFF);
    return 0;
  }
  return ULERR_OPTION;
}

// For slots that hold a memory block handle; an empty slot is an error here, while UL_gethandle
// reports it as a plain 0.
KOV_EXPORT ULERROR UL_getinfopointer(HULINFO ctx, void** pointer, SHORT slot) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  DWORD h = 0;
  ULERROR rc = UL_gethandle(ctx, &h, slot);
  if (rc != 0) return rc;
  void* p = nullptr;
  if (h == 0 || UL_getpointer(h, &p) != 0) {
    UL_errdebugint(ctx, "errsys-UL_getinfo", slot);
    return ULERR_SYSTEM;
  }
  // A null pointer argument is allowed and turns the call into a test that the slot holds a usable
  // block.
  if (pointer) *pointer = p;
  return 0;
}

KOV_EXPORT ULERROR UL_freeinfopointer(HULINFO ctx, SHORT slot) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  return 0;
}

KOV_EXPORT ULERROR UL_setpathname(HULINFO ctx, const char* text, SHORT option) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  std::string_view t = kovul::sv(text);
  // Only texts stored in the context can be set; options whose paths are composed on request give
  // ULERR_OPTION.
  switch (option) {
    case 11: kovul::copy(u->module, t); return 0;
    case 16: kovul::copy(u->path, t); return 0;
    case 17: kovul::copy(u->datapath, t); return 0;
    case 21: kovul::copy(u->document, t); return 0;
    case 53: kovul::copy(u->netpath, t); return 0;
    default: return ULERR_OPTION;
  }
}

// Asking is not always free of effects: options 5, 22, 30, 31 and 32 draw a number, so two calls
// give two different names. On any failure out is left untouched.
KOV_EXPORT ULERROR UL_getpathname(HULINFO ctx, char* out, SHORT option) {
  ULINFO* u = kovul::info(ctx);
  if (u == nullptr) return ULERR_NOCONTEXT;
  if (out == nullptr) return ULERR_OPTION;
  const std::string p = u->path;
  // Built from path, not from the stored datapath; a changed option 17 shows up here in
  // ULPATH_LOCALDATA alone.
  const std::string data = p + "DATA\\";
  std::string r;
  ULERROR rc = 0;
  switch (option) {
    case ULPATH_DATFILE: r = data + "KOV.DAT"; break;
    case ULPATH_HELPFILE: r = p + "PROGRAM\\" + u->helpname + ".HLP"; break;
    case ULPATH_COUNTER: r = data + "KOV.UNQ"; break;
    // Shares its counter with ULPATH_DATAUNIQUE, so the P and C names of these two options draw
    // from one number sequence. ULPATH_TEMPFILE counts in a separate file under DATA.
    case ULPATH_UNIQUE: rc = unique(ctx, p + "KOV.UNQ", "P", r); break;
    case ULPATH_USERLOG: case ULPATH_USERLOG2: r = p + std::to_string(u->user) + "\\KOVFAX.LOG"; break;
    case ULPATH_QUEUE: case ULPATH_QUEUE2: r = p + "SEND\\KOVFAX.QUE"; break;
    case ULPATH_BATCH: r = p + "KOV.BCH"; break;
    case ULPATH_TITLE: r = u->title; break;
    case ULPATH_MODULE: r = u->module; break;
    case ULPATH_BASE: r = p; break;
    case ULPATH_LOCALDATA: r = u->datapath; break;
    case ULPATH_DEBUGFILE: r = data + u->module + linesuffix(u) + ".DEB"; break;
    case ULPATH_DOCUMENT: r = u->document; break;
    case ULPATH_TEMPFILE: {
      // A name that any file is there under already (the name itself, any
      // page of it, a note beside it) belongs to another document: the
      // counter behind the names may have been set back by removing its
      // file. The next one is drawn, so that nothing written under a new
      // temporary name (a copy of several pages among them) replaces a file
      // it did not make. The search is bounded: a folder whose next
      // thousand names are all taken is refused.
      const bool net = u->netmode == 2;
      // Adding 1000 and dropping the first digit pads the number to three places: user 7 becomes
      // 1007, then MBOX007. This holds for users 0 to 999.
      const std::string mbox =
          net ? std::string(u->netpath) + "MBOX" + std::to_string(u->user + 1000L).substr(1) : std::string();
      for (int tries = 0;; ++tries) {
        std::string name;
        rc = net ? unique(ctx, mbox + "\\DATA\\KOV.UNQ", "P", name) : unique(ctx, data + "KOV.UNQ", "P", name);
        // A counter that cannot be used ends the search at once; only a taken name leads to
        // another draw.
        if (rc) break;
        r = (net ? mbox + "\\TEMP\\" : p + "TEMP\\") + name;
        WIN32_FIND_DATA found{};
        HANDLE h = FindFirstFile((r + ".*").c_str(), &found);  // the name itself too
        // Nothing found means the name is free, and the loop ends with rc still 0 and r holding
        // the full path.
        if (h == INVALID_HANDLE_VALUE) break;
        FindClose(h);
        // Tries run from 0 to 999, so this is reached when the thousandth name is taken as well.
        if (tries == 999) {
          rc = ULERR_SYSTEM;
          break;
        }
      }
      break;
    }
    case ULPATH_PRINTSPOOL: r = data + "KOVPR.SPL"; break;
    case ULPATH_DATA: r = data; break;
    case ULPATH_TEMP: r = p + "TEMP\\"; break;
    case ULPATH_PHONEDIR: r = data + "KOVPHONE.DIR"; break;
    case ULPATH_NAMELIST: r = data + "KOVNAME.LST"; break;
    case ULPATH_GROUPLIST: r = data + "KOVGROUP.LST"; break;
    case ULPATH_DATAUNIQUE: {
      std::string name;
      rc = unique(ctx, p + "KOV.UNQ", "C", name);
      r = data + name;
      break;
    }
    case ULPATH_SENDREQUEST: rc = unique(ctx, data + "FAXSREQ.UNQ", "S", r); break;
    case ULPATH_RECVREQUEST: rc = unique(ctx, data + "FAXRREQ.UNQ", "R", r); break;
    case ULPATH_RECVLOG: case ULPATH_RECVLOG2: r = p + "RECEIVE\\KOVRECV.LOG"; break;
    case ULPATH_SENDSPOOL: r = p + "SEND\\KOVFAX.SPL"; break;
    case ULPATH_SENDLOG: r = p + "SEND\\KOVFAX.LOG"; break;
    case ULPATH_RECEIVE: r = p + "RECEIVE\\"; break;
    case ULPATH_BASEDIR: r = with_backslash(p); break;
    case ULPATH_INI: r = data + u->name + linesuffix(u) + ".INI"; break;
    case ULPATH_SEND: r = p + "SEND\\"; break;
    case ULPATH_FILELIST: r = p + "TEMP\\KOVFILE.LST"; break;
    case ULPATH_REPORTINI: r = data + "REPORT.INI"; break;
    case ULPATH_LOGO: r = p + "LOGO\\"; break;
    case ULPATH_NETPATH: r = u->netpath; break;
    default:
      UL_errdebugint(ctx, "getpathname option = ", option);
      return ULERR_OPTION;
  }
  // Some cases build r even when the draw failed; returning here keeps such a half-made path from
  // the caller.
  if (rc != 0) return rc;
  return put(ctx, out, r, option);
}

namespace {

// One read-change-write of a name counter file: next gets the number last
// drawn (or nothing when the file is new) and gives the number to keep.
template <class Next>
ULERROR counter_step(HULINFO ctx, const char* counterfile, Next next, DWORD* number) {
  // The counter file is held exclusively for its one read-increment-write,
  // so two programs drawing at the same moment get different numbers; a
  // program that finds it held waits as for any shared file.
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = 0;
  // A held file is tried 60 times with a second's pause after each, so a caller may be blocked for
  // about a minute. Other errors end the loop at once.
  for (int attempt = 0; attempt < kShareTries; ++attempt) {
    h = CreateFile(counterfile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, 0);
    // Read straight after the call and also on success, because OPEN_ALWAYS reports through it
    // whether the file was there before. Another system call in between could change it.
    err = GetLastError();
    if (h != INVALID_HANDLE_VALUE || err != ERROR_SHARING_VIOLATION) break;
    Sleep(kShareWaitMs);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A counter file that cannot be made (its folder is missing) is a create
    // failure; one that stays held by another program an open failure.
    const ULERROR code = (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? ULERR_CREATE : ULERR_OPENFAIL;
    return kovul::file_failure(ctx, "UL_gettempfilename", code, counterfile);
  }
  bool existed = err == ERROR_ALREADY_EXISTS;
  ULERROR rc = 0;
  if (existed) {
    BYTE b[4] = {};
    DWORD got = 0;
    // An existing file with fewer than 4 bytes is a read error, not a new counter; starting again
    // at 0 could hand out names already in use.
    if (!ReadFile(h, b, 4, &got, nullptr) || got != 4) {
      rc = ULERR_READ;
    } else {
      *number = next(true, b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24));
    }
  } else {
    *number = next(false, 0);
  }
  // The number is kept as 4 bytes, lowest first: 300 is stored as 2C 01 00 00. After a failed read
  // nothing is written.
  if (rc == 0) {
    BYTE b[4] = {static_cast<BYTE>(*number), static_cast<BYTE>(*number >> 8),
                 static_cast<BYTE>(*number >> 16), static_cast<BYTE>(*number >> 24)};
    DWORD put4 = 0;
    // The read has moved the position to byte 4; without going back, the new number would land
    // behind the old one and the counter would stand still.
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(h, b, 4, &put4, nullptr) || put4 != 4)
      rc = ULERR_WRITE;
  }
  // Closing ends the exclusive hold, so it comes before the error handling and lets waiting
  // programs go on.
  CloseHandle(h);
  if (rc != 0) return kovul::file_failure(ctx, "UL_gettempfilename", rc, counterfile);
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR UL_gettempfilename(HULINFO ctx, const char* counterfile, char* out,
                                      const char* prefix) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (counterfile == nullptr || out == nullptr) return ULERR_OPTION;
  std::string_view pre = kovul::sv(prefix);
  // Seven digits and the zero need 8 bytes beyond the prefix.
  if (pre.size() + 8 > UL_PATHSIZE) return ULERR_OPTION;
  DWORD number = 0;
  // A new file starts at 0, giving P0000000, then P0000001. After 9999999 the count returns to 0,
  // so a name is unique only within one round.
  ULERROR rc = counter_step(
      ctx, counterfile, [](bool existed, DWORD last) { return !existed || last >= 9999999ul ? 0 : last + 1; }, &number);
  if (rc != 0) return rc;
  kovul::copy(out, UL_PATHSIZE, std::string(pre) + seven(number));
  return 0;
}

KOV_EXPORT ULERROR UL_passrequestname(HULINFO ctx, const char* name) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  std::string_view n = kovul::sv(name);
  // Exactly one R and seven digits, as in R0000123; this also keeps the number within the
  // counter's range.
  if (n.size() != 8 || n[0] != 'R' || !std::all_of(n.begin() + 1, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return ULERR_OPTION;
  const DWORD placed = static_cast<DWORD>(std::atol(std::string(n.substr(1)).c_str()));
  char data[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, data, ULPATH_DATA);
  if (rc != 0) return rc;
  DWORD number = 0;
  // The counter is raised but not lowered: with R0000123 in use, a stored 50 becomes 123 and the
  // next name is R0000124, while a stored 200 stays. A missing file is created with 123, and a
  // stored value above 9999999 is replaced. The file must be the one ULPATH_RECVREQUEST draws
  // from.
  return counter_step(
      ctx, (std::string(data) + "FAXRREQ.UNQ").c_str(),
      [placed](bool existed, DWORD last) { return existed && last > placed && last <= 9999999ul ? last : placed; },
      &number);
}

KOV_EXPORT ULERROR UL_getpageext(HULINFO ctx, char* out, const char* name, SHORT page) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  std::string_view n = kovul::sv(name);
  if (out == nullptr || n.empty() || n.size() > 79 || page < 1 || page > 999) return ULERR_OPTION;
  std::string r(n);
  std::size_t dot = r.rfind('.');
  if (dot != std::string::npos) {
    std::string_view ext = std::string_view(r).substr(dot + 1);
    // An extension of digits is taken for a page number and replaced: P0000012.003 with page 4
    // gives P0000012.004, but A.TIF gives A.TIF.004. A final dot with nothing after it is dropped
    // too. A dot in a folder name does no harm, as the backslash after it is not a digit.
    if (std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
      r.erase(dot);
  }
  r += '.';
  // Pads to three digits: page 7 becomes 1007, then 007.
  r += std::to_string(1000 + page).substr(1);
  kovul::copy(out, UL_PATHSIZE, r);
  return 0;
}

// Counts pages without a gap from page 1: with pages 1, 2 and 4 present the result is 2. No first
// page gives 0 and success. count is written only on success.
KOV_EXPORT ULERROR UL_getfilepages(HULINFO ctx, const char* name, SHORT* count) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  if (count == nullptr) return ULERR_OPTION;
  SHORT pages = 0;
  for (SHORT page = 1; page <= 999; ++page) {
    char file[UL_PATHSIZE];
    // The name may itself be a page file, since its page number is replaced for each step.
    ULERROR rc = UL_getpageext(ctx, file, name, page);
    if (rc != 0) return rc;
    SHORT exists = 0;
    UL_checkfileexist(file, &exists);
    if (!exists) break;
    pages = page;
  }
  *count = pages;
  return 0;
}

KOV_EXPORT ULERROR UL_getfilesize(HULINFO ctx, const char* name, DWORD* size) {
  if (kovul::info(ctx) == nullptr) return ULERR_NOCONTEXT;
  HANDLE h = 0;
  ULERROR rc = UL_openreadfile(ctx, name, 1, &h);
  if (rc != 0) return rc;
  LONG pos = 0;
  rc = UL_changefilepos(ctx, h, 0, 3, &pos);
  // Closed before rc is looked at, so a failed move does not leave the file open.
  UL_closefile(ctx, h);
  // size may be null, and it keeps its old value on failure.
  if (rc == 0 && size) *size = static_cast<DWORD>(pos);
  return rc;
}
