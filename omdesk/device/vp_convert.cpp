// Voice compression of the AT# families through KOVSB95, loaded by that one
// name (the installation decides which build answers to it): sample rate,
// block size and framing per family, the voice header's format answer, and
// the modem's preparation for local voice.
#include "vpvoice.h"
#include "vpcirrus.h"
#include "vpzyxel.h"
#include "vpdevice.h"
#include "cmatcmd.h"
#include "cmport.h"

#include <cstdio>

namespace {

using InitFn = WORD (*)(HANDLE, SHORT, SHORT);
using CompressFn = WORD (*)(HANDLE, const SHORT*, DWORD, BYTE*, DWORD*);
using DecompressFn = WORD (*)(HANDLE, const BYTE*, DWORD, SHORT*, DWORD*);

// The module and its four entries are filled together or not at all, so a non-zero module alone
// tells that every entry can be called.
struct Library {
  HMODULE module = 0;
  InitFn initcompress = nullptr;
  InitFn initdecompress = nullptr;
  CompressFn compress = nullptr;
  DecompressFn decompress = nullptr;
};

// One library serves the whole program: a new init, for whichever family, replaces it under a
// conversion still running.
Library g_lib;

// The cast takes the signature on trust, so the ordinal and the function type given by the caller
// must belong together.
template <typename Fn>
Fn entry(HMODULE m, UINT ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCE(ordinal))));
}

// Linked by ordinal at every init: the init starts a conversion, and the
// build that answers to the name may have changed since the last one.
const Library* load_library() {
  // The old module is let go before the load; while it was still held, LoadLibrary would hand back
  // the same one. Clearing g_lib at once means that after a failed load library() returns null and
  // no call goes through a pointer into a freed module.
  if (g_lib.module) FreeLibrary(g_lib.module);
  g_lib = Library{};
  HMODULE m = LoadLibrary("KOVSB95");
  if (!m) return nullptr;
  Library lib;
  lib.initcompress = entry<InitFn>(m, 2);
  lib.initdecompress = entry<InitFn>(m, 3);
  lib.compress = entry<CompressFn>(m, 4);
  lib.decompress = entry<DecompressFn>(m, 5);
  // A build lacking even one ordinal is refused and freed, and g_lib stays empty.
  if (!lib.initcompress || !lib.initdecompress || !lib.compress || !lib.decompress) {
    FreeLibrary(m);
    return nullptr;
  }
  lib.module = m;
  g_lib = lib;
  return &g_lib;
}

// The library of the running conversion.
const Library* library() { return g_lib.module ? &g_lib : nullptr; }

// Wave samples are 16 bits wide, so a sampleblock of 48 bytes holds 24 samples and one of 320
// holds 160. The flag is handed unread to the library's init.
struct Conversion {
  WORD rate;
  WORD modemblock;   // modem bytes per decode call
  WORD sampleblock;  // sample bytes per encode call
  SHORT flag;
  bool trace;
};

// The block sizes depend on the family, and in family 8 on VERSION, but not on the bits per
// sample. Family 3 has no case of its own and takes the default.
Conversion family_conversion(SHORT family) {
  switch (family) {
    case 8: {
      bool raw = OM_global.VERSION == 1;
      return {8000, static_cast<WORD>(raw ? 33 : 38), 320, static_cast<SHORT>(raw ? 1 : 0), false};
    }
    case 9: return {8000, 12, 48, 0, true};
    case 4: return {static_cast<WORD>(VP_devdata.samplerate), 6, 48, 0, false};
    case 5: return {9600, 12, 48, 0, false};
    default: return {7200, 12, 48, static_cast<SHORT>(OM_global.VENDOR == VPMODEL_ATNOSWITCH ? 1 : 0), true};
  }
}

// Every conversion starts here, since this is what loads the library that decode and encode use.
// The block length counts bytes of the side being read: family 9 gives 12 for decoding and 48 for
// encoding. Rate and length are set even if the library then refuses the bits, but not when it
// cannot be loaded.
ULERROR convert_init(HULINFO ctx, SHORT family, bool decode, SHORT bits, WORD* rate, WORD* blocklen) {
  const Library* lib = load_library();
  if (!lib) {
    UL_errdebug(ctx, "KOVSB95 cannot be loaded");
    return VPERR_SYSTEM;
  }
  Conversion c = family_conversion(family);
  if (c.trace) UL_errdebugint(ctx, "SB bps = ", bits);
  *rate = c.rate;
  *blocklen = decode ? c.modemblock : c.sampleblock;
  return decode ? lib->initdecompress(ctx, bits, c.flag) : lib->initcompress(ctx, bits, c.flag);
}

// Needs an earlier successful load by convert_init. A negative count is refused because the cast
// would turn -1 into 4294967295. No size is passed for the output, so the caller's buffer must
// hold a whole decoded block and be aligned for 16-bit samples.
ULERROR decode(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* bytes) {
  const Library* lib = library();
  if (!lib || count < 0) return VPERR_SYSTEM;
  DWORD n = 0;
  WORD rc = lib->decompress(ctx, modem, static_cast<DWORD>(count), reinterpret_cast<SHORT*>(samples), &n);
  *bytes = static_cast<WORD>(n);
  if (rc) UL_errmsg(ctx, "LV_devmodemtowave", rc);
  return rc;
}

// The counterpart of decode, with the same guards, but a library error is only returned here and
// not traced.
ULERROR encode(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* bytes) {
  const Library* lib = library();
  if (!lib || count < 0) return VPERR_SYSTEM;
  DWORD n = 0;
  WORD rc = lib->compress(ctx, reinterpret_cast<const SHORT*>(samples), static_cast<DWORD>(count), modem, &n);
  *bytes = static_cast<WORD>(n);
  return rc;
}

// Only byte 10 of the header is read; the rate is the family's own, whatever the file says. A code
// of 4 gives 4 bits and flag 1, while a code of 1, as several families' default headers carry,
// gives 2 bits and flag 0.
ULERROR file_format(const BYTE* header, DWORD samplerate, WORD* bits, DWORD* rate, WORD* flag) {
  BYTE code = header[10];
  bool known = code == 3 || code == 4 || code == 8 || code == 16;
  *bits = known ? code : 2;
  *flag = known ? 1 : 0;
  *rate = samplerate;
  return 0;
}

// Writes what file_format reads back: 8 is stored as 8 with flag 1, and 5 is stored as 2 with flag
// 0. The other header bytes are left alone, so the caller must have filled them.
ULERROR set_format(SHORT bits, BYTE* header, WORD* flag) {
  bool known = bits == 3 || bits == 4 || bits == 8 || bits == 16;
  header[10] = static_cast<BYTE>(known ? bits : 2);
  *flag = known ? 1 : 0;
  return 0;
}

// A bits or rate command with "OK" within 5 seconds, else the given error.
ULERROR prepare_command(HULINFO ctx, const char* command, ULERROR refused, const char* done) {
  // A failure of the exchange itself keeps its own code; only a missing OK becomes the refused
  // error.
  SHORT found = 0;
  ULERROR rc = CM_sendexpect(ctx, command, "OK", 5, &found);
  if (rc) return rc;
  if (!found) {
    UL_errdebugstring(ctx, "invalid command = ", command);
    return refused;
  }
  UL_errdebugstring(ctx, done, command);
  return 0;
}

// The first failure skips all later steps and its code is what the caller gets, after the input
// buffer has been emptied.
ULERROR prepare(HULINFO ctx, bool family9) {
  ULERROR rc = CM_devpurge(ctx);
  if (!rc && family9) rc = CM_sendcommandok(ctx, "ATH");
  if (!rc && !family9 && (OM_global.VENDOR == VPMODEL_ATPHONE || OM_global.VENDOR == VPMODEL_ATPHONE8)) rc = CM_sendcommandok(ctx, "AT#VLS=0");
  if (!rc) rc = CM_sendcommandok(ctx, "AT#CLS=8");
  // The two commands have different error numbers, so the caller can tell refused bits (48651)
  // from a refused rate (48652).
  if (!rc) rc = prepare_command(ctx, family9 ? "AT#VBS=4" : "AT#VBS=2", 48651, "done ");
  if (!rc) rc = prepare_command(ctx, "AT#BDR=8", 48652, family9 ? "done " : "after ");
  // The port is set only after the modem has taken the rate command, so a refusal leaves the
  // port's speed as it was.
  if (!rc) rc = CM_devsetcommparm(ctx, 19200, CM_flowmode);
  if (rc) CM_dumpbuffer(ctx);
  return rc;
}

}  // namespace

// The AT# families' coder set-ups: decoding (modem to wave) and encoding.
#define VP_CODER_INIT_ENTRIES(P, family)                                                \
  ULERROR P##_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) { \
    return convert_init(ctx, family, true, bits, rate, blocklen);                       \
  }                                                                                     \
  ULERROR P##_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen) { \
    return convert_init(ctx, family, false, bits, rate, blocklen);                      \
  }

// The number selects the case in family_conversion, and the prefix names the pair of functions the
// macro defines.
VP_CODER_INIT_ENTRIES(RVP, 3)
VP_CODER_INIT_ENTRIES(UP, 8)
VP_CODER_INIT_ENTRIES(PP, 9)

ULERROR CVP_sbinit(HULINFO ctx, bool decoding, SHORT bits, WORD* rate, WORD* blocklen) {
  // Family 4's rate is read from VP_devdata, so CVP_devinitdata must have run for the present
  // model first: it stores 8000 or 4800.
  return convert_init(ctx, 4, decoding, bits, rate, blocklen);
}
ULERROR ZVP_sbinit(HULINFO ctx, bool decoding, SHORT bits, WORD* rate, WORD* blocklen) {
  return convert_init(ctx, 5, decoding, bits, rate, blocklen);
}

// The coders' entries: one block of modem samples decoded to wave samples,
// and back. The families that convert through KOVSB95 share them.
#define VP_CODER_ENTRIES(decodename, encodename)                                                \
  ULERROR decodename(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* bytes) { \
    return decode(ctx, modem, count, samples, bytes);                                           \
  }                                                                                             \
  ULERROR encodename(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* bytes) { \
    return encode(ctx, samples, count, modem, bytes);                                           \
  }

// The pairs differ in name only. All of them work on the library of the last init, so an init for
// one family also decides what the others' entries call.
VP_CODER_ENTRIES(CVP_sbdecode, CVP_sbencode)
VP_CODER_ENTRIES(RVP_devmodemtowave, RVP_devwavetomodem)
VP_CODER_ENTRIES(UP_devmodemtowave, UP_devwavetomodem)
VP_CODER_ENTRIES(PP_devmodemtowave, PP_devwavetomodem)

ULERROR RVP_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* flag) {
  // This 7200 also stands in family_conversion and RVP_devinitdata; the three must agree, or a
  // file plays at the wrong pitch.
  return file_format(header, 7200, bits, rate, flag);
}
ULERROR UP_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* flag) {
  return file_format(header, 8000, bits, rate, flag);
}
ULERROR PP_devgetfileformat(HULINFO, const BYTE* header, WORD* bits, DWORD* rate, WORD* flag) {
  return file_format(header, 8000, bits, rate, flag);
}
// The unnamed third argument has no effect here; the bits alone decide the header code.
ULERROR RVP_devsetfileformat(HULINFO, SHORT bits, SHORT, BYTE* header, WORD* flag) {
  return set_format(bits, header, flag);
}
ULERROR PP_devsetfileformat(HULINFO, SHORT bits, SHORT, BYTE* header, WORD* flag) {
  return set_format(bits, header, flag);
}

// On success the modem is left in voice mode and the port at 19200, so a caller that wants another
// state must restore it.
ULERROR RVP_lvprepare(HULINFO ctx) { return prepare(ctx, false); }
ULERROR PP_lvprepare(HULINFO ctx) { return prepare(ctx, true); }
