// Faxes from rich text: the cover sheet and the document painted page by
// page into monochrome bitmaps, each converted into a one-page LKF file and
// the pages joined into one fax file; the page header line of a send; the
// test for an empty document, the default font and the cover's fields.
#pragma once

#include "datetime.h"
#include "richedit.h"

#include <string>
#include <vector>

namespace lark {
class TLarkCustomFaxConverter;
}

// Page bitmaps and the rectangle the editor paints into.
constexpr int kFaxBitmapWidth = 1664, kFaxBitmapHeight = 2156, kFaxPageMargin = 49;

// The first free name PLK_<k>.LKF (k from 1) in the program folder. Past
// PLK_1000 the search goes on to the next free number: an existing file is
// never handed out.
std::string NewFaxFileName();
// Appends every page of `source` after the pages of `dest` (page count
// summed, the rest of dest's header kept). A missing file raises the I/O
// error 2 (EInOutError); a damaged one EInOutError with its code; dest's own
// pages stay as they were.
void AppendFaxFile(const std::string& dest, const std::string& source);
// Joins all pages into list[0], deletes the other page files and returns
// list[0] ("" for an empty list).
std::string JoinFaxFiles(const std::vector<std::string>& list);
// One LKF page file per page of the editor's document, appended to `list`
// (the first is NewFaxFileName(), then PAPLK<n>.LKF), painted at 200 pixels
// per inch. A failure raises and removes the page files this call wrote and
// _TMP.BMP.
void RenderRichTextToFax(richtext::TRichText& editor, std::vector<std::string>& list,
                         lark::TLarkCustomFaxConverter& converter);
// The zoom that paints at about 200 pixels per inch on a screen of `ppi`.
int RenderZoom(int ppi);

// Empty: one empty paragraph, or under 256 characters (one between
// paragraphs) and its first 201 lines blank.
bool IsRichTextEmpty(const richtext::TRichText& editor);
// The editor's typing attributes become the settings' default font.
void ApplyDefaultFont(richtext::TRichText& editor);

// The page header the engine completes ($P page, $N pages, $I station).
std::string BuildHeader(const std::string& userName, const std::string& stationId, TDateTime now);

// The system's short date and long time forms.
std::string ShortDateText(TDateTime t);
std::string LongTimeText(TDateTime t);

// The values of a cover's fields by tag (1 recipient, 2 fax number, 3
// subject, 4 date, 5 time), passed through a 100-character buffer.
struct TCoverValues {
  std::string Recipient, FaxNumber, Subject;
  TDateTime When = 0;
};
void MergeCoverFields(richtext::TRichText& cover, const TCoverValues& values);
