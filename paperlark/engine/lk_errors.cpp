// Texts of Paperlark's result and session status codes, from the string
// table compiled into the engine (lk_strings.rc).
#include "lk_errors.h"

#include "win32.h"

#include <cstdlib>

// The engine's resource table; referring to it keeps it linked into every
// program that uses the engine.
extern "C" const unsigned char* kov_resources_paperlark_engine(std::size_t* size);

namespace lark {
namespace {

constexpr int kMaxText = 80;

std::string LoadText(unsigned id) {
  char buf[kMaxText + 1];
  int n = LoadString(EngineInstance(), id, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

HINSTANCE EngineInstance() {
  static const bool linked = kov_resources_paperlark_engine(nullptr) != nullptr;
  (void)linked;
  return KOV_THIS_INSTANCE();
}

unsigned ErrorCodeStringId(int code) {
  unsigned m = static_cast<std::uint16_t>(std::abs(code));
  if (m >= 100 && m <= 199) return 11800 + m;
  return 11000 + (m % 1000) + (m / 1000) * 100;
}

std::string ErrorCodeText(int code) { return LoadText(ErrorCodeStringId(code)); }

std::string StatusCodeText(std::uint16_t code) {
  if (code < stInitializing || code > stUserAbort) return {};
  return LoadText(13000u + code);
}

}  // namespace lark
