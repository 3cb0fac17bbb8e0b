// Fuzz target: arbitrary bytes as a CD image that "cdaudio" opens, checked
// first and then read by libcdio (only what passes the checks reaches it):
// the first byte picks the kind (N an NRG image, C a CUE sheet, T a TOC
// sheet; both sheets may name disc.bin, four sectors beside them), the rest
// is the file. What opens is counted, played from its first track (libcdio
// reads its first blocks) and closed.
//
// Seeds: each empty corpus folder named on the command line gets a few
// images that open (and near misses) before the run reads it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/nrgimage.h"
#include "kovfuzz.h"
#include "win32.h"

namespace {

std::string g_cd;  // the folder of the images (the current folder while one opens, for TOC sheets' names)

const char* const kNames[] = {"disc.nrg", "disc.cue", "disc.toc"};

// The image's file name for the kind byte; every kind but C and T is an NRG image.
int kind_of(std::uint8_t b) { return b == 'C' ? 1 : b == 'T' ? 2 : 0; }

void seed(const std::string& folder, const std::string& name, const std::string& bytes) {
  kovfuzz::put(folder + "/" + name, bytes.data(), bytes.size());
}

void write_seeds(const std::string& folder) {
  using kovnrg::AudioTracks, kovnrg::be32, kovnrg::Chunk, kovnrg::Nrg;
  const std::string sectors(4 * 2352, '\0'), end = Chunk("END!", "");
  seed(folder, "nrg_etnf", "N" + Nrg(sectors, AudioTracks(2, 2) + end));
  seed(folder, "nrg_older", "N" + Nrg(sectors, Chunk("MTYP", be32(1)) + AudioTracks(4, 1, true) +
                                                   Chunk("SINF", be32(1)) + end,
                                      true));
  // The lead-in and the first track's index 0, then entries libcdio pairs.
  std::string cuex = be32(0) + be32(static_cast<uint32_t>(-150)) + std::string{1, 1, 0, 0} + be32(static_cast<uint32_t>(-150));
  for (int t = 1; t <= 2; ++t)
    cuex += std::string{1, char(t), 0, 0} + be32(static_cast<uint32_t>((t - 1) * 2)) + std::string{1, char(t + 1), 0, 0} +
            be32(static_cast<uint32_t>(t * 2));
  const std::string dao = be32(22 + 2 * 30) + std::string(14, '\0') + std::string{0, 0, 1, 2} + std::string(2 * 30, '\0');
  seed(folder, "nrg_cuex_dao", "N" + Nrg(sectors, Chunk("CUEX", cuex) + Chunk("DAOI", dao) + end));
  seed(folder, "nrg_cdtext", "N" + Nrg(sectors, AudioTracks(1, 4) + Chunk("CDTX", std::string(36, '\x80')) + end));  // refused
  seed(folder, "cue", "CFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 00 00:00:01\n    INDEX 01 00:00:02\n");
  seed(folder, "toc", "TCD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 00:00:02\nTRACK AUDIO\nFILE \"disc.bin\" 00:00:02 00:00:02\n");
  // Refused: a track without its mode or of one libcdio gives no sector
  // size, a first track numbered past the count of tracks.
  seed(folder, "toc_modeless", "TTRACK\nFILE \"disc.bin\"\n");
  seed(folder, "toc_form1", "TCD_ROM_XA\nTRACK MODE2_FORM1\nDATAFILE \"disc.bin\"\n");
  seed(folder, "cue_late", "CFILE \"disc.bin\" BINARY\n  TRACK 99 AUDIO\n    INDEX 01 00:00:00\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kovfuzz::install();
  const std::string top = std::getenv("KOV_ROOT");
  g_cd = top + "/cd";
  mkdir(g_cd.c_str(), 0700);
  mkdir((top + "/tmp").c_str(), 0700);
  mkdir((top + "/out").c_str(), 0700);
  setenv("TMPDIR", (top + "/tmp").c_str(), 1);  // the discs' private folders
  seed(g_cd, "disc.bin", std::string(4 * 2352, '\x11'));
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    std::error_code ec;
    if (arg[0] != '-' && std::filesystem::is_directory(arg, ec) && std::filesystem::is_empty(arg, ec)) write_seeds(arg);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int kind = kind_of(data[0]);
  const std::string top = std::getenv("KOV_ROOT");
  static int last = -1;
  if (last != kind) {
    const std::string ini = std::string("[MM]\nWaveOut1=file:out\nCDAUDIO=cd/") + kNames[kind] + "\n";
    kovfuzz::put(top + "/platform.ini", ini.data(), ini.size());
    last = kind;
  }
  kovfuzz::put(g_cd + "/" + kNames[kind], data + 1, size - 1);
  // A TOC sheet's names are looked for from the current folder.
  static const std::string home = std::filesystem::current_path().string();
  if (chdir(g_cd.c_str()) != 0) std::abort();
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  const MCIERROR rc = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open));
  if (chdir(home.c_str()) != 0) std::abort();
  if (rc != 0) return 0;
  const MCIDEVICEID id = open.wDeviceID;
  MCI_STATUS_PARMS status{0, 0, MCI_STATUS_NUMBER_OF_TRACKS, 0};
  mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
  MCI_PLAY_PARMS play{0, 0, 0};
  mciSendCommandA(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
  unlink((top + "/out/OUT1.WAV").c_str());
  return 0;
}
