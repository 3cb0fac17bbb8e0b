// The auxiliary-audio calls (aux*) over the card's simple mixer, or over a
// text file that stands in for a card: the devices are the [MM] lines of
// platform.ini whose mixer element exists.
#include "mm.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../fs/fs.h"
#include "../profile/profile.h"

namespace {

// A configured line: the mixer element's name and the product number reported in wPid.
struct AuxLine {
  std::string element;
  WORD pid;
};

// Levels in the mixer's own units, whose range can differ by element; to_word and from_word
// convert them to and from 16 bits.
struct Level {
  long min = 0, max = 0, left = 0, right = 0;
  bool stereo = false;
};

std::string settings_file() { return kovplat::install_root() + "/platform.ini"; }

std::string setting(const char* key, const char* def) {
  char buf[260];
  GetPrivateProfileString("MM", key, def, buf, sizeof buf, settings_file().c_str());
  return buf;
}

// The configured lines, Aux1, Aux2, ... up to the first missing key; the
// defaults when there is none at all.
std::vector<AuxLine> configured() {
  std::vector<AuxLine> lines;
  // An empty value ends the list, but one without a comma is passed over and the count goes on: a
  // bad Aux2 does not hide Aux3.
  for (int i = 1;; ++i) {
    std::string v = setting(("Aux" + std::to_string(i)).c_str(), "");
    if (v.empty()) break;
    auto comma = v.find(',');
    if (comma == std::string::npos) continue;
    std::string name = v.substr(0, comma);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // strtoul skips blanks after the comma and gives 0 when no number follows.
    lines.push_back({name, static_cast<WORD>(std::strtoul(v.c_str() + comma + 1, nullptr, 10))});
  }
  // Also reached when keys exist but none of them has a comma.
  if (lines.empty()) lines = {{"Mic", 403}, {"Line", 402}, {"Master", 405}};
  return lines;
}

// Elements are known by name. A false from read means that the element is missing or has no
// volume, and devices then leaves it out.
class Mixer {
 public:
  virtual ~Mixer() = default;
  virtual bool read(const std::string& name, Level* level) = 0;
  virtual bool write(const std::string& name, long left, long right) = 0;
};

// A text file with one element per line: name, range and both channels.
class FileMixer : public Mixer {
 public:
  // The file is read once, here; a missing file gives no entries and so no devices. A name cannot
  // hold blanks, since >> splits at them, and a line that does not parse is absent from the next
  // save too.
  explicit FileMixer(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      Entry e;
      if (fields >> e.name >> e.level.min >> e.level.max >> e.level.left >> e.level.right) {
        e.level.stereo = true;
        entries_.push_back(e);
      }
    }
  }
  bool read(const std::string& name, Level* level) override {
    for (auto& e : entries_)
      if (e.name == name) return *level = e.level, true;
    return false;
  }
  // The levels are kept as given, without a check against the range; auxSetVolume gets them from
  // from_word, which scales into it.
  bool write(const std::string& name, long left, long right) override {
    for (auto& e : entries_)
      if (e.name == name) {
        e.level.left = left;
        e.level.right = right;
        return save();
      }
    return false;
  }

 private:
  struct Entry {
    std::string name;
    Level level;
  };
  bool save() {
    std::ofstream out(path_, std::ios::trunc);
    for (auto& e : entries_)
      out << e.name << ' ' << e.level.min << ' ' << e.level.max << ' ' << e.level.left << ' ' << e.level.right << '\n';
    return static_cast<bool>(out);
  }
  std::string path_;
  std::vector<Entry> entries_;
};

// The card's simple mixer; an element with a playback volume is set there,
// one with only a capture volume (a microphone) on its capture side.
class AlsaMixer : public Mixer {
 public:
  // A failure at any step leaves mixer_ null; find then returns null, read gives false, and the
  // program sees zero devices rather than an error.
  explicit AlsaMixer(const std::string& card) {
    if (snd_mixer_open(&mixer_, 0) < 0) {
      mixer_ = nullptr;
      return;
    }
    if (snd_mixer_attach(mixer_, card.c_str()) < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0) {
      snd_mixer_close(mixer_);
      mixer_ = nullptr;
    }
  }
  ~AlsaMixer() override {
    if (mixer_) snd_mixer_close(mixer_);
  }
  // The destructor closes mixer_, so a copy would close it a second time.
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  bool read(const std::string& name, Level* level) override {
    snd_mixer_elem_t* e = find(name);
    if (!e) return false;
    bool play = snd_mixer_selem_has_playback_volume(e);
    if (!play && !snd_mixer_selem_has_capture_volume(e)) return false;
    if (play) {
      snd_mixer_selem_get_playback_volume_range(e, &level->min, &level->max);
      snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &level->left);
      level->stereo = !snd_mixer_selem_is_playback_mono(e);
      // A mono element reports its one level on both sides.
      level->right = level->left;
      if (level->stereo) snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &level->right);
    } else {
      snd_mixer_selem_get_capture_volume_range(e, &level->min, &level->max);
      snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &level->left);
      level->stereo = !snd_mixer_selem_is_capture_mono(e);
      level->right = level->left;
      if (level->stereo) snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &level->right);
    }
    return true;
  }
  // Chooses playback or capture as read does, so that a level goes to the side whose range it was
  // worked out from. For a mono element left counts and right is dropped.
  bool write(const std::string& name, long left, long right) override {
    snd_mixer_elem_t* e = find(name);
    if (!e) return false;
    if (snd_mixer_selem_has_playback_volume(e)) {
      if (snd_mixer_selem_is_playback_mono(e)) return snd_mixer_selem_set_playback_volume_all(e, left) == 0;
      return snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, left) == 0 &&
             snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, right) == 0;
    }
    if (snd_mixer_selem_is_capture_mono(e)) return snd_mixer_selem_set_capture_volume_all(e, left) == 0;
    return snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, left) == 0 &&
           snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, right) == 0;
  }

 private:
  // The id serves just for the search and is freed here; the element belongs to mixer_ and is
  // valid while that stays open.
  snd_mixer_elem_t* find(const std::string& name) {
    if (!mixer_) return nullptr;
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) < 0) return nullptr;
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    snd_mixer_elem_t* e = snd_mixer_find_selem(mixer_, id);
    snd_mixer_selem_id_free(id);
    return e;
  }
  snd_mixer_t* mixer_ = nullptr;
};

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Each aux call opens its own mixer, so changed settings and levels set elsewhere show at the next
// call. A MixerFile setting wins, and no card is opened then.
std::unique_ptr<Mixer> open_mixer() {
  std::string file = setting("MixerFile", "");
  if (!file.empty()) return std::make_unique<FileMixer>(file);
  // No card: ALSA's own complaints do not belong on the program's stderr.
  snd_lib_error_set_handler(quiet_alsa);
  return std::make_unique<AlsaMixer>(setting("Card", "default"));
}

struct Device {
  AuxLine line;
  Level level;
};

// The configured lines that the mixer has, in the order of [MM].
std::vector<Device> devices(Mixer& mixer) {
  // A device number is an index into this list, so a missing element moves the later ones up:
  // without Mic, the default lines start with Line as device 0.
  std::vector<Device> out;
  for (auto& line : configured()) {
    Level level;
    if (mixer.read(line.element, &level)) out.push_back({line, level});
  }
  return out;
}

// Scales min to max onto 0 to 0xFFFF, rounded to the nearest: in a range of 0 to 31, level 16
// gives (16 * 65535 + 15) / 31 = 33825. An empty range gives 0 and so does not reach the division.
DWORD to_word(long value, const Level& l) {
  if (l.max <= l.min) return 0;
  if (value <= l.min) return 0;
  if (value >= l.max) return 0xFFFF;
  return static_cast<DWORD>(((value - l.min) * 0xFFFFLL + (l.max - l.min) / 2) / (l.max - l.min));
}

// The reverse of to_word, also rounded: 33825 in a range of 0 to 31 gives (33825 * 31 + 32767) /
// 65535 = 16, the level it came from.
long from_word(DWORD word, const Level& l) {
  return l.min + static_cast<long>((static_cast<long long>(word & 0xFFFF) * (l.max - l.min) + 0x7FFF) / 0xFFFF);
}

}  // namespace

KOV_EXPORT UINT auxGetNumDevs() {
  auto mixer = open_mixer();
  return static_cast<UINT>(devices(*mixer).size());
}

KOV_EXPORT MMRESULT auxGetDevCapsA(UINT_PTR device, AUXCAPSA* caps, UINT size) {
  if (!caps || size < sizeof(AUXCAPSA)) return MMSYSERR_INVALPARAM;
  auto mixer = open_mixer();
  auto list = devices(*mixer);
  if (device >= list.size()) return MMSYSERR_BADDEVICEID;
  const Device& d = list[device];
  std::memset(caps, 0, sizeof *caps);
  caps->wMid = 1;
  caps->wPid = d.line.pid;
  caps->vDriverVersion = 0x0100;
  // snprintf cuts a long name to fit and still ends it with a zero.
  std::snprintf(caps->szPname, sizeof caps->szPname, "%s", d.line.element.c_str());
  caps->wTechnology = AUXCAPS_AUXIN;
  // The left/right flag tells the program that the two halves of the volume act separately.
  caps->dwSupport = AUXCAPS_VOLUME | (d.level.stereo ? AUXCAPS_LRVOLUME : 0);
  return MMSYSERR_NOERROR;
}

KOV_EXPORT MMRESULT auxGetVolume(UINT device, DWORD* volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  auto mixer = open_mixer();
  auto list = devices(*mixer);
  if (device >= list.size()) return MMSYSERR_BADDEVICEID;
  // Left goes into the low word and right into the high one: levels 16 and 31 in a range of 0 to
  // 31 give 0xFFFF8421.
  const Level& l = list[device].level;
  *volume = to_word(l.left, l) | (to_word(l.right, l) << 16);
  return MMSYSERR_NOERROR;
}

KOV_EXPORT MMRESULT auxSetVolume(UINT device, DWORD volume) {
  auto mixer = open_mixer();
  auto list = devices(*mixer);
  if (device >= list.size()) return MMSYSERR_BADDEVICEID;
  const Device& d = list[device];
  // The level just read serves for its range alone; its old left and right are not used.
  long left = from_word(volume & 0xFFFF, d.level);
  long right = from_word(volume >> 16, d.level);
  return mixer->write(d.line.element, left, right) ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED;
}
