// Family 6's speaker phone and telephone emulation: the ringing call taken
// on the speaker phone, the line off hook with the training image uploaded
// first (from memory, else DATA\TRAIN.DAT), private mode, and the user's
// own calls: dial, digits, volumes, mute, hook flash, hang-up. The phone
// panel of the views is reached through SVP_panel, which by default goes
// to the views' hook record.
#include "vpsierra.h"
#include "ormmsg.h"
#include "vpcirrus.h"
#include "vpinternal.h"
#include "vpcallhooks.h"

#include "cmmodem.h"
#include "cmport.h"

#include <cstdio>

namespace {

// Drives a modem's speaker phone and the user's own calls by sending AT commands and waiting for
// the replies. Most routines thread one result code through their steps, so the first failure
// skips the later commands and is returned after some cleanup. SVP_devspoffhook is the central
// path: it readies the panel, uploads the training image through SLV_devloadtraining and answers
// with ATA; the speaker phone, off-hook and dial routines go through it. State is shared through
// the SVP_panel record, whose line-in-use flag decides whether digits, volume changes and hook
// flashes reach the modem.
constexpr DWORD kSvpPhonePause = 120;
constexpr WPARAM kSpeakerPhoneCommand = ORM_CMDSPEAKERPHONE;
constexpr int kPanelFocus = 499, kPanelSpeaker = 505, kPanelHangup = 559;
constexpr SHORT kSvpPhoneImageBytes = 256;

// Storage behind the default SVP_panel record. The code below reaches these flags through the
// record's pointers, so a replaced record brings its own flags.
SHORT g_lineinuse = 0;
SHORT g_speakeron = 0;
SHORT g_hold = 0;

// By default the panel is the message views' (VP_panelhooks, filled when
// the views start; before that opening it reports 13998).
ULERROR panel_open(HULINFO ctx) {
  if (!VP_panelhooks.wndspeakerphone) return ULERR_NOTBUILT;
  DWORD main = 0;
  if (ULERROR rc = UL_gethandle(ctx, &main, 101)) return rc;
  HWND shown = 0;
  return VP_panelhooks.wndspeakerphone(ctx, static_cast<HWND>(main), &shown);
}
HWND panel_window() { return VP_panelhooks.panelwindow ? VP_panelhooks.panelwindow() : 0; }
// A missing hook counts as success here, unlike panel_open, so going off hook does not depend on
// the views having started.
ULERROR panel_remotedisable(HULINFO ctx) { return VP_panelhooks.remotedisable ? VP_panelhooks.remotedisable(ctx) : 0; }

void svp_phone_pause(HULINFO ctx, DWORD ms = kSvpPhonePause) { UL_delay(ctx, ms); }

HWND panel() { return SVP_panel.window ? SVP_panel.window() : 0; }

// A panel record may leave a flag pointer null; the write is then skipped, and line_in_use reads a
// null pointer as a free line.
void set_flag(SHORT* flag, SHORT value) {
  if (flag) *flag = value;
}

bool line_in_use() { return SVP_panel.lineinuse && *SVP_panel.lineinuse; }

// Muted again after each dial step while the call is on hold.
ULERROR after_dial(HULINFO ctx) {
  // The hold flag is passed on as the mute argument, so a nonzero hold sends AT#VM=0 again and no
  // hold sends nothing.
  const SHORT hold = SVP_panel.hold ? *SVP_panel.hold : 0;
  return hold ? SVP_devmute(ctx, hold) : 0;
}

ULERROR svp_phone_post_speakerphone(HULINFO ctx) {
  DWORD window = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);
  if (!rc) PostMessage(static_cast<HWND>(window), WM_USER, kSpeakerPhoneCommand, 0);
  return rc;
}

// The panel's hang-up button enabled, the focus on its first control.
void panel_ready() {
  HWND p = panel();
  if (!p) return;
  EnableWindow(GetDlgItem(p, kPanelHangup), TRUE);
  SetFocus(GetDlgItem(p, kPanelFocus));
}

// The volume commands of a speaker-phone call: SPKVOLUME and MICVOLUME in
// percent, to the chip's 0-255 and 0-128.
int speaker_level(SHORT percent) { return percent * 255 / 100; }
// Integer division rounds down: 50 percent gives 64 here and 127 for the speaker. Nothing is
// clamped, so callers must keep to 0-100.
int mic_level(SHORT percent) { return percent * 128 / 100; }

}  // namespace

SVPPANEL SVP_panelnone(void) {
  return SVPPANEL{panel_open, panel_window, panel_remotedisable, &g_lineinuse, &g_speakeron, &g_hold};
}

// Each function pointer in the record is tested before its call, so a replacement may leave some
// of them null.
SVPPANEL SVP_panel = SVP_panelnone();

// Uploads the image and waits for the modem's OK. On failure the modem is reset and brought back
// to voice mode, but the caller still gets the first error.
ULERROR SLV_devloadtraining(HULINFO ctx) {
  VP_devdata.dtmfcount = 0;
  VP_dtmfcurrentpos = 0;
  HANDLE file = 0;
  SHORT length = 0;
  const char* image = SLV_trainimage(&length);
  ULERROR rc = 0;
  if (length == 0) {
    char path[UL_PATHSIZE] = "", name[UL_PATHSIZE + 16];
    UL_getpathname(ctx, path, ULPATH_DATA);
    std::snprintf(name, sizeof name, "%sTRAIN.DAT", path);
    // One byte more than the image, so an oversized file shows itself: a 300-byte file reads as
    // 257 and a 200-byte one as 200, and both are refused.
    char raw[kSvpPhoneImageBytes + 1];
    rc = UL_openreadfile(ctx, name, 1, &file);
    if (!rc) {
      // Exactly the image: a shorter or longer file is not one.
      const LONG got = UL_read(file, raw, kSvpPhoneImageBytes + 1);
      if (got != kSvpPhoneImageBytes) rc = ULERR_READ;
      UL_closefile(ctx, file);
      file = 0;
    }
    if (!rc) {
      SLV_settrainimage(raw, kSvpPhoneImageBytes);
      // Fetched again so that image and length, which were empty until now, describe the image
      // just stored when it is written below.
      image = SLV_trainimage(&length);
      UL_errdebugint(ctx, "train#=", length);
    }
  }
  if (!rc) {
    // Marks the upload as running. Success clears it below; on failure SVP_devspoffhook clears it.
    VP_devdata.localbusy = 2;
    VP_devdata.localstart = GetTickCount();
    UL_errdebugstring(ctx, "sending ", "AT#SPU=2");
    // Sent without waiting for OK, because the OK is matched after the image and its DLE ETX end
    // have gone out.
    rc = CM_sendcommand(ctx, "AT#SPU=2");
  }
  if (!rc) {
    svp_phone_pause(ctx);
    rc = CM_devwrite(ctx, image, length);
  }
  if (!rc) rc = CM_sendbytes(ctx, "\x10\x03", 2);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "OK\r\n", 10, &found);
  // A missing reply leaves rc at 0 and found at 0, so it has to be turned into an error here.
  if (!rc && !found) {
    UL_errdebug(ctx, "cannot get OK");
    rc = SVPERR_NOREPLY;
  }
  if (!rc) {
    CM_devpurge(ctx);
    VP_devdata.localbusy = 0;
    return 0;
  }
  // The results of these recovery steps are ignored on purpose of keeping rc: the port returns to
  // voice speed between leaving and re-entering voice mode.
  UL_errmsg(ctx, "SLV_devloadtraining", rc);
  CM_devreadqueue(ctx);
  CM_dumpbuffer(ctx);
  SLV_sendcancel(ctx);
  SVP_devhardwarereset(ctx);
  CM_sendcommandok(ctx, "AT#VS0");
  svp_phone_pause(ctx);
  vp::port(ctx, VP_devdata.voicespeed, CM_FLOWNONE);
  svp_phone_pause(ctx);
  CM_sendcommandok(ctx, "AT#VS1");
  svp_phone_pause(ctx);
  CM_devpurge(ctx);
  return rc;
}

ULERROR SVP_devspoffhook(HULINFO ctx, SHORT train) {
  UL_errdebugint(ctx, "SVP_devspoffhook  train=", train);
  ULERROR rc = SVP_panel.remotedisable ? SVP_panel.remotedisable(ctx) : 0;
  if (!rc) panel_ready();
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VS1");
  if (!rc) {
    svp_phone_pause(ctx);
    rc = CM_sendcommandok(ctx, "AT#SPM=1");
  }
  if (!rc) {
    svp_phone_pause(ctx);
    rc = CM_sendcommandok(ctx, "AT#SPG=0");
  }
  if (!rc) rc = SLV_devloadtraining(ctx);
  for (const char* c : {"ATL1M1", "AT#SPC=2", "AT#SPF=0"})
    if (!rc) rc = CM_sendcommandok(ctx, c);
  // The answer to ATA is matched as #VCON rather than OK, hence the plain send and the separate
  // match.
  if (!rc) rc = CM_sendcommand(ctx, "ATA");
  SHORT found = 0;
  if (!rc) {
    UL_errdebugstring(ctx, "sent-> ", "ATA");
    rc = CM_match(ctx, "#VCON\r\n", 5, &found);
    if (!rc && !found) rc = SVPERR_VCON;
  }
  if (!rc) rc = CM_sendcommandok(ctx, "AT#VM=1");
  // Both volumes travel in one command: 80 percent speaker and 50 percent microphone give
  // AT#SPV=204#SPG=64.
  if (!rc)
    rc = vp::command(ctx, "AT#SPV=%d#SPG=%d", speaker_level(OM_global.SPKVOLUME), mic_level(OM_global.MICVOLUME));
  if (!rc) {
    CM_devpurge(ctx);
    return 0;
  }
  UL_errmsg(ctx, "SVP_devspoffhook", rc);
  CM_devreadqueue(ctx);
  CM_dumpbuffer(ctx);
  // A failed start must not leave the line marked in use, or later digits and volume changes would
  // be sent to a dead call.
  set_flag(SVP_panel.lineinuse, 0);
  VP_devdata.localbusy = 0;
  if (panel()) {
    svp_phone_post_speakerphone(ctx);
    set_flag(SVP_panel.speakeron, 0);
  }
  return rc;
}

ULERROR SVP_devspeakerphoneon(HULINFO ctx, SHORT on) {
  UL_errdebug(ctx, "in SVP_devspeakerphoneon");
  // Switching off, or a configuration without speaker phone, is a successful no-op;
  // SVP_devtelhangup is what ends a call.
  if (OM_global.SPEAKERPHONE == 0 || on == 0) return 0;
  DWORD window = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);
  if (!rc) {
    HWND p = panel();
    if (!p) {
      rc = SVP_panel.open ? SVP_panel.open(ctx) : ULERR_NOTBUILT;
    } else {
      if (OM_global.DEBUG == 0) ShowWindow(static_cast<HWND>(window), SW_HIDE);
      ShowWindow(p, SW_SHOW);
    }
  }
  // Posted, not sent: the call returns at once and the off-hook sequence starts without waiting
  // for the window to handle the command.
  if (!rc) PostMessage(static_cast<HWND>(window), WM_USER, kSpeakerPhoneCommand, 0);
  if (!rc) rc = SVP_devspoffhook(ctx, 0);
  if (rc) UL_errdebug(ctx, "error in SVP_devspeakerphoneon");
  return rc;
}

// Private mode silences the modem's speaker, then sends the same AT#VM=0 as a mute. Leaving it
// restores the speaker volume before unmuting and turning the speaker on.
ULERROR SVP_devprivateonoff(HULINFO ctx, SHORT on) {
  ULERROR rc = 0;
  if (on) {
    rc = CM_sendcommandok(ctx, "ATM0");
    if (!rc) rc = CM_sendcommandok(ctx, "AT#VM=0");
  } else {
    rc = vp::command(ctx, "AT#SPV=%d", speaker_level(OM_global.SPKVOLUME));
    if (!rc) rc = CM_sendcommandok(ctx, "AT#VM=1");
    if (!rc) rc = CM_sendcommandok(ctx, "ATM2");
  }
  if (rc) UL_errdebug(ctx, "error in SVP_devprivateonoff");
  return rc;
}

ULERROR SVP_devspeakerphonekey(HULINFO ctx) {
  UL_errdebug(ctx, "user hits speakerphone");
  // The result is dropped, so a failed start shows in the trace but not to the caller.
  SVP_devspeakerphoneon(ctx, 1);
  return 0;
}

// ---- telephone emulation --------------------------------------------------

// Off hook on the speaker phone: the line is in use and the speaker on.
ULERROR SVP_devteloffhook(HULINFO ctx) {
  ULERROR rc = SVP_devspoffhook(ctx, 1);
  if (!rc) {
    set_flag(SVP_panel.lineinuse, 1);
    set_flag(SVP_panel.speakeron, 1);
  }
  return rc;
}

ULERROR SVP_devteldialnumber(HULINFO ctx, const char* number) {
  ULERROR rc = VP_checkdialstring(number, CM_MAXCOMMAND - 5);
  if (!rc) {
    // Without a speaker phone the call is dialled directly. With one, a free line is first taken
    // off hook if the panel exists, while a line already in use just gets its panel readied.
    if (OM_global.SPEAKERPHONE == 0) {
      if (OM_global.SPEAKER > 0) rc = CM_sendcommandok(ctx, "ATM2");
    } else if (!line_in_use()) {
      if (HWND p = panel()) {
        rc = svp_phone_post_speakerphone(ctx);
        // BM_SETCHECK changes the button's look without raising a click, so the panel's own click
        // handling is not set off.
        SendMessage(GetDlgItem(p, kPanelSpeaker), BM_SETCHECK, BST_CHECKED, 0);
        SetFocus(GetDlgItem(p, kPanelFocus));
        if (!rc) rc = SVP_devspoffhook(ctx, 0);
        if (!rc) {
          set_flag(SVP_panel.lineinuse, 1);
          set_flag(SVP_panel.speakeron, 1);
        }
      }
    } else {
      panel_ready();
    }
  }
  char text[CM_MAXCOMMAND + 2];
  // Built even when the number was refused; snprintf bounds it to the buffer and rc keeps it from
  // being sent.
  std::snprintf(text, sizeof text, "%s%s", OM_global.TOUCHTONE ? "ATDT" : "ATDP", number);
  if (!rc) rc = CM_sendcommand(ctx, text);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "VCON\r\n", 10, &found);
  if (!rc && found) {
    UL_errdebugstring(ctx, "after DIAL = ", text);
    return after_dial(ctx);
  }
  if (!rc) {
    // Without VCON the dial has failed either way; this second match just picks which error is
    // reported.
    rc = CM_match(ctx, "NO DIALTONE", 5, &found);
    if (!rc) rc = found ? SVPERR_NODIALTONE : SVPERR_DIAL;
    CM_dumpbuffer(ctx);
  }
  UL_errmsg(ctx, "VP_devteldialnumber", rc);
  return rc;
}

ULERROR SVP_devteldialdigit(HULINFO ctx, char digit) {
  if (!line_in_use()) return 0;
  const char digits[2] = {digit, 0};
  ULERROR rc = VP_checkdialstring(digits, 2);
  char text[24];
  // Digit 5 becomes ATS6=0X3DT5 with tone dialling. S6=0 removes the wait for a dial tone, which
  // an open call would not give.
  std::snprintf(text, sizeof text, "%s%c", OM_global.TOUCHTONE ? "ATS6=0X3DT" : "ATS6=0X3DP", digit);
  if (!rc) rc = CM_sendcommand(ctx, text);
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "VCON\r\n", 3, &found);
  if (!rc && found) {
    // With VP_dtmfsecret set, the trace shows a star in place of the command, keeping the digit
    // out of it.
    UL_errdebugstring(ctx, "after DIAL = ", VP_dtmfsecret ? "*" : text);
    return after_dial(ctx);
  }
  if (!rc) rc = VPERR_TELNOREPLY;
  UL_errmsg(ctx, "VP_devdialdigit", rc);
  return rc;
}

// On hook: the speaker phone off, the line released, out of voice mode; the
// line is no longer in use.
ULERROR SVP_devtelhangup(HULINFO ctx) {
  // Receives each test command's reply, but is just traced for AT#VS0; the sequence stops on rc
  // alone.
  SHORT ok = 0;
  ULERROR rc = CM_sendcommandok(ctx, "ATM0");
  if (!rc) rc = CM_testcommand(ctx, "AT#VH=0", &ok);
  if (!rc) rc = CM_testcommand(ctx, "AT#SPM=0", &ok);
  if (!rc) {
    svp_phone_pause(ctx);
    rc = CM_testcommand(ctx, "AT#VS0", &ok);
  }
  if (!rc) {
    UL_errdebugint(ctx, "VS0 reply=", ok);
    svp_phone_pause(ctx);
    CM_devpurge(ctx);
    rc = SVP_enterdatamode(ctx);
  }
  // Cleared even after an error, so a failed hang-up does not block the next dial from going off
  // hook.
  set_flag(SVP_panel.lineinuse, 0);
  set_flag(SVP_panel.speakeron, 0);
  if (rc) UL_errdebug(ctx, "Error in SVP_devtelhangup");
  return rc;
}

ULERROR SVP_devsetvolume(HULINFO ctx, SHORT level, SHORT which) {
  if (!line_in_use()) return 0;
  // A nonzero which selects the microphone, zero the speaker; level is a percentage.
  return which ? vp::command(ctx, "AT#SPG=%d", mic_level(level)) : vp::command(ctx, "AT#SPV=%d", speaker_level(level));
}

ULERROR SVP_devmute(HULINFO ctx, SHORT mute) { return CM_sendcommandok(ctx, mute ? "AT#VM=0" : "AT#VM=1"); }

ULERROR SVP_devhookflash(HULINFO ctx) {
  if (!line_in_use()) return 0;
  ULERROR rc = CM_sendlongcommand(ctx, "ATX3", 5);
  // In the dial string, ! is the hook flash and ; returns the modem to command state with the call
  // still up.
  if (!rc) rc = CM_sendlongcommand(ctx, "ATDT!;", 5);
  if (rc) UL_errmsg(ctx, "SVP_devhookflash", rc);
  return rc;
}

ULERROR SVP_devcheckoffhook(HULINFO ctx, WORD* state) {
  *state = 1;
  CM_devreadqueue(ctx);
  SHORT found = 0;
  // Given no waiting time, so the queue is read first to bring in what has arrived. If the match
  // fails, state stays 1.
  ULERROR rc = CM_match(ctx, "#VTO", 0, &found);
  if (rc) {
    UL_errdebug(ctx, "error in SVP_devcheckoffhook");
    return rc;
  }
  if (found) {
    UL_errdebug(ctx, "got VT0");
    *state = 2;
  }
  return 0;
}

ULERROR SVP_devtelreserved(HULINFO ctx) { return CVP_devtelreserved(ctx); }
