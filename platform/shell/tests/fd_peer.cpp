// A program of this platform for the tests of what a started program
// inherits. It writes what its standard input, output and error are to
// <first argument>.std (a line each: the file's link in /proc, or "closed"),
// the descriptors it holds to <first argument>.fds, one number a line, then:
//   spawn   starts itself again with "linger" (as a command starts a service
//           that stays), waits for that one's list and ends without ever
//           looking for a message;
//   linger  writes its pid to <first argument>.pid and stays, at most a
//           minute, holding what it inherited;
//   (none)  looks for a message, as a program of this platform does, and
//           ends.
#include "win32.h"

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void write_atomically(const std::string& path, const std::string& text) {
  std::ofstream(path + ".tmp") << text;
  std::rename((path + ".tmp").c_str(), path.c_str());
}

std::string held_descriptors() {
  std::string out;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return "none\n";
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(d)) continue;
    out += std::string(e->d_name) + "\n";
  }
  closedir(d);
  return out;
}

// Read before anything is opened: with 0-2 closed the first file opened
// would take one of their numbers.
std::string standard_descriptors() {
  std::string out;
  for (const char* fd : {"/proc/self/fd/0", "/proc/self/fd/1", "/proc/self/fd/2"}) {
    char link[4096];
    const ssize_t n = readlink(fd, link, sizeof link - 1);
    out += (n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string("closed")) + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string standard = standard_descriptors();
  if (argc < 2) return 2;
  const std::string base = argv[1];
  const std::string mode = argc > 2 ? argv[2] : "";
  write_atomically(base + ".std", standard);
  write_atomically(base + ".fds", held_descriptors());
  if (mode == "spawn") {
    const std::string grand = base + ".grand";
    if (fork() == 0) {
      char self[] = "/proc/self/exe";
      std::string arg = grand;
      char linger[] = "linger";
      char* args[] = {self, arg.data(), linger, nullptr};
      execv(self, args);
      _exit(127);
    }
    for (int i = 0; i < 1000 && !std::filesystem::exists(grand + ".pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else if (mode == "linger") {
    write_atomically(base + ".pid", std::to_string(getpid()) + "\n");
    std::this_thread::sleep_for(std::chrono::minutes(1));
  } else {
    MSG m;
    PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
  }
  return 0;
}
