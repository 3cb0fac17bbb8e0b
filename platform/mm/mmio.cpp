// The mmio* RIFF file calls over the fs area's files. Each HMMIO owns one
// file handle; reads and writes go straight to the file (the wave code reads
// and writes in pieces of hundreds of bytes, so no buffer of our own is kept).
#include "mm.h"

#include "../base/handles.h"
#include "../fs/fs.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Gives the mmio calls a RIFF reader and writer over plain file handles. Each call looks up the
// MmioFile behind its HMMIO, and the file position carries the state from one call to the next:
// mmioDescend leaves it at a chunk's data, and mmioAscend takes it behind the chunk. A writer
// calls mmioCreateChunk, writes the data, then calls mmioAscend, which takes the size from the
// position. For buffered access, the caller's MMIOINFO travels through mmioGetInfo, mmioAdvance
// and mmioSetInfo and points into the buffer kept here. The object owns its file handle and closes
// it when destroyed.
class MmioFile {
 public:
  explicit MmioFile(HANDLE file) : file_(file) {}
  ~MmioFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  // A copy would close the same handle a second time.
  MmioFile(const MmioFile&) = delete;
  MmioFile& operator=(const MmioFile&) = delete;

  HANDLE file() const { return file_; }
  // The I/O buffer that mmioGetInfo hands out (made at the first ask).
  std::vector<char>& buffer() {
    // The size is set once, so data() stays the same while the file is open; owns_buffer compares
    // against that address.
    if (buf_.empty()) buf_.resize(kInfoBuffer);
    return buf_;
  }
  static constexpr LONG kInfoBuffer = 8192;

  // Position, or -1.
  int64_t tell() const {
    // A move by 0 from the current place changes nothing and returns the position.
    DWORD p = SetFilePointer(file_, 0, nullptr, FILE_CURRENT);
    return p == INVALID_SET_FILE_POINTER ? -1 : static_cast<int64_t>(p);
  }
  bool seek(int64_t pos) {
    // SetFilePointer takes the offset as a signed LONG here, so anything larger would turn
    // negative in the cast.
    if (pos < 0 || pos > 0x7FFFFFFF) return false;
    return SetFilePointer(file_, static_cast<LONG>(pos), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  }
  LONG read(void* buf, DWORD n) {
    DWORD done = 0;
    if (!ReadFile(file_, buf, n, &done, nullptr)) return -1;
    return static_cast<LONG>(done);
  }
  LONG write(const void* buf, DWORD n) {
    DWORD done = 0;
    if (!WriteFile(file_, buf, n, &done, nullptr)) return -1;
    return static_cast<LONG>(done);
  }
  // A short read counts as failure: with 3 bytes left, asking for 4 gives false.
  bool read_exact(void* buf, DWORD n) { return read(buf, n) == static_cast<LONG>(n); }
  bool write_exact(const void* buf, DWORD n) { return write(buf, n) == static_cast<LONG>(n); }
  bool read_dword(DWORD* v) {
    // Built low byte first, whatever the host's byte order: 24 08 00 00 (hex) gives 0824h = 2084.
    BYTE b[4];
    if (!read_exact(b, 4)) return false;
    *v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
         (static_cast<DWORD>(b[3]) << 24);
    return true;
  }
  bool write_dword(DWORD v) {
    BYTE b[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                 static_cast<BYTE>(v >> 24)};
    return write_exact(b, 4);
  }

 private:
  HANDLE file_;
  std::vector<char> buf_;
};

// The number is drawn at the first call and kept, so handles are inserted, looked up and erased
// under the same kind.
int mmio_kind() {
  static const int kind = kovplat::handle_kind_new();
  return kind;
}

std::shared_ptr<MmioFile> mmio_lookup(HMMIO h) { return kovplat::handle_get<MmioFile>(h, mmio_kind()); }

// These two ids have a four-byte form type at the start of their data, which the chunk size
// includes.
bool has_form_type(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// End of a chunk's data and its pad byte.
int64_t chunk_end(int64_t data_offset, DWORD size) {
  // Data at 20 with size 5 ends at 26, pad byte included. The 64-bit sum keeps a size near 2^32
  // from wrapping.
  return data_offset + static_cast<int64_t>(size) + (size & 1);
}

}  // namespace

HMMIO mmioOpen(LPSTR name, LPMMIOINFO info, DWORD flags) {
  auto fail = [info](MMRESULT err) -> HMMIO {
    if (info) info->wErrorRet = err;
    return 0;
  };
  if (!name) return fail(MMIOERR_CANNOTOPEN);
  DWORD access = GENERIC_READ;
  switch (flags & 0x3) {
    case MMIO_WRITE: access = GENERIC_WRITE; break;
    case MMIO_READWRITE: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
  }
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  switch (flags & 0x70) {
    case MMIO_EXCLUSIVE: share = 0; break;
    case MMIO_DENYWRITE: share = FILE_SHARE_READ; break;
    case MMIO_DENYREAD: share = FILE_SHARE_WRITE; break;
    default: break;
  }
  DWORD disposition = (flags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  // Creating needs write access even when the caller passed MMIO_READ, which is 0 and so cannot be
  // told from no access flag.
  if ((flags & MMIO_CREATE) && !(access & GENERIC_WRITE)) access |= GENERIC_WRITE;
  HANDLE file = CreateFile(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return fail(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? MMIOERR_FILENOTFOUND
                                                                       : MMIOERR_CANNOTOPEN);
  }
  HMMIO h = kovplat::handle_insert(mmio_kind(), std::make_shared<MmioFile>(file));
  if (info) {
    info->wErrorRet = MMSYSERR_NOERROR;
    info->hmmio = h;
    info->dwFlags = flags;
  }
  return h;
}

MMRESULT mmioClose(HMMIO h, UINT flags) {
  // The file closes when the last user lets go of the object.
  return kovplat::handle_erase(h, mmio_kind()) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

LONG mmioRead(HMMIO h, HPSTR buf, LONG n) {
  auto f = mmio_lookup(h);
  // A negative count must be refused before the cast, where -1 would become 4294967295.
  if (!f || !buf || n < 0) return -1;
  return f->read(buf, static_cast<DWORD>(n));
}

LONG mmioWrite(HMMIO h, const char* buf, LONG n) {
  auto f = mmio_lookup(h);
  if (!f || !buf || n < 0) return -1;
  return f->write(buf, static_cast<DWORD>(n));
}

LONG mmioSeek(HMMIO h, LONG offset, int origin) {
  auto f = mmio_lookup(h);
  if (!f) return -1;
  int64_t base = 0;
  if (origin == 1) {
    base = f->tell();
  } else if (origin == 2) {
    DWORD size = GetFileSize(f->file(), nullptr);
    if (size == INVALID_FILE_SIZE) return -1;
    base = size;
  } else if (origin != 0) {
    return -1;
  }
  if (base < 0) return -1;
  // With origin 2, a 100-byte file and offset -8 give 92. A result below 0 or above 7FFFFFFFh is
  // refused by seek, and the position stays as it was.
  int64_t pos = base + offset;
  if (!f->seek(pos)) return -1;
  return static_cast<LONG>(pos);
}

MMRESULT mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!ck) return MMSYSERR_INVALPARAM;
  // A RIFF chunk at 0 with size 36 has its data at 8, so the search ends at 44.
  const int64_t limit = parent ? chunk_end(parent->dwDataOffset, parent->cksize) : INT64_MAX;
  int64_t pos = f->tell();
  if (pos < 0) return MMIOERR_CANNOTSEEK;
  for (;;) {
    // The whole 8-byte header must fit: with a limit of 44, a chunk may start at 36 but not at 37.
    if (pos + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
    DWORD id = 0, size = 0, type = 0;
    if (!f->seek(pos) || !f->read_dword(&id) || !f->read_dword(&size)) return MMIOERR_CHUNKNOTFOUND;
    const int64_t data = pos + 8;
    const bool formed = has_form_type(id);
    if (formed && !f->read_dword(&type)) return MMIOERR_CHUNKNOTFOUND;
    bool match;
    if (flags & MMIO_FINDCHUNK)
      match = id == ck->ckid;
    else if (flags & MMIO_FINDRIFF)
      match = id == FOURCC_RIFF && type == ck->fccType;
    else if (flags & MMIO_FINDLIST)
      match = id == FOURCC_LIST && type == ck->fccType;
    else
      match = true;
    // ck is both search key and result, so it is written only on a match; the chunks passed over
    // leave the key intact.
    if (match) {
      ck->ckid = id;
      ck->cksize = size;
      if (formed) ck->fccType = type;
      ck->dwDataOffset = static_cast<DWORD>(data);
      ck->dwFlags = 0;
      // dwDataOffset points at the form type, while the position goes 4 bytes further, to the
      // first inner chunk.
      return f->seek(data + (formed ? 4 : 0)) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
    }
    // Steps over the chunk without looking inside: data at 20 with size 16 leads to 36. Even an
    // empty chunk advances by 8, so the loop ends.
    pos = chunk_end(data, size);
    if (pos > 0x7FFFFFFF) return MMIOERR_CHUNKNOTFOUND;
  }
}

MMRESULT mmioAscend(HMMIO h, LPMMCKINFO ck, UINT flags) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!ck) return MMSYSERR_INVALPARAM;
  // Only chunks from mmioCreateChunk carry this flag; mmioDescend clears it, so a chunk being read
  // goes straight to the final seek.
  if (ck->dwFlags & MMIO_DIRTY) {
    int64_t cur = f->tell();
    if (cur < 0 || cur < ck->dwDataOffset) return MMIOERR_CANNOTSEEK;
    // The current position is taken as the end of the data, so the caller must stand there: data
    // at 20 and position 25 give 5. Inner chunks must be ascended first, so that their pad bytes
    // count in the outer size.
    DWORD actual = static_cast<DWORD>(cur - ck->dwDataOffset);
    if (actual != ck->cksize) {
      // The size field lies directly before the data, at 16 for data at 20.
      if (!f->seek(static_cast<int64_t>(ck->dwDataOffset) - 4)) return MMIOERR_CANNOTSEEK;
      if (!f->write_dword(actual)) return MMIOERR_CANNOTWRITE;
      ck->cksize = actual;
    }
    if (actual & 1) {
      static const BYTE zero = 0;
      // Correcting the size moved the position, so return to the data's end before padding. The
      // pad byte is not counted in cksize.
      if (!f->seek(static_cast<int64_t>(ck->dwDataOffset) + actual)) return MMIOERR_CANNOTSEEK;
      if (!f->write_exact(&zero, 1)) return MMIOERR_CANNOTWRITE;
    }
    // With the flag cleared, another ascend will not measure the size again from a later position.
    ck->dwFlags &= ~MMIO_DIRTY;
  }
  return f->seek(chunk_end(ck->dwDataOffset, ck->cksize)) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!ck) return MMSYSERR_INVALPARAM;
  int64_t pos = f->tell();
  if (pos < 0) return MMIOERR_CANNOTSEEK;
  if (flags & MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
  if (flags & MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
  const bool formed = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
  // The caller's cksize is written as a first estimate; mmioAscend rewrites it only if the data
  // turns out a different length.
  if (!f->write_dword(ck->ckid) || !f->write_dword(ck->cksize)) return MMIOERR_CANNOTWRITE;
  if (formed && !f->write_dword(ck->fccType)) return MMIOERR_CANNOTWRITE;
  // The form type counts as data: a RIFF chunk created at 0 gets data offset 8, with the position
  // left at 12.
  ck->dwDataOffset = static_cast<DWORD>(pos + 8);
  ck->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

// The buffer handed out is empty at the file's position: the caller reads
// through pchNext..pchEndRead after an mmioAdvance, or writes up to
// pchEndWrite, sets MMIO_DIRTY and lets Advance or SetInfo write it.
MMRESULT mmioGetInfo(HMMIO h, LPMMIOINFO info, UINT) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  const int64_t pos = f->tell();
  if (pos < 0) return MMIOERR_CANNOTSEEK;
  std::vector<char>& b = f->buffer();
  *info = MMIOINFO{};
  info->hmmio = h;
  info->cchBuffer = static_cast<LONG>(b.size());
  info->pchBuffer = b.data();
  info->pchNext = b.data();
  info->pchEndRead = b.data();
  info->pchEndWrite = b.data() + b.size();
  // lBufOffset is the file offset of pchBuffer[0], so pchNext stands for lBufOffset + (pchNext -
  // pchBuffer): 44 and 100 bytes in give 144.
  info->lBufOffset = static_cast<LONG>(pos);
  info->lDiskOffset = static_cast<LONG>(pos);
  return MMSYSERR_NOERROR;
}

namespace {

// Writes the filled part of a dirty buffer at its offset; the file is left
// behind the data.
MMRESULT flush_info(MmioFile& f, LPMMIOINFO info) {
  if (!(info->dwFlags & MMIO_DIRTY)) return MMSYSERR_NOERROR;
  // pchNext alone decides how much is written, so the caller must move it past the bytes it
  // stored.
  const LONG n = static_cast<LONG>(info->pchNext - info->pchBuffer);
  if (n < 0 || n > info->cchBuffer) return MMSYSERR_INVALPARAM;
  if (!f.seek(info->lBufOffset)) return MMIOERR_CANNOTSEEK;
  if (n > 0 && !f.write_exact(info->pchBuffer, static_cast<DWORD>(n))) return MMIOERR_CANNOTWRITE;
  // Cleared only after a successful write; on an error the data still counts as dirty.
  info->dwFlags &= ~MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

// Refuses an MMIOINFO whose buffer belongs to another file or whose pchNext lies outside it.
// pchNext may equal the end, as it does when the buffer is full.
bool owns_buffer(MmioFile& f, const MMIOINFO* info) {
  std::vector<char>& b = f.buffer();
  return info->pchBuffer == b.data() && info->pchNext >= info->pchBuffer &&
         info->pchNext <= info->pchBuffer + info->cchBuffer;
}

}  // namespace

// The caller is done with the buffer: dirty data is written, and the file
// goes on where the caller stopped (pchNext).
MMRESULT mmioSetInfo(HMMIO h, LPMMIOINFO info, UINT) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!info || !owns_buffer(*f, info)) return MMSYSERR_INVALPARAM;
  if (MMRESULT rc = flush_info(*f, info)) return rc;
  const int64_t at = static_cast<int64_t>(info->lBufOffset) + (info->pchNext - info->pchBuffer);
  return f->seek(at) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

// MMIO_WRITE: write the buffer's filled part and start an empty one behind
// it. MMIO_READ: refill the buffer with the file's next bytes from where the
// caller stopped; at the end of the file pchEndRead equals pchNext.
MMRESULT mmioAdvance(HMMIO h, LPMMIOINFO info, UINT flags) {
  auto f = mmio_lookup(h);
  if (!f) return MMSYSERR_INVALHANDLE;
  if (!info || !owns_buffer(*f, info)) return MMSYSERR_INVALPARAM;
  // Worked out first, because the pointers it depends on are reset below.
  int64_t next = static_cast<int64_t>(info->lBufOffset) + (info->pchNext - info->pchBuffer);
  if (flags & MMIO_WRITE) {
    // Asking for a write is enough: the filled part goes out even if the caller did not set
    // MMIO_DIRTY.
    info->dwFlags |= MMIO_DIRTY;
    if (flush_info(*f, info)) return MMIOERR_CANNOTWRITE;
  } else if (MMRESULT rc = flush_info(*f, info)) {
    return rc;
  }
  if (!f->seek(next)) return MMIOERR_CANNOTSEEK;
  info->lBufOffset = static_cast<LONG>(next);
  info->pchNext = info->pchBuffer;
  info->pchEndRead = info->pchBuffer;
  if (!(flags & MMIO_WRITE)) {
    const LONG n = f->read(info->pchBuffer, static_cast<DWORD>(info->cchBuffer));
    if (n < 0) return MMIOERR_CANNOTREAD;
    // The last refill may be short: in a 9000-byte file, the one at 8192 gets 808 bytes, and
    // pchEndRead marks where they end.
    info->pchEndRead = info->pchBuffer + n;
    // Reading moved the position past the buffered bytes; going back keeps it in step with
    // pchNext, which is at the buffer's start.
    if (!f->seek(next)) return MMIOERR_CANNOTSEEK;
  }
  info->lDiskOffset = static_cast<LONG>(next);
  return MMSYSERR_NOERROR;
}
