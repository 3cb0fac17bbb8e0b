// The T.4 one-dimensional (Modified Huffman) coder shared by every part of
// KOVCE: code tables, line encoder, EOL search and the run decoder. Pure
// functions on memory; nothing here touches files or the utility context.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovce {

// Limits of the coder. A raw line is at most 512 bytes (4096 pixels), which
// is the size of the decoded-line buffers; the system's lines are 1728.
constexpr int kMaxLineBytes = 512;
constexpr int kMaxWidth = kMaxLineBytes * 8;
constexpr int kFaxWidth = 1728;

// Bytes one coded line of `width` pixels can need: EOL (2 bytes) and 9 bits
// per two pixels for alternating single pixels, plus repeated makeup codes
// for runs above 2623 pixels (room for one extra code per 2560 pixels).
constexpr int maxCodedBytes(int width) {
  return 2 + (9 * width + 15) / 16 + 2 * (width / 2560 + 1);
}

extern const std::uint8_t kRtc[9];        // 00 08 80 00 08 80 00 08 80
extern const std::uint8_t kBlankLine[4];  // 00 28 9B 15

// Shared byte tables (built once; see tables()).
struct ByteTables {
  std::uint8_t reverse[256];   // bit-reversed byte
  std::uint8_t topZeros[256];  // 0 bits at the most significant end (8 for 0)
  std::uint8_t lowZeros[256];  // 0 bits at the least significant end (8 for 0)
  std::uint8_t pair[256];      // 2:1 reduction, pixel order kept (4 bits)
  std::uint8_t pairRev[256];   // 2:1 reduction, pixel order mirrored (4 bits)
};
const ByteTables& tables();

// Codes one raw line (MSB-first pixels, 1 = black) of width/8 bytes as one
// coded line starting with EOL. Returns the coded length in bytes; `out` must
// hold maxCodedBytes(width).
int encodeLine(const std::uint8_t* raw, int width, std::uint8_t* out);

// EOL search. Looks from byte `from` up to (not including) `end`. On success
// returns true with `oneByte` the index of the byte that holds the EOL's 1 bit
// and `oneBit` its bit number (the next codes begin at bit oneBit + 1).
// When none is found, `resume` is where a later search must start again once
// more bytes follow `end` (the search never looks at bytes at or past end).
// `zeroRun` (optional) receives the length of the EOL's run of 0 bits.
bool findEol(const std::uint8_t* buf, std::size_t from, std::size_t end, std::size_t& oneByte,
             int& oneBit, std::size_t& resume, int* zeroRun = nullptr);

// Outcome of decoding one line.
enum class LineEnd {
  Complete,     // the runs reached the width exactly
  WhitePast,    // a white run passed the width (cut there)
  BlackPast,    // a black run passed the width (cut there)
  BadCode,      // bits that are no code of the current colour
  OutOfData,    // the coded bits ran out first
};

// Decodes runs from bit `startBit` of data[0..nbytes) (bits past nbytes read
// as 0 and count as running out). Calls sink(black, run) for each whole run;
// a run that would pass `width` is given cut to the width. Returns how the
// line ended. Never reads outside data[0..nbytes). `total` (optional)
// receives the pixels the runs added up to, uncut.
template <class Sink>
LineEnd decodeRuns(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                   Sink&& sink, int* total = nullptr);

// Fills pixels [x0, x1) of a MSB-first line with 1 bits.
inline void fillBlack(std::uint8_t* line, int x0, int x1) {
  if (x0 >= x1) return;
  int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  std::uint8_t m0 = static_cast<std::uint8_t>(0xFF >> (x0 & 7));
  std::uint8_t m1 = static_cast<std::uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (b0 == b1) {
    line[b0] |= m0 & m1;
    return;
  }
  line[b0] |= m0;
  for (int b = b0 + 1; b < b1; ++b) line[b] = 0xFF;
  line[b1] |= m1;
}

// Decodes a line into `line` (width/8 bytes, cleared here). Runs past the
// width are cut. Returns how the line ended.
LineEnd decodeLine(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                   std::uint8_t* line);

// Decodes a line and scales it horizontally by num/den into outBytes bytes
// (cleared here): each run advances the output by run*num/den with the
// remainder carried; a black run ends on the nearest output pixel.
LineEnd decodeScaled(const std::uint8_t* data, std::size_t nbytes, std::size_t startBit, int width,
                     int num, int den, std::uint8_t* out, int outBytes);

// Scales one raw line run by run, as decodeScaled does for coded lines.
void scaleRaw(const std::uint8_t* raw, int width, int num, int den, std::uint8_t* out, int outBytes);

// 2:1 horizontal reduction of `in` (2 * outBytes bytes) into outBytes bytes;
// a pixel is black when either of its pair is; `mirror` reverses the order.
void shrinkLine(const std::uint8_t* in, std::uint8_t* out, int outBytes, bool mirror);

// out[i] = reverse(in[len - 1 - i]): the line mirrored left to right.
// `out` and `in` may be the same buffer.
void mirrorLine(const std::uint8_t* in, std::uint8_t* out, int len);

}  // namespace kovce

#include "ce_decode.inl"
