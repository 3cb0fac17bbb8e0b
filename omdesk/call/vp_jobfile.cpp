// The job files of the voice side of the dial-out queue: the pager,
// dial-out batch and voice-forward readers, and the pager and voice-forward
// writers, which check every line before the file is created.
#include "vpjob.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "omshell.h"
#include "vpmail.h"

namespace {

constexpr INIKEYID kJobfileKeyDialPrefix = 4160;
constexpr INIKEYID kKeyDialSuffix = 4161;

// One read line split into its command word, the next word, the word after
// that, and the rest of the line after the command word (stripped).
struct JobLine {
  std::string word, arg, arg2, rest;
  bool hasarg = false;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string next_word(const char*& p) {
  while (blank(*p)) ++p;
  const char* start = p;
  while (*p && !blank(*p)) ++p;
  return std::string(start, p);
}

JobLine split_line(const char* text) {
  JobLine l;
  const char* p = text;
  l.word = next_word(p);
  const char* after = p;
  l.arg = next_word(p);
  l.hasarg = !l.arg.empty();
  l.arg2 = next_word(p);
  std::string rest(after);
  const size_t b = rest.find_first_not_of(" \t");
  const size_t e = rest.find_last_not_of(" \t");
  l.rest = b == std::string::npos ? std::string() : rest.substr(b, e - b + 1);
  return l;
}

bool is_word(HULINFO ctx, const std::string& word, UINT id) {
  char text[UL_PATHSIZE] = {};
  if (UL_loadmessage(ctx, text, "KOVLANG", id) != 0) return false;
  return UL_strcmp(ctx, word.c_str(), text) == 0;
}

// Reads the job file line by line (78 characters of each count), handing
// every line with a command word to step until DONE, the end of the file,
// or a line without argument (when stoponone). step returns 0 to go on, -1
// to stop, or an error.
template <typename Step>
ULERROR read_job(HULINFO ctx, const char* jobfile, Step step) {
  char path[UL_PATHSIZE] = {};
  std::snprintf(path, sizeof path, "%s", jobfile ? jobfile : "");
  ULERROR rc = UL_makeabsolute(ctx, path);
  HANDLE file = 0;
  if (!rc) rc = UL_openfile(ctx, path, UL_OPEN_SHARED | UL_OPEN_READONLY, &file);
  if (rc) return rc;
  char buf[VQ_JOBLINE + 1];
  while (UL_getline(ctx, buf, sizeof buf, file) == 0) {
    const JobLine l = split_line(buf);
    if (l.word.empty()) continue;
    if (is_word(ctx, l.word, VQ_CMD_DONE) || !l.hasarg) break;
    const long r = step(l, buf);
    if (r < 0) break;
    if (r > 0) {
      rc = static_cast<ULERROR>(r);
      break;
    }
  }
  UL_closefile(ctx, file);
  return rc;
}

void copy_text(char* out, const std::string& text) {
  std::snprintf(out, VP_JOBTEXT, "%s", text.c_str());
}

long foreign(HULINFO ctx, const char* line) {
  UL_errdebugstring(ctx, "linebuf = ", line);
  return ULERR_OPTION;
}

// Writes the lines as a new job file; nothing is created when a line is
// too long, and a file cut short is removed.
ULERROR write_job(HULINFO ctx, const std::vector<std::string>& lines, char* jobfile) {
  for (const std::string& l : lines)
    if (l.size() > VQ_JOBLINE) return ULERR_OPTION;
  char path[UL_PATHSIZE] = {};
  // A job file waits in TEMP\ until its job runs: a name another job's file
  // holds is passed over (the create below would empty it).
  ULERROR rc = VP_freetempname(ctx, {""}, path);
  HANDLE file = 0;
  if (!rc) rc = UL_createfile(ctx, path, UL_CREATE_NEW, &file);
  if (rc) return rc;
  for (const std::string& l : lines) {
    rc = UL_writeline(ctx, file, l.c_str());
    if (rc) break;
  }
  const ULERROR closed = UL_closefile(ctx, file);
  if (!rc) rc = closed;
  // A half-written job would dial a number without its message.
  if (rc) {
    UL_remove(path);
    return rc;
  }
  std::snprintf(jobfile, UL_PATHSIZE, "%s", path);
  return 0;
}

std::string lang(HULINFO ctx, UINT id, ULERROR* rc) {
  char text[UL_PATHSIZE] = {};
  if (!*rc) *rc = UL_loadmessage(ctx, text, "KOVLANG", id);
  return text;
}

}  // namespace

ULERROR VP_readpagerjob(HULINFO ctx, const char* jobfile, char* number, char* text) {
  number[0] = text[0] = 0;
  ULERROR rc = read_job(ctx, jobfile, [&](const JobLine& l, const char* line) -> long {
    if (is_word(ctx, l.word, VQ_CMD_DIAL)) copy_text(number, l.arg);
    else if (is_word(ctx, l.word, VQ_CMD_SENDPAGER)) copy_text(text, l.arg);
    else return foreign(ctx, line);
    return 0;
  });
  if (!rc && (!number[0] || !text[0])) rc = VP_ERR_NOJOBNUMBER;
  return rc;
}

ULERROR VP_readdialoutjob(HULINFO ctx, const char* jobfile, char* number) {
  number[0] = 0;
  ULERROR rc = read_job(ctx, jobfile, [&](const JobLine& l, const char* line) -> long {
    if (!is_word(ctx, l.word, VQ_CMD_DIAL)) return foreign(ctx, line);
    copy_text(number, l.arg);
    return 0;
  });
  if (!rc && !number[0]) rc = VP_ERR_NOJOBNUMBER;
  return rc;
}

ULERROR VP_readvoicejob(HULINFO ctx, const char* jobfile, VPVOICEJOB* job) {
  *job = VPVOICEJOB{};
  ULERROR rc = read_job(ctx, jobfile, [&](const JobLine& l, const char* line) -> long {
    if (is_word(ctx, l.word, VQ_CMD_DIAL)) {
      copy_text(job->number, l.rest);
      UL_errdebugstring(ctx, "phone=", job->number);
    } else if (is_word(ctx, l.word, VQ_CMD_GREETING)) {
      copy_text(job->greeting, l.arg);
    } else if (is_word(ctx, l.word, VQ_CMD_PASSWORD)) {
      // The password itself is never traced.
      if (l.arg2.empty() || l.arg2.size() > VP_MAXPASSWORD) return VP_ERR_BADVOICEJOB;
      copy_text(job->promptfile, l.arg);
      copy_text(job->password, l.arg2);
    } else if (is_word(ctx, l.word, VQ_CMD_SENDVOICE)) {
      if (job->count >= VP_MAXVOICEFILES) return ULERR_OPTION;
      copy_text(job->files[job->count++], l.arg);
    } else {
      return foreign(ctx, line);
    }
    return 0;
  });
  if (!rc && (!job->number[0] || job->count == 0)) rc = VP_ERR_BADVOICEJOB;
  return rc;
}

ULERROR VP_writepagerjob(HULINFO ctx, const char* number, const char* text, char* jobfile) {
  if (std::strlen(number) > VP_JOBNUMBER) return ULERR_OPTION;
  ULERROR rc = 0;
  const std::string dial = lang(ctx, VQ_CMD_DIAL, &rc);
  const std::string page = lang(ctx, VQ_CMD_SENDPAGER, &rc);
  const std::string done = lang(ctx, VQ_CMD_DONE, &rc);
  if (rc) return rc;
  const std::string dialline =
      dial + " " + OM_global.DIALPREFIX + number + OM_global.DIALSUFFIX;
  UL_errdebugstring(ctx, "pager line=", dialline.c_str());
  return write_job(ctx, {dialline, page + " " + text, done}, jobfile);
}

ULERROR VP_writevoicejob(HULINFO ctx, const VPVOICEJOB* job, char* jobfile) {
  if (std::strlen(job->number) > VP_JOBNUMBER || job->count < 0 ||
      job->count > VP_MAXVOICEFILES || std::strlen(job->password) > VP_MAXPASSWORD)
    return ULERR_OPTION;
  char prefix[UL_INIVALUESIZE] = {}, suffix[UL_INIVALUESIZE] = {};
  ULERROR rc = FQ_lowgetparmstring(ctx, 0, "GENERAL", kJobfileKeyDialPrefix, prefix);
  if (!rc) rc = FQ_lowgetparmstring(ctx, 0, "GENERAL", kKeyDialSuffix, suffix);
  UL_errdebugstring(ctx, "dial prefix=", prefix);
  UL_errdebugstring(ctx, "dial suffix=", suffix);
  const std::string dial = lang(ctx, VQ_CMD_DIAL, &rc);
  const std::string greet = lang(ctx, VQ_CMD_GREETING, &rc);
  const std::string pass = lang(ctx, VQ_CMD_PASSWORD, &rc);
  const std::string voice = lang(ctx, VQ_CMD_SENDVOICE, &rc);
  const std::string done = lang(ctx, VQ_CMD_DONE, &rc);
  if (rc) return rc;
  std::vector<std::string> lines{dial + " " + prefix + job->number + suffix};
  if (job->greeting[0]) lines.push_back(greet + " " + job->greeting);
  if (job->promptfile[0] && job->password[0])
    lines.push_back(pass + " " + job->promptfile + " " + job->password);
  for (SHORT i = 0; i < job->count; ++i) lines.push_back(voice + " " + job->files[i]);
  lines.push_back(done);
  return write_job(ctx, lines, jobfile);
}

ULERROR VP_writejobfile(HULINFO ctx, const char* const* lines, SHORT count, char* jobfile) {
  return write_job(ctx, std::vector<std::string>(lines, lines + (count > 0 ? count : 0)), jobfile);
}
