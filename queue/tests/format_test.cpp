// Golden bytes of every record layout of the queue library: the queue record
// (480 bytes and its 426-byte memory image), the request file (400), the
// fax receive log (480), the data and voice logs (320).
#include "kovvq.h"
#include "vq_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One line of a record: quote, 76 characters, quote, CR LF.
std::string L(const std::string& content) {
  // Each content is 76 characters, so a line is 80 bytes with its two quotes, CR and LF; six lines
  // make 480 bytes, five make 400 and four make 320. EXPECT does not stop the test: a miscounted
  // line is still returned, and its text is printed to show which one is off.
  EXPECT_EQ(content.size(), 76u) << content;
  return "\"" + content + "\"\r\n";
}

// Pads on the right with blanks to n columns. s must not be longer than n, because the subtraction
// is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

using vqtest::tm;

// The memset matters beyond the fields set below: the memory image test compares the whole struct
// with memcmp, so unset fields and any padding have to start as zero.
QUEUEREC sample_queue() {
  QUEUEREC r;
  std::memset(&r, 0, sizeof r);
  std::strcpy(r.userreqid, "U123");
  std::strcpy(r.reqid, "R9");
  r.status = 'Q';
  r.totalpages = 12;
  r.schedtime = tm(2026, 1, 5, 9, 3, 7);
  r.board = 2;
  r.userid = 7;
  r.maxretries = 3;
  r.retries = 1;
  // Above 32767, so a signed 16-bit reading on the way would come back negative. Its five digits
  // also fill the text field completely.
  r.condcode = 52611;
  // One digit more than the three columns of the text field. The record keeps 123, while the
  // memory image keeps 1234 in full.
  r.pagessent = 1234;
  r.duration = 345;
  std::strcpy(r.remoteid, "ABCDEFGHIJKLMNOPQRSTU");  // 21 characters
  r.jobtype = 10;
  // Shares one text field with recordnum: 4 and 123 are written as 400123, the queue number
  // followed by the record number in five digits, and decoding splits them again.
  r.userqueuenum = 4;
  r.recordnum = 123;
  std::strcpy(r.faxnumber, "555-1234");
  std::strcpy(r.jobfile, "C:\\ORMENTEL\\SEND\\JOB1.BCH");
  std::strcpy(r.subject, "Quarterly report");
  std::strcpy(r.from, "Alice");
  std::strcpy(r.to, "Bob");
  return r;
}

TEST(RecordFormat, QueueRecordGoldenBytes) {
  QUEUEREC r = sample_queue();
  BYTE img[VQ_QUEUERECSIZE];
  FQ_encodequeue(&r, img);
  std::string expect =
      L("U123      \",\"R9        \",\"Q\",\"12         \",\"20260105090307\",\"2 \",\"7         ") +
      L("3  \",\"1  \",\"52611\",\"123\",\"345  \",\"ABCDEFGHIJKLMNOPQRSTU \",\"10\",\"400123      ") +
      L(pad("555-1234", 76)) + L(pad("C:\\ORMENTEL\\SEND\\JOB1.BCH", 76)) +
      L(pad("Quarterly report", 76)) + L(pad("Alice", 36) + "\",\"" + pad("Bob", 37));
  // Checked before the comparison, so that a miscounted expected text is not mistaken for an
  // encoder error.
  ASSERT_EQ(expect.size(), 480u);
  // The record has no terminating NUL, so the string is built with an explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 480), expect);
  EXPECT_EQ(FQ_recordframeok(img, 480), 1);

  // Left uninitialised on purpose of the checks below: each value compared has to come from the
  // decoder.
  QUEUEREC back;
  FQ_decodequeue(img, &back);
  EXPECT_STREQ(back.userreqid, "U123");
  EXPECT_STREQ(back.reqid, "R9");
  EXPECT_EQ(back.status, 'Q');
  EXPECT_EQ(back.totalpages, 12);
  EXPECT_EQ(back.schedtime.year, 2026);
  EXPECT_EQ(back.schedtime.month, 1);
  EXPECT_EQ(back.schedtime.day, 5);
  EXPECT_EQ(back.schedtime.hour, 9);
  EXPECT_EQ(back.schedtime.minute, 3);
  EXPECT_EQ(back.schedtime.second, 7);
  EXPECT_EQ(back.board, 2);
  EXPECT_EQ(back.userid, 7);
  EXPECT_EQ(back.maxretries, 3);
  EXPECT_EQ(back.retries, 1);
  EXPECT_EQ(back.condcode, 52611);
  EXPECT_EQ(back.pagessent, 123);  // only the first 3 digits are kept
  EXPECT_EQ(back.duration, 345);
  EXPECT_STREQ(back.remoteid, "ABCDEFGHIJKLMNOPQRST");  // read back as 20
  EXPECT_EQ(back.jobtype, 10);
  // Both values come out of the one field 400123: 400123 / 100000 = 4, with 123 left over.
  EXPECT_EQ(back.userqueuenum, 4);
  EXPECT_EQ(back.recordnum, 123);
  EXPECT_STREQ(back.faxnumber, "555-1234");
  EXPECT_STREQ(back.jobfile, "C:\\ORMENTEL\\SEND\\JOB1.BCH");
  EXPECT_STREQ(back.subject, "Quarterly report");
  EXPECT_STREQ(back.from, "Alice");
  EXPECT_STREQ(back.to, "Bob");
}

TEST(RecordFormat, LongAndNegativeFieldsNeverBreakTheLineFrame) {
  QUEUEREC r = sample_queue();
  // Written as a subtraction because 2147483648 does not fit an int. The text -2147483648 would
  // run over columns 67 to 77, and column 77 holds the closing quote of the line, so the last
  // digit has to go.
  r.userid = -2147483647 - 1;  // 11 characters at column 67
  // Five characters with the sign, exactly the width of the duration field, so this value survives
  // the round trip uncut.
  r.duration = -1234;
  // Fills the subject to the last byte its array can hold before the terminator, the longest text
  // a caller can pass in this field.
  std::memset(r.subject, 'S', sizeof r.subject - 1);
  r.subject[sizeof r.subject - 1] = 0;
  BYTE img[VQ_QUEUERECSIZE];
  FQ_encodequeue(&r, img);
  EXPECT_EQ(FQ_recordframeok(img, 480), 1);
  QUEUEREC back;
  FQ_decodequeue(img, &back);
  EXPECT_EQ(back.duration, -1234);
  EXPECT_EQ(back.userid, -214748364);  // cut at the line end, 10 characters read
}

TEST(RecordFormat, QueueMemoryImageGoldenOffsets) {
  QUEUEREC r = sample_queue();
  // The text record has no column for doccount, so it is set here, where the image stores it at
  // offset 346.
  r.doccount = 5;
  BYTE img[VQ_QUEUEIMAGESIZE];
  FQ_queuetoimage(&r, img);
  // Numbers in the image are stored low byte first. For condcode 52611 = 205 * 256 + 131, offset
  // 36 holds 131 and offset 37 holds 205. Reading byte by byte keeps the check independent of the
  // byte order and alignment of the machine.
  auto u16 = [&](int off) { return img[off] | (img[off + 1] << 8); };
  auto u32 = [&](int off) {
    return static_cast<unsigned>(img[off] | (img[off + 1] << 8) | (img[off + 2] << 16) |
                                 (img[off + 3] << 24));
  };
  // The length argument keeps the NUL in the expected string, so the terminator in the image is
  // compared as well.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 5), std::string("U123\0", 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img + 12), 3), std::string("R9\0", 3));
  // The status letter takes two bytes here; reading it as a 16-bit number also proves that the
  // high byte is zero.
  EXPECT_EQ(u16(24), 'Q');
  EXPECT_EQ(u16(26), 2);
  EXPECT_EQ(u32(28), 7u);
  EXPECT_EQ(u16(32), 3);
  EXPECT_EQ(u16(34), 1);
  EXPECT_EQ(u16(36), 52611);
  EXPECT_EQ(u16(38), 345);
  // The image keeps the 21 characters of the remote id, where reading back the text record gives
  // 20.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img + 40), 21), "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(u16(62), 10);
  EXPECT_EQ(u32(64), 123u);
  EXPECT_EQ(u16(68), 2026);
  EXPECT_EQ(u16(70), 1);
  EXPECT_EQ(u16(72), 5);
  EXPECT_EQ(u16(74), 9);
  EXPECT_EQ(u16(76), 3);
  EXPECT_EQ(u16(78), 7);
  EXPECT_STREQ(reinterpret_cast<char*>(img + 80), "C:\\ORMENTEL\\SEND\\JOB1.BCH");
  EXPECT_STREQ(reinterpret_cast<char*>(img + 142), "Quarterly report");
  EXPECT_EQ(u16(214), 12);
  EXPECT_STREQ(reinterpret_cast<char*>(img + 218), "555-1234");
  EXPECT_STREQ(reinterpret_cast<char*>(img + 270), "Alice");
  EXPECT_STREQ(reinterpret_cast<char*>(img + 304), "Bob");
  EXPECT_EQ(u32(338), 4u);
  EXPECT_EQ(u16(346), 5);
  EXPECT_EQ(u16(414), 1234);
  // Samples of the bytes that hold no value from this record, up to 425, the last of the image.
  // img was not initialised, so the zeros must have been written by FQ_queuetoimage.
  for (int off : {216, 217, 342, 343, 344, 345, 348, 400, 413, 416, 425}) EXPECT_EQ(img[off], 0) << off;
  QUEUEREC back;
  FQ_imagetoqueue(img, &back);
  // A byte comparison of the whole struct: a field missing from the image, or a byte of back left
  // unset, fails here even if no line above names it.
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(RecordFormat, RequestFileGoldenBytes) {
  BATCHREC b;
  std::memset(&b, 0, sizeof b);
  std::strcpy(b.userreqid, "REQ1");
  b.schedtime = tm(1998, 12, 31, 23, 59, 58);
  b.userid = 42;
  b.maxretries = 5;
  b.status = 'Q';
  // Two digits take the place up to the comma, so the expected text has 60 followed by a comma
  // with no closing quote between them, unlike the other fields of the line.
  b.jobtype = 60;
  b.board = 1;
  // Opens the second line in 10 columns; with the three characters of the separator and 63 columns
  // for the job file that makes 76.
  b.reqvalue = 77;
  std::strcpy(b.jobfile, "SEND\\J.BCH");
  std::strcpy(b.subject, "Hello");
  std::strcpy(b.faxnumber, "0123");
  b.reqletter = 'R';
  // from has 36 columns and to has 37, joined by a separator of three: 36 + 3 + 37 = 76. Names of
  // 32 characters must therefore come back uncut.
  std::strcpy(b.from, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");  // 32 characters
  std::strcpy(b.to, "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT");
  BYTE img[VQ_REQUESTSIZE];
  FQ_encodebatch(&b, img);
  std::string expect =
      L("REQ1      \",\"19981231235958\",\"42        \",\"5\",\"Q\",\"60,\"1" + std::string(20, ' ')) +
      L("77        \",\"" + pad("SEND\\J.BCH", 63)) + L(pad("Hello", 76)) +
      L(pad("0123", 56) + "\",\"" + pad("R", 17)) +
      L(pad(std::string(32, 'F'), 36) + "\",\"" + pad(std::string(32, 'T'), 37));
  ASSERT_EQ(expect.size(), 400u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 400), expect);
  BATCHREC back;
  FQ_decodebatch(img, &back);
  EXPECT_STREQ(back.from, b.from);
  EXPECT_STREQ(back.to, b.to);
  EXPECT_STREQ(back.userreqid, "REQ1");
  EXPECT_STREQ(back.jobfile, "SEND\\J.BCH");
  EXPECT_EQ(back.schedtime.year, 1998);
  EXPECT_EQ(back.schedtime.second, 58);
  EXPECT_EQ(back.userid, 42);
  EXPECT_EQ(back.maxretries, 5);
  EXPECT_EQ(back.status, 'Q');
  EXPECT_EQ(back.jobtype, 60);
  EXPECT_EQ(back.board, 1);
  EXPECT_EQ(back.reqvalue, 77);
  EXPECT_EQ(back.reqletter, 'R');
}

TEST(RecordFormat, FaxLogGoldenBytes) {
  RLOGREC r;
  std::memset(&r, 0, sizeof r);
  std::strcpy(r.id, "F1");
  r.status = 'R';
  r.time = tm(2026, 3, 7, 13, 5, 9);
  r.duration = 12345;  // overwrites the separator after it
  // Written with leading zeros to five digits, 00042, unlike the other numbers of the record,
  // which are padded with blanks on the right.
  r.result = 42;
  // The flags are not alike, so an encoder or decoder that mixes up positions 1 and 3 is noticed.
  r.flag[0] = 'R';
  r.flag[1] = 'X';
  r.flag[2] = 'R';
  r.flag[3] = 'D';
  r.line = 1;
  std::strcpy(r.remoteid, "REMOTE");
  r.recordnum = 9;
  r.pages = 3;
  // The folders are dropped: the record holds PAGES, and that is what decoding returns.
  std::strcpy(r.filename, "C:\\X\\MBOX001\\DRECV\\PAGES");
  std::strcpy(r.remark, "note");
  // The 100 letters go out as 50 on the fifth line and 50 on the sixth. Different first and last
  // letters show that neither end is lost and that the halves keep their order.
  std::memset(r.letters, 'R', 100);
  r.letters[0] = 'P';
  r.letters[99] = 'Y';
  r.mailbox = 7;
  BYTE img[VQ_QUEUERECSIZE];
  FQ_encoderlog(&r, img);
  std::string letters1 = "P" + std::string(49, 'R'), letters2 = std::string(49, 'R') + "Y";
  std::string expect =
      L("F1        \",\"R  \",\"00042" + std::string(13, ' ') + "\",\"20260307130509\",\"12345\"7" +
        std::string(12, ' ')) +
      L("3    \",\"" + pad("PAGES", 68)) +
      L("R\",\"X\",\"R\",\"D\",\"1 \",\"" + pad("REMOTE", 45) + "\",\"9      ") + L(pad("note", 76)) +
      L(pad(letters1, 76)) + L(pad(letters2, 76));
  ASSERT_EQ(expect.size(), 480u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 480), expect);
  RLOGREC back;
  FQ_decoderlog(img, &back);
  // The five digits replace two of the three separator characters, leaving 12345, one quote and
  // then the mailbox 7. The decoder must still take the whole duration and find the mailbox behind
  // that quote.
  EXPECT_EQ(back.duration, 12345);
  EXPECT_EQ(back.mailbox, 7);
  EXPECT_EQ(back.result, 42);
  EXPECT_STREQ(back.filename, "PAGES");
  EXPECT_EQ(back.flag[1], 'X');
  EXPECT_EQ(back.flag[3], 'D');
  EXPECT_EQ(back.recordnum, 9);
  EXPECT_EQ(back.pages, 3);
  EXPECT_EQ(std::string(back.letters), letters1 + letters2);
}

TEST(RecordFormat, VoiceAndDataLogGoldenBytes) {
  VLOGREC v;
  std::memset(&v, 0, sizeof v);
  std::strcpy(v.id, "V1");
  v.status = 'R';
  v.time = tm(2026, 1, 2, 3, 4, 5);
  v.duration = 61;
  v.result = 0;
  for (auto& f : v.flag) f = 'R';
  v.line = 2;
  std::strcpy(v.callertext, "CALLER");
  v.recordnum = 15;
  // Fills the 20 columns of the voice file name. The caller number follows after a single blank
  // without quotes, so the two can be told apart by column position alone: 20 + 1 + 20 + 35 blanks
  // = 76.
  std::strcpy(v.voicefile, "M0000042.VOX12345678");  // 20 characters
  std::strcpy(v.remark, "hi");
  v.mailbox = 7;
  std::strcpy(v.callernumber, "12345678901234567890");  // 20 characters
  BYTE img[VQ_LOGRECSIZE];
  VQ_encodevlog(&v, img);
  std::string expect =
      L("V1        \",\"R  \",\"00000" + std::string(13, ' ') + "\",\"20260102030405\",\"61   \",\"7" +
        std::string(10, ' ')) +
      L("M0000042.VOX12345678 12345678901234567890" + std::string(35, ' ')) +
      L("R\",\"R\",\"R\",\"R\",\"2 \",\"" + pad("CALLER", 45) + "\",\"15     ") + L(pad("hi", 76));
  ASSERT_EQ(expect.size(), 320u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 320), expect);
  VLOGREC back;
  VQ_decodevlog(img, &back);
  EXPECT_STREQ(back.voicefile, "M0000042.VOX12345678");
  EXPECT_STREQ(back.callernumber, "12345678901234567890");
  EXPECT_EQ(back.mailbox, 7);
  EXPECT_EQ(back.duration, 61);
  EXPECT_EQ(back.recordnum, 15);

  DLOGREC d;
  std::memset(&d, 0, sizeof d);
  std::strcpy(d.id, "D1");
  d.status = 'R';
  d.time = v.time;
  d.duration = 5;
  d.result = 7;
  for (auto& f : d.flag) f = 'R';
  d.line = 1;
  std::strcpy(d.remoteid, "BBS");
  d.recordnum = 2;
  std::strcpy(d.filename, "DATA.ZIP");
  std::strcpy(d.remark, "r");
  d.mailbox = 3;
  // Encodes into the buffer that still holds the voice record, so a byte the encoder fails to
  // write shows up as a leftover of that record.
  DQ_encoderlog(&d, img);
  // The same columns as the voice log except for the second line, which the file name has to
  // itself.
  expect = L("D1        \",\"R  \",\"00007" + std::string(13, ' ') + "\",\"20260102030405\",\"5    \",\"3" +
             std::string(10, ' ')) +
           L(pad("DATA.ZIP", 76)) +
           L("R\",\"R\",\"R\",\"R\",\"1 \",\"" + pad("BBS", 45) + "\",\"2      ") + L(pad("r", 76));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img), 320), expect);
  DLOGREC dback;
  DQ_decoderlog(img, &dback);
  EXPECT_STREQ(dback.filename, "DATA.ZIP");
  EXPECT_EQ(dback.mailbox, 3);
  EXPECT_EQ(dback.result, 7);
}

TEST(RecordFormat, TimeTextAndCombinedNumber) {
  // Fourteen digits and the terminator. Single digits get a leading zero, as in 02 for February,
  // so the positions stay fixed.
  char text[15];
  TMSTRUCT t = tm(2001, 2, 3, 4, 5, 6);
  FQ_converttimetos(0, &t, text);
  EXPECT_STREQ(text, "20010203040506");
  TMSTRUCT back{};
  FQ_convertstotime(0, "19991231235959", &back);
  EXPECT_EQ(back.year, 1999);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.minute, 59);
  EXPECT_EQ(back.second, 59);
}

TEST(RecordFormat, DamagedFramesAreRecognised) {
  QUEUEREC r = sample_queue();
  BYTE img[VQ_QUEUERECSIZE];
  FQ_encodequeue(&r, img);
  struct Case { int col; BYTE value; };
  // Each case breaks one byte of the frame: 0 is the first opening quote, 77 the closing quote and
  // 79 the LF of the first line, 397 = 4 * 80 + 77 the closing quote of the fifth line, and 479
  // the LF that ends the record.
  for (Case c : {Case{0, ' '}, Case{77, ' '}, Case{79, 'x'}, Case{397, ' '}, Case{479, ' '}}) {
    // A fresh copy for each case, so that one damaged byte alone has to be enough for the refusal.
    BYTE bad[VQ_QUEUERECSIZE];
    std::memcpy(bad, img, sizeof bad);
    bad[c.col] = c.value;
    EXPECT_EQ(FQ_recordframeok(bad, 480), 0) << c.col;
  }
}

}  // namespace
