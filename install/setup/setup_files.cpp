// Setup's settings, list files, directory tables, the expanding copy of the
// disk set, the pack of voice texts, the settings files, the program group's
// commands and the fax print service.
#include "setup.h"

#include "fs/fs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace inst {

namespace {

// A directory of that name counts as absent, so the callers here can open or read what passes this
// test as a file.
bool file_exists(const std::string& name) {
  DWORD a = GetFileAttributes(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// One [GENERAL] value of INSTALL.INI; false when the key is missing.
bool ini_value(const std::string& file, const char* key, std::string* out) {
  // The buffer holds 79 characters and the terminator; a longer value arrives cut to 79.
  char buf[80] = {};
  GetPrivateProfileString("GENERAL", key, "ZYZY", buf, sizeof buf, file.c_str());
  // A key that is present but empty does not equal the default, so it returns true and clears
  // *out. Leaving the built-in value alone takes a missing key or the word ZYZY itself.
  if (std::strcmp(buf, "ZYZY") == 0) return false;
  *out = buf;
  return true;
}

WORD write_ini(SetupState* s, const char* section, const char* key, const std::string& value, const std::string& file) {
  // Settings are read back into 80-byte buffers, so a value is cut to the 79 characters that fit.
  // A path cut this way would name something else, which is why INS_checkpathlength refuses such
  // folders.
  std::string v = value.substr(0, 79);
  if (!WritePrivateProfileString(section, key, v.c_str(), file.c_str())) {
    INS_errdebugstring(s->ctx, "cannot write ", key);
    return SETERR_INIWRITE;
  }
  return 0;
}

// INS_choosechipfiles expands this file afresh from the disk set and truncates what was there, so
// settings must be written after it has run. Written earlier, they would be lost.
std::string program_ini(const SetupState* s) { return s->path + "DATA\\" + s->program + ".ini"; }

// Takes back the deletions kept for the next start of `path` (a file, or a
// folder with its trailing backslash and whatever lies in it): setup writes
// it anew. The machine's record of kept moves, and WININIT.INI's NUL= lines
// of section [Rename] (where the uninstaller keeps them outside Windows NT).
void withdraw_deletions(SetupState* s, const std::string& path) {
  kovplat::pending_deletions_withdraw(path);
  const std::string ini = s->windir + "WININIT.INI";
  std::string text;
  // No WININIT.INI, or one that cannot be read, means there are no lines to take out; the
  // machine's record above has been handled by then.
  if (GetFileAttributes(ini.c_str()) == INVALID_FILE_ATTRIBUTES || !INS_readwhole(ini, &text)) return;
  auto upper = [](std::string t) {
    for (auto& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  // Both sides of the comparison are in capitals, since Windows file names ignore case.
  const std::string mine = upper(path);
  const bool folder = !mine.empty() && mine.back() == '\\';
  std::string kept;
  bool in_rename = false, dropped = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    // The line keeps its own line end, so the lines that stay are written back byte for byte.
    const std::string line = text.substr(at, end - at);
    at = end;
    // The trimmed copy in capitals serves for comparison; the text that is kept comes from the
    // untouched line.
    std::string bare = upper(line);
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r' || bare.back() == ' ')) bare.pop_back();
    // Any section header switches the flag, so a NUL= line under another section is left alone.
    if (!bare.empty() && bare[0] == '[') in_rename = bare == "[RENAME]";
    const std::string gone = bare.rfind("NUL=", 0) == 0 ? bare.substr(4) : std::string();
    if (in_rename && !gone.empty() && (folder ? gone.rfind(mine, 0) == 0 : gone == mine)) {
      dropped = true;
      continue;
    }
    kept += line;
  }
  // The file is rewritten just when a line was dropped, so an unrelated WININIT.INI is not
  // touched.
  if (dropped) INS_writewhole(s->ctx, ini, kept);
}

// Why a file could not be written, in words.
std::string write_failure(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL: return "there is no space left on its drive";
    case ERROR_ACCESS_DENIED: return "access is denied";
    default: return "system error " + std::to_string(error);
  }
}

}  // namespace

// Each key is independent: a missing one leaves the field of SetupState as it was. Numbers go
// through atoi, so a value without leading digits becomes 0, which is itself a meaningful vendor
// and edition number.
WORD INS_readinstallini(SetupState* s, const std::string& file) {
  if (!file_exists(file)) {
    INS_errdebugstring(s->ctx, "INSTALL.INI missing=", file.c_str());
    return INSERR_GENERAL;
  }
  std::string v;
  // The edition steers later steps: 0 and 1 get the short directory table, and 0 also goes without
  // the compression library and takes its group from ICONS.FAX.
  if (ini_value(file, "WHICHPROGRAM", &v)) s->whichprogram = std::atoi(v.c_str());
  if (ini_value(file, "VERSION", &v)) s->version = v;
  if (ini_value(file, "VENDOR", &v)) s->vendor = std::atoi(v.c_str());
  if (ini_value(file, "VENDORVERSION", &v)) s->vendorversion = std::atoi(v.c_str());
  if (ini_value(file, "CONVERTVOX", &v)) s->convertvox = std::atoi(v.c_str());
  if (ini_value(file, "CDROM", &v)) s->cdrom = std::atoi(v.c_str());
  if (ini_value(file, "ATI3", &v)) s->ati3 = v;
  if (ini_value(file, "ATI4", &v)) s->ati4 = v;
  if (ini_value(file, "ATI4FAX", &v)) s->ati4fax = v;
  if (ini_value(file, "DISKSPACE", &v)) s->diskspace = std::atol(v.c_str());
  return 0;
}

WORD INS_readcountries(HINSINFO ctx, const std::string& file, std::vector<Country>* out) {
  out->clear();
  // Having no country list is allowed and gives an empty vector, unlike the selection list below,
  // whose absence is an error.
  if (!file_exists(file)) return 0;
  LineReader r;
  WORD err = r.open(ctx, file.c_str());
  if (err) return err;
  std::string line;
  bool got = false, end = false;
  while (out->size() < 20) {
    r.next(&line, 200, &got, &end);
    if (got) {
      size_t comma = line.find(',');
      // The line is split at its first comma, so a name may contain further commas. The code is
      // cut to 9 characters and the name to 79; a line without a comma is skipped.
      if (comma != std::string::npos) out->push_back({line.substr(0, std::min<size_t>(comma, 9)), line.substr(comma + 1, 79)});
    }
    // The end is tested after the line has been used, so a last line delivered together with the
    // end still counts.
    if (end) break;
  }
  return 0;
}

WORD INS_readselectionlist(HINSINFO ctx, const std::string& file, std::vector<ListEntry>* out) {
  out->clear();
  if (!file_exists(file)) return SETERR_NOFAXLST;
  LineReader r;
  WORD err = r.open(ctx, file.c_str());
  if (err) return err;
  std::string line;
  bool got = false, end = false;
  // At most 100 entries are taken; lines beyond that are not read.
  while (out->size() < 100) {
    r.next(&line, 200, &got, &end);
    if (got && !line.empty()) {
      // For "   12 Modem" the number field is "   12" and gives 12, the sixth character is a
      // separator that is not looked at, and the text starts at offset 6 with "Modem".
      std::string num = line.substr(0, 5);
      for (char c : num) {
        if (c != ' ' && !std::isdigit(static_cast<unsigned char>(c))) {
          INS_errdebugstring(ctx, "bad line in FAX.LST=", line.c_str());
          // One bad number field ends the whole read with an error; the entries before it remain
          // in *out.
          return INSERR_MEMORY;
        }
      }
      // A field of blanks passes the test and gives number 0. A line of six characters or fewer
      // has an empty text.
      out->push_back({std::atoi(num.c_str()), line.size() > 6 ? line.substr(6, 79) : ""});
    }
    if (end) break;
  }
  return 0;
}

// A parent must stand before its children, as MBOX000 does before MBOX000\DSEND, because
// INS_makedirectories creates one level per entry. INS_checkrunning uses the same table to know
// which folders to look through.
std::vector<std::string> INS_directorytable(int edition) {
  if (edition == 0 || edition == 1)
    return {"TEMP", "RECEIVE", "SEND", "PROGRAM", "DATA", "SCRIPT1", "MBOX000", "MBOX000\\DSEND", "MBOX000\\DRECV",
            "MBOX000\\FOD"};
  std::vector<std::string> t = {"TEMP", "RECEIVE", "SEND", "PROGRAM", "DATA", "SDK"};
  for (int i = 1; i <= 9; ++i) t.push_back("SCRIPT" + std::to_string(i));
  for (const char* d : {"MBOX000", "MBOX000\\DSEND", "MBOX000\\DRECV", "MBOX000\\FOD"}) t.push_back(d);
  return t;
}

WORD INS_createpath(SetupState* s, const std::string& path) {
  // Each level from the drive down, as far as needed.
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    std::string part = path.substr(0, at);
    if (!CreateDirectory(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      INS_errsavemsg(s->ctx, SETERR_MKDIR, part.c_str());
      return SETERR_MKDIR;
    }
  }
  return 0;
}

WORD INS_makedirectories(SetupState* s) {
  // Nothing setup writes into the installation goes at the next start.
  withdraw_deletions(s, s->path);
  // The installation's root has to exist before the table's folders, which are created directly
  // beneath it.
  if (WORD err = INS_createpath(s, s->path)) return err;
  for (const auto& d : INS_directorytable(s->whichprogram)) {
    std::string full = s->path + d;
    if (!CreateDirectory(full.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      INS_errdebugstring(s->ctx, "cannot create directory=", full.c_str());
      INS_errsavemsg(s->ctx, SETERR_MKDIR, full.c_str());
      return SETERR_MKDIR;
    }
  }
  return 0;
}

// The result serves as a file extension in the disk set: DATACHIP\FILESIZE.<code> and the
// edition's settings file. It depends on the detected variant for vendors 5, 41 and 98, so
// detection has to come first.
std::string INS_filecode(int vendor, int variant) {
  auto by_variant = [&](const char* prefix, const char* other) {
    // Variants 3, 4, 6 and 8 have files of their own: vendor 41 with variant 3 gives AT3, with
    // variant 5 the general ATT.
    if (variant == 3 || variant == 4 || variant == 6 || variant == 8) return std::string(prefix) + char('0' + variant);
    return std::string(other);
  };
  switch (vendor) {
    case 3: return "PB";
    case 4: return "ZM";
    case 5: return variant != 0 ? "AC1" : "ACF";
    case 6: return "UMC";
    case 7: return "PCT";
    case 8: return "MB";
    case 9: return "HAY";
    case 11: return "CIR";
    case 12: return "CUX";
    case 13: return "C01";
    case 14: return "A01";
    case 18: return "MBP";
    case 21: return "SIE";
    case 22: return "SI4";
    case 31: return "USR";
    case 41: return by_variant("AT", "ATT");
    case 51: return "ZYX";
    case 52: return "Z28";
    case 98: return by_variant("FA", "FAX");
    default: return "ROC";
  }
}

// This is coarser than INS_filecode, since several vendors share one coder build: vendor 12 has
// the file code CUX but the family CIR, and vendor 98 has one family for each of its variants.
// Vendor 41 keeps its variant in both.
std::string INS_familycode(int vendor, int variant) {
  switch (vendor) {
    case 5: return "ACF";
    case 6: return "UMC";
    case 7: return "PCT";
    case 11: case 12: return "CIR";
    case 13: return "C01";
    case 14: return "A01";
    case 21: case 22: return "SIE";
    case 31: return "USR";
    case 41: return INS_filecode(41, variant);
    case 51: case 52: return "ZYX";
    case 98: return "FAX";
    default: return "ROC";
  }
}

std::string INS_coderbuild(const std::string& family) { return family == "USR" ? "kovsb95_gsm" : "kovsb95_adpcm"; }

// This is not the set of vendors whose family code is ROC: vendor 4 has that code and is false
// here, while vendor 5 has ACF and is true. INS_choosechipfiles depends on the difference.
bool INS_isrockwell(int vendor) {
  return vendor == 0 || vendor == 3 || vendor == 5 || vendor == 8 || vendor == 9 || vendor == 18;
}

// The sources lie beside the source directory, not in it, hence the "..\" that INS_expanddisk
// appends to sourcedir.
std::vector<DirRow> INS_cdtable() { return {{"..\\32PG", "PROGRAM"}, {"..\\32DATA", "DATA"}, {"..\\SDK", "SDK"}}; }

std::vector<DirRow> INS_commontable() {
  return {{"PROGRAM", "PROGRAM"}, {"DATA", "DATA"}, {"SCRIPT1", "SCRIPT1"}, {"SCRIPT2", "SCRIPT1"}, {"FOD", "MBOX000\\FOD"}};
}

// Rows are copied in order and a later file replaces an earlier one of the same name. Vendor 3
// relies on this: ROCKPG goes into PROGRAM first, then PBPG lays its own files over it.
std::vector<DirRow> INS_chipsettable(int vendor) {
  auto four = [](const std::string& pg, const std::string& dat, const std::string& sc1, const std::string& sc2) {
    return std::vector<DirRow>{{pg, "PROGRAM"}, {dat, "DATA"}, {sc1, "SCRIPT1"}, {sc2, "SCRIPT2"}};
  };
  switch (vendor) {
    case 0: return four("ROCKPG", "ROCKDAT", "ROCKSC1", "ROCKSC2");
    case 3: return {{"ROCKPG", "PROGRAM"}, {"PBPG", "PROGRAM"}, {"PBDAT", "DATA"}, {"ROCKSC1", "SCRIPT1"}, {"ROCKSC2", "SCRIPT2"}};
    case 4: return four("ZOOMPG", "ZOOMDAT", "ZOOMSC1", "ZOOMSC2");
    case 5: return four("ACFPG", "PBDAT", "ACFSC1", "ACFSC2");
    case 6: return four("UMCPG", "UMCDAT", "UMCSC1", "UMCSC2");
    case 7: return four("PCTPG", "PCTDAT", "PCTSC1", "PCTSC2");
    case 8: return {{"ROCKPG", "PROGRAM"}, {"MBPG", "PROGRAM"}, {"MBDAT", "DATA"}, {"ROCKSC1", "SCRIPT1"}, {"RCKSC2", "SCRIPT2"}};
    case 9: return four("HAYPG", "HAYDAT", "HAYSC1", "HAYSC2");
    case 11: case 13: return four("CIRPG", "CIRDAT", "CIRSC1", "CIRSC2");
    case 12: return four("CIRUPG", "CIRUDAT", "CIRUSC1", "CIRUSC2");
    case 18: return four("MBPPG", "MBPDAT", "ROCKSC1", "RCKSC2");
    case 21: case 22: return four("SIEPG", "SIEDAT", "SIESC1", "SIESC2");
    case 31: return four("USRPG", "USRDAT", "USRSC1", "USRSC2");
    case 41: return four("ATTPG", "ATTDAT", "ATTSC1", "ATTSC2");
    case 51: case 52: return four("ZYXPG", "ZYXDAT", "ZYXSC1", "ZYXSC2");
    // Vendors without a case, 14 and 98 among them, get program and data files but no script
    // folders.
    default: return {{"FAXPG", "PROGRAM"}, {"FAXDAT", "DATA"}};
  }
}

WORD INS_expandfile(SetupState* s, const std::string& dst, const std::string& src) {
  // A deletion kept for the next start (an uninstaller's own files, which a
  // reinstall writes again) would take the new file.
  withdraw_deletions(s, dst);
  OFSTRUCT of;
  // The LZ functions expand a compressed source and copy an uncompressed one as it is, so the disk
  // set may mix both. Handles are non-negative; a negative value is an error.
  INT in = LZOpenFile(src.c_str(), &of, OF_READ);
  if (in < 0) {
    INS_errdebugstring(s->ctx, "cannot open source=", src.c_str());
    INS_errsavemsg(s->ctx, 905, src.c_str());
    return 905;
  }
  // An existing target is truncated here, which is what lets later table rows and reinstallations
  // replace files.
  INT out = LZOpenFile(dst.c_str(), &of, OF_CREATE);
  if (out < 0) {
    LZClose(in);
    INS_errdebugstring(s->ctx, "cannot create destination=", dst.c_str());
    INS_errsavemsg(s->ctx, 906, dst.c_str());
    return 906;
  }
  // The user's Cancel is asked for before and after the copy, not during it, so it takes effect
  // between files and a file that was being copied is finished first.
  WORD err = s->poll();
  bool partial = false;
  if (!err) {
    LONG n = LZCopy(in, out);
    // A write error is the target's fault, so the message names dst; the other negative results
    // are reported against src. The system error is fetched before any other call can change it.
    if (n == LZERROR_WRITE) {
      // The target takes no more (a full drive): it is named, with why, and
      // what was written of it goes.
      const DWORD why = GetLastError();
      INS_errdebugint(s->ctx, "LZCopy error=", n);
      INS_errsavemsg(s->ctx, SETERR_COPY, dst.c_str());
      s->why = INS_pathwords(dst) + " cannot be written whole (" + write_failure(why) + "); it was copied from " +
               INS_pathwords(src) + " and what was written of it has been removed";
      err = SETERR_COPY;
      partial = true;
    } else if (n < 0) {
      INS_errdebugint(s->ctx, "LZCopy error=", n);
      INS_errsavemsg(s->ctx, SETERR_COPY, src.c_str());
      err = SETERR_COPY;
      partial = true;
    } else {
      // LZCopy returns the size written, so progress counts expanded bytes.
      s->progress += unsigned(n);
      err = s->poll();
    }
  }
  // Both handles are closed before the deletion below, because an open file cannot be deleted on
  // Windows.
  LZClose(in);
  LZClose(out);
  if (partial) DeleteFile(dst.c_str());
  return err;
}

// Both names need their trailing backslash, as file names are appended directly. Subdirectories
// are not entered, and the first file that fails ends the run.
WORD INS_expanddirectory(SetupState* s, const std::string& target, const std::string& source) {
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile((source + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  WORD err = 0;
  do {
    // In a do-while loop, continue goes to the condition, so FindNextFile still advances past the
    // directory.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    err = INS_expandfile(s, target + fd.cFileName, source + fd.cFileName);
  } while (!err && FindNextFile(h, &fd));
  FindClose(h);
  return err;
}

// The same tables are run for each disk. A directory that this disk does not hold yields no files
// and no error, so one disk need not know what the others carry.
WORD INS_expanddisk(SetupState* s) {
  std::vector<DirRow> rows;
  // The CD rows come first, so files of the common and chipset rows replace theirs where names
  // coincide.
  if (s->cdrom) rows = INS_cdtable();
  for (const auto& r : INS_commontable()) rows.push_back(r);
  for (const auto& r : INS_chipsettable(s->vendor)) rows.push_back(r);
  for (const auto& r : rows) {
    std::string target = s->path + r.target + (r.target.empty() ? "" : "\\");
    std::string source = s->sourcedir + r.source + "\\";
    WORD err = INS_expanddirectory(s, target, source);
    if (err) return err;
  }
  return 0;
}

WORD INS_changediskette(SetupState* s, int n, bool* cancelled) {
  *cancelled = false;
  std::string marker = s->sourcedir + std::to_string(n) + ".txt";
  for (;;) {
    if (!s->askdisk(n)) {
      *cancelled = true;
      return INSERR_CANCEL;
    }
    if (file_exists(marker)) return 0;
  }
}

WORD INS_expanddiskset(SetupState* s) {
  WORD err = INS_expanddisk(s);
  // A CD holds the whole set, so one pass is enough.
  if (err || s->cdrom) return err;
  for (int n = 2; n <= 9; ++n) {
    // The marker is looked for on the disk now in the drive before the next one is asked for. If
    // disk 1 has it, the user is not prompted at all.
    if (file_exists(s->sourcedir + "lastdisk.txt")) break;
    bool cancelled = false;
    err = INS_changediskette(s, n, &cancelled);
    if (err) return err;
    err = INS_expanddisk(s);
    if (err) return err;
  }
  return 0;
}

namespace {

// A plain 8.3 name: one to eight characters, optionally a dot and one to three.
bool plain_83(const char* name) {
  // Backslash, colon and a second dot are not among the accepted characters, so a name from the
  // pack cannot lead out of the target folder.
  auto ok = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-$~!#&@", c) != nullptr;
  };
  size_t len = std::strlen(name), dot = std::string(name).find('.');
  std::string base = dot == std::string::npos ? name : std::string(name, dot);
  std::string ext = dot == std::string::npos ? "" : std::string(name + dot + 1);
  // README.TXT splits into README and TXT and passes; ".TXT" has no base and "README." has a dot
  // without an extension, so both are refused.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return false;
  for (char c : base) {
    if (!ok(c)) return false;
  }
  for (char c : ext) {
    if (!ok(c)) return false;
  }
  return len <= 12;
}

}  // namespace

WORD INS_unpackfile(SetupState* s, const std::string& pack, const std::string& target) {
  // A disk set without the pack is valid, and nothing is unpacked.
  if (!file_exists(pack)) return 0;
  HANDLE in;
  WORD err = UL_openreadfile(s->ctx, pack.c_str(), 1, &in);
  if (err) return err;
  // The position `at` follows the headers and data consumed so far; it is compared with the file
  // size to bound each entry's length.
  DWORD size = GetFileSize(in, nullptr), at = 0;
  int files = 0;
  long bytes = 0;
  std::vector<char> block(4096);
  for (;;) {
    // Four bytes of length and thirteen of name make the 17-byte header.
    unsigned char head[17];
    DWORD got = 0;
    // Fewer than four bytes left, a length of zero or below, or an empty name ends the pack
    // normally. A positive length with an incomplete name is damage and gives an error.
    if (!ReadFile(in, head, sizeof head, &got, nullptr) || got < 4) break;
    // The length is put together from its bytes, lowest first, whatever the machine's own order:
    // 10 27 00 00 in hexadecimal is 10000.
    int32_t len = int32_t(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24);
    if (len <= 0) break;
    if (got < sizeof head) {
      err = INSERR_MEMORY;
      break;
    }
    // One byte more than the field, zero-filled, keeps the copy terminated even when all 13 bytes
    // are in use.
    char name[14] = {};
    std::memcpy(name, head + 4, 13);
    if (!name[0]) break;
    at += sizeof head;
    // The name must be a plain 8.3 name ending inside its 13 bytes, and the
    // data must lie within the file; otherwise the pack is damaged here.
    if (std::memchr(head + 4, 0, 13) == nullptr || !plain_83(name) || DWORD(len) > size - at) {
      INS_errdebugstring(s->ctx, "bad entry in pack=", name);
      err = INSERR_MEMORY;
      break;
    }
    HANDLE out;
    // The separator is added here, so unlike in INS_expanddirectory the target is passed without a
    // trailing backslash.
    err = UL_createfile(s->ctx, (target + "\\" + name).c_str(), 1, &out);
    if (err) break;
    int32_t left = len;
    while (left > 0 && !err) {
      // Data moves through the 4096-byte block: an entry of 10000 bytes takes pieces of 4096, 4096
      // and 1808. A short read counts as an error, since the length was checked against the file
      // size.
      DWORD piece = DWORD(std::min<int32_t>(left, 4096)), n = 0;
      if (!ReadFile(in, block.data(), piece, &n, nullptr) || n != piece) {
        err = INSERR_READ;
      } else {
        err = UL_writedata(s->ctx, out, block.data(), piece);
        left -= int32_t(piece);
      }
    }
    // The output is closed before the error is tested, so a failed entry does not leave its handle
    // open.
    CloseHandle(out);
    if (err) break;
    at += DWORD(len);
    ++files;
    bytes += len;
    s->progress += unsigned(len);
  }
  CloseHandle(in);
  char line[120];
  // The summary is logged on success and failure alike; files and bytes count completed entries.
  std::snprintf(line, sizeof line, err ? "Unpack failed - after creating %d files for a total of %ld bytes"
                                       : "Unpack completed - created %d files for a total of %ld bytes",
                files, bytes);
  INS_errdebug(s->ctx, line);
  return err;
}

// Vendor and variant must be settled before this call, as they choose the file. One line is read,
// and a line without leading digits gives an install size of 0.
WORD INS_getfilesize(SetupState* s) {
  std::string file = s->sourcedir + "DATACHIP\\FILESIZE." + INS_filecode(s->vendor, s->variant);
  LineReader r;
  WORD err = r.open(s->ctx, file.c_str());
  if (err) return err;
  std::string line;
  bool got = false, end = false;
  r.next(&line, 79, &got, &end);
  s->installsize = std::strtoull(line.c_str(), nullptr, 10);
  return 0;
}

WORD INS_choosechipfiles(SetupState* s) {
  std::string code = INS_filecode(s->vendor, s->variant);
  // The chipset's settings file, for instance OMDESK.ROC, becomes DATA\OMDESK.INI.
  // INS_writeprogramini then adds the user's settings to it.
  WORD err = INS_expandfile(s, s->path + "DATA\\" + s->program + ".INI", s->sourcedir + "DATACHIP\\" + s->program + "." + code);
  if (err) return err;
  std::string progchip = s->cdrom ? "..\\32CHIP\\" : "PROGCHIP\\";
  err = INS_expandfile(s, s->path + "PROGRAM\\" + s->program + ".EXE", s->sourcedir + progchip + s->program + ".EXE");
  if (err) return err;
  if (s->whichprogram == 0) return 0;
  // With winversion 2, the state's initial value, the vendors of INS_isrockwell take the PCT build
  // instead of their own family's. The choice is kept in coderfamily because it can differ from
  // INS_familycode.
  std::string build = (s->winversion == 2 && INS_isrockwell(s->vendor)) ? "PCT" : INS_familycode(s->vendor, s->variant);
  err = INS_expandfile(s, s->windir + "KOVSB95.DLL", s->sourcedir + progchip + "KOVSB95." + build);
  if (err) return err;
  s->coderfamily = build;
  // The 16-bit support libraries of the Rockwell builds have no counterpart
  // here; that step is left out.
  s->sblib = LoadLibrary((s->windir + "KOVSB95.DLL").c_str());
  // A library lacking either entry point is released and refused, so after success a non-zero
  // sblib has both.
  if (!s->sblib || !GetProcAddress(s->sblib, "SB_initcompress") || !GetProcAddress(s->sblib, "SB_compress")) {
    if (s->sblib) FreeLibrary(s->sblib);
    s->sblib = 0;
    INS_errdebug(s->ctx, "cannot load KOVSB95.DLL");
    INS_errsavemsg(s->ctx, 900, (s->windir + "KOVSB95.DLL").c_str());
    return 900;
  }
  return 0;
}

WORD INS_movecompressionlibrary(SetupState* s) {
  if (s->whichprogram == 0) return 0;
  std::string from = s->windir + "KOVSB95.DLL";
  // Nothing in the Windows directory means nothing to move, so a second call does no harm.
  if (GetFileAttributes(from.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  // FALSE lets the copy replace a library from an earlier installation. The source is deleted
  // after the copy has succeeded, so a failure leaves it in place.
  if (!CopyFile(from.c_str(), (s->path + "PROGRAM\\KOVSB95.DLL").c_str(), FALSE)) return SETERR_COPY;
  DeleteFile(from.c_str());
  // Without a build chosen by INS_choosechipfiles in this state, there is no name to write into
  // platform.ini.
  if (s->coderfamily.empty()) return 0;
  return write_ini(s, "Modules", "KOVSB95", INS_coderbuild(s->coderfamily), kovplat::install_root() + "/platform.ini");
}

// The list must be kept in step with INS_writeprogramini and INS_writefaxini: a longer path
// written there but missing here would be cut by write_ini without INS_checkpathlength noticing.
std::string INS_longestinipath(const SetupState* s, const std::string& path, std::string* where) {
  const std::string ini = "DATA\\" + s->program + ".INI", fax = s->windir + "FAX.INI";
  // What INS_writeprogramini and INS_writefaxini write of the path.
  const std::pair<std::string, std::string> values[] = {
      {path, "PATH= of " + fax},
      {path + "PROGRAM\\ORMCOMM.EXE", "COMMPROGRAMNAME0= of " + path + ini},
      {path + "PROGRAM\\KOVTASK.EXE", "PROGRAM= of " + fax},
      {path + "DATA\\FLOCHART", "FAXBACK1= of " + path + ini},
      {path + "DATA\\PRICE", "FAXBACK2= of " + path + ini},
  };
  // The first of equal lengths wins. ORMCOMM.EXE and KOVTASK.EXE both add 19 characters to the
  // path, so the setting named is COMMPROGRAMNAME0.
  const auto* longest = &values[0];
  for (const auto& v : values)
    if (v.first.size() > longest->first.size()) longest = &v;
  if (where) *where = longest->second;
  return longest->first;
}

WORD INS_checkpathlength(SetupState* s) {
  std::string where;
  const std::string longest = INS_longestinipath(s, s->path, &where);
  if (longest.size() <= kIniValueMax) return 0;
  // The excess is taken off the folder's own length: a path of 65 characters makes a value of 84,
  // five too many, so at most 60 are allowed, and 60 + 19 is exactly 79.
  const size_t most = s->path.size() - (longest.size() - kIniValueMax);
  s->why = "the folder " + s->path + " (" + std::to_string(s->path.size()) + " characters with its backslash) makes " +
           longest + " (" + std::to_string(longest.size()) + " characters), longer than the " +
           std::to_string(kIniValueMax) + " characters a setting holds (" + where +
           "): choose a folder of at most " + std::to_string(most) + " characters; nothing has been installed";
  INS_errdebugstring(s->ctx, "path too long=", s->path.c_str());
  return SETERR_LONGPATH;
}

WORD INS_checkpathname(SetupState* s) {
  // The odd characters are collected instead of stopping at the first, because the message tells
  // how many there are.
  std::string odd;
  for (char c : s->path)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20 || c == '"') odd += c;
  if (odd.empty()) return 0;
  // The folders are host folders, whose names are UTF-8; a character beyond
  // ASCII comes from the dialog in the ANSI code page and would name another
  // folder there (and the desktop's entries could not name it at all).
  s->why = "the folder " + s->path + " holds characters that are not plain ASCII letters, digits or signs (" +
           std::to_string(odd.size()) + " of them): choose a folder named with those only; nothing has been installed";
  INS_errdebugstring(s->ctx, "path with other characters=", s->path.c_str());
  return SETERR_PATHCHARS;
}

WORD INS_checkrunning(SetupState* s) {
  // A target that does not exist yet, or is not a folder, can have no programs running from it.
  const DWORD a = GetFileAttributes(s->path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  std::string why;
  // Setup writes into its folders through links: where they lead counts too.
  if (!INS_findinuse(s->ctx, s->path, s->path + "PROGRAM\\KOVPMON.EXE", "run setup again; nothing has been changed",
                     &why, INS_directorytable(s->whichprogram)))
    return 0;
  s->why = why;
  return SETERR_RUNNING;
}

WORD INS_writeprogramini(SetupState* s) {
  std::string ini = program_ini(s);
  // The table holds pointers to the state's strings, and empty ones are written too, which clears
  // a value that the expanded file brought along.
  const std::pair<const char*, const std::string*> general[] = {
      {"USERNAME", &s->username},     {"COMPANYNAME", &s->company}, {"ADDRESS1", &s->address1},
      {"ADDRESS2", &s->address2},     {"DATANUMBER", &s->datanumber}, {"FAXNUMBER", &s->faxnumber},
      {"PHONENUMBER", &s->phonenumber}};
  for (const auto& [key, value] : general) {
    if (WORD err = write_ini(s, "GENERAL", key, *value, ini)) return err;
  }
  if (WORD err = write_ini(s, "GENERAL", "COMMPROGRAMNAME0", s->path + "PROGRAM\\ORMCOMM.EXE", ini)) return err;
  if (WORD err = write_ini(s, "KOVFAX1", "COMPORT", std::to_string(s->comport), ini)) return err;
  if (WORD err = write_ini(s, "KOVFAX1", "MAXRATE", "3", ini)) return err;
  // The HARDWARE version is written for vendor 31 alone; for the others the expanded file's value
  // stands.
  if (s->vendor == 31) {
    if (WORD err = write_ini(s, "HARDWARE", "VERSION", std::to_string(s->usrflag), ini)) return err;
  }
  if (WORD err = write_ini(s, "VOICE", "FAXBACK1", s->path + "DATA\\FLOCHART", ini)) return err;
  return write_ini(s, "VOICE", "FAXBACK2", s->path + "DATA\\PRICE", ini);
}

WORD INS_writefaxini(SetupState* s) {
  std::string ini = s->windir + "FAX.INI";
  if (WORD err = write_ini(s, "FAX", "PATH", s->path, ini)) return err;
  // PROGRAM is updated just where FAX.INI already has a value; a missing or empty one is not
  // filled in. The old text is tested for being non-empty and otherwise not used.
  char prog[80] = {};
  GetPrivateProfileString("FAX", "PROGRAM", "", prog, sizeof prog, ini.c_str());
  if (prog[0]) return write_ini(s, "FAX", "PROGRAM", s->path + "PROGRAM\\KOVTASK.EXE", ini);
  return 0;
}

// Both files go into the Windows directory, outside the installation folder. INS_expandfile also
// withdraws any deletion still kept for them from an earlier uninstall.
WORD INS_copyuninstaller(SetupState* s) {
  WORD err = INS_expandfile(s, s->windir + "KOVUNINS.DLL", s->sourcedir + "KOVUNINS.DLL");
  if (!err) err = INS_expandfile(s, s->windir + "OMUNINST.EXE", s->sourcedir + "OMUNINST.EXE");
  return err;
}

WORD INS_readgrouplist(SetupState* s, std::vector<GroupItem>* out) {
  out->clear();
  std::string file = s->sourcedir + (s->whichprogram == 0 ? "ICONS.FAX" : "ICONS.LST");
  LineReader r;
  WORD err = r.open(s->ctx, file.c_str());
  if (err) return err;
  auto expand = [&](const std::string& v) {
    if (!v.empty() && v[0] == '*') return s->path + "DATA\\" + v.substr(1);
    if (!v.empty() && v[0] == '#') return s->path + "PROGRAM\\" + v.substr(1);
    return v;
  };
  bool end = false;
  while (!end && out->size() < 10) {
    std::string lines[4];
    int n = 0;
    // One item takes four lines: program, argument, title, icon. If the file ends on the fourth
    // line, n still reaches 4 and the item counts; an incomplete one is dropped and ends the list.
    for (; n < 4 && !end; ++n) {
      bool got = false;
      r.next(&lines[n], 79, &got, &end);
      if (!got) break;
    }
    if (n < 4 || lines[0].empty()) break;
    out->push_back({expand(lines[0]), expand(lines[1]), lines[2], expand(lines[3])});
  }
  return 0;
}

std::vector<std::string> INS_groupcommands(const std::string& title, const std::vector<GroupItem>& items) {
  // The group is deleted before it is created, so a repeated installation does not double its
  // items.
  std::vector<std::string> cmds = {"[DeleteGroup(" + title + ")]", "[CreateGroup(" + title + ")]"};
  for (const auto& it : items)
    cmds.push_back("[AddItem(" + INS_quoted(it.program) + " " + INS_quoted(it.argument) + "," + it.title + "," +
                   (it.icon.find_first_of(",()[]") == std::string::npos ? it.icon : INS_quoted(it.icon)) + ")]");
  return cmds;
}

WORD INS_installservice(SetupState* s) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return WORD(GetLastError());
  // The service tool kovsvc, which starts the services with the machine,
  // lies beside the programs in PROGRAM\ (the disk set holds it; its name
  // has no .EXE by which the copy would make it a program, so it is made one
  // here). While the service is made, the suite's program folder is that of
  // the installation: the machine's start is arranged with the installed
  // tool, not with one of the installation disk or of whatever runs setup.
  namespace fs = std::filesystem;
  const std::string tool = kovplat::to_host_path(s->path + "PROGRAM\\kovsvc");
  std::error_code ec;
  // The overload with an error code reports a missing tool as false instead of throwing.
  const bool with_tool = !tool.empty() && fs::is_regular_file(tool, ec);
  const char* bin = std::getenv("KOV_BIN_DIR");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards bin
  // serves just to tell whether the variable was set at all.
  const std::string saved = bin ? bin : "";
  if (with_tool) {
    // Whoever may read it may run it.
    const fs::perms p = fs::status(tool, ec).permissions();
    // Execute rights follow the read rights: mode 0644 becomes 0755 and 0640 becomes 0750.
    fs::perms run = fs::perms::none;
    if ((p & fs::perms::owner_read) != fs::perms::none) run |= fs::perms::owner_exec;
    if ((p & fs::perms::group_read) != fs::perms::none) run |= fs::perms::group_exec;
    if ((p & fs::perms::others_read) != fs::perms::none) run |= fs::perms::others_exec;
    fs::permissions(tool, run, fs::perm_options::add, ec);
    setenv("KOV_BIN_DIR", fs::path(tool).parent_path().c_str(), 1);
  }
  // The path is quoted because a service command line is split at blanks, and the folder's name
  // may contain some.
  std::string exe = INS_quoted(s->path + "PROGRAM\\KOVPMON.EXE");
  SC_HANDLE svc = CreateServiceA(scm, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                 SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                                 SERVICE_ERROR_NORMAL, exe.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // The error is taken right after the call, before restoring the environment or closing handles
  // can change it.
  WORD err = svc ? 0 : WORD(GetLastError());
  // The variable belongs to the whole process, so it is put back on success and failure alike, or
  // removed if it was not set before.
  if (with_tool) {
    if (bin) setenv("KOV_BIN_DIR", saved.c_str(), 1);
    else unsetenv("KOV_BIN_DIR");
  }
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  INS_errdebugint(s->ctx, "INS_installservice=", err);
  return err;
}

namespace {

// Setup's mark in the service's key of the machine that it stopped the
// running service to replace its files: a setup ended (killed) before it
// started the service again leaves it, and the next setup starts it.
const std::string kServiceKey = std::string("SYSTEM\\CurrentControlSet\\Services\\") + kServiceName;
constexpr const char* kStoppedBySetup = "StoppedBySetup";

// A missing key, a missing value and a value of 0 each mean that no setup left the service
// stopped.
bool stopped_by_setup() {
  HKEY k = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD on = 0, size = sizeof on, type = 0;
  const bool marked = RegQueryValueExA(k, kStoppedBySetup, nullptr, &type, reinterpret_cast<BYTE*>(&on), &size) ==
                          ERROR_SUCCESS && on != 0;
  RegCloseKey(k);
  return marked;
}

}  // namespace

bool INS_servicerunning() {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return false;
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  SERVICE_STATUS st{};
  // Anything but SERVICE_STOPPED counts as running, including paused and still starting. A service
  // that does not exist leaves svc null and gives false.
  const bool running = svc && QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED;
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return running || stopped_by_setup();
}

void INS_markservicestopped(SetupState* s, bool on) {
  HKEY k = 0;
  if (on) {
    const DWORD one = 1;
    const bool kept = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServiceKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                      nullptr) == ERROR_SUCCESS &&
                      RegSetValueExA(k, kStoppedBySetup, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
                          ERROR_SUCCESS;
    // A mark that cannot be kept is logged and setup goes on; the cost is that a later setup would
    // not know of the stop.
    if (!kept) INS_errdebug(s->ctx, "the service's stop by setup cannot be kept");
  } else if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey.c_str(), 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS) {
    RegDeleteValueA(k, kStoppedBySetup);
  }
  if (k) RegCloseKey(k);
}

WORD INS_startservice(SetupState* s) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return WORD(GetLastError());
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  WORD err = svc && StartServiceA(svc, 0, nullptr) ? 0 : WORD(GetLastError());
  // A service that runs already is the wanted result, so it counts as success.
  if (err == ERROR_SERVICE_ALREADY_RUNNING) err = 0;
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  INS_errdebugint(s->ctx, "INS_startservice=", err);
  // The mark is removed after a successful start. If the start fails it stays, and the next setup
  // finds it through INS_servicerunning and can try again.
  if (!err) INS_markservicestopped(s, false);
  if (err)
    s->why = std::string("the fax print service ") + kServiceName + ", which ran before setup, cannot be started again (system error " +
             std::to_string(err) + "): start it with kovsvc start";
  return err;
}

namespace {

// Stops the service (waiting at most 30 s), and deletes it when asked.
WORD stop_service(SetupState* s, bool remove) {
  SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return WORD(GetLastError());
  SC_HANDLE svc = OpenServiceA(scm, kServiceName, SERVICE_ALL_ACCESS);
  if (!svc) {
    WORD err = WORD(GetLastError());
    CloseServiceHandle(scm);
    return err;
  }
  WORD err = 0;
  SERVICE_STATUS st{};
  if (QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED) {
    // This call merely asks for the stop; the loop below decides. A request that is refused
    // therefore shows up as the timeout.
    ControlService(svc, SERVICE_CONTROL_STOP, &st);
    // Poll every 100 ms; a service that has not stopped after 30 s is given up.
    DWORD start = GetTickCount();
    while (QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED) {
      // The unsigned difference stays right when the tick counter wraps: from FFFFFF00 to 00000100
      // in hexadecimal is 512 ms.
      if (GetTickCount() - start >= 30000) {
        err = WORD(ERROR_SERVICE_REQUEST_TIMEOUT);
        break;
      }
      Sleep(100);
    }
    // A service can report itself stopped while its process is still ending and holding its files,
    // so half a second is allowed for that.
    if (!err) Sleep(500);
  }
  // After a timeout the service is not deleted and stays registered.
  if (!err && remove && !DeleteService(svc)) err = WORD(GetLastError());
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  INS_errdebugint(s->ctx, remove ? "INS_removeservice=" : "INS_stopservice=", err);
  return err;
}

}  // namespace

WORD INS_stopservice(SetupState* s) { return stop_service(s, false); }

WORD INS_removeservice(SetupState* s) { return stop_service(s, true); }

std::vector<Band> INS_bands(int h) {
  std::vector<Band> bands;
  if (h <= 0) return bands;
  // The blue runs through 256 values, so s is the whole number of pixels each band gets and r what
  // is left over.
  int s = h / 256, r = h - 256 * s;
  int k;
  if (s == 1) {
    // Every band becomes one taller: a height of 480 gives 240 bands of 2, ending at blue 16.
    k = 1;
  } else if (s == 2) {
    // With no remainder (512) no band is taller.
    k = r == 0 ? 768 : (h / 2) / r - 1;
    if (k < 1) k = 1;
  } else {
    // Here there are fewer than 768 bands, so none is taller. A height of 768 gives 256 bands of
    // 3, from blue 255 down to 0.
    k = 768;
  }
  int y = 0, blue = 255, i = 0;
  // Below 256 pixels s is 0; a band of one pixel keeps the loop advancing.
  int base = s > 0 ? s : 1;
  while (y < h) {
    ++i;
    int height = base + (i % k == 0 ? 1 : 0);
    bands.push_back({height, blue});
    // The last band may reach past the window: 1000 pixels take 334 bands of 3, which is 1002.
    // Blue stays at 0 once it gets there.
    y += height;
    if (blue > 0) --blue;
  }
  return bands;
}

// Just the exact widths 640 and 800 have their own sizes; any other width, smaller ones included,
// gets the largest set.
TitleSizes INS_titlesizes(int w) {
  if (w == 640) return {30, 16, 3, 15, 7, 47, 1};
  if (w == 800) return {39, 21, 4, 17, 9, 50, 2};
  return {48, 26, 5, 20, 11, 53, 3};
}

}  // namespace inst
