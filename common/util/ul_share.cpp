// KOVUL: program ids, messages to the other programs' top-level windows, and
// shared memory blocks handed over by a global atom.
#include "ul_share.h"

#include "ul_error.h"
#include "ul_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Finding and messaging programs both run EnumWindows with the callback walk_one, whose Walk
// record says which value to look for and whether to keep the first match or post to the matches.
// For shared memory, UL_mallocshare creates a named block and publishes its name and size as atom
// text; UL_getsharepointer parses that text in the receiving program and maps the same block. Each
// side ends its own use with UL_freesharepointer, while UL_freeshare also gives up the atom and
// the file that reserved the name.
constexpr int kNameTries = 10;
constexpr size_t kNameField = 80;    // the name, padded with blanks
constexpr size_t kAtomText = 100;    // what is read back of an atom

// Lives on the caller's stack and reaches walk_one by address; that works because EnumWindows
// returns only after its last callback.
struct Walk {
  LONG value;
  bool by_class;
  bool skip_zero;
  HWND found = 0;
  bool post = false;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};

BOOL walk_one(HWND h, LPARAM lp) {
  auto* w = reinterpret_cast<Walk*>(lp);
  LONG v = w->by_class ? static_cast<LONG>(GetClassLongA(h, 0)) : GetWindowLongA(h, 0);
  // A window without extra bytes also reads as 0, so 0 identifies nobody and must not receive
  // posted messages.
  if (w->skip_zero && v == 0) return TRUE;
  if (v != w->value) return TRUE;
  if (!w->post) {
    w->found = h;
    // FALSE ends the enumeration, so the first match wins; the posting branch returns TRUE to
    // reach the remaining windows too.
    return FALSE;
  }
  PostMessageA(h, w->message, w->wparam, w->lparam);
  return TRUE;
}

// The name of a file without its folder.
std::string base_name(const char* path) {
  const char* s = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') s = p + 1;
  return s;
}

}  // namespace

KOV_EXPORT ULERROR UL_programset(HULINFO ctx, LONG id) {
  DWORD main = 0;
  if (ULERROR rc = UL_gethandle(ctx, &main, ULSLOT_MAINWND)) return rc;
  SetWindowLongA(static_cast<HWND>(main), 0, id);
  return 0;
}

// Returns 0 even when no window matches: callers must test *window. EnumWindows' own result is no
// help, since it is also FALSE when walk_one stops at a match.
KOV_EXPORT ULERROR UL_programcheck(HULINFO ctx, LONG id, HWND* window) {
  Walk w{id, false, false};
  EnumWindows(walk_one, reinterpret_cast<LPARAM>(&w));
  if (window) *window = w.found;
  return 0;
}

KOV_EXPORT ULERROR UL_programgethwnd(HULINFO ctx, LONG id, HWND* window, SHORT seconds) {
  HWND found = 0;
  const DWORD start = GetTickCount();
  // The largest SHORT gives 32,767,000 ms, well inside a DWORD. Zero or negative seconds give
  // limit 0, which still allows one look, and a second one 500 ms later if the tick count has not
  // moved yet.
  const DWORD limit = seconds > 0 ? static_cast<DWORD>(seconds) * 1000u : 0u;
  for (;;) {
    UL_programcheck(ctx, id, &found);
    if (found) break;
    // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFF00 and now 0x100
    // give 0x200, that is 512 ms.
    if (GetTickCount() - start > limit) break;
    UL_keyabort(ctx);
    Sleep(500);
  }
  if (window) *window = found;
  if (found) return 0;
  UL_errdebuglong(ctx, "program id = ", id);
  UL_errmsg(ctx, "UL_programgethwnd", ULERR_NOTASK);
  return ULERR_NOTASK;
}

KOV_EXPORT ULERROR UL_postwindowmsg(HULINFO ctx, LONG id, WORD message, WORD wparam, LONG lparam) {
  Walk w{id, false, true};
  w.post = true, w.message = message, w.wparam = wparam, w.lparam = lparam;
  if (id != 0) EnumWindows(walk_one, reinterpret_cast<LPARAM>(&w));
  return 0;
}

KOV_EXPORT ULERROR UL_postclassmsg(HULINFO ctx, LONG classid, WORD message, WORD wparam, LONG lparam) {
  Walk w{classid, true, true};
  w.post = true, w.message = message, w.wparam = wparam, w.lparam = lparam;
  if (classid != 0) EnumWindows(walk_one, reinterpret_cast<LPARAM>(&w));
  return 0;
}

KOV_EXPORT ULERROR UL_broadcast(HULINFO ctx, WORD message, LONG lparam) {
  return UL_postclassmsg(ctx, UL_SUITECLASS, message, 0, lparam);
}

// The block is the user's own: no access list naming a group is built.
KOV_EXPORT ULERROR UL_mallocshare(HULINFO ctx, void** pointer, DWORD size, SHAREATOM* atom, HANDLE* mapping) {
  if (pointer) *pointer = nullptr;
  if (atom) *atom = 0;
  if (mapping) *mapping = 0;
  char path[MAX_PATH];
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    // With 0 as its number, GetTempFileName also creates the file, which keeps the name taken on
    // disk while the block is in use. Every failure path below must therefore delete it.
    if (!GetTempFileName(".", "KOV", 0, path)) continue;
    std::string name = base_name(path);
    HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name.c_str());
    // Read at once, before another call can change it: for a name already in use
    // CreateFileMappingA still returns a valid handle, and only this code tells the two cases
    // apart.
    DWORD err = GetLastError();
    if (!map) {
      UL_errdebuglongx(ctx, "CreatFileMapping error=", err);
      DeleteFile(path);
      UL_errmsg(ctx, "UL_mallocshare", ULERR_SHARECREATE);
      return ULERR_SHARECREATE;
    }
    if (err == ERROR_ALREADY_EXISTS) {
      // Another program's block has this name: try a fresh one.
      CloseHandle(map);
      DeleteFile(path);
      continue;
    }
    char text[kAtomText];
    // For "KOV1A2B.tmp" and 4096 this is 11 characters, 69 blanks and "4096". The longest size has
    // 10 digits, so the text ends at 90 characters and fits kAtomText.
    std::snprintf(text, sizeof text, "%-80s%lu", name.c_str(), static_cast<unsigned long>(size));
    SHAREATOM a = GlobalAddAtomA(text);
    if (!a) {
      CloseHandle(map);
      DeleteFile(path);
      UL_errmsg(ctx, "UL_mallocshare", ULERR_SHAREATOM);
      return ULERR_SHAREATOM;
    }
    void* p = MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, size);
    if (!p) {
      UL_errdebuglongx(ctx, "MapViewofFile error=", GetLastError());
      GlobalDeleteAtom(a);
      CloseHandle(map);
      DeleteFile(path);
      UL_errmsg(ctx, "UL_mallocshare", ULERR_SHAREVIEW);
      return ULERR_SHAREVIEW;
    }
    // The outputs are filled only once every step has succeeded; after a failure they keep the
    // zeros set at the top.
    if (pointer) *pointer = p;
    if (atom) *atom = a;
    if (mapping) *mapping = map;
    return 0;
  }
  UL_errmsg(ctx, "UL_mallocshare", ULERR_SHARENAME);
  return ULERR_SHARENAME;
}

KOV_EXPORT ULERROR UL_getsharepointer(HULINFO ctx, SHAREATOM atom, void** pointer, HANDLE* mapping) {
  if (pointer) *pointer = nullptr;
  if (mapping) *mapping = 0;
  char text[kAtomText] = {};
  if (!atom || GlobalGetAtomNameA(atom, text, sizeof text - 1) == 0) {
    UL_errmsg(ctx, "UL_getsharepointer", ULERR_SHARENOATOM);
    return ULERR_SHARENOATOM;
  }
  std::string all = text;
  std::string name = std::string(kovul::trim(kovul::cut(all, kNameField - 1)));
  // The size comes from another program: it must be a plain decimal number,
  // and the view of that size must fit the block (MapViewOfFile checks that).
  std::string digits = all.size() > kNameField ? std::string(kovul::trim(std::string_view(all).substr(kNameField))) : "";
  // Nine digits stay below 2^32, so strtoul and the DWORD cast cannot overflow.
  bool size_ok = !digits.empty() && digits.size() <= 9;
  for (char c : digits) size_ok = size_ok && std::isdigit(static_cast<unsigned char>(c));
  DWORD size = size_ok ? static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 10)) : 0;
  HANDLE map = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
  if (!map) {
    UL_errdebuglongx(ctx, "OpenFileMapping error=", GetLastError());
    UL_errmsg(ctx, "UL_getsharepointer", ULERR_SHAREOPEN);
    return ULERR_SHAREOPEN;
  }
  // A rejected size must not reach MapViewOfFile, where 0 means the whole block; it is reported as
  // a mapping failure instead.
  void* p = size ? MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, size) : nullptr;
  if (!p) {
    UL_errdebuglongx(ctx, "MapViewofFile error=", size ? GetLastError() : ERROR_INVALID_DATA);
    CloseHandle(map);
    UL_errmsg(ctx, "UL_getsharepointer", ULERR_SHAREMAP);
    return ULERR_SHAREMAP;
  }
  if (pointer) *pointer = p;
  if (mapping) *mapping = map;
  return 0;
}

KOV_EXPORT ULERROR UL_freesharepointer(HANDLE mapping, void* pointer) {
  if (pointer) UnmapViewOfFile(pointer);
  if (mapping) CloseHandle(mapping);
  return 0;
}

KOV_EXPORT ULERROR UL_freeshare(HANDLE mapping, void* pointer, SHAREATOM atom) {
  char text[kAtomText] = {};
  std::string name;
  // The name has to be read before GlobalDeleteAtom, which discards the text when the last
  // reference goes.
  if (atom && GlobalGetAtomNameA(atom, text, sizeof text - 1) > 0)
    name = std::string(kovul::trim(kovul::cut(text, kNameField - 1)));
  if (atom) GlobalDeleteAtom(atom);
  UL_freesharepointer(mapping, pointer);
  // The temporary file that gave the block its name, in the current folder.
  // The name may come from another program: only a plain file name is taken,
  // never one that reaches into another folder.
  bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
  if (plain) DeleteFile(name.c_str());
  return 0;
}
