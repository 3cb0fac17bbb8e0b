// The speed dialer: nine stored names and numbers in the program INI's
// [DIALER MEMORY] (fields separated by the byte 0xFF), a number appended to
// the phone panel's field, and a number queued as a dial-out job.
#include "vpvoicesvc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vpmail.h"

namespace {

constexpr UINT kTxtSection = 4413;  // KOVLANG "DIALER MEMORY"
constexpr char kSep = '\xFF';
constexpr char kMissing[] = "@#$%";
constexpr int kSpeeddialNumberField = 506;
constexpr int kPanelText = 80;
constexpr SHORT kWindowClass = 0x1000;

std::string strip(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The section name (blanks around it removed) and the INI file.
ULERROR where(HULINFO ctx, std::string* section, char* file) {
  char text[80] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", kTxtSection);
  if (!rc) rc = UL_getpathname(ctx, file, ULPATH_INI);
  *section = strip(text);
  return rc;
}

ULERROR write_line(HULINFO ctx, HANDLE file, UINT word, const char* argument) {
  char text[80] = {}, line[VQ_JOBLINE + 1] = {};
  ULERROR rc = UL_loadmessage(ctx, text, "KOVLANG", word);
  if (rc) return rc;
  if (std::snprintf(line, sizeof line, argument ? "%s %s" : "%s", text, argument) > VQ_JOBLINE) return ULERR_OPTION;
  return UL_writeline(ctx, file, line);
}

// The job file: DIAL and the number, then DONE.
ULERROR write_dial_job(HULINFO ctx, const char* number, char* path) {
  // It waits in TEMP\ until the queue runs it: a name another job's file
  // holds is passed over (the create below would empty it).
  ULERROR rc = VP_freetempname(ctx, {""}, path);
  HANDLE file = 0;
  if (!rc) rc = UL_createfile(ctx, path, UL_CREATE_NEW, &file);
  if (rc) return rc;
  rc = write_line(ctx, file, VQ_CMD_DIAL, number);
  if (!rc) rc = write_line(ctx, file, VQ_CMD_DONE, nullptr);
  const ULERROR closed = UL_closefile(ctx, file);
  if (!rc) rc = closed;
  // Half a job is no job.
  if (rc) UL_remove(path);
  return rc;
}

}  // namespace

void LV_parsespeeddial(const char* value, SPEEDDIALENTRY* entry) {
  *entry = SPEEDDIALENTRY{};
  std::string fields[5];
  int n = 0;
  for (const char* p = value; n < 5; ++p) {
    if (*p == kSep || *p == 0) {
      ++n;
      if (*p == 0) break;
    } else {
      fields[n] += *p;
    }
  }
  std::snprintf(entry->number, sizeof entry->number, "%.30s", strip(fields[0]).c_str());
  std::snprintf(entry->name, sizeof entry->name, "%.15s", strip(fields[1]).c_str());
  for (int i = 0; i < 3; ++i) entry->values[i] = static_cast<SHORT>(std::atoi(strip(fields[2 + i]).c_str()));
}

void LV_formatspeeddial(const SPEEDDIALENTRY* entry, char* value) {
  std::string out = entry->number;
  int field = 1;  // fields written so far
  if (entry->name[0]) {
    out += kSep;
    out += entry->name;
    field = 2;
  }
  for (int i = 0; i < 3; ++i) {
    const SHORT v = entry->values[i];
    if (v == 0 || (i == 2 && v < 0)) continue;
    for (; field < 3 + i; ++field) out += kSep;
    out += std::to_string(v);
  }
  std::snprintf(value, UL_INIVALUESIZE, "%s", out.c_str());
}

ULERROR LV_loadspeeddial(HULINFO ctx, SPEEDDIALENTRY* list) {
  std::string section;
  char file[UL_PATHSIZE] = {};
  const ULERROR rc = where(ctx, &section, file);
  for (int k = 0; k < LV_SPEEDDIALCOUNT; ++k) {
    list[k] = SPEEDDIALENTRY{};
    if (rc) continue;
    char value[UL_INIVALUESIZE] = {};
    const std::string key = section + std::to_string(k + 1);
    GetPrivateProfileString(section.c_str(), key.c_str(), kMissing, value, sizeof value, file);
    if (std::strcmp(value, kMissing) != 0) LV_parsespeeddial(value, &list[k]);
  }
  return rc;
}

ULERROR LV_savespeeddial(HULINFO ctx, const SPEEDDIALENTRY* list) {
  std::string section;
  char file[UL_PATHSIZE] = {};
  ULERROR rc = where(ctx, &section, file);
  for (int k = 0; !rc && k < LV_SPEEDDIALCOUNT; ++k) {
    char value[UL_INIVALUESIZE] = {};
    LV_formatspeeddial(&list[k], value);
    const std::string key = section + std::to_string(k + 1);
    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value, file)) rc = LV_ERR_INIWRITE;
  }
  return rc;
}

ULERROR LV_spappendnumber(HULINFO, HWND panel, const char* text) {
  ShowWindow(GetDlgItem(panel, kSpeeddialNumberField), SW_SHOW);
  char field[kPanelText + 1] = {};
  GetDlgItemTextA(panel, kSpeeddialNumberField, field, kPanelText);
  std::strncat(field, text, sizeof field - std::strlen(field) - 1);
  SetDlgItemTextA(panel, kSpeeddialNumberField, field);
  return 0;
}

ULERROR VP_dialspeednumber(HULINFO ctx, const char* number) {
  if (number == nullptr || std::strlen(number) > VP_JOBNUMBER) return ULERR_OPTION;
  BATCHREC b{};
  UL_tmgetstruct(&b.schedtime);
  b.status = 'Q';
  b.jobtype = VQ_JOB_PAGER;
  std::snprintf(b.faxnumber, sizeof b.faxnumber, "%s", number);
  ULERROR rc = write_dial_job(ctx, number, b.jobfile);
  LONG recnum = 0;
  if (!rc) {
    rc = FQ_submitrecord(ctx, &b, &recnum);
    if (rc) UL_remove(b.jobfile);
  }
  // The queue windows listen under the suite's class value.
  if (!rc) rc = UL_postclassmsg(ctx, ORM_CLASSID, ORM_QUEUECHANGED, 0, recnum);
  if (rc) UL_errmsg(ctx, "VP_dialspeednumber", rc);
  return rc;
}
