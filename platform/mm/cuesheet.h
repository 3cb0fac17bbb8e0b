// CD images given as a CUE sheet: the image the sheet names on its FILE line.
// libcdio reads the image named after the sheet (disc.cue: disc.bin) whatever
// the sheet says, so a sheet is opened from a private folder that holds a copy
// of it and, under the copy's name, a link to the image it names.
#pragma once

#include <string>

namespace kovplat::mm {

// What a CUE sheet names. ok: `image` is the host path of the one image the
// sheet names on its FILE lines (relative names from the sheet's folder, each
// part found without regard to case; a Windows drive path through the root).
// Otherwise `missing` is set when the image named is not there (`named` is
// the name as the sheet writes it, `image` where it was looked for), else
// the sheet is unusable: unreadable, larger than a sheet can be, no FILE
// line, a FILE line without a name, or more than one image.
struct CueImage {
  bool ok = false;
  bool missing = false;
  std::string named;
  std::string image;
};
CueImage cue_image(const std::string& cue_path);

// True when the path names a CUE sheet (".cue" in any case).
bool is_cue_sheet(const std::string& path);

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
};

}  // namespace kovplat::mm
