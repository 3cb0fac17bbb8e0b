// The converter and unpacker components: the engines behind properties and
// events, for forms. Engine failures become exceptions (CheckFaxResult),
// except while the component is being loaded.
#pragma once

#include "component.h"
#include "bitmap.h"
#include "lk_readers.h"
#include "lk_unpack.h"

#include <functional>
#include <memory>
#include <set>

namespace lark {

// A negative result raises the exception class of its code, unless the
// component is being loaded; other results are returned unchanged.
int CheckFaxResult(int code, const TComponent* component = nullptr);

enum TFaxInputDocumentType { idNone, idText, idTiff, idPcx, idDcx, idBmp, idBitmap, idUser };
using TFaxCvtOptionsSet = std::uint16_t;  // bits as the engine's coDoubleWidth ... coYieldOften
enum TFaxResolution { frNormal, frHigh };
enum TFaxWidth { fwNormal, fwWide };
enum TFaxFont { ffStandard, ffSmall };

// The converter's events: F, Data, Len, EndOfPage, MorePages (a line it
// made); F, FName (open the user's source); F (close it); F, Data, var Len,
// var EndOfPage, var MorePages (deliver the source's next raw line).
using TFaxOutputLineEvent = std::function<void(TComponent*, const std::uint8_t*, int, bool, bool)>;
using TFaxOpenFileEvent = std::function<void(TComponent*, const std::string&)>;
using TFaxCloseFileEvent = std::function<void(TComponent*)>;
using TFaxReadLineEvent = std::function<void(TComponent*, std::uint8_t*, int&, bool&, bool&)>;
// The unpacker's events: Sender, Starting, Ending, Data, Len, PageNum (one
// decoded line, or a page's start or end); Sender, FName, PageNum,
// BytesUnpacked, BytesToUnpack (progress).
using TUnpackOutputLineEvent = std::function<void(TComponent*, bool, bool, const std::uint8_t*, int, int)>;
using TUnpackStatusEvent = std::function<void(TComponent*, const std::string&, int, std::uint32_t, std::uint32_t)>;

class TLarkCustomFaxConverter : public TComponent {
 public:
  explicit TLarkCustomFaxConverter(TComponent* owner = nullptr);
  ~TLarkCustomFaxConverter() override;

  TFaxInputDocumentType InputDocumentType() const { return inputType_; }
  void SetInputDocumentType(TFaxInputDocumentType t) { inputType_ = t; }
  TFaxCvtOptionsSet Options() const { return options_; }
  void SetOptions(TFaxCvtOptionsSet o);
  TFaxResolution Resolution() const { return resolution_; }
  void SetResolution(TFaxResolution r) { resolution_ = r; }
  TFaxWidth Width() const { return width_; }
  void SetWidth(TFaxWidth w) { width_ = w; }
  unsigned TopMargin() const { return topMargin_; }
  void SetTopMargin(unsigned v) { topMargin_ = v; }
  unsigned LeftMargin() const { return leftMargin_; }
  void SetLeftMargin(unsigned v) { leftMargin_ = v; }
  unsigned LinesPerPage() const { return linesPerPage_; }
  void SetLinesPerPage(unsigned v) { linesPerPage_ = v; }
  unsigned TabStop() const { return tabStop_; }
  void SetTabStop(unsigned v) { tabStop_ = v; }
  const std::string& FontFile() const { return fontFile_; }
  void SetFontFile(const std::string& f) { fontFile_ = f; }
  TFaxFont FontType() const { return fontType_; }
  void SetFontType(TFaxFont f) { fontType_ = f; }
  const std::string& DocumentFile() const { return documentFile_; }
  void SetDocumentFile(const std::string& f);
  const std::string& OutFileName() const { return outFileName_; }
  void SetOutFileName(const std::string& f) { outFileName_ = f; }
  const std::string& DefUserExtension() const { return defUserExt_; }
  void SetDefUserExtension(const std::string& e) { defUserExt_ = e.substr(0, 3); }
  std::string StationID;

  // F, Starting, Ending, PagesConverted, LinesConverted, BytesConverted, BytesToConvert, var Abort
  std::function<void(TComponent*, bool, bool, int, int, std::uint32_t, std::uint32_t, bool&)> OnStatus;
  TFaxOutputLineEvent OnOutputLine;
  TFaxOpenFileEvent OnOpenUserFile;
  TFaxCloseFileEvent OnCloseUserFile;
  TFaxReadLineEvent OnReadUserLine;

  void ConvertDocument();

 protected:
  virtual void NotifyStatus(bool starting, bool ending, int pages, int lines, std::uint32_t bytes,
                            std::uint32_t toConvert, bool& abort);
  virtual void NotifyOutputLine(const std::uint8_t* data, int len, bool endOfPage, bool morePages);
  virtual void NotifyOpenUserFile(const std::string& name);
  virtual void NotifyCloseUserFile();

 private:
  friend struct ConverterAdapters;
  void PrepareConverter();
  void FreeEngine();
  TFaxInputDocumentType inputType_ = idNone, engineKind_ = idNone;
  TFaxCvtOptionsSet options_ = kDefaultCvtFlags;
  TFaxResolution resolution_ = frNormal;
  TFaxWidth width_ = fwNormal;
  unsigned topMargin_ = 0, leftMargin_ = 50, linesPerPage_ = 60, tabStop_ = 4;
  std::string fontFile_ = "LARKFAX.FNT";
  TFaxFont fontType_ = ffStandard;
  std::string documentFile_, outFileName_, defUserExt_;
  ConverterRec* engine_ = nullptr;
};

using TLarkFaxConverter = TLarkCustomFaxConverter;

enum TUnpackerOption { uoYield = 1, uoAbort = 2 };
using TUnpackerOptionsSet = std::uint16_t;  // uoYield | uoAbort
enum TAutoScaleMode { asNone, asDoubleHeight, asHalfWidth };

class TLarkCustomFaxUnpacker : public TComponent {
 public:
  explicit TLarkCustomFaxUnpacker(TComponent* owner = nullptr);
  ~TLarkCustomFaxUnpacker() override;

  TUnpackerOptionsSet Options() const { return options_; }
  void SetOptions(TUnpackerOptionsSet o);
  bool WhitespaceCompression = false;
  unsigned WhitespaceFrom = 0, WhitespaceTo = 0;
  bool Scaling = false;
  unsigned HorizMult() const { return hm_; }
  void SetHorizMult(unsigned v) { if (v) hm_ = v; }
  unsigned HorizDiv() const { return hd_; }
  void SetHorizDiv(unsigned v) { if (v) hd_ = v; }
  unsigned VertMult() const { return vm_; }
  void SetVertMult(unsigned v) { if (v) vm_ = v; }
  unsigned VertDiv() const { return vd_; }
  void SetVertDiv(unsigned v) { if (v) vd_ = v; }
  TAutoScaleMode AutoScaleMode = asDoubleHeight;
  const std::string& InFileName() const { return inFileName_; }
  void SetInFileName(const std::string& f);
  const std::string& OutFileName() const { return outFileName_; }
  void SetOutFileName(const std::string& f) { outFileName_ = f; }

  TUnpackOutputLineEvent OnOutputLine;
  TUnpackStatusEvent OnStatus;

  // PageCount of InFileName's header; 0 for a file that cannot be read.
  int ReadPageCount();
  bool FirstPageHighRes();
  bool FirstPageWide();
  void UnpackPage(int page);
  // Page `page` of InFileName as a new bitmap for display (inverted).
  std::unique_ptr<TBitmap> PageToBitmap(int page);

 protected:
  virtual void NotifyUnpackLine(bool starting, bool ending, const std::uint8_t* data, int len, int page);
  virtual void NotifyUnpackStatus(const std::string& name, int page, std::uint32_t done, std::uint32_t total);

 private:
  friend struct UnpackerAdapters;
  void PrepareUnpacker();
  std::uint16_t FirstPageFlags();
  TUnpackerOptionsSet options_ = uoYield;
  unsigned hm_ = 1, hd_ = 1, vm_ = 1, vd_ = 1;
  std::string inFileName_, outFileName_;
  UnpackerRec* engine_ = nullptr;
};

using TLarkFaxUnpacker = TLarkCustomFaxUnpacker;

}  // namespace lark
