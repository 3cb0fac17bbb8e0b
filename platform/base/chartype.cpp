// IsCharAlpha for code page 1252: a fixed table of the bytes that stand for
// letters, so the answer never depends on the host's locale.
#include "chartype.h"

namespace {

constexpr bool letter(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  switch (b) {
    case 0x83:  // f with hook
    case 0x8A: case 0x8C: case 0x8E:  // S caron, OE, Z caron
    case 0x9A: case 0x9C: case 0x9E: case 0x9F:  // s caron, oe, z caron, Y diaeresis
    case 0xAA: case 0xB5: case 0xBA:  // feminine ordinal, micro, masculine ordinal
      return true;
    default: break;
  }
  // Latin-1 letters, less the multiplication and division signs.
  return b >= 0xC0 && b != 0xD7 && b != 0xF7;
}

}  // namespace

KOV_EXPORT BOOL IsCharAlpha(CHAR c) { return letter(static_cast<unsigned char>(c)) ? TRUE : FALSE; }
