// Phone numbers: the validity rule every typed number passes, and the dial
// string that carries the dial prefix, the calling-card parts and the dial
// suffix around a number, with separators so the number can be found again.
#include "pd_book.h"

#include <cstring>
#include <string>

namespace {

constexpr std::size_t kDialMax = 255;

void put(char* out, const std::string& s) {
  std::size_t n = s.size() < kDialMax ? s.size() : kDialMax;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

KOV_EXPORT ULERROR PD_checkphonenum(const char* number, SHORT* code) {
  std::size_t n = number ? std::strlen(number) : 0;
  SHORT c = 0;
  if (n == 0) {
    c = 1;
  } else if (n > 30) {
    c = 2;
  } else {
    c = 3;
    for (std::size_t i = 0; i < n; i++)
      if (!IsCharAlpha(number[i])) c = 0;
  }
  if (code) *code = c;
  return 0;
}

ULERROR PD_encodephonenum(HULINFO ctx, const char* number, const char* prefix, const char* suffix,
                          char* out, char separator) {
  const PDSETTINGS* s = PD_settings();
  const char sep = separator ? separator : '|';
  const bool card = s->cardon != 0;
  const std::string pre = prefix ? prefix : "", post = suffix ? suffix : "";
  const bool decorated = !pre.empty() || !post.empty() || card;
  auto part = [&](const char* text, LONG before, bool wanted) {
    return (card && text[0] != '\0' && (before != 0) == wanted) ? std::string(text) : std::string();
  };
  std::string d = pre;
  d += part(s->accesscode, s->accessbefore, true);
  d += part(s->account, s->accountbefore, true);
  if (decorated) d += sep;
  d += number ? number : "";
  if (decorated) d += sep;
  d += part(s->accesscode, s->accessbefore, false);
  d += part(s->account, s->accountbefore, false);
  d += post;
  put(out, d);
  return 0;
}

ULERROR PD_decodephonenum(HULINFO ctx, const char* dial, char* prefix, char* suffix, char* number) {
  prefix[0] = suffix[0] = number[0] = '\0';
  std::string rest(dial ? dial : "");
  if (rest.size() > kDialMax) rest.resize(kDialMax);
  std::size_t bar = rest.find('|');
  if (bar != std::string::npos) {
    put(prefix, rest.substr(0, bar));
    rest.erase(0, bar + 1);
    bar = rest.find('|');
    if (bar != std::string::npos) {
      put(suffix, rest.substr(bar + 1));
      rest.resize(bar);
    }
  }
  put(number, rest);
  // Prefix and suffix may hold the calling card's access code and account
  // number: only the number goes to the trace.
  UL_errdebugstring(ctx, "PD_decodephonenum number=", number);
  return 0;
}

KOV_ORDINAL(92, PD_checkphonenum);
