// Sound helpers of the simulated voice modems: the stream codings of the modem
// families, a rate converter between a stream's rate and the line's 8000 Hz, WAV
// files in and out, and the small tone detectors the line needs beyond spandsp's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace modemsim {

// How a voice stream codes its samples.
enum class Coding { Raw, G726, Linear8, Linear16, Gsm, Ulaw };

// One direction of a voice stream: bytes of the family's coding to and from 16-bit
// samples at the stream's rate. Raw codings (2- and 3-bit ADPCM of the chipsets) are
// not decoded: they play as silence and record as silence. GSM 06.10 goes in frames of 160
// samples: 33 bytes raw, or 38 framed (B6 B6, the frame, 00 A5 A5); the decoder takes
// either and skips bytes until a frame starts, the encoder frames when asked. Ulaw is
// G.711 mu-law as sox stores it, with the bits of `ulaw_mask` inverted (the chipsets differ).
class StreamCodec {
 public:
  StreamCodec(Coding coding, int bits, bool gsm_framed = true, uint8_t ulaw_mask = 0);
  ~StreamCodec();
  StreamCodec(const StreamCodec&) = delete;
  StreamCodec& operator=(const StreamCodec&) = delete;

  // Samples the bytes stand for (appended to out).
  void decode(const uint8_t* data, size_t len, std::vector<int16_t>* out);
  // Bytes for the samples (appended to out); a partial byte waits for the next call.
  void encode(const int16_t* amp, size_t len, std::string* out);
  bool decodable() const { return coding_ != Coding::Raw; }
  // Samples one byte carries (fractional for 16-bit).
  double samples_per_byte() const { return coding_ == Coding::Gsm ? 160.0 / (framed_ ? 38 : 33) : 8.0 / bits_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Coding coding_;
  int bits_;
  int pending_ = -1;      // the first byte of a 16-bit sample split across reads
  bool framed_ = true;
  uint8_t ulaw_mask_ = 0;
  void decode_gsm(const uint8_t* data, size_t len, std::vector<int16_t>* out);
  void encode_gsm(const int16_t* amp, size_t len, std::string* out);
  double raw_bits_ = 0;   // fraction of a raw byte owed to the stream
  uint8_t raw_next_ = 0;  // the next byte of the raw coding's pattern
};

// Linear-interpolating rate converter, kept between calls.
class Resampler {
 public:
  Resampler(int from, int to) : from_(from), to_(to) {}
  void push(const int16_t* in, size_t len, std::vector<int16_t>* out);

 private:
  int from_, to_;
  double pos_ = 0;     // position of the next output sample, in input samples from prev_
  int16_t prev_ = 0;
};

// A 16-bit mono WAV written as it grows; the header is mended on every flush.
class WavWriter {
 public:
  WavWriter(const std::string& path, int rate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  bool ok() const { return f_ != nullptr; }
  void write(const int16_t* amp, size_t len);
  void flush();

 private:
  std::FILE* f_ = nullptr;
  int rate_;
  uint32_t samples_ = 0;
  static constexpr uint32_t kMaxSamples = 8000u * 3600u;  // an hour at the line's rate
};

// Reads a PCM WAV (8- or 16-bit, any channels and rate) as 8000 Hz mono samples.
bool read_wav_8k(const std::string& path, std::vector<int16_t>* out, std::string* error);

// Goertzel power of one frequency over a block of 8000 Hz samples, relative to the block's power.
double tone_share(const int16_t* amp, int len, double freq);
double block_power(const int16_t* amp, int len);

// Call-progress tones the caller's exchange plays when the caller hung up: the busy
// tone (480+620 Hz, 0.5 s on, 0.5 s off) and the dial tone (350+440 Hz).
// A sample value held to the 16-bit range.
int16_t clamp16(double v);

void call_progress_tone(bool busy, int64_t sample_pos, int16_t* amp, int len);

// Hears busy and dial tone on the line (20 ms blocks).
class ProgressDetector {
 public:
  // 'b' once the busy cadence was heard twice, 'd' after a second of dial tone, else 0.
  char feed(const int16_t* amp, int len);
  void reset() { *this = ProgressDetector(); }

 private:
  int busy_on_ = 0, busy_off_ = 0, busy_cycles_ = 0, dial_ = 0;
  bool reported_busy_ = false, reported_dial_ = false;
};

}  // namespace modemsim
