// The Program Manager started on demand: an INITIATE for PROGMAN sent to
// every window that no window of it would answer starts kovprogman first
// (platform.ini [Shell] ProgMan=0 turns that off), with its output and
// error in <root>/.kovrun/progman.log. The window manager calls
// this before each broadcast; it is installed when the library is loaded.
#include "winexec.h"

#include "../fs/fs.h"
#include "../ipc/ipc.h"
#include "../profile/profile.h"
#include "../win/win.h"

#include <string>
#include <strings.h>

namespace {

void start_progman_for(UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_DDE_INITIATE) return;
  char app[16] = {};
  if (!GlobalGetAtomNameA(static_cast<ATOM>(LOWORD(lp)), app, sizeof app) || strcasecmp(app, "PROGMAN") != 0) return;
  if (FindWindowA("Progman", nullptr)) return;
  const std::string ini = kovplat::install_root() + "/platform.ini";
  if (GetPrivateProfileInt("Shell", "ProgMan", 1, ini.c_str()) == 0) return;
  // It serves every later client too, long after this one has ended: its
  // words go to its own log, never to this starter's output.
  kovplat::start_outliving_program("kovprogman", "progman.log");
}

struct ProgmanStarter {
  ProgmanStarter() { kovplat::set_broadcast_hook(&start_progman_for); }
} g_progman_starter;

}  // namespace
