// The cover page of the fax jobs call processing queues: the FAXFWD
// template (DATA\FAXFWD.001 with its field layout in the program INI's
// [FAXFWD] section) filled with the sender's and the recipient's lines. The
// template is the suite's own: when an installation lacks it, its labels
// are drawn once with the suite's text renderer and its layout written.
#include "vpfaxsvc.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ce_cover.h"
#include "ce_text.h"
#include "omshell.h"
#include "vpmail.h"

namespace {

constexpr const char* kTemplate = "FAXFWD";
constexpr INIKEYID kKeyCompany = 4151;
constexpr INIKEYID kKeyPhone = 4154;
constexpr INIKEYID kKeyAddress1 = 4155;
constexpr INIKEYID kKeyAddress2 = 4156;
constexpr SHORT kFineLayout = 2;  // the renderer's fine portrait page

// The template's labels, one per text line of the fine layout (40 image
// lines each, after the layout's 104 top lines); the fields are drawn on
// the label's line, right of it.
constexpr const char* kLabels[] = {
    "", "                                   F A X", "", "", "To:", "Fax:", "Company:", "", "",
    "From:", "Fax:", "Phone:", "Address:", "", "", "", "", "Date:", "Time:", "Pages:", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "------------------------------------------------------------------------------"};
constexpr int kTop = 104, kRow = 40, kFieldX = 560;

// Field letter, label line (1-based), row height (0: the font's).
struct FieldPlace {
  char field;
  int line;
  int height;
};
constexpr FieldPlace kFields[] = {{'A', 5, 0},  {'B', 6, 0},  {'D', 7, 0},  {'I', 10, 0}, {'J', 11, 0},
                                  {'K', 12, 0}, {'L', 13, 40}, {'E', 18, 0}, {'F', 19, 0}, {'G', 20, 0}};

ULERROR write_layout(HULINFO ctx) {
  ULERROR rc = UL_globalsaveiniparm(ctx, kTemplate, "FONT0", "Courier New,28,400");
  for (const FieldPlace& f : kFields) {
    char key[16], value[48];
    std::snprintf(key, sizeof key, "POSITION%c", f.field);
    std::snprintf(value, sizeof value, "%d,%d,0,%d,0", kFieldX, kTop + (f.line - 1) * kRow + 6, f.height);
    if (!rc) rc = UL_globalsaveiniparm(ctx, kTemplate, key, value);
  }
  return rc;
}

// The labels rendered into DATA\FAXFWD.001 through a temporary text file.
ULERROR draw_template(HULINFO ctx, const char* image) {
  char text[UL_PATHSIZE] = {}, base[UL_PATHSIZE] = {};
  // Neither lands on a job's file or pages waiting in TEMP\.
  ULERROR rc = VP_freetempname(ctx, {""}, text);
  if (!rc) rc = VP_freetempname(ctx, {"", ".001"}, base);
  HANDLE file = 0;
  if (!rc) rc = UL_createfile(ctx, text, UL_CREATE_NEW, &file);
  if (rc) return rc;
  for (const char* l : kLabels)
    if (!rc) rc = UL_writeline(ctx, file, l);
  UL_closefile(ctx, file);
  TIFFINFO info{};
  SHORT pages = 0;
  if (!rc) rc = CE_texttoimage(ctx, text, base, &info, &pages, kFineLayout);
  UL_remove(text);
  char first[UL_PATHSIZE] = {};
  if (!rc) rc = UL_getpageext(ctx, first, base, 1);
  if (!rc) rc = UL_rename(first, image);
  if (rc && first[0]) UL_remove(first);
  return rc;
}

// The template image and its layout, made when missing.
ULERROR ensure_template(HULINFO ctx) {
  char image[UL_PATHSIZE] = {};
  ULERROR rc = UL_getpathname(ctx, image, ULPATH_DATA);
  if (rc) return rc;
  std::strncat(image, "FAXFWD.001", sizeof image - std::strlen(image) - 1);
  SHORT exists = 0;
  UL_checkfileexist(image, &exists);
  if (!exists) {
    UL_errdebugstring(ctx, "drawing cover template ", image);
    if ((rc = draw_template(ctx, image)) != 0) return rc;
  }
  char font[UL_INIVALUESIZE] = {};
  if (UL_globalgetiniparm(ctx, kTemplate, "FONT0", font) == ULERR_NOKEY) rc = write_layout(ctx);
  return rc;
}

ULERROR general(HULINFO ctx, INIKEYID key, char* value) { return FQ_lowgetparmstring(ctx, 0, "GENERAL", key, value); }

void put(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

}  // namespace

ULERROR VP_makefwdcover(HULINFO ctx, const char* coverfile, const char* number, SHORT count) {
  COVERMERGEINFO m;
  std::memset(&m, 0, sizeof m);
  put(m.templatename, sizeof m.templatename, kTemplate);
  m.pages = static_cast<SHORT>(count + 1);
  char company[UL_INIVALUESIZE] = {}, phone[UL_INIVALUESIZE] = {};
  char address1[UL_INIVALUESIZE] = {}, address2[UL_INIVALUESIZE] = {};
  ULERROR rc = general(ctx, kKeyCompany, company);
  UL_errdebugstring(ctx, "company=", company);
  if (!rc) rc = general(ctx, kKeyPhone, phone);
  UL_errdebugstring(ctx, "phone number=", phone);
  if (!rc) rc = general(ctx, kKeyAddress1, address1);
  UL_errdebugstring(ctx, "company add1=", address1);
  if (!rc) rc = general(ctx, kKeyAddress2, address2);
  UL_errdebugstring(ctx, "company add1=", address2);
  MBOXINFO box{};
  const bool retrieval = VP_call.faxbackkind == 2;
  if (!rc && retrieval) rc = VQ_passgetmboxinfo(ctx, VP_systemmailbox, &box);
  if (rc) return rc;
  if (retrieval) {
    // Retrieved faxes go to the owner of the maintenance mailbox.
    put(m.recipient1, sizeof m.recipient1, box.extra);
    put(m.recipient2, sizeof m.recipient2, company);
    put(m.sender1, sizeof m.sender1, box.name);
  } else {
    put(m.recipient1, sizeof m.recipient1, OM_global.FAXFWDTONAME);
    put(m.sender1, sizeof m.sender1, OM_global.USERNAME);
  }
  put(m.recipient4, sizeof m.recipient4, number);
  put(m.sender3, sizeof m.sender3, OM_global.FAXNUMBER);
  put(m.senderphone, sizeof m.senderphone, phone);
  std::snprintf(m.senderaddress, sizeof m.senderaddress, "%s\r\n%s\r\n%s", company, address1, address2);
  UL_tmgetstruct(&m.sent);
  if ((rc = ensure_template(ctx)) == 0) rc = CE_mergecover(ctx, coverfile, &m);
  if (rc) UL_errmsg(ctx, "VP_makefwdcover", rc);
  return rc;
}
