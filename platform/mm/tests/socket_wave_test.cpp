// Wave devices on a sound-card socket, against a small device program in
// the test: the request line, samples played in order with blocks done only
// once the device reports them played, the product name, recordings that
// lose nothing while two buffers are queued, a refused request and a device
// that goes away. The device program records only the samples the test lets
// it send: a card drops what comes while no buffer waits, so samples that
// flowed at the card's own pace would test the test's speed.
#include "win32.h"
#include "kovtestfix.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using kovtest::TempRoot;

namespace {

// One connection at a time. PLAY: samples are taken and reported played
// only when release() allows; RECORD: a counting sequence is sent, as far as
// feed() allows.
class FakeCard {
 public:
  explicit FakeCard(const std::string& path, std::string answer = "OK") : path_(path), answer_(std::move(answer)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_, 2), 0);
    thread_ = std::thread([this] { run(); });
  }
  ~FakeCard() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  std::string request() {
    std::lock_guard<std::mutex> g(mu_);
    return request_;
  }
  std::vector<int16_t> got() {
    std::lock_guard<std::mutex> g(mu_);
    return got_;
  }
  void release(size_t n) { released_ = n; }
  void feed(size_t n) { fed_ += n; }
  bool closed() const { return closed_; }

 private:
  void run() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string line;
    char ch;
    while (::recv(c, &ch, 1, 0) == 1 && ch != '\n') line += ch;
    {
      std::lock_guard<std::mutex> g(mu_);
      request_ = line;
    }
    const std::string reply = answer_ + "\n";
    ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (answer_ != "OK") {
      ::close(c);
      return;
    }
    if (line.rfind("RECORD", 0) == 0) {
      size_t next = 0;
      while (!stop_) {
        const size_t n = std::min<size_t>(fed_.load() - next, 80);
        if (n == 0) {
          usleep(1000);
          continue;
        }
        int16_t block[80];
        for (size_t i = 0; i < n; ++i) block[i] = static_cast<int16_t>(next++);
        if (::send(c, block, n * 2, MSG_NOSIGNAL) < 0) break;
      }
    } else {
      std::string odd;
      size_t reported = 0;
      for (;;) {
        char b[4096];
        const ssize_t n = ::recv(c, b, sizeof b, MSG_DONTWAIT);
        if (n == 0) break;
        if (n > 0) {
          odd.append(b, size_t(n));
          std::lock_guard<std::mutex> g(mu_);
          for (size_t i = 0; i + 1 < odd.size(); i += 2)
            got_.push_back(static_cast<int16_t>(uint8_t(odd[i]) | uint8_t(odd[i + 1]) << 8));
          odd.erase(0, odd.size() / 2 * 2);
        }
        const size_t have = got().size();
        const size_t played = std::min(have, released_.load());
        if (played != reported) {
          reported = played;
          const std::string r = "PLAYED " + std::to_string(played) + "\n";
          ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
        }
        if (stop_) break;
        usleep(1000);
      }
      const std::string r = "DONE " + std::to_string(got().size()) + "\n";
      ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
    }
    ::close(c);
    closed_ = true;
  }

  std::string path_, answer_;
  int fd_ = -1;
  std::thread thread_;
  std::mutex mu_;
  std::string request_;
  std::vector<int16_t> got_;
  std::atomic<size_t> released_{0}, fed_{0};
  std::atomic<bool> stop_{false}, closed_{false};
};

WAVEFORMATEX socket_wave_pcm(WORD bits, DWORD rate, WORD channels = 1) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8,
                      static_cast<WORD>(channels * bits / 8), bits, 0};
}

bool done(const WAVEHDR& h) { return (h.dwFlags & WHDR_DONE) != 0; }

// An open wave device that the test leaves closed however it ends: after a
// failed assertion the device's worker must not go on using blocks that
// lived in the test's frame. Declared after the blocks, it goes first.
template <MMRESULT (*Reset)(HANDLE), MMRESULT (*Close)(HANDLE)>
struct OpenWave {
  HANDLE h = 0;
  OpenWave() = default;
  OpenWave(const OpenWave&) = delete;
  OpenWave& operator=(const OpenWave&) = delete;
  ~OpenWave() {
    if (!h) return;
    Reset(h);
    Close(h);
  }
  MMRESULT close() { return Close(std::exchange(h, HANDLE{})); }
};
using OpenWaveOut = OpenWave<waveOutReset, waveOutClose>;
using OpenWaveIn = OpenWave<waveInReset, waveInClose>;

TEST(SocketWave, NamedDeviceThatExistsIsCounted) {
  TempRoot root;
  const std::string sock = root.host("card.wave");
  root.write("platform.ini", "[MM]\nWaveOut1=socket:nowhere.wave\nWaveOut2=socket:card.wave\n"
                             "WaveOut2Name=Modem Wave Driver #1\nWaveIn1=socket:card.wave\n");
  EXPECT_EQ(waveOutGetNumDevs(), 0u);  // no socket there yet
  FakeCard card(sock);
  ASSERT_EQ(waveOutGetNumDevs(), 1u);
  WAVEOUTCAPSA caps{};
  ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Modem Wave Driver #1");
  WAVEINCAPSA in{};
  ASSERT_EQ(waveInGetDevCapsA(0, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_STREQ(in.szPname, "socket:card.wave");
}

TEST(SocketWave, PlaySendsSamplesInOrderAndBlocksEndWhenPlayed) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nWaveOut1=socket:card.wave\n");
  FakeCard card(root.host("card.wave"));
  WAVEFORMATEX f = socket_wave_pcm(16, 11025);
  std::vector<int16_t> a(3000), b(2000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int16_t>(i * 7 - 9000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<int16_t>(30000 - i * 11);
  WAVEHDR ha{}, hb{};
  OpenWaveOut dev;
  HWAVEOUT& h = dev.h;
  ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(card.request(), "PLAY 11025");
  ha.lpData = reinterpret_cast<char*>(a.data());
  ha.dwBufferLength = DWORD(a.size() * 2);
  hb.lpData = reinterpret_cast<char*>(b.data());
  hb.dwBufferLength = DWORD(b.size() * 2);
  for (WAVEHDR* x : {&ha, &hb}) {
    ASSERT_EQ(waveOutPrepareHeader(h, x, sizeof *x), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, x, sizeof *x), MMSYSERR_NOERROR);
  }
  ASSERT_TRUE(kovtest::wait_until([&] { return card.got().size() == 5000; }));
  // Sent is not played: the blocks wait for the device's word.
  EXPECT_FALSE(done(ha));
  card.release(3000);
  ASSERT_TRUE(kovtest::wait_until([&] { return done(ha); }));
  EXPECT_FALSE(done(hb));
  card.release(5000);
  ASSERT_TRUE(kovtest::wait_until([&] { return done(hb); }));
  std::vector<int16_t> want = a;
  want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(card.got(), want);
  for (WAVEHDR* x : {&ha, &hb}) EXPECT_EQ(waveOutUnprepareHeader(h, x, sizeof *x), MMSYSERR_NOERROR);
  EXPECT_EQ(dev.close(), MMSYSERR_NOERROR);
  EXPECT_TRUE(kovtest::wait_until([&] { return card.closed(); }));
}

TEST(SocketWave, EightBitStereoIsSentAsSixteenBitMonoAndResetReturnsBlocks) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nWaveOut1=socket:card.wave\n");
  FakeCard card(root.host("card.wave"));
  WAVEFORMATEX f = socket_wave_pcm(8, 8000, 2);
  std::vector<unsigned char> data = {128, 0, 255, 0, 0, 0, 192, 0};
  WAVEHDR hd{};
  OpenWaveOut dev;
  HWAVEOUT& h = dev.h;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  hd.lpData = reinterpret_cast<char*>(data.data());
  hd.dwBufferLength = DWORD(data.size());
  ASSERT_EQ(waveOutPrepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  ASSERT_TRUE(kovtest::wait_until([&] { return card.got().size() == 4; }));
  EXPECT_EQ(card.got(), (std::vector<int16_t>{0, 127 * 256, -128 * 256, 64 * 256}));
  EXPECT_FALSE(done(hd));
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(done(hd));
  EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  card.release(4);
  EXPECT_EQ(dev.close(), MMSYSERR_NOERROR);
}

TEST(SocketWave, RecordingWithTwoBuffersLosesNothingAndStopKeepsThePart) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nWaveIn1=socket:card.wave\n");
  FakeCard card(root.host("card.wave"));
  WAVEFORMATEX f = socket_wave_pcm(16, 8000);
  std::vector<int16_t> buf[2] = {std::vector<int16_t>(400), std::vector<int16_t>(400)};
  WAVEHDR hdr[2] = {};
  OpenWaveIn dev;
  HWAVEIN& h = dev.h;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(card.request(), "RECORD 8000");
  auto queue = [&](int i) {
    hdr[i].dwFlags = 0;
    ASSERT_EQ(waveInPrepareHeader(h, &hdr[i], sizeof hdr[i]), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &hdr[i], sizeof hdr[i]), MMSYSERR_NOERROR);
  };
  for (int i = 0; i < 2; ++i) {
    hdr[i].lpData = reinterpret_cast<char*>(buf[i].data());
    hdr[i].dwBufferLength = 800;
    ASSERT_NO_FATAL_FAILURE(queue(i));
  }
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  // Each feed runs past the end of the block being filled into the one
  // queued behind it; a filled block goes back into the queue.
  std::vector<int16_t> all;
  const struct {
    size_t feed;
    std::vector<int> filled;
  } rounds[] = {{600, {0}}, {600, {1, 0}}};
  for (const auto& r : rounds) {
    card.feed(r.feed);
    for (int i : r.filled) {
      ASSERT_TRUE(kovtest::wait_until([&] { return done(hdr[i]); })) << "block " << i << " at " << all.size();
      ASSERT_EQ(hdr[i].dwBytesRecorded, 800u);
      all.insert(all.end(), buf[i].begin(), buf[i].end());
      ASSERT_EQ(waveInUnprepareHeader(h, &hdr[i], sizeof hdr[i]), MMSYSERR_NOERROR);
      ASSERT_NO_FATAL_FAILURE(queue(i));
    }
  }
  ASSERT_EQ(all.size(), 1200u);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int16_t>(i)) << i;
  // Stop hands back the block being filled with what it holds; reset the
  // one waiting, empty.
  card.feed(100);
  ASSERT_TRUE(kovtest::wait_until([&] { return hdr[1].dwBytesRecorded == 200; }));
  EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(done(hdr[1]));
  EXPECT_FALSE(done(hdr[0]));
  EXPECT_EQ(buf[1][0], 1200);
  EXPECT_EQ(buf[1][99], 1299);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(done(hdr[0]));
  EXPECT_EQ(hdr[0].dwBytesRecorded, 0u);
  for (WAVEHDR& x : hdr) EXPECT_EQ(waveInUnprepareHeader(h, &x, sizeof x), MMSYSERR_NOERROR);
  EXPECT_EQ(dev.close(), MMSYSERR_NOERROR);
}

TEST(SocketWave, RefusedRequestAndVanishedDevice) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nWaveOut1=socket:card.wave\n");
  WAVEFORMATEX f = socket_wave_pcm(16, 8000);
  std::vector<int16_t> s(100000);
  WAVEHDR hd{};
  OpenWaveOut dev;
  HWAVEOUT& h = dev.h;
  {
    FakeCard busy(root.host("card.wave"), "ERR busy");
    EXPECT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  }
  auto card = std::make_unique<FakeCard>(root.host("card.wave"));
  ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  hd.lpData = reinterpret_cast<char*>(s.data());
  hd.dwBufferLength = DWORD(s.size() * 2);
  ASSERT_EQ(waveOutPrepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  ASSERT_TRUE(kovtest::wait_until([&] { return !card->got().empty(); }));
  card.reset();  // the device program ends mid-play
  // The block comes back and the device takes no more.
  ASSERT_TRUE(kovtest::wait_until([&] { return done(hd); }));
  EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  hd.dwFlags = 0;
  ASSERT_EQ(waveOutPrepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(h, &hd, sizeof hd), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutUnprepareHeader(h, &hd, sizeof hd), MMSYSERR_NOERROR);
  EXPECT_EQ(dev.close(), MMSYSERR_NOERROR);
}

// A device that takes its time to accept is waited for through signals: a
// signal that cut the connect short (a handler without SA_RESTART, as the
// service dispatcher installs its own) made the open fail. The card's queue
// is kept full until the child is in its connect, under a storm of signals.
TEST(SocketWave, AnOpenWaitsForABusyCardThroughSignals) {
  TempRoot root;
  root.write("platform.ini", "[MM]\nWaveOut1=socket:slow.wave\n");
  const std::string path = root.host("slow.wave");
  const int card = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path.c_str());
  ASSERT_EQ(::bind(card, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(card, 0), 0);
  // One connection not yet taken fills the queue: the next connect waits.
  const int first = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  kovtest::Child child([&] {
    kovtest::SignalStorm storm;
    WAVEFORMATEX f = socket_wave_pcm(16, 8000);
    HWAVEOUT h = 0;
    const MMRESULT r = waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR) waveOutClose(h);
    return r == MMSYSERR_NOERROR ? 0 : 1;
  });
  // Time for the child to reach its connect (a slower child only makes the
  // test weaker, never wrong).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::close(::accept(card, nullptr, nullptr));
  ::close(first);
  // A child whose open failed never comes: the wait for it is bounded.
  pollfd p{card, POLLIN, 0};
  const int c = ::poll(&p, 1, 20000) == 1 ? ::accept(card, nullptr, nullptr) : -1;
  if (c >= 0) {
    std::string line;
    char ch;
    while (::recv(c, &ch, 1, 0) == 1 && ch != '\n') line += ch;
    EXPECT_EQ(line, "PLAY 8000");
    ::send(c, "OK\n", 3, MSG_NOSIGNAL);
  }
  EXPECT_EQ(child.wait(20000), 0) << "1: the open failed under the signals";
  if (c >= 0) ::close(c);
  ::close(card);
  ::unlink(path.c_str());
}

}  // namespace
