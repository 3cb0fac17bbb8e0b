// Family 6's speaker-phone training: the modem dials a number the user chose
// and trains its echo canceller on the line; its 256-byte image is then read
// back (DLE doubled, DLE ETX at the end) and kept in DATA\TRAIN.DAT and in
// memory, ready to be uploaded before each speaker-phone call.
#include <cstdio>
#include <cstring>

#include "cmport.h"
#include "vpinternal.h"
#include "vpsierra.h"

namespace {

constexpr DWORD kSierratrainPause = 120;
constexpr SHORT kImageBytes = 256;
constexpr char kDle = 0x10, kEtx = 0x03;

// The image as the next upload sends it: DLE doubled (at most 512 bytes).
char g_image[2 * kImageBytes];
SHORT g_imagelength = 0;

void sierratrain_pause(HULINFO ctx, DWORD ms = kSierratrainPause) { UL_delay(ctx, ms); }

// DATA\<name> of the installation.
void data_file(HULINFO ctx, const char* name, char* out, size_t size) {
  char path[260] = "";
  UL_getpathname(ctx, path, ULPATH_DATA);
  std::snprintf(out, size, "%s%s", path, name);
}

// The next byte of the modem's reply: from the receive buffer while it has
// some, else from the port (8125 after 10 s without a byte).
ULERROR next_byte(HULINFO ctx, char* b) {
  if (CM_readpos < CM_where) {
    *b = CM_buffer[CM_readpos++];
    return 0;
  }
  return CM_devreadbyte(ctx, b);
}

// Reads the image until DLE ETX into image (kImageBytes); *stored the bytes kept.
// Models 21 and 23 put bytes in front of the image, which starts with a zero.
ULERROR read_image(HULINFO ctx, char* image, SHORT* stored) {
  SHORT received = 0;
  *stored = 0;
  for (;;) {
    char b = 0;
    ULERROR rc = next_byte(ctx, &b);
    if (rc) return rc;
    ++received;
    if (b == kDle) {
      char c = 0;
      rc = next_byte(ctx, &c);
      if (rc) return rc;
      if (OM_global.DEBUG && c != kDle && c != 'L') {
        const char text[2] = {c, 0};
        UL_errdebugstring(ctx, "DLE = ", c == kEtx ? "ETX" : text);
      }
      if (c == kEtx) break;
      if (c != kDle) continue;
      b = kDle;
    } else if (*stored == 0 && b != 0 && OM_global.VENDOR != VPMODEL_SIERRA22) {
      continue;
    }
    if (*stored >= kImageBytes) {
      UL_errdebug(ctx, "train data too long");
      return SVPERR_NOREPLY;
    }
    image[(*stored)++] = b;
  }
  UL_errdebugint(ctx, "bytes rcd   = ", received);
  UL_errdebugint(ctx, "bytes saved = ", *stored);
  if (*stored != kImageBytes) {
    UL_errdebug(ctx, "train data != 256");
    return SVPERR_NOREPLY;
  }
  return 0;
}

// Back to voice and speaker-phone mode after a download (results not looked at).
void back_to_speakerphone(HULINFO ctx) {
  CM_sendcommandok(ctx, "AT#VS0");
  sierratrain_pause(ctx);
  vp::port(ctx, VP_devdata.voicespeed, CM_flowmode);
  sierratrain_pause(ctx);
  CM_sendcommandok(ctx, "AT#VS1");
  sierratrain_pause(ctx);
  CM_sendcommandok(ctx, "AT#SPM=1");
  sierratrain_pause(ctx);
}

// The downloaded image into NEWTRAIN.DAT, then (DTR raised by the caller) the
// steps that follow a complete download.
ULERROR download(HULINFO ctx, HANDLE newfile, char* image) {
  CM_readpos = 0;
  ULERROR rc = CM_sendcommand(ctx, "AT#SPD=2");
  if (rc) return rc;
  UL_errdebugstring(ctx, "sending ", "AT#SPD=2");
  sierratrain_pause(ctx, 5000);
  CM_devreadqueue(ctx);
  CM_dumpbuffer(ctx);
  SHORT stored = 0;
  rc = read_image(ctx, image, &stored);
  if (!rc) rc = UL_writedata(ctx, newfile, image, kImageBytes);
  if (rc) return rc;
  SHORT found = 0;
  rc = CM_match(ctx, "OK\r\n", 5, &found);
  if (!rc && !found) rc = SVPERR_NOREPLY;
  return rc;
}

}  // namespace

const char* SLV_trainimage(SHORT* length) {
  *length = g_imagelength;
  return g_image;
}

ULERROR SVP_devsptrain(HULINFO ctx, const char* dial, SHORT* trained) {
  UL_errdebug(ctx, "SVP_devsptrain->");
  *trained = 1;
  DWORD window = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);
  if (!rc) rc = CM_sendcommandok(ctx, "AT#SPM=1");
  if (!rc) {
    sierratrain_pause(ctx);
    rc = CM_sendcommandok(ctx, "AT#SPU=5");
  }
  if (!rc) {
    sierratrain_pause(ctx, 200);
    char command[80];
    std::snprintf(command, sizeof command, "AT#SPT=2,%c%s1", OM_global.TOUCHTONE ? 'T' : 'P', dial);
    rc = CM_sendcommand(ctx, command);
  }
  SHORT found = 0;
  if (!rc) rc = CM_match(ctx, "NO DIALTONE", 10, &found);
  if (!rc && found) {
    *trained = 0;
    return 0;
  }
  if (!rc) rc = CM_match(ctx, "OK", 10, &found);
  if (!rc && !found) rc = SVPERR_TRAIN;
  if (rc) {
    CM_dumpbuffer(ctx);
    return rc;
  }
  UL_errdebug(ctx, "before delay 120");
  sierratrain_pause(ctx);
  UL_errdebug(ctx, "after delay 120");
  return 0;
}

ULERROR SLV_devsavetraining(HULINFO ctx) {
  UL_errdebug(ctx, "In SLV_devsavetraining");
  char newname[300], trainname[300];
  data_file(ctx, "NEWTRAIN.DAT", newname, sizeof newname);
  data_file(ctx, "TRAIN.DAT", trainname, sizeof trainname);
  char image[kImageBytes];
  HANDLE newfile = 0;
  ULERROR rc = UL_createfile(ctx, newname, 1, &newfile);
  if (!rc) {
    rc = download(ctx, newfile, image);
    UL_closefile(ctx, newfile);
  }
  if (rc) {
    UL_errmsg(ctx, "SLV_devsavetraining", rc);
    CM_dumpbuffer(ctx);
    CM_devswitchdtr(ctx, 1);
    CM_devswitchdtr(ctx, 0);
    back_to_speakerphone(ctx);
    CM_devpurge(ctx);
    return rc;
  }
  back_to_speakerphone(ctx);
  CM_devswitchdtr(ctx, 0);
  // The new image replaces the old one in one step: a failed move keeps the old.
  rc = UL_rename(newname, trainname);
  if (rc) {
    UL_errmsg(ctx, "SLV_devsavetraining", rc);
    CM_devpurge(ctx);
    return rc;
  }
  CM_stuffdle(ctx, image, g_image, kImageBytes, &g_imagelength);
  CM_devpurge(ctx);
  return 0;
}

ULERROR SLV_maketrainfile(HULINFO ctx, const char* dial) {
  UL_errdebugstring(ctx, "*** SVP_maketrainfile ->", dial);
  // The user's dial string goes into an AT command: dial characters only.
  const size_t length = std::strlen(dial);
  if (length == 0 || length > 20 || std::strspn(dial, "0123456789*#,Ww!@") != length) return ULERR_OPTION;
  VP_timer.VP_disable = 1;
  const SHORT noabort = CM_status.CM_noabortcheck;
  CM_status.CM_noabortcheck = 1;  // a training cannot be cancelled once it runs
  const DWORD start = GetTickCount();
  DWORD window = 0;
  SHORT trained = 0;
  ULERROR rc = UL_gethandle(ctx, &window, 101);
  if (!rc) {
    // The image is binary: XON and XOFF bytes in it must not be taken as
    // flow control, so software flow control gives way to RTS/CTS here.
    vp::port(ctx, 19200, CM_flowmode == CM_FLOWXONXOFF ? CM_FLOWRTSCTS : CM_flowmode);
    sierratrain_pause(ctx);
    rc = CM_sendcommandok(ctx, "AT#VS4");
  }
  if (!rc) {
    sierratrain_pause(ctx);
    rc = SVP_devsptrain(ctx, dial, &trained);
  }
  if (!rc && trained) {
    CM_sendcommandok(ctx, "AT#SPT?");
    CM_dumpbuffer(ctx);
    rc = SLV_devsavetraining(ctx);
  }
  if (!rc) rc = SVP_devresetvoice(ctx);
  if (rc) {
    UL_errmsg(ctx, "SLV_maketrainfile", rc);
    SVP_devresetvoiceafterfail(ctx);
  } else {
    vp::trace_since(ctx, "*** SLV_maketrainfile end=", start);
  }
  VP_timer.VP_disable = 0;
  CM_status.CM_noabortcheck = noabort;
  if (rc) return rc;
  return trained ? 0 : 1;
}

void SLV_settrainimage(const char* raw, SHORT count) {
  g_imagelength = 0;
  if (raw && count > 0 && count <= kImageBytes) CM_stuffdle(0, raw, g_image, count, &g_imagelength);
}
