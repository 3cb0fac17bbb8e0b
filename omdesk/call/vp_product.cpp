// The product menu: the caller types a product number, hears its
// description (DATA\<product>.VOX) and chooses with one key, by the
// [PRODUCT] settings, what happens: again, another product, its fax pages
// (DATA\<product>.001 ...), a message, the operator, a pager or an order.
#include "vpvoicesvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fxmanual.h"
#include "omshell.h"
#include "vpdispatch.h"
#include "vpfaxsvc.h"
#include "vpjob.h"
#include "omstatwin.h"
#include "vpcallint.h"
#include "vpmail.h"
#include "vpscript.h"
#include "vpvoicefile.h"

// Takes the caller through one product menu. VP_product reads the settings into VP_productparm on
// first use and enters menu_loop, which gets a product number if none was given and has
// VP_productmenu play the description and turn one key into an action number. Actions 1 and 2 stay
// in the loop; other numbers leave it through run_action, whose result ends the menu. VPR_ codes
// travel upward on the same return path as errors, so a step must stop at the first nonzero code.
VPPRODUCTPARM VP_productparm = {};

namespace {

constexpr INIKEYID kKeyDigits = 4360;
constexpr INIKEYID kKeyAction = 4361;
constexpr UINT kTxtProduct = 4701;     // KOVLANG: the label before the number
// Ids in the prompt tables behind VP_getvoicename: 110 is MULTIPLE, 3 is INVALID2 and 29 is
// FAXBACKC.
constexpr SHORT kPromptMultiple = 110;
constexpr SHORT kPromptInvalid2 = 3;
constexpr SHORT kPromptFaxBackC = 29;
// Results of VP_productkey outside the menu actions 1 to 9. VP_productmenu turns them into return
// codes, so menu_loop does not act on them.
constexpr SHORT kActionStar = 20;
constexpr SHORT kActionNoKey = 21;
constexpr SHORT kFuncPager = 20;       // the menu function of the pager request

// A check that fails counts as a missing file, so the caller hears the invalid prompt instead of
// the call ending with an error.
bool product_file_exists(const char* path) {
  SHORT exists = 0;
  return UL_checkfileexist(path, &exists) == 0 && exists;
}

// <PATH>DATA\<product> without extension.
ULERROR product_base(HULINFO ctx, LONG product, char* out) {
  char base[UL_PATHSIZE] = {};
  const ULERROR rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (!rc) std::snprintf(out, UL_PATHSIZE, "%sDATA\\%ld", base, static_cast<long>(product));
  return rc;
}

ULERROR page_count(HULINFO ctx, LONG product, SHORT* pages) {
  char base[UL_PATHSIZE] = {};
  *pages = 0;
  ULERROR rc = product_base(ctx, product, base);
  if (!rc) rc = UL_getfilepages(ctx, base, pages);
  // No pages is an error here, so the fax functions can size and fill their lists without handling
  // an empty one.
  if (!rc && *pages <= 0) rc = VP_ERR_NOPAGES;
  return rc;
}

// Handles what menu_loop does not keep for itself. A configured number without a case, such as 12,
// is traced and ends the menu with ULERR_OPTION.
ULERROR run_action(HULINFO ctx, SHORT action, LONG product) {
  switch (action) {
    case 3: return VP_prodfod(ctx, product);
    case 4: return VP_prodfaxback(ctx, product);
    case 5: return VP_prodfaxfwd(ctx, product);
    case 6: return VP_prodlvmsg(ctx, product);
    case 7: return VP_prodoperator(ctx, product);
    case 8: return VP_prodpager(ctx, product);
    case 9: return VP_prodorder(ctx, product);
    default:
      UL_errdebugint(ctx, "ofr product action = ", action);
      return ULERR_OPTION;
  }
}

ULERROR menu_loop(HULINFO ctx, LONG product) {
  // Decided once, before VP_askproduct overwrites product. With a given product, action 2
  // therefore starts the same product again.
  const bool ask = product < 0;
  for (;;) {
    ULERROR rc = ask ? VP_askproduct(ctx, &product) : 0;
    SHORT action = 0;
    // Action 1 hears the same product again without a new number.
    do {
      if (!rc) rc = VP_productmenu(ctx, product, &action);
    } while (!rc && action == 1);
    if (rc) return rc;
    // Action 2: another product (asked only when none was given).
    if (action != 2) return run_action(ctx, action, product);
  }
}

}  // namespace

ULERROR VP_loadproduct(HULINFO ctx) {
  char value[UL_INIVALUESIZE] = {};
  ULERROR rc = UL_getiniparm(ctx, "PRODUCT", kKeyDigits, value);
  if (rc) return rc;
  const int digits = std::atoi(value);
  // Brought into 1 to 8: a setting of 12 becomes 8, and 0 or text without a number becomes 1.
  // Eight digits also fit a LONG.
  VP_productparm.digits = static_cast<SHORT>(digits < 1 ? 1 : digits > 8 ? 8 : digits);
  for (SHORT d = 0; d < 10; ++d) {
    VP_productparm.action[d] = 0;
    // A digit without a setting keeps action 0, which VP_productmenu treats as a wrong key.
    if (UL_getiniparmwhich(ctx, "PRODUCT", kKeyAction, d, value) == 0) VP_productparm.action[d] = static_cast<SHORT>(std::atoi(value));
  }
  // Set last, so a load that failed on the digits setting is tried again at the next VP_product.
  VP_productparm.loaded = 1;
  return 0;
}

// The extension follows the device's wave flag, not WAVESUPPORT, which VP_getvoicename uses for
// prompts.
ULERROR VP_productfile(HULINFO ctx, LONG product, char* path) {
  char base[UL_PATHSIZE] = {};
  WORD wave = 0;
  ULERROR rc = product_base(ctx, product, base);
  if (!rc) rc = VP_devrecordaswave(ctx, &wave);
  if (!rc) rc = LV_setvoiceext(static_cast<SHORT>(wave ? 1 : 0), path, base);
  return rc;
}

// Asks until a number has a description file. The product is written only then; on any other
// return it keeps its old value.
ULERROR VP_askproduct(HULINFO ctx, LONG* product) {
  SHORT failed = 0;
  for (;;) {
    char keys[VP_KEYSLEN] = {};
    ULERROR rc = VP_askentry(ctx, kPromptMultiple, VP_productparm.digits, keys);
    if (!rc && keys[0] == '*') rc = VPR_MAINMENU;
    if (rc) return rc;
    // Leading zeros are lost: 0042 becomes 42 and looks for DATA\42.
    const LONG n = std::atol(keys);
    char path[VP_FILENAMELEN] = {};
    if ((rc = VP_productfile(ctx, n, path)) != 0) return rc;
    if (product_file_exists(path)) {
      *product = n;
      return 0;
    }
    if ((rc = VP_playprompt(ctx, kPromptInvalid2)) != 0) return rc;
    // With MAXERRORLOOP 3, the fourth unknown number ends the asking. The invalid prompt has been
    // played for it too, unlike in VP_failedtry, which counts first.
    if (++failed > OM_global.MAXERRORLOOP) return VPR_TOOMANY;
  }
}

// A digit is looked up in the settings: if action[4] is 5, key 4 gives 5, the fax forward. Keys
// without a meaning give 0, just like digits without a setting. On a hang-up the action is left
// unset.
ULERROR VP_productkey(HULINFO, const char* keys, SHORT* action) {
  const char k = keys[0];
  if (k == 0) *action = kActionNoKey;
  else if (k >= '0' && k <= '9') *action = VP_productparm.action[k - '0'];
  else if (k == '*') *action = kActionStar;
  else if (k == 'b') return VPR_HUNGUP;
  else *action = 0;
  return 0;
}

ULERROR VP_productmenu(HULINFO ctx, LONG product, SHORT* action) {
  char label[80] = {}, text[100] = {}, path[VP_FILENAMELEN] = {}, keys[VP_KEYSLEN] = {};
  UL_loadmessage(ctx, label, "KOVLANG", kTxtProduct);
  std::snprintf(text, sizeof text, "%s%ld", label, static_cast<long>(product));
  ULERROR rc = VP_statshow(ctx, 4705, text);
  if (!rc) rc = VP_productfile(ctx, product, path);
  // Only a hang-up counts here. Another key returned from the description is dropped, because
  // VP_askprompt clears keys before it asks for the choice.
  if (!rc) rc = VP_devspeakfile(ctx, path, 0, 0, 1, keys);
  if (!rc && keys[0] == 'b') rc = VPR_HUNGUP;
  SHORT failed = 0;
  while (!rc) {
    rc = VP_askprompt(ctx, kPromptFaxBackC, OM_global.TIMEOUT, 1, 1, keys);
    if (!rc) rc = VP_productkey(ctx, keys, action);
    if (rc) break;
    if (*action == kActionStar) return VPR_MAINMENU;
    if (*action == kActionNoKey) return VPR_NOINPUT;
    if (*action != 0) return 0;
    // Only keys without an action count as failed tries. The choice is then asked again without
    // repeating the description.
    rc = VP_failedtry(ctx, &failed);
  }
  return rc;
}

ULERROR VP_product(HULINFO ctx, LONG product) {
  ULERROR rc = VP_productparm.loaded ? 0 : VP_loadproduct(ctx);
  if (rc == ULERR_NOKEY) rc = 52914;  // no PRODDIGITS: no product menu
  if (!rc) rc = menu_loop(ctx, product);
  if (rc) UL_errmsg(ctx, "VP_product", rc);
  return rc;
}

ULERROR VP_prodfod(HULINFO ctx, LONG product) {
  UL_errdebug(ctx, "VP_prodfod");
  SHORT later = 0;
  const ULERROR rc = VP_askfaxbackorfwd(ctx, &later);
  if (rc) return rc;
  return later ? VP_prodfaxfwd(ctx, product) : VP_prodfaxback(ctx, product);
}

ULERROR VP_prodfaxback(HULINFO ctx, LONG product) {
  UL_errdebug(ctx, "VP_prodfaxback");
  char keys[VP_KEYSLEN] = {};
  ULERROR rc = VP_askprompt(ctx, VP_PPRESSFAX, 0, 0, 1, keys);
  // Star declines the fax and returns 0, which ends the product menu without VPR_LASTOP.
  if (rc || keys[0] == '*') return rc;
  SHORT pages = 0;
  // Counted before the beep and the switch to fax, so a product without pages fails before either
  // happens.
  if ((rc = page_count(ctx, product, &pages)) != 0) return rc;
  char base[UL_PATHSIZE] = {};
  if ((rc = product_base(ctx, product, base)) != 0) return rc;
  auto list = std::make_unique<char[][80]>(static_cast<size_t>(pages));
  // Page numbers start at 1, so index 0 names the .001 file.
  for (SHORT i = 0; !rc && i < pages; ++i) rc = UL_getpageext(ctx, list[i], base, static_cast<SHORT>(i + 1));
  if (!rc) rc = VP_devbeep(ctx);
  if (!rc) rc = VP_devsetsendfax(ctx);
  if (!rc) rc = FX_sendfax(ctx, list.get(), pages);
  return rc ? rc : VPR_LASTOP;
}

ULERROR VP_prodfaxfwd(HULINFO ctx, LONG product) {
  UL_errdebug(ctx, "VP_prodfaxfwd");
  SHORT pages = 0;
  // Counted first, so nobody is asked for a fax number when there is nothing to send.
  ULERROR rc = page_count(ctx, product, &pages);
  if (rc) return rc;
  // The pages go out after the call, as the pending job of the call
  // (documents), to the number the caller types.
  char typed[VP_PROMPTTEXTLEN] = {}, number[80] = {}, base[UL_PATHSIZE] = {};
  if ((rc = VP_askfaxnumber(ctx, typed)) != 0) return rc;
  if ((rc = VP_applydialprefix(ctx, number, typed)) != 0) return rc;
  if ((rc = product_base(ctx, product, base)) != 0) return rc;
  std::vector<FAXPAGEREF> list(static_cast<size_t>(pages));
  for (SHORT i = 0; !rc && i < pages; ++i) rc = UL_getpageext(ctx, list[size_t(i)].name, base, static_cast<SHORT>(i + 1));
  if (!rc) rc = VP_setpendingfax(ctx, 1, number, list.data(), pages);
  // Played only once the job is stored, so the caller gets no confirmation for a fax that was not
  // accepted.
  if (!rc) rc = VP_playprompt(ctx, VP_PFAXFWDEX);
  return rc ? rc : VPR_LASTOP;
}

ULERROR VP_prodlvmsg(HULINFO ctx, LONG) {
  UL_errdebug(ctx, "VP_prodlvmsg");
  return VP_leavemessage(ctx);
}

ULERROR VP_prodoperator(HULINFO ctx, LONG) {
  UL_errdebug(ctx, "VP_prodoperator");
  SHORT stopped = 0;
  return VP_systemoperator(ctx, &stopped);
}

ULERROR VP_prodpager(HULINFO ctx, LONG) {
  UL_errdebug(ctx, "VP_prodpager");
  return VP_processbusiness(ctx, kFuncPager);
}

ULERROR VP_prodorder(HULINFO ctx, LONG) {
  UL_errdebug(ctx, "VP_prodorder");
  return 0;
}
