// The voice script of an answered call: the script shapes, the script
// question, the single-message and single-block scripts, the main menu with
// its key rules, and the country rule for greeting and menu prompts.
#include "vpscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kovvq.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "vpdevice.h"
#include "vpdispatch.h"
#include "vpmail.h"
#include "vpvoicefile.h"

namespace {

// Takes an answered call through the script chosen by OM_global.SCRIPTFUNCTION. VP_runscript first
// lets the caller pick a script by digit when ASKSCRIPT is set, then hands over to the call
// functions, the main menu or the single message. Prompts go through VP_showplay, which hands back
// the caller's key; the menu turns that key into a function code, partly from the settings, and
// runs it through VP_processfunction. Return codes steer the flow: other results end a level and
// travel up, while VPR_MAINMENU makes VP_mainmenuloop start the menu afresh.
#define VP_KEYLANGUAGE 4373        // LANGUAGE<digit>
#define VP_KEYFUNCTIONARRAY 5204   // FUNCTIONARRAY<index>
#define VP_KEYSBLOCKFUNCTION 5237  // function of the single-block script
#define VP_KEYSBLOCKNOGREET 5238   // SBLOCKDISABLEGREET
#define VP_FUNCNONE 0
#define VP_FUNCASKAGAIN 4
#define VP_FUNCMAINTENANCE 15
#define VP_FUNCDATA 19
#define VP_FUNCEMPTY 31            // the empty operation of the single block
#define VP_NOKEYINDEX 10           // FUNCTIONARRAY10: no key pressed

// A number setting of section VOICE; a missing key is its error (50930).
ULERROR script_voice_number(HULINFO ctx, INIKEYID key, SHORT* value) {
  char text[UL_INIVALUESIZE] = {};
  // A failed read also leaves 0 in value, just like a setting of 0 or text that is no number, so
  // callers must test the result first.
  ULERROR rc = VQ_getparmstring(ctx, 1, key, text);
  *value = rc ? 0 : static_cast<SHORT>(std::atoi(text));
  return rc;
}

// Ends a menu level with status traced under the function's name.
ULERROR traced(HULINFO ctx, const char* name, ULERROR rc) {
  if (rc) UL_errmsg(ctx, name, rc);
  return rc;
}

}  // namespace

// Each step runs only if the one before it succeeded, so a missing text or file name means that
// nothing is played.
ULERROR VP_showplay(HULINFO ctx, SHORT id, bool country, SHORT seconds, SHORT wait, char* keys) {
  char text[VP_PROMPTTEXTLEN] = {};
  char path[UL_PATHSIZE] = {};
  keys[0] = 0;
  ULERROR rc = VP_getvoicetext(ctx, id, text);
  if (!rc) rc = VP_statshow(ctx, 4705, text);
  if (!rc) rc = VP_getvoicename(ctx, path, id, VP_KPROMPT);
  if (!rc && country) rc = VP_countryprompt(ctx, path);
  // wait and the 1 stand where ask_entry passes its smallest and largest key counts, so a reply is
  // at most one key.
  if (!rc) rc = VP_devspeakfile(ctx, path, seconds, wait, 1, keys);
  return rc;
}

ULERROR VP_runscript(HULINFO ctx) {
  const SHORT script = OM_global.SCRIPTFUNCTION;
  UL_errdebugint(ctx, "scriptfunction=", script);
  // These scripts never ask, even with ASKSCRIPT set. Script 31 does ask, though it then returns 0
  // just like 33.
  const bool ask = script != 19 && script != 25 && script != 30 && script != 33 && script != 99;
  if (ask && OM_global.ASKSCRIPT) {
    ULERROR rc = VP_askscript(ctx);
    if (rc) return rc;
  }
  switch (script) {
    case 19:
    case 25:
    case 30:
    case 21:  // fax on demand: a call service
    case 99:  // SDK hand-off: a call service
      return VP_processfunction(ctx, script);
    case 31:
    case 33:
      return 0;
    case 32:
      return VP_mainmenuloop(ctx);
    default:
      return VP_singlemessage(ctx);
  }
}

ULERROR VP_scriptexists(HULINFO ctx, SHORT digit, SHORT* exists) {
  char value[UL_INIVALUESIZE] = {};
  *exists = 0;
  ULERROR rc = VQ_getparmstringwhich(ctx, 1, VP_KEYLANGUAGE, digit, value);
  if (!rc && value[0]) *exists = 1;
  return rc;
}

ULERROR VP_askscript(HULINFO ctx) {
  SHORT tries = 0;
  for (;;) {
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_askprompt(ctx, VP_PASKSCRIP, OM_global.TIMEOUT, 1, 1, keys);
    if (rc) return rc;
    if (keys[0] == '*') return VPR_LASTOP;
    // No key gives -48 and a letter a value above 9, so both skip the lookup and count as a failed
    // try.
    const int d = keys[0] - '0';
    SHORT exists = 0;
    if (d >= 0 && d <= 9 && (rc = VP_scriptexists(ctx, static_cast<SHORT>(d), &exists)) != 0) return rc;
    if (exists) {
      // Digit 0 selects script 1, provided LANGUAGE0 itself is set.
      OM_global.curscript = static_cast<WORD>(d < 1 ? 1 : d);
      return 0;
    }
    // With MAXERRORLOOP 3, three wrong answers replay the prompt and the fourth ends with
    // VPR_TOOMANY.
    if (++tries > OM_global.MAXERRORLOOP) return VPR_TOOMANY;
    if ((rc = VP_playinvalid(ctx)) != 0) return rc;
  }
}

// '*', '#' and 'b' during the greeting leave before the recording; another key, or none, goes on
// to it.
ULERROR VP_singlemessage(HULINFO ctx) {
  SHORT nogreet = 0;
  ULERROR rc = script_voice_number(ctx, VP_KEYSBLOCKNOGREET, &nogreet);
  if (rc) return rc;
  if (nogreet == 0) {
    char keys[VP_KEYSLEN] = {};
    if ((rc = VP_showplay(ctx, VP_PGREETSA, true, 0, 0, keys)) != 0) return rc;
    if (keys[0] == '*') return VPR_LASTOP;
    if (keys[0] == '#') return VP_entersystem(ctx);
    if (keys[0] == 'b') return VPR_HUNGUP;
  }
  return VP_recordmessage(ctx, 1);
}

ULERROR VP_singleblock(HULINFO ctx) {
  SHORT nogreet = 0;
  ULERROR rc = script_voice_number(ctx, VP_KEYSBLOCKNOGREET, &nogreet);
  // Cleared here because the key tests below also run when the greeting is disabled and nothing
  // has filled keys.
  char keys[VP_KEYSLEN] = {};
  if (!rc && nogreet == 0) rc = VP_showplay(ctx, VP_PA1, false, 0, 0, keys);
  if (!rc && keys[0] == '*') return VPR_LASTOP;
  if (!rc && keys[0] == '#') return traced(ctx, "VP_singleblock", VP_entersystem(ctx));
  SHORT function = 0;
  if (!rc) rc = script_voice_number(ctx, VP_KEYSBLOCKFUNCTION, &function);
  if (!rc && function != VP_FUNCEMPTY) rc = VP_processfunction(ctx, function);
  return traced(ctx, "VP_singleblock", rc);
}

ULERROR VP_mainmenuloop(HULINFO ctx) {
  ULERROR rc;
  do {
    rc = VP_mainmenu(ctx);
  } while (rc == VPR_MAINMENU);
  return rc;
}

ULERROR VP_mainmenu(HULINFO ctx) {
  SHORT tries = 0;
  for (;;) {
    // Cleared on every round, so a mailbox set by the last function does not carry over to the
    // next choice.
    VP_call.mailbox = 0;
    UL_errdebug(ctx, "main menu");
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_showplay(ctx, VP_PMAINMENU, true, OM_global.TIMEOUT, 1, keys);
    if (rc) return traced(ctx, "VP_mainmenu", rc);
    if (keys[0] == '*') return 0;
    SHORT function = 0;
    if ((rc = VP_keytofunction(ctx, 1, &function, keys[0])) != 0) return traced(ctx, "VP_mainmenu", rc);
    // This code costs no try, so silence mapped to it by FUNCTIONARRAY10 repeats the menu without
    // limit.
    if (function == VP_FUNCASKAGAIN) continue;
    if (function == VP_FUNCNONE) {
      if (++tries > OM_global.MAXERRORLOOP) return traced(ctx, "VP_mainmenu", VPR_TOOMANY);
      if ((rc = VP_playinvalid(ctx)) != 0) return traced(ctx, "VP_mainmenu", rc);
      continue;
    }
    if ((rc = VP_processfunction(ctx, function)) != 0) return traced(ctx, "VP_mainmenu", rc);
    // Only failures in a row count; a function that ends with 0 clears them.
    tries = 0;
  }
}

// Digits and silence are looked up in the settings, while other known keys have fixed results.
// With FUNCTIONARRAY3 set to 21, key '3' gives 21. An unknown key, or a setting that is no number,
// gives VP_FUNCNONE, which the menu treats as invalid.
ULERROR VP_keytofunction(HULINFO ctx, SHORT allownokey, SHORT* function, char key) {
  *function = VP_FUNCNONE;
  SHORT index = -1;
  if (key >= '0' && key <= '9') {
    index = static_cast<SHORT>(key - '0');
  } else if (key == 0) {
    if (!allownokey) return VPR_NOINPUT;
    index = VP_NOKEYINDEX;
  } else if (key == '#') {
    *function = VP_FUNCMAINTENANCE;
  } else if (key == '*') {
    return VPR_MAINMENU;
  } else if (key == 'b') {
    return VPR_LASTOP;
  } else if (key == 'c') {
    *function = 10;
  } else if (key == 'e') {
    *function = VP_FUNCDATA;
  }
  if (index >= 0) {
    char value[UL_INIVALUESIZE] = {};
    ULERROR rc = VQ_getparmstringwhich(ctx, 1, VP_KEYFUNCTIONARRAY, index, value);
    if (rc) return rc;
    *function = static_cast<SHORT>(std::atoi(value));
  }
  UL_errdebugint(ctx, "func = ", *function);
  return 0;
}

ULERROR VP_greetingfunction(HULINFO ctx, SHORT* function) {
  char value[UL_INIVALUESIZE] = {};
  ULERROR rc = VQ_getparmstringwhich(ctx, 1, VP_KEYFUNCTIONARRAY, 11, value);
  *function = static_cast<SHORT>(std::atoi(value));
  UL_errdebugint(ctx, "greetingfunction = ", *function);
  return rc;
}

// Rewrites path, which must hold VP_PROMPTPATHLEN characters, when the prompt's length falls
// outside the country's limits. A failure on the way still returns 0 and keeps path, so the normal
// prompt plays.
ULERROR VP_countryprompt(HULINFO ctx, char* path) {
  const SHORT least = OM_global.COUNTRYPARM[CM_PARMPROMPTSHORT];
  const SHORT most = OM_global.COUNTRYPARM[CM_PARMPROMPTLONG] == 0 ? 10 : OM_global.COUNTRYPARM[CM_PARMPROMPTLONG];
  if (OM_global.COUNTRYPARM[CM_PARMPROMPTSHORT] == 0 && OM_global.COUNTRYPARM[CM_PARMPROMPTLONG] == 0) return 0;
  UL_errdebugint(ctx, "PARM36=", OM_global.COUNTRYPARM[CM_PARMPROMPTSHORT]);
  UL_errdebugint(ctx, "PARM9=", OM_global.COUNTRYPARM[CM_PARMPROMPTLONG]);
  LONG tenths = 0;
  ULERROR rc = VP_prompttenths(ctx, path, &tenths);
  if (rc) {
    UL_errdebugint(ctx, "fileduration err=", static_cast<SHORT>(rc));
    return 0;
  }
  // The limits count seconds, the length tenths, and both bounds are exclusive. With a short limit
  // of 3 and a long one of 0, most becomes 10: 45 tenths keep the prompt, while 30 or 100 switch
  // to the country file.
  if (tenths > least * 10 && tenths < most * 10) return 0;
  char root[UL_PATHSIZE] = {};
  if (UL_getpathname(ctx, root, ULPATH_BASE) != 0) return 0;
  std::snprintf(path, VP_PROMPTPATHLEN, "%sSCRIPT1\\country%s", root, OM_global.WAVESUPPORT ? ".WAV" : ".VOX");
  return 0;
}
