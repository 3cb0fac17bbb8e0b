// The fax printer: the stream the writer makes of a page, the port file
// written by kovfaxdrv and by the CUPS backend (whole, and not over a job
// still waiting), what gives no page, and the PPD as CUPS's checker reads it.
#include "faxstream.h"
#include "kovtestfix.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kovfaxdrv;

namespace {

std::string head(char paper) {
  return std::string("\x1B\x40\x0D\x1B\x74\x01\x1B\x36\x1B\x52\x00\x1B\x78\x01\x1B\x50\x1B\x32\x1B\x43", 20) + paper;
}

int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string bin(const char* name) { return std::string(std::getenv("KOV_BIN_DIR")) + "/" + name; }

// The print service as the backend meets it: takes the port file once it is
// there (copied to taken) and, with no note beside it, has handed it over.
class ServiceStandIn {
 public:
  ServiceStandIn(const std::string& port, const std::string& taken)
      : thread_([=, this] {
          kovtest::wait_until([&] { return done_.load() || std::filesystem::exists(port); }, 30000, 5);
          std::error_code ec;
          std::filesystem::copy_file(port, taken, ec);
          std::filesystem::remove(port, ec);
        }) {}
  ~ServiceStandIn() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The backend in the background, its standard error in a file.
pid_t start_backend(const std::string& port, const std::string& input, const std::string& err,
                    const char* job = "1", const char* options = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    setenv("DEVICE_URI", ("kovfax:" + port).c_str(), 1);
    const std::string be = bin("kovfax");
    execl(be.c_str(), be.c_str(), job, "user", "title", "1", options, input.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit status of a process once it has ended, -1 while it runs after ms.
int ended(pid_t pid, int ms) {
  int status = -1;
  if (!kovtest::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms, 5)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

TEST(FaxStream, WhiteRunsDataLinesAndCuts) {
  PageImage img;
  img.width = 1728;
  img.height = 520;
  img.bytes_per_line = 216;
  img.bits.assign(216u * 520, 0);
  img.bits[2 * 216 + 0] = 0x80;                 // row 2: one byte
  img.bits[3 * 216 + 215] = 0xFF;               // row 3: past the line's end only
  std::fill_n(img.bits.begin() + 515 * 216, 216, 0x0F);  // row 515: a full row, cut
  std::string out;
  StreamWriter w(&out);
  w.begin(Paper::Legal);
  w.page(img);
  img.fine = true;
  std::fill(img.bits.begin(), img.bits.end(), 0);
  w.page(img);  // an empty fine page
  w.end();
  std::string want = head('T') + "\x1BP\r" + std::string("\x1BL\x00\x00", 4);
  want += std::string("\x1BJ\x01", 3) + std::string("\x1BL\x01\x00\x80", 5);
  // Rows 3 (nothing before the cut) to 514 are white: 512 lines, 255 + 1 pairs.
  want += std::string("\x1BJ\xFF\x1BJ\x01", 6) + std::string("\x1BL\xD1\x00", 4) + std::string(209, '\x0F');
  want += "\x0C";
  want += "\x1BP\r" + std::string("\x1BZ\x00\x00", 4) + "\x0C" + "\x1B!\r";
  EXPECT_EQ(out, want);
  // An odd white run ends with a line of one white byte.
  img.fine = false;
  img.bits[3 * 216] = 0x01;
  out.clear();
  StreamWriter a4(&out);
  a4.begin(Paper::A4);
  a4.page(img);
  EXPECT_NE(out.find(std::string("\x1BL\x01\x00\x01", 5) + "\x0C"), std::string::npos);
  EXPECT_EQ(out.substr(0, 21), head('F'));
  EXPECT_EQ(paper_of(1700, 1400, false), Paper::Legal);
  EXPECT_EQ(paper_of(1654, 2338, true), Paper::A4);
  EXPECT_EQ(paper_of(1700, 1100, false), Paper::Letter);
  EXPECT_EQ(paper_of_points(595, 842), Paper::A4);
  EXPECT_EQ(paper_of_points(612, 1008), Paper::Legal);
}

TEST(FaxStream, PortFilesWholeAndNotOverAWaitingJob) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  const std::string drv = bin("kovfaxdrv") + " --port FAX " + root.host("page.pbm");
  ASSERT_EQ(run(drv + " 2>/dev/null"), 0);
  std::string port = root.read("c/WINDOWS/SYSTEM/FAX");
  EXPECT_EQ(port.substr(0, 21), head('B'));
  EXPECT_EQ(run(drv + " 2>/dev/null"), 3);  // the first job is still there
  EXPECT_EQ(root.read("c/WINDOWS/SYSTEM/FAX"), port);
  EXPECT_EQ(run(bin("kovfaxdrv") + " --port ../FAX " + root.host("page.pbm") + " 2>/dev/null"), 2);
  EXPECT_NE(run(bin("kovfaxdrv") + " " + root.host("c/WINDOWS/SYSTEM/x") + " >/dev/null 2>&1"), 0);

  // The backend: a job into the port file, a retry while it waits; the
  // first job ends once the service took its port file.
  const std::string be = "DEVICE_URI=kovfax:" + root.host("c/WINDOWS/SYSTEM/FAX2") + " " + bin("kovfax") +
                         " 2 user title 1 '' " + root.host("page.pbm") + " 2>/dev/null";
  const pid_t first = start_backend(root.host("c/WINDOWS/SYSTEM/FAX2"), root.host("page.pbm"), root.host("err"));
  ASSERT_TRUE(kovtest::wait_until([&] { return root.exists("c/WINDOWS/SYSTEM/FAX2"); }, 30000, 5));
  EXPECT_EQ(root.read("c/WINDOWS/SYSTEM/FAX2"), root.read("page.pbm"));
  EXPECT_EQ(run(be), 6);
  EXPECT_EQ(ended(first, 0), -1);
  ASSERT_TRUE(std::filesystem::remove(root.host("c/WINDOWS/SYSTEM/FAX2")));
  EXPECT_EQ(ended(first, 30000), 0);
  EXPECT_EQ(run("DEVICE_URI=kovfax:relative " + bin("kovfax") + " 1 u t 1 '' 2>/dev/null </dev/null"), 1);
  EXPECT_EQ(run(bin("kovfax") + " | grep -q '^direct kovfax '"), 0);
}

// The filter and the backend as an administrator installs them: copied into
// a folder of their own (CUPS's), they load nothing of the build and run with
// neither the library path nor the build's folder set.
TEST(FaxStream, FilterAndBackendRunFromAFolderOfTheirOwn) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  const std::string folder = root.host("cups");
  ASSERT_EQ(run("mkdir -p " + folder + " && cp " + bin("kovfaxdrv") + " " + bin("kovfax") + " " + folder), 0);
  const std::string alone = "env -u LD_LIBRARY_PATH -u KOV_BIN_DIR ";
  for (const char* name : {"kovfaxdrv", "kovfax"}) {
    const std::string copy = folder + "/" + name;
    EXPECT_EQ(run("ldd " + copy + " | grep -q 'not found'"), 1) << name;
    EXPECT_EQ(run("ldd " + copy + " | grep -q '" + std::getenv("KOV_BIN_DIR") + "'"), 1) << name;
  }
  ASSERT_EQ(run(alone + folder + "/kovfaxdrv --port FAX " + root.host("page.pbm")), 0);
  EXPECT_EQ(root.read("c/WINDOWS/SYSTEM/FAX").substr(0, 21), head('B'));
  {
    ServiceStandIn service(root.host("c/WINDOWS/SYSTEM/FAX2"), root.host("taken"));
    ASSERT_EQ(run(alone + "DEVICE_URI=kovfax:" + root.host("c/WINDOWS/SYSTEM/FAX2") + " " + folder +
                  "/kovfax 1 user title 1 '' " + root.host("page.pbm")),
              0);
  }
  EXPECT_EQ(root.read("taken"), root.read("page.pbm"));
}

TEST(FaxStream, PpdPassesCupsChecks) {
  if (run("command -v cupstestppd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupstestppd not installed";
  EXPECT_EQ(run("cupstestppd -W none -I filters -I profiles " + bin("kovfax.ppd") + " >/dev/null 2>&1"), 0)
      << run("cupstestppd -I filters " + bin("kovfax.ppd"));
}

// As a CUPS filter, what is not raster (a document CUPS hands on
// unconverted) and raster of no page fail the job with the reason; a print
// stream made already goes on unchanged. The backend writes no port file of
// nothing, and a folder it cannot use is named with what is missing.
TEST(FaxStream, WhatGivesNoPageFailsWithTheReason) {
  kovtest::TempRoot root;
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  ASSERT_EQ(run(bin("kovfaxdrv") + " " + root.host("page.pbm") + " > " + root.host("stream.prn")), 0);
  root.write("garbage.bin", std::string("\x00\x01\xFEgarbage\x80\x81", 12));
  root.write("nopage.ras", "RaS2");
  root.write("empty", "");
  const std::string filter = "CONTENT_TYPE=application/octet-stream " + bin("kovfaxdrv") + " 1 user title 1 '' ";
  struct Case {
    const char* what;
    const char* file;
    int status;
    const char* said;  // in standard error
  } cases[] = {
      {"not raster", "garbage.bin", 1,
       "ERROR: kovfaxdrv: the document cannot be turned into fax pages: it came unconverted, as CUPS has no filter "
       "for its type (application/octet-stream)"},
      {"raster of no page", "nopage.ras", 1, "ERROR: kovfaxdrv: the document has no pages to fax"},
      // Below the words of the filter before, which failed.
      {"nothing", "empty", 1, "INFO: kovfaxdrv: nothing came to fax from the filters before it"},
      {"a print stream", "stream.prn", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(filter + "< " + root.host(c.file) + " > " + root.host("out") + " 2> " + root.host("err")), c.status);
    EXPECT_NE(root.read("err").find(c.said), std::string::npos) << root.read("err");
    if (c.status == 0) {
      EXPECT_EQ(root.read("out"), root.read(c.file));
    }
  }
  // Nothing to write: no port file.
  root.write("c/WINDOWS/SYSTEM/x", "");
  const std::string be = bin("kovfax") + " 1 user title 1 '' < /dev/null 2> " + root.host("err");
  EXPECT_EQ(run("DEVICE_URI=kovfax:" + root.host("c/WINDOWS/SYSTEM/FAX") + " " + be), 0);
  EXPECT_FALSE(std::filesystem::exists(root.host("c/WINDOWS/SYSTEM/FAX")));
  EXPECT_EQ(run("DEVICE_URI=kovfax:" + root.host("c/WINDOWS/NONE/FAX") + " " + be), 1);
  EXPECT_NE(root.read("err").find("ERROR: kovfax: no folder " + root.host("c/WINDOWS/NONE") + " (" +
                                  root.host("c/WINDOWS/NONE") + " does not exist)"),
            std::string::npos)
      << root.read("err");
}

// The backend's job ends only once the print service has handed the document
// to OMDESK: it waits, its status saying for what, first for the service to
// take the port file, then, in the service's words, for OMDESK.
TEST(FaxStream, TheJobWaitsUntilTheServiceHandedItOver) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  const std::string port = root.host("c/WINDOWS/SYSTEM/FAX"), note = "c/WINDOWS/SYSTEM/KOVPMON.WAIT";
  const pid_t be = start_backend(port, root.host("page.pbm"), root.host("err"));
  const std::string waits_for_service =
      "INFO: kovfax: the fax waits for the fax print service (Quorvane Comm. Fax Server) to take it from " + port + "\n";
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read("err") == waits_for_service; }, 30000, 5)) << root.read("err");
  EXPECT_EQ(root.read("c/WINDOWS/SYSTEM/FAX"), root.read("page.pbm"));
  // Taken, the document waits in the service for OMDESK.
  const std::string why = "the fax waits in the fax print service for OMDESK, which did not take it (OMDESK cannot be "
                          "started: there is no program C:\\ORMENTEL\\PROGRAM\\OMDESK.EXE); it goes to OMDESK as "
                          "soon as OMDESK runs";
  root.write(note, why + "\n");
  ASSERT_TRUE(std::filesystem::remove(port));
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read("err") == waits_for_service + "INFO: kovfax: " + why + "\n"; },
                                  30000, 5))
      << root.read("err");
  EXPECT_EQ(ended(be, 0), -1) << "the job ended while its document waits";
  // Handed over: the note goes, and the job ends.
  ASSERT_TRUE(std::filesystem::remove(root.host(note)));
  EXPECT_EQ(ended(be, 30000), 0) << root.read("err");
}

// A port file that cannot be written whole (the folder full, or the file
// size limit reached) leaves no part of it behind: the job fails with the
// reason, and its retries add nothing.
TEST(FaxStream, AWriteThatFailsLeavesNothingBehind) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("big.prn", std::string(200 * 1024, 'x'));
  const std::string be = "ulimit -f 64; trap '' XFSZ; DEVICE_URI=kovfax:" + root.host("c/WINDOWS/SYSTEM/FAX") +
                         " exec " + bin("kovfax") + " 1 user title 1 '' " + root.host("big.prn");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(run("sh -c \"" + be + "\" 2> " + root.host("err")), 1);
    EXPECT_NE(root.read("err").find("ERROR: kovfax: cannot write " + root.host("c/WINDOWS/SYSTEM/FAX") + " as user "),
              std::string::npos)
        << root.read("err");
  }
  std::string left;
  for (const auto& e : std::filesystem::directory_iterator(root.host("c/WINDOWS/SYSTEM")))
    if (e.path().filename() != "x") left += e.path().filename().string() + " ";
  EXPECT_EQ(left, "");
}

// CUPS runs a job again from its start when it stopped or reloaded while the
// job ran: a job whose document the service already has only waits again,
// and its document does not reach the service twice. Another job writes its
// own port file.
TEST(FaxStream, AJobRunAgainGivesItsDocumentOnce) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  const std::string port = root.host("c/WINDOWS/SYSTEM/FAX"), note = "c/WINDOWS/SYSTEM/KOVPMON.WAIT";
  const std::string why = "the fax waits in the fax print service for OMDESK, which did not take it";
  const char* options = "number-up=1 job-uuid=urn:uuid:4def9b71-216e-37c6-78cc-a9138a8b19cd time-at-creation=1";
  pid_t be = start_backend(port, root.host("page.pbm"), root.host("err"), "1", options);
  ASSERT_TRUE(kovtest::wait_until([&] { return root.exists("c/WINDOWS/SYSTEM/FAX"); }, 30000, 5)) << root.read("err");
  // Taken by the service, where it waits for OMDESK; the job is stopped.
  root.write(note, why + "\n");
  ASSERT_TRUE(std::filesystem::remove(port));
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read("err").find(why) != std::string::npos; }, 30000, 5))
      << root.read("err");
  kill(be, SIGTERM);
  EXPECT_NE(ended(be, 30000), -1);
  // Run again, the job waits for the same document.
  be = start_backend(port, root.host("page.pbm"), root.host("err"), "1", options);
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read("err").find(why) != std::string::npos; }, 30000, 5))
      << root.read("err");
  EXPECT_FALSE(root.exists("c/WINDOWS/SYSTEM/FAX")) << "the document went to the service again";
  ASSERT_TRUE(std::filesystem::remove(root.host(note)));
  EXPECT_EQ(ended(be, 30000), 0) << root.read("err");
  // The next job is a document of its own, and so is a job of the same
  // number that a CUPS begun anew gave another UUID (after a job stopped).
  root.write(note, why + "\n");
  be = start_backend(port, root.host("page.pbm"), root.host("err"), "2", "job-uuid=urn:uuid:2");
  ASSERT_TRUE(kovtest::wait_until([&] { return root.read("err").find("to take it from") != std::string::npos; }, 30000, 5))
      << root.read("err");
  kill(be, SIGTERM);
  EXPECT_NE(ended(be, 30000), -1);
  ASSERT_TRUE(std::filesystem::remove(port));
  ASSERT_TRUE(std::filesystem::remove(root.host(note)));
  {
    ServiceStandIn service(port, root.host("taken"));
    be = start_backend(port, root.host("page.pbm"), root.host("err"), "2", "job-uuid=urn:uuid:3");
    EXPECT_EQ(ended(be, 30000), 0) << root.read("err");
  }
  EXPECT_EQ(root.read("taken"), root.read("page.pbm"));
}

// Two queues on one port file: a job whose document was still coming when
// the other's port file came waits (retry) and leaves the other job's mark,
// which names whose port file is there, as it was.
TEST(FaxStream, AJobOfAnotherQueueLeavesThePortFilesMark) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  root.write("page.pbm", std::string("P4\n16 2\n\xFF\x00\x00\x01", 12));
  const std::string port = root.host("c/WINDOWS/SYSTEM/FAX"), mark = "c/WINDOWS/SYSTEM/.kovfax.job";
  const std::string fifo = root.host("job.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Job 2's document comes slowly: it found no port file and is writing.
  const pid_t slow = start_backend(port, fifo, root.host("err2"), "2", "job-uuid=urn:uuid:2");
  const int in = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // job 1's backend does not hold it
  ASSERT_GE(in, 0);
  const std::string part(4096, 'x');
  ASSERT_EQ(write(in, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read("c/WINDOWS/SYSTEM/.kovfax." + std::to_string(slow)).size() == part.size(); }, 30000, 5));
  // Job 1 gives its document meanwhile and waits for the service.
  const pid_t first = start_backend(port, root.host("page.pbm"), root.host("err1"), "1", "job-uuid=urn:uuid:1");
  ASSERT_TRUE(kovtest::wait_until([&] { return root.exists("c/WINDOWS/SYSTEM/FAX"); }, 30000, 5));
  const std::string first_mark = root.read(mark);
  EXPECT_NE(first_mark.find("\n1\n"), std::string::npos) << first_mark;
  close(in);
  EXPECT_EQ(ended(slow, 30000), 6) << root.read("err2");
  EXPECT_EQ(root.read(mark), first_mark) << "job 2 took the mark of job 1's port file";
  // Job 1's document taken and handed over: job 1 ends.
  ASSERT_TRUE(std::filesystem::remove(port));
  EXPECT_EQ(ended(first, 30000), 0) << root.read("err1");
  EXPECT_FALSE(root.exists(mark));
}

// A job cancelled while its document still comes (CUPS ends the backend with
// SIGTERM) leaves no part of its port file behind either.
TEST(FaxStream, AJobCancelledWhileItIsWrittenLeavesNothingBehind) {
  kovtest::TempRoot root;
  root.write("c/WINDOWS/SYSTEM/x", "");
  const std::string fifo = root.host("job.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t be = start_backend(root.host("c/WINDOWS/SYSTEM/FAX"), fifo, root.host("err"));
  const int in = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(in, 0);
  const std::string part(4096, 'x');
  ASSERT_EQ(write(in, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  const std::string tmp = "c/WINDOWS/SYSTEM/.kovfax." + std::to_string(be);
  EXPECT_TRUE(kovtest::wait_until([&] { return root.read(tmp).size() == part.size(); }, 30000, 5));
  kill(be, SIGTERM);
  EXPECT_NE(ended(be, 30000), -1);
  close(in);
  std::string left;
  for (const auto& e : std::filesystem::directory_iterator(root.host("c/WINDOWS/SYSTEM")))
    if (e.path().filename() != "x") left += e.path().filename().string() + " ";
  EXPECT_EQ(left, "");
}
