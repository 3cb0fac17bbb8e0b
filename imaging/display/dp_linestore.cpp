// Quarter and half turns of the display line store. The quarter turns build
// a new store from the old one's picture read at the longest line length;
// the old store is only replaced once the new one is complete.
#include <cstring>
#include <vector>

#include "kovlib1.h"

namespace {

std::uint8_t g_reverse[256];
bool g_reverseBuilt = false;

// Bytes of a line of len bytes that fit a line of b bytes.
size_t fit(int len, int b) { return static_cast<size_t>(len < 0 ? 0 : len < b ? len : b); }

void buildReverse() {
  if (g_reverseBuilt) return;
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) r |= 0x80 >> b;
    g_reverse[v] = static_cast<std::uint8_t>(r);
  }
  g_reverseBuilt = true;
}

// The whole picture, each line at the longest length (shorter lines white-padded).
bool readPicture(BFINFO* bf, int H, int B, std::vector<BYTE>& img) {
  img.assign(static_cast<size_t>(H) * static_cast<size_t>(B), 0);
  for (int y = 1; y <= H; ++y) {
    int len = 0;
    BYTE* p = kovce::linestore::at(bf, y, &len);
    if (!p) return false;
    std::memcpy(img.data() + static_cast<size_t>(y - 1) * B, p, fit(len, B));
  }
  return true;
}

// counterClockwise: new pixel (x, y) = old (W - 1 - y, x); else new (x, y)
// = old (y, H - 1 - x). New lines are (H + 7) / 8 bytes, W of them.
ULERROR quarterTurn(HULINFO ctx, BFINFO* bf, bool counterClockwise) {
  DWORD t0 = GetTickCount();
  const int H = bf->count, B = bf->longest, W = 8 * B;
  const int NB = (H + 7) / 8;
  if (!bf->first || H <= 0 || B <= 0) return 0;
  if (NB > kovce::linestore::kDataSize) return CEERR_SOFTWARE;
  std::vector<BYTE> img;
  if (!readPicture(bf, H, B, img)) return CEERR_SOFTWARE;
  std::vector<BYTE> out(static_cast<size_t>(W) * static_cast<size_t>(NB), 0);
  for (int oy = 0; oy < H; ++oy) {
    const BYTE* row = img.data() + static_cast<size_t>(oy) * B;
    for (int c = 0; c < B; ++c) {
      BYTE v = row[c];
      if (!v) continue;
      for (int k = 0; k < 8; ++k) {
        if (!(v & (0x80 >> k))) continue;
        int ox = 8 * c + k;
        int ny = counterClockwise ? W - 1 - ox : ox;
        int nx = counterClockwise ? oy : H - 1 - oy;
        out[static_cast<size_t>(ny) * NB + static_cast<size_t>(nx / 8)] |=
            static_cast<BYTE>(0x80 >> (nx % 8));
      }
    }
  }
  BFINFO fresh{};
  ULERROR rc = kovce::linestore::open(&fresh);
  for (int ny = 0; !rc && ny < W; ++ny)
    rc = kovce::linestore::put(&fresh, out.data() + static_cast<size_t>(ny) * NB, NB);
  if (rc) {
    kovce::linestore::close(&fresh);  // the old store stays as it was
    return rc;
  }
  kovce::linestore::close(bf);
  *bf = fresh;
  bf->current = bf->first;
  UL_errdebuglong(ctx, counterClockwise ? "Rotate 90 Time(msec)=" : "Rotate 270 Time(msec)=",
                  static_cast<LONG>(GetTickCount() - t0));
  return 0;
}

}  // namespace

KOV_EXPORT ULERROR BF_rotate90(HULINFO ctx, BFINFO* store) {
  ULERROR rc = quarterTurn(ctx, store, true);
  if (rc) UL_errmsg(ctx, "BF_rotate90", rc);
  return rc;
}

KOV_EXPORT ULERROR BF_rotate270(HULINFO ctx, BFINFO* store) {
  ULERROR rc = quarterTurn(ctx, store, false);
  if (rc) UL_errmsg(ctx, "BF_rotate270", rc);
  return rc;
}

KOV_EXPORT ULERROR BF_rotate180(HULINFO ctx, BFINFO* store) {
  DWORD t0 = GetTickCount();
  buildReverse();
  const int H = store->count, B = store->longest;
  if (!store->first || H <= 0) return 0;
  std::vector<BYTE> work(static_cast<size_t>(B > 0 ? B : 1)), other(work.size());
  // Mirrors a line read at the longest length into dst.
  auto mirror = [&](const BYTE* src, int len, BYTE* dst) {
    std::vector<BYTE> padded(static_cast<size_t>(B), 0);
    std::memcpy(padded.data(), src, fit(len, B));
    for (int i = 0; i < B; ++i) dst[i] = g_reverse[padded[static_cast<size_t>(B - 1 - i)]];
  };
  for (int k = 1, m = H; k <= m; ++k, --m) {
    int lk = 0, lm = 0;
    BYTE* pk = kovce::linestore::at(store, k, &lk);
    if (!pk) return CEERR_SOFTWARE;
    mirror(pk, lk, work.data());
    if (k == m) {
      std::memcpy(pk, work.data(), fit(lk, B));
      break;
    }
    BYTE* pm = kovce::linestore::at(store, m, &lm);
    if (!pm) return CEERR_SOFTWARE;
    mirror(pm, lm, other.data());
    pk = kovce::linestore::at(store, k, &lk);
    std::memcpy(pk, other.data(), fit(lk, B));
    pm = kovce::linestore::at(store, m, &lm);
    std::memcpy(pm, work.data(), fit(lm, B));
  }
  UL_errdebuglong(ctx, "Rotate 180 time=", static_cast<LONG>(GetTickCount() - t0));
  return 0;
}
