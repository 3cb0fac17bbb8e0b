// Modules: dlopen'ed libraries, libraries linked into the program, and the
// program itself, each known by its link map; resource tables registered by
// the libraries that carry them.
#include "../base/base.h"
#include "../base/module.h"
#include "../base/resblob.h"
#include "../fs/fs.h"
#include "../profile/profile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include <dirent.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kovplat {
namespace {

struct Module {
  struct link_map* lm = nullptr;
  void* dl = nullptr;  // our dlopen reference, when we loaded it
  int refs = 0;
};

struct Blob {
  const unsigned char* data;
  std::size_t size;
  kovres::BlobView view;
};

struct Registry {
  std::recursive_mutex mu;
  std::map<struct link_map*, HMODULE> by_lm;
  std::map<struct link_map*, Blob> blobs;
  // The libraries LoadLibrary loaded, by module name (see module_name).
  std::map<std::string, HMODULE> by_name;
};

Registry& reg() {
  static auto* r = new Registry;
  return *r;
}

struct link_map* lm_of_address(const void* a) {
  Dl_info info;
  struct link_map* lm = nullptr;
  if (!dladdr1(a, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP)) return nullptr;
  return lm;
}

struct link_map* main_lm() {
  static struct link_map* lm = [] {
    struct link_map* m = nullptr;
    void* h = dlopen(nullptr, RTLD_NOW);
    if (h) dlinfo(h, RTLD_DI_LINKMAP, &m);
    return m;
  }();
  return lm;
}

BOOL close_module(HANDLE h) { return FreeLibrary(h); }

// The handle of a link map, made on first sight (registry lock held).
HMODULE handle_for(struct link_map* lm) {
  Registry& r = reg();
  auto it = r.by_lm.find(lm);
  if (it != r.by_lm.end()) return it->second;
  static std::once_flag once;
  std::call_once(once, [] { handle_register_closer(kHandleModule, close_module); });
  auto m = std::make_shared<Module>();
  m->lm = lm;
  HMODULE h = handle_insert(kHandleModule, m);
  r.by_lm[lm] = h;
  return h;
}

std::shared_ptr<Module> module(HMODULE h) {
  if (h == 0) {
    std::lock_guard<std::recursive_mutex> lock(reg().mu);
    h = handle_for(main_lm());
  }
  return handle_get<Module>(h, kHandleModule);
}

std::string self_exe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

std::string file_of(struct link_map* lm) {
  if (!lm || lm == main_lm() || !lm->l_name || !*lm->l_name) return self_exe();
  char buf[PATH_MAX];
  if (realpath(lm->l_name, buf)) return buf;
  return lm->l_name;
}

// "C:\X\KOVLANG.DLL" -> "libkovlang.so"
std::string lib_file_name(std::string_view name) {
  auto slash = name.find_last_of("\\/");
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = base.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string out = "lib";
  for (char c : base) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return out + ".so";
}

// The build that answers to a library name when the installation chose one:
// <root>/platform.ini [Modules] NAME=build (KOVSB95=kovsb95_gsm).
std::string chosen_build(std::string_view name) {
  auto slash = name.find_last_of("\\/");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.erase(dot);
  char build[MAX_PATH] = {};
  std::string ini = install_root() + "/platform.ini";
  GetPrivateProfileString("Modules", base.c_str(), "", build, sizeof build, ini.c_str());
  return build;
}

// The module name a library is known by once loaded: its file name without
// the folder, in capitals, ".DLL" when it has no extension ("KOVLANG.DLL" for
// "C:\X\kovlang.dll" and "KOVLANG").
std::string module_name(std::string_view name) {
  auto slash = name.find_last_of("\\/");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : base) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (base.find('.') == std::string::npos) base += ".DLL";
  return base;
}

bool is_file(const std::string& p) {
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

const Blob* blob_of(HMODULE h) {
  auto m = module(h);
  if (!m) return nullptr;
  auto it = reg().blobs.find(m->lm);
  return it == reg().blobs.end() ? nullptr : &it->second;
}

}  // namespace

HMODULE module_of_address(const void* address) {
  struct link_map* lm = lm_of_address(address);
  if (!lm) return 0;
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  return handle_for(lm);
}

void resource_register(const void* anchor, const unsigned char* blob, std::size_t size) {
  struct link_map* lm = lm_of_address(anchor);
  if (!lm) return;
  Blob b{blob, size, {}};
  if (!b.view.parse(blob, size)) return;
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  reg().blobs[lm] = std::move(b);
}

void resource_unregister(const void* anchor) {
  struct link_map* lm = lm_of_address(anchor);
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  reg().blobs.erase(lm);
}

bool resource_data(HMODULE module, LPCSTR type, LPCSTR name, const unsigned char** data, std::size_t* size) {
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  const Blob* b = blob_of(module);
  if (!b || !type || !name) {
    SetLastError(b ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  const kovres::BlobView::Item* it = nullptr;
  if (!IS_INTRESOURCE(type)) {
    // A user-defined type given by name ("LARKFAXFONT").
    bool named = !IS_INTRESOURCE(name);
    it = b->view.find_typed(type, named, named ? 0 : static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(name)),
                            named ? std::string_view(name) : std::string_view());
  } else {
    auto t = static_cast<std::uint16_t>(reinterpret_cast<UINT_PTR>(type));
    it = IS_INTRESOURCE(name) ? b->view.find(t, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(name)))
                              : b->view.find(t, std::string_view(name));
  }
  if (!it) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  *data = reinterpret_cast<const unsigned char*>(it->data.data());
  *size = it->data.size();
  return true;
}

}  // namespace kovplat

using namespace kovplat;

namespace {
// The library's entry point, kov_dll_main (KOV_DLL_MAIN), when it has one:
// called once when LoadLibrary first loads it and once before the last
// FreeLibrary unloads it. A library without one always attaches.
bool library_entry(void* dl, HMODULE h, DWORD reason) {
  using Entry = BOOL (*)(HINSTANCE, DWORD, LPVOID);
  auto fn = reinterpret_cast<Entry>(dlsym(dl, "kov_dll_main"));
  return !fn || fn(h, reason, nullptr) != FALSE;
}
}  // namespace

KOV_EXPORT HMODULE LoadLibrary(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string nm = name;
  // A library loaded already is the one its name means, wherever the name
  // says it lies: it is found without a search of the folders.
  const std::string known = module_name(nm);
  {
    std::lock_guard<std::recursive_mutex> lock(reg().mu);
    auto it = reg().by_name.find(known);
    if (it != reg().by_name.end()) {
      if (auto m = handle_get<Module>(it->second, kHandleModule); m && m->refs > 0) {
        ++m->refs;
        return it->second;
      }
      reg().by_name.erase(it);
    }
  }
  std::string build = chosen_build(nm);
  std::string lib = lib_file_name(build.empty() ? nm : build);
  std::vector<std::string> candidates;
  auto slash = nm.find_last_of("\\/");
  if (slash != std::string::npos) {
    std::string exact = to_host_path(nm);
    if (is_file(exact)) candidates.push_back(exact);
    std::string dir = to_host_path(nm.substr(0, slash + 1) + lib);
    candidates.push_back(dir);
  }
  std::string exe = self_exe();
  if (slash == std::string::npos && !exe.empty()) {
    // A bare name is first the library <NAME>.DLL in the program's own
    // folder, then in the Windows folder (any case), where an installation
    // keeps it.
    std::string want = nm.find('.') == std::string::npos ? nm + ".DLL" : nm;
    for (const std::string& dir : {exe.substr(0, exe.find_last_of('/')), to_host_path("C:\\WINDOWS")}) {
      if (DIR* d = dir.empty() ? nullptr : opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
          if (strcasecmp(e->d_name, want.c_str()) == 0) candidates.push_back(dir + "/" + e->d_name);
        closedir(d);
      }
    }
  }
  if (!exe.empty()) candidates.push_back(exe.substr(0, exe.find_last_of('/') + 1) + lib);
  if (const char* bin = std::getenv("KOV_BIN_DIR"); bin && *bin) candidates.push_back(std::string(bin) + "/" + lib);
  for (const auto& c : candidates) {
    if (!is_file(c)) continue;
    void* dl = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) continue;
    struct link_map* lm = nullptr;
    dlinfo(dl, RTLD_DI_LINKMAP, &lm);
    std::lock_guard<std::recursive_mutex> lock(reg().mu);
    HMODULE h = handle_for(lm);
    auto m = handle_get<Module>(h, kHandleModule);
    if (m->dl) {
      dlclose(dl);  // one dlopen reference is enough; we count our own
    } else if (!library_entry(dl, h, DLL_PROCESS_ATTACH)) {
      // A library whose entry point refuses the attach is not loaded.
      handle_erase(h, kHandleModule);
      reg().by_lm.erase(lm);
      dlclose(dl);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return 0;
    } else {
      m->dl = dl;
    }
    ++m->refs;
    reg().by_name[known] = h;
    return h;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return 0;
}

KOV_EXPORT BOOL FreeLibrary(HMODULE h) {
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  auto m = handle_get<Module>(h, kHandleModule);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->refs > 0 && --m->refs == 0 && m->dl) {
    handle_erase(h, kHandleModule);
    reg().by_lm.erase(m->lm);
    std::erase_if(reg().by_name, [h](const auto& e) { return e.second == h; });
    void* dl = m->dl;
    m->dl = nullptr;
    library_entry(dl, h, DLL_PROCESS_DETACH);
    dlclose(dl);
  }
  return TRUE;
}

KOV_EXPORT FARPROC GetProcAddress(HMODULE h, LPCSTR name) {
  auto m = module(h);
  if (!m || !name) {
    SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string sym = IS_INTRESOURCE(name) ? "kov_ordinal_" + std::to_string(reinterpret_cast<UINT_PTR>(name))
                                         : std::string(name);
  void* dl = m->dl;
  bool temp = false;
  if (!dl) {
    // A module we did not load (the program, a linked library): look it up
    // without taking a reference that outlives this call.
    std::string file = file_of(m->lm);
    dl = m->lm == main_lm() ? dlopen(nullptr, RTLD_NOW) : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    temp = dl != nullptr;
  }
  void* p = dl ? dlsym(dl, sym.c_str()) : nullptr;
  if (temp) dlclose(dl);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

KOV_EXPORT HMODULE GetModuleHandle(LPCSTR name) {
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  if (!name) return handle_for(main_lm());
  std::string lib = lib_file_name(name);
  for (struct link_map* lm = main_lm(); lm; lm = lm->l_next) {
    std::string_view n = lm->l_name ? lm->l_name : "";
    auto slash = n.find_last_of('/');
    if (slash != std::string_view::npos) n = n.substr(slash + 1);
    if (n == lib) return handle_for(lm);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return 0;
}

KOV_EXPORT DWORD GetModuleFileNameA(HMODULE h, LPSTR out, DWORD size) {
  auto m = module(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string f = file_of(m->lm);
  f = to_win_path(f);
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (f.size() + 1 > size) {
    std::memcpy(out, f.data(), size - 1);
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, f.c_str(), f.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(f.size());
}

KOV_EXPORT int LoadString(HINSTANCE instance, UINT id, LPSTR out, int size) {
  if (!out || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  out[0] = 0;
  std::lock_guard<std::recursive_mutex> lock(reg().mu);
  if (instance && !handle_get<Module>(instance, kHandleModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Blob* b = blob_of(instance);
  if (!b) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  const auto* it = b->view.find(kovres::kTypeString, id & 0xFFFF);
  if (!it) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::size_t n = std::min<std::size_t>(it->data.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(out, it->data.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

namespace {
struct ResRef {
  const unsigned char* data;
  std::size_t size;
};
}  // namespace

KOV_EXPORT HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  const unsigned char* d = nullptr;
  std::size_t n = 0;
  if (!resource_data(module, type, name, &d, &n)) return 0;
  // One handle per resource, so repeated lookups do not fill the table.
  static std::mutex mu;
  static auto* known = new std::map<std::pair<const unsigned char*, std::size_t>, HRSRC>;
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_pair(d, n);
  auto it = known->find(key);
  if (it != known->end() && handle_get<ResRef>(it->second, kHandleResource)) return it->second;
  HRSRC h = handle_insert(kHandleResource, std::make_shared<ResRef>(ResRef{d, n}));
  (*known)[key] = h;
  return h;
}

KOV_EXPORT HGLOBAL LoadResource(HMODULE, HRSRC res) {
  if (!handle_get<ResRef>(res, kHandleResource)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return res;  // the resource stays in the library's image; its handle serves both
}

KOV_EXPORT LPVOID LockResource(HGLOBAL res) {
  auto r = handle_get<ResRef>(res, kHandleResource);
  return r ? const_cast<unsigned char*>(r->data) : nullptr;
}

KOV_EXPORT DWORD SizeofResource(HMODULE, HRSRC res) {
  auto r = handle_get<ResRef>(res, kHandleResource);
  return r ? static_cast<DWORD>(r->size) : 0;
}

KOV_EXPORT BOOL FreeResource(HGLOBAL) { return FALSE; }

KOV_EXPORT BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROC fn, LONG_PTR param) {
  if (!type || !fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The names are copied out first: the callback may load resources itself.
  std::vector<std::string> names;
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard<std::recursive_mutex> lock(reg().mu);
    const Blob* b = blob_of(module);
    if (!b) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return FALSE;
    }
    bool by_name = !IS_INTRESOURCE(type);
    auto t = by_name ? std::uint16_t{0} : static_cast<std::uint16_t>(reinterpret_cast<UINT_PTR>(type));
    for (const auto& it : b->view.items()) {
      bool match = by_name ? (!it.type_name.empty() && strcasecmp(std::string(it.type_name).c_str(), type) == 0)
                           : (it.type_name.empty() && it.type == t);
      if (!match) continue;
      if (it.named) names.emplace_back(it.name);
      else ids.push_back(it.id);
    }
  }
  if (names.empty() && ids.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (auto& n : names)
    if (!fn(module, type, n.data(), param)) return TRUE;
  for (std::uint32_t id : ids)
    if (!fn(module, type, const_cast<LPSTR>(MAKEINTRESOURCE(id)), param)) return TRUE;
  return TRUE;
}
