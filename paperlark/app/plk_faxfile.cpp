// Faxes from rich text.
#include "plk_faxfile.h"

#include "bitmap.h"
#include "lark_exceptions.h"
#include "lk_errors.h"
#include "lk_faxcvt.h"
#include "lk_file.h"
#include "plk_settings.h"
#include "win32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace lark;

namespace {

// Turns rich text into fax page files and merges such files into one. Rendering paints the
// document page by page into a single reused bitmap, saves it as a temporary BMP and has the
// converter make one LKF file per page, adding each name to a list. Joining then appends the later
// files to the first and deletes them. Errors leave as exceptions raised through one helper, so
// cleanup relies on destructors and a catch block. The rest prepares the text: blank test, default
// font, page header line and cover field values.
bool FileExists(const std::string& name) {
  DWORD a = GetFileAttributes(name.c_str());
  return a != 0xFFFFFFFFu && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

[[noreturn]] void Fail(int code) { RaiseLarkException(code, ErrorCodeText(code)); }

// Closes its handle however the copy ends.
struct FileHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~FileHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Returns a negative code when the seek or the read fails; callers pass it to Fail.
int ReadAt(HANDLE h, std::uint32_t at, void* buf, std::uint32_t n) {
  int r = SeekTo(h, at);
  return r < 0 ? r : ReadExact(h, buf, n, ecReadPastEnd);
}

// Walks the pages of an open LKF file: its header, and the offset where its
// last page ends.
void WalkPages(HANDLE h, TLkfFileHeader& fh, std::uint32_t& end) {
  // The end is found by adding up page lengths, not taken from the file size, so bytes after the
  // last counted page are ignored.
  std::uint8_t raw[kLkfHeaderSize];
  int r = ReadAt(h, 0, raw, sizeof raw);
  if (r < 0) Fail(r);
  UnpackFileHeader(raw, fh);
  if (!HasLkfMagic(fh.FileMagic)) Fail(ecFaxBadFormat);
  long long size = FileSizeOf(h);
  if (size < 0) Fail(static_cast<int>(size));
  // Kept in 64 bits so that a huge PageDataLength cannot wrap round and slip past the size checks
  // below.
  std::uint64_t pos = fh.FirstPageOffset;
  for (int i = 0; i < fh.PageCount; ++i) {
    std::uint8_t ph[kLkfPageHeaderSize];
    if (pos + kLkfPageHeaderSize > static_cast<std::uint64_t>(size)) Fail(ecReadPastEnd);
    r = ReadAt(h, static_cast<std::uint32_t>(pos), ph, sizeof ph);
    if (r < 0) Fail(r);
    TLkfPageHeader p;
    UnpackPageHeader(ph, p);
    pos += kLkfPageHeaderSize + static_cast<std::uint64_t>(p.PageDataLength);
    if (pos > static_cast<std::uint64_t>(size)) Fail(ecReadPastEnd);
  }
  end = static_cast<std::uint32_t>(pos);
}

}  // namespace

// Only looks for a free name and creates nothing: two calls with no file written in between return
// the same name.
std::string NewFaxFileName() {
  const std::string dir = ProgramFolder();
  for (int k = 1; k < 1000000; ++k) {
    std::string name = dir + "PLK_" + std::to_string(k) + ".LKF";
    if (!FileExists(name)) return name;
  }
  Fail(ecBadArgument);  // a million fax files: no name is free
}

void AppendFaxFile(const std::string& dest, const std::string& source) {
  if (!FileExists(dest) || !FileExists(source)) Fail(-ecFileNotFound);
  std::unique_ptr<std::uint8_t[]> buf(new (std::nothrow) std::uint8_t[4096]);
  if (!buf) Fail(ecOutOfMemory);
  FileHandle d, s;
  d.h = CreateFile(dest.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (d.h == INVALID_HANDLE_VALUE) Fail(LastIoError());
  int r = OpenForRead(source, s.h);
  if (r < 0) Fail(r);
  TLkfFileHeader dh, sh;
  std::uint32_t dEnd = 0, sEnd = 0;
  WalkPages(d.h, dh, dEnd);
  // The source is checked whole before anything is written, so a damaged
  // source leaves the destination as it was.
  WalkPages(s.h, sh, sEnd);
  // PageCount is a 16-bit field: 40000 + 30000 pages would wrap to 4464.
  if (static_cast<int>(dh.PageCount) + sh.PageCount > 0xFFFF) Fail(ecReadPastEnd);
  // Anything after the destination's last page goes: the pages follow it.
  r = SeekTo(d.h, dEnd);
  if (r < 0) Fail(r);
  r = SeekTo(s.h, sh.FirstPageOffset);
  if (r < 0) Fail(r);
  // Only the page bytes are copied; the source's file header, and anything after its last page,
  // stay out.
  std::uint32_t left = sEnd - sh.FirstPageOffset;
  while (left > 0) {
    std::uint32_t n = std::min<std::uint32_t>(left, 4096);
    r = ReadExact(s.h, buf.get(), n, ecReadPastEnd);
    if (r < 0) Fail(r);
    DWORD done = 0;
    if (!WriteFile(d.h, buf.get(), n, &done, nullptr) || done != n) Fail(LastIoError());
    left -= n;
  }
  // Cuts off what is left of an old tail that was longer than the pages just copied over it.
  SetEndOfFile(d.h);
  // The header goes last. If the copy fails earlier, the old count still describes only the old
  // pages, and a later append starts again at their end.
  dh.PageCount = static_cast<std::uint16_t>(dh.PageCount + sh.PageCount);
  std::uint8_t raw[kLkfHeaderSize];
  PackFileHeader(dh, raw);
  r = SeekTo(d.h, 0);
  if (r < 0) Fail(r);
  DWORD done = 0;
  if (!WriteFile(d.h, raw, sizeof raw, &done, nullptr) || done != sizeof raw) Fail(LastIoError());
}

std::string JoinFaxFiles(const std::vector<std::string>& list) {
  if (list.empty()) return "";
  for (size_t i = 1; i < list.size(); ++i) AppendFaxFile(list[0], list[i]);
  // Deletion waits for a second loop, so a failed append raises while all the source files still
  // exist.
  for (size_t i = 1; i < list.size(); ++i) DeleteFile(list[i].c_str());
  return list[0];
}

// At 96 pixels per inch this gives 208 (208.33 cut down). The max keeps a zero or negative ppi
// from dividing by zero.
int RenderZoom(int ppi) { return static_cast<int>(200.0 / std::max(ppi, 1) * 100.0); }

void RenderRichTextToFax(richtext::TRichText& editor, std::vector<std::string>& list,
                         TLarkCustomFaxConverter& converter) {
  const std::string first = NewFaxFileName();
  const std::string bmpName = ProgramFolder() + "_TMP.BMP";
  // Numbering continues from the names already in the list: with one entry there, the next page is
  // PAPLK2.LKF and the PLK_ name goes unused.
  size_t n = list.size(), before = list.size();
  std::vector<std::string> written;
  TBitmap bmp;
  bmp.SetMonochrome(true);
  bmp.SetWidth(kFaxBitmapWidth);
  bmp.SetHeight(kFaxBitmapHeight);
  // The layout is redone after the zoom changes, before any page is painted. The editor keeps this
  // zoom on return.
  editor.SetZoom(RenderZoom(editor.PixelsPerInch));
  editor.Reformat();
  converter.SetOptions(coYield);
  converter.SetResolution(frHigh);
  HDC dc = bmp.Canvas();
  PatBlt(dc, 0, 0, kFaxBitmapWidth, kFaxBitmapHeight, WHITENESS);
  const RECT area{kFaxPageMargin, kFaxPageMargin, kFaxBitmapWidth - kFaxPageMargin,
                  kFaxBitmapHeight - kFaxPageMargin};
  try {
    int pos = 0;
    // The body runs before the test, so even an empty document yields one page. PaintPage returns
    // where the next page starts, and zero or less ends the loop.
    do {
      pos = editor.PaintPage(dc, area, pos);
      ++n;
      std::string page = n == 1 ? first : ProgramFolder() + "PAPLK" + std::to_string(n) + ".LKF";
      // This corner lies outside the painted area, so even a blank page's bitmap holds one black
      // pixel.
      SetPixel(dc, kFaxBitmapWidth - 1, kFaxBitmapHeight - 1, RGB(0, 0, 0));
      if (!bmp.SaveToFile(bmpName)) Fail(LastIoError() < 0 ? LastIoError() : ecCantMakeBitmap);
      // Noted before the conversion, so a half-written file is deleted too; the caller's list gets
      // the name only after success.
      written.push_back(page);
      converter.SetDocumentFile(bmpName);
      converter.SetInputDocumentType(idBmp);
      converter.SetOutFileName(page);
      converter.ConvertDocument();
      list.push_back(page);
      PatBlt(dc, 0, 0, kFaxBitmapWidth, kFaxBitmapHeight, WHITENESS);
    } while (pos > 0);
  } catch (...) {
    // A failed build leaves no page file of its own and no bitmap behind.
    for (const std::string& f : written) DeleteFile(f.c_str());
    list.resize(before);
    DeleteFile(bmpName.c_str());
    throw;
  }
  DeleteFile(bmpName.c_str());
}

bool IsRichTextEmpty(const richtext::TRichText& editor) {
  const richtext::TRichDocument& doc = editor.Document();
  if (doc.IsEmpty()) return true;
  // Length alone decides here: 256 spaces count as not empty.
  if (doc.Length() >= 256) return false;
  int lines = 0;
  for (const richtext::TParagraph& p : doc.Paragraphs()) {
    if (++lines > 201) break;
    std::string text;
    for (const richtext::TRun& r : p.Runs) text += r.Text;
    if (!TrimBlanks(text).empty()) return false;
  }
  return true;
}

void ApplyDefaultFont(richtext::TRichText& editor) {
  const TPlkSettings& s = Settings();
  richtext::TCharAttr a = editor.CurrentAttr();
  a.Face = s.FontName;
  // Sizes are stored in half points: 12 becomes 24, and a setting of 0 is raised to 1 point,
  // stored as 2.
  a.HalfPoints = std::clamp(s.FontSize, 1, 1638) * 2;
  a.Bold = s.FontBold;
  a.Italic = s.FontItalic;
  a.Underline = s.FontUnderline;
  editor.SetCurrentAttr(a);
}

std::string BuildHeader(const std::string& userName, const std::string& stationId, TDateTime now) {
  std::string h = "Page $P of $N, Sent ";
  if (!TrimBlanks(userName + stationId).empty()) h += "by ";
  if (!userName.empty()) h += userName + ",";
  if (!stationId.empty()) h += " $I ";
  h += " on " + FormatDateTime("d mmm yyyy", now) + " at " + FormatDateTime("hh:mmam/pm", now);
  return h;
}

std::string ShortDateText(TDateTime t) { return FormatDateTime("m/d/yyyy", t); }
std::string LongTimeText(TDateTime t) { return FormatDateTime("h:nn:ss am/pm", t); }

void MergeCoverFields(richtext::TRichText& cover, const TCoverValues& v) {
  char buffer[101];
  cover.OnGetTextToInsert = [&](richtext::TRichText&, const richtext::TTextField& f, std::string& text) {
    std::string value;
    switch (f.Tag) {
      case 1: value = v.Recipient; break;
      case 2: value = v.FaxNumber; break;
      case 3: value = v.Subject; break;
      case 4: value = ShortDateText(v.When); break;
      case 5: value = LongTimeText(v.When); break;
      default: return;  // not one of ours: left as it stands
    }
    // Longer values are cut: a 130-character subject keeps its first 100, leaving room for the
    // closing zero.
    size_t n = std::min<size_t>(value.size(), 100);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    text = buffer;
  };
  cover.MergeFields();
  // The handler refers to this function's buffer and to the caller's values, so it must not stay
  // set after the return.
  cover.OnGetTextToInsert = nullptr;
}
