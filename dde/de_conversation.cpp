// The DDE conversation: INITIATE for OMDESK's module name and any topic,
// EXECUTE as one command with its acknowledgement, REQUEST with the last
// EXECUTE's error, TERMINATE.
#include "kovde.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

SHORT g_conversation = 0;  // one flag for the process: gates EXECUTE
// It keeps its value until the next DE_Execute, so repeated REQUESTs report the same error.
ULERROR g_lasterror = 0;   // of the last EXECUTE, for REQUEST
SHORT g_debuglevel = 0;

// A command block must be smaller than this, so at most 511 bytes including the terminator reach
// the local copy.
constexpr size_t kMaxCommand = 512;

ULERROR server_window(HULINFO ctx, HWND* out) {
  DWORD w = 0;
  ULERROR rc = UL_gethandle(ctx, &w, ULSLOT_MAINWND);
  *out = static_cast<HWND>(w);
  return rc;
}

// Answers when the application atom is 0 (any server) or names this module, ignoring case. Another
// name returns 0 with g_conversation untouched, so an INITIATE meant for another server does not
// end a running conversation.
ULERROR initiate(HULINFO ctx, HWND client, LPARAM lp) {
  HWND server = 0;
  char module[UL_PATHSIZE] = "";
  ULERROR rc = server_window(ctx, &server);
  if (!rc) rc = UL_getpathname(ctx, module, ULPATH_MODULE);
  if (rc) {
    g_conversation = 0;
    return rc;
  }
  UINT_PTR app = 0, topic = 0;
  UnpackDDElParam(WM_DDE_INITIATE, lp, &app, &topic);
  if (app) {
    char name[81] = "";
    if (!GlobalGetAtomNameA(static_cast<ATOM>(app), name, sizeof name)) {
      g_conversation = 0;
      UL_errmsg(ctx, "DE_ddecommand", DEERR_APPNAME);
      return DEERR_APPNAME;
    }
    if (strcasecmp(name, module) != 0) return 0;  // meant for another server
  }
  char topicname[256] = "";
  if (topic) GlobalGetAtomNameA(static_cast<ATOM>(topic), topicname, sizeof topicname);
  UL_errdebugstring(ctx, "DDE topic: ", topicname);
  // The answer carries atoms of our own: the client deletes the atoms it
  // gets back as well as those it made.
  ATOM ra = GlobalAddAtomA(module);
  ATOM rt = topic && topicname[0] ? GlobalAddAtomA(topicname) : 0;
  DWORD_PTR answer = 0;
  // The answer to INITIATE is sent, not posted, and carries its atoms in a plain MAKELONG instead
  // of a packed lParam. The limit of 10000 ms keeps a hung client from blocking this thread for
  // good.
  if (!SendMessageTimeoutA(client, WM_DDE_ACK, server, MAKELONG(ra, rt), SMTO_NORMAL, 10000, &answer)) {
    // Nobody took them.
    GlobalDeleteAtom(ra);
    if (rt) GlobalDeleteAtom(rt);
  }
  g_conversation = 1;
  return 0;
}

// The flag drops first, so EXECUTE is shut off even when no server window is found. The TERMINATE
// posted back is the reply the DDE protocol expects.
ULERROR end_conversation(HULINFO ctx, HWND client) {
  g_conversation = 0;
  HWND server = 0;
  ULERROR rc = server_window(ctx, &server);
  if (rc) return rc;
  PostMessageA(client, WM_DDE_TERMINATE, server, 0);
  return 0;
}

}  // namespace

// A rejected command still returns 0: the client learns the outcome from the ACK. A non-zero
// return means the server window could not be had.
KOV_EXPORT ULERROR DE_Execute(HULINFO ctx, HWND client, LPARAM lp) {
  g_lasterror = 0;
  HWND server = 0;
  UINT_PTR lo = 0, hi = 0;
  UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &hi);
  auto block = static_cast<HGLOBAL>(hi);
  ULERROR rc = server_window(ctx, &server);
  if (rc) {
    g_lasterror = rc;
    // The command handle goes back in the ACK on this path too, because the client owns the block
    // and waits for the answer before freeing it.
    PostMessageA(client, WM_DDE_ACK, 0, PackDDElParam(WM_DDE_ACK, DE_REJECTED, hi));
    UL_errmsg(ctx, "DE_Execute", rc);
    return rc;
  }
  WORD status = DE_REJECTED;
  SIZE_T size = block ? GlobalSize(block) : 0;
  const char* data = block && size && size < kMaxCommand ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (data) {
    // The command text must end inside its block.
    char text[kMaxCommand] = {};
    bool ended = std::memchr(data, 0, size) != nullptr;
    // Copied before the unlock, so the command runs on its own text and not on the client's
    // memory.
    if (ended) std::memcpy(text, data, size);
    GlobalUnlock(block);
    if (ended) {
      UL_errdebugstring(ctx, "DDE execute: ", text);
      ULERROR result = EX_runcommand(ctx, text);
      if (result == 0) {
        status = DE_ACCEPTED;
        UL_errdebug(ctx, "ACCEPTED");
      } else {
        g_lasterror = result;
        UL_errdebug(ctx, "REJECTED");
      }
    }
  }
  PostMessageA(client, WM_DDE_ACK, server, PackDDElParam(WM_DDE_ACK, status, hi));
  UL_keyabort(ctx);
  return 0;
}

// Replies in text format whatever format was asked for, and hands the item atom back with the
// data.
KOV_EXPORT ULERROR DE_request(HULINFO ctx, HWND client, LPARAM lp) {
  HWND server = 0;
  ULERROR rc = server_window(ctx, &server);
  if (rc) {
    UL_errmsg(ctx, "DE_request", rc);
    return rc;
  }
  UINT_PTR format = 0, item = 0;
  UnpackDDElParam(WM_DDE_REQUEST, lp, &format, &item);
  HGLOBAL reply = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, DE_REPLYSIZE);
  auto* data = reply ? static_cast<DDEDATA*>(GlobalLock(reply)) : nullptr;
  if (!data) {
    if (reply) GlobalFree(reply);
    UL_errmsg(ctx, "DE_request", ULERR_NOMEMORY);
    return ULERR_NOMEMORY;
  }
  // The client frees the reply (fRelease).
  data->fResponse = 1;
  data->fRelease = 1;
  data->cfFormat = 1;
  char message[UL_PATHSIZE] = "";
  if (g_lasterror) rc = UL_geterrormessage(ctx, g_lasterror, message);
  if (!rc) {
    char text[81];
    // 5 digits, a blank, 72 characters of message and the line end make 80, which with the
    // terminator fills text exactly. Error 13002 gives "13002 " and its message; no error gives
    // "00000 " and the line end.
    std::snprintf(text, sizeof text, "%05u %.*s\r\n", static_cast<unsigned>(g_lasterror), 72, message);
    std::memcpy(data->Value, text, std::strlen(text) + 1);
  }
  GlobalUnlock(reply);
  if (!rc && !PostMessageA(client, WM_DDE_DATA, server, PackDDElParam(WM_DDE_DATA, reply, item)))
    rc = DEERR_CLIENT;
  // A successful post hands the block to the client; after a failed message lookup or post it is
  // still ours to free.
  if (rc) {
    GlobalFree(reply);
    UL_errmsg(ctx, "DE_request", rc);
  }
  return rc;
}

// REQUEST is answered without a conversation, while EXECUTE is then dropped with no ACK.
KOV_EXPORT ULERROR DE_ddecommand(HULINFO ctx, UINT message, WPARAM wp, LPARAM lp) {
  auto client = static_cast<HWND>(wp);
  switch (message) {
    case WM_DDE_INITIATE: return initiate(ctx, client, lp);
    case WM_DDE_TERMINATE: return end_conversation(ctx, client);
    case WM_DDE_EXECUTE: return g_conversation ? DE_Execute(ctx, client, lp) : 0;
    case WM_DDE_REQUEST: return DE_request(ctx, client, lp);
    default: return 0;  // ADVISE, UNADVISE, ACK, DATA, POKE
  }
}

// Nothing to prepare: EX_runcommand makes the command block when it finds the slot empty.
KOV_EXPORT ULERROR DE_open(HULINFO) { return 0; }

KOV_EXPORT ULERROR DE_close(HULINFO ctx) {
  DWORD h = 0;
  UL_gethandle(ctx, &h, DE_SLOT_CMDBLOCK);
  if (h) {
    UL_free(h);
    // With the slot cleared, a second close does nothing and a later command builds a new block
    // instead of using the freed handle.
    UL_sethandle(ctx, 0, DE_SLOT_CMDBLOCK);
  }
  return 0;
}

KOV_EXPORT ULERROR DE_adjustparm(HULINFO ctx) { return UL_getparm(ctx, ULPARM_DEBUGLEVEL, &g_debuglevel); }
