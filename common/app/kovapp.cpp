// KOVAPP: the suite's application data (program name and title).
#include "kovapp.h"

#include "win32.h"

#include <cstring>

namespace {
constexpr WORD kErrOption = 13001;
constexpr char kProgramName[] = "OMDESK";
constexpr char kTitle[] = "Ormentel Desk";
constexpr char kProduct[] = "Ormentel Desk Voice, Fax and Data";

// The logo from this library's own resources, as a new bitmap handle in 4
// bytes (the buffer must hold them).
WORD logo(char* buffer, SHORT length) {
  if (length < static_cast<SHORT>(sizeof(DWORD))) return kErrOption;
  HBITMAP bmp = LoadBitmapA(GetModuleHandle("KOVAPP.DLL"), "LOGO");
  if (!bmp) return kErrOption;
  DWORD h = bmp;
  std::memcpy(buffer, &h, sizeof h);
  return 0;
}
// A new GDI object's handle in 4 bytes.
WORD object(HGDIOBJ h, char* buffer, SHORT length) {
  if (length < static_cast<SHORT>(sizeof(DWORD))) return kErrOption;
  if (!h) return kErrOption;
  DWORD v = static_cast<DWORD>(h);
  std::memcpy(buffer, &v, sizeof v);
  return 0;
}
}  // namespace

KOV_EXPORT WORD APP_getdata(WORD id, char* buffer, SHORT length) {
  if (buffer == nullptr || length <= 0) return kErrOption;
  const char* value = nullptr;
  switch (id) {
    case APP_PROGRAMNAME: value = kProgramName; break;
    case APP_TITLE: value = kTitle; break;
    case APP_PRODUCT: value = kProduct; break;
    case APP_LOGO: return logo(buffer, length);
    case APP_PANELBRUSH:
      return length < static_cast<SHORT>(sizeof(DWORD)) ? kErrOption : object(CreateSolidBrush(0x606000), buffer, length);
    case APP_PANELPEN:
      return length < static_cast<SHORT>(sizeof(DWORD)) ? kErrOption : object(CreatePen(PS_SOLID, 1, 0xFFFFFF), buffer, length);
    default: buffer[0] = '\0'; return kErrOption;
  }
  std::size_t n = std::strlen(value);
  if (n > static_cast<std::size_t>(length - 1)) n = static_cast<std::size_t>(length - 1);
  std::memcpy(buffer, value, n);
  buffer[n] = '\0';
  return 0;
}
