// KOVAPP: the suite's application data (program name and title).
#include "kovapp.h"

#include <cstring>

namespace {
constexpr char kProgramName[] = "OMDESK";
constexpr char kTitle[] = "Ormentel Desk";
constexpr WORD kErrOption = 13001;
}  // namespace

KOV_EXPORT WORD APP_getdata(WORD id, char* buffer, SHORT length) {
  if (buffer == nullptr || length <= 0) return kErrOption;
  const char* value = nullptr;
  switch (id) {
    case APP_PROGRAMNAME: value = kProgramName; break;
    case APP_TITLE: value = kTitle; break;
    default: buffer[0] = '\0'; return kErrOption;
  }
  std::size_t n = std::strlen(value);
  if (n > static_cast<std::size_t>(length - 1)) n = static_cast<std::size_t>(length - 1);
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return 0;
}
