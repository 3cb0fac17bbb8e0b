// Family 11 (XA_): a call's sound goes through the sound card's wave
// devices while the modem switches the line and reports touch-tones and
// events on the serial port. The play of a WAVE file on the device named
// "Modem Wave Driver #1" with the key reader watching the modem, the
// recording of a message from the default wave-in device with the key
// check, and the family's play and record routines built on them.
// Completion of a block is seen on its header (WHDR_DONE), two blocks are
// kept in the device so the sound has no gaps, and every exit closes the
// file with its true sizes.
#include "vpis101.h"
#include "vpdle.h"
#include "vpevents.h"
#include "vpinternal.h"
#include "vpplay.h"
#include "vpvoice.h"

#include "mm/mm.h"
#include "ul_wave.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kIs101wavePlayBlock = 51200;
constexpr DWORD kRecordBlock = 102400;
constexpr DWORD kBlockWait = 50000;
// The MCI play's end comes as a message; this bounds a wait for it all the same.
constexpr LONG kNoticeLook = 1000;
constexpr SHORT kIs101waveFull = -1;
constexpr const char* kDevice = "Modem Wave Driver #1";

bool done(const WAVEHDR& h) { return (h.dwFlags & WHDR_DONE) != 0; }

ULERROR fail(HULINFO ctx, const char* trace, ULERROR rc) {
  if (trace) UL_errdebug(ctx, trace);
  return rc;
}

// Two blocks and their headers.
struct Blocks {
  explicit Blocks(DWORD size) {
    for (int i = 0; i < 2; ++i) {
      buf[i].assign(size, 0);
      hdr[i] = WAVEHDR{};
      hdr[i].lpData = buf[i].data();
      hdr[i].dwBufferLength = size;
    }
  }
  std::vector<char> buf[2];
  WAVEHDR hdr[2];
  bool queued[2] = {false, false};
};

bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return *a == *b;
}

// The rate of the sound card's recordings: the VOICE setting, else 11025.
DWORD sound_rate() { return OM_global.WAVESAMPLINGRATE > 0 ? static_cast<DWORD>(OM_global.WAVESAMPLINGRATE) : 11025; }

// One pass over what the modem reported while family 11 records.
ULERROR record_keys(HULINFO ctx, WORD* status) {
  *status = 0;
  if (CM_abortpoll(ctx, 0)) {
    UL_errdebug(ctx, "user cancel operation");
    *status = 1;
    return 0;
  }
  ULERROR rc = CM_devreadqueue(ctx);
  if (rc) return rc;
  if (VP_dtmfcurrentpos < 0 || VP_dtmfcurrentpos > CM_where) VP_dtmfcurrentpos = 0;
  while (VP_dtmfcurrentpos < CM_where) {
    if (CM_buffer[VP_dtmfcurrentpos] != DLE) {
      ++VP_dtmfcurrentpos;
      continue;
    }
    if (VP_dtmfcurrentpos + 1 >= CM_where) break;  // its code comes with the next check
    const char c = CM_buffer[VP_dtmfcurrentpos + 1];
    VP_dtmfcurrentpos = static_cast<SHORT>(VP_dtmfcurrentpos + 2);
    if (c != DLE) {
      const char text[2] = {vp::shown_key(vp::kSecretKeys, c), 0};
      UL_errdebugstring(ctx, "DLE = ", text);
    }
    if (c && c != DLE && std::strchr(VP_voiceparm.DETECTPLAYMASK, c)) return 0;
    ULERROR event = 0;
    switch (c) {
      case '#':
        std::strcpy(VP_devdata.dtmfbuf, "#");
        VP_devdata.dtmfcount = 1;
        *status = 2;
        return 0;
      case 'q': case 's':
        std::strcpy(VP_devdata.dtmfbuf, "b");
        VP_devdata.dtmfcount = 1;
        *status = 3;
        return 0;
      case '*': case 'b': case 'd':
        VP_devdata.dtmfbuf[0] = c;
        VP_devdata.dtmfbuf[1] = 0;
        VP_devdata.dtmfcount = 1;
        VP_devdata.dtmfend = 1;
        *status = 4;
        return 0;
      case 'D': case 'e': event = VPERR_DATATONE; break;
      case 'c': event = VPERR_FAXTONE; break;
      case 'H': event = VPERR_USERABORT; break;
      default: continue;
    }
    UL_errmsg(ctx, "VP_check", event);
    CM_dumpbuffer(ctx);
    return event;
  }
  return 0;
}

}  // namespace

ULERROR VP_is101wavename(const char* file, char* out, size_t size) {
  std::snprintf(out, size, "%s", file);
  char* dot = std::strrchr(out, '.');
  const char* slash = std::strrchr(out, '\\');
  const char* slash2 = std::strrchr(out, '/');
  if (slash2 > slash) slash = slash2;
  if (dot && (!slash || dot > slash)) *dot = 0;
  if (std::strlen(out) + 5 > size) return VPERR_BADINPUT;
  std::strcat(out, ".WAV");
  return 0;
}

ULERROR XA_findwavedevice(HULINFO ctx, UINT* device) {
  const UINT n = waveOutGetNumDevs();
  if (n == 0) return VPERR_NOWAVEOUT;
  for (UINT i = 0; i < n; ++i) {
    WAVEOUTCAPSA caps{};
    const MMRESULT r = waveOutGetDevCapsA(i, &caps, sizeof caps);
    UL_errdebugint(ctx, "mres=", static_cast<int>(r));
    if (r) continue;
    UL_errdebugstring(ctx, "szPname=", caps.szPname);
    if (same_name(caps.szPname, kDevice)) {
      *device = i;
      return 0;
    }
  }
  return VPERR_NOWAVEDEVICE;
}

ULERROR XA_localplaywave(HULINFO ctx, const char* file, SHORT) { return VP_is101playwave(ctx, file, nullptr); }

namespace {

// The file to play: 16-bit PCM, else the error (traced as the play's).
ULERROR open_wave16(HULINFO ctx, const char* file, WAVEFILE* wf, const char* where) {
  ULERROR rc = UL_wfreadopen(ctx, file, wf);
  if (rc) {
    rc = rc == ULERR_WAVOPEN ? VPERR_OPENFILE : VPERR_WAVEFORM;
    UL_errmsg(ctx, where, rc);
    return rc;
  }
  if (wf->bitspersample == 16 && wf->formattag == WAVE_FORMAT_PCM) return 0;
  UL_errdebug(ctx, "must be 16 bit mono");
  UL_wfreadclose(ctx, wf);
  UL_errmsg(ctx, where, VPERR_WAVEFORM);
  return VPERR_WAVEFORM;
}

// Until the device is done with a block, the keys read from the modem: a
// complete entry (the buffer full, '#' or a stop key) stops the sound at
// once, keys of an entry not yet complete leave the prompt playing on; a
// local play stops on the dialog's command too.
ULERROR wait_block(HULINFO ctx, HWAVEOUT out, HANDLE blockdone, const WAVEHDR& hdr, SHORT* command, bool* complete,
                   bool* stopped) {
  const DWORD since = GetTickCount();
  while (!done(hdr)) {
    SHORT report = 0;
    if (ULERROR rc = XA_devgettouchtone(ctx, &report)) return rc;
    const bool full = report == kIs101waveFull;
    if (full && complete) *complete = true;
    const bool told = command && !*stopped && LV_getusercommand(ctx, command) == 0 && *command;
    if ((full || told) && !*stopped) {
      if (full) UL_errdebug(ctx, "XA_check full");
      waveOutReset(out);
      *stopped = true;
    }
    if (done(hdr)) break;
    const DWORD spent = GetTickCount() - since;
    if (spent > kBlockWait) return fail(ctx, "error waiting", VPERR_WAVEWRITE);
    // Until the block is done, the modem sends, or (a local play) the dialog
    // has a message.
    if (ULERROR rc = command ? LV_waitusercommand(ctx, blockdone, 1, static_cast<LONG>(kBlockWait + 1 - spent))
                             : CM_devwaitevent(ctx, blockdone, 1, static_cast<LONG>(kBlockWait + 1 - spent)))
      return rc;
  }
  return 0;
}

}  // namespace

ULERROR VP_is101playwave(HULINFO ctx, const char* file, SHORT* command, bool* complete) {
  if (complete) *complete = false;
  static const char* kWhere = "XA_localplaywave";
  UL_errdebugstring(ctx, "AP_localplaywave=", file);
  UINT device = 0;
  ULERROR rc = XA_findwavedevice(ctx, &device);
  if (rc) {
    UL_errmsg(ctx, kWhere, rc);
    return rc;
  }
  WAVEFILE wf{};
  if ((rc = open_wave16(ctx, file, &wf, kWhere)) != 0) return rc;
  UL_errdebuglong(ctx, "input  sample rate = ", wf.samplespersec);
  const DWORD rate = static_cast<DWORD>(wf.samplespersec);
  WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
  HWAVEOUT out = 0;
  const vp::WaveEvent blockdone;
  if (waveOutOpen(nullptr, device, &fmt, 0, 0, WAVE_FORMAT_QUERY)) {
    rc = fail(ctx, "error in waveout open query", VPERR_WAVEWRITE);
  } else if (MMRESULT r = waveOutOpen(&out, device, &fmt, blockdone.callback(), 0, CALLBACK_EVENT); r) {
    UL_errdebugint(ctx, "err in waveoutopen callback=", static_cast<int>(r));
    rc = VPERR_WAVEWRITE;
    out = 0;
  }
  Blocks b(kIs101wavePlayBlock);
  bool last = false;  // the file has no more sound
  // Reads the next block into slot i and hands it to the device.
  auto queue = [&](int i) -> ULERROR {
    if (last) return 0;
    DWORD got = 0;
    if (ULERROR e = UL_wfreaddata(ctx, &wf, b.buf[i].data(), kIs101wavePlayBlock, &got); e) return VPERR_WAVEFORM;
    if (got < kIs101wavePlayBlock) {
      UL_errdebuglong(ctx, "read ltemp=", static_cast<LONG>(got));
      last = true;
    }
    if (!got) return 0;
    b.hdr[i].dwBufferLength = got;
    b.hdr[i].dwFlags = 0;
    if (waveOutPrepareHeader(out, &b.hdr[i], sizeof(WAVEHDR))) return fail(ctx, "error in prepare header", VPERR_WAVEWRITE);
    if (MMRESULT r = waveOutWrite(out, &b.hdr[i], sizeof(WAVEHDR)); r) {
      UL_errdebugint(ctx, "error in waveout write=", static_cast<int>(r));
      waveOutUnprepareHeader(out, &b.hdr[i], sizeof(WAVEHDR));
      return VPERR_WAVEWRITE;
    }
    b.queued[i] = true;
    return 0;
  };
  if (!rc) rc = queue(0);
  if (!rc) rc = queue(1);
  int cur = 0;
  bool stopped = false;
  while (!rc && b.queued[cur]) {
    rc = wait_block(ctx, out, blockdone.h, b.hdr[cur], command, complete, &stopped);
    if (rc) break;
    waveOutUnprepareHeader(out, &b.hdr[cur], sizeof(WAVEHDR));
    b.queued[cur] = false;
    if (stopped) break;
    rc = queue(cur);
    cur ^= 1;
  }
  if (out) {
    UL_errdebug(ctx, "outreset");
    waveOutReset(out);
    for (int i = 0; i < 2; ++i)
      if (b.queued[i]) waveOutUnprepareHeader(out, &b.hdr[i], sizeof(WAVEHDR));
    UL_errdebug(ctx, "outclose");
    waveOutClose(out);
  }
  UL_errdebug(ctx, "mmiocclose");
  UL_wfreadclose(ctx, &wf);
  if (rc) {
    UL_errmsg(ctx, kWhere, rc);
    return rc;
  }
  UL_errdebug(ctx, "exit playwave");
  return 0;
}

ULERROR XA_devcheckrecordkeys(HULINFO ctx, WORD* status) { return record_keys(ctx, status); }

namespace {

// Family 11's recording from the default wave-in device: two blocks kept
// in the device, each saved when its header says it is done.
struct WaveTake {
  explicit WaveTake(HULINFO c) : ctx(c), b(kRecordBlock) {}
  HULINFO ctx;
  WAVEFILE wf{};
  const vp::WaveEvent blockdone;  // (before the device, so it outlives it)
  HWAVEIN in = 0;
  Blocks b;
  int cur = 0;

  ULERROR save(int i) {
    const DWORD n = b.hdr[i].dwBytesRecorded;
    if (n == 0) return 0;
    UL_errdebuglong(ctx, "recorded=", static_cast<LONG>(n));
    return UL_wfwritedata(ctx, &wf, b.buf[i].data(), n) ? VPERR_SYSTEM : 0;
  }

  ULERROR add(int i) {
    b.hdr[i].dwBytesRecorded = 0;
    b.hdr[i].dwFlags = 0;
    if (waveInPrepareHeader(in, &b.hdr[i], sizeof(WAVEHDR))) return fail(ctx, "prepareheader error", VPERR_SOUNDREC);
    if (MMRESULT r = waveInAddBuffer(in, &b.hdr[i], sizeof(WAVEHDR)); r) {
      UL_errdebugint(ctx, "addbuffer error=", static_cast<int>(r));
      waveInUnprepareHeader(in, &b.hdr[i], sizeof(WAVEHDR));
      return VPERR_SOUNDREC;
    }
    b.queued[i] = true;
    return 0;
  }
};

ULERROR wave_open_in(HULINFO ctx, WaveTake* t, DWORD rate) {
  WAVEFORMATEX fmt{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
  UL_errdebug(ctx, "before query in waveinopen");
  if (waveInOpen(nullptr, WAVE_MAPPER, &fmt, 0, 0, WAVE_FORMAT_QUERY)) return fail(ctx, "cannot query in waveinopen", VPERR_SOUNDREC);
  UL_errdebug(ctx, "before callback in waveinopen");
  if (waveInOpen(&t->in, WAVE_MAPPER, &fmt, t->blockdone.callback(), 0, CALLBACK_EVENT)) {
    t->in = 0;
    return fail(ctx, "cannot callback in waveinopen", VPERR_SOUNDREC);
  }
  return 0;
}

// The blocks queued and the device started, unless the modem already
// reported an end.
ULERROR wave_start(HULINFO ctx, WaveTake* t, WORD* status) {
  ULERROR rc = record_keys(ctx, status);
  if (rc || *status != 0) return rc;
  if ((rc = t->add(0)) != 0 || (rc = t->add(1)) != 0) return rc;
  const MMRESULT r = waveInStart(t->in);
  UL_errdebugint(ctx, "waveInStart =", static_cast<int>(r));
  return r ? VPERR_SOUNDREC : 0;
}

// Blocks saved as they are done, the modem's reports read meanwhile (a
// key, a byte or a window message ends the wait at once) until a report,
// the time limit or a failure.
ULERROR wave_loop(HULINFO ctx, WaveTake* t, DWORD start, LONG seconds, WORD* status, bool* toolong) {
  ULERROR rc = 0;
  while (!rc && *status == 0 && t->b.queued[t->cur]) {
    const DWORD since = GetTickCount();
    while (!done(t->b.hdr[t->cur])) {
      if ((rc = record_keys(ctx, status)) != 0 || *status != 0) return rc;
      const DWORD limit = seconds ? static_cast<DWORD>(seconds) * 1000 : 0;
      if (seconds && GetTickCount() - start > limit) {
        UL_errdebug(ctx, "message too long");
        *toolong = true;
        return 0;
      }
      const DWORD spent = GetTickCount() - since;
      if (spent > kBlockWait) return fail(ctx, "record timeout error", VPERR_SOUNDREC);
      // Until the block is done, the modem sends, a message comes, or a limit.
      LONG wait = static_cast<LONG>(kBlockWait + 1 - spent);
      if (seconds) wait = std::min<LONG>(wait, static_cast<LONG>(limit + 1 - (GetTickCount() - start)));
      if ((rc = CM_devwaitevent(ctx, t->blockdone.h, 1, std::max<LONG>(wait, 1))) != 0) return rc;
    }
    waveInUnprepareHeader(t->in, &t->b.hdr[t->cur], sizeof(WAVEHDR));
    t->b.queued[t->cur] = false;
    if ((rc = t->save(t->cur)) != 0) break;
    rc = t->add(t->cur);
    t->cur ^= 1;
  }
  return rc;
}

// Stop (a key, the time limit, an event or a failure): what the device
// holds is kept, in order.
ULERROR wave_stop(HULINFO ctx, WaveTake* t, ULERROR rc) {
  if (!t->in) return rc;
  if (MMRESULT r = waveInReset(t->in); r) {
    UL_errdebugint(ctx, "cannot stop in waveinstop", static_cast<int>(r));
    if (!rc) rc = VPERR_SOUNDREC;
  }
  for (int k = 0; k < 2; ++k) {
    const int i = t->cur ^ k;
    if (!t->b.queued[i]) continue;
    waveInUnprepareHeader(t->in, &t->b.hdr[i], sizeof(WAVEHDR));
    t->b.queued[i] = false;
    UL_errdebuglong(ctx, "last recorded=", static_cast<LONG>(t->b.hdr[i].dwBytesRecorded));
    if (ULERROR s = t->save(i); s && !rc) rc = s;
  }
  waveInClose(t->in);
  return rc;
}

}  // namespace

ULERROR LV_devrecordwave(HULINFO ctx, const char* file, WORD* status) {
  static const char* kWhere = "LV_devrecordwave";
  *status = 0;
  UL_errdebugstring(ctx, "devrecordwave = ", file);
  UL_errdebugint(ctx, "sndplay=", sndPlaySoundA("SystemDefault", SND_SYNC) ? 1 : 0);
  const DWORD rate = sound_rate();
  WaveTake t(ctx);
  t.wf.bitspersample = 16;
  t.wf.formattag = WAVE_FORMAT_PCM;
  t.wf.samplespersec = static_cast<LONG>(rate);
  if (UL_wfwriteopen(ctx, file, &t.wf)) {
    UL_errmsg(ctx, kWhere, VPERR_WAVECREATE);
    return VPERR_WAVECREATE;
  }
  ULERROR rc = wave_open_in(ctx, &t, rate);
  const LONG seconds = OM_global.MAXRECORDTIME > 0 ? OM_global.MAXRECORDTIME : 0;
  DWORD start = 0;
  if (!rc) {
    VP_devdata.localstart = start = GetTickCount();
    rc = wave_start(ctx, &t, status);
  }
  bool toolong = false;
  if (!rc) rc = wave_loop(ctx, &t, start, seconds, status, &toolong);
  rc = wave_stop(ctx, &t, rc);
  // The file is closed with its true sizes, whatever ended the recording.
  if (UL_wfwriteclose(ctx, &t.wf) && !rc) rc = fail(ctx, "cannot ascend out of RIFF chunk", VPERR_WAVEWRITE);
  if (!rc && toolong) rc = VPERR_RECTOOLONG;
  if (rc && rc != VPERR_RECTOOLONG) UL_errmsg(ctx, kWhere, rc);
  return rc;
}

// Family 11's play of one file: its WAVE twin on the wave device while the
// key reader watches the modem, then the wait for keys.
ULERROR XA_devspeakfile(HULINFO ctx, const char* file, SHORT timeout, SHORT wait, SHORT maxdigits, char* digits) {
  digits[0] = 0;
  VP_dtmfcurrentpos = 0;
  VP_devdata.dtmfend = 0;
  VP_devdata.dtmfcount = 0;
  VP_devdata.dtmfbuf[0] = 0;
  VP_devdata.dtmfmax = maxdigits;
  VP_devdata.tttimeout = timeout;
  UL_errdebugstring(ctx, "VP_speakfile = ", file);
  char name[VP_FILENAMELEN];
  ULERROR rc = VP_is101wavename(file, name, sizeof name);
  if (!rc) rc = CM_devpurge(ctx);
  bool complete = false;
  if (!rc) rc = VP_is101playwave(ctx, name, nullptr, &complete);
  if (rc) return rc;
  UL_errdebugint(ctx, "VP_dtmfcancel=", VP_devdata.dtmfend);
  // An entry begun during the prompt is waited for to its end, as after the
  // other families' plays: a password whose first key fell into the prompt
  // is handed over whole.
  if (!complete && (rc = XA_devwaitfortouchtone(ctx, wait, timeout)) != 0) return rc;
  // The caller's buffer holds its maximum: keys beyond it stay collected.
  VP_handoverdigits(maxdigits, digits);
  return 0;
}

// Family 11's message: recorded from the wave-in device until a key,
// silence, a tone, the handset, the time limit or the user ends it.
ULERROR XA_devrecordfile(HULINFO ctx, const char* file, char* stop) {
  stop[0] = 0;
  UL_errdebugstring(ctx, "VP_recordfile = ", file);
  VP_devdata.dtmfcount = 0;
  VP_devdata.dtmfbuf[0] = 0;
  VP_dtmfcurrentpos = 0;
  char name[VP_FILENAMELEN];
  WORD status = 0;
  ULERROR rc = VP_is101wavename(file, name, sizeof name);
  if (!rc) rc = LV_devrecordwave(ctx, name, &status);
  if (!rc) {
    if (VP_devdata.dtmfcount > 0) {
      std::memcpy(stop, VP_devdata.dtmfbuf, static_cast<size_t>(VP_devdata.dtmfcount));
      stop[VP_devdata.dtmfcount] = 0;
      UL_errdebugstring(ctx, "dtmfbuf=", VP_dtmfsecret ? "*" : stop);
    }
    return CM_devpurge(ctx);
  }
  if (rc == VPERR_DATATONE || rc == VPERR_FAXTONE) {
    UL_errdebugint(ctx, "detect = ", rc);
    SHORT found = 0;
    CM_match(ctx, "OK\r\n", 5, &found);
    UL_errdebugint(ctx, "fax/data match=", found);
  } else if (rc == VPERR_RECTOOLONG) {
    CM_devpurge(ctx);  // the message stays, as recorded
  } else {
    CM_dumpbuffer(ctx);
    CM_devpurge(ctx);
    XA_devrecordstop(ctx);
  }
  XA_setcommandspeed(ctx);
  return rc;
}

namespace {

void trace_mci(HULINFO ctx, const char* label, MCIERROR r) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(r));
  UL_errdebugstring(ctx, label, text);
}

// The window that hears of the play's end: the device layer's own, as its
// wave plays watch their headers rather than the main window's flags.
HWND mci_window() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KOVXAMCI";
    return RegisterClassA(&wc) != 0;
  }();
  return registered ? CreateWindowA("KOVXAMCI", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr) : 0;
}

}  // namespace

ULERROR XA_mciplaywave(HULINFO ctx, const char* file) {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "waveaudio";
  open.lpstrElementName = file;
  if (MCIERROR r = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)); r) {
    trace_mci(ctx, "mciopen=", r);
    return VPERR_MCI;
  }
  const MCIDEVICEID id = open.wDeviceID;
  const HWND window = mci_window();
  MCI_PLAY_PARMS play{window, 0, 0};
  ULERROR rc = 0;
  if (MCIERROR r = mciSendCommandA(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)); r) {
    trace_mci(ctx, "mciplay=", r);
    rc = VPERR_MCI;
  }
  // The key reader runs until the play's end is told; a key stops the play,
  // whose end is then told at once.
  bool stopped = false;
  MSG m{};
  while (!rc && !PeekMessageA(&m, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
    SHORT report = 0;
    if ((rc = XA_devgettouchtone(ctx, &report)) != 0) break;
    if (report != 0 && !stopped) {
      if (report == kIs101waveFull) UL_errdebug(ctx, "XA_check full");
      stopped = true;
      MCI_GENERIC_PARMS stop{window};
      if (MCIERROR r = mciSendCommandA(id, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&stop)); r) {
        trace_mci(ctx, "mcistop=", r);
        rc = VPERR_MCI;
      }
    }
    // Until the modem sends or a message (the play's end) comes.
    if ((rc = CM_devwaitinput(ctx, kNoticeLook)) != 0) break;
  }
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
  if (window) DestroyWindow(window);
  return rc;
}

ULERROR XA_probewaveformat(HULINFO ctx, UINT device, WORD tag) {
  WAVEFORMATEX fmt{tag, 1, 8000, 16000, 2, 16, 0};
  const bool ok = waveOutOpen(nullptr, device, &fmt, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
  UL_errdebugint(ctx, ok ? "open ok = " : "open failed = ", tag);
  return 0;
}

ULERROR XA_listwavedevices(HULINFO ctx) {
  const UINT n = waveInGetNumDevs();
  UL_errdebugint(ctx, "wave support=", static_cast<int>(n));
  for (UINT i = 0; i < n; ++i) {
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(i, &caps, sizeof caps)) {
      UL_errdebug(ctx, "error in waveoutgetdevcaps");
    } else {
      UL_errdebugstring(ctx, "name=", caps.szPname);
      char text[16];
      std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(caps.dwFormats));
      UL_errdebugstring(ctx, "wavformat=", text);
    }
    for (WORD tag = 1; tag <= 16; ++tag) XA_probewaveformat(ctx, i, tag);
  }
  return 0;
}
