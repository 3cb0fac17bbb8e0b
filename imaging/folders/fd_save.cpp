// KOVFD: saving the folder (page copies and the folder file DATA\<name>.FLD),
// storing a file set as one numbered document, reading a folder file's
// header, exporting and importing a page, and the offer to save.
#include "fd_internal.h"

#include "kovlib1.h"
#include "kovux.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace fd;

namespace {

// A dot inside a folder name is not an extension: C:\A.B\DOC comes back unchanged, and
// C:\A.B\DOC.001 loses only .001.
std::string strip_ext(const std::string& name) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of('\\');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// Gives the extension without its dot; a name with no extension and a name ending in a dot both
// give an empty string.
std::string ext_of(const std::string& name) {
  std::string base = strip_ext(name);
  return base.size() < name.size() ? name.substr(base.size() + 1) : std::string();
}

// Pads to at least three digits: page 12 gives .012 and page 1000 gives .1000. The buffer has room
// for the dot, six digits and the terminator.
std::string page_name(const std::string& base, int page) {
  char ext[8];
  std::snprintf(ext, sizeof ext, ".%03d", page);
  return base + ext;
}

// The destination base of a named folder: the data folder and a new P name.
ULERROR named_base(HULINFO ctx, std::string* base) {
  char unique[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, unique, ULPATH_UNIQUE);
  if (rc) return rc;
  *base = data_folder(ctx) + unique;
  return 0;
}

// Writes in blocks of 0x4000 bytes because UL_writedata takes its length as a WORD. An image of
// 40000 bytes goes out as 16384, 16384 and 7232. After a failed write the file is closed first and
// then removed, so no partial folder file stays behind.
ULERROR write_image(HULINFO ctx, const std::string& file, const std::vector<BYTE>& image) {
  HANDLE f = 0;
  ULERROR rc = UL_createfile(ctx, file.c_str(), UL_CREATE_NEW, &f);
  if (rc) return rc;
  for (size_t at = 0; rc == 0 && at < image.size(); at += 0x4000) {
    size_t n = std::min<size_t>(0x4000, image.size() - at);
    rc = UL_writedata(ctx, f, image.data() + at, static_cast<WORD>(n));
  }
  UL_closefile(ctx, f);
  if (rc) UL_remove(file.c_str());
  return rc;
}

// Copies every entry to base.001, .002 ... and composes the folder file.
ULERROR save_folder(HULINFO ctx, const char* file, const char* name, const char* description,
                    std::vector<BYTE>* image) {
  UTLIST* l = list();
  if (!l) return ULERR_SYSTEM;
  std::string base;
  ULERROR rc = 0;
  // In named mode the file argument is ignored and the pages get a fresh unique base in the data
  // folder; otherwise the base is the given file without its extension.
  if (named_mode() > 0) rc = named_base(ctx, &base);
  else base = strip_ext(file ? file : "");
  if (rc) return rc;
  if (base.empty()) return ULERR_OPTION;
  SHORT keep = position();
  FLDHEADER h;
  read_header(&h);
  // An empty or null name or description leaves the one already in the shared header.
  if (name && *name) copytext(h.name, sizeof h.name, name);
  if (description && *description) copytext(h.description, sizeof h.description, description);
  h.count = l->count;
  h.position = keep;
  // FD_readfolderfile later checks this size against the count and the file's length, so the three
  // must agree.
  h.entrysize = static_cast<DWORD>(l->count) * FD_ENTRYSIZE;
  write_header(&h);
  image->assign(FD_HEADERSIZE, 0);
  FD_encodeheader(&h, image->data());
  for (SHORT i = 1; rc == 0 && i <= l->count; ++i) {
    FDENTRY e{};
    if (!entry_at(ctx, i, &e)) return ULERR_SYSTEM;
    std::string copy = page_name(base, i);
    // An entry that already lies under its target name needs no copy. Note the argument order of
    // UL_copyfile: target first, then source.
    if (UL_strcmp(ctx, copy.c_str(), e.name) != 0) rc = UL_copyfile(ctx, copy.c_str(), e.name);
    if (rc) break;
    // The copy is the folder's file from now on; a temporary original is
    // no longer referred to by anything, so it goes.
    if (e.flags & FDF_TEMPORARY) UL_remove(e.name);
    e.flags = static_cast<WORD>((e.flags | FDF_SAVED) & ~FDF_TEMPORARY);
    copytext(e.name, sizeof e.name, copy.c_str());
    rc = update_entry(ctx, &e);
    // Encoded only after the name and flags were changed, so the image describes the saved copies
    // and not the files they came from.
    BYTE entry[FD_ENTRYSIZE];
    FD_encodeentry(&e, entry);
    image->insert(image->end(), entry, entry + FD_ENTRYSIZE);
  }
  // Also reached when a copy failed. Entries handled before the failure already refer to their new
  // files, so the shared current-document block must be rebuilt in that case too.
  if (keep > 0) entry_at(ctx, keep, nullptr);
  update_current(ctx);
  if (rc == 0) state().modified = false;
  return rc;
}

// Saves in two stages: save_folder copies the pages and composes the image, and only if that
// succeeds is the image written as the .FLD file. A failed page copy therefore leaves no folder
// file that names missing pages.
ULERROR save_named(HULINFO ctx, HWND viewer) {
  FLDHEADER h;
  read_header(&h);
  // Local copies with room for 8 and 80 characters plus the terminator; FD_openfolder works on
  // these, so the shared header keeps its values if that call fails.
  char name[9], description[81];
  copytext(name, sizeof name, h.name);
  copytext(description, sizeof description, h.description);
  ULERROR rc = FD_openfolder(ctx, name, description, nullptr, 2);
  if (rc) return rc;
  // Done before both uses, so the name in the header and the name of the .FLD file have the same
  // case.
  FD_toupper(name);
  std::vector<BYTE> image;
  rc = save_folder(ctx, nullptr, name, description, &image);
  if (rc == 0) rc = write_image(ctx, data_folder(ctx) + name + ".FLD", image);
  if (rc == 0 && window_ok(viewer)) FD_startdisp(ctx, viewer);
  return rc;
}

// Saves only the page copies under a name the user picks; the image that save_folder composes is
// dropped, so no folder file results.
ULERROR save_unnamed(HULINFO ctx, HWND viewer) {
  char file[UL_PATHSIZE] = "";
  std::string title = lang_text(ctx, 3419), filter = lang_text(ctx, 3401);
  std::string data = data_folder(ctx);
  SHORT format = 0;
  ULERROR rc = UT_ofngetfile(ctx, filter.c_str(), title.c_str(), 2, file, data.c_str(), &format);
  if (rc) return rc;
  UTLIST* l = list();
  std::string ext = ext_of(file);
  // Several entries become numbered pages, so an extension such as TIF is refused. A name without
  // an extension passes, because FD_isnumeric accepts empty text.
  if (l && l->count >= 2 && !FD_isnumeric(ctx, ext.c_str())) {
    MessageBeep(0);
    UT_errdisplay(ctx, FDERR_NONNUMERIC);
    return FDERR_NONNUMERIC;
  }
  std::vector<BYTE> image;
  rc = save_folder(ctx, file, nullptr, nullptr, &image);
  if (rc == 0 && window_ok(viewer)) FD_startdisp(ctx, viewer);
  return rc;
}

// Asks whether to replace; -1 ends (13000), 1 replaces the rest.
ULERROR may_overwrite(HULINFO ctx, const std::string& target, bool* allowed) {
  SHORT exists = 0;
  UL_checkfileexist(target.c_str(), &exists);
  if (!exists || *allowed) return 0;
  if (ask(ctx, 3406, MB_YESNO | MB_ICONQUESTION) != IDYES) return ULERR_USERABORT;
  *allowed = true;
  return 0;
}

// The base has three sources in order of precedence: a unique name in named mode, the caller's
// name made absolute, and otherwise a file dialog, whose error or cancellation is returned to the
// caller.
ULERROR savefiles_base(HULINFO ctx, const char* name, std::string* base) {
  if (named_mode() > 0) return named_base(ctx, base);
  if (name && *name) {
    char full[UL_PATHSIZE];
    copytext(full, sizeof full, name);
    UL_makeabsolute(ctx, full);
    *base = full;
    return 0;
  }
  char file[UL_PATHSIZE] = "";
  std::string title = lang_text(ctx, 3420), filter = lang_text(ctx, 3401);
  SHORT format = 0;
  ULERROR rc = UT_ofngetfile(ctx, filter.c_str(), title.c_str(), 2 | 0x200, file, data_folder(ctx).c_str(), &format);
  if (rc == 0) *base = file;
  return rc;
}

}  // namespace

namespace fd {

ULERROR offer_save(HULINFO ctx, HWND viewer) {
  UTLIST* l = list();
  // Changes alone lead to the question only in named mode, while an import does so in either mode.
  // An empty list is never offered for saving.
  bool ask_now = ((named_mode() > 0 && state().modified) || state().imported) && l && l->count > 0;
  ULERROR rc = 0;
  if (ask_now && ask(ctx, 3418, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    rc = FD_wndsavefolder(ctx, viewer);
    state().modified = false;
  }
  // Cleared whatever the answer, so one import raises the question once.
  state().imported = false;
  return rc;
}

}  // namespace fd

// Copies the pages and updates the list, but discards the composed image; writing a folder file is
// left to save_named.
KOV_EXPORT ULERROR FD_savefolder(HULINFO ctx, const char* file, const char* name, const char* description) {
  std::vector<BYTE> image;
  return save_folder(ctx, file, name, description, &image);
}

// Stores the files of names, an array of count fields of 81 bytes each, as consecutive pages of
// one base. The folder's list is not extended by this; an entry joins it through FD_addfiles.
KOV_EXPORT ULERROR FD_savefiles(HULINFO ctx, const char* names, SHORT count, const char* name,
                                const char* description, WORD flags, HWND viewer) {
  if (!names || count < 0) return ULERR_OPTION;
  std::string base;
  ULERROR rc = savefiles_base(ctx, name, &base);
  if (rc) return rc;
  std::string ext = ext_of(base);
  bool numbered = !ext.empty() && FD_isnumeric(ctx, ext.c_str());
  // A numeric extension sets the starting page: DOC.005 gives first = 4, so the files become
  // DOC.005, DOC.006 and so on. Without one they start at .001.
  int first = numbered ? std::atoi(ext.c_str()) - 1 : 0;
  base = strip_ext(base);
  // A base that already carries a page number replaces existing pages without asking; otherwise
  // the first existing target raises the question.
  bool overwrite = numbered;
  SHORT keep = position();
  // A viewer showing a page of this set lets go of it first.
  FDCURRENT c;
  read_current(&c);
  if (window_ok(viewer) && UL_strcmp(ctx, strip_ext(c.name).c_str(), base.c_str()) == 0) FD_cleardisplay(ctx, viewer);
  for (SHORT i = 0; rc == 0 && i < count; ++i) {
    char source[82];
    copytext(source, sizeof source, names + 81 * static_cast<size_t>(i));
    SHORT exists = 0;
    UL_checkfileexist(source, &exists);
    // A missing source stops the loop before the overwrite question is asked; pages copied earlier
    // remain.
    if (!exists) rc = FDERR_NOFILE;
    std::string target = page_name(base, first + i + 1);
    if (rc == 0) rc = may_overwrite(ctx, target, &overwrite);
    if (rc == 0) rc = UL_copyfile(ctx, target.c_str(), source);
  }
  // The shared header changes only after every file was copied, and an empty argument leaves its
  // field alone.
  if (rc == 0 && ((name && *name) || (description && *description))) {
    FLDHEADER h;
    read_header(&h);
    if (name && *name) copytext(h.name, sizeof h.name, name);
    if (description && *description) copytext(h.description, sizeof h.description, description);
    write_header(&h);
  }
  (void)flags;  // the flags of a stored set describe the sender's files only
  if (keep > 0) FD_lowgoto(ctx, keep);
  if (window_ok(viewer)) FD_startdisp(ctx, viewer);
  return rc;
}

KOV_EXPORT ULERROR FD_wndsavefolder(HULINFO ctx, HWND viewer) {
  ULERROR rc = named_mode() > 0 ? save_named(ctx, viewer) : save_unnamed(ctx, viewer);
  // A cancelled save is no error to report, and save_unnamed has already shown the message for a
  // non-numeric extension; both codes still go back to the caller.
  if (rc && rc != ULERR_USERABORT && rc != FDERR_NONNUMERIC) UL_errmsg(ctx, "FD_wndsavefolder", rc);
  return rc;
}

// Decodes into a local header and hands it over only after the size check, so the caller's
// structure is untouched on failure.
KOV_EXPORT ULERROR FD_readfolderfile(HULINFO ctx, const char* file, FLDHEADER* header) {
  if (!file || !header) return ULERR_OPTION;
  HANDLE f = 0;
  ULERROR rc = UL_openreadfile(ctx, file, UL_OPEN_SHARED | UL_OPEN_READONLY, &f);
  if (rc) return rc;
  BYTE image[FD_HEADERSIZE];
  rc = UL_readdata(ctx, f, image, FD_HEADERSIZE);
  DWORD size = 0;
  if (rc == 0) rc = UL_getfilesize(ctx, file, &size);
  // Closed before the result is examined, so a failed read does not leave the handle open.
  UL_closefile(ctx, f);
  if (rc) return rc;
  FLDHEADER h;
  FD_decodeheader(image, &h);
  // The header must describe exactly the entries that follow.
  bool whole = h.count >= 0 && h.entrysize == static_cast<DWORD>(h.count) * FD_ENTRYSIZE &&
               size == FD_HEADERSIZE + h.entrysize;
  if (!whole) {
    UL_errmsg(ctx, "FD_readfolderfile", ULERR_READ);
    return ULERR_READ;
  }
  *header = h;
  return 0;
}

// Takes the page from the shared current-document block, so it does not need the list to belong to
// this process.
KOV_EXPORT ULERROR FD_exportpage(HULINFO ctx) {
  FDCURRENT c;
  read_current(&c);
  if (c.count == 0 || !c.name[0]) return FDERR_NOSELECTION;
  const Links& l = links();
  if (!l.savefile) return ULERR_NOTBUILT;
  return l.savefile(ctx, c.name, lang_text(ctx, 3412).c_str());
}

// Converts the chosen file into a new temporary file and adds that one to the folder, so the list
// never refers to the user's source. FDF_TEMPORARY tells save_folder to drop the file once it has
// its own copy.
KOV_EXPORT ULERROR FD_importfile(HULINFO ctx) {
  char source[UL_PATHSIZE] = "";
  std::string filter = lang_text(ctx, 3402), title = lang_text(ctx, 3407);
  SHORT format = 0;
  ULERROR rc = UT_ofngetfile(ctx, filter.c_str(), title.c_str(), 1 | 0x10, source, data_folder(ctx).c_str(), &format);
  if (rc) return rc;
  char target[UL_PATHSIZE] = "";
  rc = UX_getlocaltempfile(ctx, target, 0);
  if (rc == 0) rc = FI_convertfile(ctx, source, target, 2);
  if (rc == 0) rc = FD_addfiles(ctx, target, 1, FDF_TEMPORARY);
  if (rc) return rc;
  // Set only once the page is in the list; offer_save reads it to ask about saving even outside
  // named mode.
  state().imported = true;
  DWORD viewer = 0;
  UL_gethandle(ctx, &viewer, ULSLOT_DLGPARENT);
  HWND v = static_cast<HWND>(viewer);
  // Without a usable viewer the import still counts as successful, and the page is simply not
  // displayed.
  return window_ok(v) ? FD_dispcurdoc(ctx, v) : 0;
}
