// kovrc: ICON and BITMAP statements and the art files they name. The art is
// the project's own: XPM text (any characters per pixel, colours as #RGB or
// #RRGGBB, a few plain names, "None" for clear) or BMP files. A BITMAP
// becomes a packed DIB (40-byte header, colour table, rows bottom-up padded
// to 4 bytes); a BMP keeps its depth, an XPM gets the smallest depth that
// holds its colours. An ICON becomes the system's icon image: the DIB with
// its height doubled, 32-bit colour rows, then the 1-bit AND mask (1 = clear).
#include "rc.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace kovrc {
namespace {

using kovres::put16;
using kovres::put32;

// The clear flag takes part in equality, so a clear white pixel and a plain white one count as
// different colours; dib_of resets the flag before it compares.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0;
  bool clear = false;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && clear == o.clear; }
};

// The pixel at column x of row y is px[y * w + x], so px must hold w * h entries.
struct Image {
  int w = 0, h = 0;
  std::vector<Rgba> px;  // top row first
};

// The token is used only for the place named in the error message.
std::string read_file(const std::string& path, const Token& at) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(at.where() + ": error: cannot open art file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The C strings of an XPM file, comments skipped.
std::vector<std::string> xpm_strings(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      size_t e = text.find("*/", i + 2);
      // An unclosed comment or string ends the scan but keeps what was found so far; read_xpm then
      // notices any missing lines by their count.
      if (e == std::string::npos) break;
      i = e + 1;
    } else if (text[i] == '"') {
      size_t e = text.find('"', i + 1);
      if (e == std::string::npos) break;
      out.push_back(text.substr(i + 1, e - i - 1));
      i = e;
    }
  }
  return out;
}

// Returns false for a colour it does not know and leaves *c alone, so that the caller can name the
// offending line in its error.
bool parse_colour(std::string v, Rgba* c) {
  v = upper(v);
  if (v == "NONE") {
    *c = Rgba{255, 255, 255, true};
    return true;
  }
  static const std::map<std::string, Rgba> names = {
      {"BLACK", {0, 0, 0, false}},     {"WHITE", {255, 255, 255, false}}, {"RED", {255, 0, 0, false}},
      {"GREEN", {0, 255, 0, false}},   {"BLUE", {0, 0, 255, false}},      {"YELLOW", {255, 255, 0, false}},
      {"CYAN", {0, 255, 255, false}},  {"MAGENTA", {255, 0, 255, false}}, {"GRAY", {190, 190, 190, false}},
      {"GREY", {190, 190, 190, false}}};
  if (auto it = names.find(v); it != names.end()) {
    *c = it->second;
    return true;
  }
  if (v.empty() || v[0] != '#') return false;
  std::string hex = v.substr(1);
  for (char ch : hex)
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  if (hex.size() != 3 && hex.size() != 6 && hex.size() != 12) return false;
  size_t n = hex.size() / 3;
  // Scales one channel of n hex digits to 8 bits. "#F80" has n = 1 and gives 15 * 17 = 255, 8 * 17
  // = 136 and 0; with n = 4, "FFFF" >> 8 gives 255.
  auto part = [&](size_t i) {
    unsigned long x = std::stoul(hex.substr(i * n, n), nullptr, 16);
    if (n == 1) return static_cast<std::uint8_t>(x * 17);
    if (n == 4) return static_cast<std::uint8_t>(x >> 8);
    return static_cast<std::uint8_t>(x);
  };
  *c = Rgba{part(0), part(1), part(2), false};
  return true;
}

// The colour of a colour-table line: the value of key "c", else "m" or "g".
bool colour_of_line(const std::string& rest, Rgba* c) {
  std::istringstream is(rest);
  std::vector<std::string> words;
  for (std::string w; is >> w;) words.push_back(w);
  std::map<std::string, std::string> by_key;
  std::string key;
  for (const auto& w : words) {
    // "s" and "g4" are recognised although their values are not used: they end the value before
    // them. "s mask c None" thus gives c the value "None". Words that follow one key are joined by
    // spaces, so a colour name may have several words.
    if (w == "c" || w == "m" || w == "g" || w == "g4" || w == "s") {
      key = w;
      by_key[key];
    } else if (!key.empty()) {
      by_key[key] += (by_key[key].empty() ? "" : " ") + w;
    }
  }
  // The first of these keys with a value decides. If that colour is unknown the line fails, with
  // no second try at the next key.
  for (const char* k : {"c", "m", "g"})
    if (auto it = by_key.find(k); it != by_key.end() && !it->second.empty()) return parse_colour(it->second, c);
  return false;
}

Image read_xpm(const std::string& path, const Token& at) {
  std::string text = read_file(path, at);
  auto bad = [&](const std::string& why) -> Error { return Error(at.where() + ": error: " + path + ": " + why); };
  if (text.find("XPM") == std::string::npos) throw bad("not an XPM file");
  auto s = xpm_strings(text);
  if (s.empty()) throw bad("no XPM values");
  std::istringstream head(s[0]);
  long w = 0, h = 0, ncolors = 0, cpp = 0;
  // The size limits also keep later index arithmetic within int: y * w + x stays below 4096 * 4096
  // = 16777216.
  if (!(head >> w >> h >> ncolors >> cpp) || w <= 0 || h <= 0 || ncolors <= 0 || cpp <= 0 || w > 4096 || h > 4096 ||
      cpp > 4)
    throw bad("bad XPM values line");
  // String 0 holds the values, the next ncolors strings the colours, and the next h strings the
  // pixel rows. Strings after those are ignored.
  if (s.size() < static_cast<size_t>(1 + ncolors + h)) throw bad("XPM file is short of lines");
  std::map<std::string, Rgba> table;
  for (long i = 0; i < ncolors; ++i) {
    const std::string& line = s[static_cast<size_t>(1 + i)];
    if (line.size() < static_cast<size_t>(cpp)) throw bad("bad colour line " + std::to_string(i + 1));
    Rgba c;
    if (!colour_of_line(line.substr(static_cast<size_t>(cpp)), &c))
      throw bad("unknown colour in line \"" + line + "\"");
    // The key is cut by position, not by word, because a space is a valid pixel character. If a
    // key is defined twice, the later line wins.
    table[line.substr(0, static_cast<size_t>(cpp))] = c;
  }
  Image img;
  img.w = static_cast<int>(w);
  img.h = static_cast<int>(h);
  for (long y = 0; y < h; ++y) {
    const std::string& row = s[static_cast<size_t>(1 + ncolors + y)];
    // The exact length guarantees that each substr below yields a whole key of cpp characters.
    if (row.size() != static_cast<size_t>(w * cpp)) throw bad("pixel row " + std::to_string(y + 1) + " has the wrong length");
    for (long x = 0; x < w; ++x) {
      auto it = table.find(row.substr(static_cast<size_t>(x * cpp), static_cast<size_t>(cpp)));
      if (it == table.end()) throw bad("pixel row " + std::to_string(y + 1) + " uses an undefined colour");
      img.px.push_back(it->second);
    }
  }
  return img;
}

bool is_xpm(const std::string& path) {
  return path.size() > 4 && upper(path.substr(path.size() - 4)) == ".XPM";
}

// Little-endian read. The casts through unsigned char stop bytes of 0x80 and up from being
// sign-extended; the caller must have checked that at + 1 lies inside the string.
std::uint32_t get16(const std::string& d, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
std::uint32_t get32(const std::string& d, size_t at) { return get16(d, at) | (get16(d, at + 2) << 16); }

// A BMP file as a packed DIB: header, colour table (and bit masks), rows.
std::string read_bmp(const std::string& path, const Token& at) {
  std::string f = read_file(path, at);
  auto bad = [&](const std::string& why) -> Error { return Error(at.where() + ": error: " + path + ": " + why); };
  // 54 bytes are the 14-byte file header and the smallest info header of 40, so the fixed offsets
  // read below all lie inside the file.
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') throw bad("not a BMP file");
  std::uint32_t off = get32(f, 10), hsize = get32(f, 14);
  if (hsize != 40 && hsize != 108 && hsize != 124) throw bad("unsupported BMP header size " + std::to_string(hsize));
  if (14 + static_cast<size_t>(hsize) > f.size()) throw bad("BMP file is cut short");
  auto w = static_cast<std::int32_t>(get32(f, 18)), h = static_cast<std::int32_t>(get32(f, 22));
  std::uint32_t bpp = get16(f, 28), comp = get32(f, 30), used = get32(f, 46);
  // A negative height marks a top-down BMP. It is allowed here, and the lower bound keeps the
  // negation further down from overflowing.
  if (w <= 0 || h == 0 || w > 16384 || h > 16384 || h < -16384) throw bad("bad BMP size");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw bad("bad BMP depth");
  if (comp != 0 && comp != 3) throw bad("compressed BMP files are not supported");
  // A count of 0 means a full table at depths up to 8, so 16 entries at 4 bits. Deeper images need
  // no table, but one that is declared is kept.
  size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : used;
  if (bpp <= 8 && colours > (1u << bpp)) throw bad("bad BMP colour count");
  // With a 40-byte header the three colour masks follow it as 12 extra bytes; the longer headers
  // contain them already.
  size_t masks = (comp == 3 && hsize == 40) ? 12 : 0;
  size_t table = 14 + hsize;
  // Rows are rounded up to whole 32-bit words: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 = 2
  // words, so 8 bytes.
  size_t row = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t bits = row * static_cast<size_t>(h < 0 ? -h : h);
  // The test of off against the file size must come before the subtraction, which would otherwise
  // wrap around as an unsigned value.
  if (table + masks + colours * 4 > off || off > f.size() || f.size() - off < bits) throw bad("BMP file is cut short");
  // Drops the file header and any gap before the pixel data, since in a packed DIB the rows follow
  // the table directly. The info header is copied unchanged, including a negative height.
  return f.substr(14, hsize + masks + colours * 4) + f.substr(off, bits);
}

void put_header(std::string& out, int w, int h, int bpp, std::uint32_t image_size, std::uint32_t colours) {
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(h));
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(bpp));
  put32(out, 0);
  put32(out, image_size);
  put32(out, 0);
  put32(out, 0);
  put32(out, colours);
  put32(out, 0);
}

std::string dib_of(const Image& img) {
  // Colours are listed in order of first appearance, from the top row down.
  std::vector<Rgba> pal;
  for (Rgba c : img.px) {
    c.clear = false;  // a clear pixel of a bitmap is white
    if (std::find(pal.begin(), pal.end(), c) == pal.end()) pal.push_back(c);
  }
  // For example, 2 colours take 1 bit, 3 take 4 bits, 17 take 8 bits, and 257 take 24 bits with no
  // table.
  int bpp = pal.size() <= 2 ? 1 : pal.size() <= 16 ? 4 : pal.size() <= 256 ? 8 : 24;
  // Puts white at index 1 in a two-colour image, whichever colour appears first. This has to
  // precede the rows, whose indices are positions in pal.
  if (bpp == 1 && pal.size() == 2 && pal[0] == Rgba{255, 255, 255, false}) std::swap(pal[0], pal[1]);
  size_t row = ((static_cast<size_t>(img.w) * static_cast<size_t>(bpp) + 31) / 32) * 4;
  std::string out;
  put_header(out, img.w, img.h, bpp, static_cast<std::uint32_t>(row * static_cast<size_t>(img.h)),
             bpp <= 8 ? static_cast<std::uint32_t>(pal.size()) : 0);
  if (bpp <= 8)
    for (const auto& c : pal) {
      out += static_cast<char>(c.b);
      out += static_cast<char>(c.g);
      out += static_cast<char>(c.r);
      out += '\0';
    }
  for (int y = img.h - 1; y >= 0; --y) {
    std::string bytes(row, '\0');
    for (int x = 0; x < img.w; ++x) {
      Rgba c = img.px[static_cast<size_t>(y * img.w + x)];
      c.clear = false;
      if (bpp == 24) {
        bytes[static_cast<size_t>(x) * 3] = static_cast<char>(c.b);
        bytes[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(c.g);
        bytes[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(c.r);
        continue;
      }
      // The search cannot miss, because pal was built from these same pixels with the flag reset
      // in the same way.
      auto idx = static_cast<unsigned>(std::find(pal.begin(), pal.end(), c) - pal.begin());
      size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bpp);
      // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 2 gives bit 8 and
      // shift 4, the high half of byte 1; x = 3 gives bit 12 and shift 0, the low half.
      unsigned shift = 8 - static_cast<unsigned>(bpp) - (bit % 8);
      bytes[bit / 8] = static_cast<char>(static_cast<unsigned char>(bytes[bit / 8]) | (idx << shift));
    }
    out += bytes;
  }
  return out;
}

std::string icon_of(const Image& img) {
  size_t xor_row = static_cast<size_t>(img.w) * 4;
  // The mask has its own padding to 4 bytes: a width of 32 gives 4 bytes a row, a width of 48
  // gives 8. Colour rows at 4 bytes a pixel need none.
  size_t and_row = ((static_cast<size_t>(img.w) + 31) / 32) * 4;
  std::string out;
  // The doubled height and the image size both cover colour rows and mask: a 32 by 32 icon has
  // (128 + 4) * 32 = 4224 bytes.
  put_header(out, img.w, img.h * 2, 32, static_cast<std::uint32_t>((xor_row + and_row) * static_cast<size_t>(img.h)), 0);
  for (int y = img.h - 1; y >= 0; --y)
    for (int x = 0; x < img.w; ++x) {
      const Rgba& c = img.px[static_cast<size_t>(y * img.w + x)];
      // A clear pixel is zero in all four bytes: where the mask keeps the background, a colour
      // other than black would be XORed into it.
      out += static_cast<char>(c.clear ? 0 : c.b);
      out += static_cast<char>(c.clear ? 0 : c.g);
      out += static_cast<char>(c.clear ? 0 : c.r);
      out += static_cast<char>(c.clear ? 0 : 0xFF);
    }
  // The mask follows as a block after all the colour rows, also bottom-up. The leftmost pixel is
  // bit 0x80, so x = 9 sets 0x40 in byte 1.
  for (int y = img.h - 1; y >= 0; --y) {
    std::string bytes(and_row, '\0');
    for (int x = 0; x < img.w; ++x)
      if (img.px[static_cast<size_t>(y * img.w + x)].clear)
        bytes[static_cast<size_t>(x) / 8] = static_cast<char>(static_cast<unsigned char>(bytes[static_cast<size_t>(x) / 8]) | (0x80 >> (x % 8)));
    out += bytes;
  }
  return out;
}

// A BMP's DIB as an icon image: the height doubled and an all-clear-free mask.
std::string icon_of_dib(std::string dib) {
  // These offsets count from the info header, as read_bmp has already removed the 14 bytes of file
  // header.
  auto w = static_cast<std::int32_t>(get32(dib, 4)), h = static_cast<std::int32_t>(get32(dib, 8));
  // Thrown without a place or path, which load_icon_image adds.
  if (h < 0) throw Error("top-down BMP files cannot be icons");
  std::string hh;
  put32(hh, static_cast<std::uint32_t>(h * 2));
  dib.replace(8, 4, hh);
  size_t and_row = ((static_cast<size_t>(w) + 31) / 32) * 4;
  // A zero mask makes every pixel opaque.
  dib.append(and_row * static_cast<size_t>(h), '\0');
  return dib;
}

// The art file's path: beside the script that names it.
std::string art_path(Parser& p, const Token& at) {
  // The folder comes from the token's file: "art/a.bmp" named in "res/app.rc" gives
  // "res/art/a.bmp". An absolute path is used as it is.
  if (p.peek().kind != Token::kString) p.fail(p.peek(), "file name expected (in quotes)");
  std::string file = p.string_literal();
  if (!file.empty() && file[0] == '/') return file;
  size_t slash = at.file.rfind('/');
  return slash == std::string::npos ? file : at.file.substr(0, slash + 1) + file;
}

}  // namespace

// The name's ending alone picks the reader; whatever does not end in .xpm must be a BMP.
std::string load_bitmap_dib(const std::string& path, const Token& at) {
  return is_xpm(path) ? dib_of(read_xpm(path, at)) : read_bmp(path, at);
}

std::string load_icon_image(const std::string& path, const Token& at) {
  if (is_xpm(path)) return icon_of(read_xpm(path, at));
  try {
    return icon_of_dib(read_bmp(path, at));
  } catch (const Error& e) {
    std::string m = e.what();
    // Errors from read_bmp already carry their place and pass through unchanged; only the bare
    // message of icon_of_dib is completed here.
    if (m.find(": error: ") != std::string::npos) throw;
    throw Error(at.where() + ": error: " + path + ": " + m);
  }
}

namespace {
// NAME ICON|BITMAP [options] "file": the art file read by `load`.
void art_statement(Parser& p, const Token& name, const Token& keyword, std::uint16_t type,
                   std::string (*load)(const std::string&, const Token&)) {
  // The calls follow the order of the statement's text, so the options must be skipped before
  // art_path expects the quoted name. A failing load throws before the entry is added.
  kovres::Entry e;
  e.type = type;
  p.name_entry(e, name);
  p.skip_options();
  e.data = load(art_path(p, keyword), keyword);
  p.add(std::move(e), name);
}
}  // namespace

void icon(Parser& p, const Token& name, const Token& keyword) {
  art_statement(p, name, keyword, kovres::kTypeIcon, load_icon_image);
}

// Unlike an icon, a bitmap may come from a top-down BMP.
void bitmap(Parser& p, const Token& name, const Token& keyword) {
  art_statement(p, name, keyword, kovres::kTypeBitmap, load_bitmap_dib);
}

}  // namespace kovrc
