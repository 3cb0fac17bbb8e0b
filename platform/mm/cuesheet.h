// CD images given as a CUE sheet: the image the sheet names on its FILE line.
// libcdio reads the image named after the sheet (disc.cue: disc.bin) whatever
// the sheet says, so a sheet is opened from a private folder that holds a copy
// of it and, under the copy's name, a link to the image it names.
//
// libcdio's sheet parsers are not safe with every file a user may name: a
// sheet with more than 99 tracks corrupts its heap, a FIFO it is pointed at
// blocks it for good, a line longer than its line buffer is read as two. So
// a sheet is checked here first (a regular file, at most 256 KiB, read only
// after its size is known; no NUL byte, no line over 4,095 characters, at
// most 99 tracks; the files it names regular files) and refused with words
// that say why.
#pragma once

#include <string>

namespace kovplat::mm {

// What a CUE sheet names. ok: `image` is the host path of the one image the
// sheet names on its FILE lines (relative names from the sheet's folder, each
// part found without regard to case; a Windows drive path through the root).
// Otherwise `missing` is set when the image named is not there (`named` is
// the name as the sheet writes it, `image` where it was looked for), else
// the sheet is unusable and `fault` says why: unreadable, not a regular
// file, larger than a sheet can be, a line or track libcdio cannot take, no
// FILE line, a FILE line without a name, more than one image, or an image
// that is not a regular file.
struct CueImage {
  bool ok = false;
  bool missing = false;
  std::string named;
  std::string image;
  std::string fault;
};
CueImage cue_image(const std::string& cue_path);

// True when the path names a CUE sheet (".cue") or a TOC sheet (".toc"), in
// any case.
bool is_cue_sheet(const std::string& path);
bool is_toc_sheet(const std::string& path);

// Why an image that libcdio opens by its own path (a TOC sheet and the files
// it names, an NRG image) cannot be handed to it; empty when it can. Named
// files are looked for as libcdio looks, from the current folder.
std::string image_fault(const std::string& path);

// Private folders of sheets whose owner process is gone (killed, crashed),
// under $TMPDIR: removed (only what such a folder holds: the copy and the
// link, never what the link names).
void remove_stale_cue_folders();

// The private folder of one opened sheet: a copy of the sheet and a link to
// its image under the copy's name. Removed with the object.
class CueFolder {
 public:
  CueFolder() = default;
  ~CueFolder();
  CueFolder(const CueFolder&) = delete;
  CueFolder& operator=(const CueFolder&) = delete;
  // Makes the folder for the sheet and its image; false when it cannot be made.
  bool make(const std::string& cue_path, const std::string& image);
  // The copy of the sheet, for libcdio to open.
  const std::string& sheet() const { return sheet_; }

 private:
  std::string folder_, sheet_, link_;
  int image_fd_ = -1;  // the image, held open: the link names this descriptor
};

}  // namespace kovplat::mm
