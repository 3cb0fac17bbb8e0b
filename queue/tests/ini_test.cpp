// Program INI access by key number and the fax parameter block of a line.
#include "vq_fixture.h"

#include <string>

namespace {

using vqtest::Install;

// Several values lie outside their limits on purpose, such as MAXRATE=9 and MAXFAXSENDRATE=-2, and
// INITSTRING in the first section has blanks around it. The tests below check what they are turned
// into.
const char* kIni =
    "[KOVFAX1]\r\nTRACESAVE=0\r\nSENDRECVOPTION=3\r\nTOUCHTONE=1\r\nDIALRETRY=2\r\nDIALRETRYDELAY=5\r\n"
    "SPEAKER=1\r\nANSWERRING=2\r\nTOLLSAVER=0\r\nICON=1\r\nVOLUME=2\r\nINITSTRING=  ATZ  \r\n"
    "COMPORT=7\r\nRECVDATAFAX=0\r\nFOREGROUND=5\r\nMAXRATE=9\r\nMAXFAXSENDRATE=-2\r\n"
    "MAXFAXRECVRATE=4\r\nNAMEONLY=abc\r\n"
    "[KOVFAX2]\r\nTRACESAVE=1\r\nSENDRECVOPTION=3\r\nTOUCHTONE=1\r\nDIALRETRY=2\r\nDIALRETRYDELAY=5\r\n"
    "SPEAKER=1\r\nANSWERRING=2\r\nTOLLSAVER=0\r\nICON=1\r\nVOLUME=2\r\nINITSTRING=ATZ\r\n"
    "COMPORT=2\r\nRECVDATAFAX=5\r\nFOREGROUND=0\r\nMAXRATE=0\r\nMAXFAXSENDRATE=3\r\n"
    "MAXFAXRECVRATE=1\r\n"
    "[HARDWARE]\r\nAUTODETECTDATAFAX=0\r\n"
    "[GENERAL]\r\nUSERNAME=A very long user name that goes past forty characters\r\nFAXNUMBER=+49 30 1234\r\n"
    "[VOICE]\r\nSCRIPT=main\r\nSCRIPT2=second\r\n";

TEST(ProgramIni, SectionRuleAndMarkers) {
  Install in(kIni);
  char value[UL_INIVALUESIZE];
  // The file has numbered fax sections only, yet the bare name in lower case finds a value: the
  // number is supplied and case is ignored.
  EXPECT_EQ(FQ_getiniparm(in.ctx, "kovfax", 4106, value), 0);
  EXPECT_STREQ(value, "2");
  EXPECT_EQ(FQ_getiniparm(in.ctx, "KOVFAX", 4115, value), VQERR_MISSINGPARM);  // AUTOPRINT
  SHORT n = -1;
  EXPECT_EQ(FQ_getparmint(in.ctx, 2, 4106, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(FQ_saveiniparm(in.ctx, "KOVFAX", 4118, "hello"), 0);
  // n still holds 2 from the read above, so the 0 expected next must have been stored by this
  // call.
  EXPECT_EQ(FQ_getparmint(in.ctx, 1, 4118, &n), 0);  // text without digits reads 0
  EXPECT_EQ(n, 0);
  // The index is appended to the key name, so 2 reads SCRIPT2. An index with no entry, like 3
  // below, gives success and an empty text rather than an error.
  EXPECT_EQ(FQ_lowgetparmstringwhich(in.ctx, "VOICE", 4370, 2, value), 0);
  EXPECT_STREQ(value, "second");
  EXPECT_EQ(FQ_lowgetparmstringwhich(in.ctx, "VOICE", 4370, 3, value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(VQ_getparmstring(in.ctx, 0, 4370, value), 0);
  EXPECT_STREQ(value, "main");
  EXPECT_EQ(VQ_getparmstring(in.ctx, 0, 4373, value), VQERR_VPARMMISSING);
  EXPECT_EQ(VQ_writeparmstringwhich(in.ctx, 0, 4370, 3, "third"), 0);
  EXPECT_EQ(VQ_getparmstringwhich(in.ctx, 0, 4370, 3, value), 0);
  EXPECT_STREQ(value, "third");
  EXPECT_EQ(FQ_lowwriteparmstring(in.ctx, 1, "VOICE", 0, ""), 0);  // key 0: the section goes
  // Index 3 held third a moment ago; the empty text shows that the section was removed.
  EXPECT_EQ(VQ_getparmstringwhich(in.ctx, 0, 4370, 3, value), 0);
  EXPECT_STREQ(value, "");
  char name[21];
  VQ_getscriptname(in.ctx, name, 12);
  EXPECT_STREQ(name, "Script12");
}

TEST(ProgramIni, FaxParametersWithLimits) {
  Install in(kIni);
  FAXPARM p;
  // Values are pulled to the nearest limit: 9 becomes 6 for maxrate, 7 becomes 4 for comport, -2
  // becomes 0 for maxfaxsendrate and 5 becomes 1 for foreground.
  ASSERT_EQ(FQ_getparm(in.ctx, &p, 1), 0);
  EXPECT_EQ(p.maxrate, 6);
  EXPECT_EQ(p.comport, 4);
  EXPECT_EQ(p.maxfaxsendrate, 0);
  EXPECT_EQ(p.recvdatafax, 1);
  EXPECT_EQ(p.foreground, 1);
  EXPECT_EQ(p.maxfaxrecvrate, 4);
  EXPECT_STREQ(p.initstring, "ATZ");
  // The name in the file is longer; it is cut to 39 characters.
  EXPECT_EQ(std::string(p.username).size(), 39u);
  EXPECT_STREQ(p.faxnumber, "+49 30 1234");
  EXPECT_EQ(p.spare8, 4);
  EXPECT_STREQ(p.sparetext, "0");

  ASSERT_EQ(FQ_getparm(in.ctx, &p, 2), 0);
  EXPECT_EQ(p.tracesave, 1);
  // The lower limit: MAXRATE=0 in this section is raised to 1, and RECVDATAFAX=5 is lowered to 2.
  EXPECT_EQ(p.maxrate, 1);
  EXPECT_EQ(p.recvdatafax, 2);
  EXPECT_EQ(p.maxfaxrecvrate, 4);  // always from [KOVFAX1]

  FAXPARM w;
  // Supplies a value for the fields not set below, since w itself is uninitialised and is saved as
  // a whole.
  ASSERT_EQ(FQ_def(in.ctx, &w), 0);
  w.dialretry = 12;
  w.comport = 3;
  std::strcpy(w.initstring, "AT&F");
  std::strcpy(w.username, "Me");
  std::strcpy(w.faxnumber, "123");
  w.maxfaxsendrate = 5;
  w.maxfaxrecvrate = 4;
  ASSERT_EQ(FQ_saveparm(in.ctx, &w, 3), 0);
  // Adds a second [HARDWARE] section with the opposite setting. The first one, with 0, has to win,
  // and recvdatafax below depends on that.
  in.write("DATA/OMDESK.INI", in.read("DATA/OMDESK.INI") + "[HARDWARE]\r\nAUTODETECTDATAFAX=1\r\n");
  FAXPARM back;
  ASSERT_EQ(FQ_getparm(in.ctx, &back, 3), 0);
  EXPECT_EQ(back.dialretry, 12);
  EXPECT_EQ(back.comport, 3);
  EXPECT_STREQ(back.initstring, "AT&F");
  EXPECT_STREQ(back.username, "Me");
  EXPECT_EQ(back.maxfaxsendrate, 5);
  EXPECT_EQ(back.recvdatafax, 1);  // saved as the default 0, read with AUTODETECT 0 as 1

  // A failed read must leave the file alone, so its full text is compared before and after.
  std::string before = in.read("DATA/OMDESK.INI");
  ASSERT_EQ(FQ_getparm(in.ctx, &p, 4), VQERR_MISSINGPARM);  // no [KOVFAX4]
  EXPECT_EQ(p.sendrecvoption, 3);  // defaults stay
  EXPECT_EQ(in.read("DATA/OMDESK.INI"), before);
}

TEST(ProgramIni, MissingFile) {
  Install in;
  // Written first and then removed, so the file is certain to be absent whatever the installation
  // created.
  in.root.write("c/ORMENTEL/DATA/OMDESK.INI", "");
  std::remove(in.root.host("c/ORMENTEL/DATA/OMDESK.INI").c_str());
  FAXPARM p;
  EXPECT_EQ(FQ_getparm(in.ctx, &p, 1), VQERR_NOPARMFILE);
}

}  // namespace
