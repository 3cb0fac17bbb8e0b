// The title of a shown page, from its page description.
#include <cstring>
#include <string>

#include "kovlib1.h"

namespace {

// A KOVLANG text, or the built-in one when the language library cannot
// give it.
std::string langText(HULINFO ctx, UINT id, const char* fallback) {
  char buf[80] = {};
  if (UL_loadmessage(ctx, buf, "KOVLANG.DLL", id) == 0) return buf;
  return fallback;
}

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

}  // namespace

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
