// Stream codings, rate conversion, WAV files and call-progress tones of the voice modems.
#include "voice_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gsm.h>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

// Clamps before converting, because turning a double outside the 16-bit range into an int16_t is
// undefined. The fraction is cut toward zero, so 12.9 gives 12 and 40000 gives 32767.
int16_t clamp16(double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); }

namespace {

// Writes the low `bytes` bytes of v, lowest first, whatever the host's byte order: 0x1234 in two
// bytes goes out as 34 12.
void put_le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xff), f);
}

// Starts at the highest byte and shifts down to the lowest. The caller must have checked that
// `bytes` bytes, at most four, can be read at p.
uint32_t get_le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

// Encoder and decoder have separate states because both GSM and G.726 predict from earlier
// samples. States of codings not in use stay null, which the destructor allows for.
struct StreamCodec::Impl {
  g726_state_t* enc = nullptr;
  g726_state_t* dec = nullptr;
  gsm gsm_enc = nullptr, gsm_dec = nullptr;
  std::string gsm_in;            // bytes of an unfinished frame
  std::vector<int16_t> gsm_out;  // samples of an unfinished frame
  ~Impl() {
    if (gsm_enc) gsm_destroy(gsm_enc);
    if (gsm_dec) gsm_destroy(gsm_dec);
    if (enc) g726_free(enc);
    if (dec) g726_free(dec);
  }
};

StreamCodec::StreamCodec(Coding coding, int bits, bool gsm_framed, uint8_t ulaw_mask)
    : impl_(new Impl), coding_(coding), bits_(bits), framed_(gsm_framed), ulaw_mask_(ulaw_mask) {
  if (coding_ == Coding::Gsm) {
    impl_->gsm_enc = gsm_create();
    impl_->gsm_dec = gsm_create();
  }
  // The bit rate picks the G.726 variant: 4-bit codes at 8000 samples a second make 32000 bit/s.
  if (coding_ == Coding::G726) {
    // the chipsets pack the first 4-bit code into the low nibble
    impl_->enc = g726_init(nullptr, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    impl_->dec = g726_init(nullptr, 8000 * bits, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
  }
}

StreamCodec::~StreamCodec() = default;

void StreamCodec::decode(const uint8_t* data, size_t len, std::vector<int16_t>* out) {
  switch (coding_) {
    case Coding::G726: {
      size_t at = out->size();
      // Makes room for the codes in these bytes plus two spare samples, then cuts the vector to
      // the count the decoder returned. Ten bytes of 4-bit codes reserve 22 places and keep 20.
      // Samples already in out stay in front.
      out->resize(at + len * 8 / size_t(bits_) + 2);
      int n = g726_decode(impl_->dec, out->data() + at, data, int(len));
      out->resize(at + size_t(std::max(n, 0)));
      break;
    }
    case Coding::Linear8:
      // The bytes are unsigned with silence at 128, so 0 becomes -32768, 128 becomes 0 and 255
      // becomes 32512.
      for (size_t i = 0; i < len; ++i) out->push_back(int16_t((int(data[i]) - 128) * 256));
      break;
    case Coding::Linear16:
      // a byte pair may be split across reads: the odd byte waits in the encoder's spot
      for (size_t i = 0; i < len; ++i) {
        // -1 means that no byte waits, which no real byte value can be confused with. The low byte
        // comes first: 34, then 12, even in separate calls, gives 0x1234.
        if (pending_ < 0) {
          pending_ = data[i];
        } else {
          out->push_back(int16_t(uint16_t(pending_) | uint16_t(data[i] << 8)));
          pending_ = -1;
        }
      }
      break;
    case Coding::Raw:
      out->insert(out->end(), size_t(double(len) * samples_per_byte()), 0);
      break;
    case Coding::Gsm:
      decode_gsm(data, len, out);
      break;
    case Coding::Ulaw:
      // The mask is undone before the mu-law expansion; encode() applies the same XOR after
      // compression, so both directions must use one mask.
      for (size_t i = 0; i < len; ++i) out->push_back(ulaw_to_linear(uint8_t(data[i] ^ ulaw_mask_)));
      break;
  }
}

// Collects bytes in gsm_in and takes out whole frames. A break means that the bytes so far could
// still become a frame, so they stay for the next call; a byte that cannot start one is skipped.
void StreamCodec::decode_gsm(const uint8_t* data, size_t len, std::vector<int16_t>* out) {
  std::string& in = impl_->gsm_in;
  in.append(reinterpret_cast<const char*>(data), len);
  size_t p = 0;
  while (p < in.size()) {
    const auto* b = reinterpret_cast<const uint8_t*>(in.data() + p);
    const size_t left = in.size() - p;
    const uint8_t* frame = nullptr;
    size_t size = 0;
    if (b[0] == 0xB6) {
      if (left < 2) break;
      // The header alone proves nothing, so all 38 bytes must be there before the trailer is
      // checked. If the trailer is wrong, the scan moves on by one byte only, which still finds a
      // real header after a stray B6.
      if (b[1] == 0xB6) {
        if (left < 38) break;
        if (b[35] == 0x00 && b[36] == 0xA5 && b[37] == 0xA5) frame = b + 2, size = 38;
      }
    } else if ((b[0] >> 4) == 0xD) {  // a raw frame starts with the coder's magic
      if (left < 33) break;
      frame = b, size = 33;
    }
    if (!frame) {
      ++p;  // not a frame: skip to the next byte that may start one
      continue;
    }
    gsm_signal s[160];
    // gsm_decode returns nonzero for a frame without the right magic. Its bytes are still
    // consumed, but no samples are added.
    if (gsm_decode(impl_->gsm_dec, const_cast<gsm_byte*>(frame), s) == 0) out->insert(out->end(), s, s + 160);
    p += size;
  }
  // Erasing comes last because frame points into this string. At most 37 bytes, one short of a
  // framed frame, remain.
  in.erase(0, p);
}

// Only whole blocks of 160 samples can be coded, so the rest waits in gsm_out: 400 samples give
// two frames and leave 80 for the next call.
void StreamCodec::encode_gsm(const int16_t* amp, size_t len, std::string* out) {
  std::vector<int16_t>& acc = impl_->gsm_out;
  acc.insert(acc.end(), amp, amp + len);
  size_t p = 0;
  for (; p + 160 <= acc.size(); p += 160) {
    gsm_byte frame[33];
    gsm_encode(impl_->gsm_enc, const_cast<gsm_signal*>(acc.data() + p), frame);
    if (framed_) out->append("\xB6\xB6", 2);
    out->append(reinterpret_cast<const char*>(frame), 33);
    // The explicit length is needed because the trailer starts with a zero byte, where a plain C
    // string would end.
    if (framed_) out->append("\x00\xA5\xA5", 3);
  }
  acc.erase(acc.begin(), acc.begin() + long(p));
}

void StreamCodec::encode(const int16_t* amp, size_t len, std::string* out) {
  switch (coding_) {
    case Coding::G726: {
      // A G.726 code takes at most 5 bits, so one byte per sample is more than enough room.
      std::vector<uint8_t> buf(len + 2);
      int n = g726_encode(impl_->enc, buf.data(), amp, int(len));
      out->append(reinterpret_cast<const char*>(buf.data()), size_t(std::max(n, 0)));
      break;
    }
    case Coding::Linear8:
      // Keeps the high byte and moves it to unsigned: -32768 becomes 0, 0 becomes 128 and 32767
      // becomes 255.
      for (size_t i = 0; i < len; ++i) out->push_back(char(uint8_t((amp[i] >> 8) + 128)));
      break;
    case Coding::Linear16:
      for (size_t i = 0; i < len; ++i) {
        out->push_back(char(amp[i] & 0xff));
        out->push_back(char((amp[i] >> 8) & 0xff));
      }
      break;
    case Coding::Gsm:
      encode_gsm(amp, len, out);
      break;
    case Coding::Ulaw:
      for (size_t i = 0; i < len; ++i) out->push_back(char(linear_to_ulaw(amp[i]) ^ ulaw_mask_));
      break;
    case Coding::Raw: {
      // an undecoded coding: a counting pattern (byte n of the stream is n mod 256,
      // DLE among them), so that a test can tell each byte's place in the stream
      raw_bits_ += double(len) / samples_per_byte();
      // Sends whole bytes and carries the fraction, so the stream keeps its rate over many calls.
      // With 3-bit codes, 10 samples are 3.75 bytes: 3 go out now, and the next 10 samples make
      // 4.5, so 4 go out.
      size_t whole = size_t(raw_bits_);
      raw_bits_ -= double(whole);
      for (size_t i = 0; i < whole; ++i) out->push_back(char(raw_next_++));
      break;
    }
  }
}

// Output starts from prev_, so the result lags the input by one sample. That lag lets each output
// lie between two known samples without looking into the next block.
void Resampler::push(const int16_t* in, size_t len, std::vector<int16_t>* out) {
  if (from_ == to_) {
    out->insert(out->end(), in, in + len);
    return;
  }
  const double step = double(from_) / double(to_);
  // pos_ counts from prev_ (index -1); input sample k sits at k + 1
  while (pos_ < double(len)) {
    // At i == 0 the left neighbour is the last sample of the previous call. The loop condition
    // keeps in[i] inside the block.
    size_t i = size_t(pos_);
    double frac = pos_ - double(i);
    double a = i == 0 ? prev_ : in[i - 1];
    double b = in[i];
    out->push_back(clamp16(a + (b - a) * frac));
    pos_ += step;
  }
  // Rebases the position to the new prev_: after 160 inputs, 160.2 becomes 0.2, a fifth of the way
  // from the last sample to the next block's first. An empty call changes nothing.
  pos_ -= double(len);
  if (len) prev_ = in[len - 1];
}

// The header is written at once, so even a file without samples is a valid WAV. If opening fails,
// f_ stays null and the other methods do nothing; ok() tells the caller.
WavWriter::WavWriter(const std::string& path, int rate) : rate_(rate) {
  f_ = std::fopen(path.c_str(), "wb");
  if (f_) flush();
}

WavWriter::~WavWriter() {
  if (!f_) return;
  flush();
  std::fclose(f_);
}

void WavWriter::write(const int16_t* amp, size_t len) {
  if (!f_) return;
  // Samples beyond the limit are dropped silently. samples_ therefore cannot pass kMaxSamples, and
  // the unsigned subtraction cannot wrap.
  len = std::min<size_t>(len, kMaxSamples - samples_);
  // flush() leaves the file position just after the header; without this seek, new samples would
  // overwrite the oldest ones.
  std::fseek(f_, 0, SEEK_END);
  for (size_t i = 0; i < len; ++i) put_le(f_, uint16_t(amp[i]), 2);
  samples_ += uint32_t(len);
}

void WavWriter::flush() {
  if (!f_) return;
  std::fseek(f_, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f_);
  // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count: 8000
  // samples give 16036 here and 16000 in the data chunk.
  put_le(f_, 36 + samples_ * 2, 4);
  std::fwrite("WAVEfmt ", 1, 8, f_);
  put_le(f_, 16, 4);
  put_le(f_, 1, 2);  // PCM
  put_le(f_, 1, 2);  // mono
  put_le(f_, uint32_t(rate_), 4);
  put_le(f_, uint32_t(rate_) * 2, 4);
  put_le(f_, 2, 2);
  put_le(f_, 16, 2);
  std::fwrite("data", 1, 4, f_);
  put_le(f_, samples_ * 2, 4);
  std::fflush(f_);
}

// Samples are appended to out only on success; on failure out is untouched and error holds the
// reason.
bool read_wav_8k(const std::string& path, std::vector<int16_t>* out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot read " + path;
    return false;
  }
  // The whole file is held in memory, and reading stops at 64 MiB; what lies beyond is ignored.
  std::vector<uint8_t> all;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && all.size() < 64u * 1024 * 1024) all.insert(all.end(), buf, buf + n);
  std::fclose(f);
  if (all.size() < 12 || std::memcmp(all.data(), "RIFF", 4) != 0 || std::memcmp(all.data() + 8, "WAVE", 4) != 0) {
    *error = path + " is not a WAV file";
    return false;
  }
  int channels = 0, rate = 0, bits = 0, format = 0;
  const uint8_t* data = nullptr;
  size_t data_len = 0;
  for (size_t p = 12; p + 8 <= all.size();) {
    uint32_t size = get_le(&all[p + 4], 4);
    size_t body = p + 8;
    // A chunk may claim more bytes than the file has, so its length is held to what was read.
    size_t avail = std::min<size_t>(size, all.size() - body);
    if (std::memcmp(&all[p], "fmt ", 4) == 0 && avail >= 16) {
      format = int(get_le(&all[body], 2));
      channels = int(get_le(&all[body + 2], 2));
      rate = int(get_le(&all[body + 4], 4));
      bits = int(get_le(&all[body + 14], 2));
    } else if (std::memcmp(&all[p], "data", 4) == 0) {
      data = &all[body];
      data_len = avail;
    }
    // RIFF chunks are padded to an even length: a chunk of 5 bytes takes 6.
    p = body + size + (size & 1);
  }
  if (format != 1 || channels < 1 || channels > 8 || rate < 1000 || rate > 192000 || (bits != 8 && bits != 16) ||
      !data) {
    *error = path + ": only PCM WAV files of 8 or 16 bits are read";
    return false;
  }
  // Bytes of one sample across all channels, 4 for 16-bit stereo. An incomplete last frame is left
  // out by the loop below.
  const size_t frame = size_t(channels * bits / 8);
  std::vector<int16_t> mono;
  for (size_t i = 0; i + frame <= data_len; i += frame) {
    // Eight channels at full scale sum to 262144, which needs the wider type; the average fits 16
    // bits again.
    int32_t sum = 0;
    for (int c = 0; c < channels; ++c) {
      const uint8_t* s = data + i + size_t(c * bits / 8);
      sum += bits == 8 ? (int(s[0]) - 128) * 256 : int16_t(uint16_t(s[0] | (s[1] << 8)));
    }
    mono.push_back(int16_t(sum / channels));
  }
  Resampler r(rate, 8000);
  r.push(mono.data(), mono.size(), out);
  return true;
}

// Mean square of the samples, summed as double so that long blocks cannot overflow. An empty block
// gives 0.
double block_power(const int16_t* amp, int len) {
  double p = 0;
  for (int i = 0; i < len; ++i) p += double(amp[i]) * amp[i];
  return len > 0 ? p / len : 0;
}

// A pure sine at freq gives about 1, and each of two equally strong tones about 0.5. A silent or
// empty block gives 0 instead of a division by zero.
double tone_share(const int16_t* amp, int len, double freq) {
  const double w = 2 * M_PI * freq / 8000.0, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < len; ++i) {
    double s0 = amp[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;  // |X(f)|^2
  double total = block_power(amp, len) * len;
  // a pure sine of power P over N samples gives |X|^2 = N * N * P / 2 ... relative to N * P
  return total > 0 ? 2 * power / (double(len) * total) : 0;
}

// Adds the tone to what amp already holds. The phase comes from pos alone, so consecutive blocks
// join without a click if the caller advances pos by len.
void call_progress_tone(bool busy, int64_t pos, int16_t* amp, int len) {
  const double f1 = busy ? 480 : 350, f2 = busy ? 620 : 440;
  for (int i = 0; i < len; ++i) {
    int64_t t = pos + i;
    bool on = !busy || (t % 8000) < 4000;
    double v = on ? 4000 * (std::sin(2 * M_PI * f1 * double(t) / 8000) + std::sin(2 * M_PI * f2 * double(t) / 8000)) : 0;
    amp[i] = clamp16(amp[i] + v);
  }
}

// The times here are counted in blocks, so the caller must feed 20 ms at a time. The two tones'
// shares are added because each alone holds only about half the power.
char ProgressDetector::feed(const int16_t* amp, int len) {
  const bool loud = block_power(amp, len) > 1e5;
  const bool busy = loud && tone_share(amp, len, 480) + tone_share(amp, len, 620) > 0.6;
  const bool dial = loud && tone_share(amp, len, 350) + tone_share(amp, len, 440) > 0.6;
  dial_ = dial ? dial_ + 1 : 0;
  if (busy) {
    // A cycle counts when a new burst begins after at least 15 blocks (300 ms) of tone and 15 of
    // silence. With 25 on and 25 off, the second burst makes one cycle and the third makes two,
    // which reports 'b'.
    if (busy_off_ >= 15 && busy_on_ >= 15) ++busy_cycles_;
    if (busy_off_ > 0) busy_on_ = 0;
    busy_off_ = 0;
    ++busy_on_;
  } else if (!loud) {
    ++busy_off_;
    // Over 0.8 s of silence is too long for the cadence, so counting starts afresh.
    if (busy_off_ > 40) busy_cycles_ = 0, busy_on_ = 0;
  } else {
    busy_cycles_ = 0, busy_on_ = 0, busy_off_ = 0;
  }
  // Each tone is reported once; the flags hold until reset().
  if (busy_cycles_ >= 2 && !reported_busy_) {
    reported_busy_ = true;
    return 'b';
  }
  if (dial_ >= 50 && !reported_dial_) {
    reported_dial_ = true;
    return 'd';
  }
  return 0;
}

}  // namespace modemsim
