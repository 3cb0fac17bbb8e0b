// The receiver's file work: picking a free name, creating the LKF file,
// appending page headers and data, closing and cutting pages, so that the
// file on disk stays a consistent LKF file after every page.
#include "lk_faxrecv.h"

#include <cstdio>

namespace lark {

namespace {

// False both for a name that does not exist and for a directory.
bool IsFile(const std::string& name) {
  DWORD a = GetFileAttributes(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Moves the file pointer and leaves it behind the written bytes, so a caller that appends
// afterwards must go back to the end. A short write counts as an error even when WriteFile reports
// success.
int WriteAt(HANDLE h, std::uint32_t pos, const void* data, std::uint32_t n) {
  if (SetFilePointer(h, static_cast<LONG>(pos), nullptr, FILE_BEGIN) == 0xFFFFFFFFu) return LastIoError();
  DWORD done = 0;
  if (!WriteFile(h, data, n, &done, nullptr)) return LastIoError();
  return done == n ? 0 : ecDeviceWrite;
}

std::uint32_t EndOf(HANDLE h) { return SetFilePointer(h, 0, nullptr, FILE_END); }

std::uint32_t StampNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return DosStamp(t);
}

// Rewrites the header at the start of the file from the copy in memory. It runs at creation and at
// each page close, so the stamp is the time of the last one and a caller's ID learned later still
// gets in. The ID is padded or cut to 20 characters.
int WriteFileHeader(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  SetStationText(m.FileHeader, PadRight(GetText(s, &TFaxSessionData::RemoteID), ' ', 20).substr(0, 20));
  m.FileHeader.FaxStamp = StampNow();
  std::uint8_t raw[kLkfHeaderSize];
  PackFileHeader(m.FileHeader, raw);
  return WriteAt(m.FaxFile, 0, raw, kLkfHeaderSize);
}

}  // namespace

// Only looks for a free name and does not reserve it. Mode 1 gives FAX0001, FAX0002 and so on;
// mode 2 puts month and day in front, so the first fax of 7 March is 03070001. Both use ext, while
// the NONAME names end in LKF.
std::string PickReceiveName(const std::string& folder, int mode, const std::string& ext) {
  std::string dir = AddBackslash(folder);
  if (mode == 1 || mode == 2) {
    std::string prefix = "FAX";
    if (mode == 2) {
      SYSTEMTIME t;
      GetLocalTime(&t);
      char md[8];
      std::snprintf(md, sizeof md, "%02u%02u", t.wMonth % 100u, t.wDay % 100u);
      prefix = md;
    }
    for (int i = 1; i <= 9999; ++i) {
      char num[8];
      std::snprintf(num, sizeof num, "%04d", i);
      std::string name = dir + prefix + num + "." + ext;
      if (!IsFile(name)) return name;
    }
  }
  // Every numbered name taken, or another mode: the first free NONAME name.
  std::string name = dir + "NONAME.LKF";
  for (int i = 1; IsFile(name) && i < 100000; ++i) name = dir + "NONAME" + std::to_string(i) + ".LKF";
  return name;
}

void CloseReceiveFile(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  if (m.FaxFile != INVALID_HANDLE_VALUE) CloseHandle(m.FaxFile);
  m.FaxFile = INVALID_HANDLE_VALUE;
}

// Closes any file still open, then makes an empty LKF file with a page count of 0. The header is
// written at once, so even a call that ends before its first page leaves a valid file.
int CreateReceiveFile(TFaxSessionData& s, TFaxReceiveData& d) {
  TFaxModemData& m = *s.Modem;
  CloseReceiveFile(s);
  s.CurrentPage = 1;
  m.FileHeader = TLkfFileHeader{};
  SetLkfMagic(m.FileHeader);
  m.FileHeader.PageCount = 0;
  m.FileHeader.FirstPageOffset = kLkfHeaderSize;
  std::string fallback = PickReceiveName(GetText(s, &TFaxSessionData::DestinationDir), d.FaxNameMode, s.FaxFileExt);
  // The component names the file; one that does not answer in time gets
  // the name its naming mode gives.
  if (AskComponent(s, LKW_FAX_NAME, 1000) != 1 || GetText(s, &TFaxSessionData::FaxFile).empty())
    SetText(s, &TFaxSessionData::FaxFile, fallback);
  std::string name = GetText(s, &TFaxSessionData::FaxFile);
  // CREATE_ALWAYS empties an existing file of the same name. Others may read the file while it is
  // being received, but not write to it.
  m.FaxFile = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, 0);
  if (m.FaxFile == INVALID_HANDLE_VALUE) {
    int rc = LastIoError();
    s.ErrorCode = rc;
    // Callers test for a negative result, so a failed open must not return a code that looks like
    // success.
    return rc < 0 ? rc : ecDeviceWrite;
  }
  int rc = WriteFileHeader(s);
  if (rc < 0) s.ErrorCode = rc;
  return rc;
}

// Writes a provisional header, as the data length is not known yet. PageHeaderPos is kept so that
// ClosePage can fill in the length and CutPage can find where the page starts.
int AppendPageHeader(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  m.PageHeader = TLkfPageHeader{};
  if (m.Fine) m.PageHeader.PageFlags |= pfHighRes;
  if (m.Wide) m.PageHeader.PageFlags |= pfWide;
  m.PageHeaderPos = EndOf(m.FaxFile);
  std::uint8_t raw[kLkfPageHeaderSize];
  PackPageHeader(m.PageHeader, raw);
  int rc = WriteAt(m.FaxFile, m.PageHeaderPos, raw, kLkfPageHeaderSize);
  m.PageOpen = 1;
  return rc;
}

// Appends at the current file pointer, which AppendPageHeader leaves right behind the page header.
// BytesSent grows only after a full write, so it matches what is in the file.
int WritePageData(TFaxSessionData& s, const std::uint8_t* data, std::uint32_t n) {
  TFaxModemData& m = *s.Modem;
  if (n == 0) return 0;
  DWORD done = 0;
  if (!WriteFile(m.FaxFile, data, n, &done, nullptr)) return LastIoError();
  if (done != n) return ecDeviceWrite;
  s.BytesSent += static_cast<std::int32_t>(n);
  return 0;
}

// Does nothing without an open page, so a second call does not count the page twice.
int ClosePage(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  if (m.FaxFile == INVALID_HANDLE_VALUE || !m.PageOpen) return 0;
  m.FileHeader.PageCount += 1;
  int rc = WriteFileHeader(s);
  if (rc < 0) return rc;
  m.PageHeader.PageDataLength = static_cast<std::uint32_t>(s.BytesSent.load());
  std::uint8_t raw[kLkfPageHeaderSize];
  PackPageHeader(m.PageHeader, raw);
  rc = WriteAt(m.FaxFile, m.PageHeaderPos, raw, kLkfPageHeaderSize);
  // Both header writes moved the pointer back into the file; this returns it to the end for what
  // is appended next.
  EndOf(m.FaxFile);
  m.PageOpen = 0;
  return rc;
}

// Truncates the file at the page's header, which removes header and data together. PageCount needs
// no change because only ClosePage raises it. CurrentPage goes down by one, so StepStartPage gives
// the repeat the same number.
int CutPage(TFaxSessionData& s) {
  TFaxModemData& m = *s.Modem;
  if (m.FaxFile == INVALID_HANDLE_VALUE) return 0;
  if (SetFilePointer(m.FaxFile, static_cast<LONG>(m.PageHeaderPos), nullptr, FILE_BEGIN) == 0xFFFFFFFFu)
    return LastIoError();
  if (!SetEndOfFile(m.FaxFile)) return LastIoError();
  m.PageOpen = 0;
  if (s.CurrentPage > 0) s.CurrentPage -= 1;
  return 0;
}

}  // namespace lark
