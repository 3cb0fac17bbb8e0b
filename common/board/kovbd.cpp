// KOVBD: the values live in DATA\KOVBD.DAT of the installation, a table of
// 16-byte slots (u16 kind, u16 item, i32 key, u32 value, u32 spare; little-
// endian) read and changed under an exclusive lock of the whole table, so
// every program of the installation sees each change at once.
#include "kovbd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps small numbers, counts and window handles in one shared file, told apart by these kinds;
// kind 0 marks a free slot. Each exported function that touches the file makes a local Table,
// whose open takes the lock and reads all slots into memory. Lookups use that copy, while store
// and clear write one slot straight to the file. The lock lasts until the Table is destroyed, so a
// value read and then written back can't be changed by another caller in between.
enum Kind : WORD { kItem = 1, kCount = 2, kWindow = 3 };
constexpr size_t kSlot = 16;
constexpr size_t kMaxSlots = 65536;

// Kind, item and key together identify an entry; value is its content.
struct Slot {
  WORD kind;
  WORD item;
  LONG key;
  DWORD value;
};

// Clearing first leaves the spare bytes 12 to 15 zero. The key is shifted as unsigned, so negative
// keys survive: -1 becomes four FF bytes, and get turns them back into -1.
void put(BYTE* p, const Slot& s) {
  std::memset(p, 0, kSlot);
  p[0] = static_cast<BYTE>(s.kind);
  p[1] = static_cast<BYTE>(s.kind >> 8);
  p[2] = static_cast<BYTE>(s.item);
  p[3] = static_cast<BYTE>(s.item >> 8);
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<BYTE>(static_cast<DWORD>(s.key) >> (8 * i));
    p[8 + i] = static_cast<BYTE>(s.value >> (8 * i));
  }
}

Slot get(const BYTE* p) {
  Slot s;
  s.kind = static_cast<WORD>(p[0] | (p[1] << 8));
  s.item = static_cast<WORD>(p[2] | (p[3] << 8));
  DWORD k = 0, v = 0;
  for (int i = 0; i < 4; ++i) {
    k |= static_cast<DWORD>(p[4 + i]) << (8 * i);
    v |= static_cast<DWORD>(p[8 + i]) << (8 * i);
  }
  s.key = static_cast<LONG>(k);
  s.value = v;
  return s;
}

// The open, locked table. The lock covers the table's bytes only (the
// platform keeps its share-mode markers far beyond them).
class Table {
 public:
  ULERROR open(HULINFO ctx) {
    char data[UL_PATHSIZE];
    ULERROR rc = UL_getpathname(ctx, data, ULPATH_DATA);
    if (rc) return rc;
    std::string host = kovplat::to_host_path(std::string(data) + "KOVBD.DAT");
    if (host.empty()) return ULERR_SYSTEM;
    fd_ = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return ULERR_SYSTEM;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Covers the largest possible table, 65536 * 16 = 1048576 bytes, not just the present size, so
    // slots added at the end are under the lock too.
    fl.l_len = static_cast<off_t>(kSlot * kMaxSlots);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This lock belongs to the open file, not the process, so two Tables in one program also
    // exclude each other. Opening a second one while the first still lives in the same thread
    // would wait out the 10 seconds and fail.
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
          std::chrono::steady_clock::now() >= until)
        return ULERR_SYSTEM;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The size is taken only once the lock is held; earlier, another program could still be adding
    // a slot.
    off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0) return ULERR_SYSTEM;
    // Bytes after the last whole slot are ignored: 40 bytes give 2 slots. A newly created file
    // gives none.
    size_t n = static_cast<size_t>(size) / kSlot;
    if (n > kMaxSlots) n = kMaxSlots;
    bytes_.assign(n * kSlot, 0);
    if (n && ::pread(fd_, bytes_.data(), bytes_.size(), 0) != static_cast<ssize_t>(bytes_.size()))
      return ULERR_SYSTEM;
    return 0;
  }
  // Closing the descriptor also gives up the lock, on the early error returns as well.
  ~Table() {
    if (fd_ >= 0) ::close(fd_);
  }
  size_t count() const { return bytes_.size() / kSlot; }
  Slot at(size_t i) const { return get(bytes_.data() + i * kSlot); }
  long find(WORD kind, WORD item, LONG key) const {
    for (size_t i = 0; i < count(); ++i) {
      Slot s = at(i);
      if (s.kind == kind && s.item == item && s.key == key) return static_cast<long>(i);
    }
    return -1;
  }
  // Stores the slot in place, in a free slot or at the end.
  ULERROR store(const Slot& s) {
    // An existing entry is overwritten, so an identity isn't stored twice. Otherwise the first
    // free slot is used, and only then the table grows: with 3 used slots, the new one goes to
    // offset 48. The copy in memory isn't updated, so lookups after a store on the same Table
    // still see the old state.
    long i = find(s.kind, s.item, s.key);
    if (i < 0) {
      for (size_t j = 0; j < count() && i < 0; ++j)
        if (at(j).kind == 0) i = static_cast<long>(j);
    }
    if (i < 0) {
      if (count() >= kMaxSlots) return ULERR_SYSTEM;
      i = static_cast<long>(count());
    }
    BYTE p[kSlot];
    put(p, s);
    off_t off = static_cast<off_t>(i) * static_cast<off_t>(kSlot);
    return ::pwrite(fd_, p, kSlot, off) == static_cast<ssize_t>(kSlot) ? 0 : ULERR_SYSTEM;
  }
  // Frees the slot of the entry, if there is one.
  ULERROR clear(WORD kind, WORD item, LONG key) {
    long i = find(kind, item, key);
    if (i < 0) return 0;
    // A zeroed slot has kind 0, which store takes as free. The file never shrinks; the gap waits
    // for the next new entry.
    BYTE p[kSlot] = {};
    off_t off = static_cast<off_t>(i) * static_cast<off_t>(kSlot);
    return ::pwrite(fd_, p, kSlot, off) == static_cast<ssize_t>(kSlot) ? 0 : ULERR_SYSTEM;
  }

 private:
  int fd_ = -1;
  std::vector<BYTE> bytes_;
};

}  // namespace

// A missing entry is no error: the result is 0 and value stays 0, as it also does when the table
// can't be opened.
KOV_EXPORT ULERROR BD_readitem(HULINFO ctx, WORD item, LONG key, WORD* value) {
  *value = 0;
  Table t;
  ULERROR rc = t.open(ctx);
  if (rc) return rc;
  long i = t.find(kItem, item, key);
  if (i >= 0) *value = static_cast<WORD>(t.at(static_cast<size_t>(i)).value);
  return 0;
}

KOV_EXPORT ULERROR BD_writeitem(HULINFO ctx, WORD item, LONG key, const WORD* value) {
  Table t;
  ULERROR rc = t.open(ctx);
  if (rc) return rc;
  return t.store(Slot{kItem, item, key, *value});
}

KOV_EXPORT ULERROR BD_readcount(HULINFO ctx, WORD item, LONG key, DWORD* count) {
  *count = 0;
  Table t;
  ULERROR rc = t.open(ctx);
  if (rc) return rc;
  for (size_t i = 0; i < t.count(); ++i) {
    Slot s = t.at(i);
    // Key 0 adds up the item's counts over all keys: 2 under key 5 and 3 under key 7 give 5, while
    // key 7 alone gives 3.
    if (s.kind == kCount && s.item == item && (key == 0 || s.key == key)) *count += s.value;
  }
  return 0;
}

// Limits the count to 16 bits instead of cutting it: 70000 becomes 65535. On failure value is 0,
// because BD_readcount clears its count first.
KOV_EXPORT ULERROR BD_getkeyparm(HULINFO ctx, WORD item, LONG key, WORD* value) {
  DWORD count = 0;
  ULERROR rc = BD_readcount(ctx, item, key, &count);
  *value = static_cast<WORD>(count > 0xFFFF ? 0xFFFF : count);
  return rc;
}

KOV_EXPORT ULERROR BD_writecount(HULINFO ctx, WORD item, LONG key, const DWORD* count) {
  Table t;
  ULERROR rc = t.open(ctx);
  if (rc) return rc;
  // The message views and the remote menus read the counts the recording,
  // the fax receive and the deletions change: one message more or one less.
  WORD total = 0;
  if (item == BD_NEWVOICEDELTA) total = BD_NEWVOICE;
  if (item == BD_NEWFAXDELTA) total = BD_NEWFAX;
  if (item == BD_NEWDATADELTA) total = BD_NEWDATA;
  // Any other item is a plain count that replaces the stored one.
  if (total == 0) return t.store(Slot{kCount, item, key, *count});
  long i = t.find(kCount, total, key);
  const long long now = i >= 0 ? t.at(static_cast<size_t>(i)).value : 0;
  // The delta arrives unsigned but is read as signed, so 0xFFFFFFFF means -1 and turns 3 into 2.
  // The 64-bit sum lets the next line hold the result at 0 or the 32-bit maximum instead of
  // wrapping.
  const long long next = now + static_cast<LONG>(*count);
  const DWORD value = next < 0 ? 0 : next > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(next);
  return t.store(Slot{kCount, total, key, value});
}

// Returns 0 both for an unregistered window and for a table that can't be opened; callers can't
// tell them apart.
KOV_EXPORT HWND BD_findwindow(HULINFO ctx, DWORD programid) {
  Table t;
  if (t.open(ctx) != 0) return 0;
  long i = t.find(kWindow, 0, static_cast<LONG>(programid));
  return i >= 0 ? static_cast<HWND>(t.at(static_cast<size_t>(i)).value) : 0;
}

KOV_EXPORT ULERROR BD_registerwindow(HULINFO ctx, DWORD classid, HWND window) {
  Table t;
  ULERROR rc = t.open(ctx);
  if (rc) return rc;
  // Window 0 withdraws the registration. Doing so without one still succeeds, since clear accepts
  // a missing entry.
  if (window != 0) return t.store(Slot{kWindow, 0, static_cast<LONG>(classid), window});
  return t.clear(kWindow, 0, static_cast<LONG>(classid));
}

KOV_ORDINAL(2, BD_readitem);
KOV_ORDINAL(3, BD_writeitem);
KOV_ORDINAL(4, BD_readcount);
KOV_ORDINAL(5, BD_writecount);
KOV_ORDINAL(6, BD_findwindow);
KOV_ORDINAL(7, BD_registerwindow);
