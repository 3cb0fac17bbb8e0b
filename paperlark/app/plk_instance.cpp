// The single running copy.
#include "plk_instance.h"

#include <cctype>
#include <unistd.h>

TPreviousInstance::TPreviousInstance(const std::string& file_name) {
  std::string upper = file_name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  base_ = upper.find(".EXE") != std::string::npos && file_name.size() >= 4 ? file_name.substr(0, file_name.size() - 4)
                                                                           : file_name;
  mutex_ = CreateMutexA(nullptr, TRUE, file_name.c_str());
  if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    another_ = true;
    CloseHandle(mutex_);
    mutex_ = 0;
  }
}

TPreviousInstance::~TPreviousInstance() {
  if (mutex_) CloseHandle(mutex_);
}

std::string ProgramFileName() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(path.find_last_of('/') + 1);
}

bool JustOne(const TPreviousInstance& previous) {
  if (!previous.AnotherRunning()) return false;
  // The first window of that caption may be this copy's own application
  // window: it is renamed so the next search finds the other copy's.
  const char* base = previous.BaseName().c_str();
  if (HWND own = FindWindowA(nullptr, base)) SetWindowTextA(own, "something else");
  if (HWND other = FindWindowA(nullptr, base)) {
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    else BringWindowToTop(other);
  }
  return true;
}
