// The modem feature check: the settings record, one HARDWARE key read at
// each call, and the device layer's answers.
#include "lbsetup.h"

#include "kovvq.h"
#include "vpdispatch.h"

#include <cstdlib>

namespace {
constexpr INIKEYID kCallerIdKey = 4193;  // [HARDWARE] CALLERID
}

ULERROR LV_checkfeature(HULINFO ctx, SHORT feature, SHORT* answer) {
  *answer = 0;
  WORD dev = 0;
  switch (feature) {
    case LV_FEATURESPEAKERPHONE:
      if (OM_global.SPEAKERPHONE < 0) return 0;
      if (OM_global.VENDOR == VPMODEL_ATPHONE6) {
        *answer = 1;
        return 0;
      }
      if (ULERROR rc = VP_devcheckfeature(ctx, VP_FEATURESPEAKERPHONE, &dev)) return rc;
      *answer = static_cast<SHORT>(dev);
      return 0;
    case LV_FEATUREDATAFAX:
      if (OM_global.AUTODETECTDATAFAX < 0) return 0;
      if (ULERROR rc = VP_devcheckfeature(ctx, VP_FEATUREDATAFAX, &dev)) return rc;
      *answer = static_cast<SHORT>(dev);
      return 0;
    case LV_FEATURECALLERID: {
      // A missing key reads as 0 (no caller ID), as the settings' load
      // would have it; any other read failure is the answer.
      char text[UL_INIVALUESIZE] = {};
      ULERROR rc = FQ_getiniparm(ctx, "HARDWARE", kCallerIdKey, text);
      if (rc == OMERR_MISSINGPARM) return 0;
      if (rc) return rc;
      const SHORT number = static_cast<SHORT>(std::atoi(text));
      if (number < 1) return 0;
      if ((rc = VP_devcheckcallerid(ctx, &dev)) != 0) return rc;
      if (dev) *answer = number;
      return 0;
    }
    case LV_FEATUREDRING:
      if (OM_global.DRINGENABLE < 0) return 0;
      if (ULERROR rc = VP_devcheckdring(ctx, &dev)) return rc;
      *answer = static_cast<SHORT>(dev);
      return 0;
    default:
      return 0;
  }
}
