// CD images as libcdio is handed them. libcdio opens a CUE sheet's image by
// the sheet's own name (disc.cue: disc.bin) whatever the sheet says, an image
// named by its .bin through the CUE sheet beside it (disc.bin: disc.cue,
// DISC.BIN: DISC.CUE), a TOC sheet and the files it names by their paths,
// and any other file as an NRG image (whose table of contents its parser
// trusts). Each of these is a file a user names,
// and libcdio is not safe with every file: a sheet with more than 99 tracks
// corrupts its heap, a FIFO it is pointed at blocks it for good, a line
// longer than its line buffer is read as two.
//
// So whatever libcdio would read is checked here first (a sheet: a regular
// file, at most 256 KiB, read only after its size is known; no NUL byte, no
// line over 4,095 characters, in a TOC sheet 511, at most 99 tracks; the
// files it names, found as libcdio finds them, regular files), refused with
// words that say why, and libcdio is then handed what
// was checked and nothing it would look up by a name again: a private folder
// holds a copy of the sheet's checked text whose file names name the files
// held open since their check, and an image of its own is handed as its held
// descriptor.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kovplat::mm {

// What a CUE sheet names. ok: `image` is the host path of the one image the
// sheet names on its FILE lines (relative names from the sheet's folder, each
// part found without regard to case; a Windows drive path through the root)
// and `text` the sheet's checked text. Otherwise `missing` is set when the
// image named is not there (`named` is the name as the sheet writes it,
// `image` where it was looked for), else the sheet is unusable and `fault`
// says why: unreadable, not a regular file, larger than a sheet can be, a
// line or track libcdio cannot take, no FILE line, a FILE line without a
// name, more than one image, or an image that is not a regular file.
struct CueImage {
  bool ok = false;
  bool missing = false;
  std::string named;
  std::string image;
  std::string fault;
  std::string text;
};
CueImage cue_image(const std::string& cue_path);

// True when the path names a CUE sheet (".cue") or a TOC sheet (".toc"), in
// any case.
bool is_cue_sheet(const std::string& path);
bool is_toc_sheet(const std::string& path);

// The CUE sheet libcdio reads for an image named by its .bin, named as
// libcdio names it (disc.bin: disc.cue, DISC.BIN: DISC.CUE); empty for any
// other name.
std::string cue_beside(const std::string& bin_path);

// A sheet read once and checked (toc: a TOC sheet, whose words may run
// across lines): true with its text, else false with why in fault.
bool checked_sheet(const std::string& path, bool toc, std::string* text, std::string* fault);

// What libcdio's NRG parser cannot take safely in the image open as fd, of
// size bytes (empty when nothing): the table of contents its trailer points
// to must lie in the file, at most 4 KiB, its chunks each within it up to an
// END! chunk, one list of at most 99 tracks and at least one, each chunk as
// long as what libcdio reads of it, and what libcdio's own checks ask; no
// CD-TEXT (libcdio frees what it cannot read of it twice).
std::string nrg_fault(int fd, unsigned long long size);

// For the tests: hook runs at each step of libcdio (an open, a read, a
// close), with libcdio's lock held, before the step; an empty one, none.
void set_cdio_hook(std::function<void()> hook);

// Private folders of discs whose owner process is gone (killed, crashed),
// under $TMPDIR: removed (only what such a folder holds: the copy and the
// link, never what the link names).
void remove_stale_cue_folders();

// What libcdio opens for one image file: made from what was checked,
// removed (and the files held closed) with the object.
class DiscFiles {
 public:
  DiscFiles() = default;
  ~DiscFiles();
  DiscFiles(const DiscFiles&) = delete;
  DiscFiles& operator=(const DiscFiles&) = delete;
  // A CUE sheet's checked text and the image to read: a copy of the sheet
  // (without its CDTEXTFILE line: libcdio would open the file it names)
  // and, under the copy's name, a link to the image held open. False when
  // they cannot be made or the image is not a regular file.
  bool make_cue(const std::string& text, const std::string& image);
  // A TOC sheet's checked text: each file it names (read from the sheet
  // and looked for as libcdio reads and looks, from the current folder)
  // must be a regular file; each is held open and the copy names it by its
  // descriptor, in lines libcdio still reads whole. False with why in fault
  // when a file named or the copy cannot be used, false with fault empty
  // when the copy cannot be made.
  bool make_toc(const std::string& text, std::string* fault);
  // Any other image: a regular file, held open and handed as its
  // descriptor. False with why in fault.
  bool hold_image(const std::string& path, std::string* fault);
  // What libcdio opens.
  const std::string& path() const { return path_; }

 private:
  bool make_folder();
  bool write_copy(const std::string& name, const std::string& text);
  std::string folder_, path_;
  std::vector<std::string> made_;  // files made in the folder
  std::vector<int> held_;          // the files handed on, held open
};

}  // namespace kovplat::mm
