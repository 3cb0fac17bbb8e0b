// KOVFD: the shared folder block "FDmemfilemap" (mapped once per process,
// zero-filled by the process that creates it), the byte layouts of entries
// and headers, the list walk and the current-document block.
#include "fd_internal.h"


#include <cstring>
#include <mutex>

namespace fd {
namespace {

// The mapping lives as long as the process: a block unmapped while another
// library of the process still holds its address would be worse than a
// mapping kept open to the end.
struct Mapping {
  HANDLE handle = 0;
  BYTE* view = nullptr;
  ~Mapping() {
    if (view) UnmapViewOfFile(view);
    if (handle) CloseHandle(handle);
  }
};

Mapping& mapping() {
  static Mapping m;
  return m;
}

// The head of the list as this process last left it.
BYTE g_ownhead[sizeof(UTLIST)] = {};
bool g_owner = false;

}  // namespace

BYTE* share() {
  static std::once_flag once;
  std::call_once(once, [] {
    Mapping& m = mapping();
    // The block is the user's own: the platform opens named mappings to the
    // user's processes only, so no group is granted access.
    m.handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, FD_SHARESIZE, FDSHARE::kMapName);
    if (!m.handle) return;
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    m.view = static_cast<BYTE*>(MapViewOfFile(m.handle, FILE_MAP_ALL_ACCESS, 0, 0, FD_SHARESIZE));
    if (m.view && !existed) std::memset(m.view, 0, FD_SHARESIZE);
  });
  return mapping().view;
}

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
DWORD get32(const BYTE* p) { return get16(p) | (static_cast<DWORD>(get16(p + 2)) << 16); }
void put32(BYTE* p, DWORD v) {
  put16(p, static_cast<WORD>(v));
  put16(p + 2, static_cast<WORD>(v >> 16));
}
void copytext(char* out, size_t size, const char* in) {
  if (!out || size == 0) return;
  size_t n = in ? strnlen(in, size - 1) : 0;
  if (n) std::memcpy(out, in, n);
  out[n] = '\0';
}

UTLIST* list() {
  BYTE* s = share();
  if (!s) return nullptr;
  static const BYTE zero[sizeof(UTLIST)] = {};
  // An empty head belongs to whoever fills it; a filled one only to the
  // process whose own change it still shows.
  bool empty = std::memcmp(s + FDSHARE::kListAt, zero, sizeof zero) == 0;
  if (!empty && !(g_owner && std::memcmp(s + FDSHARE::kListAt, g_ownhead, sizeof g_ownhead) == 0)) return nullptr;
  return reinterpret_cast<UTLIST*>(s + FDSHARE::kListAt);
}

void own_list() {
  BYTE* s = share();
  if (!s) return;
  std::memcpy(g_ownhead, s + FDSHARE::kListAt, sizeof g_ownhead);
  g_owner = true;
}

void read_header(FLDHEADER* h) {
  BYTE* s = share();
  std::memset(h, 0, sizeof *h);
  if (s) FD_decodeheader(s + FDSHARE::kHeaderAt, h);
}

void write_header(const FLDHEADER* h) {
  if (BYTE* s = share()) FD_encodeheader(h, s + FDSHARE::kHeaderAt);
}

void read_current(FDCURRENT* c) {
  std::memset(c, 0, sizeof *c);
  const BYTE* s = share();
  if (!s) return;
  const BYTE* p = s + FDSHARE::kCurrentAt;
  c->count = static_cast<SHORT>(get16(p));
  c->kind = static_cast<SHORT>(get16(p + 2));
  c->position = static_cast<SHORT>(get16(p + 4));
  c->flags = get16(p + 6);
  copytext(c->name, sizeof c->name, reinterpret_cast<const char*>(p + 8));
}

SHORT position() {
  UTLIST* l = list();
  if (!l || l->count <= 0 || !l->current) return 0;
  return static_cast<SHORT>(l->index + 1);
}

void update_current(HULINFO ctx) {
  BYTE* s = share();
  if (!s) return;
  BYTE* p = s + FDSHARE::kCurrentAt;
  std::memset(p, 0, FDSHARE::kCurrentSize);
  UTLIST* l = list();
  FDENTRY e{};
  if (l && l->count > 0 && current_entry(ctx, &e)) {
    put16(p, static_cast<WORD>(l->count));
    put16(p + 2, static_cast<WORD>(e.kind));
    put16(p + 4, static_cast<WORD>(position()));
    put16(p + 6, e.flags);
    copytext(reinterpret_cast<char*>(p + 8), 80, e.name);
  } else if (l) {
    put16(p, static_cast<WORD>(l->count));
  }
  own_list();
}

bool current_entry(HULINFO ctx, FDENTRY* e) {
  UTLIST* l = list();
  if (!l) return false;
  void* data = nullptr;
  SHORT len = 0;
  if (UT_getcuritem(ctx, l, &data, &len) != 0 || len != FD_ENTRYSIZE) return false;
  FD_decodeentry(static_cast<const BYTE*>(data), e);
  return true;
}

bool entry_at(HULINFO ctx, SHORT pos, FDENTRY* e) {
  UTLIST* l = list();
  if (!l || pos < 1 || pos > l->count) return false;
  void* data = nullptr;
  SHORT len = 0;
  bool found = UT_searchitem(ctx, l, pos, &data, &len) && len == FD_ENTRYSIZE;
  own_list();
  if (found && e) FD_decodeentry(static_cast<const BYTE*>(data), e);
  return found;
}

ULERROR update_entry(HULINFO ctx, const FDENTRY* e) {
  UTLIST* l = list();
  if (!l) return ULERR_SYSTEM;
  BYTE image[FD_ENTRYSIZE];
  FD_encodeentry(e, image);
  ULERROR rc = UT_updateitem(ctx, l, image, FD_ENTRYSIZE);
  own_list();
  return rc;
}

std::vector<FDENTRY> entries(HULINFO ctx) {
  std::vector<FDENTRY> out;
  UTLIST* l = list();
  if (!l) return out;
  SHORT keep = position();
  for (SHORT i = 1; i <= l->count; ++i) {
    FDENTRY e{};
    if (entry_at(ctx, i, &e)) out.push_back(e);
  }
  if (keep > 0) entry_at(ctx, keep, nullptr);
  own_list();
  return out;
}

ULERROR append_entry(HULINFO ctx, UTLIST* to, const FDENTRY* e) {
  BYTE image[FD_ENTRYSIZE];
  FD_encodeentry(e, image);
  ULERROR rc = UT_appenditem(ctx, to, image, FD_ENTRYSIZE);
  BYTE* s = share();
  if (s && to == reinterpret_cast<UTLIST*>(s + FDSHARE::kListAt)) own_list();
  return rc;
}

}  // namespace fd

using namespace fd;

KOV_EXPORT void FD_encodeentry(const FDENTRY* e, BYTE* image) {
  std::memset(image, 0, FD_ENTRYSIZE);
  put16(image, e->flags);
  put16(image + 2, static_cast<WORD>(e->kind));
  copytext(reinterpret_cast<char*>(image + 4), 81, e->name);
  std::memcpy(image + 85, &e->info, sizeof(TIFFINFO));  // the page description's own fixed layout
}

KOV_EXPORT void FD_decodeentry(const BYTE* image, FDENTRY* e) {
  std::memset(e, 0, sizeof *e);
  e->flags = get16(image);
  e->kind = static_cast<SHORT>(get16(image + 2));
  copytext(e->name, sizeof e->name, reinterpret_cast<const char*>(image + 4));
  std::memcpy(&e->info, image + 85, sizeof(TIFFINFO));
}

KOV_EXPORT void FD_encodeheader(const FLDHEADER* h, BYTE* image) {
  std::memset(image, 0, FD_HEADERSIZE);
  put32(image, h->entrysize);
  put16(image + 4, static_cast<WORD>(h->count));
  put16(image + 6, static_cast<WORD>(h->position));
  copytext(reinterpret_cast<char*>(image + 8), 9, h->name);
  copytext(reinterpret_cast<char*>(image + 17), 81, h->description);
}

KOV_EXPORT void FD_decodeheader(const BYTE* image, FLDHEADER* h) {
  std::memset(h, 0, sizeof *h);
  h->entrysize = get32(image);
  h->count = static_cast<SHORT>(get16(image + 4));
  h->position = static_cast<SHORT>(get16(image + 6));
  copytext(h->name, sizeof h->name, reinterpret_cast<const char*>(image + 8));
  copytext(h->description, sizeof h->description, reinterpret_cast<const char*>(image + 17));
}
