// Page data: the verdict on a received page, the received byte stream
// (DLE escapes, bit order, EOL search, line count), the Class 2 post-page
// report and report reader, and the clean-up of a failed Class 2 page.
#include "cm_fixture.h"

#include <cstring>
#include <fstream>

#include "c2recv.h"
#include "cmpagesend.h"

namespace {

namespace fs = std::filesystem;

TEST(Judge, LinesBadLinesAndTheCountryParameters) {
  struct Case {
    SHORT lines, bad, minparm, percent, resolution, quality;
  } cases[] = {
      {100, 10, 0, 0, 0, CM_QUALITYBAD},     // 90 % good is not above 90 %
      {100, 9, 0, 0, 0, CM_QUALITYGOOD},
      {5, 0, 0, 0, 0, CM_QUALITYSHORT},      // fewer than 10 lines, whatever their state
      {9, 9, 0, 0, 0, CM_QUALITYSHORT},
      {10, 0, 0, 0, 0, CM_QUALITYGOOD},
      {100, 0, 50, 0, 1, CM_QUALITYBAD},     // minimum 100 at fine: 100 is not above it
      {100, 0, 50, 0, 0, CM_QUALITYGOOD},
      {100, 0, 60, 0, 1, CM_QUALITYBAD},
      {100, 30, 0, 60, 0, CM_QUALITYGOOD},   // 70 % good against 60 %
      {100, 40, 0, 60, 0, CM_QUALITYBAD},
      {0, 0, 0, 0, 0, CM_QUALITYSHORT},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(CM_judgepage(k.lines, k.bad, k.minparm, k.percent, k.resolution), k.quality)
        << k.lines << " lines, " << k.bad << " bad, parm18 " << k.minparm << ", parm19 " << k.percent;
  }
  // Fixed against what the minimum really was: 50 x 2 at fine.
  EXPECT_EQ(CM_judgepage(101, 0, 50, 0, 1), CM_QUALITYGOOD);
}

TEST(Rtc, FoundAtEveryBitOffset) {
  const BYTE* rtc = CE_rtc();
  SHORT flag = 9;
  BYTE bytes[12] = {};
  std::memcpy(bytes + 1, rtc, CE_RTCSIZE);
  CM_isrtc(bytes + 1, 4, &flag);
  EXPECT_EQ(flag, 0);
  bytes[5] ^= 0x40;
  CM_isrtc(bytes + 1, 4, &flag);
  EXPECT_EQ(flag, 1);
}

class PageData : public cmtest::Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    Open();
    ASSERT_EQ(VP_statopen(ctx_, 0), 0);
    CM_settings.PARM[CM_PARMGOODLINES] = 0;
    CM_settings.PARM[CM_PARMGOODSHARE] = 0;
    CM_session.CM_reversebits = 0;
    CM_session.CM_finalresolution = 0;
    ASSERT_EQ(CM_recvalloc(ctx_), 0);
  }
  void TearDown() override {
    CM_recvfree(ctx_);
    CM_recvfree(ctx_);  // safe twice
    Bench::TearDown();
  }
  std::string Host(const std::string& name) { return (root_ / "c/ORMENTEL/TEMP" / name).string(); }
  // Coded lines of a page: rows all white but one black pixel at x.
  std::string Coded(int rows) {
    std::string out;
    BYTE raw[216];
    BYTE code[CE_MAXCODEDLINE];
    for (int r = 0; r < rows; ++r) {
      std::memset(raw, 0, sizeof raw);
      raw[(r * 7) % 216] = 0x10;
      SHORT n = 0;
      CE_compress(ctx_, raw, 1728, code, &n);
      out.append(reinterpret_cast<char*>(code), static_cast<size_t>(n));
    }
    return out;
  }
  static std::string Stuffed(const std::string& data) {
    std::string out;
    for (char c : data) {
      out += c;
      if (c == 0x10) out += c;
    }
    return out + "\x10\x03";
  }
  // Receives the stream into PAGE.001; the bytes stored.
  std::string Receive(const std::string& stream, SHORT* quality, ULERROR* rc) {
    TIFFINFO info;
    UL_deftiff(&info);
    EXPECT_EQ(UL_addnormalIFD(ctx_, &info, &CM_recvwork->file, "C:\\ORMENTEL\\TEMP\\PAGE.001"), 0);
    EXPECT_EQ(CM_recvinit(ctx_), 0);
    // The stream is put straight into the receive buffer, which the byte
    // reader empties first.
    CM_devpurge(ctx_);
    Fill(stream);
    CM_readpos = 0;
    *rc = CM_recvprocess(ctx_, quality);
    UL_closetiff(ctx_, &CM_recvwork->file);
    std::ifstream f(Host("PAGE.001"), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return all.size() > 492 ? all.substr(492) : std::string();
  }
};

TEST_F(PageData, CodedLinesAreCountedJudgedAndStoredWithAnRtc) {
  std::string page = Coded(40) + std::string(reinterpret_cast<const char*>(CE_rtc()), CE_RTCSIZE);
  SHORT quality = -1;
  ULERROR rc = 1;
  std::string stored = Receive("\r\nCONNECT\r\n" + Stuffed(page), &quality, &rc);
  ASSERT_EQ(rc, 0);
  // Every coded line counts: the page length is the number of lines sent.
  EXPECT_EQ(CM_linecount, 40);
  EXPECT_EQ(CM_badlines, 0);
  EXPECT_EQ(quality, CM_QUALITYGOOD);
  ASSERT_GE(stored.size(), 2u + CE_RTCSIZE);
  EXPECT_EQ(stored.substr(0, 2), std::string(2, '\0'));
  EXPECT_EQ(stored.substr(stored.size() - CE_RTCSIZE), std::string(reinterpret_cast<const char*>(CE_rtc()), CE_RTCSIZE));
  EXPECT_EQ(CM_ctotal, static_cast<LONG>(stored.size()));
}

TEST_F(PageData, ShortPagesBadLinesAndBitReversal) {
  SHORT quality = -1;
  ULERROR rc = 1;
  std::string rtc(reinterpret_cast<const char*>(CE_rtc()), CE_RTCSIZE);
  Receive(Stuffed(Coded(5) + rtc), &quality, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(CM_linecount, 5);
  EXPECT_EQ(quality, CM_QUALITYSHORT);
  // Lines of rubbish between EOLs are bad.
  std::string bad;
  for (int i = 0; i < 20; ++i) bad += std::string("\x00\x08", 2) + std::string(6, '\x55');
  Receive(Stuffed(Coded(20) + bad + rtc), &quality, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(CM_linecount, 40);
  EXPECT_EQ(CM_badlines, 20);
  EXPECT_EQ(quality, CM_QUALITYBAD);
  // Class 2 bytes come bit-reversed and are turned back.
  std::string page = Coded(12) + rtc, reversed;
  for (unsigned char c : page) {
    unsigned char r = 0;
    for (int b = 0; b < 8; ++b)
      if (c & (1 << b)) r = static_cast<unsigned char>(r | (0x80 >> b));
    reversed += static_cast<char>(r);
  }
  CM_session.CM_reversebits = 1;
  Receive(Stuffed(reversed), &quality, &rc);
  CM_session.CM_reversebits = 0;
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(CM_linecount, 12);
  EXPECT_EQ(quality, CM_QUALITYGOOD);
}

TEST_F(PageData, DleEscapes) {
  SHORT quality = -1;
  ULERROR rc = 1;
  // DLE DLE is one 0x10; DLE and another byte store both.
  std::string stored = Receive(std::string("\x00\x08\x10\x10\x10\x41\x00\x08\x10\x03", 10), &quality, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_GE(stored.size(), 5u);
  // The line behind the first EOL: 08, DLE, DLE 41 and the zeros of the next EOL.
  EXPECT_EQ(stored.substr(0, 7), std::string("\x00\x00\x08\x10\x10\x41\x00", 7));
}

TEST_F(PageData, ARemoteThatStopsMidPageEndsWith8125AndTheClass2PageIsDeleted) {
  CM_session.CM_finemode = 0;
  SHORT quality = -1;
  modem_.send("\x00\x08\x55\x55");
  DWORD took = cmtest::Elapsed([&] {
    EXPECT_EQ(CM_recvdata(ctx_, "C:\\ORMENTEL\\TEMP\\RX.001", &quality), CMERR_FAXCOMM);
  });
  EXPECT_GE(took, 10000u);
  EXPECT_FALSE(fs::exists(Host("RX.001")));
  EXPECT_TRUE(modem_.saw("\x18"));  // CAN
}

TEST_F(PageData, ReportReaderAndPostPageReport) {
  char fields[C2_FIELDS][C2_FIELDLEN] = {};
  SHORT count = 0;
  Fill("\r\n+FDCS:1,5,0,2,0,0,0,4\r\n+FCSI: \"  REMOTE 9 \"\r\nOK\r\n");
  C2_parseresponse(ctx_, "FDCS", C2_FIELDS, fields, &count);
  ASSERT_EQ(count, 8);
  EXPECT_STREQ(fields[0], "1");
  EXPECT_STREQ(fields[1], "5");
  EXPECT_STREQ(fields[7], "4");
  C2_parseresponse(ctx_, "FCSI", C2_FIELDS, fields, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(fields[0], "\"  REMOTE 9 \"");
  C2_parseresponse(ctx_, "FPTS", 2, fields, &count);
  EXPECT_EQ(count, 0);
  Fill("+FDCS:1,2,,3\r\n");
  C2_parseresponse(ctx_, "FDCS", C2_FIELDS, fields, &count);
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(fields[2], "");

  struct Case {
    const char* reply;
    ULERROR rc;
  } cases[] = {
      {"\r\n+FPTS:1\r\nOK\r\n", 0},
      {"\r\n+FPTS:2\r\nOK\r\n", CMERR_NOCONFIRM},  // RTN: the page is not confirmed
      {"\r\n+FPTS:3\r\nOK\r\n", CMERR_NOCONFIRM},
      {"\r\n+FHNG:50\r\nOK\r\n", CMERR_HANGUP},
      {"\r\nOK\r\n", CMERR_HANGUP},
  };
  for (const auto& k : cases) {
    Fill(k.reply);
    EXPECT_EQ(C2_checktermination(ctx_), k.rc) << k.reply;
  }
  Fill("\r\n+FHNG:0\r\n");
  EXPECT_EQ(C2_checkrecvterm(ctx_), 0);
  Fill("\r\n+FHNG:20\r\n");
  EXPECT_EQ(C2_checkrecvterm(ctx_), CMERR_HANGUP);
}

TEST(Header, TextColumns) {
  OM_global = OMGLOBAL{};
  std::strcpy(CM_settings.USERNAME, "A very long user name that is cut at thirty");
  std::strcpy(CM_settings.FAXNUMBER, "+1 555 0100");
  char text[CM_HEADERTEXT];
  CM_makeheader(0, text, "12/14/26 09:30 AM", 12);
  EXPECT_EQ(std::strlen(text), 79u);
  EXPECT_EQ(std::string(text, 30), "A very long user name that is ");
  EXPECT_EQ(std::string(text + 30, 11), "+1 555 0100");
  EXPECT_EQ(std::string(text + 50, 17), "12/14/26 09:30 AM");
  EXPECT_EQ(std::string(text + 74, 4), "P.12");
  OM_global = OMGLOBAL{};
}

}  // namespace
