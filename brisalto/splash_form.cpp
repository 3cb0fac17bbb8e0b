// The splash window shown at start: name, version and platform; a click on
// its frame closes it and shows the phone window.
#include "brisalto.h"

namespace brisalto {

frmSplash::frmSplash(Program& program)
    : Frame1(this, 6, 4, 300, 150, ""),
      picLogo(&Frame1, 16, 24, 48, 48, forms::Picture::OffHook),
      lblProduct(&Frame1, 80, 24, 200, 20, "Brisalto Speaker Phone"),
      lblVersion(&Frame1, 80, 56, 200, 16, ""),
      lblPlatform(&Frame1, 80, 80, 210, 16, ""),
      program_(program) {
  Caption = "Brisalto Start";
  SetBounds(250, 200, 320, 190);
  Frame1.Click = [this] { Frame1_Click(); };
}

std::string frmSplash::PlatformText() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v)) return "";
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return "Windows 95";
  return "Windows NT, ver. " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion);
}

void frmSplash::Form_Load() {
  const forms::AppInfo& app = forms::App();
  lblVersion.SetText("Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                     std::to_string(app.Revision));
  lblPlatform.SetText(PlatformText());
}

void frmSplash::Frame1_Click() {
  Unload();
  program_.phone.Show();
}

}  // namespace brisalto
