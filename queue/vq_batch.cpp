// Job files: the command-word grammar (DIAL ... DONE), the full read into a
// BATCHINFO that the fax sender walks page by page, the summary read at
// submission (the same reader and checks), and the clean-up of a finished
// job's documents.
#include "vq_internal.h"

#include "kovce.h"
#include "ul_nothrow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace vq;

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Told of each temporary name a read for the send writes pages under.
std::atomic<FQNEWPAGES> g_newpages{nullptr};

void new_pages(HULINFO ctx, const char* name) {
  if (FQNEWPAGES watch = g_newpages.load()) watch(ctx, name);
}

// Copies the token starting at s (up to the next blank) into out.
const char* token(const char* s, char* out, size_t cap) {
  while (blank(*s)) ++s;
  size_t n = 0;
  while (*s && !blank(*s)) {
    if (n + 1 < cap) out[n++] = *s;
    ++s;
  }
  out[n] = 0;
  return s;
}

void strip_into(char* out, const char* in, size_t cap) {
  while (blank(*in)) ++in;
  size_t n = std::strlen(in);
  while (n > 0 && blank(in[n - 1])) --n;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(out, in, n);
  out[n] = 0;
}

ULERROR ensure_words(HULINFO ctx) { return g_words_loaded ? 0 : FQ_open(ctx); }

// Reads the next job-file line and splits it into its command word and
// parameters (p1 and p2 hold VQ_JOBLINE + 1 bytes). A line of no length is
// an error: empty_at_end when the file ended there, empty otherwise.
ULERROR next_batch_line(HULINFO ctx, ULREADLINE* rl, SHORT* status, SHORT* word, char* p1,
                        char* p2, ULERROR empty_at_end, ULERROR empty) {
  char line[VQ_JOBLINE + 1];
  SHORT length = 0;
  ULERROR rc = UL_readline(ctx, rl, line, VQ_JOBLINE, status, &length);
  if (rc) return rc;
  if (length == 0) return *status == UL_LINEEND ? empty_at_end : empty;
  return FQ_getbatchparm(ctx, word, p1, p2, line);
}

// DIAL: one number per job, never empty.
ULERROR take_number(const char* p1, char* number, size_t cap, bool* have, ULERROR twice,
                    ULERROR missing) {
  if (*have) return twice;
  if (!p1[0]) return missing;
  std::snprintf(number, cap, "%s", p1);
  *have = true;
  return 0;
}

bool is_document(SHORT w) { return w >= VQ_CMD_SENDIMAGE && w <= VQ_CMD_SENDRTEXTS; }
bool numbered(SHORT w) {
  return w == VQ_CMD_SENDIMAGES || w == VQ_CMD_SENDTEXTS || w == VQ_CMD_SENDRTEXTS;
}

// Pages of a text file as the text renderer makes them: 66 lines of 80
// characters, or 132 lines of 60 for the rotated form, so that the pages a
// job is queued with are the pages it sends. A text of more pages than page
// names go (999) is refused here (52722), not at its thousandth page.
ULERROR count_text_pages(HULINFO ctx, const char* file, bool rotated, SHORT* pages) {
  *pages = 0;
  const SHORT width = rotated ? 60 : 80, lines = rotated ? 132 : 66;
  ULREADLINE rl{};
  ULERROR rc = UL_openreadline(ctx, &rl, file);
  if (rc) return rc;
  char* block = static_cast<char*>(std::malloc(static_cast<size_t>(width) * lines));
  if (!block) {
    UL_closereadline(ctx, &rl);
    return ULERR_NOMEMORY;
  }
  for (;;) {
    SHORT count = 0, status = UL_LINEEND;
    rc = UL_loadtextpage(ctx, &rl, width, lines, block, &count, &status);
    if (rc) break;
    trace(ctx, 1, "lineread = ", "");
    tracei(ctx, 1, "page status = ", status);
    // As the renderer pages: a last line without its line end still makes
    // a page, a form feed with nothing before it makes none, and a text
    // with no page at all is refused by the caller.
    if (count == 0 && std::any_of(block, block + static_cast<size_t>(width) * lines, [](char c) { return c != ' '; }))
      count = 1;
    if (count == 0) {
      if (status == UL_LINEPAGE) continue;
      break;
    }
    if (++*pages > 999) {
      rc = 52722;
      break;
    }
    if (status == UL_LINEEND) break;
  }
  std::free(block);
  UL_closereadline(ctx, &rl);
  return rc;
}

// Removes the pages 1 to `pages` of a rendered document (and the page
// after them, which a render that failed may have begun).
void remove_rendered(HULINFO ctx, const char* base, SHORT pages) {
  const SHORT last = static_cast<SHORT>(pages < 999 ? pages + 1 : 999);
  for (SHORT k = 1; k <= last; ++k) {
    char name[UL_PATHSIZE];
    if (UL_getpageext(ctx, name, base, k) == 0) UL_unlink(name);
  }
}

// Renders a SENDTEXT document into a new temporary document now (the job
// is read with convert = 1): file becomes the document's base name. The
// renderer of the imaging library is found when the library is there; without
// it the document stays a text entry, rendered when it is sent. A render
// that fails leaves none of its pages.
ULERROR render_text(HULINFO ctx, char* file, SHORT fine, SHORT* pages, bool* rendered) {
  *rendered = false;
  using Render = ULERROR (*)(HULINFO, const char*, const char*, TIFFINFO*, SHORT*, SHORT);
  HMODULE lib = LoadLibrary("KOVCE.DLL");
  if (!lib) return 0;
  auto render = reinterpret_cast<Render>(reinterpret_cast<void*>(GetProcAddress(lib, "CE_texttoimage")));
  if (!render) {
    FreeLibrary(lib);
    return 0;
  }
  char base[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, base, ULPATH_TEMPFILE);
  if (!rc) {
    new_pages(ctx, base);
    TIFFINFO ti;
    rc = render(ctx, file, base, &ti, pages, static_cast<SHORT>(fine + 1));
  }
  FreeLibrary(lib);
  if (rc) {
    remove_rendered(ctx, base, *pages);
    return rc;
  }
  std::snprintf(file, UL_PATHSIZE, "%s", base);
  *rendered = true;
  return 0;
}

// How a job file is read: in full for sending, in summary at submission,
// or for the clean-up of a finished job. Each way has its own codes for the
// faults of the line grammar (empty line, end before DONE, DIAL twice, empty
// number).
enum class JobRead { Full, Summary, Cleanup };

struct LineCodes {
  ULERROR empty, end, twice, missing;
};

LineCodes line_codes(JobRead how) {
  if (how == JobRead::Summary) return {52511, 52514, 52512, 52513};
  return {52711, 52718, 52712, 52713};
}

// What a read of one job file has gathered so far.
struct JobReader {
  HULINFO ctx;
  JobRead how;
  LineCodes codes;
  SHORT convert;
  // The entries as they are read: a rendered text's pages are one entry a
  // page, but the text counts as one document against the 100 a job may
  // name (slots), so a long text is sent up to the renderer's own limit.
  std::vector<BATCHENTRY> entries;
  SHORT slots;
  char number[80];
  bool have_number, done, any_doc;
  SHORT fine, del, total, docs;
  char logname[UL_PATHSIZE];
  DWORD size;
  // Documents rendered by this read (base name, pages): removed when the
  // read fails, since nobody else knows them.
  std::vector<std::pair<std::string, SHORT>> rendered;
  // Pages this read turned into the line's sense (private copies): removed
  // likewise.
  std::vector<std::string> turned;
};

// The words that set up the job rather than name a document. The summary
// passes over the words of other job kinds.
ULERROR job_setting(JobReader& s, SHORT word, const char* p1) {
  switch (word) {
    case VQ_CMD_DIAL:
      return take_number(p1, s.number, sizeof s.number, &s.have_number, s.codes.twice,
                         s.codes.missing);
    case VQ_CMD_DONE:
      if (!s.any_doc && s.how != JobRead::Summary) return 52720;
      s.done = true;
      return 0;
    case VQ_CMD_FINEMODE:
      if (p1[0] != '0' && p1[0] != '1') return 52715;
      s.fine = static_cast<SHORT>(std::atoi(p1));
      return 0;
    case VQ_CMD_DELETE: {
      int v = std::atoi(p1);
      if (v < 0 || v > 2) return 52716;
      s.del = static_cast<SHORT>(v);
      return 0;
    }
    case VQ_CMD_LOGFILENAME:
      if (!p1[0]) return 52714;
      std::snprintf(s.logname, sizeof s.logname, "%s", p1);
      return 0;
    default:
      if (s.how == JobRead::Summary) return 0;
      UL_errdebugint(s.ctx, "unknown command = ", word);
      return 52717;
  }
}

// The page count of one document: the count on its line, or the pages of a
// text file (rendered now when the job is read with convert = 1, in which
// case file becomes the rendered document).
ULERROR document_pages(JobReader& s, SHORT word, char* file, const char* p2, long* pages,
                       bool* rendered) {
  *pages = numbered(word) ? std::atol(p2) : 1;
  *rendered = false;
  if (*pages < 1 || *pages > 999) return 52722;
  if (word == VQ_CMD_SENDTEXT && s.convert == 1) {
    SHORT n = 0;
    ULERROR rc = render_text(s.ctx, file, s.fine, &n, rendered);
    if (rc) return rc;
    if (*rendered) {
      s.rendered.emplace_back(file, n);
      if (n < 1 || n > 999) return 52722;
      *pages = n;
    }
  }
  const bool text = word == VQ_CMD_SENDTEXT || word == VQ_CMD_SENDRTEXT;
  if (text && !*rendered) {
    const bool rotated = word == VQ_CMD_SENDRTEXT || word == VQ_CMD_SENDRTEXTS;
    SHORT n = 0;
    ULERROR rc = count_text_pages(s.ctx, file, rotated, &n);
    if (rc) return rc;
    if (n < 1) return 52722;
    *pages = n;
  }
  return 0;
}

void trace_document(HULINFO ctx, long pages, const char* ext, bool rotated, SHORT format,
                    const char* file, const char* dial, const char* origname) {
  char number[80];
  FQ_dialnumber(dial, number);
  UL_errdebuglong(ctx, "num pages = ", pages);
  UL_errdebugstring(ctx, "extension = ", ext);
  UL_errdebugint(ctx, "rotate    = ", rotated);
  UL_errdebugint(ctx, "fileformat= ", format);
  UL_errdebugstring(ctx, "outfile   = ", file);
  UL_errdebugstring(ctx, "phone     = ", number);
  UL_errdebugstring(ctx, "origname  = ", origname);
}

// True when the file's image after the first is another page (not a
// reduced copy of the first): the senders send one page a file, so such a
// file would go out as its first page and be recorded as sent whole.
bool holds_more_pages(HULINFO ctx, const char* file) {
  TIFFFILE first{}, next{};
  TIFFINFO ti{};
  ULERROR rc = UL_readtiffIFD(ctx, &first, &ti, file, 0);
  UL_closetiff(ctx, &first);
  if (rc) return false;
  rc = UL_readtiffIFD(ctx, &next, &ti, file, 1 << 8);
  UL_closetiff(ctx, &next);
  return rc == 0 && next.ifdoffset != first.ifdoffset && !(next.subfiletype & 1);
}

// The check every page passes before it is queued or sent, whichever road
// brought it (the send dialog, another program's job file): the page is
// read to its end and its lines decoded as the senders send them, and a
// page the line cannot carry (another width than 1728, 2-D coded, damaged)
// is refused with the page named.
ULERROR check_page(HULINFO ctx, const char* file) {
  SHORT pages = 0, bad = 0;
  ULERROR rc = CE_checkpages(ctx, file, &pages, &bad);
  if (rc) UL_errsavemsg(ctx, rc, file);
  return rc;
}

// A page that says black is zero is sent from a private copy turned into
// the line's sense (the same turn FAX_DOSFILE makes when it copies pages),
// or the far end would print its negative. file becomes the copy's name.
ULERROR line_sense(JobReader& s, char* file, size_t cap) {
  TIFFINFO ti;
  ULERROR rc = UL_gettiff(s.ctx, file, &ti, 0);
  if (rc || ti.photometric != 1) return rc;
  char base[UL_PATHSIZE], copy[UL_PATHSIZE];
  rc = UL_getpathname(s.ctx, base, ULPATH_TEMPFILE);
  if (!rc) rc = UL_getpageext(s.ctx, copy, base, 1);
  if (!rc) {
    new_pages(s.ctx, copy);
    rc = CE_writepage(s.ctx, file, 1, copy);
  }
  if (rc) {
    UL_errsavemsg(s.ctx, rc, file);
    return rc;
  }
  s.turned.emplace_back(copy);
  std::snprintf(file, cap, "%s", copy);
  return 0;
}

// One entry per page of a document; a text (rendered or not) takes one of
// the 100 documents a job may name, whatever its page count. A fax page is
// opened for its strip size, except in a clean-up (which does not depend on
// the pages existing); it is checked (check_page) when the job is queued
// and when it is read to be sent, which also turns it into the line's
// sense. A read that only asks what a job names (convert 0) does not
// refuse it for a page: the pages it names stay named.
ULERROR add_entries(JobReader& s, const char* file, long pages, bool per_page,
                    SHORT format, bool rotated, bool rendered) {
  const bool text = rendered || format == VQ_FORMAT_TEXT;
  for (long k = 1; k <= pages; ++k) {
    const bool slot = !text || k == 1;
    if (slot && s.slots >= VQ_MAXENTRIES) return 52719;
    // The entries and pages of a job are counted in 16 bits: texts that
    // would pass that are too much for one job.
    if (s.entries.size() >= 0x7FFF) return 52719;
    BATCHENTRY e;
    std::memset(&e, 0, sizeof e);
    if (per_page) {
      ULERROR rc = UL_getpageext(s.ctx, e.filename, file, static_cast<SHORT>(k));
      if (rc) return rc;
    } else {
      std::snprintf(e.filename, sizeof e.filename, "%s", file);
    }
    char logged[UL_PATHSIZE];
    std::snprintf(logged, sizeof logged, "%s", s.logname[0] ? s.logname : e.filename);
    UL_makeabsolute(s.ctx, logged);
    std::snprintf(e.logname, sizeof e.logname, "%s", logged);
    e.format = format;
    e.deletemode = s.del;
    e.fine = s.fine;
    e.rotate = rotated ? 1 : 0;
    if (format == VQ_FORMAT_FAX && s.how != JobRead::Cleanup) {
      if (holds_more_pages(s.ctx, e.filename)) {
        UL_errdebugstring(s.ctx, "more than one page in ", e.filename);
        return 52722;
      }
      const bool checked = !rendered && (s.how == JobRead::Summary || s.convert == 1);
      ULERROR rc = checked ? check_page(s.ctx, e.filename) : 0;
      if (!rc && checked && s.how == JobRead::Full) rc = line_sense(s, e.filename, sizeof e.filename);
      TIFFINFO ti;
      if (!rc) rc = UL_gettiff(s.ctx, e.filename, &ti, 0);
      if (rc) return rc;
      s.size += static_cast<DWORD>(ti.stripbytes);
    }
    s.entries.push_back(e);
    if (slot) ++s.slots;
  }
  return 0;
}

// A document command: checked (number dialled first, 1 to 999 pages), its
// pages counted and entered.
ULERROR job_document(JobReader& s, SHORT word, const char* p1, const char* p2) {
  if (!s.have_number) return 52721;
  char file[UL_PATHSIZE];
  std::snprintf(file, sizeof file, "%s", p1);
  UL_makeabsolute(s.ctx, file);
  long pages = 0;
  bool rendered = false;
  ULERROR rc = document_pages(s, word, file, p2, &pages, &rendered);
  if (rc) return rc;
  const bool rotated = word == VQ_CMD_SENDRTEXT || word == VQ_CMD_SENDRTEXTS;
  const SHORT format = (word == VQ_CMD_SENDIMAGE || word == VQ_CMD_SENDIMAGES ||
                        word == VQ_CMD_SENDTEXTS || rendered) ? VQ_FORMAT_FAX : VQ_FORMAT_TEXT;
  if (word != VQ_CMD_SENDTEXTS && word != VQ_CMD_SENDRTEXTS) {
    if (s.total + pages > 0x7FFF) return 52719;
    s.total = static_cast<SHORT>(s.total + pages);
  }
  trace_document(s.ctx, pages, numbered(word) ? ".nnn" : "", rotated, format, file, s.number, p1);
  rc = add_entries(s, file, pages, numbered(word) || rendered, format, rotated, rendered);
  s.logname[0] = 0;
  s.any_doc = true;
  ++s.docs;
  return rc;
}

// Reads the lines up to DONE; each line must end with its line end.
ULERROR read_job_lines(JobReader& s, ULREADLINE* rl) {
  while (!s.done) {
    SHORT status = 0, word = 0;
    char p1[VQ_JOBLINE + 1], p2[VQ_JOBLINE + 1];
    ULERROR rc = next_batch_line(s.ctx, rl, &status, &word, p1, p2, s.codes.end, s.codes.empty);
    if (rc) return rc;
    rc = is_document(word) ? job_document(s, word, p1, p2) : job_setting(s, word, p1);
    if (rc) return rc;
    if (!s.done && status == UL_LINEEND) return s.codes.end;
  }
  return 0;
}

ULERROR fill_info(const JobReader& s, BATCHINFO* info) {
  HANDLE mem = 0;
  void* ptr = nullptr;
  const size_t n = s.entries.empty() ? 1 : s.entries.size();
  ULERROR rc = UL_malloc(&mem, static_cast<DWORD>(sizeof(BATCHENTRY) * n), &ptr);
  if (rc) return rc;
  if (!s.entries.empty()) std::memcpy(ptr, s.entries.data(), sizeof(BATCHENTRY) * s.entries.size());
  info->count = static_cast<SHORT>(s.entries.size());
  info->totalpages = s.total;
  info->deletemode = s.del;
  for (const BATCHENTRY& e : s.entries)
    if (e.fine == 1) info->fine = 1;
  info->entries = static_cast<BATCHENTRY*>(ptr);
  info->handle = mem;
  std::snprintf(info->number, sizeof info->number, "%s", s.number);
  info->totalsize = s.size;
  return 0;
}

// The one reader of job files, behind FQ_batchinforead, the submission
// summary and FQ_deletebatch, so that a job accepted at submission is one
// the sender can read. Every way checks the documents alike (number dialled
// first, page counts 1 to 999, at most 100 entries) and, except the
// clean-up, opens each fax page file for its strip size. The summary passes
// over the words of other job kinds and accepts a job without fax
// documents; documents counts the document commands.
ULERROR read_job(HULINFO ctx, const char* jobfile, BATCHINFO* info, SHORT convert, JobRead how,
                 SHORT* documents = nullptr) {
  std::memset(info, 0, sizeof *info);
  ULERROR rc = ensure_words(ctx);
  if (rc) return rc;

  char name[UL_PATHSIZE];
  std::snprintf(name, sizeof name, "%s", jobfile);
  UL_makeabsolute(ctx, name);
  ULREADLINE rl{};
  rc = UL_openreadline(ctx, &rl, name);
  if (rc) return rc;
  JobReader s{};
  s.ctx = ctx;
  s.how = how;
  s.codes = line_codes(how);
  s.convert = convert;
  s.fine = 1;
  rc = read_job_lines(s, &rl);
  UL_closereadline(ctx, &rl);
  if (!rc) rc = fill_info(s, info);
  if (rc) {
    for (const auto& [base, pages] : s.rendered) remove_rendered(ctx, base.c_str(), pages);
    for (const std::string& page : s.turned) UL_unlink(page.c_str());
    return rc;
  }
  if (documents) *documents = s.docs;
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR FQ_getbatchparm(HULINFO ctx, SHORT* word, char* p1, char* p2,
                                   const char* line) {
  *word = 0;
  p1[0] = p2[0] = 0;
  char first[VQ_JOBLINE + 1];
  const char* rest = token(line, first, sizeof first);
  if (!first[0]) return fail(ctx, "FQ_getbatchparm", 52515);
  for (int i = 0; i < 25; ++i) {
    if (g_words[i][0] && iequal(first, g_words[i])) {
      *word = static_cast<SHORT>(VQ_CMD_DIAL + i);
      break;
    }
  }
  if (!*word) {
    // Only the word: the rest of an unknown line may hold a secret.
    UL_errdebugstring(ctx, "line = ", first);
    return fail(ctx, "FQ_getbatchparm", 52516);
  }
  if (*word == VQ_CMD_DIAL) {
    strip_into(p1, rest, VQ_JOBLINE + 1);
    return 0;
  }
  char tmp[VQ_JOBLINE + 1];
  rest = token(rest, tmp, sizeof tmp);
  strip_into(p1, tmp, VQ_JOBLINE + 1);
  token(rest, tmp, sizeof tmp);
  strip_into(p2, tmp, VQ_JOBLINE + 1);
  return 0;
}

KOV_EXPORT void FQ_dialnumber(const char* dial, char* number) {
  std::string d = dial ? dial : "";
  size_t a = d.find('|');
  if (a != std::string::npos) {
    size_t b = d.find('|', a + 1);
    d = d.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  }
  std::snprintf(number, 80, "%.79s", d.c_str());
}

KOV_EXPORT ULERROR FQ_batchinforead(HULINFO ctx, const char* jobfile, BATCHINFO* info,
                                    SHORT convert) {
  ULERROR rc = kovul::no_throw(ctx, "FQ_batchinforead", [&]() {
    return read_job(ctx, jobfile, info, convert, JobRead::Full);
  });
  return fail(ctx, "FQ_batchinforead", rc);
}

KOV_EXPORT FQNEWPAGES FQ_setnewpageswatch(FQNEWPAGES watch) { return g_newpages.exchange(watch); }

KOV_EXPORT ULERROR FQ_batchinfoclose(HULINFO, BATCHINFO* info) {
  if (info->handle) UL_free(info->handle);
  info->handle = 0;
  info->entries = nullptr;
  return 0;
}

KOV_EXPORT ULERROR FQ_getinfofrombatch(HULINFO ctx, QUEUEREC* rec) {
  BATCHINFO info;
  SHORT docs = 0;
  ULERROR rc = read_job(ctx, rec->jobfile, &info, 0, JobRead::Summary, &docs);
  if (rc) return fail(ctx, "FQ_getinfofrombatch", rc);
  std::snprintf(rec->faxnumber, sizeof rec->faxnumber, "%.50s", info.number);
  rec->totalpages = info.totalpages;
  rec->doccount = docs;
  FQ_batchinfoclose(ctx, &info);
  return 0;
}

KOV_EXPORT ULERROR FQ_cleanupbatch(HULINFO ctx, BATCHINFO* info, SHORT deleteall) {
  char list[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, list, ULPATH_FILELIST);
  if (rc) return rc;
  for (SHORT i = 0; i < info->count; ++i) {
    const BATCHENTRY& e = info->entries[i];
    switch (e.deletemode) {
      case 0:
        if (deleteall) UL_remove(e.filename);
        break;
      case 1:
        UL_remove(e.filename);
        break;
      case 2:
        rc = UL_deletefilelistremove(ctx, list, e.filename);
        if (rc) return rc;
        break;
      default:
        return ULERR_OPTION;
    }
  }
  return 0;
}

KOV_EXPORT ULERROR FQ_deletebatch(HULINFO ctx, const char* jobfile, SHORT deleteall) {
  BATCHINFO info;
  ULERROR rc = read_job(ctx, jobfile, &info, 0, JobRead::Cleanup);
  if (rc) return fail(ctx, "FQ_deletebatch", rc);
  rc = FQ_cleanupbatch(ctx, &info, deleteall);
  FQ_batchinfoclose(ctx, &info);
  if (rc) return fail(ctx, "FQ_deletebatch", rc);
  char name[UL_PATHSIZE];
  std::snprintf(name, sizeof name, "%s", jobfile);
  UL_makeabsolute(ctx, name);
  UL_remove(name);
  return 0;
}
