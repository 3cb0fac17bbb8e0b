// Multimedia: the buffered RIFF file calls (mmio*) with which the suite reads
// and writes wave files. Chunks are walked and written in the RIFF layout:
// a four-character id, a 32-bit little-endian size, the data, and one pad
// byte after data of odd size.
#pragma once

#include "../base/base.h"

using FOURCC = DWORD;
using HMMIO = HANDLE;
using MMRESULT = UINT;
using HPSTR = char*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

// Results.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr MMRESULT MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
constexpr MMRESULT MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
constexpr MMRESULT MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
constexpr MMRESULT MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr MMRESULT MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;

// mmioOpen flags.
constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_COMPAT = 0x00000000;
constexpr DWORD MMIO_EXCLUSIVE = 0x00000010;
constexpr DWORD MMIO_DENYWRITE = 0x00000020;
constexpr DWORD MMIO_DENYREAD = 0x00000030;
constexpr DWORD MMIO_DENYNONE = 0x00000040;
constexpr DWORD MMIO_CREATE = 0x00001000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
// mmioDescend flags.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;
// mmioCreateChunk flags.
constexpr UINT MMIO_CREATERIFF = 0x0020;
constexpr UINT MMIO_CREATELIST = 0x0040;
// MMCKINFO.dwFlags: the chunk was created and its size may need fixing.
constexpr DWORD MMIO_DIRTY = 0x10000000;

struct MMCKINFO {
  FOURCC ckid;          // chunk id
  DWORD cksize;         // size of the data
  FOURCC fccType;       // form or list type (RIFF and LIST chunks)
  DWORD dwDataOffset;   // file offset of the data (after id and size)
  DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;

// What mmioOpen reports back: wErrorRet holds the MMIOERR_ of a failed open.
struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  void* pIOProc;
  UINT wErrorRet;
  HANDLE htask;
  LONG cchBuffer;
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  DWORD adwInfo[3];
  DWORD dwReserved1;
  DWORD dwReserved2;
  HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;

// Wave format tags and the format block of a "fmt " chunk (in the file the
// fields are little-endian, 16 bytes, or 18 with cbSize).
constexpr WORD WAVE_FORMAT_PCM = 1;
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

// Open name (a Windows path on the installation root) with the MMIO_ flags;
// 0 on failure, with info->wErrorRet set when info is given.
// Milliseconds of the platform clock (wraps at 2^32).
KOV_EXPORT DWORD timeGetTime();

KOV_EXPORT HMMIO mmioOpen(LPSTR name, LPMMIOINFO info, DWORD flags);
KOV_EXPORT MMRESULT mmioClose(HMMIO h, UINT flags);
// Bytes read (0 at the end of the file) or -1.
KOV_EXPORT LONG mmioRead(HMMIO h, HPSTR buf, LONG n);
// Bytes written or -1.
KOV_EXPORT LONG mmioWrite(HMMIO h, const char* buf, LONG n);
// origin SEEK_SET 0, SEEK_CUR 1, SEEK_END 2; the new position or -1.
KOV_EXPORT LONG mmioSeek(HMMIO h, LONG offset, int origin);
// Into the next chunk (flags 0), or the next with ck's id (FINDCHUNK), the
// next RIFF or LIST chunk of ck's form type (FINDRIFF, FINDLIST); the search
// stays within parent when one is given. The position is left at the data
// (after the form type of a RIFF or LIST chunk).
KOV_EXPORT MMRESULT mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT flags);
// Out of ck to just behind it (and its pad byte). A chunk made with
// mmioCreateChunk gets its true size written and an odd size padded.
KOV_EXPORT MMRESULT mmioAscend(HMMIO h, LPMMCKINFO ck, UINT flags);
// Write a chunk header (id, size, and the form type for CREATERIFF or
// CREATELIST) at the current position; the position is left at the data.
KOV_EXPORT MMRESULT mmioCreateChunk(HMMIO h, LPMMCKINFO ck, UINT flags);
// The file's I/O buffer: GetInfo hands it out empty at the file position
// (pchNext = pchEndRead); Advance with MMIO_READ refills it from where
// pchNext stands, with MMIO_WRITE writes pchBuffer..pchNext and starts an
// empty one; SetInfo gives it back (writing it when MMIO_DIRTY is set) and
// the file goes on at pchNext.
KOV_EXPORT MMRESULT mmioGetInfo(HMMIO h, LPMMIOINFO info, UINT flags);
KOV_EXPORT MMRESULT mmioSetInfo(HMMIO h, LPMMIOINFO info, UINT flags);
KOV_EXPORT MMRESULT mmioAdvance(HMMIO h, LPMMIOINFO info, UINT flags);

// Auxiliary audio devices: the lines of the sound card's mixer that the voice
// layer mutes and restores. Each device is a simple-mixer element named in
// <root>/platform.ini [MM] (Aux1=<element>,<product id>, Aux2=..., by default
// Mic 403, Line 402, Master 405) that the card really has; a machine without
// a card has none. [MM] Card names the ALSA card ("default"); [MM] MixerFile
// names a text file that stands in for the card (one element per line:
// "<name> <min> <max> <left> <right>"). A volume holds the left channel in its
// low word and the right one in its high word, each 0-FFFFh over the
// element's own range.
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr WORD AUXCAPS_AUXIN = 2;
constexpr DWORD AUXCAPS_VOLUME = 0x0001;
constexpr DWORD AUXCAPS_LRVOLUME = 0x0002;
constexpr UINT MAXPNAMELEN = 32;

// The 48-byte capability record of one auxiliary device.
struct AUXCAPSA {
  WORD wMid;                 // manufacturer (1 for every device here)
  WORD wPid;                 // product id from [MM]
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];  // the element's name
  WORD wTechnology;          // AUXCAPS_AUXIN
  WORD wReserved1;
  DWORD dwSupport;           // AUXCAPS_VOLUME, | AUXCAPS_LRVOLUME for a stereo element
};
static_assert(sizeof(AUXCAPSA) == 48);

KOV_EXPORT UINT auxGetNumDevs();
KOV_EXPORT MMRESULT auxGetDevCapsA(UINT_PTR device, AUXCAPSA* caps, UINT size);
KOV_EXPORT MMRESULT auxGetVolume(UINT device, DWORD* volume);
KOV_EXPORT MMRESULT auxSetVolume(UINT device, DWORD volume);

// The sound card plays a PCM wave file (8 or 16 bits, mono or stereo):
// SND_ASYNC returns at once, otherwise when the sound has ended; a new sound
// ends the one playing, and a null name stops it (TRUE). FALSE when the
// file is no such wave file or there is no sound device ([MM] Card).
constexpr UINT SND_SYNC = 0x0000;
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;
constexpr UINT SND_LOOP = 0x0008;  // with SND_ASYNC: again and again until a null call
// The name "SystemDefault" plays the file of WIN.INI [sounds] SystemDefault
// (the file name before the first comma), else a short tone.
KOV_EXPORT BOOL sndPlaySoundA(LPCSTR name, UINT flags);
#define sndPlaySound sndPlaySoundA

// Wave devices. <root>/platform.ini [MM] WaveOut1=, WaveOut2=, ... and
// WaveIn1=, ... name them: an ALSA PCM (opened through the plug layer, so
// any rate and sample size plays), or file:<folder>, our own device that
// plays each open into <folder>/OUT<n>.WAV and records from <folder>/IN.WAV
// (silence after its end), paced by the platform clock: a block is done
// when the clock has passed its playing time. Without such keys there is one
// device each way, the PCM of [MM] Card. A device that does not open is not
// counted. The file device's blocks finish while the program looks at its
// messages (PeekMessage, GetMessage), waits on a device (comm_wait) or calls
// the wave functions.
using HWAVEOUT = HANDLE;
using HWAVEIN = HANDLE;
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;
constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;
constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;
constexpr DWORD WAVECAPS_VOLUME = 0x0004;
constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

struct WAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];  // the PCM's name or file:<folder>
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;  // WAVECAPS_VOLUME | WAVECAPS_LRVOLUME: the volume is a gain on the samples
};
struct WAVEINCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
};

// Formats: PCM, 1 or 2 channels, 8 or 16 bits, 4000-48000 samples a second.
// WAVE_FORMAT_QUERY only answers whether the device takes the format. With
// CALLBACK_WINDOW the device posts MM_WOM_DONE / MM_WIM_DATA (lParam the
// header) to that window when a block is done; with CALLBACK_EVENT it sets
// that event (a HANDLE of CreateEventA) when it opens, when a block is done
// and when it closes; a done block has WHDR_DONE (and, recorded,
// dwBytesRecorded).
KOV_EXPORT UINT waveOutGetNumDevs();
KOV_EXPORT MMRESULT waveOutGetDevCapsA(UINT_PTR device, WAVEOUTCAPSA* caps, UINT size);
KOV_EXPORT MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                DWORD_PTR instance, DWORD flags);
KOV_EXPORT MMRESULT waveOutPrepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size);
KOV_EXPORT MMRESULT waveOutUnprepareHeader(HWAVEOUT h, LPWAVEHDR hdr, UINT size);
KOV_EXPORT MMRESULT waveOutWrite(HWAVEOUT h, LPWAVEHDR hdr, UINT size);
// Ends the blocks in play at once (marked done).
KOV_EXPORT MMRESULT waveOutReset(HWAVEOUT h);
KOV_EXPORT MMRESULT waveOutClose(HWAVEOUT h);
// Left channel in the low word, right in the high word, each 0-FFFFh; for
// the mapper (a handle or WAVE_MAPPER cast to a handle) it holds for every
// later open too.
KOV_EXPORT MMRESULT waveOutSetVolume(HWAVEOUT h, DWORD volume);
KOV_EXPORT MMRESULT waveOutGetVolume(HWAVEOUT h, DWORD* volume);

KOV_EXPORT UINT waveInGetNumDevs();
KOV_EXPORT MMRESULT waveInGetDevCapsA(UINT_PTR device, WAVEINCAPSA* caps, UINT size);
KOV_EXPORT MMRESULT waveInOpen(HWAVEIN* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                               DWORD_PTR instance, DWORD flags);
KOV_EXPORT MMRESULT waveInPrepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size);
KOV_EXPORT MMRESULT waveInUnprepareHeader(HWAVEIN h, LPWAVEHDR hdr, UINT size);
KOV_EXPORT MMRESULT waveInAddBuffer(HWAVEIN h, LPWAVEHDR hdr, UINT size);
KOV_EXPORT MMRESULT waveInStart(HWAVEIN h);
// Stop: the block being filled is handed back with what it holds; Reset
// also hands back the waiting ones (empty).
KOV_EXPORT MMRESULT waveInStop(HWAVEIN h);
KOV_EXPORT MMRESULT waveInReset(HWAVEIN h);
KOV_EXPORT MMRESULT waveInClose(HWAVEIN h);

// Media control interface: the devices "waveaudio" (the element is a PCM
// WAVE file, read through mmio) and "cdaudio" (an audio CD read digitally:
// the drive or CD image that <root>/platform.ini [MM] CDAUDIO= names, else
// the system's default CD drive). A play goes to the wave mapper's output
// (see waveOutOpen) and runs by itself: for a CD from the chosen position to
// the end of the audio tracks that follow it, for a file to its end. A play
// given MCI_NOTIFY posts MM_MCINOTIFY to dwCallback (wParam the MCI_NOTIFY_
// result, lParam the device id) once its last block has played
// (SUCCESSFUL), when MCI_STOP or MCI_CLOSE ends it (ABORTED), when a new
// play replaces it (SUPERSEDED), or when the disc cannot be read on
// (FAILURE). Commands: MCI_OPEN (MCI_OPEN_TYPE, MCI_OPEN_ELEMENT), MCI_SET
// (MCI_SET_TIME_FORMAT: MSF and TMSF for a CD, milliseconds for a file),
// MCI_PLAY (MCI_FROM, MCI_NOTIFY), MCI_STATUS (MCI_STATUS_ITEM with
// MCI_STATUS_NUMBER_OF_TRACKS), MCI_STOP, MCI_CLOSE.
using MCIERROR = DWORD;
using MCIDEVICEID = UINT;
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;
constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;
constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
constexpr WPARAM MCI_NOTIFY_FAILURE = 8;
// A TMSF position: the track in the low byte, then minutes, seconds, frames
// (75 a second) within it; an MSF position: minutes, seconds, frames from
// the disc's start (its first two seconds are the lead-in).
constexpr DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(t) | static_cast<DWORD>(m) << 8 | static_cast<DWORD>(s) << 16 | static_cast<DWORD>(f) << 24;
}
constexpr DWORD MCI_MAKE_MSF(BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(m) | static_cast<DWORD>(s) << 8 | static_cast<DWORD>(f) << 16;
}
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;  // the disc's track holds no audio
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;  // no disc, or no such drive or image
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 37;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;  // no WAVE file, or an image that holds no disc
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50;  // no CD drive and no image named
constexpr MCIERROR MCIERR_WAVE_OUTPUTSUNSUITABLE = MCIERR_BASE + 70;  // no wave output plays the format
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};
KOV_EXPORT MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
// The words of an MCI error; for the last error of the calling thread that
// names what was looked for (a CD image a CUE sheet names), those words.
// FALSE for a number that is no MCI error.
KOV_EXPORT BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size);
