// The converter's source readers: text (with the built-in fax font) and the
// TIFF, PCX, DCX, BMP and bitmap-handle image readers. Each kind builds a
// ConverterRec around its own record and frees both again.
#pragma once

#include "lk_convert.h"

namespace lark {

// ---- text ---------------------------------------------------------------
int CreateTextConverter(ConverterRec*& rec);
void FreeTextConverter(ConverterRec*& rec);
void SetTextTabStop(ConverterRec& rec, int n);
void SetTextLinesPerPage(ConverterRec& rec, int n);
// 48 bytes per character loads the standard font (20 x 16), else the small
// one (12 x 8); high resolution doubles every glyph row. -8052 without the
// font resource.
int LoadFaxFont(ConverterRec& rec, const std::string& fontFileName, int bytesPerChar, bool highRes);
void RenderTextRow(ConverterRec& rec, const std::string& text, int row, std::uint8_t* data);
// Rows and width in pixels of the loaded font's glyphs.
int FaxFontHeight(ConverterRec& rec);
int FaxFontWidth(ConverterRec& rec);
// Tabs to blanks up to the next multiple of tabStop; stops at maxLen characters.
std::string ExpandTabs(const std::string& source, int tabStop, size_t maxLen = 144);
constexpr int kMaxTextLine = 144;

// ---- images -------------------------------------------------------------
int CreateTiffConverter(ConverterRec*& rec);
void FreeTiffConverter(ConverterRec*& rec);
int CreatePcxConverter(ConverterRec*& rec);
void FreePcxConverter(ConverterRec*& rec);
int CreateDcxConverter(ConverterRec*& rec);
void FreeDcxConverter(ConverterRec*& rec);
int CreateBmpConverter(ConverterRec*& rec);
void FreeBmpConverter(ConverterRec*& rec);
int CreateBitmapConverter(ConverterRec*& rec, HBITMAP bitmap);
void FreeBitmapConverter(ConverterRec*& rec);

// The image fit rule: DoubleWidth, HalfHeight and CenterOffset for an image
// w pixels wide.
void ApplyImageFit(ConverterRec& rec, int w);
// Shift a raw line right by CenterOffset bytes when it still fits.
void ApplyCenterOffset(ConverterRec& rec, std::uint8_t* data, int len);
// Removes the temporary dithered file a BMP conversion made, if any.
void DeleteDitherTempFile();

}  // namespace lark
