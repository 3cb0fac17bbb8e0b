// libFuzzer target: the converter's image readers and the unpacker on
// arbitrary files. The first byte picks the reader; the rest is the file.
#include "lk_readers.h"
#include "lk_unpack.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

int Discard(lark::UnpackerRec&, int, const std::uint8_t*, int, int) { return 0; }

// The directory is made on the first call only; later inputs reuse the same paths, and opening
// with "wb" truncates the previous input.
std::string ScratchFile(const char* name) {
  static const std::string dir = [] {
    // mkdtemp fills in the name in place, so this must be a writable array, and the result is
    // copied to a string before the array goes away.
    char tmpl[] = "/tmp/paperlark-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // Without a first byte there is no selector, and size - 1 would wrap around.
  if (size < 1) return 0;
  std::string in = ScratchFile("in.bin"), out = ScratchFile("out.lkf");
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  struct Kind {
    int (*create)(lark::ConverterRec*&);
    void (*free)(lark::ConverterRec*&);
  };
  // Indexed by pick, so a new entry also means raising the 5 and 4 below.
  static const Kind kinds[] = {{lark::CreateTiffConverter, lark::FreeTiffConverter},
                               {lark::CreatePcxConverter, lark::FreePcxConverter},
                               {lark::CreateDcxConverter, lark::FreeDcxConverter},
                               {lark::CreateBmpConverter, lark::FreeBmpConverter}};
  // The same byte sets the options: 41 gives 41 % 5 = 1, the PCX entry, with flags 41 >> 3 = 5.
  unsigned pick = data[0] % 5;
  if (pick < 4) {
    lark::ConverterRec* rec = nullptr;
    if (kinds[pick].create(rec) == 0) {
      lark::AddConverterFlags(*rec, static_cast<std::uint16_t>(data[0] >> 3));
      lark::ConvertToLkf(*rec, in, out);
      kinds[pick].free(rec);
    }
  } else {
    lark::UnpackerRec* u = nullptr;
    if (lark::CreateUnpacker(u, nullptr, Discard) == 0) {
      lark::ClearUnpackFlags(*u, lark::ufYield);
      // The last argument runs from 1 to 16: byte 44 lands here and gives 1 + 2 = 3.
      lark::UnpackPage(*u, in, 1 + (data[0] >> 4));
      lark::FreeUnpacker(u);
    }
  }
  return 0;
}
