// The printer destinations: "PDF file", the CUPS queues and FILE: entries of
// WIN.INI; their settings from platform.ini; WIN.INI [devices] and
// [windows] Device kept in step; EnumPrinters and DeviceCapabilities.
#include "spool.h"
#include "../fs/fs.h"
#include "../ipc/ipc.h"
#include "../profile/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <strings.h>

namespace kovplat::spool {
namespace {

std::string settings_file() { return install_root() + "/platform.ini"; }
std::string trimmed(std::string s);

// A missing key and an empty value both come back as an empty string, and a value over 511
// characters is cut.
std::string profile_value(const char* section, const char* key, const char* file) {
  char buf[512] = {};
  GetPrivateProfileString(section, key, "", buf, sizeof buf, file);
  return buf;
}

// "<dpi>[,banding][,<paper>]" from platform.ini [PRINTERS].
void apply_settings(Destination& d) {
  std::string v = profile_value("PRINTERS", d.name.c_str(), settings_file().c_str());
  if (v.empty()) return;
  int dpi = std::atoi(v.c_str());
  // A resolution out of range, or a value that does not start with a number, leaves the
  // destination's default.
  if (dpi >= 72 && dpi <= 1200) d.dpi = dpi;
  std::stringstream parts(v);
  for (std::string part; std::getline(parts, part, ',');) {
    part = trimmed(part);
    if (strcasecmp(part.c_str(), "banding") == 0) d.banding = true;
    for (const Paper& p : papers())
      if (strcasecmp(part.c_str(), p.name) == 0) d.paper = p.id;
  }
}

// Reads the form the profile calls return for a section: strings that each end in a NUL, with an
// empty one behind the last. The walk stops at that or at n.
std::vector<std::string> split_list(const char* buf, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n && buf[i];) {
    std::string s(buf + i);
    i += s.size() + 1;
    out.push_back(s);
  }
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = s.find_first_not_of(" \t");
  return i == std::string::npos ? std::string() : s.substr(i);
}

// The port part of a [devices] value ("driver,port[,more ports]").
std::string port_of(const std::string& value) {
  size_t c = value.find(',');
  if (c == std::string::npos) return {};
  std::string rest = value.substr(c + 1);
  // "drv,FILE:,LPT1:" leaves rest as "FILE:,LPT1:" and gives "FILE:". With one port the inner find
  // returns npos and substr takes everything.
  return trimmed(rest.substr(0, rest.find(',')));
}

std::vector<std::pair<std::string, std::string>> win_ini_devices(bool raw) {
  std::vector<char> buf(32768);
  DWORD n = raw ? GetPrivateProfileSection("devices", buf.data(), static_cast<DWORD>(buf.size()), "WIN.INI")
                : 0;
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& line : split_list(buf.data(), n)) {
    size_t eq = line.find('=');
    // A line without "=" is no device entry and is passed over.
    if (eq == std::string::npos) continue;
    out.emplace_back(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
  }
  return out;
}

// Recursive because reading WIN.INI while publishing can come back into publish_to_win_ini on the
// same thread, through the read hook.
std::recursive_mutex& mu() {
  static std::recursive_mutex m;
  return m;
}
// Set while this thread publishes. It ends that re-entry at once; without it the hook and the
// publishing could call each other without end.
thread_local bool publishing = false;

OutputNameHook& output_hook() {
  static OutputNameHook h;
  return h;
}

// The WIN.INI hook is installed when the library loads.
struct InstallHook {
  InstallHook() {
    set_win_ini_read_hook([](LPCSTR section) {
      // Only these two sections are written by publish_to_win_ini, so reads of others skip the
      // work.
      if (section && (strcasecmp(section, "devices") == 0 || strcasecmp(section, "windows") == 0))
        publish_to_win_ini();
    });
  }
} install_hook;

}  // namespace

// Sizes are in tenths of a millimetre, so A4 is 2100 by 2970. The first entry is also the fallback
// of paper_of and must stay a sensible default.
const std::vector<Paper>& papers() {
  static const std::vector<Paper> list{
      {DMPAPER_LETTER, "Letter", 2159, 2794}, {DMPAPER_LEGAL, "Legal", 2159, 3556}, {DMPAPER_A4, "A4", 2100, 2970}};
  return list;
}

// An unknown id gives Letter instead of failing, so callers need no check.
const Paper& paper_of(short id) {
  for (const Paper& p : papers())
    if (p.id == id) return p;
  return papers().front();
}

// Works in pixels. Letter at 300 dpi is 2550 by 3300 with offsets 75 and 50; landscape swaps both
// pairs to 3300 by 2550 with 50 and 75.
PageGeometry page_geometry(int dpi, short paper, bool landscape) {
  PageGeometry g;
  g.dpi = dpi;
  if (paper == DMPAPER_LETTER || paper == DMPAPER_LEGAL) {  // whole inches and halves: exact
    g.phys_w = dpi * 17 / 2;
    g.phys_h = paper == DMPAPER_LEGAL ? dpi * 14 : dpi * 11;
  } else {
    const Paper& p = paper_of(paper);
    // 254 tenths of a millimetre make an inch, and adding 127 rounds to the nearest pixel. A4 at
    // 300 dpi: (630000 + 127) / 254 = 2480 wide and 3508 high.
    g.phys_w = static_cast<int>((static_cast<long>(p.width) * dpi + 127) / 254);
    g.phys_h = static_cast<int>((static_cast<long>(p.height) * dpi + 127) / 254);
  }
  g.off_x = dpi / 4;
  g.off_y = dpi / 6;
  if (landscape) {
    std::swap(g.phys_w, g.phys_h);
    std::swap(g.off_x, g.off_y);
  }
  return g;
}

// Builds the list afresh on each call: the PDF folder first, then the CUPS queues, then the FILE:
// entries of WIN.INI. The PDF entry is added without any condition, so the list is never empty,
// and default_destination relies on that.
std::vector<Destination> destinations() {
  std::vector<Destination> out;
  std::string cups_default;
  Destination pdf;
  pdf.name = kPdfFolderName;
  pdf.port = kPdfPort;
  out.push_back(pdf);
  for (const std::string& q : cups_queues(&cups_default)) {
    Destination d;
    d.kind = Destination::Cups;
    d.name = q;
    d.port = kCupsPort;
    d.is_default = q == cups_default;
    cups_queue_device(q, &d.model, &d.uri);
    out.push_back(d);
  }
  // Without a CUPS default the PDF folder takes that role.
  if (cups_default.empty()) out[0].is_default = true;
  for (const auto& [name, value] : win_ini_devices(true)) {
    if (strcasecmp(port_of(value).c_str(), kFilePort) != 0) continue;
    bool dup = false;
    // Names are compared without case and the earlier entry wins, so a FILE: entry cannot hide a
    // queue or the PDF folder.
    for (const Destination& d : out) dup = dup || strcasecmp(d.name.c_str(), name.c_str()) == 0;
    if (dup) continue;
    Destination d;
    d.kind = Destination::File;
    d.name = name;
    d.port = kFilePort;
    out.push_back(d);
  }
  // Done last so that platform.ini applies to all three kinds alike, looked up by printer name.
  for (Destination& d : out) apply_settings(d);
  return out;
}

// Ignores case. On false, out is left untouched; a null out only asks whether the name exists.
bool find_destination(const std::string& name, Destination* out) {
  for (const Destination& d : destinations())
    if (strcasecmp(d.name.c_str(), name.c_str()) == 0) {
      if (out) *out = d;
      return true;
    }
  return false;
}

Destination default_destination() {
  std::vector<Destination> all = destinations();
  for (const Destination& d : all)
    if (d.is_default) return d;
  // Reached when no entry carries the mark, for example if CUPS names a default that is not among
  // its queues. The PDF folder is then taken.
  return all.front();
}

// Brings WIN.INI in step in three passes: drop our entries whose queue is gone, write the present
// ones, then repair the default device. It runs from the read hook and from EnumPrinters.
void publish_to_win_ini() {
  std::lock_guard<std::recursive_mutex> g(mu());
  if (publishing) return;
  publishing = true;
  std::vector<Destination> all = destinations();
  // Entries of our driver that name a queue that is gone are dropped; every
  // other entry (the user's, the fax printer's) stays as it is.
  for (const auto& [name, value] : win_ini_devices(true)) {
    // An entry is ours if its value starts with our driver name and its port is not FILE:, since
    // FILE: entries belong to the user.
    bool ours = strncasecmp(value.c_str(), kDriver, std::strlen(kDriver)) == 0 &&
                strcasecmp(port_of(value).c_str(), kFilePort) != 0;
    bool known = false;
    for (const Destination& d : all) known = known || strcasecmp(d.name.c_str(), name.c_str()) == 0;
    // A null value deletes the key.
    if (ours && !known) WritePrivateProfileString("devices", name.c_str(), nullptr, "WIN.INI");
  }
  for (const Destination& d : all) {
    // These entries were read from WIN.INI in the first place.
    if (d.kind == Destination::File) continue;
    std::string v = std::string(kDriver) + "," + d.port;
    // Compared first so that an unchanged entry causes no write.
    if (profile_value("devices", d.name.c_str(), "WIN.INI") != v)
      WritePrivateProfileString("devices", d.name.c_str(), v.c_str(), "WIN.INI");
  }
  std::string dev = profile_value("windows", "Device", "WIN.INI");
  std::string dev_name = trimmed(dev.substr(0, dev.find(',')));
  // The user's choice of default stays as long as its name still has a [devices] entry; only a
  // missing or dead one is replaced.
  bool listed = !dev_name.empty() && !profile_value("devices", dev_name.c_str(), "WIN.INI").empty();
  if (!listed) {
    Destination d = default_destination();
    std::string v = d.name + "," + kDriver + "," + d.port;
    WritePrivateProfileString("windows", "Device", v.c_str(), "WIN.INI");
  }
  publishing = false;
}

std::string pdf_folder() {
  std::string v = profile_value("PRINTERS", "FOLDER", settings_file().c_str());
  // The setting is a Windows path like the fallback, and both go through to_host_path.
  return to_host_path(v.empty() ? "C:\\PRINTED" : v);
}

void set_output_name_hook(OutputNameHook hook) { output_hook() = std::move(hook); }

// Without a hook the answer is empty, which StartDoc treats as a cancelled print.
std::string ask_output_name(const std::string& device) {
  OutputNameHook h = output_hook();
  return h ? h(device) : std::string();
}

}  // namespace kovplat::spool

using namespace kovplat::spool;

namespace {

// Lays out PRINTER_INFO_2 records at the front of the buffer and their
// strings behind them, as the spooler does.
class InfoWriter {
 public:
  // The strings start right behind room for count records, so count must equal the number of
  // records the caller later copies to the front.
  InfoWriter(LPBYTE buf, DWORD size, size_t count)
      : buf_(buf), size_(size), str_(count * sizeof(PRINTER_INFO_2A)), need_(str_) {}
  // Counts each string even when it does not fit, so one pass over all printers gives the full
  // size needed. "RAW" adds 4 bytes with its NUL. The offset only grows, so once one string is too
  // long for the buffer all later ones return null too.
  LPSTR put(const std::string& s) {
    size_t at = str_;
    str_ += s.size() + 1;
    need_ = str_;
    if (!buf_ || need_ > size_) return nullptr;
    std::memcpy(buf_ + at, s.c_str(), s.size() + 1);
    // The pointer leads into the caller's buffer and is good only as long as that buffer is.
    return reinterpret_cast<LPSTR>(buf_ + at);
  }
  bool fits() const { return buf_ && need_ <= size_; }
  size_t needed() const { return need_; }

 private:
  LPBYTE buf_;
  DWORD size_;
  size_t str_, need_;
};

// The port a CUPS queue shows: the file's name when its kovfax: device
// writes a port file straight into the Windows system folder, else CUPS:.
std::string cups_port(const Destination& d) {
  const std::string scheme = "kovfax:";
  if (d.uri.compare(0, scheme.size(), scheme) != 0) return kCupsPort;
  std::string path = d.uri.substr(scheme.size());
  while (path.rfind("//", 0) == 0) path.erase(0, 1);
  char sys[MAX_PATH] = "";
  GetSystemDirectory(sys, sizeof sys);
  std::string dir = kovplat::to_host_path(sys);
  size_t slash = path.find_last_of('/');
  // Only a file directly in the system folder counts. With "/sys" as that folder, "/sys/FAX1"
  // shows FAX1, while "/sys/sub/FAX1" and a path ending in a slash show the CUPS port.
  if (dir.empty() || slash == std::string::npos || path.substr(0, slash) != dir || slash + 1 == path.size())
    return kCupsPort;
  return path.substr(slash + 1);
}

// Writes the strings through w and returns the record by value; EnumPrinters puts it in the buffer
// later. Fields not set here stay zero.
PRINTER_INFO_2A info_for(const Destination& d, InfoWriter& w) {
  PRINTER_INFO_2A p{};
  const bool cups = d.kind == Destination::Cups;
  p.pPrinterName = w.put(d.name);
  p.pShareName = w.put("");
  p.pPortName = w.put(cups ? cups_port(d) : d.port);
  // A queue shows its own model as driver when CUPS knows one.
  p.pDriverName = w.put(cups && !d.model.empty() ? d.model : kDriver);
  p.pComment = w.put(d.kind == Destination::PdfFolder ? "PDF files in a folder" : "");
  p.pLocation = w.put(d.kind == Destination::PdfFolder ? pdf_folder() : "");
  p.pPrintProcessor = w.put("kovpdf");
  p.pDatatype = w.put("RAW");
  p.pParameters = w.put("");
  p.pSepFile = w.put("");
  p.Attributes = PRINTER_ATTRIBUTE_LOCAL | (d.is_default ? PRINTER_ATTRIBUTE_DEFAULT : 0);
  p.Priority = p.DefaultPriority = 1;
  return p;
}

// Printers outside CUPS with a driver and port of their own, from
// platform.ini [PRINTERPORTS] "name=driver,port" (a fax printer's port file).
struct PortPrinter {
  std::string name, driver, port;
};
std::vector<PortPrinter> port_printers() {
  std::vector<PortPrinter> out;
  std::vector<char> buf(32768);
  DWORD n = GetPrivateProfileSection("PRINTERPORTS", buf.data(), static_cast<DWORD>(buf.size()),
                                     settings_file().c_str());
  for (const char* p = buf.data(); p < buf.data() + n && *p; p += std::strlen(p) + 1) {
    std::string line = p;
    // The comma is searched from the "=" on, so one in the name does no harm: "Fax, big=drv,FAX1"
    // gives "Fax, big", "drv" and "FAX1". Without an "=" the line is skipped below.
    size_t eq = line.find('='), comma = line.find(',', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || comma == std::string::npos) continue;
    PortPrinter pp{trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1, comma - eq - 1)),
                   trimmed(line.substr(comma + 1))};
    // An entry with an empty name, driver or port is dropped.
    if (!pp.name.empty() && !pp.driver.empty() && !pp.port.empty()) out.push_back(pp);
  }
  return out;
}

PRINTER_INFO_2A info_for(const PortPrinter& pp, InfoWriter& w) {
  PRINTER_INFO_2A p{};
  p.pPrinterName = w.put(pp.name);
  p.pShareName = w.put("");
  p.pPortName = w.put(pp.port);
  p.pDriverName = w.put(pp.driver);
  p.pComment = w.put("");
  p.pLocation = w.put("");
  p.pPrintProcessor = w.put("kovpdf");
  p.pDatatype = w.put("RAW");
  p.pParameters = w.put("");
  p.pSepFile = w.put("");
  p.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  p.Priority = p.DefaultPriority = 1;
  return p;
}

}  // namespace

// Callers usually call twice: first with no buffer to get ERROR_INSUFFICIENT_BUFFER and the size
// in needed, then with one that large. Flags that ask for neither local printers nor the default
// give success with no records.
KOV_EXPORT BOOL EnumPrintersA(DWORD flags, LPSTR, DWORD level, LPBYTE buf, DWORD size, LPDWORD needed,
                              LPDWORD returned) {
  if (returned) *returned = 0;
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<Destination> all;
  if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT)) all = destinations();
  // The default flag alone asks for one printer; together with the local flag the whole list
  // stands.
  if ((flags & PRINTER_ENUM_DEFAULT) && !(flags & PRINTER_ENUM_LOCAL)) all = {default_destination()};
  publish_to_win_ini();
  std::vector<PortPrinter> extra;
  if (flags & PRINTER_ENUM_LOCAL) extra = port_printers();
  // Both lists must be complete by now, as their total fixes where the strings begin.
  InfoWriter w(buf, size, all.size() + extra.size());
  std::vector<PRINTER_INFO_2A> infos;
  for (const Destination& d : all) infos.push_back(info_for(d, w));
  for (const PortPrinter& pp : extra) infos.push_back(info_for(pp, w));
  if (needed) *needed = static_cast<DWORD>(infos.empty() ? 0 : w.needed());
  if (!infos.empty() && !w.fits()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The records go in last, once it is known that everything fits; their string pointers already
  // lead into buf.
  if (!infos.empty()) std::memcpy(buf, infos.data(), infos.size() * sizeof(PRINTER_INFO_2A));
  if (returned) *returned = static_cast<DWORD>(infos.size());
  return TRUE;
}

namespace {

// With a null out it only counts, which is how callers learn how much room to provide; otherwise
// out must hold all items.
template <class T>
int put_items(LPSTR out, const std::vector<T>& items) {
  if (out) std::memcpy(out, items.data(), items.size() * sizeof(T));
  return static_cast<int>(items.size());
}

// Each name fills a slot of fixed width, zeroed first and cut to width - 1 characters, so every
// slot ends in a NUL.
int put_names(LPSTR out, const std::vector<std::string>& names, size_t width) {
  if (out)
    for (size_t i = 0; i < names.size(); ++i) {
      std::memset(out + i * width, 0, width);
      std::memcpy(out + i * width, names[i].c_str(), std::min(names[i].size(), width - 1));
    }
  return static_cast<int>(names.size());
}

}  // namespace

KOV_EXPORT int DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD cap, LPSTR out, const DEVMODEA*) {
  Destination d;
  if (!device || !find_destination(device, &d)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // Only the resolution is used from this geometry.
  PageGeometry g = letter_geometry(d.dpi, false);
  std::vector<WORD> ids;
  std::vector<POINT> sizes;
  std::vector<std::string> names;
  // Start values beyond any paper in the list, so the first one replaces both. Width and height
  // are tracked apart: the least extent becomes 2100 by 2794, A4's width with Letter's height.
  POINT least{32767, 32767}, most{0, 0};
  for (const Paper& p : papers()) {
    ids.push_back(static_cast<WORD>(p.id));
    sizes.push_back(POINT{p.width, p.height});
    names.push_back(p.name);
    least = POINT{std::min<LONG>(least.x, p.width), std::min<LONG>(least.y, p.height)};
    most = POINT{std::max<LONG>(most.x, p.width), std::max<LONG>(most.y, p.height)};
  }
  // Width goes in the low word and height in the high word, as the extent queries expect.
  auto extent = [](POINT p) { return static_cast<int>(static_cast<DWORD>(p.x) | (static_cast<DWORD>(p.y) << 16)); };
  switch (cap) {
    case DC_FIELDS: return static_cast<int>(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION);
    case DC_PAPERS: return put_items(out, ids);
    case DC_PAPERSIZE: return put_items(out, sizes);
    case DC_MINEXTENT: return extent(least);
    case DC_MAXEXTENT: return extent(most);
    case DC_PAPERNAMES: return put_names(out, names, 64);
    case DC_BINS: return put_items(out, std::vector<WORD>{static_cast<WORD>(DMBIN_AUTO)});
    case DC_BINNAMES: return put_names(out, {"Automatically Select"}, 24);
    // A resolution is an x and y pair of LONGs: two values are written, and 2 / 2 reports one
    // resolution.
    case DC_ENUMRESOLUTIONS: return put_items(out, std::vector<LONG>{g.dpi, g.dpi}) / 2;  // pairs
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 1;
    case DC_DUPLEX: return 0;
    case DC_SIZE: return static_cast<int>(sizeof(DEVMODEA));
    case DC_EXTRA: return 0;
    case DC_VERSION: case DC_DRIVER: return 0x400;
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return -1;
  }
}

namespace {

std::string port_status_file() { return kovplat::ipc_runtime_dir() + "/ports.ini"; }

}  // namespace

// Stores the status as "status,severity,text" under the port's name, where port_status reads it
// back. Only a local server and level 3 are accepted.
KOV_EXPORT BOOL SetPortA(LPSTR server, LPSTR port, DWORD level, LPBYTE info) {
  if (server && *server) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (level != 3) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // These characters have a meaning in an INI file: one of them in the key would break the entry
  // or its section.
  if (!port || !*port || std::strpbrk(port, "=[]\r\n") || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* pi = reinterpret_cast<const PORT_INFO_3A*>(info);
  std::string text = pi->pszStatus ? pi->pszStatus : "";
  // The entry must stay on one line, so line breaks become blanks.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  std::string value;
  // Status 0, severity 0 and no text leave value empty, and the write below then deletes the
  // entry: this is how a status is cleared.
  if (pi->dwStatus || pi->dwSeverity || !text.empty())
    value = std::to_string(pi->dwStatus) + "," + std::to_string(pi->dwSeverity) + "," + text;
  std::string key = port;
  // port_status folds the key the same way, so both must change together.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!WritePrivateProfileString("PORTS", key.c_str(), value.empty() ? nullptr : value.c_str(),
                                 port_status_file().c_str())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Returns false with the outputs untouched when there is no entry or fewer than two commas. Each
// output pointer may be null.
bool kovplat::spool::port_status(const std::string& port, DWORD* status, DWORD* severity, std::string* text) {
  std::string key = port;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char buf[512] = "";
  GetPrivateProfileString("PORTS", key.c_str(), "", buf, sizeof buf, port_status_file().c_str());
  std::string v = buf;
  // Only the first two commas split, so the text may hold more: "3,1,Low, tray 2" has a = 1 and b
  // = 3 and gives status 3, severity 1 and "Low, tray 2".
  size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
  if (b == std::string::npos) return false;
  // strtoul stops at the comma by itself, so the number need not be cut out first.
  if (status) *status = static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10));
  if (severity) *severity = static_cast<DWORD>(std::strtoul(v.c_str() + a + 1, nullptr, 10));
  if (text) *text = v.substr(b + 1);
  return true;
}
