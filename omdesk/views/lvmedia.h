// Voice files at the PC: the sound card (play and record of WAVE files),
// the conversions between modem voice files and WAVE files, the text side
// files of voice files, the choice of file and road for a local play, and
// the duration of a voice file.
#pragma once

#include "kovul.h"
#include "omshell.h"
#include "vpdevice.h"
#include "vpvoice.h"
#include "vpvoicefile.h"
#include "win32.h"

#include <functional>
#include <string>
#include <vector>

// Error numbers of this module (texts in KOVERR).
#define LVERR_CANCELLED 13000     // the user cancelled; shown as nothing
#define LVERR_RANGE 13001         // a number out of range
#define LVERR_SYSTEM 13002        // "General system error"
#define LVERR_WAVOPEN 13011       // "Cannot open WAV file"
#define LVERR_WAVWRITE 13012      // "Cannot write to WAV file"
#define LVERR_WAVREAD 13013       // "Cannot read WAV file"
#define LVERR_NODIALOG 13071      // a dialog cannot be created
#define LVERR_NOMEM 13072         // "Out of memory"
#define LVERR_EXECBASE 5860       // + the system's code: "Cannot load program - ..."
#define LVERR_NOTIMER 13074
#define LVERR_OPENFILE 13102      // "Cannot open file"
#define LVERR_NOCODER 13023       // the coder of a family is not there
#define LVERR_CDOPEN 48100
#define LVERR_SOUNDPLAY 48159     // "Cannot play sound through sound card"
#define LVERR_SOUNDREC 48160      // "Cannot record through sound card"
#define LVERR_WAVCREATE 48500     // "Cannot create WAV voice file"
#define LVERR_WAVVOPEN 48520      // "Cannot open WAV voice file"
#define LVERR_WAVCHUNK 48521      // "Cannot read modem voice file"
#define LVERR_WAVRIFF 48522       // "Cannot read WAV voice file"
#define LVERR_WAVFMT 48523
#define LVERR_WAVFMTSIZE 48524
#define LVERR_WAVFORMAT 48526
#define LVERR_NOTMONO 48561       // "Cannot read modem voice file"
#define LVERR_RECCREATE 48600     // "Cannot create wave voice file"
#define LVERR_RSOPEN 48620        // "Cannot open wave voice file"
#define LVERR_RSCREATE 48621      // "Cannot create wave voice file"
#define LVERR_RSFORMAT 48622
#define LVERR_RSRATE 48623        // "Input wave file sampling rate does not match"

#define LV_TITLELEN 80    // title of a voice file and its NUL
#define LV_TEXTLEN 1024   // message text and its NUL

// Sound card.
extern LONG LV_soundrate;       // rate of sound-card recordings and of WAVE twins (11025)
extern LONG LV_lastplayrate;    // rate of the file LV_devplaywave opened last
inline SHORT& LV_waveoutdone = waveOutDone;  // set on MM_WOM_DONE by the dialogs and the main window
inline SHORT& LV_waveindata = waveInData;    // set on MM_WIM_DATA
extern HWND LV_mediawindow;     // the viewer or dialog a local play or record runs for

// The two posting operations to the media window: WM_USER with a 16-bit
// wParam, and WM_USER + offset.
ULERROR LV_postmediamessage(HULINFO ctx, WORD wparam, LONG lparam);
ULERROR LV_postmediaoffset(HULINFO ctx, WORD offset, LONG lparam);

ULERROR LV_devplaywave(HULINFO ctx, SHORT mode, const char* name, SHORT volume, WORD* command);
ULERROR LV_soundrecordwave(HULINFO ctx, const char* name, WORD* command);
ULERROR LV_setrecordvolume(HULINFO ctx, SHORT* device, DWORD* volume);
ULERROR LV_restorerecordvolume(HULINFO ctx, SHORT device, DWORD volume);
ULERROR LV_checkwavesupport(HULINFO ctx, SHORT* present);
// 8-bit mono players: until the call's abort poll, and with family 10's
// abort check (900 while a user command waits).
ULERROR VP_lowplaywave(HULINFO ctx, const char* name);
ULERROR XP_localplaywave(HULINFO ctx, const char* name, SHORT abortarg);
// The phone panel's play notice (1 start, 0 end); it does nothing.
ULERROR LV_spplaying(HULINFO ctx, SHORT playing);

// Conversion state, reset at each conversion.
struct LVCONVERT {
  LONG ratio = 100;    // input rate x 100 / output rate
  LONG incount = 0;
  LONG outcount = 0;
  LONG target = 0;
  LONG running = 0;
};
// Stretches decoded samples by ratio (100 or more) with the halving-toward
// average; scaled by num/den unless either is 1 or den is 0.
void LV_upsample(LVCONVERT* c, const SHORT* in, int n, SHORT num, SHORT den, std::vector<SHORT>* out);
// True when this input sample is kept (sample k*ratio/100 of the input is
// output sample k).
bool LV_downsample(LVCONVERT* c);

// Band-limited resampling of 16-bit samples (windowed sinc), for KOVWAVE.
std::vector<short> LV_bandresample(const std::vector<short>& in, int from, int to);

// Conversions through the converter program KOVWAVE (its window class
// KOVWAVECONVERTER_CLASS is the only sign of its work).
#define LVWAVE_CLASS "KOVWAVECONVERTER_CLASS"
#define LVWAVE_TOWAVE 28674
#define LVWAVE_TOMODEM 28673
ULERROR LVWAVE_modemtowave(HULINFO ctx, const char* voice, const char* wave);
ULERROR LVWAVE_wavetomodem(HULINFO ctx, const char* wave, const char* voice, SHORT bits);
// The converter's own conversion of a voice file of the default family to a
// 16-bit WAVE file at LV_soundrate; false with *why in words when it failed.
bool LVWAVE_voicetowave(HULINFO ctx, const char* voice, const char* wave, std::string* why);
// A name as the user gave it, with its host path when that differs.
std::string LVWAVE_named(const std::string& name);

// Runs a conversion into a new file beside target (in its folder) and puts
// that file in target's place only when the conversion gave 0; otherwise the
// new file is removed and target stays as it was. A folder that takes no new
// file, and a target that cannot be replaced, give 13103 with the name.
ULERROR LV_convertinto(HULINFO ctx, const char* target, const std::function<ULERROR(const char*)>& convert);
ULERROR LV_modemtowave(HULINFO ctx, const char* voice, const char* wave);
ULERROR LV_scaleratio(HULINFO ctx, const char* wave, const char* voice, SHORT bits);
// What keeps a WAVE file from the conversion to the modem's form (16-bit
// PCM mono), in words ("not mono (2 channels)"); "" when its header fits or
// cannot be read.
std::string LV_wavemismatch(HULINFO ctx, const char* wave);
ULERROR LV_resamplewave(HULINFO ctx, const char* input, const char* output, LONG required, LONG rate, SHORT num,
                        SHORT den);
ULERROR LV_makewavefile(HULINFO ctx, HWND window, const char* voice, SHORT* notdone);
ULERROR LV_wavetovoicefile(HULINFO ctx, HWND window, const char* name, SHORT* flag);
ULERROR LV_rocktocirrus(HULINFO ctx, const char* input, const char* output);
// Duration of a voice or WAVE file in tenths of a second (0 when its bits or
// the rate are 0).
ULERROR LV_fileduration(HULINFO ctx, const char* name, LONG* tenths);

// The record dialog's file state.
extern char LV_filename[VP_FILENAMELEN];
extern char LV_header[LV_TITLELEN];
extern char LV_messagetext[LV_TEXTLEN];
extern SHORT LV_usesoundcard;

// Text side file <base>.TXT: title CR LF text CR LF.
ULERROR LV_readtextfile(HULINFO ctx, const char* voice, char* title, char* text, SHORT unused);
ULERROR LV_writetextfile(HULINFO ctx);
// The side file of a voice file written with a title and a text.
ULERROR LV_savetextfile(HULINFO ctx, const char* voice, const char* title, const char* text);
// The side file's name for a voice file (out: VP_FILENAMELEN bytes).
void LV_textfilename(const char* voice, char* out);

// Local play of a voice file: picks the modem voice file or its WAVE twin
// for the output (0 handset, 1 sound card, 2 modem speaker), converting when
// only the other form exists. flag is 0 after a play.
ULERROR LV_playfile(HULINFO ctx, HWND dialog, const char* name, SHORT output, SHORT* flag);
// Records one file from input 0 handset, 1 sound card, 2 microphone.
ULERROR LV_recordfile(HULINFO ctx, const char* name, SHORT input);
// The pick-up notice (template 4868) before the handset plays or records:
// goes on by itself after ASKPICKUPTIME seconds or at Enter; cancelled 1
// at Esc. Nothing is shown when ASKPICKUPTIME is 0 or below.
ULERROR LV_askhandset(HULINFO ctx, HWND parent, SHORT* cancelled);
INT_PTR WN_lvaskhandset(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The record dialog (templates 4804 and 4867). An empty name asks for files
// with the Save dialog until the user cancels it (13000).
ULERROR LV_wndrecordfile(HULINFO ctx, HWND parent, const char* name, SHORT option);
ULERROR LV_recordvoicefile(HULINFO ctx, HWND parent, const char* name);
// A prompt of the current script by its number.
ULERROR LV_changevoicefile(HULINFO ctx, HWND parent, SHORT prompt);
INT_PTR WN_lvrecordfile(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_fillbitslist(HULINFO ctx, HWND dialog, SHORT input, SHORT unused);
ULERROR LV_recordenable(HULINFO ctx, HWND dialog, SHORT enable);
ULERROR LV_recordidle(HULINFO ctx, HWND dialog);

// The play panel (template 4801). An empty name asks for files with the
// Open dialog until the user cancels it (13000).
ULERROR LV_wndplayfile(HULINFO ctx, HWND parent, const char* name);
INT_PTR WN_lvplayfile(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_playstart(HULINFO ctx, HWND dialog);
ULERROR LV_playstop(HULINFO ctx, HWND dialog);

// The wave record window: the record dialog modeless, driven by
// LV_recordwave's loop through the user-command word (105 play, 106 record,
// 102 stop, 107 close).
ULERROR LV_openwaverecord(HULINFO ctx, const char* name);
INT_PTR WN_lvwaverecord(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
ULERROR LV_getwavecommand(HULINFO ctx, SHORT countelapsed, SHORT* command);
ULERROR LV_clearwavecommand(HULINFO ctx);
ULERROR LV_closewaverecord(HULINFO ctx);
ULERROR LV_recordwave(HULINFO ctx, const char* name);

// File questions: 0 after a choice, 13000 cancelled. file holds
// VP_FILENAMELEN bytes (in: the proposed name or start folder).
// The current script's folder, no trailing backslash (UL_PATHSIZE bytes).
ULERROR LV_scriptfolder(HULINFO ctx, char* folder);
// Save with the overwrite question; ext is appended to a name without a dot.
ULERROR LV_savefile(HULINFO ctx, HWND owner, char* file, const char* ext, const char* title, UINT filter,
                    SHORT* index);
// LV_savefile that also tells whether the dialog asked its own overwrite
// question about the name returned: it did when that name existed and no
// default extension was put behind it.
ULERROR LV_savefileasked(HULINFO ctx, HWND owner, char* file, const char* ext, const char* title, UINT filter,
                         SHORT* index, bool* asked);
ULERROR LV_openvoicefile(HULINFO ctx, char* file, const char* ext, const char* title, SHORT* index);
// An empty file starts in the script folder, else in file itself.
ULERROR LV_openfile(HULINFO ctx, HWND owner, char* file, const char* ext, const char* filter, const char* title,
                    SHORT* index);
ULERROR LV_openimagefile(HULINFO ctx, HWND owner, char* file, const char* title, SHORT* index);
// A file dialog's hook (exported, ordinal 41): the borders of items 20-25
// when painted, item 1024 hidden at the start, the rest to KOVUX's hook.
KOV_EXPORT UINT_PTR LV_FileOpenHook(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

// "Import WAV" (1013) and "Export WAV" (1014), and the bits question (4844).
ULERROR LV_importwave(HULINFO ctx, HWND owner);
ULERROR LV_exportwave(HULINFO ctx, HWND owner);
ULERROR LV_importwavedirect(HULINFO ctx, HWND owner);
ULERROR LV_exportwavedirect(HULINFO ctx, HWND owner);
ULERROR LV_wndaskbps(HULINFO ctx, HWND owner, SHORT* bits, SHORT* cancelled);
INT_PTR WN_lvaskbps(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// WAVE twins for the newest received voice messages (back to the first
// message that has one).
ULERROR LV_convertwave(HULINFO ctx);
// The current call's script's RINGING.WAV once, then a second's wait.
ULERROR VP_playwave(HULINFO ctx);

// The shell's entries into this module (filled at the program's start).
void LV_registerhooks();
// Command 990: SCRIPT1\1.wav amplified into SCRIPT1\2.wav by asked factors.
ULERROR LV_amplifycommand(HULINFO ctx);

// YOURNUM and DIGIT0-9 of Script1 on the handset.
ULERROR ORM_speaknumbertest(HULINFO ctx);
