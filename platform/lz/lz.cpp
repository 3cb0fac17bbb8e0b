// SZDD files: a 14-byte header ("SZDD", 88 F0 27 33, method 'A', the name's
// last character, the expanded size as 32-bit little-endian) and LZSS data
// over a 4096-byte window that starts filled with blanks at position 4080.
// Each flag byte governs eight items, lowest bit first: a set bit is one
// literal byte, a clear bit two bytes giving a window position (12 bits) and
// a length of 3 to 18.
#include "lz.h"

#include "../base/handles.h"
#include "../fs/fs.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned char kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kHeader = 14;
constexpr unsigned kWindow = 4096;
constexpr unsigned kStart = kWindow - 16;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;

// The expander's state, fed from a byte source.
struct Expander {
  std::array<unsigned char, kWindow> window{};
  unsigned pos = kStart;
  unsigned flags = 0;  // flag bits left in the high byte as a marker
  // Kept between calls to run: a match of 18 cut after 5 bytes by a full output buffer goes on
  // with the other 13 at the next call.
  unsigned match_from = 0, match_left = 0;
  Expander() { window.fill(' '); }

  // Produces up to n bytes into out. next() gives the next input byte or -1.
  // Returns the count made, or -1 when the input ended inside an item.
  template <class Next>
  long run(unsigned char* out, size_t n, Next next, bool* input_end) {
    size_t made = 0;
    *input_end = false;
    while (made < n) {
      if (match_left > 0) {
        // The copy goes byte by byte because a match may overlap its own output: with match_from
        // one behind pos, it repeats the last byte match_left times.
        unsigned char c = window[match_from];
        match_from = (match_from + 1) & (kWindow - 1);
        window[pos] = c;
        pos = (pos + 1) & (kWindow - 1);
        out[made++] = c;
        --match_left;
        continue;
      }
      // The marker's high ones move down one place per item, so bit 8 is still set after seven
      // shifts (0xFF00 >> 7 is 0x1FE) and clear after eight (0xFF), when a new flag byte is due.
      // The initial 0 forces a read at once.
      if ((flags & 0x100) == 0) {
        int f = next();
        if (f < 0) {
          *input_end = true;
          return long(made);
        }
        flags = unsigned(f) | 0xFF00;
      }
      bool literal = flags & 1;
      flags >>= 1;
      if (literal) {
        int c = next();
        if (c < 0) return -1;
        window[pos] = static_cast<unsigned char>(c);
        pos = (pos + 1) & (kWindow - 1);
        out[made++] = static_cast<unsigned char>(c);
      } else {
        int a = next();
        int b = a < 0 ? -1 : next();
        if (b < 0) return -1;
        // The second byte holds position bits 8 to 11 in its high half and the length less 3 in
        // its low half: F0 F2 means position 0xFF0 (4080) and length 5. The next turns of the loop
        // make the bytes.
        match_from = unsigned(a) | ((unsigned(b) & 0xF0) << 4);
        match_left = (unsigned(b) & 0x0F) + kMinMatch;
      }
    }
    return long(made);
  }
};

bool parse_header(const unsigned char* h, uint32_t* size, bool* known_method) {
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
  *known_method = h[8] == 'A';
  *size = uint32_t(h[10]) | uint32_t(h[11]) << 8 | uint32_t(h[12]) << 16 | uint32_t(h[13]) << 24;
  return true;
}

// The state behind an LZ handle: a writer merely holds the file for LZCopy, a plain reader reads
// the file directly, and a packed reader feeds ex through next().
struct LzFile {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool packed = false;
  bool writer = false;
  uint32_t size = 0;     // expanded size of a packed file
  uint32_t made = 0;     // expanded bytes handed out so far
  Expander ex;
  std::vector<unsigned char> in = std::vector<unsigned char>(4096);
  size_t in_pos = 0, in_len = 0;
  bool read_error = false;

  // Gives 0 to 255, or -1 at the end and on a failed read alike; read_error tells the two apart.
  int next() {
    if (in_pos == in_len) {
      DWORD got = 0;
      if (!ReadFile(file, in.data(), DWORD(in.size()), &got, nullptr)) {
        read_error = true;
        return -1;
      }
      if (got == 0) return -1;
      in_pos = 0;
      in_len = got;
    }
    return in[in_pos++];
  }
};

// Guards the table and g_next. It is released before file reads and writes, so a slow file does
// not hold up other handles.
std::mutex g_mu;
std::map<INT, std::shared_ptr<LzFile>> g_files;
INT g_next = 0;

// Numbers start at 1 and reach 0 after 0x7FFF; none is negative, so a handle cannot be mistaken
// for an LZERROR_ value.
INT add_file(std::shared_ptr<LzFile> f) {
  std::lock_guard<std::mutex> lock(g_mu);
  // Handles count up and wrap within the positive range.
  for (;;) {
    g_next = g_next >= 0x7FFF ? 0 : g_next + 1;
    if (!g_files.count(g_next)) break;
  }
  g_files[g_next] = std::move(f);
  return g_next;
}

std::shared_ptr<LzFile> find_file(INT h) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_files.find(h);
  return it == g_files.end() ? nullptr : it->second;
}

}  // namespace

// On an error the file stays open and remains the caller's; LZOpenFile relies on this.
INT LZInit(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE || file == 0) return LZERROR_BADINHANDLE;
  auto f = std::make_shared<LzFile>();
  f->file = file;
  unsigned char h[kHeader];
  DWORD got = 0;
  if (!ReadFile(file, h, kHeader, &got, nullptr)) return LZERROR_READ;
  bool known = false;
  if (got == kHeader && parse_header(h, &f->size, &known)) {
    if (!known) return LZERROR_UNKNOWNALG;
    f->packed = true;
  } else {
    // The probe above has consumed up to 14 bytes, which the reader of a plain file must still
    // get.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  }
  return add_file(std::move(f));
}

INT LZOpenFile(LPCSTR name, LPOFSTRUCT of, WORD style) {
  if (of) {
    std::memset(of, 0, sizeof *of);
    of->cBytes = sizeof *of;
    of->fFixedDisk = 1;
    std::strncpy(of->szPathName, name ? name : "", OFS_MAXPATHNAME - 1);
  }
  if (!name) return LZERROR_BADVALUE;
  bool create = style & OF_CREATE;
  HANDLE h = create ? CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0)
                    : CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) {
    if (of) of->nErrCode = WORD(GetLastError());
    return create ? LZERROR_BADOUTHANDLE : LZERROR_BADINHANDLE;
  }
  if (style & OF_EXIST) {
    CloseHandle(h);
    return 1;
  }
  if (create) {
    auto f = std::make_shared<LzFile>();
    f->file = h;
    f->writer = true;
    return add_file(std::move(f));
  }
  INT r = LZInit(h);
  if (r < 0) CloseHandle(h);
  return r;
}

INT LZRead(INT h, LPSTR buf, INT n) {
  auto f = find_file(h);
  if (!f || f->writer) return LZERROR_BADINHANDLE;
  if (n < 0 || (!buf && n > 0)) return LZERROR_BADVALUE;
  if (!f->packed) {
    DWORD got = 0;
    if (!ReadFile(f->file, buf, DWORD(n), &got, nullptr)) return LZERROR_READ;
    return INT(got);
  }
  // Stopping at the stated size keeps the unused bits of the last flag byte from being taken for
  // matches. With size 10 and n 777, the first call wants 10 and the next 0, the end.
  size_t want = std::min<size_t>(size_t(n), f->size - f->made);
  if (want == 0) return 0;
  bool end = false;
  long made = f->ex.run(reinterpret_cast<unsigned char*>(buf), want, [&] { return f->next(); }, &end);
  if (made < 0 || f->read_error) return LZERROR_READ;
  f->made += uint32_t(made);
  // A file that ends before its stated size is damaged.
  if (end && size_t(made) < want) return LZERROR_READ;
  return INT(made);
}

// dst is checked before src. An error from LZRead is passed on, with the blocks written so far
// left in the file.
LONG LZCopy(INT src, INT dst) {
  auto out = find_file(dst);
  if (!out || !out->writer) return LZERROR_BADOUTHANDLE;
  if (!find_file(src)) return LZERROR_BADINHANDLE;
  std::vector<char> block(8192);
  LONG total = 0;
  for (;;) {
    INT got = LZRead(src, block.data(), INT(block.size()));
    if (got < 0) return got;
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(out->file, block.data(), DWORD(got), &put, nullptr) || put != DWORD(got)) return LZERROR_WRITE;
    total += got;
  }
  return total;
}

// Removing the entry under the lock means that one of two closing calls gets the file and closes
// it; the other finds no entry and returns.
void LZClose(INT h) {
  std::shared_ptr<LzFile> f;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_files.find(h);
    if (it == g_files.end()) return;
    f = it->second;
    g_files.erase(it);
  }
  CloseHandle(f->file);
}

namespace kovplat {

std::string lz_pack(std::string_view data, char last) {
  std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
  out += 'A';
  out += last;
  uint32_t n = uint32_t(data.size());
  for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
  // Greedy matching over hash chains of three bytes; a match lies wholly in
  // the data already written and no further back than the window allows.
  const size_t max_back = kWindow - kMaxMatch;
  // head gives the latest position with a hash and prev the one before it; -1 ends a chain.
  std::vector<int> head(1 << 14, -1), prev(data.size(), -1);
  auto hash = [&](size_t i) {
    return ((unsigned(uint8_t(data[i])) << 6) ^ (unsigned(uint8_t(data[i + 1])) << 3) ^ uint8_t(data[i + 2])) & 0x3FFF;
  };
  auto insert = [&](size_t i) {
    if (i + 2 >= data.size()) return;
    unsigned k = hash(i);
    prev[i] = head[k];
    head[k] = int(i);
  };
  size_t i = 0;
  while (i < data.size()) {
    // The flag byte's place is reserved here and filled in once its items, up to eight, are known.
    size_t flag_at = out.size();
    out += '\0';
    unsigned flags = 0;
    for (int bit = 0; bit < 8 && i < data.size(); ++bit) {
      size_t best_len = 0, best_at = 0;
      if (i + kMinMatch <= data.size()) {
        int chain = 64;
        // Chains run from newest to oldest, so the first position too far back ends the search,
        // and the strict comparison below keeps the nearest of equal matches.
        for (int c = head[hash(i)]; c >= 0 && chain-- > 0 && i - size_t(c) <= max_back; c = prev[size_t(c)]) {
          // The comparison may pass i into bytes that the match itself will make, which the
          // expander's bytewise copy allows: at position 1 of twenty 'a's, position 0 matches with
          // length 18.
          size_t len = 0, cap = std::min<size_t>(kMaxMatch, data.size() - i);
          while (len < cap && data[size_t(c) + len] == data[i + len]) ++len;
          if (len > best_len) {
            best_len = len;
            best_at = size_t(c);
            if (len == kMaxMatch) break;
          }
        }
      }
      if (best_len >= kMinMatch) {
        // Data byte 0 sits at window position 4080, so a match at byte 20 wraps to 4; with length
        // 5 it is written as 04 02.
        unsigned wpos = unsigned(kStart + best_at) & (kWindow - 1);
        out += char(wpos & 0xFF);
        out += char(((wpos >> 4) & 0xF0) | unsigned(best_len - kMinMatch));
        // Positions inside the match are entered too, so that later matches can start there.
        for (size_t k = 0; k < best_len; ++k) insert(i + k);
        i += best_len;
      } else {
        flags |= 1u << bit;
        out += data[i];
        insert(i);
        ++i;
      }
    }
    out[flag_at] = char(flags);
  }
  return out;
}

bool lz_unpack(std::string_view file, std::string* out, size_t limit) {
  out->clear();
  uint32_t size = 0;
  bool known = false;
  if (file.size() < kHeader || !parse_header(reinterpret_cast<const unsigned char*>(file.data()), &size, &known)) {
    if (file.size() > limit) return false;
    out->assign(file);
    return true;
  }
  if (!known || size > limit) return false;
  Expander ex;
  size_t at = kHeader;
  // The cast keeps a byte of FF at 255, apart from the -1 for the end.
  auto next = [&]() -> int { return at < file.size() ? uint8_t(file[at++]) : -1; };
  std::vector<unsigned char> block(65536);
  // ex keeps its place between blocks, so a match may straddle two of them. A false from inside
  // the loop leaves the blocks already made in *out.
  while (out->size() < size) {
    size_t want = std::min<size_t>(block.size(), size - out->size());
    bool end = false;
    long made = ex.run(block.data(), want, next, &end);
    if (made < 0) return false;
    out->append(reinterpret_cast<const char*>(block.data()), size_t(made));
    if (end && size_t(made) < want) return false;
  }
  return true;
}

}  // namespace kovplat
