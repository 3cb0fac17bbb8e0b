// Class 1 framing: the DIS, DCS and identity fields on a table of
// capability sets, frames received from a scripted modem, and the training
// check of a call we answer, with a caller that hangs up or cannot train.
#include "cm_fixture.h"

#include <atomic>
#include <cstring>

#include "c1hdlc.h"
#include "c1recv.h"
#include "c1send.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

// A frame as the modem passes it: the octets DLE-doubled, two FCS octets,
// DLE ETX, then OK.
std::string Delivered(const std::string& octets) {
  WORD fcs = C1_fcs(reinterpret_cast<const BYTE*>(octets.data()), static_cast<SHORT>(octets.size()));
  std::string all = octets + static_cast<char>(fcs & 0xFF) + static_cast<char>(fcs >> 8);
  std::string out = "\r\nCONNECT\r\n";
  for (char c : all) {
    out += c;
    if (c == 0x10) out += c;
  }
  return out + "\x10\x03\r\nOK\r\n";
}

struct DisCase {
  const char* name;
  BYTE octet1, octet2;  // FIF octets 1 and 2 (T.30 bits 9-16, 17-24)
  SHORT v17send, maxsend;
  SHORT high, low, v17remote, resolution, remotefill, finalfill;
};

TEST(DisParse, CapabilitySets) {
  const DisCase cases[] = {
      // rate bits 11-14 are 0x04 0x08 0x10 0x20 of octet 1
      {"V.27ter fallback only", 0x02, 0x00, 1, 5, 0, 0, 0, 0, 0, 0},
      {"V.29 only", 0x02 | 0x04, 0x00, 1, 5, 3, 2, 0, 0, 0, 0},
      {"V.27ter", 0x02 | 0x08, 0x00, 1, 5, 1, 0, 0, 0, 0, 0},
      {"V.27ter and V.29, fine", 0x02 | 0x0C | 0x40, 0x00, 1, 5, 3, 0, 0, 1, 0, 0},
      {"V.17", 0x02 | 0x2C | 0x40, 0x70, 1, 5, 5, 0, 1, 1, 7, 7},
      {"V.17 as 1110", 0x02 | 0x1C, 0x10, 1, 5, 5, 0, 1, 0, 1, 1},
      {"V.17 without V.17 send", 0x02 | 0x2C, 0x20, 0, 5, 3, 0, 1, 0, 2, 2},
      {"V.17 limited to 7200", 0x02 | 0x2C, 0x30, 1, 2, 2, 0, 1, 0, 3, 0},
      {"unknown rate code", 0x02 | 0x30, 0x60, 1, 5, 3, 0, 0, 0, 6, 2},
      {"scan 4 and 5", 0x02 | 0x0C, 0x40, 1, 5, 3, 0, 0, 0, 4, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    CM_session.C1_v17send = k.v17send;
    CM_session.CM_maxfaxsendrate = k.maxsend;
    BYTE fif[4] = {0, k.octet1, k.octet2, 0};
    C1_parsedis(fif, 4);
    EXPECT_EQ(CM_session.C1_highrate, k.high);
    EXPECT_EQ(CM_session.C1_lowrate, k.low);
    EXPECT_EQ(CM_session.C1_v17remote, k.v17remote);
    EXPECT_EQ(CM_session.C1_remoteresolution, k.resolution);
    EXPECT_EQ(CM_session.CM_remotefill, k.remotefill);
    EXPECT_EQ(CM_session.CM_finalfill, k.finalfill);
    EXPECT_EQ(CM_session.C1_twodim, 0);
    EXPECT_EQ(CM_session.C1_finalwidth, 0);
    EXPECT_EQ(CM_session.C1_finallength, 0);
  }
}

TEST(DisParse, MissingOctetsCountAsZero) {
  // A DIS with only two FIF octets: octet 2 (scan time) reads as 0, not
  // as whatever lies behind the frame.
  CM_session.C1_v17send = 1;
  CM_session.CM_maxfaxsendrate = 5;
  BYTE fif[8] = {0, 0x02 | 0x0C | 0x40, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70};
  C1_parsedis(fif, 2);
  EXPECT_EQ(CM_session.C1_highrate, 3);
  EXPECT_EQ(CM_session.C1_remoteresolution, 1);
  EXPECT_EQ(CM_session.CM_remotefill, 0);
  C1_parsedis(fif, 0);
  EXPECT_EQ(CM_session.C1_highrate, 0);
  EXPECT_EQ(CM_session.C1_remoteresolution, 0);
  C1_parsedcs(fif, 1);
  EXPECT_EQ(CM_session.C1_finalrate, 1);  // rate code 0: V.27ter 2400
  EXPECT_EQ(CM_session.CM_finalresolution, 0);
  EXPECT_EQ(CM_session.CM_finalfill, 0);
}

TEST(DcsBuildAndParse, EveryModulationRoundTrips) {
  struct Case {
    SHORT rate;        // C1_finalrate sent
    int code;          // rate code in the field
    SHORT parsed;      // C1_finalrate the receiver takes
  } cases[] = {{1, 0, 1}, {2, 2, 2}, {3, 3, 3}, {5, 11, 5}, {6, 1, 6}, {8, 9, 8},
               {9, 10, 9}, {10, 10, 9}, {11, 8, 11}, {12, 8, 11}};
  for (const auto& k : cases) {
    for (SHORT app = 0; app <= 1; ++app) {
      SCOPED_TRACE(testing::Message() << "rate " << k.rate << " fine " << app);
      CM_session.C1_finalrate = k.rate;
      CM_session.C1_appresolution = app;
      CM_session.C1_remoteresolution = 1;
      CM_session.C1_twodim = 0;
      CM_session.C1_finalwidth = 0;
      CM_session.C1_finallength = 0;
      CM_session.CM_finalfill = 4;
      BYTE fif[4];
      ASSERT_EQ(C1_builddcs(fif), 0);
      EXPECT_EQ(fif[0], 0);
      EXPECT_EQ(fif[3], 0);
      EXPECT_EQ(C1_fifbit(fif, 4, 10), 1);
      EXPECT_EQ(C1_fifbit(fif, 4, 24), 1);
      EXPECT_EQ(C1_ratecode(fif, 4), k.code);
      EXPECT_EQ(CM_session.CM_finalresolution, app);
      CM_session.C1_finalrate = 0;
      CM_session.CM_finalresolution = 7;
      CM_session.CM_finalfill = 0;
      C1_parsedcs(fif, 4);
      EXPECT_EQ(CM_session.C1_finalrate, k.parsed);
      EXPECT_EQ(CM_session.CM_finalresolution, app);
      EXPECT_EQ(CM_session.CM_finalfill, 4);
      EXPECT_EQ(CM_session.C1_v17remote, k.parsed >= 8 || k.parsed == 5 ? (k.parsed == 11 ? 1 : 0) : 0);
    }
  }
  for (SHORT bad : {0, 4, 7, 13}) {
    CM_session.C1_finalrate = bad;
    BYTE fif[4];
    EXPECT_EQ(C1_builddcs(fif), ULERR_OPTION) << bad;
  }
  // The remote's normal resolution wins over a fine document.
  CM_session.C1_finalrate = 6;
  CM_session.C1_appresolution = 1;
  CM_session.C1_remoteresolution = 0;
  BYTE fif[4];
  ASSERT_EQ(C1_builddcs(fif), 0);
  EXPECT_EQ(CM_session.CM_finalresolution, 0);
  EXPECT_EQ(C1_fifbit(fif, 4, 15), 0);
}

TEST(DisBuild, RatesFromTheReceiveLimit) {
  struct Case {
    SHORT maxrecv, v17;
    int code;
  } cases[] = {{0, 0, 0}, {1, 0, 2}, {2, 0, 3}, {3, 0, 3}, {4, 1, 11}, {5, 1, 11}, {5, 0, 3}, {3, 1, 3}};
  OM_global = OMGLOBAL{};
  for (const auto& k : cases) {
    CM_session.CM_maxfaxrecvrate = k.maxrecv;
    CM_session.C1_v17recv = k.v17;
    BYTE fif[4];
    C1_builddis(fif);
    EXPECT_EQ(C1_ratecode(fif, 4), k.code) << k.maxrecv << " " << k.v17;
    EXPECT_EQ(fif[1] & 0x03, 0x02);  // receiver; no document ready to be polled
    EXPECT_EQ(C1_fifbit(fif, 4, 15), 1);
    EXPECT_EQ(C1_fifbit(fif, 4, 16), 0);
    EXPECT_EQ(fif[2], 0x88);
    // Our own parser reads it back as the same capabilities.
    CM_session.C1_v17send = 1;
    CM_session.CM_maxfaxsendrate = 5;
    C1_parsedis(fif, 4);
    EXPECT_EQ(CM_session.C1_highrate, k.code == 11 ? 5 : k.code == 0 ? 0 : k.code == 2 ? 1 : 3);
  }
  CM_settings.PARM[CM_PARMDISWIDTH] = 2;
  BYTE fif[4];
  C1_builddis(fif);
  EXPECT_EQ(fif[2], 0x8A);
  OM_global = OMGLOBAL{};
}

TEST(Identity, BuiltReversedAndReadBack) {
  BYTE fif[C1_IDLEN];
  C1_buildid(fif, "+1 555 0100");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fif), C1_IDLEN), "         0010 555 1+");
  C1_buildid(fif, "123456789012345678901234");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fif), C1_IDLEN), "09876543210987654321");
  // A CSI frame with its two FCS octets.
  BYTE frame[C1_FRAMEBUF] = {0xFF, 0x03, 0x40};
  C1_buildid(frame + 3, "+1 555 0100");
  frame[23] = 0x12;
  frame[24] = 0x34;
  std::strcpy(CM_session.CM_remoteid, "old");
  C1_parseframe(0, frame, 23);
  EXPECT_STREQ(CM_session.CM_remoteid, "+1 555 0100");
  // More than 29 identity octets: the last 29.
  BYTE longframe[C1_FRAMEBUF] = {0xFF, 0x03, 0x42};
  for (int i = 0; i < 35; ++i) longframe[3 + i] = static_cast<BYTE>('A' + i % 26);
  C1_parseframe(0, longframe, 38);
  EXPECT_EQ(std::strlen(CM_session.CM_remoteid), 29u);
  EXPECT_EQ(CM_session.CM_remoteid[0], 'I');  // octet 37 is 'A' + 34 % 26
  // Exactly three octets empty it; fewer leave it alone.
  std::strcpy(CM_session.CM_remoteid, "kept");
  C1_parseframe(0, frame, 2);
  EXPECT_STREQ(CM_session.CM_remoteid, "kept");
  C1_parseframe(0, frame, 3);
  EXPECT_STREQ(CM_session.CM_remoteid, "");
}

TEST(MinLine, ByScanTimeResolutionAndRate) {
  struct Case {
    SHORT fill, fine, rate, bytes;
  } cases[] = {{0, 0, 1, 6}, {1, 0, 1, 2}, {2, 1, 1, 3}, {3, 1, 1, 3}, {3, 0, 1, 6}, {4, 0, 11, 72},
               {5, 1, 6, 24}, {5, 0, 6, 48}, {6, 1, 2, 4}, {6, 0, 2, 6}, {7, 0, 12, 0}};
  for (const auto& k : cases) {
    CM_session.CM_remotefill = k.fill;
    CM_session.CM_finalresolution = k.fine;
    CM_session.C1_finalrate = k.rate;
    C1_setminlinebytes(0);
    EXPECT_EQ(CM_session.CM_minlinebytes, k.bytes) << k.fill << " " << k.fine << " " << k.rate;
  }
}

TEST(Fcs, KnownCheckValue) {
  const char* text = "123456789";
  // CRC-16/X.25 of "123456789" is 0x906E.
  EXPECT_EQ(C1_fcs(reinterpret_cast<const BYTE*>(text), 9), 0x906E);
}

// Frames from a scripted modem.
class Frames : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
    ASSERT_EQ(VP_statopen(ctx_, 0), 0);
  }
  ULERROR Receive(bool response, std::string* frame, SHORT* fcf, SHORT* type) {
    BYTE buf[C1_FRAMEBUF] = {};
    SHORT length = 0;
    ULERROR rc = response ? C1_receiveresponse(ctx_, buf, &length, fcf, type)
                          : C1_receivecommand(ctx_, buf, &length, fcf, type);
    frame->assign(reinterpret_cast<char*>(buf), static_cast<size_t>(length));
    return rc;
  }
};

TEST_F(Frames, DleDoubledOctetsAndTheFcsComeThrough) {
  std::string dis = Bytes({0xFF, 0x13, 0x80, 0x00, 0x0E, 0x10, 0x00});
  // The CONNECT line may come twice (once for the carrier, once for the frame).
  modem_.on("AT+FRH=3", "\r\nCONNECT\r\n" + Delivered(dis));
  std::string frame;
  SHORT fcf = 0, type = 0;
  ASSERT_EQ(Receive(false, &frame, &fcf, &type), 0);
  EXPECT_EQ(type, C1_FINALFRAME);
  EXPECT_EQ(fcf, C1_DIS);
  ASSERT_EQ(frame.size(), dis.size() + 2);
  EXPECT_EQ(frame.substr(0, dis.size()), dis);
  // A FIF octet 0x10 gives the same fields as any other octet.
  CM_session.C1_v17send = 1;
  CM_session.CM_maxfaxsendrate = 5;
  C1_parseframe(ctx_, reinterpret_cast<const BYTE*>(frame.data()), static_cast<SHORT>(frame.size() - 2));
  EXPECT_EQ(CM_session.C1_highrate, 3);
  EXPECT_EQ(CM_session.CM_remotefill, 1);
}

TEST_F(Frames, TypesDcnAndBadControlOctets) {
  struct Case {
    const char* name;
    std::string octets;
    bool response;
    ULERROR rc;
    SHORT fcf, type;
  } cases[] = {
      {"CSI, more to come", Bytes({0xFF, 0x03, 0x40, 0x31, 0x32}), false, 0, C1_CSI, C1_MOREFRAMES},
      {"DTC reads as DIS", Bytes({0xFF, 0x13, 0x81, 0x00, 0x0E}), false, 0, C1_DIS, C1_FINALFRAME},
      {"MCF", Bytes({0xFF, 0x13, 0x8C}), true, 0, C1_MCF, C1_FINALFRAME},
      {"DCN to a command", Bytes({0xFF, 0x13, 0xFB}), false, CMERR_FAXCOMM, 0, C1_FINALFRAME},
      {"DCN to a response", Bytes({0xFF, 0x13, 0xFB}), true, CMERR_HANGUP, 0, C1_FINALFRAME},
      {"control octet neither 03 nor 13", Bytes({0xFF, 0x23, 0x8C}), true, 0, 0, C1_NOFRAME},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    modem_.on("AT+FRH=3", Delivered(k.octets));
    std::string frame;
    SHORT fcf = -1, type = -1;
    EXPECT_EQ(Receive(k.response, &frame, &fcf, &type), k.rc);
    EXPECT_EQ(fcf, k.fcf);
    EXPECT_EQ(type, k.type);
  }
}

TEST_F(Frames, OverLongFramesAreCutAndMissingFramesGiveNone) {
  std::string big = Bytes({0xFF, 0x13, 0x80});
  big += std::string(100, 'x');
  modem_.on("AT+FRH=3", Delivered(big));
  std::string frame;
  SHORT fcf = 0, type = 0;
  ASSERT_EQ(Receive(false, &frame, &fcf, &type), 0);
  EXPECT_EQ(frame.size(), static_cast<size_t>(C1_FRAMEMAX));
  EXPECT_EQ(type, C1_FINALFRAME);
  // CONNECT but no frame end within 4 s: CAN ends the modem's receive.
  modem_.on("AT+FRH=3", "\r\nCONNECT\r\n\xFF\x13");
  DWORD took = cmtest::Elapsed([&] { EXPECT_EQ(Receive(true, &frame, &fcf, &type), 0); });
  EXPECT_EQ(type, C1_NOFRAME);
  EXPECT_TRUE(modem_.saw("\x18"));
  EXPECT_GE(took, 4000u);
  // No CONNECT at all: "AT" cancels.
  modem_.clear();
  modem_.on("AT+FRH=3", "");
  ASSERT_EQ(Receive(false, &frame, &fcf, &type), 0);
  EXPECT_EQ(type, C1_NOFRAME);
  EXPECT_TRUE(modem_.received("AT"));
}

TEST_F(Frames, SentFramesAreDleDoubledAndClosed) {
  modem_.on("AT+FTH=3", "\r\nCONNECT\r\n");
  BYTE frame[5] = {0xFF, 0x00, 0x84, 0x10, 0x22};
  ASSERT_EQ(C1_sendframe(ctx_, frame, 5, 1), 0);
  EXPECT_TRUE(modem_.saw(Bytes({0xFF, 0x13, 0x84, 0x10, 0x10, 0x22, 0x10, 0x03})));
  modem_.on("AT+FTH=3", "");
  EXPECT_EQ(C1_sendframe(ctx_, frame, 5, 0), CMERR_FAXCOMM);
}

TEST_F(Frames, PostPageAnswers) {
  struct Case {
    const char* name;
    int fcf;
    ULERROR rc;
    SHORT retrain;
  } cases[] = {
      {"MCF", 0x8C, 0, 0},   {"RTN", 0x4C, 0, 1},  {"RTP", 0xCC, 0, 1},
      {"PIN", 0x2C, 0, 1},   {"PIP", 0xAC, 0, 1},  {"DCN", 0xFA, CMERR_HANGUP, -1},
      {"unknown FCF", 0x6A, CMERR_FAXCOMM, -1},    {"CFR", 0x84, CMERR_FAXCOMM, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    modem_.on("AT+FRH=3", Delivered(Bytes({0xFF, 0x13, k.fcf})));
    SHORT retrain = -1;
    EXPECT_EQ(C1_getMCF(ctx_, &retrain), k.rc);
    EXPECT_EQ(retrain, k.retrain);
  }
  // A non-final frame is no answer.
  modem_.on("AT+FRH=3", Delivered(Bytes({0xFF, 0x03, 0x8C})));
  SHORT retrain = -1;
  EXPECT_EQ(C1_getMCF(ctx_, &retrain), CMERR_FAXCOMM);
}

TEST_F(Frames, TrainingAnswers) {
  struct Case {
    int fcf;
    SHORT answer;
  } cases[] = {{0x84, 1}, {0x44, 2}, {0x80, 3}, {0x6A, 3}};
  for (const auto& k : cases) {
    modem_.on("AT+FRH=3", Delivered(Bytes({0xFF, 0x13, k.fcf, 0x00, 0x0E, 0x00, 0x00})));
    SHORT answer = 0;
    EXPECT_EQ(C1_getCFR(ctx_, &answer), 0);
    EXPECT_EQ(answer, k.answer) << k.fcf;
  }
  modem_.on("AT+FRH=3", Delivered(Bytes({0xFF, 0x13, 0xFB})));
  SHORT answer = 0;
  EXPECT_EQ(C1_getCFR(ctx_, &answer), CMERR_HANGUP);
}

TEST_F(Frames, DisFoundInTheDialReply) {
  // A whole DIS behind CONNECT is taken; a CSI in front of it ends the
  // search at its own DLE ETX.
  std::string dis = Bytes({0xFF, 0x13, 0x80, 0x00, 0x0E, 0x00, 0x00, 0x55, 0x55});
  Fill("\r\nCONNECT\r\n" + dis + "\x10\x03\r\nOK\r\n");
  BYTE frame[C1_FRAMEBUF] = {};
  SHORT length = 0;
  EXPECT_EQ(C1_finddis(ctx_, frame, &length), 1);
  EXPECT_EQ(length, static_cast<SHORT>(dis.size()));
  Fill("\r\nCONNECT\r\n" + Bytes({0xFF, 0x03, 0x40, 0x31, 0x32, 0x33, 0x55, 0x55}) + "\x10\x03" + dis + "\x10\x03");
  EXPECT_EQ(C1_finddis(ctx_, frame, &length), -5);
  EXPECT_EQ(length, 0);
  // A DIS without receiver capability (bit 10) is not taken.
  Fill("\r\nCONNECT\r\n" + Bytes({0xFF, 0x13, 0x80, 0x00, 0x0C, 0x00, 0x00, 0x55, 0x55}) + "\x10\x03");
  EXPECT_EQ(C1_finddis(ctx_, frame, &length), -4);
  Fill("\r\nCONNECT\r\n");
  EXPECT_EQ(C1_finddis(ctx_, frame, &length), -2);
}

// A call we answer, the caller played by the scripted modem up to its training
// check: it sends a DCS for V.29 9600 and then, by the case, hangs up or sends a
// training the check cannot pass.
class TrainingCheck : public Frames {
 protected:
  struct Caller {
    std::string tcf;        // the reply to AT+FRM=96
    std::string fts;        // the reply to AT+FTS=8
    bool dcs_again = true;  // a DCS after our FTT (else silence)
    bool hangs_up_at_fts = false;
  };

  // Runs C1_recvfax against the caller; the result, with the virtual time from
  // the caller's hang-up (when the modem said so) to the end of the session.
  ULERROR Call(const Caller& c, DWORD* after_hangup) {
    std::atomic<DWORD> hangup{0};
    std::atomic<int> dcs{0};
    const std::string dcsframe = Delivered(Bytes({0xFF, 0x13, 0x83, 0x00, 0x06, 0x00, 0x00}));
    modem_.respond([&, c](const std::string& in) -> std::string {
      if (in.size() >= 2 && in[in.size() - 2] == '\x10' && in.back() == '\x03') {
        size_t at = in.find('\xFF');
        bool csi = at != std::string::npos && in.size() > at + 2 && in[at + 2] == '\x40';
        return csi ? "\r\nCONNECT\r\n" : "\r\nOK\r\n";
      }
      bool gone = hangup.load() != 0;
      if (in == "AT+FRH=3") {
        if (gone) return "\r\nERROR\r\n";
        return dcs++ == 0 || c.dcs_again ? dcsframe : "";
      }
      if (in == "AT+FTH=3") return gone ? "\r\nERROR\r\n" : "\r\nCONNECT\r\n";
      if (in == "AT+FRM=96") {
        if (c.tcf.find("CONNECT") == std::string::npos) hangup = GetTickCount();
        return c.tcf;
      }
      if (in == "AT+FTS=8") {
        if (c.hangs_up_at_fts) hangup = GetTickCount();
        return c.fts;
      }
      return kovtest::kNotMine;
    });
    modem_.send("\r\nCONNECT\r\n");
    SHORT pages = -1;
    ULERROR rc = C1_recvfax(ctx_, "C:\\ORMENTEL\\TEMP\\RX", &pages);
    EXPECT_EQ(pages, 0);
    *after_hangup = hangup.load() ? GetTickCount() - hangup.load() : 0;
    modem_.respond(nullptr);  // it refers to this call's state
    return rc;
  }

  // The frames we sent with this FCF (our frames carry no X bit).
  int Sent(int fcf) {
    std::string raw = modem_.raw(), frame = Bytes({0xFF, 0x13, fcf});
    int n = 0;
    for (size_t at = raw.find(frame); at != std::string::npos; at = raw.find(frame, at + 1)) ++n;
    return n;
  }
};

// A T.31 modem ends a training's data with DLE ETX and NO CARRIER (its carrier
// ended); after a lost call it answers ERROR.
const std::string kGoodTcf = "\r\nCONNECT\r\n" + std::string(1800, '\0') + "\x10\x03\r\nNO CARRIER\r\n";
const std::string kBadTcf = "\r\nCONNECT\r\n" + std::string(1800, '\xFF') + "\x10\x03\r\nNO CARRIER\r\n";

// The caller hangs up during the training check (the modem says NO CARRIER or
// ERROR to AT+FRM) or just after it (ERROR to AT+FTS=8): the session ends on the
// modem's word, within 2 s, without an FTT or a CFR to a line that is gone.
TEST_F(TrainingCheck, AHangUpEndsTheSessionAtOnce) {
  struct Case {
    const char* name;
    Caller caller;
  } cases[] = {
      {"NO CARRIER to AT+FRM", {"\r\nNO CARRIER\r\n", "\r\nOK\r\n"}},
      {"ERROR to AT+FTS=8", {kGoodTcf, "\r\nERROR\r\n", true, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    modem_.clear();
    DWORD after = 0;
    EXPECT_EQ(Call(k.caller, &after), CMERR_HANGUP) << Trace();
    EXPECT_GT(after, 0u) << "the caller never hung up";
    EXPECT_LE(after, 2000u) << Trace();
    EXPECT_EQ(Sent(C1_FTT), 0);
    EXPECT_EQ(Sent(C1_CFR), 0);
    EXPECT_EQ(Sent(C1_DCN | 1), 0) << "a DCN to a line that is gone";
    EXPECT_TRUE(modem_.received("ATH0"));
    EXPECT_NE(Trace().find("call is over - "), std::string::npos);
  }
}

// A training the check does not pass, the call still up: the caller that sends
// no DCS after our FTT, and the one whose training never ends (no DLE ETX within
// 10 s), are told with DCN before we hang up. A good training is answered CFR.
TEST_F(TrainingCheck, AFailedTrainingIsToldWithDcn) {
  struct Case {
    const char* name;
    Caller caller;
    ULERROR rc;
    int ftt, dcn;
  } cases[] = {
      {"no DCS after the FTT", {kBadTcf, "\r\nOK\r\n", false}, CMERR_FAXCOMM, 1, 1},
      {"a training without end", {"\r\nCONNECT\r\n" + std::string(3, '\0'), "\r\nOK\r\n"}, CMERR_FAXCOMM, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    modem_.clear();
    DWORD after = 0;
    EXPECT_EQ(Call(k.caller, &after), k.rc) << Trace();
    EXPECT_EQ(Sent(C1_FTT), k.ftt);
    EXPECT_EQ(Sent(C1_DCN | 1), k.dcn) << Trace();
    EXPECT_EQ(Sent(C1_CFR), 0);
    // The DCN went out before the modem was put on hook.
    std::string raw = modem_.raw();
    EXPECT_LT(raw.find(Bytes({0xFF, 0x13, C1_DCN | 1})), raw.find("ATH0")) << k.name;
  }
}

}  // namespace
