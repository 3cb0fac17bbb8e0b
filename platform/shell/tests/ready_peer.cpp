// A program of this platform for WinExec's wait: it marks that it runs,
// takes a while, marks that it looks for its first message, looks, and
// stays until told to go (a file), at most ten seconds.
#include "win32.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  std::ofstream(dir + "/started") << "1";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::ofstream(dir + "/looking") << "1";
  MSG m;
  PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir + "/quit"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
