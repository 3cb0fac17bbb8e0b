// KOVUL memory blocks. A block is zero-filled memory known by a 32-bit
// handle, so that handles fit the 32-bit slots of ULINFO and the window longs
// of the suite on a 64-bit build; UL_getpointer turns a handle into the
// block's address.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "ul_internal.h"

namespace {

struct Block {
  void* pointer;
  DWORD size;
};

struct Table {
  std::mutex lock;
  std::unordered_map<HANDLE, Block> blocks;
  HANDLE next = 0x00010000;
};

Table& table() {
  static Table* t = new Table;  // lives until the process ends
  return *t;
}

HANDLE add(void* pointer, DWORD size) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  do {
    ++t.next;
    if (t.next == 0 || t.next == INVALID_HANDLE_VALUE) t.next = 0x00010001;
  } while (t.blocks.count(t.next) != 0);
  t.blocks[t.next] = Block{pointer, size};
  return t.next;
}

ULERROR allocate(HANDLE* handle, DWORD size, void** pointer, ULERROR failure) {
  if (handle) *handle = 0;
  if (pointer) *pointer = nullptr;
  if (handle == nullptr) return failure;
  // A zero-sized request still gets a block of its own.
  void* p = std::calloc(size ? size : 1, 1);
  if (p == nullptr) return failure;
  *handle = add(p, size);
  if (pointer) *pointer = p;
  return 0;
}

}  // namespace

namespace kovul {

void* block_pointer(HANDLE handle) {
  if (handle == 0) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(handle);
  return it == t.blocks.end() ? nullptr : it->second.pointer;
}

}  // namespace kovul

KOV_EXPORT ULERROR UL_malloc(HANDLE* handle, DWORD size, void** pointer) {
  return allocate(handle, size, pointer, ULERR_SYSTEM);
}

KOV_EXPORT ULERROR UL_mallocmove(HANDLE* handle, DWORD size, void** pointer) {
  return allocate(handle, size, pointer, ULERR_NOMEMORY);
}

KOV_EXPORT ULERROR UL_realloc(DWORD size, HANDLE* handle) {
  if (handle == nullptr || *handle == 0) return ULERR_NOMEMORY;
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.blocks.find(*handle);
  if (it == t.blocks.end()) return ULERR_NOMEMORY;
  void* p = std::realloc(it->second.pointer, size ? size : 1);
  if (p == nullptr) return ULERR_NOMEMORY;  // the old block stays valid
  if (size > it->second.size)
    std::memset(static_cast<char*>(p) + it->second.size, 0, size - it->second.size);
  it->second = Block{p, size};
  return 0;
}

KOV_EXPORT ULERROR UL_free(HANDLE handle) {
  if (handle == 0) return 0;
  void* p = nullptr;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.blocks.find(handle);
    if (it == t.blocks.end()) return ULERR_NOCONTEXT;
    p = it->second.pointer;
    t.blocks.erase(it);
  }
  std::free(p);
  return 0;
}

KOV_EXPORT ULERROR UL_getpointer(HANDLE handle, void** pointer) {
  if (pointer == nullptr) return ULERR_NOCONTEXT;
  void* p = kovul::block_pointer(handle);
  if (p == nullptr) return ULERR_NOCONTEXT;  // output left unchanged
  *pointer = p;
  return 0;
}

// Blocks never move, so ending a use of one has nothing to undo.
KOV_EXPORT ULERROR UL_freepointer(HANDLE) { return 0; }
