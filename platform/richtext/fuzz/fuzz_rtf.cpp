// Fuzz target: arbitrary bytes read as RTF; what was read is written again,
// read back (it must read to the same text), and walked for words.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "richtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  richtext::TRichDocument doc;
  richtext::LoadRtf(doc, in);
  richtext::TRichDocument back;
  richtext::LoadRtf(back, richtext::SaveRtf(doc));
  if (back.Text() != doc.Text()) std::abort();
  int s = 0, e = 0, pos = 0;
  std::string w;
  while (richtext::NextWord(doc, pos, s, e, w)) {
    if (e <= pos) std::abort();
    pos = e;
  }
  return 0;
}
