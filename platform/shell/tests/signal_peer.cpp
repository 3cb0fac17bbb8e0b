// A program for the tests of what a started program inherits: it writes its
// pid to <first argument>.pid and sleeps (at most a minute), so the test can
// send it a signal. It does not touch its signal mask or dispositions.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string pid = std::string(argv[1]) + ".pid";
  std::ofstream(pid + ".tmp") << getpid() << "\n";
  std::rename((pid + ".tmp").c_str(), pid.c_str());
  std::this_thread::sleep_for(std::chrono::minutes(1));
  return 0;
}
