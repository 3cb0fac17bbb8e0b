// Dynamic data exchange between windows: the heads of the blocks that travel
// with the messages (WM_DDE_* in win/win.h) and the packing of lParam.
//
// lParam has 64 bits here. INITIATE, the ACK that answers it, REQUEST and
// UNADVISE carry two 16-bit values (MAKELONG); EXECUTE carries the command
// block's handle whole; the other ACKs, DATA, POKE and ADVISE are packed: the
// low value in the low 32 bits, the high one in the high 32 bits, so handles
// travel whole and packing allocates nothing.
//
// A DDE message posted or sent to another process's window carries a copy of
// the block it names (at most 64 KiB), which the receiver finds under a
// handle of its own. The copy of an EXECUTE block is freed when the receiver
// acknowledges it, and the ACK reaches the sender with the sender's own
// handle; the sender's side of a DATA, POKE or ADVISE block is freed once the
// copy is delivered (the receiver owns the copy as the message's rules say).
// Within one process handles pass unchanged.
#pragma once

#include "../base/memory.h"
#include "../base/wintypes.h"

// The status word of WM_DDE_ACK.
struct DDEACK {
  unsigned short bAppReturnCode : 8, reserved : 6, fBusy : 1, fAck : 1;
};
// The head of a WM_DDE_DATA block; the data follow cfFormat.
struct DDEDATA {
  unsigned short unused : 12, fResponse : 1, fRelease : 1, reserved : 1, fAckReq : 1;
  short cfFormat;
  BYTE Value[1];
};
// The head of a WM_DDE_POKE block.
struct DDEPOKE {
  unsigned short unused : 13, fRelease : 1, fReserved : 2;
  short cfFormat;
  BYTE Value[1];
};
// The options block of WM_DDE_ADVISE.
struct DDEADVISE {
  unsigned short reserved : 14, fDeferUpd : 1, fAckReq : 1;
  short cfFormat;
};

KOV_EXPORT LPARAM PackDDElParam(UINT msg, UINT_PTR lo, UINT_PTR hi);
KOV_EXPORT BOOL UnpackDDElParam(UINT msg, LPARAM lp, UINT_PTR* lo, UINT_PTR* hi);
// Packing allocates nothing, so there is nothing to free.
KOV_EXPORT BOOL FreeDDElParam(UINT msg, LPARAM lp);
KOV_EXPORT LPARAM ReuseDDElParam(LPARAM lp, UINT msg_in, UINT msg_out, UINT_PTR lo, UINT_PTR hi);
