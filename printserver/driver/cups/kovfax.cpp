// kovfax: the CUPS backend of the fax printer. DEVICE_URI is "kovfax:" and
// the host path of the port file (the FAX file of the installation's
// Windows system folder). The job is written beside it under a temporary
// name and renamed into place, so the fax print service never sees half a
// job; while the previous job's port file is still there, CUPS is asked to
// retry the job later. The job ends once the fax print service has handed
// the document to OMDESK: until then the backend waits, and the job's
// status says what it waits for (the service to take the port file, or
// OMDESK to take the document, in the service's own words of the note
// KOVPMON.WAIT beside the port file), said again every few seconds so that
// no filter's last word stands in for it. A job cancelled while it waits
// leaves a request beside the port file (KOVCANCEL.<job>) that the service
// carries out: the port file or the spooled document is withdrawn unless
// OMDESK has it already. Run by a system CUPS as root (mode 0700), it writes
// as the owner of the port file's folder. Plain POSIX and libcups, so CUPS
// can run it without the suite's libraries.
#include <algorithm>
#include <cups/cups.h>
#include <cerrno>
#include <cstdio>  // renameat2 (_GNU_SOURCE)
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <csignal>
#include <pwd.h>
#include <ctime>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The CUPS backend exit codes used here.
constexpr int kOk = 0, kFailed = 1, kRetry = 6;

// The print service's note beside the port files: there while a document it
// took has not reached OMDESK, holding why in words.
constexpr const char* kWaitNote = "KOVPMON.WAIT";

// The print service's request to withdraw a cancelled job's document:
// KOVCANCEL.<job id> beside the port file, holding the job's key.
constexpr const char* kCancelPrefix = "KOVCANCEL.";

// The wait note is said again this often, so that it stays the job's status
// (a filter's last message, after a restart of CUPS, would stand otherwise).
constexpr int kRestateSeconds = 5;

// The temporary file being written, removed by a cancel (SIGTERM from CUPS)
// that comes meanwhile; the signal then ends the backend as it would have.
char g_writing[4096];
// Set by SIGTERM once the document is given: the wait then finds out whether
// the job was cancelled or CUPS is only stopping.
volatile sig_atomic_t g_terminated = 0;

void drop_part_and_end(int sig) {
  if (g_writing[0]) unlink(g_writing);
  signal(sig, SIG_DFL);
  raise(sig);
}

bool copy_all(int in, int out, size_t* copied) {
  char buf[65536];
  *copied = 0;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    *copied += static_cast<size_t>(n);
  }
}

std::string user_name(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

// Why the port file's folder cannot be used: the first folder on its way
// that this user may not pass, or the part that is missing.
void say_why_unreached(const std::string& dir) {
  struct stat st;
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    if (stat(part.c_str(), &st) != 0) {
      const int e = errno;
      const std::string parent = part.substr(0, std::max<size_t>(part.find_last_of('/'), 1));
      struct stat up;
      if (e == EACCES && stat(parent.c_str(), &up) == 0) {
        std::fprintf(stderr,
                     "ERROR: kovfax: the folder %s cannot be reached by user %s, which CUPS runs this backend as: "
                     "%s (owner %s, mode %04o) does not let that user pass; install the backend with mode 0700 "
                     "(CUPS then runs it as root and it writes as the folder's owner), or let the user pass "
                     "(chmod o+x %s)\n",
                     dir.c_str(), user_name(geteuid()).c_str(), parent.c_str(), user_name(up.st_uid).c_str(),
                     static_cast<unsigned>(up.st_mode & 07777), parent.c_str());
      } else if (e == ENOENT) {
        std::fprintf(stderr, "ERROR: kovfax: no folder %s (%s does not exist)\n", dir.c_str(), part.c_str());
      } else {
        std::fprintf(stderr, "ERROR: kovfax: the folder %s cannot be reached: %s: %s\n", dir.c_str(), part.c_str(),
                     std::strerror(e));
      }
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "ERROR: kovfax: no folder %s (%s is not a folder)\n", dir.c_str(), part.c_str());
      return;
    }
    if (end == std::string::npos) break;
  }
  std::fprintf(stderr, "ERROR: kovfax: no folder %s\n", dir.c_str());
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string first_line(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[1024];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n > 0) text.assign(buf, static_cast<size_t>(n));
  text = text.substr(0, text.find_first_of("\r\n"));
  return text;
}

// The job whose document was last given to the print service, beside the
// port file until the job ends: CUPS runs a job again from its start when it
// stopped or reloaded while the job ran (this backend waits long), and that
// job then waits for its document rather than giving it twice.
std::string job_mark(const std::string& dir) { return dir + "/.kovfax.job"; }

// The job: its printer, number, user and title, and the job's UUID among
// its options (CUPS gives one to every job, kept when the job runs again).
std::string job_key(char** argv) {
  const char* printer = std::getenv("PRINTER");
  const std::string options = std::string(" ") + argv[5];
  std::string uuid;
  if (const size_t at = options.find(" job-uuid="); at != std::string::npos)
    uuid = options.substr(at + 10, options.find(' ', at + 1) - at - 10);
  return std::string(printer ? printer : "") + "\n" + argv[1] + "\n" + argv[2] + "\n" + argv[3] + "\n" + uuid + "\n";
}

bool given_before(const std::string& mark, const std::string& key) {
  const int fd = open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::string text(key.size() + 1, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  return n == static_cast<ssize_t>(key.size()) && text.compare(0, key.size(), key) == 0;
}

void note_given(const std::string& mark, const std::string& key) {
  const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return;
  const ssize_t n = write(fd, key.data(), key.size());
  (void)n;
  close(fd);
}

// Whether CUPS cancelled the job (or ended it for good), asked of the CUPS
// that runs it. A CUPS that stops, reloads or holds the job ends its backend
// too, and runs the job again later (the document stays with the service,
// and the job run again waits for it); a CUPS that cannot be asked is
// taken for one that stops.
bool job_cancelled(const char* job_id) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (!http) return false;
  httpSetTimeout(http, 5.0, nullptr, nullptr);
  ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = std::string("ipp://localhost/jobs/") + job_id;
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
  ipp_t* resp = cupsDoRequest(http, req, "/");
  ipp_attribute_t* state = resp ? ippFindAttribute(resp, "job-state", IPP_TAG_ENUM) : nullptr;
  const int value = state ? ippGetInteger(state, 0) : 0;
  ippDelete(resp);
  httpClose(http);
  return value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED;
}

// Asks the print service to withdraw the cancelled job's document: the port
// file while the service has not taken it, the spooled document while it
// waits for OMDESK. The request is written whole; the service carries it
// out (it alone knows whether a hand-over is under way), also when it runs
// only later.
bool request_withdrawal(const std::string& dir, const std::string& key, const char* job_id) {
  // Written under a name of its own (a file another user put in the way is
  // neither followed nor waited on), then renamed in whole.
  const std::string path = dir + "/" + kCancelPrefix + job_id;
  std::string tmp = dir + "/.kovfax.cancel.XXXXXX";
  const int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0 && write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

double seconds_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Waits until the print service has taken the port file and handed the
// document to OMDESK, saying (as the job's status) what it waits for
// whenever that changes, and again every few seconds. A cancel meanwhile
// asks the service to withdraw the document; any SIGTERM ends the backend.
void wait_for_hand_over(const std::string& port, const std::string& dir, const std::string& key,
                        const char* job_id) {
  const std::string note = dir + "/" + kWaitNote;
  std::string said;
  double said_at = 0;
  for (;;) {
    if (g_terminated) {
      if (job_cancelled(job_id)) {
        if (request_withdrawal(dir, key, job_id))
          std::fprintf(stderr, "INFO: kovfax: cancelled; the fax print service withdraws the fax unless OMDESK has it\n");
        else
          std::fprintf(stderr, "ERROR: kovfax: cancelled, but the request to withdraw the fax cannot be written in %s: %s\n",
                       dir.c_str(), std::strerror(errno));
      }
      signal(SIGTERM, SIG_DFL);
      raise(SIGTERM);
    }
    std::string now;
    if (exists(port))
      now = "the fax waits for the fax print service (Quorvane Comm. Fax Server) to take it from " + port;
    else if (exists(note))
      now = first_line(note);
    else
      return;
    if (now.empty()) now = "the fax waits in the fax print service for OMDESK";
    if (now != said || seconds_now() - said_at >= kRestateSeconds) {
      std::fprintf(stderr, "INFO: kovfax: %s\n", now.c_str());
      said = now;
      said_at = seconds_now();
    }
    usleep(500 * 1000);
  }
}

// A job CUPS runs again brings its document again: it is read to its end
// (and dropped) so the filters before this backend finish rather than wait
// in a full pipe for as long as the job waits.
void drain(int in) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

// Another job's port file waits for the service: CUPS runs this job later.
int retry_later() {
  std::fprintf(stderr, "INFO: the previous fax job is still waiting; retrying later\n");
  return kRetry;
}

// SIGTERM from CUPS: while the job is written, its part goes and the backend
// ends; once the document is given, the wait finds out why.
void on_terminate(int sig) {
  if (g_writing[0]) drop_part_and_end(sig);
  g_terminated = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::printf("direct kovfax \"Unknown\" \"KOV NT Fax Printer port\"\n");
    return kOk;
  }
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: kovfax job-id user title copies options [file]\n");
    return kFailed;
  }
  const char* uri = std::getenv("DEVICE_URI");
  std::string path = uri && std::strncmp(uri, "kovfax:", 7) == 0 ? uri + 7 : "";
  while (path.rfind("//", 0) == 0) path.erase(0, 1);
  const size_t slash = path.find_last_of('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size() ||
      path.find("/../") != std::string::npos) {
    std::fprintf(stderr, "ERROR: kovfax: the device URI names no port file\n");
    return kFailed;
  }
  const std::string dir = path.substr(0, slash);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    say_why_unreached(dir);
    return kFailed;
  }
  // As root, write as the owner of the installation's folder.
  if (geteuid() == 0 && st.st_uid != 0) {
    if (setgroups(0, nullptr) != 0 || setgid(st.st_gid) != 0 || setuid(st.st_uid) != 0) {
      std::fprintf(stderr, "ERROR: kovfax: cannot take the owner of %s\n", dir.c_str());
      return kFailed;
    }
  }
  int in = 0;
  if (argc == 7 && (in = open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
    std::fprintf(stderr, "ERROR: kovfax: cannot open %s\n", argv[6]);
    return kFailed;
  }
  const std::string mark = job_mark(dir), key = job_key(argv);
  signal(SIGTERM, on_terminate);
  if (given_before(mark, key)) {
    std::fprintf(stderr, "DEBUG: kovfax: this job's document was given to the fax print service before\n");
    drain(in);
    wait_for_hand_over(path, dir, key, argv[1]);
    unlink(mark.c_str());
    return kOk;
  }
  if (access(path.c_str(), F_OK) == 0) return retry_later();
  const std::string tmp = dir + "/.kovfax." + std::to_string(getpid());
  if (tmp.size() < sizeof g_writing) std::memcpy(g_writing, tmp.c_str(), tmp.size() + 1);
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  size_t copied = 0;
  bool ok = out >= 0 && copy_all(in, out, &copied) && fsync(out) == 0;
  if (out >= 0) ok = close(out) == 0 && ok;
  // Nothing came (the filter failed, and said why to CUPS): no port file,
  // and nothing said over the filter's words.
  if (ok && copied == 0) {
    unlink(tmp.c_str());
    std::fprintf(stderr, "DEBUG: kovfax: the job holds nothing; no port file written\n");
    return kOk;
  }
  // Renamed into place (the print service watches for files renamed in); a
  // port file that came meanwhile is not replaced. Where the file system
  // cannot rename without replacing, a second name is linked instead. The
  // job's mark is there first (the service tells by it whose port file it
  // takes), and a cancel during the rename is seen once the port file is
  // there or the part is gone.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before);
  // The folder is held meanwhile: a job of another queue on the same port
  // file, whose port file came while this job's document was written, keeps
  // its mark (this job waits, as for any port file there).
  const int held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (held >= 0 && flock(held, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (ok && exists(path)) {
    unlink(tmp.c_str());
    if (held >= 0) close(held);
    return retry_later();
  }
  if (ok) note_given(mark, key);
  if (ok && renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    int e = errno;
    if (e == EINVAL || e == ENOSYS) e = link(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
    unlink(tmp.c_str());
    if (e != 0) unlink(mark.c_str());
    if (e == EEXIST) return kRetry;
    errno = e;
    ok = e == 0;
  }
  const int e = errno;
  if (held >= 0) close(held);
  g_writing[0] = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (!ok) {
    // Nothing half written stays behind (a full folder, each retry).
    unlink(tmp.c_str());
    std::fprintf(stderr, "ERROR: kovfax: cannot write %s as user %s: %s\n", path.c_str(),
                 user_name(geteuid()).c_str(), std::strerror(e));
    return kFailed;
  }
  wait_for_hand_over(path, dir, key, argv[1]);
  unlink(mark.c_str());
  return kOk;
}
