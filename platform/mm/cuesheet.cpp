// The image a CUE sheet names, and the private folder from which libcdio
// opens the sheet (see cuesheet.h). A sheet is a file that a user names: it
// is read whole up to a bound, and its names are taken as text, never run.
#include "cuesheet.h"

#include "../fs/fs.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace kovplat::mm {
namespace {

constexpr size_t kMaxSheetBytes = 256 * 1024;  // far above any disc's sheet
constexpr const char* kCopyName = "disc";       // the copy's base name: disc.cue and disc.bin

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

bool read_sheet(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && text->size() <= kMaxSheetBytes;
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

}  // namespace

bool is_cue_sheet(const std::string& path) {
  return path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".cue") == 0;
}

CueImage cue_image(const std::string& cue_path) {
  CueImage out;
  std::string text;
  if (!read_sheet(cue_path, &text)) return out;
  const std::string folder = folder_of(cue_path);
  bool any = false;
  for (const std::string& line : lines_of(text)) {
    const size_t at = file_keyword(line);
    if (at == std::string::npos) continue;
    std::string name;
    size_t rest = 0;
    if (!file_name(line, at, &name, &rest)) return CueImage{};
    const std::string image = resolve(folder, name);
    if (any && image != out.image) return CueImage{};  // one image per disc is all that can be read
    any = true;
    out.named = name;
    out.image = image;
  }
  if (!any) return CueImage{};
  out.missing = !exists(out.image);
  out.ok = !out.missing;
  return out;
}

CueFolder::~CueFolder() {
  if (!link_.empty()) ::unlink(link_.c_str());
  if (!sheet_.empty()) ::unlink(sheet_.c_str());
  if (!folder_.empty()) ::rmdir(folder_.c_str());
}

bool CueFolder::make(const std::string& cue_path, const std::string& image) {
  std::string text;
  if (!read_sheet(cue_path, &text)) return false;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kovcd.XXXXXX";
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
  std::string target = image;
  if (target[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    target = std::string(cwd) + "/" + target;
  }
  const std::string link = folder_ + "/" + kCopyName + ".bin";
  if (::symlink(target.c_str(), link.c_str()) != 0) return false;
  link_ = link;
  return true;
}

}  // namespace kovplat::mm
