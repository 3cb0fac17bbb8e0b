// TLarkFaxConverter and TLarkFaxUnpacker: property rules, engine set-up and
// the adapters between the engines' procedures and the components' events.
#include "lk_faxcvt.h"

#include "lark_exceptions.h"

#include <strings.h>

namespace lark {

// Puts the converter and unpacker engines behind components: each run builds a new engine, copies
// the properties into it and passes itself as owner, so that the static adapters can lead engine
// callbacks back to virtual methods and events. CheckFaxResult turns a negative code into an
// exception, but returns it while the component is loading. Callers therefore can't take a return
// as success, and test engine_ before they use it.
int CheckFaxResult(int code, const TComponent* component) {
  if (code >= 0 || (component && component->Loading())) return code;
  RaiseLarkException(code, ErrorCodeText(code));
}

// ---- converter -----------------------------------------------------------------
struct ConverterAdapters {
  // Valid because PrepareConverter stores this component as the owner before a conversion can call
  // back.
  static TLarkCustomFaxConverter& Of(ConverterRec& rec) { return *static_cast<TLarkCustomFaxConverter*>(rec.Owner); }
  static bool Status(ConverterRec& rec, int flags, std::uint32_t read, std::uint32_t toRead) {
    bool abort = false;
    // Flags other than csStarting and csEnding are plain progress, with both bools false. The
    // event's abort goes back as the return value, where true asks the engine to stop.
    Of(rec).NotifyStatus(flags == csStarting, flags == csEnding, rec.CurrPage, rec.CurrLine, read, toRead, abort);
    return abort;
  }
  static int Line(ConverterRec& rec, std::uint8_t* data, int& len, bool& eop, bool& more) {
    auto& c = Of(rec);
    // Set before the event, so with no handler, or one that leaves them alone, the page ends and
    // no further data follows.
    eop = true;
    more = false;
    if (c.OnReadUserLine) c.OnReadUserLine(&c, data, len, eop, more);
    return 0;
  }
  static int Open(ConverterRec& rec, const std::string& name) {
    Of(rec).NotifyOpenUserFile(name);
    return 0;
  }
  static void Close(ConverterRec& rec) { Of(rec).NotifyCloseUserFile(); }
};

TLarkCustomFaxConverter::TLarkCustomFaxConverter(TComponent* owner) : TComponent(owner) {}

TLarkCustomFaxConverter::~TLarkCustomFaxConverter() { FreeEngine(); }

void TLarkCustomFaxConverter::SetOptions(TFaxCvtOptionsSet o) {
  // coYieldOften has no use without coYield, so it brings that option along.
  if ((o & coYieldOften) && !(o & coYield)) o = static_cast<TFaxCvtOptionsSet>(o | coYield);
  options_ = o;
}

void TLarkCustomFaxConverter::SetDocumentFile(const std::string& f) {
  if (f == documentFile_) return;
  documentFile_ = f;
  // A new document also names the output: letter.txt gives letter.LKF. An output name of one's own
  // must therefore be set afterwards. While loading this is skipped, so a stored output name is
  // not overwritten.
  if (!f.empty() && !Loading()) outFileName_ = ForceExtension(f, "LKF");
}

void TLarkCustomFaxConverter::FreeEngine() {
  if (!engine_) return;
  // Chosen by the kind the engine was created with, not by inputType_, which may have been changed
  // since.
  switch (engineKind_) {
    case idText: FreeTextConverter(engine_); break;
    case idTiff: FreeTiffConverter(engine_); break;
    case idPcx: FreePcxConverter(engine_); break;
    case idDcx: FreeDcxConverter(engine_); break;
    case idBmp: FreeBmpConverter(engine_); break;
    case idBitmap: FreeBitmapConverter(engine_); break;
    default: FreeConverter(engine_); break;
  }
  engine_ = nullptr;
}

void TLarkCustomFaxConverter::PrepareConverter() {
  // The old engine goes before engineKind_ changes, because FreeEngine needs the old kind to pick
  // the matching free function.
  FreeEngine();
  engineKind_ = inputType_;
  // Stands as the result for idNone and any other type the switch does not create.
  int r = ecBadArgument;
  switch (inputType_) {
    case idText: r = CreateTextConverter(engine_); break;
    case idTiff: r = CreateTiffConverter(engine_); break;
    case idPcx: r = CreatePcxConverter(engine_); break;
    case idDcx: r = CreateDcxConverter(engine_); break;
    case idBmp: r = CreateBmpConverter(engine_); break;
    case idBitmap: r = CreateBitmapConverter(engine_, 0); break;
    case idUser:
      r = CreateConverter(engine_, nullptr, ConverterAdapters::Line, ConverterAdapters::Open, ConverterAdapters::Close,
                          defUserExt_);
      break;
    default: break;
  }
  CheckFaxResult(r, this);
  // Reached without an engine when creation failed during loading, as the check above then
  // returns.
  if (!engine_) return;
  SetConverterOwner(*engine_, this);
  // Flags the engine starts with are dropped, so that the component's options alone decide.
  ClearConverterFlags(*engine_, 0xFFFF);
  AddConverterFlags(*engine_, options_);
  SetConverterMargins(*engine_, static_cast<int>(leftMargin_), static_cast<int>(topMargin_));
  SetConverterHighRes(*engine_, resolution_ == frHigh);
  SetConverterWidth(*engine_, width_ == fwWide ? 2 : 1);
  SetConverterStation(*engine_, StationID);
  SetConverterStatusProc(*engine_, ConverterAdapters::Status);
  if (inputType_ == idText) {
    SetTextTabStop(*engine_, static_cast<int>(tabStop_));
    SetTextLinesPerPage(*engine_, static_cast<int>(linesPerPage_));
    CheckFaxResult(LoadFaxFont(*engine_, fontFile_, fontType_ == ffStandard ? 48 : 16, resolution_ == frHigh), this);
  }
}

void TLarkCustomFaxConverter::ConvertDocument() {
  // A bitmap has no document file to read, so it can't be converted by this path.
  if (inputType_ == idNone || inputType_ == idBitmap) {
    CheckFaxResult(ecBadArgument, this);
    return;
  }
  PrepareConverter();
  if (engine_) CheckFaxResult(ConvertToLkf(*engine_, documentFile_, outFileName_), this);
}

void TLarkCustomFaxConverter::NotifyStatus(bool starting, bool ending, int pages, int lines, std::uint32_t bytes,
                                           std::uint32_t toConvert, bool& abort) {
  // A handler that ignores abort lets the conversion go on.
  abort = false;
  if (OnStatus) OnStatus(this, starting, ending, pages, lines, bytes, toConvert, abort);
}

void TLarkCustomFaxConverter::NotifyOutputLine(const std::uint8_t* data, int len, bool eop, bool more) {
  if (OnOutputLine) OnOutputLine(this, data, len, eop, more);
}

void TLarkCustomFaxConverter::NotifyOpenUserFile(const std::string& name) {
  if (OnOpenUserFile) OnOpenUserFile(this, name);
}

void TLarkCustomFaxConverter::NotifyCloseUserFile() {
  if (OnCloseUserFile) OnCloseUserFile(this);
}

// ---- unpacker --------------------------------------------------------------------
struct UnpackerAdapters {
  static TLarkCustomFaxUnpacker& Of(UnpackerRec& rec) { return *static_cast<TLarkCustomFaxUnpacker*>(rec.Owner); }
  static int Line(UnpackerRec& rec, int flags, const std::uint8_t* data, int page, int len) {
    // Flags other than page start and page end mark an ordinary line, with both bools false. The
    // return of 0 lets unpacking continue.
    Of(rec).NotifyUnpackLine(flags == upPageStart, flags == upPageEnd, data, len, page);
    return 0;
  }
  static void Status(UnpackerRec& rec, const std::string& name, int page, std::uint32_t done, std::uint32_t total) {
    Of(rec).NotifyUnpackStatus(name, page, done, total);
  }
};

TLarkCustomFaxUnpacker::TLarkCustomFaxUnpacker(TComponent* owner) : TComponent(owner) {}

TLarkCustomFaxUnpacker::~TLarkCustomFaxUnpacker() { FreeUnpacker(engine_); }

void TLarkCustomFaxUnpacker::SetOptions(TUnpackerOptionsSet o) {
  if (engine_) {
    // A change takes effect on an existing engine at once, so a handler can set uoAbort in the
    // middle of a page. uoAbort only sets its flag: taking the option away does not withdraw an
    // abort.
    if (o & uoYield) SetUnpackFlags(*engine_, ufYield);
    else ClearUnpackFlags(*engine_, ufYield);
    if (o & uoAbort) SetUnpackFlags(*engine_, ufAbort);
  }
  options_ = o;
}

void TLarkCustomFaxUnpacker::SetInFileName(const std::string& f) {
  // A name that differs only in case counts as the same file, and neither name changes.
  if (strcasecmp(f.c_str(), inFileName_.c_str()) == 0) return;
  inFileName_ = f;
  // The output name is the input without its extension, so fax.lkf gives fax. It replaces any
  // output name set earlier.
  outFileName_ = HasExtension(f) ? f.substr(0, f.find_last_of('.')) : f;
}

void TLarkCustomFaxUnpacker::PrepareUnpacker() {
  FreeUnpacker(engine_);
  CheckFaxResult(CreateUnpacker(engine_, this, UnpackerAdapters::Line), this);
  if (!engine_) return;
  SetUnpackStatusProc(*engine_, UnpackerAdapters::Status);
  // This also drops an abort left from an earlier run. uoAbort is not applied again below, so it
  // stops the run in progress and not the next one.
  ClearUnpackFlags(*engine_, 0xFFFF);
  if (options_ & uoYield) SetUnpackFlags(*engine_, ufYield);
  if (AutoScaleMode == asDoubleHeight) SetUnpackFlags(*engine_, ufDoubleHeight);
  if (AutoScaleMode == asHalfWidth) SetUnpackFlags(*engine_, ufHalfWidth);
  if (WhitespaceCompression)
    CheckFaxResult(SetWhitespace(*engine_, static_cast<int>(WhitespaceFrom), static_cast<int>(WhitespaceTo)), this);
  if (Scaling)
    SetUnpackScale(*engine_, static_cast<int>(hm_), static_cast<int>(hd_), static_cast<int>(vm_), static_cast<int>(vd_));
}

int TLarkCustomFaxUnpacker::ReadPageCount() {
  TLkfFileHeader h;
  // An unreadable file counts as 0 pages and raises nothing, unlike the page flags below.
  return ReadLkfHeader(inFileName_, h) < 0 ? 0 : h.PageCount;
}

std::uint16_t TLarkCustomFaxUnpacker::FirstPageFlags() {
  TLkfPageHeader ph;
  // Pages are numbered from 1. A file that can't be read raises here, so the two queries below do
  // not report a false value for it.
  CheckFaxResult(ReadLkfPageHeader(inFileName_, 1, ph), this);
  return ph.PageFlags;
}

bool TLarkCustomFaxUnpacker::FirstPageHighRes() { return FirstPageFlags() & pfHighRes; }
bool TLarkCustomFaxUnpacker::FirstPageWide() { return FirstPageFlags() & pfWide; }

void TLarkCustomFaxUnpacker::UnpackPage(int page) {
  PrepareUnpacker();
  // The qualifier is needed because the method of the same name hides the engine function.
  if (engine_) CheckFaxResult(lark::UnpackPage(*engine_, inFileName_, page), this);
}

std::unique_ptr<TBitmap> TLarkCustomFaxUnpacker::PageToBitmap(int page) {
  PrepareUnpacker();
  auto bmp = std::make_unique<TBitmap>();
  // An empty bitmap is returned, not null, when no engine could be made during loading.
  if (!engine_) return bmp;
  BitmapInfo info;
  CheckFaxResult(UnpackPageToBitmap(*engine_, inFileName_, page, true, info), this);
  bmp->SetHandle(info.Bitmap);
  return bmp;
}

void TLarkCustomFaxUnpacker::NotifyUnpackLine(bool starting, bool ending, const std::uint8_t* data, int len, int page) {
  if (OnOutputLine) OnOutputLine(this, starting, ending, data, len, page);
}

void TLarkCustomFaxUnpacker::NotifyUnpackStatus(const std::string& name, int page, std::uint32_t done,
                                                std::uint32_t total) {
  if (OnStatus) OnStatus(this, name, page, done, total);
}

}  // namespace lark
