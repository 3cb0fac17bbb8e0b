// kovart <art folder> <output folder>: writes KOVICON's drawn pictures as BMP
// files, the disabled faces of every FACE<n>.xpm, and kovicon_built.rc that
// names them all for the resource compiler.
#include "kovart.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Generates the art files and, alongside, the resource script text that refers to them. main
// passes one string through draw_pictures and then derive_faces; each appends a line for every
// file it makes. The script is written only after both succeed, so a failed run does not write a
// new one.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool draw_pictures(const fs::path& out, std::string& rc) {
  HDC dc = CreateCompatibleDC(0);
  bool ok = true;
  for (const auto& pic : kovart::pictures()) {
    HBITMAP bmp = CreateBitmap(pic.width, pic.height, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    pic.draw(dc, pic.width, pic.height);
    // The bitmap must leave the DC before write_bmp, because GetDIBits requires one that is not
    // selected.
    SelectObject(dc, old);
    fs::path file = out / (pic.name + ".bmp");
    // write_bmp stands before ok so that the remaining pictures are still written after a failure.
    ok = kovart::write_bmp(bmp, pic.width, pic.height, pic.bits, file.string()) && ok;
    DeleteObject(bmp);
    rc += pic.name + " BITMAP \"" + file.string() + "\"\n";
  }
  DeleteDC(dc);
  return ok;
}

bool derive_faces(const fs::path& art, const fs::path& out, std::string& rc) {
  // Keyed by number, so the script's order does not depend on the directory's. The number ends at
  // the dot: FACE12.xpm gives 12, and its disabled face becomes 62.
  std::map<int, fs::path> faces;
  for (const auto& e : fs::directory_iterator(art)) {
    std::string n = e.path().filename().string();
    if (n.rfind("FACE", 0) == 0 && e.path().extension() == ".xpm")
      faces[std::atoi(n.c_str() + 4)] = e.path();
  }
  for (const auto& [id, path] : faces) {
    int off = kovart::disabled_id(id);
    fs::path file = out / ("FACE" + std::to_string(off) + ".xpm");
    std::ofstream o(file, std::ios::binary);
    o << kovart::disabled_face(read_text(path));
    if (!o) return false;
    rc += std::to_string(off) + " ICON \"" + file.string() + "\"\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kovart <art folder> <output folder>\n");
    return 2;
  }
  fs::path art = argv[1], out = argv[2];
  fs::create_directories(out);
  std::string rc = "// Made by kovart at build time: the drawn pictures and the disabled faces.\n";
  if (!draw_pictures(out, rc) || !derive_faces(art, out, rc)) {
    std::fprintf(stderr, "kovart: cannot write the art into %s\n", out.c_str());
    return 1;
  }
  std::ofstream o(out / "kovicon_built.rc", std::ios::binary);
  o << rc;
  return o ? 0 : 1;
}
