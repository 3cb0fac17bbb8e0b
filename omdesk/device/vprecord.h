// The record engine of every family: a voice stream from the modem (its
// bytes with DLE doubled, its events as DLE pairs, Sierra's "#V" codes too)
// read into the family's file until DLE ETX or a stop, with the checks after
// each block (the user's cancel, the time limit, the dialog's command) in
// the family's order. A family is a row (`VPRECORD`) of data and a few short
// steps of its own: what an event does, how its stop is sent, where a
// block goes.
#pragma once

#include "kovul.h"
#include "vpevents.h"

struct VPRECSTATE;

struct VPRECORD {
  WORD block;          // bytes written at a time
  LONG skip;           // the first voice bytes dropped (start-up noise)
  // The checks after each `block` bytes of the stream (voice bytes and
  // codes alike), in order: 'w' the block written (once a whole one is
  // held), 'c' the user's cancel (`cancel`), 'l' the time limit, 'u' the
  // dialog's command.
  const char* afterblock;
  // The dialog's command also every `pollevery` passes (0: never), the
  // first at pass `pollevery - polloffset` (counted from 0).
  SHORT pollevery;
  SHORT polloffset;
  bool limitatpass;     // the time limit is looked at before every byte too
  bool nolimitzero;     // a limit of 0 is none (else 0 stops at the first look)
  bool limitends;       // the time limit ends the read at once (else up to DLE ETX)
  bool limitafterstop;  // the time limit still counts after another stop
  bool localtrace;      // the time limit traced as a local recording's
  bool userends;        // the dialog's command ends the read at once
  bool stoponce;        // the stop goes out once
  bool dropdle;         // a doubled DLE is dropped, not stored
  bool mask;            // DETECTRECORDMASK silences events
  const char* masktrace;  // traced for a silenced event (null: nothing)
  bool masktracecode;     // the code follows the trace
  // The traces of events: none when !trace; only with DEBUG when tracedebug;
  // the keys in `secret` shown as '*' while VP_dtmfsecret is set (null:
  // none; the digits: vp::kSecretKeys); codes in `notrace` not traced; ETX
  // traced as `etxtext` (null: the byte itself, or not at all when
  // etxquiet); a doubled DLE traced as "DLE = DLE" when tracedle.
  bool trace;
  bool tracedebug;
  const char* secret;
  const char* notrace;
  const char* etxtext;
  bool etxquiet;
  bool tracedle;
  // Sierra's "#V" codes after DLE '#': the code's letters to an event (null:
  // '#' is an event like the others); traced as "DLE=#" when vcodetrace.
  char (*vcode)(char, char);
  bool vcodetrace;
  char (*code)(char);  // the family's letters to the common events (null: as they come)
  ULERROR (*write)(HULINFO, VPRECSTATE*);         // the held bytes into the file
  ULERROR (*event)(HULINFO, VPRECSTATE*, char);   // an event (ETX too, after the read ended)
  ULERROR (*stop)(HULINFO, VPRECSTATE*, char why);  // why: the event, 'l' the time limit, 'u' the dialog
  ULERROR (*cancel)(HULINFO);                     // the user's cancel ('c'); an error ends the read
};

// One recording under way.
struct VPRECSTATE {
  const VPRECORD* row = nullptr;
  void* out = nullptr;     // the family's file
  const void* family = nullptr;  // the family's own record, for its steps
  BYTE* buffer = nullptr;  // `block` + 2 bytes
  WORD held = 0;
  LONG unheld = 0;         // bytes read since the last checks and not held (codes)
  LONG skip = 0;
  DWORD start = 0;
  DWORD limit = 0;         // ms
  bool ended = false;      // the read is over
  bool stopped = false;    // the stop went out
  bool toolong = false;    // the time limit stopped it
  char key = 0;            // the key or event that stopped it, for the caller
  ULERROR result = 0;      // the result of a read that ended well (a tone, too long)
  SHORT reason = 0;        // the family's own note of why it stopped
  LONG cutms = 0;          // the tail to cut, ms
  WORD* command = nullptr; // the dialog's command out (a local recording)
};

// The buffer of a recording, `block` + 2 bytes (VPERR_SYSTEM when none).
struct VPRECBUFFER {
  explicit VPRECBUFFER(WORD block);
  ~VPRECBUFFER();
  VPRECBUFFER(const VPRECBUFFER&) = delete;
  VPRECBUFFER& operator=(const VPRECBUFFER&) = delete;
  HANDLE mem = 0;
  BYTE* data = nullptr;
};

// The next item of a stream: a voice byte (*data), or the event after DLE
// (a doubled DLE is the data byte DLE), traced and translated as the row
// says. A "#V" code's bytes are read as they come, so a code split over two
// reads is whole (one cut short by a DLE ends there, and the DLE begins the
// next item); another "#" code is an item with the event 0. *bytes (when
// given): the stream's bytes the item took.
ULERROR VP_recorditem(HULINFO ctx, const VPRECORD& r, char* byte, char* event, bool* data, LONG* bytes = nullptr);
// The state at the start of a stream: the buffer, the skip, the clock, the
// limit in seconds (below 0 as 0).
void VP_recordbegin(VPRECSTATE* s, const VPRECORD& row, BYTE* buffer, void* out, LONG seconds);
// The stream read until it ends (DLE ETX, or a stop that ends it); an error
// of a port, a step or a check ends it at once.
ULERROR VP_recordread(HULINFO ctx, VPRECSTATE* s);
// The family's stop (once when the row says so).
ULERROR VP_recordstop(HULINFO ctx, VPRECSTATE* s, char why);
// The held bytes written.
ULERROR VP_recordflush(HULINFO ctx, VPRECSTATE* s);
// The write step of a row whose file is a voice file (`out` a VOICEFILE).
ULERROR VP_recordwritevoice(HULINFO ctx, VPRECSTATE* s);
// A local recording's start: no command yet and the hourglass shown;
// VPERR_SYSTEM (the hourglass gone) when its buffer could not be had.
ULERROR VP_localrecordstart(HULINFO ctx, const VPRECBUFFER& buffer, WORD* command);
// The stream's command sent and its CONNECT CR LF waited for (`seconds`);
// `before` is traced with the command after it is sent (null: nothing),
// `missing` is the error when none came; the read position is put just
// behind the reply, so that sound that came with it belongs to the
// recording.
ULERROR VP_recordconnect(HULINFO ctx, const char* command, const char* before, SHORT seconds, ULERROR missing);
// "endprocess= " with `flag`, the held bytes written, and the modem's `reply`
// within `seconds` (`missing` when it did not come; 0: none wanted).
ULERROR VP_recordend(HULINFO ctx, VPRECSTATE* s, bool flag, const char* reply, SHORT seconds, ULERROR missing);
// The scratch recording's name: `x.vox` in the temporary folder.
ULERROR VP_scratchname(HULINFO ctx, char* name, size_t size);
// After a stop that ended the read: the rest of the stream up to DLE ETX
// into the file (its events dropped), written every `block` bytes; `stalled`
// when it has not ended after `ms`. The dialog's command is looked at
// (and dropped) every `pollevery` passes (0: never).
ULERROR VP_recorddrain(HULINFO ctx, VPRECSTATE* s, WORD block, DWORD ms, ULERROR stalled, SHORT pollevery);
