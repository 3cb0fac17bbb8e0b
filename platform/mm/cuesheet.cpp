// The checks a CD image passes before libcdio sees it, and what libcdio is
// then handed (see cuesheet.h). A sheet is a file that a user names: its size
// is looked at before it is read, it is read once, whole, up to a bound, and
// its names are taken as text, never run.
#include "cuesheet.h"

#include "../fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace kovplat::mm {
namespace {

constexpr size_t kMaxSheetBytes = 256 * 1024;  // far above any disc's sheet
constexpr size_t kMaxLineBytes = 4095;         // libcdio reads a longer line of a CUE sheet as two
constexpr size_t kMaxTocLineBytes = 511;       // and of a TOC sheet
constexpr int kMaxTracks = 99;                 // a disc's most; libcdio's tables hold no more
constexpr const char* kCopyName = "disc";       // the copy's base name: disc.cue and disc.bin, disc.toc
constexpr const char* kFolderPrefix = "kovcd.";  // kovcd.<owner's pid>.XXXXXX

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The entry of a folder whose name matches without regard to case; the name
// itself when none does.
std::string entry_any_case(const std::string& folder, const std::string& name) {
  if (exists(folder + "/" + name)) return name;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The host path of an image name from the sheet in `folder`.
std::string resolve(const std::string& folder, const std::string& name) {
  if (name[0] == '/') return name;
  if (name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
      (name[2] == '\\' || name[2] == '/')) {
    const std::string host = kovplat::to_host_path(name);
    return host.empty() ? name : host;
  }
  std::string path = folder;
  size_t at = 0;
  while (at <= name.size()) {
    size_t end = name.find_first_of("/\\", at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    if (!part.empty() && part != ".") path += "/" + (part == ".." ? part : entry_any_case(path, part));
    at = end + 1;
  }
  return path;
}

// The name on a FILE line (after the keyword): quoted, or up to a blank.
// False when the line holds none. `rest` is what follows the name.
bool file_name(const std::string& line, size_t at, std::string* name, size_t* rest) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size()) return false;
  size_t end;
  if (line[at] == '"') {
    end = line.find('"', at + 1);
    if (end == std::string::npos) return false;
    *name = line.substr(at + 1, end - at - 1);
    *rest = end + 1;
  } else {
    end = line.find_first_of(" \t", at);
    if (end == std::string::npos) end = line.size();
    *name = line.substr(at, end - at);
    *rest = end;
  }
  return !name->empty() && name->find('\0') == std::string::npos;
}

// The keyword FILE at the start of a line (after blanks): the position after
// it, or npos.
size_t file_keyword(const std::string& line) {
  size_t at = 0;
  if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a sheet written with a byte-order mark
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (line.size() < at + 5 || ::strncasecmp(line.c_str() + at, "FILE", 4) != 0) return std::string::npos;
  if (line[at + 4] != ' ' && line[at + 4] != '\t') return std::string::npos;
  return at + 4;
}

// The sheet's text: a regular file (a FIFO or a device would block or never
// end) no larger than a sheet can be, its size looked at before it is read.
// False with the reason in fault.
bool read_sheet(const std::string& path, std::string* text, std::string* fault) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *fault = std::string("it cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *fault = "it is not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxSheetBytes) {
    *fault = "it is larger than 256 KiB";
  } else {
    text->clear();
    char buf[16384];
    ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *fault = std::string("it cannot be read (") + std::strerror(errno) + ")";
        ok = false;
        break;
      }
      if (n == 0) break;
      text->append(buf, static_cast<size_t>(n));
      if (text->size() > kMaxSheetBytes) {  // it grew while being read
        *fault = "it is larger than 256 KiB";
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool is_word(const std::string& line, size_t at, size_t end, const char* word) {
  return end - at == std::strlen(word) && ::strncasecmp(line.c_str() + at, word, end - at) == 0;
}

// The next word of a line from `from` as strtok takes it: delimiters
// before it skipped, and the one after it consumed. False at the line's end.
bool next_word(const std::string& line, size_t* from, const char* delims, size_t* at, size_t* end) {
  *at = line.find_first_not_of(delims, *from);
  if (*at == std::string::npos) {
    *from = line.size();
    return false;
  }
  *end = line.find_first_of(delims, *at);
  if (*end == std::string::npos) *end = line.size();
  *from = *end < line.size() ? *end + 1 : *end;
  return true;
}

// What libcdio's parsers cannot take safely in a sheet's text (empty when
// nothing): a NUL byte, a line longer than its line buffer, more tracks than
// a disc has, a CUE sheet's first track numbered past its count of tracks,
// a TOC sheet's track without a mode libcdio can read. A CUE sheet starts a
// track with a line whose first word is TRACK; a TOC sheet's words may run
// across lines, so there each word TRACK counts.
std::string sheet_fault(const std::string& text, bool toc) {
  if (text.find('\0') != std::string::npos) return "it holds a NUL byte (it is not a sheet's text)";
  int tracks = 0;
  long first = 0;  // a CUE sheet's first track's number
  size_t number = 0;
  for (const std::string& line : lines_of(text)) {
    ++number;
    const size_t most = toc ? kMaxTocLineBytes : kMaxLineBytes;
    if (line.size() > most)
      return "its line " + std::to_string(number) + " is longer than " + std::to_string(most) + " characters";
    if (toc) {
      // libcdio takes a TOC line's first word (after cutting it at "//") as
      // its keyword. A TRACK with no mode after it, or of a mode it gives no
      // sector size (MODE2, MODE2_FORM1, MODE2_FORM2), keeps a sector size of
      // 0, which libcdio then divides by (at a silence or a file after it).
      const std::string words = line.substr(0, line.find("//"));
      size_t from = 0, at = 0, end = 0;
      if (next_word(words, &from, " \t\r", &at, &end) && words.compare(at, end - at, "TRACK") == 0) {
        if (!next_word(words, &from, " \t\r", &at, &end))
          return "its line " + std::to_string(number) + " starts a track without its mode";
        const std::string mode = words.substr(at, end - at);
        if (mode == "MODE2" || mode == "MODE2_FORM1" || mode == "MODE2_FORM2")
          return "its line " + std::to_string(number) + " starts a track of mode " + mode + ", which cannot be read";
      }
    }
    size_t at = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < line.size()) {
      while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
      size_t end = at;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      if (end > at && is_word(line, at, end, "TRACK") && ++tracks == 1 && !toc) {
        // The first track's number as libcdio reads it (digits, a sign).
        const size_t digits = line.find_first_not_of(" \t\r", end);
        if (digits != std::string::npos) first = std::strtol(line.c_str() + digits, nullptr, 10);
      }
      if (!toc) break;
      at = end;
    }
  }
  if (tracks > kMaxTracks)
    return "it has " + std::to_string(tracks) + " tracks, more than a disc holds (" + std::to_string(kMaxTracks) + ")";
  // libcdio counts a CUE sheet's tracks from its first one's number: one
  // numbered past the count of its tracks writes before its table of them.
  if (first > tracks)
    return "its first track is numbered " + std::to_string(first) + ", and it has " + std::to_string(tracks) +
           (tracks == 1 ? " track" : " tracks");
  return {};
}

// A file named by a sheet (named: as the sheet writes it), opened for
// libcdio: a regular file, which opens and reads without waiting on anyone;
// looked at before it is opened, and once open looked at again (it may have
// been put in another's place meanwhile). The descriptor, or -1 with why in
// fault.
int open_named(const std::string& named, const std::string& path, std::string* fault) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *fault = "it names \"" + named + "\", which cannot be found (looked for " + path + ")";
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *fault = "it names \"" + named + "\", which is not a regular file (" + path + ")";
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *fault = "it names \"" + named + "\", which cannot be read (" + std::strerror(errno) + ")";
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *fault = "it names \"" + named + "\", which is not a regular file (" + path + ")";
    return -1;
  }
  return fd;
}

// A file name in a TOC sheet: where its text lies in the sheet.
struct TocName {
  size_t at = 0, end = 0;  // the name, as libcdio takes it
  std::string named;
};

// The files a TOC sheet names, as libcdio's parser finds them: on a line
// (cut at "//"), the first word (up to a blank, tab or line end) FILE,
// AUDIOFILE or DATAFILE, then the name: whatever follows up to a quote, tab
// or line end, quotes and tabs before it skipped (so a name needs no
// quotes, and a second blank after the keyword is a name of its own).
// The sheet's lines are no longer than libcdio's line buffer takes whole.
std::vector<TocName> toc_names(const std::string& text) {
  std::vector<TocName> names;
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
    size_t from = 0, at = 0, end = 0;
    if (next_word(line, &from, " \t\r", &at, &end)) {
      const std::string key = line.substr(at, end - at);
      if ((key == "FILE" || key == "AUDIOFILE" || key == "DATAFILE") && next_word(line, &from, "\"\t\r", &at, &end))
        names.push_back(TocName{start + at, start + end, line.substr(at, end - at)});
    }
    start = stop + 1;
  }
  return names;
}

// --- NRG images ---
//
// libcdio finds an NRG image's table of contents from the file's end: its
// last 8 bytes "NERO" and a 32-bit offset, or its last 12 "NER5" and a
// 64-bit one (big-endian), to a chain of chunks (a four-character id, a
// 32-bit length, the data) that ends with "END!". It reads the whole chain
// into a buffer and walks it trusting every length and count in it, and its
// own checks of them only log: a length that points back loops for ever, one
// past the buffer reads off it, more than 99 tracks write past its table of
// them, CD-TEXT it could not read it freed twice. What it reads is checked
// here as it reads it.

constexpr size_t kMaxNrgTable = 4096;  // the longest chain libcdio reads (from its start to the file's end)
constexpr size_t kDaoHead = 22;        // a DAO chunk's own fields, before one entry per track
constexpr size_t kDaoiTrack = 30;      // a DAOI chunk's entry of a track (32-bit offsets)
constexpr size_t kDaoxTrack = 42;      // a DAOX chunk's (64-bit offsets)

uint32_t be32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint64_t be64(const unsigned char* p) { return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4); }

bool id_is(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The chunk's id as words: its four characters when they are printable.
std::string chunk_name(const unsigned char* p) {
  std::string name(reinterpret_cast<const char*>(p), 4);
  for (char c : name)
    if (!std::isprint(static_cast<unsigned char>(c))) return "of an unknown kind";
  return "\"" + name + "\"";
}

// Reads exactly n bytes at `at` of fd.
bool read_at(int fd, unsigned char* buf, size_t n, unsigned long long at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
    at += static_cast<unsigned long long>(got);
  }
  return true;
}

// The tracks a chunk that lists them adds (CUES, CUEX, ETNF, ETN2), as
// libcdio counts them, or -1 with why in fault when libcdio cannot take
// the list: a length not a whole number of entries, too few entries to
// read, or an entry libcdio's own checks would refuse.
int listed_tracks(const unsigned char* id, const unsigned char* data, uint32_t len, std::string* fault) {
  const std::string name = chunk_name(id);
  auto bad = [&](const std::string& why) {
    *fault = "its track list " + name + " " + why;
    return -1;
  };
  if (id_is(id, "CUES") || id_is(id, "CUEX")) {
    // Entries of 8 bytes: kind and control, track, address form and
    // control, a byte, a 32-bit sector.
    if (len % 8 != 0) return bad("is not a whole number of entries");
    const uint32_t entries = len / 8;
    auto entry = [&](uint32_t i) { return data + 8 * static_cast<size_t>(i); };
    if (id_is(id, "CUES")) {
      // The first entry is read, then pairs from the second of one track each.
      if (entries == 0) return bad("is empty");
      int tracks = 0;
      for (uint32_t i = 1; i + 1 < entries; i += 2, ++tracks)
        if (entry(i)[1] != entry(i + 1)[1]) return bad("pairs the entries of two tracks");
      return tracks;
    }
    // The lead-in entry (at sector -150), then pairs of two tracks each.
    if (entries < 2 || entries % 2 != 0) return bad("has no whole pairs of entries");
    if (be32(entry(0) + 4) != static_cast<uint32_t>(-150)) return bad("does not start before the disc");
    int tracks = 0;
    for (uint32_t i = 2; i < entries; i += 2, ++tracks) {
      if ((entry(i)[2] >> 4) > 1) return bad("has an address of an unknown form");
      if (entry(i)[1] == entry(i + 1)[1]) return bad("pairs two entries of one track");
    }
    return tracks;
  }
  if (id_is(id, "ETNF")) {
    // Entries of 20 bytes: offset, length, mode, first sector, a word.
    if (len % 20 != 0) return bad("is not a whole number of entries");
    for (uint32_t i = 0; i < len / 20; ++i) {
      const unsigned char* e = data + 20 * static_cast<size_t>(i);
      uint32_t block = 0;
      switch (be32(e + 8)) {
        case 0: case 2: block = 2048; break;
        case 3: case 6: case 0x20: block = 2336; break;
        case 7: block = 2352; break;
        default: return bad("has a track of an unknown mode");
      }
      // (libcdio's own arithmetic: 32 bits, wrapping.)
      if (be32(e + 4) % block != 0 || be32(e + 12) * block != be32(e)) return bad("has a track that is not whole sectors");
    }
    return static_cast<int>(len / 20);
  }
  // ETN2: entries of 32 bytes: offset and length in 64 bits (libcdio keeps
  // their low 32), mode, first sector, 8 bytes.
  if (len % 32 != 0) return bad("is not a whole number of entries");
  for (uint32_t i = 0; i < len / 32; ++i) {
    const unsigned char* e = data + 32 * static_cast<size_t>(i);
    const uint32_t start = static_cast<uint32_t>(be64(e)), length = static_cast<uint32_t>(be64(e + 8));
    if (length % 2352 != 0 || be32(e + 20) * 2352u != start) return bad("has a track that is not whole sectors");
  }
  return static_cast<int>(len / 32);
}

// The DAOI or DAOX chunk: libcdio reads its own fields and an entry for
// each track listed so far (at least the first).
std::string dao_fault(const unsigned char* id, uint32_t len, int tracks) {
  const size_t each = id_is(id, "DAOX") ? kDaoxTrack : kDaoiTrack;
  if (len < kDaoHead + each * static_cast<size_t>(std::max(tracks, 1)))
    return "its chunk " + chunk_name(id) + " is shorter than its tracks' entries";
  return {};
}

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

bool is_cue_sheet(const std::string& path) {
  return path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".cue") == 0;
}

bool is_toc_sheet(const std::string& path) {
  return path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".toc") == 0;
}

std::string cue_beside(const std::string& bin_path) {
  if (bin_path.size() <= 4) return {};
  const std::string stem = bin_path.substr(0, bin_path.size() - 4), ext = bin_path.substr(bin_path.size() - 4);
  if (ext == ".bin") return stem + ".cue";
  if (ext == ".BIN") return stem + ".CUE";
  return {};
}

bool checked_sheet(const std::string& path, bool toc, std::string* text, std::string* fault) {
  if (!read_sheet(path, text, fault)) return false;
  *fault = sheet_fault(*text, toc);
  return fault->empty();
}

std::string nrg_fault(int fd, unsigned long long size) {
  unsigned char tail[12];
  if (size < sizeof tail) return "it is too short to be a disc image (" + std::to_string(size) + " bytes)";
  if (!read_at(fd, tail, sizeof tail, size - sizeof tail))
    return std::string("it cannot be read (") + std::strerror(errno) + ")";
  // libcdio looks for the older trailer first.
  unsigned long long start = 0;
  if (id_is(tail + 4, "NERO"))
    start = be32(tail + 8);
  else if (id_is(tail, "NER5"))
    start = be64(tail + 4);
  else
    return "it is not a disc image libcdio reads (no NRG trailer at its end)";
  if (start >= size) return "its table of contents starts past its end";
  if (size - start > kMaxNrgTable) return "its table of contents is longer than 4096 bytes";
  std::vector<unsigned char> table(static_cast<size_t>(size - start));
  if (!read_at(fd, table.data(), table.size(), start))
    return std::string("it cannot be read (") + std::strerror(errno) + ")";
  const size_t n = table.size();
  int tracks = 0;
  bool listed = false;
  for (size_t at = 0;;) {
    if (n - at < 8) return "its table of contents ends before its END! chunk";
    const unsigned char* id = table.data() + at;
    const uint32_t len = be32(id + 4);
    if (len > n - at - 8) return "its chunk " + chunk_name(id) + " runs past the end of its table of contents";
    const unsigned char* data = id + 8;
    if (id_is(id, "END!")) break;
    if (id_is(id, "NERO") || id_is(id, "NER5")) return "its table of contents ends before its END! chunk";
    if (id_is(id, "CUES") || id_is(id, "CUEX") || id_is(id, "ETNF") || id_is(id, "ETN2")) {
      if (listed) return "it lists its tracks twice";
      listed = true;
      std::string fault;
      const int more = listed_tracks(id, data, len, &fault);
      if (more < 0) return fault;
      tracks += more;
    } else if (id_is(id, "DAOI") || id_is(id, "DAOX")) {
      if (std::string fault = dao_fault(id, len, tracks); !fault.empty()) return fault;
    } else if ((id_is(id, "SINF") || id_is(id, "MTYP")) && len != 4) {
      return "its chunk " + chunk_name(id) + " is not 4 bytes long";
    } else if (id_is(id, "CDTX")) {
      // libcdio frees CD-TEXT it cannot read twice (and the MCI plays no
      // CD-TEXT): an image with it is not handed on.
      return "it holds CD-TEXT (a \"CDTX\" chunk), which libcdio cannot read safely";
    }
    // (Chunks of other kinds libcdio steps over.)
    at += 8 + static_cast<size_t>(len);
  }
  if (tracks == 0) return "it lists no track";
  if (tracks > kMaxTracks)
    return "it has " + std::to_string(tracks) + " tracks, more than a disc holds (" + std::to_string(kMaxTracks) + ")";
  return {};
}

void remove_stale_cue_folders() {
  const std::string tmp = temp_folder();
  DIR* d = ::opendir(tmp.c_str());
  if (!d) return;
  const size_t prefix = std::strlen(kFolderPrefix);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix, kFolderPrefix) != 0) continue;
    const size_t dot = name.find('.', prefix);
    if (dot == std::string::npos || dot == prefix || dot - prefix > 9) continue;
    const std::string digits = name.substr(prefix, dot - prefix);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t owner = static_cast<pid_t>(std::atol(digits.c_str()));
    if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its owner still runs
    const std::string folder = tmp + "/" + name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    // What the folder holds: the copy and the link (removed as a link).
    for (const char* entry : {"disc.cue", "disc.bin", "disc.toc"}) ::unlink((folder + "/" + entry).c_str());
    ::rmdir(folder.c_str());
  }
  ::closedir(d);
}

CueImage cue_image(const std::string& cue_path) {
  CueImage out;
  std::string text;
  if (!checked_sheet(cue_path, false, &text, &out.fault)) return out;
  const std::string folder = folder_of(cue_path);
  bool any = false;
  for (const std::string& line : lines_of(text)) {
    const size_t at = file_keyword(line);
    if (at == std::string::npos) continue;
    std::string name;
    size_t rest = 0;
    if (!file_name(line, at, &name, &rest)) return CueImage{false, false, {}, {}, "a FILE line in it names no file"};
    const std::string image = resolve(folder, name);
    if (any && image != out.image)  // one image per disc is all that can be read
      return CueImage{false, false, {}, {}, "it names more than one image"};
    any = true;
    out.named = name;
    out.image = image;
  }
  if (!any) return CueImage{false, false, {}, {}, "it has no FILE line"};
  struct stat st {};
  out.missing = ::stat(out.image.c_str(), &st) != 0;
  if (!out.missing && !S_ISREG(st.st_mode))
    out.fault = "it names \"" + out.named + "\", which is not a regular file (" + out.image + ")";
  out.ok = !out.missing && out.fault.empty();
  if (out.ok) out.text = text;
  return out;
}

DiscFiles::~DiscFiles() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::unlink(it->c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  for (int fd : held_) ::close(fd);
}

bool DiscFiles::make_folder() {
  remove_stale_cue_folders();
  std::string pattern = temp_folder() + "/" + kFolderPrefix + std::to_string(::getpid()) + ".XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  folder_ = pattern;
  return true;
}

bool DiscFiles::write_copy(const std::string& name, const std::string& text) {
  const std::string file = folder_ + "/" + name;
  made_.push_back(file);
  std::ofstream f(file, std::ios::binary);
  return static_cast<bool>(f << text);
}

bool DiscFiles::make_cue(const std::string& text, const std::string& image) {
  // The image is held open and the link names the descriptor, so what
  // libcdio opens is the regular file looked at here, whatever is put in
  // its place meanwhile.
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  held_.push_back(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !make_folder()) return false;
  // The copy names the link on each FILE line, the rest of the sheet as it
  // was, but for the CD-TEXT file libcdio would open and read (a line whose
  // first word is CDTEXTFILE): no CD-TEXT is played, its line is left blank.
  std::string copy;
  for (const std::string& line : lines_of(text)) {
    const size_t at = file_keyword(line);
    std::string name;
    size_t rest = 0;
    size_t from = 0, word = 0, end = 0;
    if (next_word(line, &from, " \t\r", &word, &end) && line.compare(word, end - word, "CDTEXTFILE") == 0)
      copy += "\n";
    else if (at != std::string::npos && file_name(line, at, &name, &rest))
      copy += "FILE \"" + std::string(kCopyName) + ".bin\"" + line.substr(rest) + "\n";
    else
      copy += line + "\n";
  }
  const std::string sheet = std::string(kCopyName) + ".cue";
  if (!write_copy(sheet, copy)) return false;
  const std::string target = "/proc/self/fd/" + std::to_string(fd);
  const std::string link = folder_ + "/" + kCopyName + ".bin";
  if (::symlink(target.c_str(), link.c_str()) != 0) return false;
  made_.push_back(link);
  path_ = folder_ + "/" + sheet;
  return true;
}

bool DiscFiles::make_toc(const std::string& text, std::string* fault) {
  const std::vector<TocName> names = toc_names(text);
  // The copy names each file by the descriptor it was checked through (one
  // for each name, however often the sheet writes it).
  std::vector<std::pair<std::string, int>> opened;
  std::vector<std::string> written;
  std::string copy;
  size_t from = 0;
  for (const TocName& n : names) {
    auto it = std::find_if(opened.begin(), opened.end(), [&](const auto& o) { return o.first == n.named; });
    if (it == opened.end()) {
      const int fd = open_named(n.named, n.named, fault);
      if (fd < 0) return false;
      held_.push_back(fd);
      opened.emplace_back(n.named, fd);
      it = opened.end() - 1;
    }
    written.push_back("/proc/self/fd/" + std::to_string(it->second));
    copy += text.substr(from, n.at - from) + written.back();
    from = n.end;
  }
  copy += text.substr(from);
  // A name handed on is longer or shorter than the user's: libcdio must
  // still read each line whole, and find in the copy the names written there.
  *fault = sheet_fault(copy, true);
  if (!fault->empty()) {
    *fault += " with the names of its files as libcdio is handed them";
    return false;
  }
  const std::vector<TocName> handed = toc_names(copy);
  bool same = handed.size() == written.size();
  for (size_t i = 0; same && i < handed.size(); ++i) same = handed[i].named == written[i];
  if (!same) {
    *fault = "the names of its files cannot be handed on as they were checked";
    return false;
  }
  const std::string sheet = std::string(kCopyName) + ".toc";
  if (!make_folder() || !write_copy(sheet, copy)) return false;
  path_ = folder_ + "/" + sheet;
  return true;
}

bool DiscFiles::hold_image(const std::string& path, std::string* fault) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *fault = std::string("it cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  held_.push_back(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *fault = "it is not a regular file";
    return false;
  }
  // libcdio reads any other image as an NRG image: what its parser reads
  // of it is checked here, through the descriptor it is then handed.
  *fault = nrg_fault(fd, static_cast<unsigned long long>(st.st_size));
  if (!fault->empty()) return false;
  path_ = "/proc/self/fd/" + std::to_string(fd);
  return true;
}

}  // namespace kovplat::mm
