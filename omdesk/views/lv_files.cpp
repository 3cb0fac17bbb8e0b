// Voice files at the PC: their text side files, the local play that picks
// the modem voice file or its WAVE twin for the output, the local recording
// (into a temporary file that replaces the old one only when it worked), and
// the spoken-number test of the handset.
#include "lvmedia.h"

#include "omsupport.h"
#include "vpcall.h"

#include <cstdio>
#include <cstring>
#include <string>

// Works from the stem of a voice file name: base_of strips the extension, and the text, voice and
// WAVE files of one recording are found by putting their own extensions behind it.
// LV_writetextfile saves the three text globals through LV_savetextfile, and LV_readtextfile takes
// the same layout apart again. Playing and recording hold FX_busy at 1 while they run and end in a
// device call that does the sound. LV_usesoundcard becomes 1 only after a sound-card recording is
// in place, and goes back to 0 when a recording starts or a WAVE is turned into a voice file for
// playing.
char LV_filename[VP_FILENAMELEN] = {};
char LV_header[LV_TITLELEN] = {};
char LV_messagetext[LV_TEXTLEN] = {};
SHORT LV_usesoundcard = 0;

namespace {

// The most bytes taken from a side file; what lies beyond is ignored without an error.
constexpr DWORD kTextRead = 1103;

bool exists(const std::string& name) { return GetFileAttributes(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The name cut to 79 characters, up to its last dot.
std::string base_of(const char* name) {
  // strnlen bounds the read, so a full buffer without a closing zero is not overrun. "MSG1.VOX"
  // gives "MSG1"; a name with no dot stays whole.
  std::string s(name, strnlen(name, VP_FILENAMELEN - 1));
  const size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.erase(dot);
  return s;
}

void copy_out(char* out, size_t size, const std::string& s) { std::snprintf(out, size, "%s", s.c_str()); }

}  // namespace

void LV_textfilename(const char* voice, char* out) { copy_out(out, VP_FILENAMELEN, base_of(voice) + ".TXT"); }

// The title is the first line (its CR dropped), the text the rest without
// the CR LF that ends the file, so a save and a reload give the same text.
ULERROR LV_readtextfile(HULINFO ctx, const char* voice, char* title, char* text, SHORT) {
  // Emptied before anything can fail, so on each return the caller holds two terminated strings.
  // The buffers must have room for LV_TITLELEN and LV_TEXTLEN bytes.
  title[0] = 0;
  text[0] = 0;
  char name[VP_FILENAMELEN];
  LV_textfilename(voice, name);
  HANDLE f = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return 0;  // no side file: no title, no text
  char buf[kTextRead];
  DWORD n = 0;
  const BOOL ok = ReadFile(f, buf, kTextRead, &n, nullptr);
  CloseHandle(f);
  if (!ok) {
    UL_errmsg(ctx, "LV_readtextfile", LVERR_OPENFILE);
    return LVERR_OPENFILE;
  }
  const std::string s(buf, n);
  const size_t lf = s.find('\n');
  // Without a line feed there is no complete title line, and both outputs stay empty.
  if (lf == std::string::npos) return 0;
  std::string t = s.substr(0, lf);
  if (!t.empty() && t.back() == '\r') t.pop_back();
  std::string m = s.substr(lf + 1);
  // Just one CR LF goes, the one LV_savetextfile adds. "Ann\r\nCall back\r\n" gives the title
  // "Ann" and the text "Call back"; blank lines the text itself ends with survive.
  if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\r\n") == 0) m.erase(m.size() - 2);
  copy_out(title, LV_TITLELEN, t.substr(0, LV_TITLELEN - 1));
  copy_out(text, LV_TEXTLEN, m.substr(0, LV_TEXTLEN - 1));
  return 0;
}

ULERROR LV_writetextfile(HULINFO ctx) {
  UL_errdebugstring(ctx, "save header = ", LV_header);
  UL_errdebugstring(ctx, "save text = ", LV_messagetext);
  return LV_savetextfile(ctx, LV_filename, LV_header, LV_messagetext);
}

ULERROR LV_savetextfile(HULINFO ctx, const char* voice, const char* title, const char* text) {
  char name[VP_FILENAMELEN];
  LV_textfilename(voice, name);
  HANDLE f = CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return LVERR_OPENFILE;
  // The cuts match those of the reader, one byte below each buffer size. An empty title and text
  // still write two CR LF pairs, which read back as two empty strings.
  const std::string body = std::string(title, strnlen(title, LV_TITLELEN - 1)) + "\r\n" +
                           std::string(text, strnlen(text, LV_TEXTLEN - 1)) + "\r\n";
  DWORD n = 0;
  const BOOL wrote = WriteFile(f, body.data(), static_cast<DWORD>(body.size()), &n, nullptr);
  const BOOL closed = CloseHandle(f);
  if (!wrote || n != body.size() || !closed) {
    UL_errmsg(ctx, "LV_writetextfile", LVERR_WAVWRITE);
    return LVERR_WAVWRITE;
  }
  return 0;
}

// flag stays 1 until the device call has returned 0. A cancelled handset question also returns 0,
// so only flag tells the caller that nothing was started.
ULERROR LV_playfile(HULINFO ctx, HWND dialog, const char* name, SHORT output, SHORT* flag) {
  *flag = 1;
  LV_mediawindow = dialog;
  FX_busy = 1;
  // The destructor clears FX_busy on each return path, so the early returns below need no cleanup
  // of their own.
  struct Idle {
    ~Idle() { FX_busy = 0; }
  } idle;
  const std::string base = base_of(name);
  const std::string voice = base + LV_voiceext;
  const std::string wave = base + ".WAV";
  // A two-bit sum: 0 for neither file, 1 for the voice file alone, 2 for the WAVE alone, 3 for
  // both.
  const int which = (exists(voice) ? 1 : 0) + (exists(wave) ? 2 : 0);
  std::string play;
  ULERROR rc = 0;
  if (OM_global.WAVESUPPORT == 0) {
    if (output == 1) {
      if (which == 0) {
        UL_errdebugstring(ctx, "ERRSYSTEM=", name);
        return LVERR_SYSTEM;
      }
      // The WAVE is made only when it is missing; with both files there (3) the existing one is
      // played as it is.
      if (which == 1) {
        SHORT notdone = 1;
        if ((rc = LV_makewavefile(ctx, dialog, voice.c_str(), &notdone)) != 0) return rc;
      }
      play = wave;
    } else {
      if (which == 0) {
        UL_errdebugstring(ctx, "errsys,0=", name);
        return LVERR_SYSTEM;
      }
      if (which == 2) {
        LV_usesoundcard = 0;
        SHORT notdone = 1;
        if ((rc = LV_wavetovoicefile(ctx, dialog, voice.c_str(), &notdone)) != 0) return rc;
      }
      play = voice;
    }
  } else {
    if (output != 1 && VP_devdata.samplerate == 7200 && which) {
      UL_showhourglass(ctx, -1);
      UL_wfimport(ctx, wave.c_str(), wave.c_str(), 7200, 8);
      UL_showhourglass(ctx, 1);
    }
    if (which == 0) {
      UL_errdebugstring(ctx, output == 1 ? "ERRSYSTEM=" : "errsys,0=", name);
      return LVERR_SYSTEM;
    }
    play = wave;
  }
  UL_errdebugstring(ctx, "LV_playfile ", play.c_str());
  VP_devdata.localbusy = 1;
  VP_devdata.localstart = 0;
  WORD command = 0;
  switch (output) {
    case 0: {
      // Outputs 0 and 2 make the same device call; playspeaker is what tells them apart, so it has
      // to be set before the call.
      OM_global.playspeaker = 0;
      SHORT cancelled = 0;
      LV_askhandset(ctx, dialog, &cancelled);
      if (cancelled) return 0;
      rc = VP_devlocalspeakfile(ctx, play.c_str(), 0, &command);
      break;
    }
    case 1:
      rc = LV_devplaywave(ctx, 1, play.c_str(), OM_global.PLAYVOLUME, &command);
      break;
    case 2:
      OM_global.playspeaker = 1;
      rc = VP_devlocalspeakfile(ctx, play.c_str(), 0, &command);
      break;
    default:
      UL_errdebugint(ctx, "LV_playfile outofrange=", output);
      return LVERR_RANGE;
  }
  if (!rc) *flag = 0;
  return rc;
}

ULERROR LV_recordfile(HULINFO ctx, const char* name, SHORT input) {
  FX_busy = 1;
  LV_usesoundcard = 0;
  const std::string base = base_of(name);
  // The new recording goes to a name of its own; only a recording that
  // worked (stopped by the user counts) replaces the old files.
  const std::string temp = base + "$";
  const std::string temps[2] = {temp + LV_voiceext, temp + ".WAV"};
  // Leftovers of an earlier recording must go first, or the exists test further down could take
  // one for the new sound.
  for (const std::string& t : temps) DeleteFile(t.c_str());
  ULERROR rc = 0;
  WORD command = 0;
  if (input == 1) {
    OM_global.soundrec = 1;
    OM_global.micrec = 0;
    rc = LV_soundrecordwave(ctx, temps[1].c_str(), &command);
  } else {
    OM_global.soundrec = 0;
    // Input 1 records a WAVE; other values record a voice file, with micrec set for input 2 alone.
    OM_global.micrec = input == 2 ? 1 : 0;
    rc = VP_devlocalrecfile(ctx, temps[0].c_str(), &command);
  }
  if (!rc) {
    // Both old forms go, though only one was recorded anew: a twin left behind would let
    // LV_playfile play the old sound. The deletion also comes first because MoveFile fails when
    // its target exists.
    const std::string olds[2] = {base + LV_voiceext, base + ".WAV"};
    for (const std::string& o : olds) DeleteFile(o.c_str());
    for (int i = 0; i < 2; ++i)
      if (exists(temps[i]) && !MoveFile(temps[i].c_str(), (i == 0 ? olds[0] : olds[1]).c_str())) rc = LVERR_SYSTEM;
    if (!rc && input == 1) LV_usesoundcard = 1;
  }
  // Removes a partial file after a failed recording; after successful moves there is nothing left
  // under these names.
  for (const std::string& t : temps) DeleteFile(t.c_str());
  FX_busy = 0;
  if (rc) UL_errmsg(ctx, "LV_recordfile", rc);
  return rc;
}

ULERROR ORM_speaknumbertest(HULINFO ctx) {
  char base[UL_PATHSIZE] = {};
  UL_getpathname(ctx, base, ULPATH_BASE);
  char names[11][VP_LISTNAMELEN] = {};
  std::snprintf(names[0], VP_LISTNAMELEN, "%sSCRIPT1\\YOURNUM.VOX", base);
  // Slot 0 holds the introduction, so digit n sits in slot n + 1: DIGIT0 in names[1], DIGIT9 in
  // names[10], eleven names in all.
  for (int n = 0; n < 10; ++n) std::snprintf(names[n + 1], VP_LISTNAMELEN, "%sSCRIPT1\\DIGIT%d.VOX", base, n);
  ULERROR rc = LV_devswitch(ctx, 1);
  if (rc) return rc;
  std::snprintf(VP_voiceparm.DETECTPLAYMASK, sizeof VP_voiceparm.DETECTPLAYMASK, "%s", "ect");
  const DWORD start = GetTickCount();
  char digits[VP_DTMFBUFLEN] = {};
  rc = VP_devspeakfiles(ctx, names, 11, 0, 1, 0, digits);
  UL_errdebuglong(ctx, "time=", static_cast<LONG>(GetTickCount() - start));
  return rc;
}
