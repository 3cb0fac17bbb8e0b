// The routines every voice family has for the operations of its start-up
// and mode switches, its line and its telephone: one per dispatched
// operation (vpdispatch.h), named P_dev<operation> with the family's prefix
// P and taking the generic operation's arguments. They are declared here
// once for all nine prefixes; a family's header adds only its other
// routines, and says what its own of these do where they differ.
#pragma once

#include "kovul.h"

#define VP_FAMILY_ENTRIES(P) \
  /* start-up and mode switches */                                                                      \
  ULERROR P##_devhardwarereset(HULINFO ctx);                                                            \
  ULERROR P##_devinitvoice(HULINFO ctx);                                                                \
  ULERROR P##_devresetvoice(HULINFO ctx);                                                               \
  ULERROR P##_devresetvoiceafterfail(HULINFO ctx);                                                      \
  ULERROR P##_devstartagain(HULINFO ctx);                                                               \
  ULERROR P##_devsetdatamode(HULINFO ctx);                                                              \
  ULERROR P##_devsetsendfax(HULINFO ctx);                                                               \
  ULERROR P##_devsetbeforesendfax(HULINFO ctx);                                                         \
  ULERROR P##_devsetrecvfax(HULINFO ctx);                                                               \
  ULERROR P##_devonhook(HULINFO ctx);                                                                   \
  ULERROR P##_devresetfax(HULINFO ctx);                                                                 \
  /* the line: voice path, beep, pick-up, caller ID, ring, file length and form */                      \
  ULERROR P##_devswitch(HULINFO ctx, SHORT device);                                                     \
  ULERROR P##_devbeep(HULINFO ctx);                                                                     \
  ULERROR P##_devcheckpickup(HULINFO ctx, SHORT reset, WORD* state);                                    \
  ULERROR P##_devenabledring(HULINFO ctx, SHORT on);                                                    \
  ULERROR P##_devenablecallerid(HULINFO ctx, SHORT on);                                                 \
  ULERROR P##_devcheckcallerid(HULINFO ctx, WORD* available);                                           \
  ULERROR P##_devcheckdring(HULINFO ctx, WORD* available);                                              \
  ULERROR P##_devfileduration(HULINFO ctx, const char* file, LONG* seconds);                            \
  ULERROR P##_devgetfileformat(HULINFO ctx, const BYTE* header, WORD* bits, DWORD* rate, WORD* known);  \
  ULERROR P##_devrecordaswave(HULINFO ctx, WORD* yes);                                                  \
  /* the telephone */                                                                                   \
  ULERROR P##_devcheckoffhook(HULINFO ctx, WORD* state);                                                \
  ULERROR P##_devhookflash(HULINFO ctx);                                                                \
  ULERROR P##_devmute(HULINFO ctx, SHORT on);                                                           \
  ULERROR P##_devsetvolume(HULINFO ctx, SHORT level, SHORT which);                                      \
  ULERROR P##_devtelreserved(HULINFO ctx);                                                              \
  ULERROR P##_devteloffhook(HULINFO ctx);                                                               \
  ULERROR P##_devteldialnumber(HULINFO ctx, const char* number);                                        \
  ULERROR P##_devteldialdigit(HULINFO ctx, char digit);                                                 \
  ULERROR P##_devtelhangup(HULINFO ctx);

VP_FAMILY_ENTRIES(RVP)  // family 3
VP_FAMILY_ENTRIES(UP)   // family 8
VP_FAMILY_ENTRIES(PP)   // family 9
VP_FAMILY_ENTRIES(CVP)  // family 4 (Cirrus)
VP_FAMILY_ENTRIES(ZVP)  // family 5 (Zyxel)
VP_FAMILY_ENTRIES(SVP)  // family 6 (Sierra)
VP_FAMILY_ENTRIES(AVP)  // family 7 (IS-101)
VP_FAMILY_ENTRIES(XP)   // family 10 (IS-101)
VP_FAMILY_ENTRIES(XA)   // family 11 (IS-101)

// The voice routines of the chip families with their own prefix (Cirrus,
// Zyxel, Sierra): the line timer, playing with touch-tones (*report: the keys
// so far, or 65535 once the input is complete), the cancel of a running
// play, dialling, transfer and tones, recording (with the status window's
// cancel), sample conversion and local voice (1 handset, 2 speaker,
// 3 microphone). A family's header adds what only it has.
#define VP_CHIP_ENTRIES(P)                                                                                   \
  ULERROR P##_devtimer(HULINFO ctx);                                                                         \
  ULERROR P##_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits,        \
                           char* digits);                                                                    \
  ULERROR P##_devspeakfiles(HULINFO ctx, const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait,       \
                            SHORT maxdigits, SHORT timeout, char* digits);                                   \
  ULERROR P##_devgettouchtone(HULINFO ctx, SHORT* report);                                                   \
  ULERROR P##_devwaitfortouchtone(HULINFO ctx, SHORT wait, SHORT seconds);                                   \
  ULERROR P##_sendplaycancel(HULINFO ctx);                                                                   \
  ULERROR P##_devcallpbx(HULINFO ctx, const char* number, SHORT seconds, WORD* status);                      \
  ULERROR P##_devdial(HULINFO ctx, SHORT tone, const char* number);                                          \
  ULERROR P##_devbeepdtmf(HULINFO ctx, const char* digits);                                                  \
  ULERROR P##_devsetsilencedetect(HULINFO ctx, SHORT on);                                                    \
  ULERROR P##_devrecordfile(HULINFO ctx, const char* file, char* key);                                       \
  ULERROR P##_checkrecordcancel(HULINFO ctx);                                                                \
  ULERROR P##_devmodemtowaveinit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen);                       \
  ULERROR P##_devmodemtowave(HULINFO ctx, const BYTE* modem, SHORT count, BYTE* samples, WORD* samplebytes); \
  ULERROR P##_devwavetomodeminit(HULINFO ctx, SHORT bits, WORD* rate, WORD* blocklen);                       \
  ULERROR P##_devwavetomodem(HULINFO ctx, const BYTE* samples, SHORT count, BYTE* modem, WORD* modembytes);  \
  ULERROR P##_devlocalspeakfile(HULINFO ctx, const char* file, SHORT option, WORD* command);                 \
  ULERROR P##_devlocalrecfile(HULINFO ctx, const char* file, WORD* command);                                 \
  ULERROR P##_devlocalbeep(HULINFO ctx);                                                                     \
  ULERROR P##_devlocalswitch(HULINFO ctx, SHORT position);                                                   \
  ULERROR P##_devlocalswitchhandset(HULINFO ctx);                                                            \
  ULERROR P##_devlocalresetvoice(HULINFO ctx);
