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
// The text of a session status: string 13000 + code for codes 1-42, else empty.
std::string StatusCodeText(std::uint16_t code);

}  // namespace lark
