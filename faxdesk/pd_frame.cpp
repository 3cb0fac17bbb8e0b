// The fax desk library's frame: the process-wide state that PD_open builds
// and PD_close releases, the settings record DATA\pd.dat, the settings of
// the program INI's [FAX OPERATION] and [GENERAL] sections, and the
// parameter exports.
#include "pd_desk.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A key whose value reads back as this default is absent.
const char kAbsent[] = "@#$%";
const char kFrameSection[] = "FAX OPERATION";

// [GENERAL] keys (KOVUL key numbers).
constexpr INIKEYID kUserName = 4150, kFrameCompany = 4151, kFaxNumber = 4153, kFramePrefix = 4160,
                   kFrameSuffix = 4161;

// The single process-wide record. PD_state hands out a reference to it and PD_settings a pointer
// into it. PD_close assigns a fresh PDSTATE over it in place, so a kept pointer still points at
// the record but then finds its contents reset.
PDSTATE g_state;

// Finds both things a profile call needs: the key's name, loaded from KOVLANG.DLL by its number,
// and the path of the INI. When the name can't be loaded, file is left unwritten, so callers must
// test the result before using either.
ULERROR key_and_file(HULINFO ctx, WORD keyid, char* key, char* file) {
  ULERROR rc = UL_loadmessage(ctx, key, "KOVLANG.DLL", keyid);
  if (rc != 0) return rc;
  return UL_getpathname(ctx, file, ULPATH_INI);
}

// Low byte first, whatever the machine's own order: -2 is 0xFFFE and is stored as FE FF.
void put16(BYTE* p, SHORT v) {
  p[0] = static_cast<BYTE>(v & 0xFF);
  p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}
void put32(BYTE* p, LONG v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>((static_cast<DWORD>(v) >> (8 * i)) & 0xFF);
}
// The cast back to SHORT restores the sign: FF FF gives 65535 and then -1.
SHORT get16(const BYTE* p) { return static_cast<SHORT>(p[0] | (p[1] << 8)); }
LONG get32(const BYTE* p) {
  return static_cast<LONG>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}
// A text field: its bytes as they lie, the last one always a terminator.
void puttext(BYTE* p, const char* text, size_t size) {
  // Copies size bytes without looking for a terminator, so text must point to a buffer at least
  // that large, not merely to a short string. A field of 26 bytes keeps at most 25 characters.
  std::memcpy(p, text, size);
  p[size - 1] = 0;
}
void gettext(const BYTE* p, char* text, size_t size) {
  std::memcpy(text, p, size);
  text[size - 1] = 0;
}

// A decimal integer as the settings read it: text that is no number gives 0.
SHORT frame_number_of(const char* text) { return static_cast<SHORT>(std::atoi(text)); }

// The copy of in without outer blanks, cut to width characters.
void stripped(char* out, const char* in, int width) { PD_stripcopy(out, in, width); }

}  // namespace

PDSTATE& PD_state() { return g_state; }
PDSETTINGS* PD_settings() { return &g_state.settings; }

// Writes each field at a fixed offset instead of copying the struct, so the file doesn't depend on
// padding or byte order. The fields join without gaps: accesscode starts at 4 and takes 26 bytes,
// so account starts at 30. A changed width moves every later offset, here and in
// PD_decodesettings, and makes existing files unreadable.
void PD_encodesettings(const PDSETTINGS* s, BYTE* b) {
  std::memset(b, 0, PDSETTINGS_SIZE);
  put32(b + 0, s->cardon);
  puttext(b + 4, s->accesscode, 26);
  puttext(b + 30, s->account, 26);
  put32(b + 56, s->accessbefore);
  put32(b + 60, s->accountbefore);
  puttext(b + 64, s->username, 80);
  puttext(b + 144, s->company, 80);
  puttext(b + 224, s->faxnumber, 80);
  std::memcpy(b + 304, s->reserved1, 33);
  puttext(b + 337, s->prefix, 31);
  puttext(b + 368, s->suffix, 31);
  puttext(b + 399, s->headerlogo, 80);
  puttext(b + 479, s->footerlogo, 80);
  std::memcpy(b + 559, s->reserved2, 111);
  put16(b + 670, s->clearfolder);
  put16(b + 672, s->finemode);
  put16(b + 674, s->sendcover);
  put16(b + 676, s->deleteafter);
  put16(b + 678, s->covertemplate);
  std::memcpy(b + 680, s->reserved3, 2);
}

// Mirrors PD_encodesettings offset for offset. It checks no length, so b must hold a whole record;
// PD_readdata tests the file's size before it calls this.
void PD_decodesettings(const BYTE* b, PDSETTINGS* s) {
  s->cardon = get32(b + 0);
  gettext(b + 4, s->accesscode, 26);
  gettext(b + 30, s->account, 26);
  s->accessbefore = get32(b + 56);
  s->accountbefore = get32(b + 60);
  gettext(b + 64, s->username, 80);
  gettext(b + 144, s->company, 80);
  gettext(b + 224, s->faxnumber, 80);
  std::memcpy(s->reserved1, b + 304, 33);
  gettext(b + 337, s->prefix, 31);
  gettext(b + 368, s->suffix, 31);
  gettext(b + 399, s->headerlogo, 80);
  gettext(b + 479, s->footerlogo, 80);
  std::memcpy(s->reserved2, b + 559, 111);
  s->clearfolder = get16(b + 670);
  s->finemode = get16(b + 672);
  s->sendcover = get16(b + 674);
  s->deleteafter = get16(b + 676);
  s->covertemplate = get16(b + 678);
  std::memcpy(s->reserved3, b + 680, 2);
}

// The caller's buffer must hold 80 bytes, the limit given to snprintf. On an error name is left
// unwritten.
ULERROR PD_getdatafile(HULINFO ctx, char* name) {
  char dir[UL_PATHSIZE] = "";
  ULERROR rc = UL_getpathname(ctx, dir, ULPATH_DATA);
  if (rc != 0) return rc;
  UL_addpath(dir);
  std::snprintf(name, 80, "%s%s", dir, "pd.dat");
  return 0;
}

// Sets only these six fields. The rest, among them covertemplate and the calling card's texts,
// keep what s already held, so s must be an initialised record.
ULERROR PD_defdata(HULINFO, PDSETTINGS* s) {
  s->finemode = 1;
  s->sendcover = 1;
  s->clearfolder = 1;
  s->deleteafter = 0;
  std::snprintf(s->headerlogo, sizeof s->headerlogo, "HEADER");
  std::snprintf(s->footerlogo, sizeof s->footerlogo, "FOOTER");
  return 0;
}

ULERROR PD_readdata(HULINFO ctx, PDSETTINGS* s) {
  char name[80];
  ULERROR rc = PD_getdatafile(ctx, name);
  if (rc != 0) return rc;
  SHORT exists = 0;
  // A missing file isn't an error: it marks the first use and yields the defaults with result 0.
  UL_checkfileexist(name, &exists);
  if (!exists) {
    g_state.firstuse = 1;
    return PD_defdata(ctx, s);
  }
  // The file must hold exactly one record: anything else is not ours to read.
  DWORD size = 0;
  rc = UL_getfilesize(ctx, name, &size);
  if (rc == 0 && size != PDSETTINGS_SIZE) {
    UL_errdebuglong(ctx, "pd.dat has a wrong size: ", static_cast<LONG>(size));
    UL_errsavemsg(ctx, ULERR_READ, name);
    rc = ULERR_READ;
  }
  HANDLE f = 0;
  BYTE image[PDSETTINGS_SIZE];
  // Each step runs only while rc is 0, and the handle starts at 0, so the close below happens just
  // when an open gave a handle.
  if (rc == 0) rc = UL_openfile(ctx, name, 2, &f);
  if (rc == 0) rc = UL_readdata(ctx, f, image, PDSETTINGS_SIZE);
  if (f) UL_closefile(ctx, f);
  if (rc != 0) {
    UL_errmsg(ctx, "PD_readdata", rc);
    return rc;
  }
  // The record is decoded only after the whole image was read, so a failed read leaves s as it
  // was.
  PD_decodesettings(image, s);
  g_state.firstuse = 0;
  return 0;
}

ULERROR PD_writedata(HULINFO ctx, const PDSETTINGS* s) {
  char name[80];
  ULERROR rc = PD_getdatafile(ctx, name);
  if (rc != 0) return rc;
  // The image contains zero bytes, so it is handed on with an explicit length; a string built from
  // the pointer alone would end at the first zero.
  BYTE image[PDSETTINGS_SIZE];
  PD_encodesettings(s, image);
  // The record holds the calling card: readable by its owner only.
  rc = PD_writewhole(ctx, name, std::string(reinterpret_cast<const char*>(image), sizeof image), true);
  if (rc != 0) UL_errmsg(ctx, "PD_writedata", rc);
  return rc;
}

// Reads the nine keys in their order. A key that is absent leaves its field
// as pd.dat had it; the result is then 1, so that PD_open writes the
// missing keys.
ULERROR PD_readsettings(HULINFO ctx, PDSETTINGS* s) {
  // The data file comes first because it supplies the values that the INI keys then override one
  // by one.
  ULERROR rc = PD_readdata(ctx, s);
  if (rc != 0) return rc;
  struct Key {
    WORD id;
    SHORT* number;
    char* text;
  };
  // Each row has exactly one target, either number or text. COVERFIRST and DELETEAUTOPRINT go to
  // g_state because they aren't part of the pd.dat record.
  const Key keys[] = {
      {PDKEY_FINEMODE, &s->finemode, nullptr},        {PDKEY_SENDCOVER, &s->sendcover, nullptr},
      {PDKEY_DELETEAFTER, &s->deleteafter, nullptr},  {PDKEY_CLEARFOLDER, &s->clearfolder, nullptr},
      {PDKEY_TEMPLATE, &s->covertemplate, nullptr},   {PDKEY_HEADER, nullptr, s->headerlogo},
      {PDKEY_FOOTER, nullptr, s->footerlogo},         {PDKEY_COVERFIRST, &g_state.coverfirst, nullptr},
      {PDKEY_DELETEAUTOPRINT, &g_state.deleteautoprint, nullptr},
  };
  ULERROR result = 0;
  for (const Key& k : keys) {
    char value[UL_INIVALUESIZE];
    rc = PD_getoperationparm(ctx, kFrameSection, k.id, value);
    if (rc == 1) {
      // DELETE AFTER AUTOPRINT is never written: its absence is the rule.
      if (k.id != PDKEY_DELETEAUTOPRINT) result = 1;
      continue;
    }
    if (rc != 0) return rc;
    if (k.number) *k.number = frame_number_of(value);
    // The 80 is the size of both logo fields, the only text targets in the table; a shorter text
    // field added here would need its own size.
    if (k.text) std::snprintf(k.text, 80, "%s", value);
  }
  if (result == 0) {
    char value[UL_INIVALUESIZE];
    PD_getoperationparm(ctx, kFrameSection, PDKEY_NOWARNING, value);
    PD_getoperationparm(ctx, kFrameSection, PDKEY_POPMESSAGE, value);
  }
  return result;
}

// Writes pd.dat first and the INI keys after it, stopping at the first failure. What was written
// before that stays, so the two stores can then differ. PD_readsettings lets the INI value win.
ULERROR PD_savesettings(HULINFO ctx, const PDSETTINGS* s) {
  ULERROR rc = PD_writedata(ctx, s);
  if (rc != 0) return rc;
  auto num = [](SHORT v) { return std::to_string(v); };
  const std::pair<WORD, std::string> keys[] = {
      {PDKEY_FINEMODE, num(s->finemode)},       {PDKEY_SENDCOVER, num(s->sendcover)},
      {PDKEY_DELETEAFTER, num(s->deleteafter)}, {PDKEY_CLEARFOLDER, num(s->clearfolder)},
      {PDKEY_HEADER, s->headerlogo},            {PDKEY_FOOTER, s->footerlogo},
      {PDKEY_TEMPLATE, num(s->covertemplate)},  {PDKEY_COVERFIRST, num(g_state.coverfirst)},
  };
  for (const auto& k : keys) {
    rc = PD_saveoperationparm(ctx, kFrameSection, k.first, k.second.c_str());
    if (rc != 0) return rc;
  }
  return 0;
}

// The five [GENERAL] values. A key that is missing reads empty: the trace
// names it, and the settings stay usable.
ULERROR PD_getuserdata(HULINFO ctx, PDSETTINGS* s) {
  // Each width is the field's size less its terminator: 79 for 80 bytes, 30 for 31.
  const struct {
    INIKEYID key;
    char* field;
    int width;
  } keys[] = {{kUserName, s->username, 79}, {kFrameCompany, s->company, 79}, {kFaxNumber, s->faxnumber, 79},
              {kFramePrefix, s->prefix, 30},     {kFrameSuffix, s->suffix, 30}};
  for (const auto& k : keys) {
    char value[UL_INIVALUESIZE] = "";
    ULERROR rc = FQ_lowgetparmstring(ctx, 1, "GENERAL", k.key, value);
    if (rc == VQERR_MISSINGPARM) {
      UL_errdebugint(ctx, "PD_getuserdata: missing [GENERAL] key ", k.key);
      value[0] = 0;
    } else if (rc != 0) {
      return rc;
    }
    // Overwrites what pd.dat supplied for these five fields, even with an empty text when the key
    // is missing. The INI therefore decides them at each successful PD_open.
    stripped(k.field, value, k.width);
  }
  return 0;
}

KOV_EXPORT ULERROR PD_open(HULINFO ctx) {
  PDSTATE& st = g_state;
  // The last numbers are loaded once and kept until PD_close resets the flag. If loading fails the
  // flag stays false, so PD_close won't write the cleared table over the stored one.
  if (!st.lastloaded) {
    std::memset(st.last, 0, sizeof st.last);
    ULERROR rc = PD_getlastnumbers(ctx);
    if (rc != 0) return rc;
    st.lastloaded = true;
  }
  ULERROR rc = PD_readsettings(ctx, &st.settings);
  if (rc == 1) {
    // The result of the save is not used: the library opens with the settings in memory even if
    // they couldn't be written.
    PD_savesettings(ctx, &st.settings);
  } else if (rc != 0) {
    // An unreadable pd.dat: defaults, written back whole.
    PD_defdata(ctx, &st.settings);
    PD_savesettings(ctx, &st.settings);
  }
  // Set before FQ_open and PD_getuserdata, so when one of them fails PD_close still saves the
  // settings.
  st.open = true;
  // The session works on these copies of finemode, deleteafter and clearfolder. PD_close carries
  // them back into the settings before saving, so a change made only in the settings record is
  // lost there.
  st.finemode = st.settings.finemode;
  st.PD_cover = 0;
  st.deleteafter = st.settings.deleteafter;
  st.clearfolder = st.settings.clearfolder;
  UT_clearlist(ctx, &st.phonelst);
  st.phonelst = UTLIST{};
  st.phonepos = 0;
  // PD_getuserdata reads through the FQ library, so that library is opened first.
  rc = FQ_open(ctx);
  if (rc != 0) return rc;
  return PD_getuserdata(ctx, &st.settings);
}

KOV_EXPORT ULERROR PD_close(HULINFO ctx) {
  PDSTATE& st = g_state;
  FQ_close(ctx);
  PD_bookfree(ctx);
  // Without a completed settings load the record holds only its initial values, and saving it
  // would replace the user's stored settings.
  if (st.open) {
    st.settings.finemode = st.finemode;
    st.settings.clearfolder = st.clearfolder;
    st.settings.deleteafter = st.deleteafter;
    PD_savesettings(ctx, &st.settings);
  }
  if (st.lastloaded) PD_savelastnumbers(ctx);
  // The note must be freed before the reset below, which drops the pointer to it.
  if (st.cover.note) UL_free(st.cover.note);
  UT_clearlist(ctx, &st.phonelst);
  PD_pbcachefree(ctx);
  const SHORT autoprint = st.autoprint, trace = st.tracelevel;
  // Also clears open and lastloaded, so the next PD_open loads everything again.
  st = PDSTATE{};
  // The parameters OMDESK gives before the library opens survive a close.
  st.autoprint = autoprint;
  st.tracelevel = trace;
  return 0;
}

// Knows numbers 4 and 5 only. For another number the result is still 0 and *word keeps its old
// value, so callers should initialise it.
KOV_EXPORT ULERROR PD_getparm(HULINFO, SHORT which, SHORT* word) {
  if (!word) return 0;
  if (which == 4) *word = g_state.PD_cover;
  if (which == 5) *word = g_state.autoprint;
  return 0;
}

// Numbers 1 to 3 replace prefix, username and suffix in memory, cut to fit their fields.
// PD_savesettings writes no [GENERAL] key, so the next PD_open reads the INI's values over them.
// Number 5 works before the library is open.
KOV_EXPORT ULERROR PD_adjustparm(HULINFO ctx, SHORT which, const void* value) {
  PDSTATE& st = g_state;
  switch (which) {
    case 1:
    case 2:
    case 3: {
      // Before PD_open there is no settings record: PD_open reads [GENERAL].
      if (!st.open || !value) return 0;
      const char* text = static_cast<const char*>(value);
      if (which == 1) std::snprintf(st.settings.prefix, sizeof st.settings.prefix, "%.30s", text);
      if (which == 2) std::snprintf(st.settings.username, sizeof st.settings.username, "%.79s", text);
      if (which == 3) std::snprintf(st.settings.suffix, sizeof st.settings.suffix, "%.30s", text);
      return 0;
    }
    case 5:
      if (value) st.autoprint = *static_cast<const SHORT*>(value);
      return 0;
    // Any other number, 4 included, ignores value and fetches the trace level anew; if that fails,
    // the old level stays.
    default: {
      SHORT level = 0;
      ULERROR rc = UL_getparm(ctx, ULPARM_DEBUGLEVEL, &level);
      if (rc != 0) return rc;
      st.tracelevel = level;
      return 0;
    }
  }
}

// Gives 0 for a key that is present, 1 for an absent one and another code when the key's name or
// the INI path can't be had. The value must have room for UL_INIVALUESIZE bytes and is empty in
// the last two cases.
ULERROR PD_getoperationparm(HULINFO ctx, const char* section, WORD keyid, char* value) {
  char key[80], file[UL_PATHSIZE];
  value[0] = '\0';
  ULERROR rc = key_and_file(ctx, keyid, key, file);
  if (rc != 0) return rc;
  // The default text tells an absent key from one that is present but empty: the latter gives an
  // empty value and result 0.
  GetPrivateProfileString(section, key, kAbsent, value, UL_INIVALUESIZE, file);
  if (std::strcmp(value, kAbsent) == 0) {
    value[0] = '\0';
    return 1;
  }
  return 0;
}

ULERROR PD_saveoperationparm(HULINFO ctx, const char* section, WORD keyid, const char* value) {
  char key[80], file[UL_PATHSIZE];
  ULERROR rc = key_and_file(ctx, keyid, key, file);
  if (rc != 0) return rc;
  return WritePrivateProfileString(section, key, value, file) ? 0 : PDERR_INIWRITE;
}

// Builds the content in a neighbouring file with .new added to its name and renames it at the end,
// so a failed write leaves the old file as it was.
ULERROR PD_writewhole(HULINFO ctx, const char* name, const std::string& text, bool owner) {
  char temp[UL_PATHSIZE];
  std::snprintf(temp, sizeof temp, "%s.new", name);
  HANDLE f = 0;
  ULERROR rc = UL_createfile(ctx, temp, 1, &f);
  if (rc != 0) return rc;
  // Done before the first byte is written, so the content is never in the file under wider access.
  if (owner) kovplat::restrict_to_owner(f);
  const char* p = text.data();
  size_t left = text.size();
  while (rc == 0 && left > 0) {
    // The length goes out as a WORD, so large texts are written in pieces of at most 0x7000 bytes:
    // 60000 bytes go as 28672, 28672 and 2656.
    WORD n = static_cast<WORD>(left > 0x7000 ? 0x7000 : left);
    rc = UL_writedata(ctx, f, p, n);
    p += n;
    left -= n;
  }
  UL_closefile(ctx, f);
  // The file is closed before the rename, since Windows can refuse to rename an open file.
  if (rc == 0) rc = UL_rename(temp, name);
  if (rc != 0) UL_unlink(temp);
  return rc;
}

ULERROR PD_readwhole(HULINFO ctx, const char* name, DWORD limit, std::string* text) {
  text->clear();
  DWORD size = 0;
  ULERROR rc = UL_getfilesize(ctx, name, &size);
  if (rc != 0) return rc;
  if (size > limit) {
    UL_errsavemsg(ctx, ULERR_READ, name);
    return ULERR_READ;
  }
  HANDLE f = 0;
  rc = UL_openreadfile(ctx, name, 1, &f);
  if (rc != 0) return rc;
  text->resize(size);
  // The length is passed as a WORD, so limit must not exceed 65535. An empty file needs no read
  // and gives an empty text with result 0.
  if (size > 0) rc = UL_readdata(ctx, f, text->data(), static_cast<WORD>(size));
  UL_closefile(ctx, f);
  if (rc != 0) text->clear();
  return rc;
}

// A font for the library's dialogs in the system's face, sized in dialog
// units: size x h x h / 256 pixels high, h the height of a dialog unit.
KOV_EXPORT ULERROR PD_createdlgfont(HULINFO ctx, SHORT size, SHORT weight, HFONT* font, SHORT flags) {
  *font = 0;
  const long h = HIWORD(static_cast<DWORD>(GetDialogBaseUnits()));
  // Negative by the Windows convention for character height, as opposed to cell height. With size
  // 8 and h 20 this is 3200 / 256, cut to 12, so -12.
  const SHORT height = static_cast<SHORT>(-(size * h * h / 256));
  ULERROR rc = UT_createfont(ctx, "", height, 0, weight, flags, font);
  if (rc != 0) *font = 0;
  return rc;
}
