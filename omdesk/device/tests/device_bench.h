// The modem layer's bench with what the voice families' tests share: bytes
// added behind what the receive buffer holds, a file of the installation
// read back, the modem's commands from a given one or in a given order, and
// the key reader's state back at its start.
#pragma once

#include "cm_fixture.h"
#include "cmhooks.h"
#include "cmport.h"
#include "ul_wave.h"
#include "vpinternal.h"
#include "vpvoice.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vptest {

class DeviceBench : public cmtest::Bench {
 protected:
  // Bytes that come behind what the receive buffer holds.
  void Append(const std::string& bytes) {
    std::memcpy(CM_buffer + CM_where, bytes.data(), bytes.size());
    CM_where = static_cast<SHORT>(CM_where + bytes.size());
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) { return std::filesystem::exists(root_ / rel); }
  // The command lines from the first that starts with `from`.
  std::vector<std::string> CommandsFrom(const std::string& from) {
    auto c = modem_.commands();
    auto it = std::find_if(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(from, 0) == 0; });
    return std::vector<std::string>(it, c.end());
  }
  // True when the modem got these commands in this order (others between them).
  bool InOrder(const std::vector<std::string>& want) {
    std::vector<std::string> got = modem_.commands();
    auto at = got.begin();
    for (const std::string& w : want) {
      at = std::find(at, got.end(), w);
      if (at == got.end()) return false;
      ++at;
    }
    return true;
  }
  // A WAVE file's samples, its header in *wf (empty when it cannot be read).
  std::string WaveData(const char* winname, WAVEFILE* wf) {
    if (UL_wfreadopen(ctx_, winname, wf)) return "";
    std::string got(wf->datasize, 0);
    DWORD n = 0;
    if (UL_wfreaddata(ctx_, wf, got.data(), wf->datasize, &n)) got.clear();
    UL_wfreadclose(ctx_, wf);
    return got;
  }
  // The port open, no event masked in a play and no key kept secret.
  void OpenUnmasked() {
    Open();
    std::memset(VP_voiceparm.DETECTPLAYMASK, 0, sizeof VP_voiceparm.DETECTPLAYMASK);
    VP_dtmfsecret = 0;
  }
  // No keys read, none kept, no masks.
  static void ClearKeys() {
    VP_devdata.dtmfcount = 0;
    VP_devdata.dtmfbuf[0] = 0;
    VP_devdata.dtmfend = 0;
    VP_dtmfcurrentpos = 0;
    VP_dtmfsecret = 0;
    std::memset(VP_voiceparm.DETECTPLAYMASK, 0, sizeof VP_voiceparm.DETECTPLAYMASK);
    std::memset(VP_voiceparm.DETECTRECORDMASK, 0, sizeof VP_voiceparm.DETECTRECORDMASK);
  }
};

// The user's abort (the status window's Cancel, a second signal) once the
// virtual clock has passed a time: the abort poll answers it once, as the
// shell's poll does. The poll is the test's while the object lives.
class AbortAt {
 public:
  AbortAt() : saved_(CM_hooks.abortcheck) { CM_hooks.abortcheck = poll; }
  ~AbortAt() {
    CM_hooks.abortcheck = saved_;
    at_ = 0;
  }
  AbortAt(const AbortAt&) = delete;
  AbortAt& operator=(const AbortAt&) = delete;
  // The abort ms from now (0: none).
  static void In(DWORD ms) { at_ = ms ? GetTickCount() + ms : 0; }

 private:
  static ULERROR poll(HULINFO, SHORT) {
    if (!at_ || GetTickCount() < at_) return 0;
    at_ = 0;
    return ULERR_USERABORT;
  }
  static inline DWORD at_ = 0;
  ULERROR (*saved_)(HULINFO, SHORT);
};

// A family's voice file header: its maker's five letters and the sample code.
inline std::string Header(const char* magic, BYTE bits) {
  std::string h(magic, 5);
  h += std::string("\x02\0\0\0\0\0\0\0\0\0\0", 11);
  h[10] = static_cast<char>(bits);
  return h;
}

// The voice data as the modem gets it: every DLE doubled.
inline std::string Stuffed(const std::string& data) {
  std::string out;
  for (char c : data) {
    out += c;
    if (c == '\x10') out += c;
  }
  return out;
}

}  // namespace vptest
