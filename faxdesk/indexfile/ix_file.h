// The fax desk library's indexed file: one B-tree of 1024-byte blocks that
// holds every key index of the file and keeps the records' data in its leaf
// entries, the process-wide node cache, and the record tables with typed
// fields and checksums that sit on top of it. Internal to KOVSF.
#pragma once

#include "kovul.h"

#include <cstdint>

// Results of the indexed-file and record-table operations (0 = success).
constexpr SHORT IXERR_NOTFOUND = -1;  // not found, end of index, duplicate, open/close failed
constexpr SHORT IXERR_ARG = -2;  // argument out of range
constexpr SHORT IXERR_NOTOPEN = -3;  // handle not open
constexpr SHORT IXERR_WRITE = -4;  // a block write failed (or a read during open)
constexpr SHORT IXERR_LETTERS = -5;  // control record without its check letters
constexpr SHORT IXERR_SEEKREAD = -7;  // seek failed before a read
constexpr SHORT IXERR_FULL = -8;  // disk full, or seek failed before a write
constexpr SHORT IXERR_SHORT = -9;  // short read
constexpr SHORT IXERR_CHUNKS = -12;  // the chunks of a record are not numbered consecutively
constexpr SHORT IXERR_NOCURRENT = -16;
constexpr SHORT IXERR_UPDKEYS = -17;
constexpr SHORT IXERR_STORE = -18;
constexpr SHORT IXERR_UPDDATA = -19;
constexpr SHORT IXERR_DESCSUM = -20;
constexpr SHORT IXERR_RECSUM = -21;
constexpr SHORT IXERR_DTYPE = -22;
constexpr SHORT IXERR_DKEYTYPE = -23;
constexpr SHORT IXERR_DDUPS = -24;
constexpr SHORT IXERR_DLENGTH = -25;
constexpr SHORT IXERR_DTEXT = -26;
constexpr SHORT IXERR_DINDEX = -27;
constexpr SHORT IXERR_TOOBIG = -28;
constexpr SHORT IXERR_EXISTS = -29;  // the file to be created exists already
constexpr SHORT IXERR_DAMAGED = -30;  // the descent found a damaged tree
constexpr SHORT IXERR_NONODES = -31;  // node numbers exhausted

namespace ixf {
constexpr int kBlock = 1024;        // one block of the file
constexpr int kControl = 28;        // the control record at offset 0
constexpr int kNodeHeader = 12;
constexpr int kArea = 1012;         // entry area of a node
constexpr int kWork = 1280;         // a node with room for one more entry
constexpr int kMaxCount = 150;      // more entries mark a damaged node
constexpr int kMaxKey = 99;         // key characters, index byte not counted
constexpr int kMaxData = 1024;      // data bytes of one record
constexpr int kChunkRoom = 248;     // data of one chunk: 248 - stored key length
constexpr int kCacheBuffers = 5;
constexpr int kMaxNode = 32766;     // highest node number
constexpr int kMaxHeight = 20;      // more levels than 32767 nodes can make
constexpr int kSlots = 22;          // index slots 0-21; 1-20 are indexes
constexpr BYTE kLast = 0x80;        // chunk flag bit of a record's last chunk
}  // namespace ixf

// Cursor of one index slot.
struct IXCURSOR {
  SHORT node;          // node of the entry at the cursor
  SHORT pos;           // ordinal of the entry in that node; -1 before the first
  SHORT index;         // index byte of the entry at the cursor; -1 never positioned
  SHORT stale;         // 1: the entry at the cursor was deleted, pos names the one before
  char lastkey[102];   // key of the last entry (without its index byte)
  DWORD lastrec;
  BYTE lastflag;
  char lock;           // 'L' locked, 'U' unlocked
};

// Field descriptor of a record table; a list ends with type 'E'.
struct IXFIELDDESC {
  char type;           // 'S' text, 'B' bytes, 'D' 8-byte float, 'F' 4-byte float,
                       // 'H' 16-bit, 'I'/'L' 32-bit, 'E' end
  char keytype;        // 'N' not a key, else a field type letter
  char dups;           // 'D' duplicates allowed, 'U' or 'N' unique
  SHORT length;        // 'S': buffer size with the NUL; 'B': byte count
  signed char index;   // index number of the key (0-15)
  void* value;         // the caller's variable
};

// One open indexed file (cleared by the caller before its first open).
struct IXHANDLE {
  char check[8];       // V A L I D A T E
  char state;          // 'O' open, 'C' closed
  SHORT index;         // index of the current call
  const char* key;     // after a find or move: the found key text
  DWORD recno;         // argument and result
  void* data;          // caller's data buffer
  SHORT datalen;       // argument: buffer size; result: bytes delivered
  WORD fulllen;        // full data length of the record last gathered
  SHORT lastresult;
  SHORT lastio;        // last I/O error
  // Control values of the open file.
  SHORT root;
  SHORT height;
  SHORT nextnode;
  DWORD nextrec;
  SHORT blocks;
  HANDLE file;
  SHORT ctlmodified;
  SHORT checkdesc;     // record tables check their field descriptors
  // The current entry: stored key, record number, chunk flag, data.
  WORD chunkflag;
  BYTE current[256];
  SHORT curvalid;      // 1 when current holds an entry
  IXCURSOR slot[ixf::kSlots];
  SHORT flushmode;     // 0-3
  SHORT blocksadded;
  // Record tables.
  BYTE* recbuf;
  SHORT recbufsize;
  BYTE recflag;
  DWORD currec;        // current record, 0xFFFFFFFF none
  DWORD lockrec;
  const IXFIELDDESC* recfields;  // descriptor list of the last add, read or update
  DWORD writecount;    // control-record writes through this handle
  char mode;           // 'E'
  // Set once a damaged block was met: nothing more is written to the file.
  SHORT damaged;
  char foundkey[102];
};

constexpr DWORD IX_NOREC = 0xFFFFFFFFu;

// Node cache and block access (ix_cache.cpp).
SHORT IX_cacheopen();
void IX_cachefree();
bool IX_cacheexists();
SHORT IX_readnode(IXHANDLE* h, SHORT node, BYTE* out);
SHORT IX_writenode(IXHANDLE* h, SHORT node, const BYTE* in);
SHORT IX_readcontrol(IXHANDLE* h);
SHORT IX_writecontrol(IXHANDLE* h);
SHORT IX_flushfile(IXHANDLE* h);
// Straight to the file, past the cache (spare blocks, the header block).
SHORT IX_writeblock(IXHANDLE* h, LONG offset, const BYTE* in);

// Indexed-file operations (ix_file.cpp, ix_insert.cpp, ix_delete.cpp).
SHORT IX_open(IXHANDLE* h, const char* path, char mode);
SHORT IX_create(IXHANDLE* h, const char* path, char mode);
SHORT IX_close(IXHANDLE* h);
SHORT IX_newrecno(IXHANDLE* h);
SHORT IX_add(IXHANDLE* h, SHORT index, const char* key, DWORD rec, const void* data, SHORT length);
SHORT IX_addunique(IXHANDLE* h, SHORT index, const char* key, DWORD rec, const void* data,
                   SHORT length);
SHORT IX_find(IXHANDLE* h, SHORT index, const char* key, DWORD rec, void* buffer, SHORT length);
SHORT IX_delete(IXHANDLE* h, SHORT index, const char* key, DWORD rec);
SHORT IX_deletecurrent(IXHANDLE* h, SHORT index);
SHORT IX_first(IXHANDLE* h, SHORT index, void* buffer, SHORT length);
SHORT IX_last(IXHANDLE* h, SHORT index, void* buffer, SHORT length);
SHORT IX_next(IXHANDLE* h, SHORT index, void* buffer, SHORT length);
SHORT IX_previous(IXHANDLE* h, SHORT index, void* buffer, SHORT length);

// Record tables (ix_table.cpp).
SHORT IX_recopen(IXHANDLE* h, const char* path, BYTE* buffer, SHORT size);
SHORT IX_reccreate(IXHANDLE* h, const char* path, BYTE* buffer, SHORT size);
SHORT IX_recclose(IXHANDLE* h);
SHORT IX_recadd(IXHANDLE* h, const IXFIELDDESC* fields);
SHORT IX_recfind(IXHANDLE* h, SHORT index, const char* key, SHORT mode);
SHORT IX_recread(IXHANDLE* h, const IXFIELDDESC* fields);
SHORT IX_recdelete(IXHANDLE* h);
SHORT IX_recupdate(IXHANDLE* h, const IXFIELDDESC* fields);
SHORT IX_recmove(IXHANDLE* h, SHORT index, SHORT direction);
WORD IX_descchecksum(const IXFIELDDESC* fields);
WORD IX_recchecksum(const BYTE* bytes, int count);
// Packs the variables into out (size bytes): the packed length, or -28.
int IX_recpack(IXHANDLE* h, const IXFIELDDESC* fields, BYTE* out, int size);
