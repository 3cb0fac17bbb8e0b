// Family 11's sound-card socket: the modem's audio does not travel on the pty but
// through a Unix socket by the link (<link>.wave), where the platform's wave devices
// play and record 16-bit mono PCM at the rate they name. Serviced once per line tick
// with non-blocking calls, so the simulator's poll loop needs no part in it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voice_audio.h"

namespace modemsim {

// Protocol, one connection per direction: the client sends "PLAY <rate>\n" or
// "RECORD <rate>\n" (rate 4000-48000) and gets "OK\n" or "ERR <reason>\n".
// PLAY: then 16-bit little-endian samples; the device takes at most a second ahead
// (the client's writes block beyond that), reports "PLAYED <samples>\n" (at the
// client's rate) as they reach the line, and "DONE <samples>\n" once the client has
// shut its side and everything played. RECORD: the device sends what the modem
// hears, as samples at the client's rate, until the client closes; a client that
// does not read loses the excess (counted).
class WaveDevice {
 public:
  explicit WaveDevice(std::function<void(const std::string&)> event);
  ~WaveDevice();
  WaveDevice(const WaveDevice&) = delete;
  WaveDevice& operator=(const WaveDevice&) = delete;

  bool open(const std::string& path, std::string* error);
  // One tick: new clients and requests; adds what the play client sent to out.
  void play(int16_t* out, int len);
  // What the modem heard in this tick, for the record client.
  void record(const int16_t* heard, int len);
  bool recording() const;
  // A play client has sent samples that are being played.
  bool playing() const;
  std::string status() const;

 private:
  struct Conn;
  void accept_clients();
  void read_request(Conn& c);
  void fill(Conn& c);
  void flush(Conn& c);
  void close_conn(Conn& c);

  std::function<void(const std::string&)> event_;
  int listen_ = -1;
  std::string path_;
  std::vector<std::unique_ptr<Conn>> conns_;
  uint64_t played_ = 0, recorded_ = 0, dropped_ = 0, underruns_ = 0;
};

}  // namespace modemsim
