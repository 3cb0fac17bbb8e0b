// What the shell reaches of the PC's voice-file media: the sound-card check
// at start, the commands Play File, Record File, Import and Export WAV and
// the amplification test (990), the WAVE twins of new messages, and the
// file questions.
#include "lvmedia.h"
#include "lvviews.h"

#include "omviews.h"
#include "vpcallhooks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Connects the shell and the phone panel to the media code through function pointers, so that they
// can call it without naming its functions. LV_registerhooks fills the two tables, and the entries
// can be used only after it has run. The amplification command is the one piece of work done here:
// it asks for a numerator and a denominator, then has 1.wav resampled into 2.wav.
ULERROR LV_amplifycommand(HULINFO ctx) {
  char base[UL_PATHSIZE] = {};
  if (ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE)) return rc;
  const std::string src = std::string(base) + "SCRIPT1\\1.wav";
  const std::string dst = std::string(base) + "SCRIPT1\\2.wav";
  // The factor is num over den; these values stand for 2/1.
  char num[UL_PATHSIZE] = "2", den[UL_PATHSIZE] = "1";
  SHORT cancelled = 0;
  if (ULERROR rc = UL_ask(ctx, "num amp factor", num, &cancelled)) return rc;
  // A cancel returns 0, so it does not count as an error, and 2.wav is left untouched.
  if (cancelled) return 0;
  if (ULERROR rc = UL_ask(ctx, "den amp factor", den, &cancelled)) return rc;
  if (cancelled) return 0;
  // Both rates are equal, leaving the factor as the only change asked for.
  return LV_resamplewave(ctx, src.c_str(), dst.c_str(), 11025, 11025, static_cast<SHORT>(std::atoi(num)),
                         static_cast<SHORT>(std::atoi(den)));
}

void LV_registerhooks() {
  OM_viewhooks.checkwavesupport = LV_checkwavesupport;
  OM_viewhooks.amplify = LV_amplifycommand;
  OM_viewhooks.playfile = LV_wndplayfile;
  OM_viewhooks.recordfile = LV_recordvoicefile;
  OM_viewhooks.importwave = LV_importwave;
  OM_viewhooks.exportwave = LV_exportwave;
  OM_viewhooks.convertwave = LV_convertwave;
  OM_viewhooks.openvoicefile = LV_openvoicefile;
  OM_viewhooks.openfile = LV_openfile;
  OM_viewhooks.viewvoice = LV_wndviewvoice;
  OM_viewhooks.viewfax = LV_wndviewfax;
  OM_viewhooks.viewdata = LV_wndviewdata;
  OM_viewhooks.wndcancel = LV_wndcancel;
  OM_viewhooks.freeviewbuffers = LV_freeviewbuffers;
  OM_viewhooks.setlogonmailbox = LV_setlogonmailbox;
  OM_viewhooks.wndmailbox = LV_wndmailbox;
  OM_viewhooks.viewlog = LB_wndviewlog;
  OM_viewhooks.remotedisable = LV_remotedisable;
  OM_viewhooks.bbssend = LV_wndbbssend;
  OM_viewhooks.speakerphone = LV_wndspeakerphone;
  OM_viewhooks.spexit = LV_spexit;
  OM_viewhooks.memo = LB_wndmemo;
  // LV_wndspeakerphone and LV_remotedisable stand in both tables, so a change to their parameters
  // must suit both hook types.
  VP_panelhooks.wndspeakerphone = LV_wndspeakerphone;
  VP_panelhooks.panelwindow = LV_sppanel;
  VP_panelhooks.remotedisable = LV_remotedisable;
  OM_viewhooks.readtextfile = LV_readtextfile;
  OM_viewhooks.openimagefile = LV_openimagefile;
}
