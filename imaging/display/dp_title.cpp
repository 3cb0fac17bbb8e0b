// The title of a shown page, from its page description.
#include <cstring>
#include <mutex>
#include <string>

#include "kovlib1.h"

namespace {

// Fills the two "%s" of a pattern; the pattern is never used as a format.
std::string fill(const std::string& pattern, const std::string& a, const std::string& b) {
  std::string out;
  int n = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && n < 2) {
      out += n++ == 0 ? a : b;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string field(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

// The language library held by the open displays, and its file name.
struct LanguageHold {
  std::mutex mu;
  int displays = 0;
  HMODULE module = 0;
  std::string file;
};

LanguageHold& language_hold() {
  static LanguageHold h;
  return h;
}

// The file UL_loadmessage takes KOVLANG.DLL from for a context.
std::string language_file(HULINFO ctx) {
  char root[260] = {};
  if (UL_getpathname(ctx, root, ULPATH_BASE) != 0) return std::string();
  return std::string(root) + "PROGRAM\\KOVLANG.DLL";
}

// Text id read from the held library, when that is the file UL_loadmessage
// would load for ctx. A title is formatted on every page load, and loading
// the library anew for each text costs more than the rest of the title. A
// text holding the "@@" substitution mark is left to UL_loadmessage, which
// substitutes it.
bool held_text(HULINFO ctx, UINT id, char* buf, int size) {
  LanguageHold& h = language_hold();
  std::lock_guard<std::mutex> g(h.mu);
  if (!h.module || h.file != language_file(ctx)) return false;
  // UL_loadmessage reads at most size - 3 characters.
  if (LoadString(h.module, id, buf, size - 2) <= 0) return false;
  return std::strstr(buf, "@@") == nullptr;
}

// A KOVLANG text, or the built-in one when the language library cannot
// give it.
std::string langText(HULINFO ctx, UINT id, const char* fallback) {
  char buf[80] = {};
  if (held_text(ctx, id, buf, sizeof buf)) return buf;
  if (UL_loadmessage(ctx, buf, "KOVLANG.DLL", id) == 0) return buf;
  return fallback;
}

}  // namespace

namespace kovlib1::display {

void hold_language(HULINFO ctx, bool hold) {
  LanguageHold& h = language_hold();
  std::lock_guard<std::mutex> g(h.mu);
  if (hold && h.displays++ == 0) {
    // The same file name as UL_loadmessage uses, so both take one module.
    h.file = language_file(ctx);
    if (!h.file.empty()) h.module = LoadLibrary(h.file.c_str());
  } else if (!hold && h.displays > 0 && --h.displays == 0 && h.module) {
    FreeLibrary(h.module);
    h.module = 0;
    h.file.clear();
  }
}

}  // namespace kovlib1::display

KOV_EXPORT ULERROR DP_formattitle(HULINFO ctx, char* title, const TIFFINFO* page) {
  std::string software = field(page->software, sizeof(page->software));
  std::string docname = field(page->docname, sizeof(page->docname));
  UL_errdebug(ctx, ("DP_formattitle source=" + software).c_str());
  UL_errdebugstring(ctx, "tiff docname=", docname.c_str());
  std::string name = docname.empty() ? langText(ctx, 2503, " Untitled ") : docname;
  std::string text = software.empty() ? name : fill(langText(ctx, 2504, " %s (from %s)"), name, software);
  size_t n = text.size() < DP_TITLESIZE - 1 ? text.size() : DP_TITLESIZE - 1;
  std::memcpy(title, text.data(), n);
  title[n] = 0;
  return 0;
}
