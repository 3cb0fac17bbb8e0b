// The device type from the modem model, the device data block with the
// values each family writes into it, and the modem checks of start-up.
#include "vpdevice.h"

#include <cstdio>
#include <cstring>

#include "cmatcmd.h"
#include "cmport.h"
#include "cmhooks.h"
#include "omglobal.h"

// The default AT# family until the communication start-up maps the model.
DEVTYPE VP_devtype = 3;
VPVOICEPARM VP_voiceparm = {-1, -1, "", ""};
// The settings record; the shell loads and saves it.
OMGLOBAL OM_global = {};
// Filled during static initialisation, so the block holds usable defaults before any family's data
// initialisation has run.
DEVDATA VP_devdata = [] {
  DEVDATA d;
  VP_devdataloadimage(&d);
  return d;
}();

void VP_devdataloadimage(DEVDATA* data) {
  *data = DEVDATA{};
  data->dtmfmax = 4;
  data->samplerate = 7200;
  data->cmdspeed = 19200;
  // The header has zeros inside it, so it is copied by length and not as a string: five bytes of
  // magic, 2 at offset 5 and the bits code 1 at offset 10.
  std::memcpy(data->voicehdr, "ROCK \x02\0\0\0\0\x01\0\0\0\0\0", VP_HEADERLEN);
  data->defbits = 2;
  data->nbits = 4;
  data->bitschoice[0] = 2;
  data->bitschoice[1] = 4;
  data->bitschoice[2] = 8;
  data->bitschoice[3] = 16;
  data->voicespeed = 19200;
  data->localbps = 2;
}

namespace {

// What one family's data initialisation writes. localbps 0 leaves the
// field as it was.
struct FamilyData {
  const char* cidtag;
  DWORD samplerate;
  DWORD cmdspeed;
  DWORD voicespeed;
  SHORT defbits;
  SHORT choices[4];
  SHORT nchoices;
  const char* magic;  // five bytes
  SHORT bitscode;     // 0: defbits
  SHORT localbps;     // 0: unchanged, -1: defbits
  // When true, localstart keeps its value across the initialisation; families 4 and 5 ask for
  // this.
  bool keepLocalStart;
};

// Besides the family's constants this clears running state: collected digits, the current name,
// and the local device with its busy mark. A call in the middle of an operation would lose them.
// Fields not written here keep their former values.
void apply(const FamilyData& f) {
  DEVDATA& d = VP_devdata;
  d.dtmfmax = 4;
  d.dtmfcount = 0;
  std::memset(d.dtmfbuf, 0, sizeof d.dtmfbuf);
  d.tttimeout = 0;
  std::memset(d.curname, 0, sizeof d.curname);
  d.dtmfend = 0;
  d.localbusy = 0;
  d.localdevice = 0;
  if (!f.keepLocalStart) d.localstart = 0;
  std::memset(d.cidtag, 0, sizeof d.cidtag);
  // The field was zeroed just before and one byte is held back, so the tag is terminated even if
  // it had to be cut.
  std::strncpy(d.cidtag, f.cidtag, sizeof d.cidtag - 1);
  d.samplerate = f.samplerate;
  d.cmdspeed = f.cmdspeed;
  d.voicespeed = f.voicespeed;
  d.defbits = f.defbits;
  d.nbits = f.nchoices;
  // Unused places are zeroed so that no choice of an earlier family stays behind: {2, 4} followed
  // by {8} leaves 8, 0, 0, 0.
  for (int i = 0; i < 4; ++i) d.bitschoice[i] = i < f.nchoices ? f.choices[i] : 0;
  std::memset(d.voicehdr, 0, sizeof d.voicehdr);
  std::memcpy(d.voicehdr, f.magic, 5);
  d.voicehdr[5] = 2;
  // Family 4 gives no code of its own, so its header follows defbits, 4 or 8; family 5 has a fixed
  // 1 although its defbits is 2.
  d.voicehdr[10] = static_cast<BYTE>(f.bitscode ? f.bitscode : f.defbits);
  if (f.localbps > 0) d.localbps = f.localbps;
  if (f.localbps < 0) d.localbps = f.defbits;
}

}  // namespace

ULERROR FAX_devinitdata(HULINFO) {
  apply({"NMBR=", 7200, 19200, 38400, 4, {2, 4}, 2, "ROCK ", 1, 0, false});
  return 0;
}

ULERROR RVP_devinitdata(HULINFO) {
  // With sound support the AT# family records 8-bit samples at 115200.
  const bool wave = OM_global.WAVESUPPORT != 0;
  // At 7200 samples a second, 8 bits make 7200 bytes, more than the 3840 a 38400 port carries at
  // ten bits to the byte; 4 bits make 3600 and fit.
  apply({"NMBR =", 7200, 19200, wave ? 115200u : 38400u, static_cast<SHORT>(wave ? 8 : 4),
         {static_cast<SHORT>(wave ? 8 : 4)}, 1, "ROCK ", 1, 0, false});
  return 0;
}

ULERROR CVP_devinitdata(HULINFO) {
  const bool model12 = OM_global.VENDOR == VPMODEL_CIRRUS8K;
  const SHORT bits = model12 ? 4 : 8;
  // Both the header code (0) and localbps (-1) follow defbits here, so they change with the model
  // without further cases.
  apply({"NMBR:", model12 ? 8000u : 4800u, 19200, 57600, bits, {bits}, 1, "CIRRU", 0, -1, true});
  return 0;
}

ULERROR ZVP_devinitdata(HULINFO) {
  apply({"NUMBER:", 9600, 19200, 57600, 2, {2, 4}, 2, "ZyXEL", 1, 2, true});
  return 0;
}

ULERROR SVP_devinitdata(HULINFO) {
  apply({"CID=", 8000, 19200, 115200, 8, {8}, 1, "SIERR", 1, 8, false});
  return 0;
}

ULERROR AVP_devinitdata(HULINFO) {
  apply({"NMBR=", 8000, 19200, 115200, 8, {8}, 1, "AT&T ", 1, 8, false});
  return 0;
}

ULERROR UP_devinitdata(HULINFO) {
  // BITSPERSAMPLE is read only at this moment; after a change of the setting the command speed
  // stays as it was until this runs again.
  const DWORD cmd = OM_global.BITSPERSAMPLE == 4 ? 38400u : 19200u;
  apply({"NMBR =", 8000, cmd, 19200, 2, {2}, 1, "ROCK ", 1, 0, false});
  return 0;
}

ULERROR PP_devinitdata(HULINFO) {
  apply({"NMBR =", 8000, 19200, 38400, 4, {4}, 1, "ROCK ", 4, 0, false});
  return 0;
}

ULERROR XP_devinitdata(HULINFO) {
  apply({"NMBR=", 8000, 38400, 115200, 8, {8}, 1, "ROCK ", 8, 8, false});
  return 0;
}

ULERROR XA_devinitdata(HULINFO) {
  apply({"NMBR=", 8000, 115200, 115200, 16, {16}, 1, "ROCK ", 16, 8, false});
  return 0;
}

// A model not listed counts as family 3 with voice; only the data and fax model clears the voice
// flag. The result is 0 in every case, which is why map_model does not look at it.
ULERROR OM_whichmodem(HULINFO, WORD* type, WORD* voice) {
  *voice = 1;
  switch (OM_global.VENDOR) {
    case VPMODEL_PCTEL: *type = 9; break;
    case VPMODEL_CIRRUS:
    case VPMODEL_CIRRUS8K: *type = 4; break;
    case VPMODEL_IS101: *type = 10; break;
    case VPMODEL_SOUNDCARD: *type = 11; break;
    case VPMODEL_SIERRA:
    case VPMODEL_SIERRA22:
    case VPMODEL_SIERRA23: *type = 6; break;
    case VPMODEL_TI: *type = 8; break;
    case VPMODEL_ATT: *type = 7; break;
    case VPMODEL_ZYXEL:
    case VPMODEL_ZYXEL52: *type = 5; break;
    case VPMODEL_DATAFAX:
      *type = 2;
      *voice = 0;
      break;
    default: *type = 3; break;
  }
  return 0;
}

namespace {

// "ATV1" answered within 2 s at the given speed, without flow control.
ULERROR atv1_at(HULINFO ctx, LONG speed, const char* label, bool* answered) {
  *answered = false;
  ULERROR rc = CM_devsetcommparm(ctx, speed, CM_FLOWNONE);
  if (rc) return rc;
  rc = CM_sendlongcommand(ctx, "ATV1", 2);
  UL_errdebug(ctx, label);
  if (rc == 0) *answered = true;
  // A modem that stays silent is the case being handled, not a failure.
  return rc == 0 || rc == CMERR_NORESPONSE ? 0 : rc;
}

}  // namespace

// The first try is at 19200. Then up to three rounds send the wake bytes at 19200, 38400 and 57600
// in turn, each followed by ATV1 at 2400. On success the port stays at the speed that answered,
// without flow control, so the caller must set the speed it needs.
ULERROR VP_checkmodem(HULINFO ctx) {
  ULERROR rc = VP_devhardwarereset(ctx);
  if (rc) return rc;
  bool answered = false;
  rc = atv1_at(ctx, 19200, "ATV1-checkm 1", &answered);
  if (rc || answered) return rc;
  if ((rc = CM_abortpoll(ctx, 0)) != 0) return rc;
  // A voice mode left running ignores AT until it sees the end of its
  // stream at its own speed: DLE ETX twice at each speed it may run at.
  static const LONG next_speed[3] = {38400, 57600, 0};
  static const char wake[4] = {0x10, 0x03, 0x10, 0x03};
  for (int attempt = 0; attempt < 3; ++attempt) {
    if ((rc = CM_sendbytes(ctx, wake, 4)) != 0) return rc;
    if ((rc = CM_abortpoll(ctx, 0)) != 0) return rc;
    // The four bytes need about 2 ms at 19200; a change of speed while they were still leaving the
    // port would garble them.
    CM_sleep(ctx, 100);
    if ((rc = CM_abortpoll(ctx, 0)) != 0) return rc;
    rc = atv1_at(ctx, 2400, "ATV1-checkm 2", &answered);
    if (rc || answered) return rc;
    // The 0 marks the last round, after which there is no further speed to set.
    if (next_speed[attempt] && (rc = CM_devsetcommparm(ctx, next_speed[attempt], CM_FLOWNONE)) != 0) return rc;
    if ((rc = CM_abortpoll(ctx, 0)) != 0) return rc;
  }
  UL_errmsg(ctx, "VP_checkmodem", CMERR_NORESPONSE);
  return CMERR_NORESPONSE;
}

namespace {

void map_model(HULINFO ctx) {
  WORD type = 0, voice = 0;
  UL_errdebugint(ctx, "vendor=", OM_global.VENDOR);
  OM_whichmodem(ctx, &type, &voice);
  VP_devtype = static_cast<DEVTYPE>(type);
  OM_global.voiceflag = static_cast<SHORT>(voice);
  UL_errdebugint(ctx, "after OM_whichmodem=", VP_devtype);
}

}  // namespace

ULERROR VP_devstartup(HULINFO ctx) {
  map_model(ctx);
  ULERROR rc = VP_checkmodem(ctx);
  if (rc) return rc;
  // Mapped a second time so that the type and voice flag match what VENDOR holds once the check is
  // over. If the check fails, the first mapping stays in force.
  map_model(ctx);
  return 0;
}

// The order of the probes decides: a modem that accepts several commands gets the type of the
// first. If it accepts none, voice is 0 and the type is 2 when it knows AT+FCLASS=?, else 1.
ULERROR VP_detectvoice(HULINFO ctx, WORD* type, WORD* voice, char* name) {
  *voice = 1;
  static const struct {
    const char* command;
    WORD type;
  } probes[] = {{"AT#CLS=8", 3}, {"AT#VCL=1", 4}, {"AT#VS4", 6}, {"AT+FCLASS=8", 5}};
  WORD found = 0;
  for (const auto& p : probes) {
    SHORT ok = 0;
    ULERROR rc = CM_testcommand(ctx, p.command, &ok);
    if (rc) return rc;
    if (ok) {
      found = p.type;
      break;
    }
  }
  if (found == 0) {
    *voice = 0;
    SHORT ok = 0;
    ULERROR rc = CM_testcommand(ctx, "AT+FCLASS=?", &ok);
    if (rc) return rc;
    found = ok ? 2 : 1;
  }
  // The name's message number follows the type, so type 5 loads VP_NAMEFIRST + 5. The type is
  // handed out only once the name is loaded; on an error the voice flag may already be set while
  // the type is untouched.
  ULERROR rc = UL_loadmessage(ctx, name, "KOVLANG", VP_NAMEFIRST + found);
  if (rc) return rc;
  *type = found;
  return 0;
}

// A failed AT is sent once more, and a second failure of whatever kind is reported as no response.
// Only types 3, 4 and 5 have a probe; type 6, for example, ends with ULERR_OPTION even though the
// modem answered.
ULERROR VP_checkvoice(HULINFO ctx, SHORT type) {
  ULERROR rc = CM_sendlongcommand(ctx, "AT", 2);
  if (rc) rc = CM_sendlongcommand(ctx, "AT", 2);
  if (rc) return CMERR_NORESPONSE;
  const char* probe = type == 3 ? "AT#CLS=8" : type == 4 ? "AT#VCL=1" : type == 5 ? "AT+FCLASS=8" : nullptr;
  if (!probe) {
    UL_errdebugint(ctx, "modem ofr = ", type);
    return ULERR_OPTION;
  }
  SHORT ok = 0;
  rc = CM_testcommand(ctx, probe, &ok);
  if (rc) return rc;
  return ok ? 0 : VPERR_WRONGMODEM;
}
