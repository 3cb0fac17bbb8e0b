// One running copy: the program holds a mutex named after its file; a
// second copy finds the first one's application window (captioned with the
// program's base name), restores it or brings it to the top, and ends.
#pragma once

#include <string>

#include "win32.h"

class TPreviousInstance {
 public:
  // Creates the mutex named `file_name` (the program's file name without
  // folder); the base name drops a trailing ".EXE".
  explicit TPreviousInstance(const std::string& file_name);
  ~TPreviousInstance();
  const std::string& BaseName() const { return base_; }
  bool AnotherRunning() const { return another_; }

 private:
  std::string base_;
  HANDLE mutex_ = 0;
  bool another_ = false;
};

// The running program's file name without folder.
std::string ProgramFileName();

// When another copy runs: brings its window forward and returns true (the
// caller ends at once with exit code 0).
bool JustOne(const TPreviousInstance& previous);
