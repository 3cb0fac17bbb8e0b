// DDE between processes: the lParam packing, and the copies of the blocks
// that DDE messages name when they go to another process's window.
#include "dde.h"
#include "window_table.h"

#include "../base/base.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// The DDE messages (WM_DDE_* of win/win.h, which this area does not include).
constexpr UINT kDdeFirst = 0x03E0, kDdeTerminate = 0x03E1, kDdeAdvise = 0x03E2, kDdeAck = 0x03E4,
               kDdeData = 0x03E5, kDdePoke = 0x03E7, kDdeExecute = 0x03E8, kDdeLast = 0x03E8;
constexpr UINT_PTR kLow32 = 0xFFFFFFFFu;

bool packed(UINT msg) {
  return msg == kDdeAck || msg == kDdeData || msg == kDdePoke || msg == kDdeAdvise;
}

}  // namespace

KOV_EXPORT LPARAM PackDDElParam(UINT msg, UINT_PTR lo, UINT_PTR hi) {
  if (packed(msg)) return static_cast<LPARAM>(((hi & kLow32) << 32) | (lo & kLow32));
  if (msg == kDdeExecute) return static_cast<LPARAM>(hi & kLow32);
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi))));
}

KOV_EXPORT BOOL UnpackDDElParam(UINT msg, LPARAM lp, UINT_PTR* lo, UINT_PTR* hi) {
  auto v = static_cast<UINT_PTR>(lp);
  UINT_PTR l, h;
  if (packed(msg)) {
    l = v & kLow32, h = (v >> 32) & kLow32;
  } else if (msg == kDdeExecute) {
    l = 0, h = v & kLow32;
  } else {
    l = LOWORD(v), h = HIWORD(v);
  }
  if (lo) *lo = l;
  if (hi) *hi = h;
  return TRUE;
}

KOV_EXPORT BOOL FreeDDElParam(UINT, LPARAM) { return TRUE; }

KOV_EXPORT LPARAM ReuseDDElParam(LPARAM, UINT, UINT msg_out, UINT_PTR lo, UINT_PTR hi) {
  return PackDDElParam(msg_out, lo, hi);
}

namespace kovplat::ipc {
namespace {

// A copy of another process's EXECUTE block, held until this process
// acknowledges it (or answers the sender's TERMINATE, or the sender ends).
struct Copy {
  DWORD sender_pid;
  HWND sender_window;
  HGLOBAL original;
};

constexpr SIZE_T kMaxBlock = 64 * 1024;
constexpr int kMaxCopiesPerSender = 256;

std::mutex g_copies_mu;
std::unordered_map<HGLOBAL, Copy>& copies() {
  static auto* m = new std::unordered_map<HGLOBAL, Copy>;
  return *m;
}

bool alive(DWORD pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// Frees the copies of senders that ended (call with g_copies_mu held).
void sweep() {
  auto& m = copies();
  for (auto it = m.begin(); it != m.end();) {
    if (!alive(it->second.sender_pid)) {
      GlobalFree(it->first);
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

HGLOBAL handle_of(UINT msg, LPARAM lp) {
  auto v = static_cast<UINT_PTR>(lp);
  if (msg == kDdeExecute || msg == kDdeData || msg == kDdePoke || msg == kDdeAdvise)
    return static_cast<HGLOBAL>(v & kLow32);
  return 0;
}

LPARAM with_handle(UINT msg, LPARAM lp, HGLOBAL h) {
  if (msg == kDdeExecute) return static_cast<LPARAM>(h);
  return static_cast<LPARAM>((static_cast<UINT_PTR>(lp) & ~kLow32) | h);
}

}  // namespace

bool dde_outgoing(DWORD target_pid, HWND target, UINT msg, LPARAM* lp, DdeCarry* carry) {
  if (msg < kDdeFirst || msg > kDdeLast) return true;
  {
    std::lock_guard<std::mutex> g(g_copies_mu);
    sweep();
    auto& m = copies();
    if (msg == kDdeAck) {
      // The answer to an EXECUTE this process was given a copy of: the copy
      // goes, and the sender meets its own handle again.
      auto hi = static_cast<HGLOBAL>((static_cast<UINT_PTR>(*lp) >> 32) & kLow32);
      auto it = hi ? m.find(hi) : m.end();
      if (it != m.end()) {
        if (it->second.sender_pid == target_pid)
          *lp = static_cast<LPARAM>((static_cast<UINT_PTR>(*lp) & kLow32) |
                                    (static_cast<UINT_PTR>(it->second.original) << 32));
        GlobalFree(it->first);
        m.erase(it);
      }
      return true;
    }
    if (msg == kDdeTerminate) {
      // The conversation with that window is over: EXECUTEs it left
      // unanswered will never be.
      for (auto it = m.begin(); it != m.end();) {
        if (it->second.sender_window == target && it->second.sender_pid == target_pid) {
          GlobalFree(it->first);
          it = m.erase(it);
        } else {
          ++it;
        }
      }
      return true;
    }
  }
  HGLOBAL h = handle_of(msg, *lp);
  if (!h) return true;
  SIZE_T n = GlobalSize(h);
  if (n > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  carry->bytes.assign(p, n);
  GlobalUnlock(h);
  carry->block = true;
  carry->local = h;
  carry->free_local = msg != kDdeExecute;
  return true;
}

void dde_sent(const DdeCarry& carry, bool delivered) {
  if (delivered && carry.block && carry.free_local) GlobalFree(carry.local);
}

bool dde_incoming(DWORD sender_pid, UINT msg, WPARAM wp, LPARAM* lp, const std::string& bytes) {
  if (bytes.size() > kMaxBlock) return false;
  std::lock_guard<std::mutex> g(g_copies_mu);
  sweep();
  auto& m = copies();
  if (msg == kDdeExecute) {
    int held = 0;
    for (auto& [h, c] : m) held += c.sender_pid == sender_pid;
    if (held >= kMaxCopiesPerSender) return false;  // a sender that floods is refused
  }
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
  if (!h) return false;
  if (!bytes.empty()) {
    void* p = GlobalLock(h);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  if (msg == kDdeExecute)
    m[h] = Copy{sender_pid, static_cast<HWND>(wp), static_cast<HGLOBAL>(static_cast<UINT_PTR>(*lp) & kLow32)};
  *lp = with_handle(msg, *lp, h);
  return true;
}

}  // namespace kovplat::ipc
