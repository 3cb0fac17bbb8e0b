// The SDK hand-over of a call: the block shared with the application, the
// announcement to the suite's windows, the wait that keeps the message loop
// running, and one request carried out with its reply.
#include "vpsdk.h"

#include <cstdio>
#include <cstring>

#include "vpcall.h"
#include "vpcallint.h"
#include "vpdispatch.h"

namespace {

constexpr ULERROR kErrLock = 900;

HGLOBAL g_block = 0;
DWORD g_waitstart = 0;
bool g_ended = false;

struct Post {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool failed = false;
};

// The block handle travels whole in wParam, which a 16-bit post would cut.
BOOL post_one(HWND h, LPARAM lp) {
  auto* p = reinterpret_cast<Post*>(lp);
  if (static_cast<LONG>(GetClassLongA(h, 0)) != ORM_CLASSID) return TRUE;
  if (!PostMessageA(h, p->message, p->wparam, p->lparam)) p->failed = true;
  return TRUE;
}

bool post_suite(UINT message, WPARAM wparam, LPARAM lparam) {
  Post p{message, wparam, lparam};
  EnumWindows(post_one, reinterpret_cast<LPARAM>(&p));
  return !p.failed;
}

// A name that climbs out of SCRIPT1\ or names another drive or root.
bool leaves_folder(const char* name) {
  if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return true;
  for (const char* p = name; (p = std::strstr(p, "..")) != nullptr; p += 2) {
    const bool start = p == name || p[-1] == '\\' || p[-1] == '/';
    const bool end = p[2] == 0 || p[2] == '\\' || p[2] == '/';
    if (start && end) return true;
  }
  return false;
}

// Function 1: plays SCRIPT1\<name> and leaves the keys in the block.
ULERROR play_request(HULINFO ctx, const SDKREQUEST& req, SDKBLOCK* block) {
  char name[sizeof req.file + 1] = {};
  std::memcpy(name, req.file, sizeof req.file);
  UL_errdebugstring(ctx, "play file=", name);
  if (leaves_folder(name)) return ULERR_OPTION;
  char base[UL_PATHSIZE] = {}, path[80] = {};
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  std::snprintf(path, sizeof path, "%sSCRIPT1\\%s", base, name);
  char keys[VP_KEYSLEN] = {};
  rc = VP_devspeakfile(ctx, path, 10, 0, 1, keys);
  if (rc) return rc;
  std::snprintf(block->keys, sizeof block->keys, "%s", keys);
  return 0;
}

// Carries out the request on the locked block; the reply result in result.
ULERROR run_request(HULINFO ctx, HGLOBAL request, SDKBLOCK* block, LONG* result) {
  SDKREQUEST req = {};
  const void* src = GlobalLock(request);
  if (src == nullptr) return kErrLock;
  // A request block smaller than the request is read only as far as it goes.
  const SIZE_T have = GlobalSize(request);
  std::memcpy(&req, src, have < sizeof req ? have : sizeof req);
  GlobalUnlock(request);
  UL_errdebugint(ctx, "sdk-func = ", req.function);
  UL_errdebuglong(ctx, "sdk-seq  = ", req.sequence);
  *result = 0;
  switch (req.function) {
    case 1: return play_request(ctx, req, block);
    case 3: return 0;
    case 4: g_ended = true; return 0;
    default: *result = VP_SDKUNKNOWN; return 0;
  }
}

}  // namespace

ULERROR VP_sdkalloc(HULINFO ctx) {
  if (g_block) return 0;
  g_block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, VP_SDKBLOCKSIZE);
  return g_block ? 0 : ULERR_NOMEMORY;
}

ULERROR VP_sdkfree(HULINFO ctx) {
  if (g_block) GlobalFree(g_block);
  g_block = 0;
  return 0;
}

HGLOBAL VP_sdkblock(void) { return g_block; }
bool VP_sdkended(void) { return g_ended; }

ULERROR VP_sdk(HULINFO ctx, HGLOBAL request) {
  SDKBLOCK* block = g_block ? static_cast<SDKBLOCK*>(GlobalLock(g_block)) : nullptr;
  ULERROR rc = block ? 0 : kErrLock;
  LONG result = 0;
  if (!rc) rc = run_request(ctx, request, block, &result);
  if (block) GlobalUnlock(g_block);
  if (rc) {
    UL_errmsg(ctx, "VP_sdk", rc);
    return rc;
  }
  post_suite(ORM_SDKREPLY, static_cast<WPARAM>(g_block), result);
  // Each request gives the application another ten seconds.
  g_waitstart = GetTickCount();
  return 0;
}

ULERROR VP_processsdk(HULINFO ctx) {
  UL_errdebug(ctx, "VP_processsdk begin");
  if (VP_sdkalloc(ctx) != 0) return 0;
  g_ended = false;
  if (!post_suite(ORM_SDKREQUEST, 0, 0)) {
    VP_sdkfree(ctx);
    return 0;
  }
  g_waitstart = GetTickCount();
  MSG msg;
  for (;;) {
    if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (g_ended) break;
    } else {
      Sleep(50);
    }
    if (GetTickCount() - g_waitstart > VP_SDKWAITMS) {
      UL_errdebug(ctx, "time out");
      break;
    }
  }
  UL_errdebug(ctx, "VP_processsdk end");
  VP_sdkfree(ctx);
  return 0;
}
