// Class 2 and Class 2.0 DCE. The T.30 session with the far end is modelled at the
// level of its results (capabilities, negotiated parameters, page confirmations);
// the page data itself is real: what the DTE sends is decoded line by line into the
// far end's file, and what the far end sends is coded from its TIFF.
#include "modemsim/class2.h"

#include "faxcodes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

namespace {

constexpr uint8_t DLE = faxcodes::kDle, ETX = faxcodes::kEtx, DC1 = faxcodes::kXon, DC2 = faxcodes::kDc2,
                  CAN = faxcodes::kCan;

uint8_t reverse_bits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

// "a,b,c" into up to 8 numbers; an empty field keeps the old value.
bool parse_list(std::string_view s, int* v, int n) {
  int i = 0;
  size_t start = 0;
  while (i < n) {
    size_t e = s.find(',', start);
    std::string_view f = s.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    if (!f.empty()) {
      int x = 0;
      // Class 2.0 writes some values in hexadecimal; they stay below 10 here
      if (!parse_int(f, &x)) return false;
      v[i] = x;
    }
    ++i;
    if (e == std::string_view::npos) break;
    start = e + 1;
  }
  return true;
}

std::string list(const int* v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  return buf;
}

// RTC in line order (first bit = bit 0): six EOLs, each followed by a 1 bit
// (next line one-dimensional) when the page is coded two-dimensionally.
std::vector<uint8_t> rtc_bytes(bool two_d) {
  std::vector<uint8_t> out;
  int bit = 0;
  auto put = [&](bool one) {
    if (bit == 0) out.push_back(0);
    if (one) out.back() = uint8_t(out.back() | (1 << bit));
    bit = (bit + 1) & 7;
  };
  for (int e = 0; e < 6; ++e) {
    for (int i = 0; i < 11; ++i) put(false);
    put(true);
    if (two_d) put(true);
  }
  return out;
}

int br_of_modems(int modems) {
  if (modems & 4) return 5;  // V.17 14400
  if (modems & 2) return 3;  // V.29 9600
  return 1;                  // V.27ter 4800
}

}  // namespace

struct Class2Dce::Impl {
  enum class State { Idle, Dialing, Answering, Connected, SendData, PostPage, RecvWaitDc2, RecvData, Hangup };

  Impl(Line& l, bool lg) : line(l), log(lg) { defaults(); }

  Line& line;
  bool log;
  AtEngine* at = nullptr;
  bool v20 = false;

  // parameters set by the DTE
  std::string lid;
  int fcr = 0;
  int dis[8];   // what the DTE's side offers
  int bor = 0;
  int pts = 1;
  std::map<std::string, std::string> misc;

  // the session
  State state = State::Idle;
  bool sender = false;  // the DTE sends pages (it dialled)
  unsigned gen = 0;     // bumped at every session end, so stale timers do nothing
  int dcs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  FarEndReport report;
  t4_rx_state_t* rx = nullptr;
  std::unique_ptr<ScratchFax> rx_scratch;  // the pages of a far end given no file
  bool rx_page_open = false;
  t4_tx_state_t* tx = nullptr;
  int tx_pages = 0, tx_done = 0, page_lines = 0;
  std::string stream;  // page bytes on their way to the DTE, escaped
  size_t stream_pos = 0;
  double budget = 0;
  bool dle = false;
  std::vector<uint8_t> page;  // page bytes from the DTE, in line order
  PageNoise noise;            // line noise under the pages sent to the DTE (NOISE)
  std::string clean;          // the last page sent, as it left the far end
  bool damaged = false;       // the noise hit the last page sent
  bool resend = false;        // the far end sends that page again (after RTN)
  bool delivered = false;     // a page went to the DTE since its last +FDR

  void defaults() {
    static const int d[8] = {1, 5, 0, 2, 0, 0, 0, 0};
    std::memcpy(dis, d, sizeof dis);
    lid.clear();
    fcr = 0;
    bor = 0;
    pts = 1;
    misc.clear();
  }

  std::string name(const char* c2, const char* c20) const { return v20 ? c20 : c2; }
  void out(const std::string& s) { line.c2_to_dte("\r\n" + s + "\r\n"); }
  void report_line(const char* c2, const char* c20, const std::string& value) {
    out(name(c2, c20) + ":" + value);
  }
  bool reverse_to_dte() const { return v20 ? (bor & 1) != 0 : (bor & 1) == 0; }
  bool reverse_from_dte() const { return v20 ? (bor & 1) != 0 : (bor & 1) != 0; }
  int bytes_per_tick() const { return std::max(1, 2400 * (dcs[1] + 1) / 8 / 50); }

  int far_caps(int* v) const {
    const FarEndJob& j = line.c2_job();
    int f[8] = {j.fine ? 1 : 0, br_of_modems(j.modems), 2, 2, 1, j.ecm ? 1 : 0, 0, 0};
    std::memcpy(v, f, sizeof f);
    return 0;
  }

  void start_call(bool as_sender) {
    sender = as_sender;
    state = State::Connected;
    report = FarEndReport();
    report.started = true;
    report.remote_ident = lid;
    line.c2_call_state(true);
  }

  // The session ends; status 0 when the far end was content.
  void end_call(int status, const char* text) {
    if (rx) {
      if (rx_page_open) t4_rx_end_page(rx);
      t4_rx_free(rx);
      rx = nullptr;
      rx_scratch.reset();
    }
    if (tx) {
      t4_tx_free(tx);
      tx = nullptr;
    }
    rx_page_open = false;
    stream.clear();
    stream_pos = 0;
    page.clear();
    dle = false;
    resend = delivered = damaged = false;
    bool was = state != State::Idle && state != State::Dialing;
    state = State::Idle;
    ++gen;
    if (!report.done && report.started) {
      report.done = true;
      report.status = status;
      report.status_text = text;
    }
    if (was) line.c2_call_state(false);
  }

  void finish(int code) {
    if (at) at->finish(code);
  }

  template <typename F>
  void later(int64_t ms, F fn) {
    unsigned g = gen;
    line.c2_after(ms, [this, g, fn] {
      if (g == gen) fn();
    });
  }

  // ---- the DTE dials and sends ------------------------------------------------------

  void dial(const std::string& number) {
    state = State::Dialing;
    DialOutcome o = line.c2_dial(number);
    switch (o) {
      case DialOutcome::Answer:
        later(3000, [this] {
          int far[8];
          far_caps(far);
          start_call(true);
          out(name("+FCON", "+FCO"));
          report_line("+FCSI", "+FCI", "\"" + line.c2_job().ident + "\"");
          report_line("+FDIS", "+FIS", list(far));
          line.c2_phase("DIS");
          finish(kOk);
        });
        break;
      case DialOutcome::Busy:
        later(2000, [this] { state = State::Idle; finish(kBusy); });
        break;
      case DialOutcome::NoAnswer:
        later(8000, [this] { state = State::Idle; finish(kNoAnswer); });
        break;
      case DialOutcome::NoDialtone:
        later(2000, [this] { state = State::Idle; finish(kNoDialtone); });
        break;
      case DialOutcome::NoCarrier:
        later(4000, [this] { state = State::Idle; finish(kNoCarrier); });
        break;
    }
  }

  void negotiate(const int* far) {
    dcs[0] = std::min(dis[0], far[0]);
    dcs[1] = std::min(dis[1], far[1]);
    dcs[2] = std::min(dis[2], far[2]);
    dcs[3] = std::min(dis[3], far[3]);
    dcs[4] = std::min(dis[4], far[4]) > 0 ? 1 : 0;
    dcs[5] = 0;
    dcs[6] = 0;
    dcs[7] = dis[7];
  }

  bool open_rx() {
    if (rx) return true;
    std::string path = line.c2_job().recv_file;
    if (path.empty()) {
      rx_scratch = std::make_unique<ScratchFax>();
      path = rx_scratch->path();
    }
    rx = path.empty() ? nullptr : t4_rx_init(nullptr, path.c_str(), T4_COMPRESSION_ITU_T4_2D);
    return rx != nullptr;
  }

  void fdt() {
    int far[8];
    far_caps(far);
    negotiate(far);
    line.c2_phase("DCS");
    later(2500, [this] {
      if (!open_rx()) {
        report_line("+FHNG", "+FHS", "40");
        end_call(40, "cannot store pages");
        finish(kError);
        return;
      }
      t4_rx_set_rx_encoding(rx, dcs[4] ? T4_COMPRESSION_ITU_T4_2D : T4_COMPRESSION_ITU_T4_1D);
      t4_rx_set_image_width(rx, 1728);
      t4_rx_set_x_resolution(rx, T4_X_RESOLUTION_R8);
      t4_rx_set_y_resolution(rx, dcs[0] ? T4_Y_RESOLUTION_FINE : T4_Y_RESOLUTION_STANDARD);
      t4_rx_set_far_ident(rx, lid.c_str());
      t4_rx_start_page(rx);
      rx_page_open = true;
      page.clear();
      dle = false;
      report_line("+FDCS", "+FCS", list(dcs));
      state = State::SendData;
      budget = 0;
      line.c2_phase("CFR");
      finish(kConnect);
      // ready for the page: a Class 2 DTE waits for XON before it sends
      line.c2_to_dte(std::string(1, char(DC1)));
    });
  }

  // Page data from the DTE (DLE doubled, DLE ETX at the end).
  void take_page(const uint8_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = d[i];
      if (dle) {
        dle = false;
        if (b == ETX) {
          page_done(true);
          if (i + 1 < n && at) at->input(d + i + 1, n - i - 1);
          return;
        }
        if (b == DLE) {
          page.push_back(reverse_from_dte() ? reverse_bits(DLE) : DLE);
        } else if (v20 && (b == ',' || b == ';' || b == '.')) {
          // Class 2.0: the page ends with its post-page message in the data stream
          page_done(false);
          fet(b == ',' ? 0 : (b == ';' ? 1 : 2));
          if (i + 1 < n && at) at->input(d + i + 1, n - i - 1);
          return;
        } else if (log) {
          std::fprintf(stderr, "modemsim: class 2 page data: DLE %02x\n", b);
        }
        if (b == 0x1A && v20) {
          page.push_back(reverse_from_dte() ? reverse_bits(DLE) : DLE);
          page.push_back(reverse_from_dte() ? reverse_bits(DLE) : DLE);
        }
        continue;
      }
      if (b == DLE) {
        dle = true;
        continue;
      }
      page.push_back(reverse_from_dte() ? reverse_bits(b) : b);
    }
  }

  void page_done(bool ok_now = true) {
    // A real modem ends the page itself at DLE ETX: when the DTE's data stops
    // without RTC, it sends the RTC, whose first EOL also completes the last line.
    if (!t4_rx_put_chunk(rx, page.data(), int(page.size()))) {
      std::vector<uint8_t> rtc = rtc_bytes(dcs[4] != 0);
      t4_rx_put_chunk(rx, rtc.data(), int(rtc.size()));
      if (log) std::fprintf(stderr, "modemsim: class 2 page data ended without RTC; RTC added\n");
    }
    page.clear();
    state = State::PostPage;
    if (ok_now) finish(kOk);
  }

  void fet(int n) {
    line.c2_phase(n == 0 ? "MPS" : n == 1 ? "EOM" : "EOP");
    later(1500, [this, n] {
      if (rx_page_open) {
        t4_rx_end_page(rx);
        rx_page_open = false;
        report.pages++;
        report.bit_rate = 2400 * (dcs[1] + 1);
      }
      if (v20) {
        report_line("+FPTS", "+FPS", "1,0,0,0,0");
      } else {
        report_line("+FPTS", "+FPS", "1," + std::to_string(page_lines) + ",0,0,0");
      }
      line.c2_phase("MCF");
      if (n == 2) {
        report_line("+FHNG", "+FHS", v20 ? "00" : "0");
        end_call(0, "OK");
        finish(kOk);
        return;
      }
      state = State::Connected;
      finish(kOk);
    });
  }

  // ---- the far end calls and sends --------------------------------------------------

  void answer() {
    state = State::Answering;
    later(3000, [this] {
      const FarEndJob& j = line.c2_job();
      start_call(false);
      if (!j.send_file.empty()) tx = t4_tx_init(nullptr, j.send_file.c_str(), -1, -1);
      if (!tx) {
        out(name("+FCON", "+FCO"));
        report_line("+FHNG", "+FHS", v20 ? "70" : "70");
        end_call(70, "far end has nothing to send");
        finish(kOk);
        return;
      }
      tx_pages = t4_tx_get_pages_in_file(tx);
      tx_done = 0;
      int far[8];
      far_caps(far);
      negotiate(far);
      dcs[4] = 0;  // the far end codes its pages one-dimensionally
      dcs[0] = t4_tx_get_y_resolution(tx) >= T4_Y_RESOLUTION_FINE ? 1 : 0;
      out(name("+FCON", "+FCO"));
      report_line("+FTSI", "+FTI", "\"" + j.ident + "\"");
      report_line("+FDCS", "+FCS", list(dcs));
      line.c2_phase("DCS");
      finish(kOk);
    });
  }

  // The modem's copy quality check (on unless the DTE set +FCQ=0).
  bool checks_quality() const {
    auto it = misc.find("+FCQ");
    return it == misc.end() || it->second.empty() || it->second[0] != '0';
  }

  void fdr() {
    if (delivered && pts == 2 && !checks_quality()) {
      // A DTE that judges pages itself (+FCQ=0) found the last page bad (+FPTS=2 /
      // +FPS=2): RTN, and the far end trains again and sends it again. With the
      // modem's own check on, its verdict stands (efax reports every page of a
      // sped-up line bad, and would have it sent for ever).
      --tx_done;
      resend = true;
    }
    if (tx_done > 0 || resend) line.c2_phase(resend ? "RTN" : "MCF");
    delivered = false;
    pts = 1;
    if (!tx || tx_done >= tx_pages) {
      later(500, [this] {
        report_line("+FHNG", "+FHS", v20 ? "00" : "0");
        report.pages = tx_done;
        end_call(0, "OK");
        finish(kOk);
      });
      return;
    }
    later(1500, [this] {
      if (!v20) out("+FCFR");
      report_line("+FDCS", "+FCS", list(dcs));
      line.c2_phase("CFR");
      state = State::RecvWaitDc2;
      finish(kConnect);
    });
  }

  void start_stream() {
    if (!resend) code_page();
    resend = false;
    stream = clean;
    stream_pos = 0;
    noise.begin();
    noise.apply(reinterpret_cast<uint8_t*>(stream.data()), stream.size());
    damaged = noise.end_page();
    state = State::RecvData;
    budget = 0;
  }

  // The far end's next page, coded for the DTE into `clean`.
  void code_page() {
    t4_tx_set_tx_encoding(tx, T4_COMPRESSION_ITU_T4_1D);
    t4_tx_set_min_bits_per_row(tx, 0);
    t4_tx_set_local_ident(tx, line.c2_job().ident.c_str());
    std::string& stream = clean;
    stream.clear();
    if (t4_tx_start_page(tx) == 0) {
      uint8_t buf[1024];
      int n;
      while ((n = t4_tx_get_chunk(tx, buf, sizeof buf)) > 0) {
        for (int i = 0; i < n; ++i) {
          uint8_t b = reverse_to_dte() ? reverse_bits(buf[i]) : buf[i];
          stream += char(b);
          if (b == DLE) stream += char(DLE);
        }
        if (n < int(sizeof buf)) break;
      }
      t4_stats_t st;
      t4_tx_get_transfer_statistics(tx, &st);
      page_lines = st.length;
      t4_tx_end_page(tx);
    }
    stream += char(DLE);
    stream += char(ETX);
  }

  // The page is out; a page the modem's quality check finds damaged is answered RTN
  // (+FPTS:2) and comes again after the next +FDR.
  void stream_done() {
    bool last = tx_done + 1 >= tx_pages;
    bool rejected = damaged && checks_quality();
    if (rejected) resend = true;
    else ++tx_done;
    delivered = !rejected;
    report.pages = tx_done;
    report.bit_rate = 2400 * (dcs[1] + 1);
    state = State::Connected;
    line.c2_phase(last ? "EOP" : "MPS");
    later(1000, [this, last, rejected] {
      report_line("+FPTS", "+FPS", (rejected ? "2," : "1,") + std::to_string(page_lines) + ",0,0,0");
      report_line("+FET", "+FET", last ? "2" : "0");
      finish(kOk);
    });
  }

  void tick() {
    if (state == State::SendData) {
      budget = std::min(budget + bytes_per_tick(), double(4 * bytes_per_tick()));
    } else if (state == State::RecvData) {
      budget += bytes_per_tick();
      size_t n = std::min(size_t(budget), stream.size() - stream_pos);
      if (n) {
        line.c2_to_dte(std::string_view(stream).substr(stream_pos, n));
        stream_pos += n;
        budget -= double(n);
      }
      if (stream_pos >= stream.size()) stream_done();
    }
  }

  // The far end or the DTE ends the call in the middle.
  void abort(const char* why, int code) {
    bool waiting = state == State::Dialing || state == State::Answering || state == State::RecvWaitDc2 ||
                   state == State::SendData || state == State::RecvData || (at && at->busy());
    if (state == State::RecvData) line.c2_to_dte(std::string("\x10\x03", 2));
    if (state != State::Idle && state != State::Dialing) report_line("+FHNG", "+FHS", std::to_string(code));
    end_call(code, why);
    if (waiting && at && at->busy()) finish(kError);
  }
};

Class2Dce::Class2Dce(Line& line, bool log) : impl_(new Impl(line, log)) {}
Class2Dce::~Class2Dce() { impl_->end_call(-1, "simulator closed"); }

void Class2Dce::tick() { impl_->tick(); }

size_t Class2Dce::room() const {
  if (impl_->state == Impl::State::SendData) return size_t(std::max(0.0, impl_->budget));
  return 256;
}

bool Class2Dce::waits_on_dte() const {
  const Impl& m = *impl_;
  if (m.state == Impl::State::RecvWaitDc2) return true;
  return m.state == Impl::State::SendData && m.budget >= double(4 * m.bytes_per_tick());
}

void Class2Dce::consumed(size_t n) {
  if (impl_->state == Impl::State::SendData) impl_->budget -= double(n);
}

Verdict Class2Dce::command(AtEngine& at, std::string_view cmd, std::string_view rest, bool* took_rest) {
  Impl& m = *impl_;
  m.at = &at;
  using S = Impl::State;
  if (cmd.rfind("+FCLASS=", 0) == 0) {
    m.v20 = cmd.substr(8) == "2.0";
    return Verdict::Ok;
  }
  char c = cmd.empty() ? 0 : cmd[0];
  if (c == 'D') {
    if (m.state != S::Idle) return Verdict::Error;
    std::string number;
    for (char d : cmd.substr(1))
      if ((d >= '0' && d <= '9') || d == '*' || d == '#') number += d;
    *took_rest = true;
    m.dial(number);
    return Verdict::Pending;
  }
  if (c == 'A') {
    if (m.state != S::Idle) return Verdict::Error;
    m.answer();
    return Verdict::Pending;
  }
  if (c == 'H') {
    if (m.state != S::Idle) m.abort("hung up by the DTE", 0);
    return Verdict::NotMine;  // the AT layer puts the line on hook
  }
  if (c == 'O') return Verdict::Error;
  if (c != '+') return Verdict::NotMine;

  size_t eq = cmd.find_first_of("=?");
  std::string n(cmd.substr(0, eq));
  std::string_view arg = eq == std::string_view::npos ? std::string_view() : cmd.substr(eq);
  bool query = arg == "?";
  bool range = arg == "=?";
  std::string_view val = (!query && !range && !arg.empty()) ? arg.substr(1) : std::string_view();
  bool set = !query && !range && !arg.empty();
  (void)rest;

  auto is = [&](const char* c2, const char* c20) { return n == (m.v20 ? c20 : c2); };

  if (is("+FDT", "+FDT")) {
    if (m.state != S::Connected || !m.sender) return Verdict::Error;
    m.fdt();
    return Verdict::Pending;
  }
  if (is("+FET", "+FET")) {
    int v = 0;
    if (!set || !parse_int(val, &v) || v > 2 || m.state != S::PostPage) return Verdict::Error;
    m.fet(v);
    return Verdict::Pending;
  }
  if (is("+FDR", "+FDR")) {
    if (m.state != S::Connected || m.sender) return Verdict::Error;
    m.fdr();
    return Verdict::Pending;
  }
  if (is("+FK", "+FKS")) {
    if (m.state != S::Idle) m.abort("aborted by the DTE", 0);
    return Verdict::Ok;
  }
  if (n == "+FIP") {
    m.defaults();
    return Verdict::Ok;
  }
  if (is("+FLID", "+FLI")) {
    if (query) {
      at.info("\"" + m.lid + "\"");
    } else if (range) {
      at.info("(20-7E)");
    } else if (set) {
      std::string s(val);
      if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
      m.lid = s.substr(0, 20);
    }
    return Verdict::Ok;
  }
  if (is("+FDIS", "+FIS") || is("+FDCC", "+FCC")) {
    if (query) {
      at.info(list(m.dis));
    } else if (range) {
      at.info("(0,1),(0-5),(0-2),(0-2),(0,1),(0),(0),(0-7)");
    } else if (set) {
      int v[8];
      std::memcpy(v, m.dis, sizeof v);
      if (!parse_list(val, v, 8) || v[0] > 1 || v[1] > 5 || v[2] > 2 || v[3] > 2 || v[4] > 3 || v[7] > 7)
        return Verdict::Error;
      std::memcpy(m.dis, v, sizeof v);
    }
    return Verdict::Ok;
  }
  if (is("+FDCS", "+FCS")) {
    if (query) at.info(list(m.dcs));
    return set ? Verdict::Error : Verdict::Ok;
  }
  if (n == "+FCR") {
    if (query) at.info(std::to_string(m.fcr));
    else if (range) at.info("(0,1)");
    else if (set && !parse_int(val, &m.fcr)) return Verdict::Error;
    return Verdict::Ok;
  }
  if (is("+FBOR", "+FBO")) {
    if (query) at.info(std::to_string(m.bor));
    else if (range) at.info("(0-3)");
    else if (set && (!parse_int(val, &m.bor) || m.bor > 3)) return Verdict::Error;
    return Verdict::Ok;
  }
  if (is("+FPTS", "+FPS")) {
    if (query) at.info(std::to_string(m.pts));
    else if (range) at.info("(1-5)");
    else if (set && (!parse_int(val.substr(0, val.find(',')), &m.pts) || m.pts < 1 || m.pts > 5))
      return Verdict::Error;
    return Verdict::Ok;
  }
  if (is("+FMFR", "+FMI")) {
    at.info("KOV");
    return Verdict::Ok;
  }
  if (is("+FMDL", "+FMM")) {
    at.info("KOV-SIM");
    return Verdict::Ok;
  }
  if (is("+FREV", "+FMR")) {
    at.info("1.0");
    return Verdict::Ok;
  }
  // Session parameters the simulator keeps but does not act on.
  static const char* const kept2[] = {"+FAA", "+FAXERR", "+FBADLIN", "+FBADMUL", "+FBUF", "+FBUG", "+FCIG",
                                      "+FCQ", "+FCTCRTY", "+FDFFC", "+FECM", "+FLNFC", "+FLPL", "+FMINSP",
                                      "+FPHCTO", "+FRBC", "+FREL", "+FSPL", "+FTBC", "+FVRFC", "+FWDFC",
                                      "+FLO", "+FPP", "+FNR", "+FIE", "+FRQ", "+FCT", "+FHS", "+FMS", "+FLP",
                                      "+FSP", "+FPI", "+FEA", "+FBU", "+FND", "+FNS", "+FAP", "+FPA",
                                      "+FSA", "+FIT", "+FDD", "+FAR", "+FCL", nullptr};
  for (const char* const* k = kept2; *k; ++k) {
    if (n == *k) {
      if (query) {
        auto it = m.misc.find(n);
        at.info(it == m.misc.end() ? "0" : it->second);
      } else if (range) {
        at.info("(0-255)");
      } else if (set) {
        m.misc[n] = std::string(val);
      }
      return Verdict::Ok;
    }
  }
  return Verdict::NotMine;
}

bool Class2Dce::takes_input() const {
  using S = Impl::State;
  S s = impl_->state;
  return s == S::SendData || s == S::RecvWaitDc2 || s == S::RecvData ||
         ((s == S::Dialing || s == S::Answering) && impl_->at && impl_->at->busy());
}

void Class2Dce::input(const uint8_t* data, size_t len) {
  Impl& m = *impl_;
  using S = Impl::State;
  switch (m.state) {
    case S::SendData:
      m.take_page(data, len);
      return;
    case S::RecvWaitDc2:
      for (size_t i = 0; i < len; ++i) {
        if (data[i] == DC2 || data[i] == DC1) {
          m.start_stream();
          return;
        }
        if (data[i] == CAN) {
          m.abort("cancelled by the DTE", 0);
          return;
        }
      }
      return;
    case S::RecvData:
      for (size_t i = 0; i < len; ++i)
        if (data[i] == CAN) {
          m.abort("cancelled by the DTE", 0);
          return;
        }
      return;
    default:
      // a key pressed while dialling or answering abandons the call
      if (len > 0) {
        m.end_call(-1, "abandoned");
        m.finish(kNoCarrier);
      }
      return;
  }
}

void Class2Dce::reset() {
  if (impl_->state != Impl::State::Idle) impl_->end_call(-1, "reset");
  impl_->defaults();
}

bool Class2Dce::in_call() const { return impl_->state != Impl::State::Idle; }

void Class2Dce::far_hangup() { impl_->abort("far end hung up", 50); }

void Class2Dce::line_lost() { impl_->abort("line lost", 3); }

const FarEndReport& Class2Dce::report() const { return impl_->report; }

PageNoise& Class2Dce::noise() { return impl_->noise; }

}  // namespace modemsim
