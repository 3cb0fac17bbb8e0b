// Global memory blocks (movable, locked and unlocked, 32-bit handles) and
// VirtualAlloc (committed pages, zero-filled).
#pragma once

#include "wintypes.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;

// Every block is zero-filled when allocated, and so is the growth of
// GlobalReAlloc, whether or not GMEM_ZEROINIT is given.
KOV_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
KOV_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags);
KOV_EXPORT LPVOID GlobalLock(HGLOBAL h);
KOV_EXPORT BOOL GlobalUnlock(HGLOBAL h);
KOV_EXPORT HGLOBAL GlobalFree(HGLOBAL h);
KOV_EXPORT SIZE_T GlobalSize(HGLOBAL h);
KOV_EXPORT UINT GlobalFlags(HGLOBAL h);
// The handle of a block from its locked pointer.
KOV_EXPORT HGLOBAL GlobalHandle(LPCVOID p);

KOV_EXPORT LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect);
KOV_EXPORT BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD type);

namespace kovplat {
// How many global blocks this process holds now (tests of DDE's copies).
SIZE_T global_blocks_in_use();
}  // namespace kovplat
