// The about window (name, version, the system-information program) and the
// registry reading behind it.
#include "brisalto.h"

#include <cstdio>
#include <vector>

namespace brisalto {

namespace {
const char kSysInfoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char kSysInfoLocKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr DWORD kValueBuffer = 1024;
}  // namespace

frmAbout::frmAbout(Program&)
    : picIcon(this, 12, 12, 32, 32, forms::Picture::OffHook),
      lblTitle(this, 56, 12, 220, 16, "Brisalto"),
      lblVersion(this, 56, 32, 220, 16, ""),
      lblDescription(this, 56, 52, 220, 32, "A speaker phone for voice modems."),
      cmdOK(this, 196, 92, 90, 24, "OK"),
      cmdSysInfo(this, 196, 122, 90, 24, "&System Info...") {
  Caption = "About Brisalto";
  SetBounds(160, 160, 300, 180);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
}

void frmAbout::Form_Load() {
  const forms::AppInfo& app = forms::App();
  SetCaption("About " + app.Title);
  lblVersion.SetText("Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                     std::to_string(app.Revision));
}

void frmAbout::cmdOK_Click() { Unload(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() {
  std::string path;
  if (!GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", &path)) {
    if (GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoLocKey, "MSINFO", &path)) path += "\\MSINFO32.EXE";
    else path.clear();
  }
  // The program's name is the command line's first word, whatever blanks
  // its folder holds (C:\Program Files\...). It goes on after Brisalto has
  // ended, so it keeps none of Brisalto's streams.
  const std::string line = path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
  if (!path.empty() && GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
      kovplat::start_outliving_program(line) > 31)
    return;
  forms::MsgBox("System Information Is Unavailable At This Time", MB_OK);
}

// The key is opened for reading only: reading needs no more, and an ordinary
// user may not open a machine-wide key with all access.
bool GetKeyValue(HKEY root, const std::string& key, const std::string& name, std::string* value) {
  HKEY k = 0;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  std::vector<BYTE> buf(kValueBuffer, 0);
  DWORD type = 0, size = kValueBuffer;
  LSTATUS r = RegQueryValueExA(k, name.c_str(), nullptr, &type, buf.data(), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return false;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::string s(reinterpret_cast<const char*>(buf.data()), size);
    *value = s.substr(0, s.find('\0'));
  } else {
    std::string hex = "&h";
    char b[3];
    for (DWORD i = size; i > 0; --i) {
      std::snprintf(b, sizeof b, "%02X", buf[i - 1]);
      hex += b;
    }
    *value = hex;
  }
  return true;
}

}  // namespace brisalto
