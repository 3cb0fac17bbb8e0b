// The fax desk's files read by programs we did not write: pd.dat and
// delfile.lis by a Python reader written from their tables, [FAX OPERATION]
// by crudini.
#include "pd_desk.h"
#include "pd_fixture.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Collects what the command prints until it ends. Output comes in pieces of up to 4095 characters
// that are simply joined, so long lines stay whole. Stderr and the exit status are not looked at:
// a command that fails shows up as text that doesn't match, and a popen that fails gives an empty
// string.
std::string run(const std::string& cmd) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf{};
  while (p && std::fgets(buf.data(), buf.size(), p.get())) out += buf.data();
  return out;
}

std::string reader() { return std::string(KOVSF_TESTS_DIR) + "/deskread.py"; }

class DeskInterop : public pdtest::Book {
 protected:
  void SetUp() override {
    ini = "[GENERAL]\r\nUSERNAME=Ann Example\r\nCOMPANYNAME=Ormentel\r\nFAXNUMBER=555 0100\r\n"
          "DIALPREFIX=9\r\nDIALSUFFIX=#\r\n[FAX OPERATION]\r\nCOVER SHEET TEMPLATE=2\r\n";
    Book::SetUp();
    // The state is reached by reference and outlives a test, so each test starts from a cleared
    // one.
    PD_state() = PDSTATE{};
  }
};

TEST_F(DeskInterop, PythonReadsPdDatAndCrudiniTheKeys) {
  ASSERT_EQ(PD_open(ctx), 0);
  PDSETTINGS& s = *PD_settings();
  s.cardon = 1;
  std::strcpy(s.accesscode, "*1800");
  std::strcpy(s.account, "4321");
  s.accessbefore = 1;
  PD_state().finemode = 0;
  ASSERT_EQ(PD_close(ctx), 0);
  // The dump mixes three origins: values set above, such as account=4321, values from the INI text
  // in SetUp, such as covertemplate=2, and values set by neither, such as headerlogo=HEADER.
  EXPECT_EQ(run("python3 '" + reader() + "' pd '" + host("DATA/pd.dat") + "'"),
            "cardon=1\naccesscode=*1800\naccount=4321\naccessbefore=1\naccountbefore=0\n"
            "username=Ann Example\ncompany=Ormentel\nfaxnumber=555 0100\nprefix=9\nsuffix=#\n"
            "headerlogo=HEADER\nfooterlogo=FOOTER\nclearfolder=1\nfinemode=0\nsendcover=1\n"
            "deleteafter=0\ncovertemplate=2\n");
  const std::string ini = "'" + host("DATA/OMDESK.INI") + "'";
  EXPECT_EQ(run("crudini --get " + ini + " 'FAX OPERATION' 'USE FINE MODE'"), "0\n");
  EXPECT_EQ(run("crudini --get " + ini + " 'FAX OPERATION' 'COVER SHEET TEMPLATE'"), "2\n");
  EXPECT_EQ(run("crudini --get " + ini + " 'FAX OPERATION' 'COVER SHEET HEADER'"), "HEADER\n");
  // The reader is no rubber stamp.
  write("DATA/pd.dat", read("DATA/pd.dat") + "x");
  // One byte added gives 683, so an intact pd.dat has 682 bytes.
  EXPECT_EQ(run("python3 '" + reader() + "' pd '" + host("DATA/pd.dat") + "'"), "pd.dat: size 683\n");
}

TEST_F(DeskInterop, PythonReadsDelfileLis) {
  ASSERT_EQ(PD_delfileadd(ctx, "C:\\ORMENTEL\\TEMP\\P0000001.001", 3), 0);
  ASSERT_EQ(PD_delfileadd(ctx, "C:\\ORMENTEL\\TEMP\\P0000002.001", 1), 0);
  ASSERT_EQ(PD_delfileremove(ctx, "C:\\ORMENTEL\\TEMP\\P0000002.001", 0), 0);
  // Removing the second file blanks its record but keeps its place in the list.
  EXPECT_EQ(run("python3 '" + reader() + "' del '" + host("DATA/delfile.lis") + "'"),
            "3|n|C:\\ORMENTEL\\TEMP\\P0000001.001\n0|-|\n");
}

}  // namespace
