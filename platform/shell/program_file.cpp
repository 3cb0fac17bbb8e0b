// Whether a program file is a program of this platform: its dynamic section
// names the platform's library. The file is one a user or an INI file names,
// so it is opened without waiting (a FIFO would hold the caller for good),
// only a regular file is looked at, and only the bytes that tell are read:
// the ELF header, the program headers, the dynamic section and the names of
// the libraries it needs, each within the file and within a bound.
#include "shell_internal.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxProgramHeaders = 256;
constexpr size_t kMaxDynamicEntries = 4096;
constexpr char kPlatformLibrary[] = "libkovplatform";

class ProgramFile {
 public:
  ProgramFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // n bytes at offset, all within the file.
  bool read_at(void* buf, uint64_t n, uint64_t offset) const {
    if (offset > size_ || n > size_ - offset) return false;
    return ::pread(fd_, buf, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
  }

 private:
  int fd_;
  uint64_t size_;
};

// The file offset of a virtual address, through the segments that load it.
bool file_offset(const std::vector<ElfW(Phdr)>& segments, uint64_t address, uint64_t* offset) {
  for (const ElfW(Phdr)& s : segments)
    if (s.p_type == PT_LOAD && address >= s.p_vaddr && address - s.p_vaddr < s.p_filesz) {
      *offset = s.p_offset + (address - s.p_vaddr);
      return true;
    }
  return false;
}

// The program headers of an ELF program of this machine's kind.
enum class Headers { none, cut, read };
Headers program_headers(const ProgramFile& file, std::vector<ElfW(Phdr)>* segments) {
  ElfW(Ehdr) header{};
  constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (!file.read_at(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != kNativeClass || header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 ||
      header.e_phnum > kMaxProgramHeaders)
    return Headers::none;
  segments->resize(header.e_phnum);
  return file.read_at(segments->data(), segments->size() * sizeof(ElfW(Phdr)), header.e_phoff) ? Headers::read
                                                                                                : Headers::cut;
}

bool needs_platform_library(const ProgramFile& file) {
  std::vector<ElfW(Phdr)> segments;
  if (program_headers(file, &segments) != Headers::read) return false;
  const ElfW(Phdr)* dynamic = nullptr;
  for (const ElfW(Phdr)& s : segments)
    if (s.p_type == PT_DYNAMIC) dynamic = &s;
  if (!dynamic) return false;
  std::vector<ElfW(Dyn)> entries(std::min<uint64_t>(dynamic->p_filesz / sizeof(ElfW(Dyn)), kMaxDynamicEntries));
  if (!file.read_at(entries.data(), entries.size() * sizeof(ElfW(Dyn)), dynamic->p_offset)) return false;
  uint64_t strings = 0, strings_size = 0;
  std::vector<uint64_t> needed;
  for (const ElfW(Dyn)& e : entries) {
    if (e.d_tag == DT_NULL) break;
    if (e.d_tag == DT_STRTAB) strings = e.d_un.d_ptr;
    if (e.d_tag == DT_STRSZ) strings_size = e.d_un.d_val;
    if (e.d_tag == DT_NEEDED) needed.push_back(e.d_un.d_val);
  }
  uint64_t at = 0;
  if (needed.empty() || !file_offset(segments, strings, &at)) return false;
  for (uint64_t name : needed) {
    char text[sizeof kPlatformLibrary] = {};
    const uint64_t want = sizeof kPlatformLibrary - 1;
    if (name >= strings_size || want > strings_size - name) continue;
    if (file.read_at(text, want, at + name) && std::memcmp(text, kPlatformLibrary, want) == 0) return true;
  }
  return false;
}

// Whether a loaded segment of an ELF program of this machine's kind lies
// past the file's end (or its program headers do).
bool cut_short(const ProgramFile& file, uint64_t size) {
  std::vector<ElfW(Phdr)> segments;
  const Headers headers = program_headers(file, &segments);
  // No program of this machine's kind: exec itself answers for it.
  if (headers != Headers::read) return headers == Headers::cut;
  for (const ElfW(Phdr)& s : segments)
    if (s.p_type == PT_LOAD && (s.p_offset > size || s.p_filesz > size - s.p_offset)) return true;
  return false;
}

// A regular file's descriptor, opened without waiting (-1 for anything else).
int open_regular(const std::string& path, uint64_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace

bool kovplat::program_cut_short(const std::string& path) {
  uint64_t size = 0;
  const int fd = open_regular(path, &size);
  if (fd < 0) return false;
  const bool cut = cut_short(ProgramFile(fd, size), size);
  ::close(fd);
  return cut;
}

bool kovplat::is_platform_program(const std::string& path) {
  uint64_t size = 0;
  const int fd = open_regular(path, &size);
  if (fd < 0) return false;
  const bool ours = needs_platform_library(ProgramFile(fd, size));
  ::close(fd);
  return ours;
}
