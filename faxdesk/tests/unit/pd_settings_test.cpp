// The settings record DATA\pd.dat and the [FAX OPERATION] keys.
#include "pd_desk_fixture.h"

#include <cstring>

namespace {

using pdtest::Desk;

// Joins two stored bytes, low byte first. Without the unsigned char casts a byte of 0x80 or more
// would sign-extend and spoil the upper half; with them FF FF gives 0xFFFF, which comes back as
// -1. Nothing checks the range, so at + 1 must lie inside b.
SHORT i16(const std::string& b, size_t at) {
  return static_cast<SHORT>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Walks from the highest byte at + 3 down to at, so stored bytes 04 03 02 01 give 0x01020304. The
// shifting is done in a DWORD to keep the sign bit out of it until the final cast.
LONG i32(const std::string& b, size_t at) {
  DWORD v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return static_cast<LONG>(v);
}
// Cuts a fixed-size field at its first NUL. A field without one comes back at full size, since
// find then gives npos, and whatever stands behind the NUL goes unseen by the caller.
std::string text(const std::string& b, size_t at, size_t size) {
  std::string s = b.substr(at, size);
  return s.substr(0, s.find('\0'));
}

// A record with every field set, and its stored bytes field by field.
TEST(Settings, EveryFieldAtItsOffset) {
  PDSETTINGS s{};
  // Four different bytes, so a swapped byte order shows up in the check at offset 0.
  s.cardon = 0x01020304;
  std::strcpy(s.accesscode, "1800");
  std::strcpy(s.account, "12345678");
  s.accessbefore = 1;
  s.accountbefore = 0;
  std::strcpy(s.username, "User");
  std::strcpy(s.company, "Company");
  std::strcpy(s.faxnumber, "555 0100");
  std::strcpy(s.prefix, "9,");
  std::strcpy(s.suffix, "#");
  std::strcpy(s.headerlogo, "HEAD.LGO");
  std::strcpy(s.footerlogo, "FOOT.LGO");
  s.clearfolder = 1;
  s.finemode = 2;
  s.sendcover = 3;
  s.deleteafter = 4;
  // A negative value shows that the 16-bit field at 678 keeps its sign.
  s.covertemplate = -1;
  BYTE image[PDSETTINGS_SIZE];
  PD_encodesettings(&s, image);
  const std::string b(reinterpret_cast<char*>(image), sizeof image);
  EXPECT_EQ(i32(b, 0), 0x01020304);
  EXPECT_EQ(text(b, 4, 26), "1800");
  EXPECT_EQ(text(b, 30, 26), "12345678");
  EXPECT_EQ(i32(b, 56), 1);
  EXPECT_EQ(i32(b, 60), 0);
  EXPECT_EQ(text(b, 64, 80), "User");
  EXPECT_EQ(text(b, 144, 80), "Company");
  EXPECT_EQ(text(b, 224, 80), "555 0100");
  // The fax number ends at 224 + 80 = 304 and the prefix starts at 337; the 33 bytes between
  // belong to no field and must be stored as zeros.
  EXPECT_EQ(b.substr(304, 33), std::string(33, '\0'));
  EXPECT_EQ(text(b, 337, 31), "9,");
  EXPECT_EQ(text(b, 368, 31), "#");
  EXPECT_EQ(text(b, 399, 80), "HEAD.LGO");
  EXPECT_EQ(text(b, 479, 80), "FOOT.LGO");
  EXPECT_EQ(b.substr(559, 111), std::string(111, '\0'));
  EXPECT_EQ(i16(b, 670), 1);
  EXPECT_EQ(i16(b, 672), 2);
  EXPECT_EQ(i16(b, 674), 3);
  EXPECT_EQ(i16(b, 676), 4);
  EXPECT_EQ(i16(b, 678), -1);
  EXPECT_EQ(b.substr(680, 2), std::string(2, '\0'));
  // The decoder is checked by encoding its result again: back starts zeroed, so a nonzero field
  // that decoding lost would change the bytes. Comparing images avoids comparing struct padding.
  PDSETTINGS back{};
  PD_decodesettings(image, &back);
  BYTE again[PDSETTINGS_SIZE];
  PD_encodesettings(&back, again);
  EXPECT_EQ(std::memcmp(image, again, sizeof image), 0);
}

TEST_F(Desk, FirstStartWritesDefaultsAndTheEightKeys) {
  ASSERT_EQ(PD_open(ctx), 0);
  EXPECT_EQ(PD_state().firstuse, 1);
  const std::string b = read("DATA/pd.dat");
  // Must stop the test on a wrong size, because i16 below indexes the string unchecked up to byte
  // 677.
  ASSERT_EQ(b.size(), 682u);
  EXPECT_EQ(i16(b, 672), 1);  // fine mode
  EXPECT_EQ(i16(b, 674), 1);  // cover sheet
  EXPECT_EQ(i16(b, 670), 1);  // clear folder
  EXPECT_EQ(i16(b, 676), 0);  // delete after sending
  EXPECT_EQ(text(b, 399, 80), "HEADER");
  EXPECT_EQ(text(b, 479, 80), "FOOTER");
  EXPECT_EQ(mode_of("DATA/pd.dat"), 0600u);  // it holds the calling card
  const std::string ini = read("DATA/OMDESK.INI");
  for (const char* key : {"USE FINE MODE=1", "SEND COVER SHEET=1", "DELETE AFTER SENDING=0", "CLEAR FOLDER=1",
                          "COVER SHEET TEMPLATE=0", "COVER SHEET HEADER=HEADER", "COVER SHEET FOOTER=FOOTER",
                          "COVER SHEET FIRST=0"})
    EXPECT_NE(ini.find(key), std::string::npos) << key;
  // This key is not written by default, though PD_open honours it when it is present, as the next
  // test shows.
  EXPECT_EQ(ini.find("DELETE AFTER AUTOPRINT"), std::string::npos);
  EXPECT_STREQ(PD_settings()->username, "Test User");
  EXPECT_STREQ(PD_settings()->prefix, "9");
}

// Present keys keep their values; a missing key takes pd.dat's value (the
// record is not reset), and the missing keys are written.
TEST_F(Desk, PartialKeysKeepTheirValuesAndPdDatFillsTheRest) {
  // The three fields changed here differ from the defaults seen on a first start (1, 0 and
  // HEADER), so a record that was reset would be noticed.
  PDSETTINGS s{};
  PD_defdata(ctx, &s);
  s.sendcover = 0;
  s.covertemplate = 3;
  std::strcpy(s.headerlogo, "MINE.LGO");
  BYTE image[PDSETTINGS_SIZE];
  PD_encodesettings(&s, image);
  write("DATA/pd.dat", std::string(reinterpret_cast<char*>(image), sizeof image));
  write("DATA/OMDESK.INI", general + "[FAX OPERATION]\r\nUSE FINE MODE=0\r\nDELETE AFTER AUTOPRINT=1\r\n");
  ASSERT_EQ(PD_open(ctx), 0);
  EXPECT_EQ(PD_state().firstuse, 0);
  // The record holds the default fine mode, the INI file says 0: the key wins, in the settings and
  // in the working state alike.
  EXPECT_EQ(PD_settings()->finemode, 0);
  EXPECT_EQ(PD_state().finemode, 0);
  EXPECT_EQ(PD_settings()->sendcover, 0);
  EXPECT_EQ(PD_settings()->covertemplate, 3);
  EXPECT_STREQ(PD_settings()->headerlogo, "MINE.LGO");
  EXPECT_EQ(PD_state().deleteautoprint, 1);
  const std::string ini = read("DATA/OMDESK.INI");
  EXPECT_NE(ini.find("SEND COVER SHEET=0"), std::string::npos);
  EXPECT_NE(ini.find("COVER SHEET HEADER=MINE.LGO"), std::string::npos);
  EXPECT_NE(ini.find("USE FINE MODE=0"), std::string::npos);
}

TEST_F(Desk, AbsentMarkAndWrongSizedFileAndMissingGeneralKey) {
  write("DATA/pd.dat", std::string(100, 'x'));  // not a record
  // Covers several readings at once: blanks around the name are trimmed, the 40-digit prefix is
  // cut to the 30 characters its 31-byte field can hold, and the mark @#$% counts as no value, so
  // the default 1 is used and written back.
  write("DATA/OMDESK.INI",
        "[GENERAL]\r\nUSERNAME=  Someone  \r\nFAXNUMBER=1\r\nDIALPREFIX=1234567890123456789012345678901234567890\r\n"
        "DIALSUFFIX=\r\n[FAX OPERATION]\r\nSEND COVER SHEET=@#$%\r\n");
  ASSERT_EQ(PD_open(ctx), 0);  // COMPANYNAME is missing: it reads empty
  EXPECT_STREQ(PD_settings()->company, "");
  EXPECT_STREQ(PD_settings()->username, "Someone");
  EXPECT_EQ(std::strlen(PD_settings()->prefix), 30u);
  EXPECT_EQ(read("DATA/pd.dat").size(), 682u);  // defaults, rewritten whole
  EXPECT_EQ(PD_settings()->sendcover, 1);
  EXPECT_NE(read("DATA/OMDESK.INI").find("SEND COVER SHEET=1"), std::string::npos);
}

TEST_F(Desk, ParametersAndTheWorkingFlagsSurviveARestart) {
  const char* name = "Early";
  EXPECT_EQ(PD_adjustparm(ctx, 2, name), 0);  // before PD_open: dropped
  SHORT one = 1, w = 77;
  EXPECT_EQ(PD_adjustparm(ctx, 5, &one), 0);
  ASSERT_EQ(PD_open(ctx), 0);
  EXPECT_STREQ(PD_settings()->username, "Test User");
  // Asking for number 7 succeeds but leaves the caller's variable alone, which the preset 77
  // proves.
  EXPECT_EQ(PD_getparm(ctx, 7, &w), 0);
  EXPECT_EQ(w, 77);
  EXPECT_EQ(PD_getparm(ctx, 5, &w), 0);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(PD_adjustparm(ctx, 1, "0123456789012345678901234567890123"), 0);
  EXPECT_STREQ(PD_settings()->prefix, "012345678901234567890123456789");
  // Changes only the working flag, so PD_close has to save it. PD_open prefers a present key to
  // pd.dat and wrote USE FINE MODE=1 earlier, so the 0 must reach the INI file to survive.
  PD_state().finemode = 0;
  ASSERT_EQ(PD_close(ctx), 0);
  ASSERT_EQ(PD_open(ctx), 0);
  EXPECT_EQ(PD_settings()->finemode, 0);
  EXPECT_EQ(PD_state().finemode, 0);
}

}  // namespace
