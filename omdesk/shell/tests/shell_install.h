// The installation the shell's tests start from: a fresh root under the
// temporary folder (KOV_ROOT points at it) whose FAX.ini names OMDESK, with
// its data folder.
#pragma once

#include "kovtestfix.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path MakeShellInstall(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / (name + "." + std::to_string(getpid()));
  fs::remove_all(root);
  setenv("KOV_ROOT", root.c_str(), 1);
  kovtest::write_file(root / "c/WINDOWS/FAX.ini", "[FAX]\r\nNAME=OMDESK\r\nTITLE=Ormentel Desk\r\nPATH=C:\\ORMENTEL\r\n");
  fs::create_directories(root / "c/ORMENTEL/DATA");
  return root;
}
