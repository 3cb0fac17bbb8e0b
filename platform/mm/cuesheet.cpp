// The image a CUE sheet names, the checks a sheet passes before libcdio sees
// it, and the private folder from which libcdio opens the sheet (see
// cuesheet.h). A sheet is a file that a user names: its size is looked at
// before it is read, it is read whole up to a bound, and its names are taken
// as text, never run.
#include "cuesheet.h"

#include "../fs/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr size_t kMaxLineBytes = 4095;         // libcdio reads a longer line as two
constexpr int kMaxTracks = 99;                 // a disc's most; libcdio's tables hold no more
constexpr const char* kCopyName = "disc";       // the copy's base name: disc.cue and disc.bin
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

// What libcdio's parsers cannot take safely in a sheet's text (empty when
// nothing): a NUL byte, a line longer than its line buffer, more tracks than
// a disc has. A CUE sheet starts a track with a line whose first word is
// TRACK; a TOC sheet's words may run across lines, so there each word TRACK
// counts.
std::string sheet_fault(const std::string& text, bool toc) {
  if (text.find('\0') != std::string::npos) return "it holds a NUL byte (it is not a sheet's text)";
  int tracks = 0;
  size_t number = 0;
  for (const std::string& line : lines_of(text)) {
    ++number;
    if (line.size() > kMaxLineBytes)
      return "its line " + std::to_string(number) + " is longer than " + std::to_string(kMaxLineBytes) + " characters";
    size_t at = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < line.size()) {
      while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
      size_t end = at;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      if (end > at && is_word(line, at, end, "TRACK")) ++tracks;
      if (!toc) break;
      at = end;
    }
  }
  if (tracks > kMaxTracks)
    return "it has " + std::to_string(tracks) + " tracks, more than a disc holds (" + std::to_string(kMaxTracks) + ")";
  return {};
}

// Why a file named by a sheet cannot be an image (empty when it can): it
// must be a regular file, which opens and reads without waiting on anyone.
std::string named_file_fault(const std::string& named, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "it names \"" + named + "\", which cannot be found (looked for " + path + ")";
  if (!S_ISREG(st.st_mode)) return "it names \"" + named + "\", which is not a regular file (" + path + ")";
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

std::string image_fault(const std::string& path) {
  if (!is_toc_sheet(path)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "it is not a regular file";
    return {};
  }
  std::string text, fault;
  if (!read_sheet(path, &text, &fault)) return fault;
  fault = sheet_fault(text, true);
  if (!fault.empty()) return fault;
  // The files a TOC sheet names: FILE, AUDIOFILE or DATAFILE, then a name in
  // quotes (libcdio looks for it from the current folder).
  for (const char* word : {"FILE", "AUDIOFILE", "DATAFILE"}) {
    const std::string key = word;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
      if (at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1]))) continue;
      size_t q = at + key.size();
      if (q >= text.size() || !std::isspace(static_cast<unsigned char>(text[q]))) continue;
      while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
      if (q >= text.size() || text[q] != '"') continue;
      const size_t end = text.find('"', q + 1);
      if (end == std::string::npos) return "a file name in it has no closing quote";
      const std::string named = text.substr(q + 1, end - q - 1);
      fault = named_file_fault(named, named);
      if (!fault.empty()) return fault;
    }
  }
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
    for (const char* entry : {"disc.cue", "disc.bin"}) ::unlink((folder + "/" + entry).c_str());
    ::rmdir(folder.c_str());
  }
  ::closedir(d);
}

CueImage cue_image(const std::string& cue_path) {
  CueImage out;
  std::string text;
  if (!read_sheet(cue_path, &text, &out.fault)) return out;
  out.fault = sheet_fault(text, false);
  if (!out.fault.empty()) return out;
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
  if (!out.missing) out.fault = named_file_fault(out.named, out.image);
  out.ok = !out.missing && out.fault.empty();
  return out;
}

CueFolder::~CueFolder() {
  if (!link_.empty()) ::unlink(link_.c_str());
  if (!sheet_.empty()) ::unlink(sheet_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  if (image_fd_ >= 0) ::close(image_fd_);
}

bool CueFolder::make(const std::string& cue_path, const std::string& image) {
  remove_stale_cue_folders();
  // The sheet is read again for the copy: it passes the same checks.
  std::string text, fault;
  if (!read_sheet(cue_path, &text, &fault) || !sheet_fault(text, false).empty()) return false;
  // The image is held open and the link names the descriptor, so what
  // libcdio opens is the regular file looked at here, whatever is put in
  // its place meanwhile.
  image_fd_ = ::open(image.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (image_fd_ < 0 || ::fstat(image_fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string pattern = temp_folder() + "/" + kFolderPrefix + std::to_string(::getpid()) + ".XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  folder_ = pattern;
  // The copy names the link on each FILE line, the rest of the sheet as it was.
  std::string copy;
  for (const std::string& line : lines_of(text)) {
    const size_t at = file_keyword(line);
    std::string name;
    size_t rest = 0;
    if (at != std::string::npos && file_name(line, at, &name, &rest))
      copy += "FILE \"" + std::string(kCopyName) + ".bin\"" + line.substr(rest) + "\n";
    else
      copy += line + "\n";
  }
  sheet_ = folder_ + "/" + kCopyName + ".cue";
  {
    std::ofstream f(sheet_, std::ios::binary);
    if (!(f << copy)) return false;
  }
  const std::string target = "/proc/self/fd/" + std::to_string(image_fd_);
  const std::string link = folder_ + "/" + kCopyName + ".bin";
  if (::symlink(target.c_str(), link.c_str()) != 0) return false;
  link_ = link;
  return true;
}

}  // namespace kovplat::mm
