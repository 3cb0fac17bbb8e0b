// The sender's page work: opening the fax and cover files, walking to a
// page, the header line drawn with the small fax font, the text cover
// rendered on the fly, and the page data pushed into the output queue.
#include "lk_faxsend.h"

#include "lk_convert.h"
#include "lk_readers.h"

#include <algorithm>
#include <cstring>

namespace lark {

namespace {

// Queues page bytes on the port for the state machine. A stored page goes through OpenSendFile,
// PositionPage, SendHeader and SendPageBlocks; a text cover through OpenTextCover,
// SendTextCoverLines and SendPageEnd. Page bytes are DLE-stuffed, because a bare DLE ETX would end
// the page at the modem. The functions share the text renderer, the line buffer and BytesSent, and
// the resolution has to be known before SendHeader or OpenTextCover picks a font.
void Put(TFaxSessionData& s, const std::string& bytes) {
  if (!bytes.empty()) s.Port->PutBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Marking the handle invalid makes a second call do nothing, so callers may close without knowing
// whether a file is open.
void CloseFile(HANDLE& h) {
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = INVALID_HANDLE_VALUE;
}

// One coded line, DLE-stuffed and padded to the minimum line length.
void PutCodedLine(TFaxSessionData& s, const std::uint8_t* data, int len) {
  TFaxModemData& m = *s.Modem;
  std::string out = DleStuff(data, static_cast<size_t>(len));
  // With a minimum of 20 bytes, a line of 14 gets 6 zeros and BytesSent grows by 20. The length
  // before stuffing counts, so doubled DLEs are in neither figure.
  int pad = m.MinLineBytes > len ? m.MinLineBytes - len : 0;
  out.append(static_cast<size_t>(pad), '\0');
  Put(s, out);
  s.BytesSent += len + pad;
}

// Renders one text line row by row with the loaded font and sends it.
void PutTextLine(TFaxSendData& d, const std::string& text) {
  TFaxSessionData& s = *d.Session;
  TFaxModemData& m = *d.Modem;
  ConverterRec& rec = *d.TextRenderer;
  int width = m.Wide ? 2048 : 1728;
  rec.Width = width;
  // One column is kept for the blank put in front: a font 16 dots wide gives 1728 / 16 = 108
  // columns, so 107 characters of text remain and the rest is cut off.
  std::string cut = text.substr(0, static_cast<size_t>(width / std::max(1, FaxFontWidth(rec))) - 1);
  for (int row = 1; row <= FaxFontHeight(rec); ++row) {
    std::memset(m.LineBuffer, 0, sizeof m.LineBuffer);
    RenderTextRow(rec, " " + cut, row, m.LineBuffer);
    CodeLine(rec, m.LineBuffer);
    PutCodedLine(s, rec.CodedBuffer, rec.ByteOfs);
  }
}

// Tops the queue up to one byte above BufferMinimum, so the modem does not run dry while the next
// lines are prepared. With a minimum of 1000 and 400 bytes queued, 601 zeros are added; a fuller
// queue gets none.
void ZeroFill(TFaxSendData& d) {
  int want = d.BufferMinimum + 1 - d.Session->Port->OutBuffUsed();
  if (want > 0) Put(*d.Session, std::string(static_cast<size_t>(want), '\0'));
}

}  // namespace

// Replaces whatever m.FaxFile and m.FileHeader held, so opening an LKF cover gives up the fax
// file. After an error the handle may still be open; the next open or CloseSendFiles closes it.
int OpenSendFile(TFaxSendData& d, const std::string& name) {
  TFaxModemData& m = *d.Modem;
  CloseFile(m.FaxFile);
  int rc = OpenForRead(name, m.FaxFile);
  if (rc < 0) return rc;
  std::uint8_t raw[kLkfHeaderSize];
  rc = ReadExact(m.FaxFile, raw, kLkfHeaderSize, ecFaxBadFormat);
  if (rc < 0) return rc;
  UnpackFileHeader(raw, m.FileHeader);
  if (!HasLkfMagic(m.FileHeader.FileMagic)) return ecFaxBadFormat;
  return 0;
}

int PositionPage(TFaxSendData& d, int page) {
  TFaxModemData& m = *d.Modem;
  TFaxSessionData& s = *d.Session;
  TLkfFileHeader fh;
  int rc = SeekTo(m.FaxFile, 0);  // the walk starts at the file header
  if (rc >= 0) rc = SeekLkfPage(m.FaxFile, page, fh, m.PageHeader);
  if (rc < 0) return rc;
  // Tells SendPageBlocks how the page is stored: each line behind its length word, or as one plain
  // run of bytes.
  m.LineWords = (m.PageHeader.PageFlags & pfLengthWords) ? 1 : 0;
  m.PrevResolutionChar = m.ResolutionChar;
  m.ResolutionChar = (m.PageHeader.PageFlags & pfHighRes) ? '1' : '0';
  m.Wide = (m.PageHeader.PageFlags & pfWide) ? 1 : 0;
  if (m.PrevResolutionChar != ' ' && m.PrevResolutionChar != m.ResolutionChar) ReportError(s, ecFaxMixedResolution);
  return 0;
}

void CloseSendFiles(TFaxSendData& d) {
  CloseFile(d.Modem->FaxFile);
  CloseFile(d.CoverText);
  d.CoverBuffer.clear();
}

int SendHeader(TFaxSendData& d) {
  TFaxSessionData& s = *d.Session;
  TFaxModemData& m = *d.Modem;
  int rc = LoadFaxFont(*d.TextRenderer, "", 16, m.ResolutionChar == '1');
  if (rc < 0) return rc;
  ZeroFill(d);
  Put(s, SyncLines(m.MinLineBytes));
  ZeroFill(d);
  if (!d.HeaderLine.empty()) PutTextLine(d, ExpandHeader(s, d.HeaderLine));
  return 0;
}

int OpenTextCover(TFaxSendData& d, const std::string& name) {
  CloseFile(d.CoverText);
  d.CoverBuffer.clear();
  d.CoverAtEnd = false;
  int rc = OpenForRead(name, d.CoverText);
  if (rc < 0) return rc;
  char buf[4096];
  for (;;) {
    int n = ReadSome(d.CoverText, buf, sizeof buf);
    if (n < 0) return n;
    if (n == 0) break;
    d.CoverBuffer.append(buf, static_cast<size_t>(n));
    // The size is tested after each block, so reading stops with the first one that passes 1 MiB,
    // and the text beyond it is not sent.
    if (d.CoverBuffer.size() > (1u << 20)) break;  // a cover page holds far less
  }
  CloseFile(d.CoverText);
  // This loads the cover's font into the renderer that drew the header line, so it must come after
  // SendHeader.
  return LoadFaxFont(*d.TextRenderer, "", 48, d.Modem->ResolutionChar == '1');
}

bool SendTextCoverLines(TFaxSendData& d) {
  TFaxSessionData& s = *d.Session;
  while (!d.CoverBuffer.empty() && s.Port->OutBuffFree() > 4096) {
    size_t end = d.CoverBuffer.find('\n');
    // At most 255 characters of a line are kept; the erase below removes the line up to its line
    // feed, so the excess is dropped and not wrapped. A last line without a line feed empties the
    // buffer.
    std::string line = d.CoverBuffer.substr(0, std::min<size_t>(end, 255));
    d.CoverBuffer.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a')) line.pop_back();
    PutTextLine(d, ExpandHeader(s, ExpandTabs(line, 8, 255)));
  }
  return d.CoverBuffer.empty();
}

void SendPageEnd(TFaxSendData& d) {
  TFaxSessionData& s = *d.Session;
  std::uint8_t end[64];
  int len = 0;
  BuildPageEnd(*d.TextRenderer, end, len);
  Put(s, DleStuff(end, static_cast<size_t>(len)));
  // The ending is filled to one byte more than the minimum line: with a minimum of 20 and an
  // ending of 8 bytes, 13 zeros follow.
  int pad = d.Modem->MinLineBytes - len + 1;
  if (pad > 0) Put(s, std::string(static_cast<size_t>(pad), '\0'));
}

int SendPageBlocks(TFaxSendData& d, bool& complete) {
  TFaxSessionData& s = *d.Session;
  TFaxModemData& m = *d.Modem;
  TLarkCustomComPort& p = *s.Port;
  complete = false;
  TFaxTimer local;
  SetTimer(local, 3 * SecsToTicks(std::max(1, s.StatusInterval)), EngineTicks());
  // Stops after MaxSendCount blocks, or once the queue holds more than BufferMinimum or has less
  // than 4096 bytes free. The caller then waits for the next queue event, so one call cannot hold
  // up the dispatcher for a whole page.
  for (int blocks = 0; blocks < d.MaxSendCount && p.OutBuffUsed() <= d.BufferMinimum && p.OutBuffFree() >= 4096; ++blocks) {
    if (TimerExpired(local, EngineTicks())) {
      ReportStatus(s, false, false);
      p.SetTimerTrigger(s.StatusTimer, SecsToTicks(std::max(1, s.StatusInterval)), true);
      SetTimer(local, 2 * SecsToTicks(std::max(1, s.StatusInterval)), EngineTicks());
    }
    if (s.BytesSent >= s.PageLength) {
      complete = true;
      return 0;
    }
    if (m.LineWords) {
      std::uint8_t w[2];
      int rc = ReadExact(m.FaxFile, w, 2, ecReadPastEnd);
      if (rc < 0) return rc;
      // The length is stored low byte first: 0x34 0x01 gives 308. It is held to 4096 so that a
      // damaged word cannot ask for more than that.
      std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(w[0] | (w[1] << 8)), 4096);
      rc = ReadExact(m.FaxFile, m.LineBuffer, n, ecReadPastEnd);
      if (rc < 0) return rc;
      std::uint32_t len = std::max<std::uint32_t>(n, m.MinLineBytes);
      if (len > n) std::memset(m.LineBuffer + n, 0, len - n);
      Put(s, DleStuff(m.LineBuffer, len));
      // Counts what was taken from the file, the length word included and the padding left out,
      // because PageLength measures the stored data.
      s.BytesSent += static_cast<std::int32_t>(n + 2);
    } else {
      // A page of 10000 bytes is read as 4096, 4096 and 1808, so the read does not run into the
      // next page.
      std::uint32_t want = static_cast<std::uint32_t>(std::min(4096, s.PageLength - s.BytesSent));
      int got = ReadSome(m.FaxFile, m.LineBuffer, want);
      if (got < 0) return got;
      if (got == 0) return ecReadPastEnd;
      Put(s, DleStuff(m.LineBuffer, static_cast<size_t>(got)));
      s.BytesSent += got;
    }
  }
  // Notices a page that ended with the last block allowed, without waiting for another queue
  // event.
  if (s.BytesSent >= s.PageLength) complete = true;
  return 0;
}

}  // namespace lark
