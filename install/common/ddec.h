// The Program Manager DDE client that setup and the uninstaller share: a
// hidden child window of class KOV-DDE starts a conversation by broadcast,
// sends one EXECUTE at a time, waits for its acknowledgement (10 s), and ends
// the conversation.
#pragma once

#include "ins.h"

namespace inst {

// Registers the client window class KOV-DDE (window procedure DDEC_main).
WORD DDEC_register(HINSTANCE instance);
// 0 when a server answered within 10 s, else 2102.
WORD DDEC_initiate(HINSINFO ctx, HINSTANCE instance, HWND parent, const char* application, const char* topic);
// 0 when the EXECUTE was posted, 2102 without memory or server.
WORD DDEC_execute(HINSINFO ctx, const char* command);
// 2102 when no acknowledgement came within 10 s, else 0 (also after a
// negative one, which is only traced).
WORD DDEC_waitack(HINSINFO ctx);
void DDEC_terminate(HINSINFO ctx);
LRESULT CALLBACK DDEC_main(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The last acknowledgement: 9 waiting, 0 positive, 1 negative, 2 timer.
WORD DDEC_ackstate();

}  // namespace inst
