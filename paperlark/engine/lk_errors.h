// Paperlark's result codes: 0 or more is success, a negative FaxErrorCode a
// failure; the texts of codes and of session states come from the string
// table by a fixed arithmetic rule.
#pragma once

#include "win32.h"

#include <cstdint>
#include <string>

namespace lark {

// The codes the fax file engine and its components produce.
constexpr int ecOK = 0;
constexpr int ecFileNotFound = 2;
constexpr int ecOutOfMemory = -8;
constexpr int ecReadPastEnd = -100;
constexpr int ecDeviceRead = -161;
constexpr int ecBadArgument = -1002;
constexpr int ecGotQuitMsg = -1003;
constexpr int ecFaxBadFormat = -8001;
constexpr int ecBadGraphicsFormat = -8002;
constexpr int ecConvertAbort = -8003;
constexpr int ecUnpackAbort = -8004;
constexpr int ecCantMakeBitmap = -8005;
constexpr int ecNoImageLoaded = -8050;
constexpr int ecNoImageBlockMarked = -8051;
constexpr int ecFontFileNotFound = -8052;

// The module that holds the engine's resources (strings, fax font).
HINSTANCE EngineInstance();

// String id of a code: 11800 + m for run-time I/O errors (m = |code| from 100
// to 199), else 11000 + (m mod 1000) + (m div 1000) * 100.
unsigned ErrorCodeStringId(int code);
// The text of a FaxErrorCode (at most 80 characters); empty when the string
// table has none.
std::string ErrorCodeText(int code);
// A fax session's status (FaxSessionStatus), kept in the session record and
// shown by the status window.
enum FaxSessionStatus : std::uint16_t {
  stNone = 0,
  // Sending.
  stInitializing = 1,   // a send starts or takes its next fax
  stDialing = 2,
  stBusyRedial = 3,     // busy or no answer; a retry follows
  stSendingPage = 4,    // page data flows
  stSendingEop = 5,     // the post-page exchange starts
  stPageError = 6,      // the receiver rejected a page
  stPageAccepted = 7,   // the receiver confirmed a page
  // Receiving.
  stWaitingForCall = 20,
  stNoConnect = 21,     // a ring ended without a connection
  stAnswering = 22,
  stCallIsFax = 23,     // the modem reports a fax connection
  stGettingPage = 24,
  stGettingEop = 25,    // the post-page message arrives
  stGettingDocStatus = 26,
  stGettingHangup = 27,
  stGotHangupCode = 28,
  // Both.
  stConnectParams = 40,  // the remote's capabilities or the session's parameters
  stGotRemoteId = 41,
  stUserAbort = 42,      // cancelled, or ended on an error
  stFinished = 43        // a send ended well (no text)
};

// The text of a session status: string 13000 + code for codes 1-42, else empty.
std::string StatusCodeText(std::uint16_t code);

}  // namespace lark
