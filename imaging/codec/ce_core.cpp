// Code tables of ITU-T T.4 one-dimensional coding, the line encoder, the EOL
// search and the line decoders (the plain one with its own group decoder,
// the scaled one on decodeRuns).
#include "ce_core.h"

#include <algorithm>
#include <cstring>

namespace kovce {

const std::uint8_t kRtc[9] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
const std::uint8_t kBlankLine[4] = {0x00, 0x28, 0x9B, 0x15};

namespace {

// Code words as written in T.4 (first bit sent = leftmost character).
struct CodeText {
  int run;
  const char* bits;
};

constexpr CodeText kWhiteTerm[64] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

constexpr CodeText kWhiteMakeup[27] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},     {1728, "010011011"},
};

constexpr CodeText kBlackTerm[64] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
};

constexpr CodeText kBlackMakeup[27] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Extended makeup codes, common to both colours.
constexpr CodeText kExtMakeup[13] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// A code word held bit-reversed: the first bit sent is bit 0.
struct Code {
  std::uint16_t bits;
  std::uint8_t len;
};

struct EncodeTables {
  Code term[2][64];
  Code makeup[2][41];  // index = run / 64 (1..40)
};

Code toCode(const char* text) {
  Code c{0, 0};
  for (const char* s = text; *s; ++s, ++c.len)
    if (*s == '1') c.bits = static_cast<std::uint16_t>(c.bits | (1u << c.len));
  return c;
}

EncodeTables buildEncode() {
  EncodeTables t{};
  for (int i = 0; i < 64; ++i) {
    t.term[0][i] = toCode(kWhiteTerm[i].bits);
    t.term[1][i] = toCode(kBlackTerm[i].bits);
  }
  for (int i = 0; i < 27; ++i) {
    t.makeup[0][kWhiteMakeup[i].run / 64] = toCode(kWhiteMakeup[i].bits);
    t.makeup[1][kBlackMakeup[i].run / 64] = toCode(kBlackMakeup[i].bits);
  }
  for (int i = 0; i < 13; ++i) {
    Code c = toCode(kExtMakeup[i].bits);
    t.makeup[0][kExtMakeup[i].run / 64] = c;
    t.makeup[1][kExtMakeup[i].run / 64] = c;
  }
  return t;
}

void addCode(std::uint16_t* tab, std::uint16_t* tab9, const CodeText& ct) {
  Code c = toCode(ct.bits);
  std::uint16_t e = static_cast<std::uint16_t>((ct.run << 4) | c.len);
  for (unsigned hi = 0; hi < (1u << (13 - c.len)); ++hi) tab[c.bits | (hi << c.len)] = e;
  if (c.len <= 9)
    for (unsigned hi = 0; hi < (1u << (9 - c.len)); ++hi) tab9[c.bits | (hi << c.len)] = e;
}

DecodeTables* buildDecode() {
  static DecodeTables t{};
  for (const auto& ct : kWhiteTerm) addCode(t.white, t.white9, ct);
  for (const auto& ct : kWhiteMakeup) addCode(t.white, t.white9, ct);
  for (const auto& ct : kBlackTerm) addCode(t.black, t.black9, ct);
  for (const auto& ct : kBlackMakeup) addCode(t.black, t.black9, ct);
  for (const auto& ct : kExtMakeup) {
    addCode(t.white, t.white9, ct);
    addCode(t.black, t.black9, ct);
  }
  return &t;
}

ByteTables buildBytes() {
  ByteTables t{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 0x80 >> b;
    t.reverse[v] = static_cast<std::uint8_t>(r);
    int top = 0;
    while (top < 8 && !(v & (0x80 >> top))) ++top;
    int low = 0;
    while (low < 8 && !(v & (1 << low))) ++low;
    t.topZeros[v] = static_cast<std::uint8_t>(top);
    t.lowZeros[v] = static_cast<std::uint8_t>(low);
    int pair = 0, pairRev = 0;
    for (int k = 0; k < 4; ++k) {
      bool black = (v >> (7 - 2 * k)) & 1 || (v >> (6 - 2 * k)) & 1;
      if (black) {
        pair |= 1 << (3 - k);
        pairRev |= 1 << k;
      }
    }
    t.pair[v] = static_cast<std::uint8_t>(pair);
    t.pairRev[v] = static_cast<std::uint8_t>(pairRev);
  }
  return t;
}

const EncodeTables& encodeTables() {
  static const EncodeTables t = buildEncode();
  return t;
}

// The whole code of a run of up to 2623 pixels (makeup code, if any, then
// the terminating code) in one word: bits first-sent-lowest, the length in
// the top five bits. One lookup per run instead of two.
constexpr int kMaxTableRun = 2623;
struct RunCodes {
  std::uint32_t code[2][kMaxTableRun + 1];
};

RunCodes buildRunCodes() {
  const EncodeTables& et = encodeTables();
  RunCodes t{};
  for (int color = 0; color < 2; ++color)
    for (int run = 0; run <= kMaxTableRun; ++run) {
      std::uint32_t bits = 0;
      int len = 0;
      if (run >= 64) {
        Code m = et.makeup[color][run >> 6];
        bits = m.bits;
        len = m.len;
      }
      Code term = et.term[color][run & 63];
      bits |= static_cast<std::uint32_t>(term.bits) << len;
      len += term.len;
      t.code[color][run] = bits | static_cast<std::uint32_t>(len) << 27;
    }
  return t;
}

const RunCodes& runCodes() {
  static const RunCodes t = buildRunCodes();
  return t;
}

// Length of the run of one colour that starts at pixel x (x < n, n a
// multiple of 8): whole 64-bit words and bytes are skipped at once.
inline int runLength(const std::uint8_t* raw, int x, int n, bool black, const ByteTables& bt) {
  const std::uint8_t inv = black ? 0xFF : 0x00;
  const int start = x;
  int bi = x >> 3;
  int bit = x & 7;
  if (bit) {
    std::uint8_t v = static_cast<std::uint8_t>((raw[bi] ^ inv) << bit);
    int z = bt.topZeros[v];
    if (z < 8 - bit) return z;
    x += 8 - bit;
    ++bi;
  }
  const std::uint64_t winv = black ? ~0ull : 0ull;
  while (x + 64 <= n) {
    std::uint64_t w;
    std::memcpy(&w, raw + bi, 8);
    w = __builtin_bswap64(w) ^ winv;
    if (w) return x + __builtin_clzll(w) - start;
    x += 64;
    bi += 8;
  }
  while (x < n) {
    std::uint8_t v = raw[bi] ^ inv;
    if (v) {
      x += bt.topZeros[v];
      return std::min(x, n) - start;
    }
    x += 8;
    ++bi;
  }
  return n - start;
}

struct BitWriter {
  std::uint8_t* p;
  std::uint64_t acc;
  int nb;
  // Up to 25 bits at a time; at most 31 are held between calls.
  inline void put(std::uint32_t bits, int len) {
    acc |= static_cast<std::uint64_t>(bits) << nb;
    nb += len;
    if (nb >= 32) {
      std::uint32_t low = static_cast<std::uint32_t>(acc);
      std::memcpy(p, &low, 4);  // the stream is little-endian bit order
      p += 4;
      acc >>= 32;
      nb -= 32;
    }
  }
};

inline void putRun(BitWriter& w, const EncodeTables& et, const RunCodes& rc, int color, int run) {
  while (run > kMaxTableRun) {
    Code c = et.makeup[color][40];
    w.put(c.bits, c.len);
    run -= 2560;
  }
  std::uint32_t e = rc.code[color][run];
  w.put(e & 0x7FFFFFF, static_cast<int>(e >> 27));
}

// Pixels 64 at a time (first pixel in the top bit); a short last word is
// padded with copies of its last pixel, so the padding holds no change.
inline std::uint64_t pixelWord(const std::uint8_t* raw, int bi, int nbytes) {
  if (nbytes - bi >= 8) {
    std::uint64_t w;
    std::memcpy(&w, raw + bi, 8);
    return __builtin_bswap64(w);
  }
  std::uint64_t w = 0;
  int k = 0;
  for (; bi + k < nbytes; ++k) w |= static_cast<std::uint64_t>(raw[bi + k]) << (56 - 8 * k);
  if (w & (1ull << (64 - 8 * k))) w |= (1ull << (64 - 8 * k)) - 1;
  return w;
}

}  // namespace

const ByteTables& tables() {
  static const ByteTables t = buildBytes();
  return t;
}

const DecodeTables& decodeTables() {
  static const DecodeTables* t = buildDecode();
  return *t;
}

int encodeLine(const std::uint8_t* raw, int width, std::uint8_t* out) {
  const EncodeTables& et = encodeTables();
  const RunCodes& rc = runCodes();
  const int n = width > 0 ? (width / 8) * 8 : 0;
  out[0] = 0x00;
  BitWriter w{out + 1, 0x8, 4};
  // Each change of colour ends a run; the changes of 64 pixels are found at
  // once as the set bits of the word XOR the word moved by one pixel.
  const int nbytes = n / 8;
  int runStart = 0;
  int color = 0;
  std::uint64_t prev = 0;  // the last pixel so far, in the top bit
  for (int bi = 0; bi < nbytes; bi += 8) {
    std::uint64_t word = pixelWord(raw, bi, nbytes);
    std::uint64_t changes = word ^ ((word >> 1) | prev);
    prev = word << 63;
    const int base = bi * 8;
    while (changes) {
      int lead = __builtin_clzll(changes);
      changes ^= 0x8000000000000000ull >> lead;
      const int at = base + lead;
      putRun(w, et, rc, color, at - runStart);
      runStart = at;
      color ^= 1;
    }
  }
  putRun(w, et, rc, color, n - runStart);
  while (w.nb > 0) {
    *w.p++ = static_cast<std::uint8_t>(w.acc);
    w.acc >>= 8;
    w.nb -= 8;
  }
  return static_cast<int>(w.p - out);
}

bool findEol(const std::uint8_t* buf, std::size_t from, std::size_t end, std::size_t& oneByte,
             int& oneBit, std::size_t& resume, int* zeroRun) {
  const ByteTables& bt = tables();
  std::size_t i = from;
  // Skip 6 bytes at a time while an 8-byte window holds no run of 11 zero
  // bits: no EOL can then begin in the window's first 6 bytes.
  while (end - i >= 8 && i + 8 <= end) {
    std::uint64_t w;
    std::memcpy(&w, buf + i, 8);
    std::uint64_t z = ~w;  // little-endian: bit k of the load is stream bit k
    z &= z >> 1;
    z &= z >> 2;
    z &= z >> 4;
    z &= z >> 3;
    if (z) break;
    i += 6;
  }
  while (i < end) {
    int z = bt.topZeros[buf[i]];
    if (z == 0) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int zeros = z;
    while (j < end && buf[j] == 0) {
      zeros += 8;
      ++j;
    }
    if (j == end) {
      resume = i;
      return false;
    }
    int b = bt.lowZeros[buf[j]];
    if (zeros + b >= 11) {
      if (zeroRun) *zeroRun = zeros + b;
      oneByte = j;
      oneBit = b;
      return true;
    }
    i = j;
  }
  resume = end;
  return false;
}

namespace {

// Runs decoded several at a time for decodeLine: for each colour to start
// with and each kGroupBits bits of coded data, the terminating codes (runs
// below 64) that these bits hold whole, in turn of colour, up to 20 pixels
// in all. Entry: the black pixels of those runs in the top 20 bits (first
// pixel in bit 31), whether their count is odd (bit 10), the coded bits they
// take (bits 5-9) and their pixels (0-4). 0: decode one run the long way.
constexpr int kGroupBits = 16;
constexpr int kGroupPixels = 20;
struct GroupTables {
  std::uint32_t entry[2][1u << kGroupBits];
};

GroupTables* buildGroups() {
  static GroupTables g{};
  const DecodeTables& dt = decodeTables();
  for (int first = 0; first < 2; ++first)
    for (unsigned v = 0; v < (1u << kGroupBits); ++v) {
      int used = 0, pixels = 0, runs = 0;
      int color = first;
      std::uint64_t pattern = 0;
      for (;;) {
        const std::uint16_t* tab = color ? dt.black : dt.white;
        std::uint16_t e = tab[(v >> used) & 0x1FFF];
        int len = e & 15, run = e >> 4;
        if (len == 0 || used + len > kGroupBits || run >= 64 || pixels + run > kGroupPixels) break;
        if (color && run > 0) pattern |= (~0ull >> pixels) & ~(~0ull >> (pixels + run));
        used += len;
        pixels += run;
        ++runs;
        color ^= 1;
      }
      if (runs == 0) continue;
      g.entry[first][v] = static_cast<std::uint32_t>(pattern >> 32) |
                          static_cast<std::uint32_t>(runs & 1) << 10 | static_cast<std::uint32_t>(used) << 5 |
                          static_cast<std::uint32_t>(pixels);
    }
  return &g;
}

const GroupTables& groupTables() {
  static const GroupTables* g = buildGroups();
  return *g;
}

}  // namespace

// decodeRuns with the pixels written straight into the line, and runs of
// up to 32 pixels decoded a group at a time where the group cannot reach
// the end of the line or of the data: the outcome is that of decodeRuns.
LineEnd decodeLine(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                   std::uint8_t* line) {
  if (width < 0) width = 0;
  width = (width / 8) * 8;
  std::memset(line, 0, static_cast<std::size_t>(width / 8));
  if (width <= 0) return LineEnd::Complete;
  std::size_t first = startBit >> 3;
  if (first >= nbytes) return LineEnd::OutOfData;
  const DecodeTables& dt = decodeTables();
  const GroupTables& gt = groupTables();
  const std::uint8_t* p = data + first + 1;
  const std::uint8_t* end = data + nbytes;
  std::uint64_t acc = data[first] >> (startBit & 7);
  int nbits = 8 - static_cast<int>(startBit & 7);
  std::int64_t left = static_cast<std::int64_t>(nbytes - first) * 8 - static_cast<std::int64_t>(startBit & 7);
  // Groups store 8 bytes at the run's first byte: not in the last 8 bytes.
  const int groupLimit = width - 64;
  int x = 0;
  int black = 0;
  for (;;) {
    if (nbits <= 56) {
      if (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        acc |= w << nbits;
        p += (63 - nbits) >> 3;
        nbits |= 56;
      } else {
        while (nbits <= 56) {
          if (p < end) acc |= static_cast<std::uint64_t>(*p++) << nbits;
          nbits += 8;
        }
      }
    }
    if (x < groupLimit) {
      std::uint32_t g = gt.entry[black][acc & ((1u << kGroupBits) - 1)];
      int used = static_cast<int>((g >> 5) & 31);
      int pixels = static_cast<int>(g & 31);
      if (g != 0 && used <= left && x + pixels < width) {
        std::uint64_t pattern = static_cast<std::uint64_t>(g & 0xFFFFF000u) << 32;
        if (pattern) {
          std::uint64_t cur;
          std::memcpy(&cur, line + (x >> 3), 8);
          cur |= __builtin_bswap64(pattern >> (x & 7));
          std::memcpy(line + (x >> 3), &cur, 8);
        }
        x += pixels;
        acc >>= used;
        nbits -= used;
        left -= used;
        black ^= static_cast<int>((g >> 10) & 1);
        continue;
      }
    }
    // One run the long way: makeup codes, then the terminating code.
    const std::uint16_t* tab9 = black ? dt.black9 : dt.white9;
    const std::uint16_t* tab = black ? dt.black : dt.white;
    int run = 0;
    for (;;) {
      if (nbits <= 56) {
        while (nbits <= 56) {
          if (p < end) acc |= static_cast<std::uint64_t>(*p++) << nbits;
          nbits += 8;
        }
      }
      std::uint16_t e = tab9[acc & 0x1FF];
      if ((e & 15) == 0) e = tab[acc & 0x1FFF];
      int len = e & 15;
      if (len == 0) return left < 13 ? LineEnd::OutOfData : LineEnd::BadCode;
      left -= len;
      if (left < 0) return LineEnd::OutOfData;
      acc >>= len;
      nbits -= len;
      int r = e >> 4;
      run += r;
      if (r < 64) break;
    }
    if (run > width - x) {
      if (black) fillBlack(line, x, width);
      return black ? LineEnd::BlackPast : LineEnd::WhitePast;
    }
    if (black) fillBlack(line, x, x + run);
    x += run;
    if (x == width) return LineEnd::Complete;
    black ^= 1;
  }
}

namespace {
struct Scaler {
  std::uint8_t* out;
  int outBits;
  int num, den;
  int opos = 0;
  long long rem = 0;
  // den = 1 << shift when den is a power of two (the display's sixteenths):
  // the division of every run is then a shift.
  int shift = (den > 0 && (den & (den - 1)) == 0) ? __builtin_ctz(static_cast<unsigned>(den)) : -1;
  inline void run(bool black, int run) {
    long long a = static_cast<long long>(run) * num + rem;
    long long adv;
    if (shift >= 0) {
      adv = a >> shift;
      rem = a & (den - 1);
    } else {
      adv = a / den;
      rem = a % den;
    }
    if (black && opos < outBits) {
      long long end = opos + adv + (2 * rem >= den ? 1 : 0);
      fillBlack(out, opos, static_cast<int>(std::min<long long>(end, outBits)));
    }
    opos = static_cast<int>(std::min<long long>(opos + adv, outBits));
  }
};
}  // namespace

LineEnd decodeScaled(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                     int num, int den, std::uint8_t* out, int outBytes) {
  if (outBytes > 0) std::memset(out, 0, static_cast<std::size_t>(outBytes));
  if (num <= 0 || den <= 0 || outBytes <= 0) return LineEnd::Complete;
  width = width > 0 ? (width / 8) * 8 : 0;
  Scaler s{out, outBytes * 8, num, den};
  return decodeRuns(data, nbytes, startBit, width, [&](bool black, int run) { s.run(black, run); });
}

void scaleRaw(const std::uint8_t* raw, int width, int num, int den, std::uint8_t* out, int outBytes) {
  if (outBytes > 0) std::memset(out, 0, static_cast<std::size_t>(outBytes));
  if (num <= 0 || den <= 0 || outBytes <= 0) return;
  const ByteTables& bt = tables();
  const int n = width > 0 ? (width / 8) * 8 : 0;
  Scaler s{out, outBytes * 8, num, den};
  int x = 0;
  bool black = false;
  while (x < n) {
    int r = runLength(raw, x, n, black, bt);
    s.run(black, r);
    x += r;
    black = !black;
  }
}

void shrinkLine(const std::uint8_t* in, std::uint8_t* out, int outBytes, bool mirror) {
  const ByteTables& bt = tables();
  for (int i = 0; i < outBytes; ++i) {
    if (mirror) {
      int j = 2 * (outBytes - 1 - i);
      out[i] = static_cast<std::uint8_t>((bt.pairRev[in[j + 1]] << 4) | bt.pairRev[in[j]]);
    } else {
      out[i] = static_cast<std::uint8_t>((bt.pair[in[2 * i]] << 4) | bt.pair[in[2 * i + 1]]);
    }
  }
}

void mirrorLine(const std::uint8_t* in, std::uint8_t* out, int len) {
  const ByteTables& bt = tables();
  if (in == out) {
    for (int i = 0, j = len - 1; i <= j; ++i, --j) {
      std::uint8_t a = bt.reverse[out[i]], b = bt.reverse[out[j]];
      out[i] = b;
      out[j] = a;
    }
    return;
  }
  for (int i = 0; i < len; ++i) out[i] = bt.reverse[in[len - 1 - i]];
}

}  // namespace kovce
