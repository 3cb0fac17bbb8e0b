// A spandsp fax terminal as the far end of a Class 1 call.
#include "modemsim/far_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#define SPANDSP_EXPOSE_INTERNAL_STRUCTURES
#include <spandsp.h>

namespace modemsim {

// The destructor calls fax_free itself, because fax is a raw pointer that Impl does not free. The
// scratch file goes later, with Impl, so its path works for as long as the terminal may use it.
struct AudioFarEnd::Impl {
  fax_state_t* fax = nullptr;
  std::unique_ptr<ScratchFax> scratch;  // the pages of a far end given no file
};

// Tries TMPDIR first, then /tmp; an unset or empty TMPDIR becomes "" and is skipped. path_ is
// assigned only once a file has been opened.
ScratchFax::ScratchFax() {
  const char* env = std::getenv("TMPDIR");
  for (const std::string& dir : {std::string(env && *env ? env : ""), std::string("/tmp")}) {
    if (dir.empty()) continue;
    std::string name = dir + "/modemsim-fax.XXXXXX";
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) continue;
    // The name goes at once, so nothing is left behind even after a crash. The open descriptor
    // keeps the data, and the /proc/self/fd path lets spandsp open it by name, for example
    // /proc/self/fd/7 for descriptor 7.
    unlink(name.c_str());
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    return;
  }
}

ScratchFax::~ScratchFax() {
  if (fd_ >= 0) close(fd_);
}

// Callbacks for spandsp, which passes back as user the AudioFarEnd registered in the constructor.
struct FarEndHooks {
  static void phase_e(t30_state_t* t30, void* user, int code);
  static void frame(t30_state_t* t30, void* user, int direction, const uint8_t msg[], int len);
};

void FarEndHooks::frame(t30_state_t*, void* user, int, const uint8_t msg[], int len) {
  auto* self = static_cast<AudioFarEnd*>(user);
  // The frame type is the third octet, after address and control, so shorter frames are ignored.
  if (len >= 3 && self->on_frame) self->on_frame(t30_frametype(msg[2]));
}

void FarEndHooks::phase_e(t30_state_t* t30, void* user, int code) {
  auto* self = static_cast<AudioFarEnd*>(user);
  t30_stats_t st;
  t30_get_transfer_statistics(t30, &st);
  self->report_.done = true;
  self->report_.status = code;
  self->report_.status_text = t30_completion_code_to_str(code);
  // The larger count serves both directions: 3 pages sent and 0 received report 3.
  self->report_.pages = st.pages_tx > st.pages_rx ? st.pages_tx : st.pages_rx;
  self->report_.bit_rate = st.bit_rate;
  const char* id = t30_get_rx_ident(t30);
  // A null ident becomes an empty string, since std::string cannot be built from null.
  self->report_.remote_ident = id ? id : "";
}

AudioFarEnd::AudioFarEnd(bool calling, const FarEndJob& job, bool log) : impl_(new Impl) {
  impl_->fax = fax_init(nullptr, calling ? 1 : 0);
  // Keeps fax_tx producing silence while the terminal has nothing to send.
  fax_set_transmit_on_idle(impl_->fax, 1);
  t30_state_t* t30 = fax_get_t30_state(impl_->fax);
  t30_set_tx_ident(t30, job.ident.c_str());
  // Only the low three bits pass: 15 becomes 7.
  t30_set_supported_modems(t30, job.modems & 7);
  t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION | T30_SUPPORT_T4_2D_COMPRESSION);
  t30_set_supported_resolutions(
      t30, T30_SUPPORT_STANDARD_RESOLUTION | (job.fine ? T30_SUPPORT_FINE_RESOLUTION : 0));
  t30_set_supported_image_sizes(t30, T30_SUPPORT_215MM_WIDTH | T30_SUPPORT_255MM_WIDTH |
                                         T30_SUPPORT_303MM_WIDTH | T30_SUPPORT_UNLIMITED_LENGTH |
                                         T30_SUPPORT_A4_LENGTH | T30_SUPPORT_B4_LENGTH |
                                         T30_SUPPORT_US_LETTER_LENGTH | T30_SUPPORT_US_LEGAL_LENGTH);
  t30_set_ecm_capability(t30, job.ecm ? 1 : 0);
  // The two -1 values set no first or last page, so the whole file is sent.
  if (!job.send_file.empty()) t30_set_tx_file(t30, job.send_file.c_str(), -1, -1);
  // Without FAXRECV the far end still takes documents (its DIS says it
  // can receive), as a fax machine does; the pages go to a scratch file.
  if (job.recv_file.empty()) impl_->scratch = std::make_unique<ScratchFax>();
  const std::string& rx = job.recv_file.empty() ? impl_->scratch->path() : job.recv_file;
  // The path is empty only if no scratch file could be made; then no receive file is set.
  if (!rx.empty()) t30_set_rx_file(t30, rx.c_str(), -1);
  t30_set_phase_e_handler(t30, &FarEndHooks::phase_e, this);
  t30_set_real_time_frame_handler(t30, &FarEndHooks::frame, this);
  if (log) {
    span_log_set_level(fax_get_logging_state(impl_->fax), SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
    span_log_set_tag(fax_get_logging_state(impl_->fax), "FAR");
    span_log_set_level(t30_get_logging_state(t30), SPAN_LOG_SHOW_SEVERITY | SPAN_LOG_SHOW_PROTOCOL | SPAN_LOG_FLOW);
    span_log_set_tag(t30_get_logging_state(t30), "FAR-T30");
  }
  report_.started = true;
}

// Ending an unfinished call can run phase_e, which fills in the report; done is then set in either
// case, so a second call does not terminate again.
void AudioFarEnd::terminate() {
  if (!report_.done) t30_terminate(fax_get_t30_state(impl_->fax));
  report_.done = true;
}

AudioFarEnd::~AudioFarEnd() {
  // Must come before fax_free, while the T.30 state and this object can still take the phase E
  // callback.
  terminate();
  fax_free(impl_->fax);
}

void AudioFarEnd::rx(const int16_t* amp, int len) {
  // fax_rx takes a writable buffer, so it gets a copy and the caller's samples stay untouched.
  std::vector<int16_t> buf(amp, amp + len);
  fax_rx(impl_->fax, buf.data(), len);
}

void AudioFarEnd::tx(int16_t* amp, int len) {
  int n = fax_tx(impl_->fax, amp, len);
  // Pads a short block with silence: 100 samples made out of 160 leave 60 zeros.
  if (n < len) std::memset(amp + n, 0, sizeof(int16_t) * size_t(len - n));
}

}  // namespace modemsim
