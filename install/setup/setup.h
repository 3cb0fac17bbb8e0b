// Setup's work, as a library that the program `setup` and the tests drive:
// the install settings and list files, the directory and chipset tables, the
// expanding copy of the disk set and the pack of voice texts, the settings
// files, the program group's commands, the fax print service, the voice
// prompt conversion, the modem detection and the main window's painting.
#pragma once

#include "ins.h"

#include <functional>
#include <string>
#include <vector>

namespace inst {

// Setup's own error numbers (texts are KOVINS strings of the same number).
constexpr WORD SETERR_NODIALOG = 2109;
constexpr WORD SETERR_NOFAXLST = 2111;
constexpr WORD SETERR_INIWRITE = 2213;
constexpr WORD SETERR_MKDIR = 2231;
constexpr WORD SETERR_NODRIVE = 2236;
constexpr WORD SETERR_TARGETDRIVE = 2251;
constexpr WORD SETERR_TARGETLETTER = 2253;
constexpr WORD SETERR_NOSPACE = 2254;
constexpr WORD SETERR_LONGPATH = 2255;  // the target's paths do not fit their settings
constexpr WORD SETERR_RUNNING = 2256;   // programs of the installation run
constexpr WORD SETERR_PATHCHARS = 2258; // the target's name has characters beyond plain ASCII
constexpr WORD SETERR_COPY = 2259;
constexpr WORD SETERR_BADCMD = 2107;
constexpr WORD SETERR_NOPORT = 2312;
constexpr WORD SETERR_NOMODEM = 2313;

// What one run of setup knows: directories (each with a trailing backslash),
// the install settings, the user's choices and the detection's results.
struct SetupState {
  HINSINFO ctx = 0;
  std::string sourcedir, sourcedrive, windir, sysdir, path;
  // INSTALL.INI [GENERAL]
  int whichprogram = 2;
  std::string version;
  int vendor = 0, vendorversion = 0, convertvox = 0, cdrom = 0;
  std::string ati3, ati4, ati4fax;
  long diskspace = 0;
  // Names of the edition
  std::string program = "OMDESK", title = "OMDESK";
  // The user's choices
  std::string country;
  std::string username, company, address1, address2, datanumber, faxnumber, phonenumber;
  int comport = 1;
  int selection = 0;  // index of the FAX.LST entry
  // Detection
  int variant = 0, modemkind = 0, usrflag = 0;
  WORD winversion = 2;
  // What kept setup from going on, and what to do, in words (the failure
  // dialog and standard error say it after the error's text).
  std::string why;
  // The voice prompts that could not be converted, and why, in words (the
  // installation is finished without them; setup says so at its end).
  std::string promptsfailed;
  // The fax print service ran when setup began: it runs again at the end.
  bool servicewasrunning = false;
  // Progress: the total so far against the install size.
  unsigned long long progress = 0, installsize = 0;
  // The progress box's poll: 0, or 2100 when the user pressed Cancel.
  std::function<WORD()> poll = [] { return WORD(0); };
  // What the progress box says while a long step runs (the voice prompts'
  // conversion): its two lines.
  std::function<void(const std::string& what, const std::string& where)> say = [](const std::string&,
                                                                                   const std::string&) {};
  // The disk prompt: true when the user confirmed disk n (its marker is
  // checked by the caller), false for Cancel.
  std::function<bool(int n)> askdisk = [](int) { return false; };
  // The compression library build loaded for the prompts, and the family
  // code of the build chosen (empty when none is installed).
  HMODULE sblib = 0;
  std::string coderfamily;
};

// INSTALL.INI: [GENERAL] keys, "ZYZY" keeping the built-in value.
WORD INS_readinstallini(SetupState* s, const std::string& file);

struct Country {
  std::string code, name;
};
// COUNTRY.LST: "code,name" lines, at most 20 countries.
WORD INS_readcountries(HINSINFO ctx, const std::string& file, std::vector<Country>* out);
struct ListEntry {
  int number;
  std::string text;
};
// FAX.LST: a number in columns 1-5 (digits and blanks), text from column 7.
WORD INS_readselectionlist(HINSINFO ctx, const std::string& file, std::vector<ListEntry>* out);

// The edition's directories under PATH, in the order they are made.
std::vector<std::string> INS_directorytable(int edition);
// Creates a directory (with its trailing backslash) as far as needed.
WORD INS_createpath(SetupState* s, const std::string& path);
WORD INS_makedirectories(SetupState* s);

// Chipset codes by vendor number (and variant).
std::string INS_filecode(int vendor, int variant);
std::string INS_familycode(int vendor, int variant);
bool INS_isrockwell(int vendor);
// The build of the compression library that the disk set holds as
// KOVSB95.<family code>, by the name the platform loads it under: the GSM
// coder for the USR family, the ADPCM coder for every other.
std::string INS_coderbuild(const std::string& family);
struct DirRow {
  std::string source, target;
};
std::vector<DirRow> INS_cdtable();
std::vector<DirRow> INS_commontable();
std::vector<DirRow> INS_chipsettable(int vendor);

// The expanding copy of one file: 0, 905, 906, 2259 or 2100.
WORD INS_expandfile(SetupState* s, const std::string& dst, const std::string& src);
// Every file of a source directory (none there is no error).
WORD INS_expanddirectory(SetupState* s, const std::string& target, const std::string& source);
// One disk (or the whole CD) by the CD, common and chipset tables.
WORD INS_expanddisk(SetupState* s);
// The whole disk set: disk 1, then disks 2 to 9 asked for until lastdisk.txt.
WORD INS_expanddiskset(SetupState* s);
// The disk prompt: stays until <source>n.txt exists or the user cancels.
WORD INS_changediskette(SetupState* s, int n, bool* cancelled);
// The pack of voice texts: entries of int32 length, 13-byte 8.3 name, data.
WORD INS_unpackfile(SetupState* s, const std::string& pack, const std::string& target);

// Settings and the chipset builds.
WORD INS_getfilesize(SetupState* s);
WORD INS_choosechipfiles(SetupState* s);
// KOVSB95.DLL from the Windows directory into PROGRAM\; the installation
// root's platform.ini then names its build ([Modules] KOVSB95), so that the
// programs of the platform that lie outside PROGRAM\ load the same coder.
WORD INS_movecompressionlibrary(SetupState* s);
// The longest value of a setting that holds a path of the installation at
// `path` (with its trailing backslash), and where it is written (*where:
// "KEY= of FILE"); a setting holds at most kIniValueMax characters.
constexpr size_t kIniValueMax = 79;
std::string INS_longestinipath(const SetupState* s, const std::string& path, std::string* where);
// The target folder must take the installation's paths whole: 0, or 2255
// with the words in s->why.
WORD INS_checkpathlength(SetupState* s);
// The target folder's name must be plain ASCII (no other characters, no
// control characters, no quote): 0, or 2258 with the words in s->why.
WORD INS_checkpathname(SetupState* s);
// Running programs of the installation in the target (as the uninstaller
// looks for them): 0, or 2256 with the file, the program and what to do in
// s->why. Nothing has been changed then.
WORD INS_checkrunning(SetupState* s);
WORD INS_writeprogramini(SetupState* s);
WORD INS_writefaxini(SetupState* s);
WORD INS_copyuninstaller(SetupState* s);

// The program group: the group list (ICONS.LST, at most 10 items) and the
// Program Manager commands made of it.
struct GroupItem {
  std::string program, argument, title, icon;
};
WORD INS_readgrouplist(SetupState* s, std::vector<GroupItem>* out);
std::vector<std::string> INS_groupcommands(const std::string& title, const std::vector<GroupItem>& items);

// The fax print service.
WORD INS_installservice(SetupState* s);
// Whether the service is there and not stopped, or a setup stopped it and
// ended before it started it again (the mark below is kept).
bool INS_servicerunning();
// Keeps (or forgets) in the machine's settings that setup stopped the
// running service: a setup killed before starting it leaves it to the next.
void INS_markservicestopped(SetupState* s, bool on);
// Starts the service again (one that ran before setup): 0, or the system's
// error with the words in s->why.
WORD INS_startservice(SetupState* s);
// Stops the service (waiting at most 30 s, then 1053) and keeps it.
WORD INS_stopservice(SetupState* s);
// Stops (waiting at most 30 s, then 1053) and deletes the service.
WORD INS_removeservice(SetupState* s);

// The main window's background bands: (height, blue) from the top.
struct Band {
  int height, blue;
};
std::vector<Band> INS_bands(int clientheight);
struct TitleSizes {
  int height, width, shadow, height2, width2, y2, shadow2;
};
TitleSizes INS_titlesizes(int screenwidth);

}  // namespace inst
