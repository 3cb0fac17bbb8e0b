// kovpackage: makes the package folder setup installs from, out of a build.
//
//   kovpackage <build's program folder> <source tree> <WAVE prompt folder> <package folder> [--disks 2]
//
// The folder holds SETUP.EXE, the wave converter and the Program Manager
// with the libraries they load, and the fax printer's PPD, unpacked;
// everything else packed (SZDD) as setup expands it: INSTALL.INI, FAX.INI,
// the list files, PROGRAM\ (the suite's libraries under their own names, the
// print service and the service tool kovsvc, the wave converter KOVWAVE.EXE),
// DATA\, SCRIPT1\ (the WAVE prompts), txt.pck (the prompts' text side
// files), PROGCHIP\ (the main program and the
// compression library build of every chipset family), DATACHIP\ (the
// settings and install size of every chipset) and the chipsets' prompt
// folders with the prompts opened by their bare name, coded here by setup's
// own conversion. With --disks 2 the prompts go on a second disk (DISK1\ and
// DISK2\ of the package folder).
#include "prompts.h"
#include "setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p, bool* ok = nullptr) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (ok) *ok = static_cast<bool>(in) || in.eof();
  return s.str();
}

// A WAVE prompt as the conversion counts it: its size, its rate and the
// bytes of its samples.
struct Wave {
  unsigned long long size = 0, data = 0;
  unsigned rate = 0;
};

struct Package {
  fs::path bin, source, waves, disk1, disk2, work;
  // The expanded bytes of each file of the set, by its name in a disk folder;
  // the WAVE prompts by the same name; the bytes of the texts in txt.pck.
  std::map<std::string, unsigned long long> sizes;
  std::map<std::string, Wave> waves_at;
  unsigned long long texts = 0;
  bool failed = false;

  void fail(const std::string& what) {
    if (!failed) std::fprintf(stderr, "kovpackage: %s\n", what.c_str());
    failed = true;
  }
  // One file of the set; `pack` stores it compressed as setup expands it.
  void put(const fs::path& disk, const std::string& rel, const std::string& data, bool pack = true,
           bool program = false) {
    const fs::path to = disk / rel;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    std::ofstream out(to, std::ios::binary);
    const std::string bytes = pack ? kovplat::lz_pack(data) : data;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) return fail("cannot write " + to.string());
    if (program) fs::permissions(to, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                 fs::perm_options::add, ec);
    sizes[rel] = data.size();
    if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".WAV") == 0) waves_at[rel] = wave_of(data);
  }
  static Wave wave_of(const std::string& d) {
    Wave w;
    w.size = d.size();
    auto le32 = [&](size_t at) {
      return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
             uint32_t(uint8_t(d[at + 3])) << 24;
    };
    for (size_t at = 12; d.size() >= 12 && at + 8 <= d.size(); at += 8 + le32(at + 4) + (le32(at + 4) & 1)) {
      if (d.compare(at, 4, "fmt ") == 0 && at + 16 <= d.size()) w.rate = le32(at + 12);
      if (d.compare(at, 4, "data") == 0) {
        w.data = le32(at + 4);
        break;
      }
    }
    return w;
  }
  std::string built(const std::string& name) { return input(bin / name); }
  // A file the package is made of: missing or empty fails the package.
  std::string input(const fs::path& p) {
    bool ok = false;
    std::string d = slurp(p, &ok);
    if (!ok || d.empty()) fail("cannot read " + p.string());
    return d;
  }
};

// The libraries of the build a program loads (its own and theirs), by ldd.
std::set<std::string> libraries(const fs::path& bin, const std::string& program) {
  std::set<std::string> out;
  const std::string cmd = "ldd '" + (bin / program).string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string name, arrow, where;
    in >> name >> arrow >> where;
    if (arrow == "=>" && fs::path(where).parent_path() == bin) out.insert(name);
  }
  pclose(p);
  return out;
}

const int kVendors[] = {0, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 18, 21, 22, 31, 41, 51, 52, 98};
const int kVariants[] = {0, 3, 4, 6, 8};

// Codes the prompts opened by a bare name for each chipset's prompt folder
// with setup's own conversion, named without an extension.
bool code_bare_prompts(Package* pk, const fs::path& disk, const std::vector<std::string>& bare) {
  std::set<std::string> done;
  for (int vendor : kVendors) {
    std::string folder;
    for (const auto& row : inst::INS_chipsettable(vendor))
      if (row.target == "SCRIPT1" && row.source != "SCRIPT1") folder = row.source;
    if (folder.empty() || !done.insert(folder).second) continue;
    inst::SetupState s;
    if (inst::INS_open(&s.ctx) != 0) return false;
    s.vendor = vendor;
    const inst::PromptFamily fam = inst::INS_promptfamily(vendor, 0);
    if (!fam.own_code) s.sblib = LoadLibrary(inst::INS_coderbuild(inst::INS_familycode(vendor, 0)).c_str());
    bool ok = fam.own_code || s.sblib;
    for (const std::string& name : bare) {
      if (!ok) break;
      const std::string voice = "P:\\" + name + ".VOX";
      ok = inst::LV_scaleratio(&s, "W:\\" + name + ".WAV", voice, fam.bits) == 0;
      const fs::path host = pk->work / (name + ".VOX");
      if (ok) pk->put(disk, folder + "/" + name, pk->input(host));
      fs::remove(host);
    }
    if (s.sblib) FreeLibrary(s.sblib);
    inst::INS_close(s.ctx);
    if (!ok) {
      pk->fail("cannot code the prompts of " + folder);
      return false;
    }
  }
  return true;
}

// The prompt names of the text table, and which are opened by a bare name.
bool read_prompts(const fs::path& table, std::vector<std::string>* named, std::vector<std::string>* bare) {
  std::ifstream in(table);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    if (bar == std::string::npos || bar == 0) return false;
    (line.compare(line.rfind('|'), std::string::npos, "|bare") == 0 ? bare : named)->push_back(line.substr(0, bar));
  }
  return true;
}

// The pack of text side files: int32 length, 13-byte 8.3 name, the data.
std::string text_pack(Package* pk, const std::vector<std::string>& named) {
  std::string pck;
  for (const std::string& n : named) {
    const std::string data = pk->input(pk->waves / (n + ".TXT"));
    const std::string file = n + ".TXT";
    const uint32_t len = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) pck += char(len >> (8 * i) & 0xFF);
    std::string name(13, '\0');
    std::memcpy(name.data(), file.data(), std::min<size_t>(12, file.size()));
    pck += name + data;
    pk->texts += data.size();
  }
  return pck;
}

// What setup counts on its progress meter for one chipset (on Windows NT,
// where the platform says it runs): every byte it expands (its library
// KOVINS, FAX.INI, the uninstaller, the chipset's settings, program and
// coder, the texts, the folders of the common and chipset tables), and each
// WAVE prompt it converts once more, with the codes the conversion in its
// own process writes.
unsigned long long install_size(const Package& pk, const std::string& code, int vendor, int variant) {
  auto at = [&](const std::string& rel) {
    auto it = pk.sizes.find(rel);
    return it == pk.sizes.end() ? 0ull : it->second;
  };
  const std::string build = inst::INS_isrockwell(vendor) ? "PCT" : inst::INS_familycode(vendor, variant);
  unsigned long long total = pk.texts;
  for (const std::string& f : {std::string("KOVINS.DLL"), std::string("FAX.INI"), std::string("KOVUNINS.DLL"),
                               std::string("OMUNINST.EXE"), "DATACHIP/OMDESK." + code, std::string("PROGCHIP/OMDESK.EXE"),
                               "PROGCHIP/KOVSB95." + build})
    total += at(f);
  const inst::PromptFamily fam = inst::INS_promptfamily(vendor, 0);
  std::vector<inst::DirRow> rows = inst::INS_commontable();
  for (const auto& r : inst::INS_chipsettable(vendor)) rows.push_back(r);
  for (const auto& row : rows) {
    for (const auto& [rel, n] : pk.sizes) {
      if (rel.compare(0, row.source.size() + 1, row.source + "/") != 0 || rel.find('/', row.source.size() + 1) != std::string::npos)
        continue;
      total += n;
      auto w = pk.waves_at.find(rel);
      const std::string name = rel.substr(row.source.size() + 1);
      if (row.target != "SCRIPT1" || w == pk.waves_at.end() || name == "RINGING.WAV" || name == "PHONE.WAV" || vendor == 14)
        continue;
      total += w->second.size;
      if (vendor != 13 && !fam.rockwell_rule && w->second.rate > 0) {
        // One block of codes counted per block of samples at the modem's rate.
        const unsigned long long samples = w->second.data / 2 * unsigned(fam.rate) / w->second.rate;
        const unsigned long long per = unsigned(fam.block) / 2;
        total += (samples + per) / per * unsigned(fam.block);
      }
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 7 && std::strcmp(argv[5], "--disks") == 0)) {
    std::fprintf(stderr,
                 "usage: kovpackage <build's program folder> <source tree> <WAVE prompt folder> <package folder> "
                 "[--disks 2]\n");
    return 2;
  }
  const int disks = argc == 7 ? std::atoi(argv[6]) : 1;
  if (disks != 1 && disks != 2) {
    std::fprintf(stderr, "kovpackage: --disks takes 1 or 2, not \"%s\"\n", argv[6]);
    return 2;
  }
  Package pk;
  pk.bin = fs::absolute(argv[1]);
  pk.source = fs::absolute(argv[2]);
  pk.waves = fs::absolute(argv[3]);
  const fs::path out = fs::absolute(argv[4]);
  std::error_code ec;
  if (fs::exists(out) && !fs::is_empty(out, ec)) {
    std::fprintf(stderr, "kovpackage: %s is not empty\n", out.c_str());
    return 1;
  }
  pk.disk1 = disks == 2 ? out / "DISK1" : out;
  pk.disk2 = disks == 2 ? out / "DISK2" : out;
  const fs::path work = pk.work = out / ".kovpackage-work";
  fs::create_directories(pk.disk1, ec);
  fs::create_directories(pk.disk2, ec);
  fs::create_directories(work, ec);
  if (ec) {
    std::fprintf(stderr, "kovpackage: cannot create %s\n", out.c_str());
    return 1;
  }
  // Setup's conversion works on the platform's drives: W: the WAVE prompts,
  // P: the work folder.
  const fs::path root = work / "root";
  fs::create_directories(root, ec);
  {
    std::ofstream ini(root / "platform.ini");
    ini << "[DRIVES]\nW=" << pk.waves.string() << "\nP=" << work.string() << "\n";
  }
  setenv("KOV_ROOT", root.c_str(), 1);

  std::vector<std::string> named, bare;
  if (!read_prompts(pk.source / "tools/kovprompts/prompts.txt", &named, &bare)) {
    std::fprintf(stderr, "kovpackage: cannot read the prompt table\n");
    return 1;
  }

  // Setup, the wave converter and the Program Manager (which the platform
  // starts for setup's program group) run from the folder, with their
  // libraries.
  pk.put(pk.disk1, "SETUP.EXE", pk.built("setup"), false, true);
  std::set<std::string> own = libraries(pk.bin, "setup");
  for (const char* helper : {"kovwave", "kovprogman"}) {
    pk.put(pk.disk1, helper, pk.built(helper), false, true);
    for (const auto& l : libraries(pk.bin, helper)) own.insert(l);
  }
  for (const auto& l : own) pk.put(pk.disk1, l, pk.built(l), false);
  pk.put(pk.disk1, "KOVINS.DLL", pk.built("libkovins.so"), false);
  // The fax printer's PPD, for the Add Printer step.
  pk.put(pk.disk1, "kovfax.ppd", pk.built("kovfax.ppd"), false);
  pk.put(pk.disk1, "KOVUNINS.DLL", pk.built("libkovunins.so"));
  pk.put(pk.disk1, "OMUNINST.EXE", pk.built("omuninst"), true, true);

  pk.put(pk.disk1, "FAX.INI", "[FAX]\r\nNAME=OMDESK\r\nTITLE=OMDESK\r\n");
  pk.put(pk.disk1, "FAX.LST", "    1 Find my modem\r\n    2 Any other modem\r\n", false);
  pk.put(pk.disk1, "ICONS.LST", "#OMDESK.EXE\r\n\r\nOMDESK\r\n#OMDESK.EXE\r\n", false);

  // PROGRAM\: the suite's libraries (those the programs link and those they
  // load by name), and the print service.
  std::set<std::string> suite;
  for (const auto& e : fs::directory_iterator(pk.bin, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("libkov", 0) != 0 || e.path().extension() != ".so" || n.find("test") != std::string::npos) continue;
    if (n == "libkovins.so" || n == "libkovunins.so" || n.rfind("libkovsb95_", 0) == 0) continue;
    suite.insert(n);
  }
  for (const auto& l : suite) pk.put(pk.disk1, "PROGRAM/" + l, pk.built(l));
  pk.put(pk.disk1, "PROGRAM/KOVPMON.EXE", pk.built("kovpmon"), true, true);
  // The service tool, which starts the print service with the machine (and
  // carries out the moves kept for its start), by the name the platform
  // looks for beside the programs.
  pk.put(pk.disk1, "PROGRAM/kovsvc", pk.built("kovsvc"), true, true);
  // The wave converter that OMDESK starts for the default family's WAVE
  // import and export.
  pk.put(pk.disk1, "PROGRAM/KOVWAVE.EXE", pk.built("kovwave"), true, true);
  pk.put(pk.disk1, "DATA/REPORT.INI", pk.input(pk.source / "faxdesk/report/REPORT.INI"));

  // The prompts: the WAVE files and the ring sounds; their texts packed.
  for (const auto& n : named) pk.put(pk.disk2, "SCRIPT1/" + n + ".WAV", pk.input(pk.waves / (n + ".WAV")));
  for (const char* n : {"PHONE.WAV", "RINGING.WAV"}) pk.put(pk.disk2, std::string("SCRIPT1/") + n, pk.input(pk.waves / n));
  pk.put(pk.disk1, "txt.pck", text_pack(&pk, named), false);
  if (!code_bare_prompts(&pk, pk.disk2, bare)) {
    fs::remove_all(out, ec);  // empty or absent before
    return 1;
  }

  // The chipsets: the program, the compression library of each family,
  // the settings of each chipset from the one template.
  pk.put(pk.disk1, "PROGCHIP/OMDESK.EXE", pk.built("omdesk"), true, true);
  const std::string tmpl = pk.input(pk.source / "install/package/OMDESK.INI.in");
  std::map<std::string, std::pair<int, int>> settings;  // by file code: vendor and variant
  std::set<std::string> families = {"PCT"};
  for (int vendor : kVendors) {
    for (int variant : kVariants) {
      settings.emplace(inst::INS_filecode(vendor, variant), std::pair<int, int>{vendor, variant});
      families.insert(inst::INS_familycode(vendor, variant));
    }
  }
  for (const auto& f : families) pk.put(pk.disk1, "PROGCHIP/KOVSB95." + f, pk.built("lib" + inst::INS_coderbuild(f) + ".so"));
  for (const auto& [code, chip] : settings) {
    std::string ini = tmpl;
    const size_t at = ini.find("@VENDOR@");
    if (at == std::string::npos) {
      pk.fail("the settings template has no @VENDOR@");
      break;
    }
    ini.replace(at, 8, std::to_string(chip.first));
    pk.put(pk.disk1, "DATACHIP/OMDESK." + code, ini);
  }

  // The disk markers; now that every file is counted, each chipset's install
  // size, and the space the largest needs on the target drive.
  pk.put(pk.disk1, "1.txt", "", false);
  if (disks == 2) pk.put(pk.disk2, "2.txt", "", false);
  pk.put(pk.disk2, "lastdisk.txt", "", false);
  unsigned long long space = 0;
  for (const auto& [code, chip] : settings) {
    const unsigned long long size = install_size(pk, code, chip.first, chip.second);
    space = std::max(space, size);
    pk.put(pk.disk1, "DATACHIP/FILESIZE." + code, std::to_string(size) + "\r\n", false);
  }
  pk.put(pk.disk1, "INSTALL.INI",
         "[GENERAL]\r\nWHICHPROGRAM=5\r\nVERSION=" KOV_PACKAGE_VERSION "\r\nDISKSPACE=" + std::to_string(space) + "\r\n",
         false);
  fs::remove_all(pk.failed ? out : work, ec);  // a failed package goes whole (the folder was empty)
  return pk.failed ? 1 : 0;
}
