// Global blocks live in the handle table; the data may move on GlobalReAlloc
// while unlocked. Virtual regions are anonymous mappings, tracked by address.
#include "base.h"
#include "handles.h"
#include "memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Provides Win32 global blocks on the C heap and virtual regions on mmap. A global block is an
// object in the handle table, and a second index maps its current data address back to its handle,
// so allocating, resizing and freeing must update both. Each block has its own mutex; where the
// index mutex is needed too, it is taken second. Virtual regions are kept apart, by start address
// under their own mutex, and later commits, decommits and releases are checked against that map.
constexpr DWORD ERROR_NOT_LOCKED_ = 158;

struct GlobalBlock {
  std::mutex mu;
  BYTE* data = nullptr;
  SIZE_T size = 0;
  UINT flags = 0;
  UINT locks = 0;
  // Runs when the last reference goes, so a call that already holds the block can finish after
  // GlobalFree.
  ~GlobalBlock() { std::free(data); }
};

std::mutex g_ptr_mu;
std::map<const void*, HGLOBAL>& ptr_index() {
  static auto* m = new std::map<const void*, HGLOBAL>;
  return *m;
}

std::shared_ptr<GlobalBlock> block(HGLOBAL h) {
  auto b = kovplat::handle_get<GlobalBlock>(h, kovplat::kHandleGlobal);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// GlobalFree returns 0 on success and the handle on failure; the comparison turns that into
// CloseHandle's BOOL.
BOOL close_global(HANDLE h) { return GlobalFree(h) == 0; }

struct Region {
  SIZE_T size;
};
std::mutex g_vmu;
std::map<std::uintptr_t, Region>& regions() {
  static auto* m = new std::map<std::uintptr_t, Region>;
  return *m;
}

// Only the low byte selects the protection. Values without a case, PAGE_READWRITE among them, give
// read and write.
int prot_of(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return PROT_READ | PROT_WRITE;
  }
}

// With 4096-byte pages, 1 becomes 4096, 4096 stays and 4097 becomes 8192.
SIZE_T page_round(SIZE_T n) {
  SIZE_T pg = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
  return (n + pg - 1) / pg * pg;
}

}  // namespace

KOV_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  static std::once_flag once;
  // Done before the first block exists. Without the closer, CloseHandle would drop the table entry
  // but leave the address in the index.
  std::call_once(once, [] { kovplat::handle_register_closer(kovplat::kHandleGlobal, close_global); });
  auto b = std::make_shared<GlobalBlock>();
  // An empty block still gets one byte, so it has an address of its own as index key, while its
  // size stays 0.
  b->data = static_cast<BYTE*>(std::calloc(bytes ? bytes : 1, 1));
  if (!b->data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  b->size = bytes;
  b->flags = flags;
  BYTE* data = b->data;
  HGLOBAL h = kovplat::handle_insert(kovplat::kHandleGlobal, b);
  std::lock_guard<std::mutex> lock(g_ptr_mu);
  ptr_index()[data] = h;
  return h;
}

KOV_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  auto b = block(h);
  if (!b) return 0;
  std::lock_guard<std::mutex> lock(b->mu);
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
    return h;
  }
  // A locked block, or a fixed one, may only move when the caller allows it.
  bool may_move = (flags & GMEM_MOVEABLE) || ((b->flags & GMEM_MOVEABLE) && b->locks == 0);
  // A movable 100-byte block that is locked cannot grow to 200 unless flags holds GMEM_MOVEABLE;
  // on refusal its data and size stay as they were.
  if (bytes > b->size && !may_move) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  BYTE* nd = static_cast<BYTE*>(std::realloc(b->data, bytes ? bytes : 1));
  if (!nd) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // realloc leaves added bytes undefined: growing from 100 to 150 clears bytes 100 to 149.
  if (bytes > b->size) std::memset(nd + b->size, 0, bytes - b->size);
  {
    std::lock_guard<std::mutex> plock(g_ptr_mu);
    // The old key goes first, since realloc may return the same address and the reverse order
    // would delete the new entry.
    ptr_index().erase(b->data);
    ptr_index()[nd] = h;
  }
  b->data = nd;
  b->size = bytes;
  return h;
}

KOV_EXPORT LPVOID GlobalLock(HGLOBAL h) {
  auto b = block(h);
  if (!b) return nullptr;
  std::lock_guard<std::mutex> lock(b->mu);
  if (b->locks < 0xFF) ++b->locks;
  return b->data;
}

KOV_EXPORT BOOL GlobalUnlock(HGLOBAL h) {
  auto b = block(h);
  if (!b) return FALSE;
  std::lock_guard<std::mutex> lock(b->mu);
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED_);
    return FALSE;
  }
  --b->locks;
  if (b->locks == 0) {
    // FALSE is also the answer when the last lock goes, so the error code tells the cases apart.
    // After two locks, the first unlock returns TRUE, the second FALSE with ERROR_SUCCESS, and a
    // third FALSE with 158.
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

KOV_EXPORT HGLOBAL GlobalFree(HGLOBAL h) {
  auto obj = kovplat::handle_erase(h, kovplat::kHandleGlobal);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  auto b = std::static_pointer_cast<GlobalBlock>(obj);
  std::lock_guard<std::mutex> lock(g_ptr_mu);
  // The index entry goes while b still holds the memory, so the address cannot yet belong to a
  // newer block whose entry would be lost.
  ptr_index().erase(b->data);
  return 0;
}

KOV_EXPORT SIZE_T GlobalSize(HGLOBAL h) {
  auto b = block(h);
  if (!b) return 0;
  std::lock_guard<std::mutex> lock(b->mu);
  return b->size;
}

KOV_EXPORT UINT GlobalFlags(HGLOBAL h) {
  auto b = block(h);
  if (!b) return 0x8000;  // GMEM_INVALID_HANDLE
  std::lock_guard<std::mutex> lock(b->mu);
  return b->locks & 0xFF;
}

KOV_EXPORT HGLOBAL GlobalHandle(LPCVOID p) {
  std::lock_guard<std::mutex> lock(g_ptr_mu);
  // Only the exact start of a block's data matches, not a pointer into it.
  auto it = ptr_index().find(p);
  if (it == ptr_index().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}

KOV_EXPORT LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (size == 0 || !(type & (MEM_COMMIT | MEM_RESERVE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_vmu);
  if (address) {
    // Commit pages inside a region reserved before.
    auto a = reinterpret_cast<std::uintptr_t>(address);
    // This finds the first region that starts above the address, so only the one before it can
    // contain the address. With regions at 0x10000 and 0x50000, 0x12000 finds the second and steps
    // back to the first.
    auto it = regions().upper_bound(a);
    if (it == regions().begin()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    --it;
    if (a + size > it->first + it->second.size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    SIZE_T pg = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    // mprotect needs a page-aligned start, so the range widens to whole pages: with 4096-byte
    // pages, 0x1000 bytes at 0x12010 cover 0x12000 to 0x13FFF.
    std::uintptr_t start = a / pg * pg;
    if (mprotect(reinterpret_cast<void*>(start), page_round(a + size - start),
                 (type & MEM_COMMIT) ? prot_of(protect) : PROT_NONE) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return address;
  }
  SIZE_T len = page_round(size);
  // Memory that is only reserved allows no access until a later call commits it.
  int prot = (type & MEM_COMMIT) ? prot_of(protect) : PROT_NONE;
  void* p = mmap(nullptr, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | ((type & MEM_COMMIT) ? 0 : MAP_NORESERVE), -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  regions()[reinterpret_cast<std::uintptr_t>(p)] = Region{len};
  return p;
}

KOV_EXPORT BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  std::lock_guard<std::mutex> lock(g_vmu);
  auto a = reinterpret_cast<std::uintptr_t>(address);
  if (type & MEM_RELEASE) {
    auto it = regions().find(a);
    // A release takes the exact start address and size 0, and gives back the whole region.
    if (it == regions().end() || size != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    munmap(address, it->second.size);
    regions().erase(it);
    return TRUE;
  }
  if (type & MEM_DECOMMIT) {
    auto it = regions().upper_bound(a);
    if (it == regions().begin()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    --it;
    // Size 0 stands for the full region length, which passes the next check only from the region's
    // start.
    SIZE_T len = size ? page_round(size) : it->second.size;
    if (a + len > it->first + it->second.size) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Fresh anonymous pages replace the old ones, so a later commit is zero-filled.
    mmap(address, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace kovplat {
SIZE_T global_blocks_in_use() {
  std::lock_guard<std::mutex> lock(g_ptr_mu);
  return ptr_index().size();
}
}  // namespace kovplat
