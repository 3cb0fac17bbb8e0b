// Mailbox choice, the mailbox menu, and a caller's message recorded, stored
// in the mailbox's receive folder, entered in the voice log and announced.
// A message in DRECV\ has its log record: one whose record cannot be written
// goes back to TEMP\ with its note, to be placed later, once. Once the record
// is written nothing takes the file away (a notice that fails is reported,
// not undone). A recording cut off by the line or a second signal, during
// the recording or at the review question, is a message all the same; one
// the owner cut off by taking the call (the handset, the status window's
// buttons) is not. A move into a mailbox never replaces a file: while a
// name is taken, the next request name is drawn. Each take has a note from
// its start, so a take or message a killed program left behind is logged at
// the next start.
#include "vpmail.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kovbd.h"
#include "kovvq.h"
#include "omshell.h"
#include "omstatwin.h"
#include "vpdispatch.h"
#include "vpvoice.h"
#include "vpvoicesvc.h"
#include "vpvoicefile.h"

namespace {

#define VP_SHOWTEXT 4705
constexpr INIKEYID kMailboxType = 4335;
constexpr UINT kTxtMailbox = 4625;  // KOVLANG "Mailbox "
constexpr SHORT kTraceMessage = 9;  // transaction log: a stored message

bool mailbox_exists(HULINFO ctx, SHORT n, ULERROR* rc) {
  SHORT exists = 0;
  *rc = VQ_passmailboxcheck(ctx, n, &exists);
  return !*rc && exists;
}

// A trace line with its paths whole: the labelled trace lines cut a label
// and a text short, and these name the files a message went to.
void trace_path(HULINFO ctx, const char* label, const std::string& path) {
  UL_errdebug(ctx, (label + path).c_str());
}

// The file exists (a check that fails counts as missing).
bool mailbox_file_exists(const char* path) {
  SHORT exists = 0;
  return UL_checkfileexist(path, &exists) == 0 && exists;
}

ULERROR play_greeting_if_any(HULINFO ctx, SHORT mailbox, char* keys) {
  keys[0] = 0;
  char path[VP_FILENAMELEN];
  ULERROR rc = VP_greetingfile(ctx, mailbox, path);
  if (rc || !mailbox_file_exists(path)) return rc;
  return VP_devspeakfile(ctx, path, 0, 0, 1, keys);
}

// One choice of the mailbox menu; 0 shows the menu again.
ULERROR mailbox_menu(HULINFO ctx, SHORT* failed) {
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askprompt(ctx, VP_PMAILMENU, OM_global.TIMEOUT, 1, 1, keys);
  if (rc) return rc;
  switch (keys[0]) {
    case 0: return VPR_NOINPUT;
    case '*': return VPR_MAINMENU;
    case 'b': return VPR_HUNGUP;
    case '1': return VP_mailboxoperator(ctx, 0);
    case '2': return VP_leavemessage(ctx);
    case '3': return VP_mailboxfax(ctx);
    default: return VP_failedtry(ctx, failed);
  }
}

// The voice extension of a recording: ".WAV" when the family records waves.
ULERROR recording_wave(HULINFO ctx, SHORT* wave) {
  WORD w = 0;
  ULERROR rc = VP_devrecordaswave(ctx, &w);
  *wave = w ? 1 : 0;
  return rc;
}

// The review question after a recording; again 1 asks to record anew.
ULERROR review(HULINFO ctx, const char* finalpath, ULERROR* code, bool* again) {
  SHORT failed = 0;
  *again = false;
  for (;;) {
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askprompt(ctx, VP_PRECORDC, OM_global.TIMEOUT, 1, 1, keys);
    if (rc) return rc;
    switch (keys[0]) {
      case '1': {
        char played[VP_PROMPTTEXTLEN];
        if ((rc = VP_devspeakfile(ctx, finalpath, 0, 0, 1, played)) != 0) return rc;
        failed = 0;
        continue;
      }
      case '2': *again = true; return 0;
      case 0: *code = VPR_NOINPUT; return 0;
      case '*': *code = VPR_MAINMENU; return 0;
      case 'b':
      case 'd': *code = VPR_HUNGUP; return 0;
      default:
        rc = VP_failedtry(ctx, &failed);
        if (rc == VPR_TOOMANY) {
          *code = rc;
          return 0;
        }
        if (rc) return rc;
    }
  }
}

// Log record, message count, transaction entry and notice of a stored file
// of the mailbox; logged tells whether its record was written (an error
// after that is the count's or the notice's).
ULERROR store_message(HULINFO ctx, VLOGREC* rec, const char* finalpath, SHORT mailbox, bool* logged) {
  *logged = false;
  const char* base = std::strrchr(finalpath, '\\');
  std::snprintf(rec->voicefile, 21, "%s", base ? base + 1 : finalpath);
  rec->mailbox = mailbox;
  char label[VP_PROMPTTEXTLEN] = {};
  if (UL_loadmessage(ctx, label, "KOVLANG", kTxtMailbox) != 0) std::snprintf(label, sizeof label, "Mailbox ");
  OM_global.tracefunc = kTraceMessage;
  std::snprintf(OM_global.tracetext, sizeof OM_global.tracetext, "%s%d", label, mailbox);
  LONG seconds = 0;
  // A length that cannot be read does not lose the message.
  if (VP_devfileduration(ctx, finalpath, &seconds) != 0) seconds = 1;
  rec->duration = seconds < 2 ? 1 : seconds;
  ULERROR rc = VQ_vlogadd(ctx, 0, rec);
  if (rc) return rc;
  *logged = true;
  const DWORD one = 1;
  // Counted only once its record is there: the count is of messages the
  // lists can show.
  rc = BD_writecount(ctx, BD_NEWVOICEDELTA, mailbox, &one);
  if (!rc) {
    // The notice goes to the mailbox's owner (its pager) and names the
    // message's own caller (a kept message is placed after its call).
    const SHORT current = VP_call.mailbox;
    char caller[sizeof OM_global.caller.callernumber];
    std::memcpy(caller, OM_global.caller.callernumber, sizeof caller);
    VP_call.mailbox = mailbox;
    std::snprintf(OM_global.caller.callernumber, sizeof OM_global.caller.callernumber, "%s", rec->callernumber);
    rc = VP_notifymessage(ctx, finalpath, 1, 1);
    VP_call.mailbox = current;
    std::memcpy(OM_global.caller.callernumber, caller, sizeof caller);
    if (rc) UL_errmsg(ctx, "VP_notifymessage", rc);
  } else {
    UL_errmsg(ctx, "BD_writecount", rc);
  }
  // The message is logged: it stays whatever failed after its record.
  if (rc) trace_path(ctx, "message logged, its notice failed: ", finalpath);
  return rc;
}

// The mailbox's receive folder (MBOX<nnn>\DRECV\) is made on its first
// message.
void make_folder(HULINFO ctx, const char* folder) {
  char path[UL_PATHSIZE];
  std::snprintf(path, sizeof path, "%s", folder);
  const size_t n = std::strlen(path);
  if (n && path[n - 1] == '\\') path[n - 1] = 0;
  SHORT isdir = 0;
  if (UL_checkdirectory(ctx, path, &isdir) == 0 && isdir) return;
  if (char* slash = std::strrchr(path, '\\')) {
    *slash = 0;
    UL_mkdir(path);
    *slash = '\\';
  }
  UL_mkdir(path);
}

// The message VP_recordreview left in TEMP\ last ("" none).
std::string g_kept;
// A take's note held open while its call runs: another program's start
// can neither move nor remove it, and leaves its take and message to this
// call.
struct HeldNote {
  std::string path;
  HANDLE file = INVALID_HANDLE_VALUE;
};
// The note of the take being recorded, and the note of the take stored in
// DRECV\ and not yet logged (it names the message and its caller until
// the record is written).
HeldNote g_recording, g_stored;

// Lets a held note go, removing it with remove set.
void release(HeldNote* note, bool remove) {
  if (note->file != INVALID_HANDLE_VALUE) UL_cCloseFile(note->file);
  note->file = INVALID_HANDLE_VALUE;
  if (remove && !note->path.empty()) UL_remove(note->path.c_str());
  note->path.clear();
}

// One look at a time over the folders of messages, whatever line looks:
// two lines starting together would each log what a killed program left,
// and a look would log a kept message another has just moved in before
// that one logs it. A look waits for another under way, then sees what that
// one did; one still under way after half a minute (or at once, without
// wait) is left to finish the work (false). Where the lock file cannot be
// made the look goes ahead.
class OneLook {
 public:
  explicit OneLook(HULINFO ctx, bool wait = true) {
    char data[UL_PATHSIZE];
    if (UL_getpathname(ctx, data, ULPATH_DATA) != 0) return;
    const std::string name = std::string(data) + "PLACE.LCK";
    for (int waits = 0; waits < (wait ? 600 : 1); ++waits) {
      if (waits) Sleep(50);
      file_ = CreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
      if (file_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) return;
    }
    busy_ = true;
  }
  ~OneLook() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  OneLook(const OneLook&) = delete;
  OneLook& operator=(const OneLook&) = delete;
  bool ours() const { return !busy_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool busy_ = false;
};

constexpr const char* kKeptNote = ".MBX";  // a message waiting for its mailbox
constexpr const char* kTakeNote = ".MBT";  // a take being recorded

// The note beside a kept message or a take: its name with the note's
// extension.
std::string kept_note(const std::string& kept, const char* ext = kKeptNote) {
  const size_t dot = kept.find_last_of('.');
  const size_t slash = kept.find_last_of('\\');
  const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has ? kept.substr(0, dot) : kept) + ext;
}

// Writes the note of a kept message (or, with kTakeNote, of a take while it
// is recorded): what its log record will need; false when it could not be
// written whole. A note already held is written again where it stands,
// never emptied first: another program's start never reads it empty, and
// on a disk that has filled up since (a note's length does not change) it
// still names its message.
bool note_kept(HULINFO ctx, const std::string& kept, const VLOGREC* rec, const char* finalpath,
               const char* ext = kKeptNote, HeldNote* hold = nullptr) {
  const char* base = std::strrchr(finalpath, '\\');
  char text[256];
  const int n = std::snprintf(text, sizeof text,
                              "MAILBOX=%d\r\nID=%.10s\r\nFILE=%.20s\r\nCALLER=%.19s\r\nTIME=%04d-%02d-%02d %02d:%02d:%02d\r\n",
                              rec->mailbox, rec->id, base ? base + 1 : finalpath, rec->callernumber, rec->time.year,
                              rec->time.month, rec->time.day, rec->time.hour, rec->time.minute, rec->time.second);
  const std::string note = kept_note(kept, ext);
  bool written = false;
  if (hold && hold->file != INVALID_HANDLE_VALUE && hold->path == note) {
    written = SetFilePointer(hold->file, 0, nullptr, FILE_BEGIN) == 0 &&
              UL_write(hold->file, text, static_cast<WORD>(n)) == n && SetEndOfFile(hold->file);
  } else {
    if (hold) release(hold, false);
    HANDLE h = UL_cCreateFile(note.c_str(), 1);
    written = h != INVALID_HANDLE_VALUE && UL_write(h, text, static_cast<WORD>(n)) == n;
    if (hold) {
      hold->path = note;
      hold->file = h;
    } else if (h != INVALID_HANDLE_VALUE) {
      UL_cCloseFile(h);
    }
  }
  if (!written) trace_path(ctx, "cannot write the note of the kept message ", note);
  return written;
}

// Reads a kept message's note into the record (defaults first); false when
// it names no mailbox. (A missing name is a name to be given.)
bool read_kept_note(HULINFO ctx, const std::string& note, VLOGREC* rec, std::string* file) {
  if (VQ_defvlog(ctx, rec) != 0) return false;
  ULREADLINE rl{};
  if (UL_openreadline(ctx, &rl, note.c_str()) != 0) return false;
  bool mailbox = false;
  for (;;) {
    char line[128] = {};
    SHORT status = 0, length = 0;
    if (UL_readline(ctx, &rl, line, sizeof line - 1, &status, &length) != 0 || (status == UL_LINEEND && !line[0])) break;
    std::string l = line;
    while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = l.substr(0, eq), value = l.substr(eq + 1);
    if (key == "MAILBOX" && !value.empty()) {
      rec->mailbox = static_cast<SHORT>(std::atoi(value.c_str()));
      mailbox = rec->mailbox >= 0 && rec->mailbox <= 999;
    } else if (key == "ID") {
      std::snprintf(rec->id, sizeof rec->id, "%.10s", value.c_str());
    } else if (key == "FILE") {
      *file = value;
    } else if (key == "CALLER") {
      std::snprintf(rec->callernumber, 20, "%.19s", value.c_str());
    } else if (key == "TIME") {
      int y, mo, d, h, mi, se;
      if (std::sscanf(value.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) == 6)
        rec->time = TMSTRUCT{static_cast<SHORT>(y), static_cast<SHORT>(mo), static_cast<SHORT>(d),
                             static_cast<SHORT>(h), static_cast<SHORT>(mi), static_cast<SHORT>(se)};
    }
    if (status == UL_LINEEND) break;
  }
  UL_closereadline(ctx, &rl);
  return mailbox;
}

// The name the suite gives a message: its request name id, R<7 digits>, with
// the extension of its recording (ext). Only such a FILE= of a note is taken
// as it stands; any other value (folders, "..", a drive, another name) could
// put the message over another file or into another mailbox.
bool message_name(const std::string& file, const char* id, const char* ext) {
  const std::string stem = id;
  if (stem.size() != 8 || stem[0] != 'R' || !std::all_of(stem.begin() + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return file == stem + ext;
}

// A request name's stem of a message path (R<7 digits>, without folder and
// extension) into the record's id.
void id_of(const std::string& path, VLOGREC* rec) {
  const size_t slash = path.find_last_of('\\');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  base = base.substr(0, base.find('.'));
  std::snprintf(rec->id, sizeof rec->id, "%.10s", base.c_str());
}

// Moves a file into a mailbox's folder under *finalpath without replacing
// anything there: while a file holds the name (a message of its own, or the
// request counter started again), the next request name is drawn and
// *finalpath follows it. ULERR_SYSTEM when the folder refuses the move; a
// folder in the way of the name is a refusal, or with folders set a taken
// name too.
ULERROR move_in(HULINFO ctx, const std::string& from, std::string* finalpath, bool folders = false) {
  const size_t slash = finalpath->find_last_of('\\');
  const std::string folder = finalpath->substr(0, slash + 1);
  const size_t dot = finalpath->find_last_of('.');
  const std::string ext = dot != std::string::npos && dot > slash ? finalpath->substr(dot) : std::string();
  // A bounded search: a folder full of taken names waits for a later look.
  for (int tries = 0; tries < 1000; ++tries) {
    if (UL_movenew(from.c_str(), finalpath->c_str()) == 0) return 0;
    SHORT isdir = 0;
    if (!mailbox_file_exists(finalpath->c_str()) &&
        !(folders && UL_checkdirectory(ctx, finalpath->c_str(), &isdir) == 0 && isdir))
      return ULERR_SYSTEM;
    trace_path(ctx, "name taken, another drawn for ", *finalpath);
    char id[UL_PATHSIZE];
    if (ULERROR rc = UL_getpathname(ctx, id, ULPATH_RECVREQUEST)) return rc;
    *finalpath = folder + id + ext;
  }
  return ULERR_SYSTEM;
}

// Moves one kept message into its mailbox and logs it; false when it has
// to wait.
bool place_kept(HULINFO ctx, const std::string& folder, const std::string& notename) {
  const std::string note = folder + notename;
  const std::string stem = note.substr(0, note.size() - 4);
  std::string kept;
  for (const char* ext : {VP_VOXEXT, VP_WAVEXT})
    if (mailbox_file_exists((stem + ext).c_str())) kept = stem + ext;
  if (kept.empty()) {
    // Its message is gone (removed by hand): the note has nothing to place.
    UL_remove(note.c_str());
    return false;
  }
  VLOGREC rec{};
  std::string file;
  if (!read_kept_note(ctx, note, &rec, &file)) {
    trace_path(ctx, "kept message without its mailbox ", kept);
    return false;
  }
  char recv[UL_PATHSIZE];
  if (FQ_getrecvdir(ctx, 0, rec.mailbox, recv) != 0) return false;
  make_folder(ctx, recv);
  const char* ext = std::strrchr(kept.c_str(), '.');
  const bool named = message_name(file, rec.id, ext);
  if (!named) trace_path(ctx, "kept message gets a new name, its note said ", file);
  // Its own name keeps the request counter past it (the counter may have
  // started again); another name is a new request name.
  char id[UL_PATHSIZE];
  if (named)
    UL_passrequestname(ctx, rec.id);
  else if (UL_getpathname(ctx, id, ULPATH_RECVREQUEST) != 0)
    return false;
  std::string finalpath = std::string(recv) + (named ? file : std::string(id) + ext);
  if (move_in(ctx, kept, &finalpath, true) != 0) {
    trace_path(ctx, "kept message waits: move refused by ", recv);
    return false;
  }
  id_of(finalpath, &rec);
  bool logged = false;
  const ULERROR rc = store_message(ctx, &rec, finalpath.c_str(), rec.mailbox, &logged);
  if (!logged) {
    // Not logged: back where it was kept, for the next look (where that
    // name is taken meanwhile it stays, and the next start logs it).
    UL_movenew(finalpath.c_str(), kept.c_str());
    trace_path(ctx, "kept message waits: not logged ", kept);
    return false;
  }
  // Logged: placed, whatever its notice did (a second look would log it
  // twice).
  UL_remove(note.c_str());
  trace_path(ctx, "kept message placed ", kept + " -> " + finalpath);
  if (rc) UL_errmsg(ctx, "VP_placekept", rc);
  return true;
}

// A recording that cannot be moved into the mailbox's folder stays where it
// was recorded: the error names the folder that refused it and the file
// that holds the message, and so does the trace.
ULERROR kept_in_temp(HULINFO ctx, const char* temp, const char* finalpath) {
  std::string folder = finalpath;
  folder.resize(folder.find_last_of('\\') == std::string::npos ? 0 : folder.find_last_of('\\') + 1);
  trace_path(ctx, "move refused by ", folder);
  trace_path(ctx, "message kept in ", temp);
  UL_errsavemsg(ctx, ULERR_CREATE, (folder + ", message kept in " + temp).c_str());
  g_kept = temp;
  return ULERR_CREATE;
}

// A stored message whose log record cannot be written goes back into the
// TEMP\ folder with its note, as a message its folder refused, to be placed
// (and logged) by a later look; the error of the log comes back.
ULERROR keep_unlogged(HULINFO ctx, ULERROR rc, const VLOGREC* rec, const char* finalpath) {
  char name[VP_FILENAMELEN];
  if (VP_temprecording(ctx, name) == 0) {
    const std::string temp = name;
    // The note first: a message never waits in TEMP\ without its note (no
    // look would place it). One whose note cannot be written (the disk
    // full) stays where it is, with its take's note, for the next start.
    // No look of another line sees the note before its message is there.
    const OneLook look(ctx);
    if (look.ours() && note_kept(ctx, temp, rec, finalpath) && UL_movenew(finalpath, temp.c_str()) == 0) {
      trace_path(ctx, "message not logged, kept in ", temp);
      return rc;
    }
    UL_remove(kept_note(temp).c_str());
  }
  // Where it cannot go back it stays as it is: the next start logs a
  // message it finds in DRECV\ without its record.
  trace_path(ctx, "message not logged, left in ", finalpath);
  return rc;
}

// The recording holds voice beyond its header: samples behind the voice
// header, or a WAVE file's data chunk that is not empty.
bool holds_voice(HULINFO ctx, const char* file) {
  const size_t n = std::strlen(file);
  if (n >= 4 && std::strcmp(file + n - 4, VP_WAVEXT) == 0) {
    std::string name = file;
    HMMIO h = mmioOpen(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!h) return false;
    MMCKINFO riff{}, data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    const bool voice = mmioDescend(h, &riff, nullptr, 0) == MMSYSERR_NOERROR &&
                       mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && data.cksize > 0;
    mmioClose(h, 0);
    return voice;
  }
  VOICEFILE vf{};
  if (LV_readfileopen(ctx, file, &vf) != 0) return false;
  BYTE sample[1];
  WORD count = 0;
  const bool voice = LV_readfile(ctx, &vf, sample, sizeof sample, &count) == 0 && count > 0;
  LV_readfileclose(ctx, &vf);
  return voice;
}

// The owner took the call while it was recorded: the handset lifted, or a
// button of the status window (Cancel, the speaker phone, the cancel code of
// the families that answer their own). The second signal of a close comes
// in the same words and is no owner: what it cut off is kept.
bool owner_took_call(ULERROR rc) {
  constexpr ULERROR kFamilyCancel = 47103;
  return (rc == VPERR_USERABORT || rc == VPR_SPEAKERPHONE || rc == kFamilyCancel) && !OM_abortasked();
}

// Writes the note of a take (naming the message it is to be) and holds it:
// a program killed while it records, or before the take is logged, leaves
// the take to be logged at the next start.
void note_take(HULINFO ctx, const char* temp, const char* finalpath, HeldNote* hold) {
  VLOGREC rec{};
  if (VQ_defvlog(ctx, &rec) != 0) return;
  rec.mailbox = VP_call.mailbox;
  std::snprintf(rec.callernumber, 20, "%s", OM_global.caller.callernumber);
  id_of(finalpath, &rec);
  note_kept(ctx, temp, &rec, finalpath, kTakeNote, hold);
}

// A take ends without a message: the take and its note go.
void drop_take(const char* temp) {
  release(&g_recording, true);
  UL_remove(temp);
}

// Moves a take into the mailbox: the first take under a free name (finalpath
// follows it), a later one over the take stored before it (the caller's
// own). A take the folder refuses stays in TEMP\ with its note.
ULERROR take_in(HULINFO ctx, const char* temp, char* finalpath, bool again) {
  std::string path = finalpath;
  if ((again ? UL_rename(temp, finalpath) : move_in(ctx, temp, &path)) != 0) {
    release(&g_recording, false);
    return kept_in_temp(ctx, temp, finalpath);
  }
  std::snprintf(finalpath, VP_FILENAMELEN, "%s", path.c_str());
  // Its note, held all along, now names the stored message (the take it
  // replaced needs none).
  release(&g_stored, true);
  g_stored = std::exchange(g_recording, HeldNote{});
  note_take(ctx, temp, finalpath, &g_stored);
  return 0;
}

// The key of a message in logged_names.
std::string logged_key(SHORT mailbox, std::string file) {
  std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::toupper(c); });
  return std::to_string(mailbox) + ":" + file;
}

// The names of the messages VOICE.LOG has a record of, mailbox by mailbox
// ("<mailbox>:<file>", upper case). Deleted records too: a message the user
// deleted whose file could not go is not logged again. Every record counts,
// however long the log (a scan by the log's find functions stops at record
// 32,767), and the log is read once.
bool logged_names(HULINFO ctx, std::vector<std::string>* names) {
  const ULERROR rc = VQ_vlogreadall(
      ctx, 0,
      [](const VLOGREC* rec, void* arg) {
        static_cast<std::vector<std::string>*>(arg)->push_back(
            logged_key(rec->mailbox, std::string(rec->voicefile, strnlen(rec->voicefile, sizeof rec->voicefile))));
      },
      names);
  std::sort(names->begin(), names->end());
  return rc == 0;
}

// A message a killed program left in DRECV\ without its record: logged now
// under its own name, with its caller and time from its take's note (noted;
// null when it has none: no caller, the file's own time). true once logged.
bool log_left(HULINFO ctx, SHORT mailbox, const std::string& path, const VLOGREC* noted, SHORT* logged) {
  // Only a recording of the suite's own with voice in it: a link (into
  // another mailbox, to a device), a FIFO, a folder or an empty file under
  // a message's name is not logged, nor handed to a notice.
  WIN32_FIND_DATA fd{};
  const HANDLE found = FindFirstFile(path.c_str(), &fd);
  if (found != INVALID_HANDLE_VALUE) FindClose(found);
  if (found == INVALID_HANDLE_VALUE || (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !holds_voice(ctx, path.c_str())) {
    trace_path(ctx, "not a message, left as it is: ", path);
    return false;
  }
  VLOGREC rec{};
  if (noted) {
    rec = *noted;
  } else {
    if (VQ_defvlog(ctx, &rec) != 0) return false;
    TMSTRUCT time{};
    if (UL_GetFileAttrib(ctx, path.c_str(), &time, nullptr) == 0) rec.time = time;
  }
  id_of(path, &rec);
  UL_passrequestname(ctx, rec.id);
  bool stored = false;
  const ULERROR rc = store_message(ctx, &rec, path.c_str(), mailbox, &stored);
  if (!stored) {
    trace_path(ctx, "message without its record, not logged: ", path);
    return false;
  }
  trace_path(ctx, "message without its record logged: ", path);
  if (rc) UL_errmsg(ctx, "VP_placeleft", rc);
  ++*logged;
  return true;
}

}  // namespace

SHORT VP_keymailbox(const char* keys) {
  SHORT n = 0, len = 0;
  for (const char* p = keys; *p && *p != '#'; ++p, ++len) {
    if (*p < '0' || *p > '9' || len >= 3) return -1;
    n = static_cast<SHORT>(n * 10 + (*p - '0'));
  }
  return len ? n : -1;
}

ULERROR VP_freetempname(HULINFO ctx, std::initializer_list<const char*> exts, char* name) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (ULERROR rc = UL_getpathname(ctx, name, ULPATH_TEMPFILE)) return rc;
    const std::string stem = name;
    if (std::none_of(exts.begin(), exts.end(), [&](const char* ext) { return mailbox_file_exists((stem + ext).c_str()); }))
      return 0;
    trace_path(ctx, "name taken, another drawn for ", stem);
  }
  // A bounded search: what writes there next refuses a folder full of
  // taken names.
  return 0;
}

ULERROR VP_temprecording(HULINFO ctx, char* temp) {
  SHORT wave = 0;
  char name[UL_PATHSIZE];
  // A name a kept message, a take or a note holds is passed over: a
  // recording never lands on a message waiting in TEMP\.
  ULERROR rc = recording_wave(ctx, &wave);
  if (!rc) rc = VP_freetempname(ctx, {VP_VOXEXT, VP_WAVEXT, kKeptNote, kTakeNote}, name);
  if (!rc) rc = LV_setvoiceext(wave, temp, name);
  return rc;
}

ULERROR VP_askmailbox(HULINFO ctx, SHORT* mailbox, SHORT* state) {
  SHORT failed = 0;
  for (;;) {
    *state = 1;
    char keys[VP_PROMPTTEXTLEN];
    ULERROR rc = VP_askentry(ctx, VP_PMAILBOX, 4, keys);
    if (rc) return rc;
    if (std::strchr(keys, '*')) return VPR_MAINMENU;
    if (keys[0] == '#') {
      *state = 2;
      return 0;
    }
    const SHORT n = VP_keymailbox(keys);
    if (n >= 0) {
      *state = 0;
      if (mailbox_exists(ctx, n, &rc)) {
        *mailbox = n;
        VP_call.mailbox = n;
        if ((rc = VP_mailboxprocess(ctx, n)) != 0) return rc;
        continue;  // another mailbox; the failed tries still count
      }
      if (rc) return rc;
    }
    if ((rc = VP_failedtry(ctx, &failed)) != 0) return rc;
  }
}

ULERROR VP_mailboxprocess(HULINFO ctx, SHORT mailbox) {
  SHORT failed = 0;
  ULERROR rc = 0;
  while (rc == 0) {
    char text[VP_USERTEXTLEN];
    char keys[VP_PROMPTTEXTLEN];
    char type[UL_INIVALUESIZE] = {};
    if ((rc = VP_showmailboxuser(ctx, mailbox, text)) != 0) break;
    if ((rc = play_greeting_if_any(ctx, mailbox, keys)) != 0) break;
    if (keys[0] == 'b') {
      rc = VPR_HUNGUP;
      break;
    }
    if ((rc = VQ_mbgetparmstring(ctx, mailbox, kMailboxType, type)) != 0) break;
    if (std::atoi(type) == 0) {
      rc = VP_leavemessage(ctx);
      if (rc) break;
      return 0;
    }
    rc = mailbox_menu(ctx, &failed);
  }
  UL_errmsg(ctx, "VP_mailboxprocess", rc);
  return rc;
}

ULERROR VP_showmailboxuser(HULINFO ctx, SHORT mailbox, char* text) {
  std::snprintf(text, VP_USERTEXTLEN, " ");
  char path[VP_PROMPTPATHLEN];
  ULERROR rc = VP_getvoicename(ctx, path, mailbox, VP_KGREETTEXT);
  if (rc) return rc;
  ULREADLINE rl{};
  if (UL_openreadline(ctx, &rl, path) == 0) {
    char line[VP_PROMPTTEXTLEN + 1] = {};
    SHORT status = 0, length = 0;
    rc = UL_readline(ctx, &rl, line, VP_PROMPTTEXTLEN, &status, &length);
    if (!rc && line[0]) std::snprintf(text, VP_USERTEXTLEN, "%.79s", line);
    UL_closereadline(ctx, &rl);
    if (rc) return rc;
  }
  return VP_statshow(ctx, VP_SHOWTEXT, text);
}

ULERROR VP_leavemessage(HULINFO ctx) {
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askprompt(ctx, VP_PLVMSG, 0, 0, 1, keys);
  if (rc) return rc;
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return VPR_HUNGUP;
  return VP_recordmessage(ctx, 0);
}

ULERROR VP_mailboxfax(HULINFO ctx) {
  char keys[VP_PROMPTTEXTLEN];
  ULERROR rc = VP_askprompt(ctx, VP_PPRESSFAX, 0, 0, 1, keys);
  if (rc) return rc;
  if (keys[0] == '*') return VPR_MAINMENU;
  if (keys[0] == 'b') return 0;
  if ((rc = VP_devbeep(ctx)) != 0) return rc;
  return VP_recvfax(ctx);
}

ULERROR VP_recordmessage(HULINFO ctx, SHORT allow_notone) {
  // The function a silent later take runs may record a message of its own
  // (here again, for mailbox 0 or the same mailbox): the message in hand
  // keeps its mailbox and its notes, which come back when that one is done.
  struct Own {
    HeldNote stored = std::exchange(g_stored, HeldNote{});
    std::string kept = std::exchange(g_kept, std::string());
    ~Own() {
      g_stored = stored;
      g_kept = kept;
    }
  } own;
  const SHORT mailbox = VP_call.mailbox;
  VLOGREC rec;
  ULERROR rc = VQ_defvlog(ctx, &rec);
  if (rc) return rc;
  rec.mailbox = mailbox;
  std::snprintf(rec.callernumber, 20, "%s", OM_global.caller.callernumber);
  char id[UL_PATHSIZE], folder[UL_PATHSIZE], name[UL_PATHSIZE];
  char finalpath[VP_FILENAMELEN];
  SHORT wave = 0;
  if ((rc = UL_getpathname(ctx, id, ULPATH_RECVREQUEST)) != 0 || (rc = FQ_getrecvdir(ctx, 0, mailbox, folder)) != 0 ||
      (rc = recording_wave(ctx, &wave)) != 0)
    return rc;
  make_folder(ctx, folder);
  std::snprintf(rec.id, sizeof rec.id, "%.10s", id);
  std::snprintf(name, sizeof name, "%s%s", folder, id);
  if ((rc = LV_setvoiceext(wave, finalpath, name)) != 0) return rc;

  SHORT recorded = 0;
  ULERROR code = 0;
  g_kept.clear();
  rc = VP_recordreview(ctx, finalpath, &recorded, &code, allow_notone);
  // The name it went in under (a taken one was passed over).
  id_of(finalpath, &rec);
  bool logged = false;
  if (rc && !g_kept.empty()) {
    if (note_kept(ctx, g_kept, &rec, finalpath)) {
      UL_remove(kept_note(g_kept, kTakeNote).c_str());
      // A later take kept in TEMP\ replaces the one stored before it, as
      // its move would have.
      if (recorded) UL_remove(finalpath);
    } else {
      // Its note as a kept message cannot be written (the disk full): the
      // take's note stays, and the next start keeps the take; the one
      // stored before it stays too, with its own note.
      UL_remove(kept_note(g_kept).c_str());
    }
  } else if (!rc && recorded) {
    // A fax or data tone that ends the first recording leaves no message;
    // one heard at the review question or in a second take hands the call
    // on with the stored message kept and logged.
    if ((rc = store_message(ctx, &rec, finalpath, mailbox, &logged)) != 0 && !logged)
      rc = keep_unlogged(ctx, rc, &rec, finalpath);
  }
  // The stored take's note has done its work once the message is logged or
  // has left DRECV\; a message left there without its record keeps it
  // for the next start.
  release(&g_recording, false);
  release(&g_stored, logged || !mailbox_file_exists(finalpath));
  if (rc || !recorded) return rc ? rc : code;
  // A mailbox that takes messages again may take those kept before.
  VP_placekept(ctx, nullptr);
  return code;
}

ULERROR VP_recordreview(HULINFO ctx, char* finalpath, SHORT* recorded, ULERROR* code, SHORT allow_notone) {
  *recorded = 0;
  *code = 0;
  for (;;) {
    char temp[VP_FILENAMELEN];
    char stop[VP_PROMPTTEXTLEN] = {};
    ULERROR rc = VP_temprecording(ctx, temp);
    if (rc) {
      if (!*recorded) return rc;
      // A new take that cannot start leaves the stored one the message.
      *code = rc;
      return 0;
    }
    note_take(ctx, temp, finalpath, &g_recording);
    rc = VP_devrecordfile(ctx, temp, stop);
    if (rc == VPERR_RECTOOLONG) rc = VP_playprompt(ctx, VP_PTIMEOUT);
    if (rc) {
      *code = rc;
      // A recording cut off under the caller (the modem gone, the second
      // signal of a close) is still the caller's message: what was recorded
      // is stored as when the caller hangs up. The owner who takes the call
      // takes the caller too: nothing of this take is kept (a take stored
      // before it stays the message). A fax or data tone hands the call on,
      // and a recording with no voice in it leaves nothing behind.
      if (owner_took_call(rc)) trace_path(ctx, "the owner took the call - take dropped ", temp);
      if (rc == VPR_DATA || rc == VPR_FAX || owner_took_call(rc) || !holds_voice(ctx, temp)) {
        drop_take(temp);
        return 0;
      }
      trace_path(ctx, "recording cut off - kept ", temp);
      if ((rc = take_in(ctx, temp, finalpath, *recorded)) != 0) return rc;
      *recorded = 1;
      return 0;
    }
    if (stop[0] == 's' && allow_notone && OM_global.ANSWERNOTONE != 0) {
      drop_take(temp);
      rc = VP_processfunction(ctx, OM_global.ANSWERNOTONE);
      if (!*recorded) return rc;
      // A silent later take leaves the take stored before it the message,
      // logged whatever the function gives.
      *code = rc;
      return 0;
    }
    if ((rc = take_in(ctx, temp, finalpath, *recorded)) != 0) return rc;
    *recorded = 1;
    if (stop[0] == 'b') {
      *code = VPR_HUNGUP;
      return 0;
    }
    bool again = false;
    if ((rc = review(ctx, finalpath, code, &again)) != 0) {
      // The message is stored: what cuts the review question short (the
      // modem gone, the user's cancel, the second signal of a close) ends
      // the call as a hang-up there does, and the message is kept.
      *code = rc;
      return 0;
    }
    if (!again) return 0;
  }
}

ULERROR VP_freerequest(HULINFO ctx, const char* folder, const char* ext, char* id) {
  if (!id[0])
    if (ULERROR rc = UL_getpathname(ctx, id, ULPATH_RECVREQUEST)) return rc;
  // A bounded search: a folder full of taken names is refused by what
  // writes there next.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string path = std::string(folder) + id + ext;
    if (!mailbox_file_exists(path.c_str())) return 0;
    trace_path(ctx, "name taken, another drawn for ", path);
    if (ULERROR rc = UL_getpathname(ctx, id, ULPATH_RECVREQUEST)) return rc;
  }
  return 0;
}

ULERROR VP_placekept(HULINFO ctx, SHORT* placed) {
  if (placed) *placed = 0;
  // A look under way on another line places these too: a call does not
  // wait for it.
  const OneLook look(ctx, false);
  if (!look.ours()) return 0;
  char temp[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, temp, ULPATH_TEMP);
  if (rc) return rc;
  std::string folder = temp;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  // The names first: placing a message changes the folder being searched.
  std::vector<std::string> notes;
  DOSFIND find{};
  for (int r = UL_dos_findfirst((folder + "P*.MBX").c_str(), 0x27, &find); r == 0; r = UL_dos_findnext(&find))
    notes.push_back(find.name);
  std::sort(notes.begin(), notes.end());
  for (const std::string& n : notes)
    if (place_kept(ctx, folder, n) && placed) ++*placed;
  return 0;
}

ULERROR VP_placeleft(HULINFO ctx, SHORT* logged) {
  if (logged) *logged = 0;
  const OneLook look(ctx);
  if (!look.ours()) return 0;
  SHORT count = 0;
  char temp[UL_PATHSIZE], base[UL_PATHSIZE];
  ULERROR rc = UL_getpathname(ctx, temp, ULPATH_TEMP);
  if (!rc) rc = UL_getpathname(ctx, base, ULPATH_BASE);
  if (rc) return rc;
  std::string folder = temp;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  // What the log names already is never logged again; a log that cannot be
  // read leaves everything for a later start.
  std::vector<std::string> names;
  if (!logged_names(ctx, &names)) return 0;
  // Take notes. A take with voice is a message kept for its mailbox (its
  // note becomes a kept message's note, placed by VP_placekept); one
  // without is dropped. A note whose take went into DRECV\ names the
  // message there: one without its record is logged with the note's caller
  // and time. A take another program still records cannot be moved or
  // removed, and its note is left as it is.
  std::vector<std::string> notes, busy;
  DOSFIND find{};
  for (int r = UL_dos_findfirst((folder + "P*" + kTakeNote).c_str(), 0x27, &find); r == 0; r = UL_dos_findnext(&find))
    notes.push_back(find.name);
  std::sort(notes.begin(), notes.end());
  for (const std::string& n : notes) {
    const std::string note = folder + n;
    const std::string stem = note.substr(0, note.size() - 4);
    std::string take;
    for (const char* ext : {VP_VOXEXT, VP_WAVEXT})
      if (mailbox_file_exists((stem + ext).c_str())) take = stem + ext;
    if (!take.empty() && holds_voice(ctx, take.c_str())) {
      // (a kept message's note already there is the newer: its take was
      // refused by its folder)
      if (UL_movenew(note.c_str(), kept_note(take).c_str()) == 0)
        trace_path(ctx, "take left behind kept ", take);
      else if (mailbox_file_exists(kept_note(take).c_str()))
        UL_remove(note.c_str());
      continue;
    }
    if (!take.empty() && UL_unlink(take.c_str()) != 0) continue;
    VLOGREC rec{};
    std::string file;
    char recv[UL_PATHSIZE];
    const bool named = take.empty() && read_kept_note(ctx, note, &rec, &file) &&
                       FQ_getrecvdir(ctx, 0, rec.mailbox, recv) == 0;
    // A note its call still holds: that call logs its message.
    if (UL_unlink(note.c_str()) != 0) {
      if (named) busy.push_back(logged_key(rec.mailbox, file));
      continue;
    }
    const char* ext = std::strrchr(file.c_str(), '.');
    const std::string message = std::string(recv) + file;
    const std::string key = logged_key(rec.mailbox, file);
    if (named && ext && message_name(file, rec.id, ext) && mailbox_file_exists(message.c_str()) &&
        !std::binary_search(names.begin(), names.end(), key) && log_left(ctx, rec.mailbox, message, &rec, &count))
      names.insert(std::upper_bound(names.begin(), names.end(), key), key);
  }
  // Messages in a mailbox's DRECV\ that no record names (MBOX<nnn> folders).
  std::vector<SHORT> mailboxes;
  WIN32_FIND_DATA fd{};
  HANDLE h = FindFirstFile((std::string(base) + "MBOX*").c_str(), &fd);
  for (bool more = h != INVALID_HANDLE_VALUE; more; more = FindNextFile(h, &fd) != 0) {
    const std::string name = fd.cFileName;
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() == 7 &&
        std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      mailboxes.push_back(static_cast<SHORT>(std::atoi(name.c_str() + 4)));
  }
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  std::sort(mailboxes.begin(), mailboxes.end());
  struct Left {
    SHORT mailbox;
    std::string path, key;
  };
  std::vector<Left> left;
  for (SHORT mailbox : mailboxes) {
    char recv[UL_PATHSIZE];
    if (FQ_getrecvdir(ctx, 0, mailbox, recv) != 0) continue;
    std::vector<std::string> files;
    for (const char* ext : {VP_VOXEXT, VP_WAVEXT})
      for (int r = UL_dos_findfirst((std::string(recv) + "R*" + ext).c_str(), 0x27, &find); r == 0; r = UL_dos_findnext(&find)) {
        std::string name = find.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        const std::string key = logged_key(mailbox, name);
        if (message_name(name, name.substr(0, 8).c_str(), ext) && !std::binary_search(names.begin(), names.end(), key) &&
            std::find(busy.begin(), busy.end(), key) == busy.end())
          files.push_back(find.name);
      }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) left.push_back({mailbox, recv + f, logged_key(mailbox, f)});
  }
  // A call on another line logs its message and then lets its note go: one
  // that did so since the log was read above is in the log now (its note
  // was held until then, so it is in one or the other).
  if (!left.empty()) {
    std::vector<std::string> now;
    if (!logged_names(ctx, &now)) return 0;
    for (const Left& l : left)
      if (!std::binary_search(now.begin(), now.end(), l.key)) log_left(ctx, l.mailbox, l.path, nullptr, &count);
  }
  if (logged) *logged = count;
  return 0;
}
