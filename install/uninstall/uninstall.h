// The uninstaller's work, as a library that the program `omuninst` and the
// tests drive: the installation named by FAX.ini, the removal of the fax
// print service, the installation tree, FAX.ini and the program group, and
// the removal of the uninstaller's own two files at the next start.
#pragma once

#include "ins.h"

#include <functional>
#include <string>

namespace inst {

constexpr WORD UNERR_FAXINI = 900;
constexpr WORD UNERR_NOBOX = 910;
constexpr WORD UNERR_WINDIR = 920;
constexpr WORD UNERR_EMPTYDIR = 940;
constexpr WORD UNERR_QUIET = 2200;

struct UninstallState {
  HINSINFO ctx = 0;
  std::string windir = "C:\\WINDOWS\\";
  std::string name, path, title;  // FAX.ini [FAX]
  std::string lookedfor;  // what the start-up did not find, in words
  std::string why;        // what kept the installation from being removed, and what to do, in words
  int edition = 0;
  bool resumed = false;   // the removal of PATH was begun by an earlier run
  // What the folder a linked installation folder led to keeps besides the
  // installation, in words ("" when nothing).
  std::string kept;
  WORD winversion = 2;
  // The question (string 102 formatted with TITLE): true for Yes.
  std::function<bool(const std::string& text)> ask = [](const std::string&) { return false; };
  // The closing message (string 103 formatted with TITLE).
  std::function<void(const std::string& text)> tell = [](const std::string&) {};
  // The progress box: opened (0 or 910) and closed.
  std::function<WORD()> openbox = [] { return WORD(0); };
  std::function<void()> closebox = [] {};
  // The program group's removal by the Program Manager ("[DeleteGroup(...)]").
  std::function<WORD(const std::string& command)> deletegroup = [](const std::string&) { return WORD(0); };
  // Texts 102 and 103 ("%s" stands for TITLE).
  std::string question = "Remove %s and all its files?", removed = "%s has been removed.";
};

// Reads NAME, PATH and TITLE of <windir>FAX.ini: 0 or 900 (lookedfor says
// what was missing). PATH must be an installation: a directory with
// PROGRAM\ and DATA\, not a drive's root and not the Windows directory; or
// what is left of one whose removal an earlier run began (FAX.ini [FAX]
// REMOVING= names that PATH), which a new run finishes.
WORD UN_readfaxini(UninstallState* u);
// Deletes a tree; a symbolic link in it goes as the link (what it points to
// is not touched).
WORD UN_removedirectory(UninstallState* u, const std::string& dir);
// Whether a running program holds something of the installation tree (its
// own program file, or a file it has open that cannot be deleted then): 0,
// or 940 with the file, the program and what to do in `why`. The print
// service's own program is not counted: the uninstaller stops it itself.
WORD UN_findinuse(UninstallState* u);
// The closing text: string 103 with TITLE, and where the uninstaller's own
// two files go.
std::string UN_removedtext(const UninstallState* u);
// The uninstaller's service removal: stop, wait 500 ms, delete (no polling).
WORD UN_removeservice(UninstallState* u);
// Arranges that OMUNINST.EXE and KOVUNINS.DLL of the Windows directory go at
// the next start (WININIT.INI [Rename] NUL= lines, or marked on Windows NT).
WORD UN_scheduleselfremoval(UninstallState* u);
WORD UN_uninstall(UninstallState* u);

}  // namespace inst
