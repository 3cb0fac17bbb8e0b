// Fuzz target: arbitrary text as an EXECUTE command through the command
// language's parser (brackets, parentheses, quoted and plain parameters,
// command names); a command that parses and touches no file or window
// (FAX_SETPARM, the result commands, and the four the command language names
// without an effect, which answer 55310) runs as well.
#include <cstdint>
#include <cstring>
#include <string>

#include "kovde.h"
#include "kovfuzz.h"

namespace {

HULINFO context() {
  static HULINFO ctx = 0;
  if (!ctx) {
    kovfuzz::install();
    UL_open(&ctx);
    UL_setenvpath(ctx);
    UL_setpathname(ctx, "OMDESK", ULPATH_MODULE);
    // The command block (the names from KOVLANG), made by a first command.
    if (EX_runcommand(ctx, "[UTIL_DISPRESULT(start)]") != 0) __builtin_trap();
  }
  return ctx;
}

bool harmless(SHORT command) {
  switch (command) {
    case DE_FAX_SETPARM:
    case DE_UTIL_DISPRESULT:
    case DE_UTIL_GETRESULT:
    case DE_SCAN_RESET:
    case DE_SCAN_SETPARM:
    case DE_PRINT_CURDOC:
    case DE_FOLD_DELFILE:
      return true;
    default:
      return false;
  }
}

bool terminated(const char* text, std::size_t size) { return std::memchr(text, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HULINFO ctx = context();
  // The conversation hands on the text up to its first zero.
  const std::string text(reinterpret_cast<const char*>(data), size);
  DEPARM parms[DE_MAXPARMS];
  std::memset(parms, 'x', sizeof parms);
  SHORT command = -2, count = -2;
  const ULERROR rc = EX_decodeparm(ctx, text.c_str(), &command, &count, parms);
  if (rc) {
    if (command != -1) __builtin_trap();
    return 0;
  }
  if (command < 0 || command >= DE_COMMANDS || count < 0 || count > DE_MAXPARMS) __builtin_trap();
  for (SHORT i = 0; i < count; ++i)
    if (!terminated(parms[i], DE_PARMSIZE)) __builtin_trap();
  if (harmless(command)) {
    EX_runcommand(ctx, text.c_str());
    if (!terminated(EX_resulttext(), DE_PARMSIZE)) __builtin_trap();
  }
  return 0;
}
