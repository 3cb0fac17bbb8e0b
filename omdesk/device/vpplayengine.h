// The one play engine of every family, for a play on the line and a local
// play alike: a voice file streamed to the modem in blocks as the port's
// output queue has room, every DLE doubled, the family's check (keys, the
// dialog's command) between blocks, and at the file's end the next file or
// the end of the data. What tells the families apart is their PlayRow and
// their few own steps (PlayCalls); the waits for the modem's replies after a
// play are wait_reply's.
#pragma once

#include "vpdevice.h"
#include "vpvoice.h"
#include "vpvoicefile.h"

#include <functional>
#include <initializer_list>

namespace vp {

// One family's manner of streaming.
struct PlayRow {
  WORD block;       // the most bytes read for a block
  SHORT minroom;    // free room in the output queue wanted before a block
  bool halfroom;    // a block takes at most half the free room (else the room)
  bool fixedblock;  // every block is `block` bytes, whatever the room
  bool firstblock;  // the first block is written at once, whole and unchecked
  ULERROR stuck;    // the result when the queue stays full
  const char* stucktrace = nullptr;  // its trace (null: none)
  DWORD stuckms = 0;  // how long the queue may stay full (0: 500 x CM_timecount ms)
  DWORD slice = 0;    // with a check while waiting: its interval in ms (0: no check while waiting)
  const char* endtrace = "skip send blank";  // traced at the end of the data (null: none)
  const char* writetrace = nullptr;          // traced with each block's size (null: none)
};

struct PlayCalls {
  // The source: up to `want` bytes into the buffer (*got fewer at its end).
  std::function<ULERROR(BYTE* buffer, WORD want, WORD* got)> read;
  // The family's check after a full block, and (waiting true) while the
  // queue has no room: keys or the dialog's command; *stop ends the stream,
  // the family having told the modem what it must.
  std::function<ULERROR(bool waiting, bool* stop)> check;
  // At the end of a file: *more when the next one is open (may be empty).
  std::function<ULERROR(bool* more)> next;
  // The end of the data (may be empty).
  std::function<ULERROR()> end;
};

// Streams the source; the buffer holds three blocks.
ULERROR stream_voice(HULINFO ctx, const PlayRow& row, const PlayCalls& calls, BYTE* buffer);

// A voice file streamed with the family's check and end of the data (may
// be empty).
ULERROR stream_file(HULINFO ctx, const PlayRow& row, VOICEFILE* file, BYTE* buffer,
                    const std::function<ULERROR(bool waiting, bool* stop)>& check,
                    const std::function<ULERROR()>& end = {});

// A line play's check: the family's key reader (its report kept in *report);
// a complete input ends the stream (fulltrace traced, then `full` tells the
// modem), and so does any key when `key` is given (keytrace traced first).
std::function<ULERROR(bool, bool*)> key_check(HULINFO ctx, ULERROR (*reader)(HULINFO, SHORT*), SHORT* report,
                                              const char* fulltrace, std::function<ULERROR()> full,
                                              const char* keytrace = nullptr, std::function<ULERROR()> key = {});

// Reads the modem's input until one of the replies stands in CM_buffer
// (result 0) or `ms` has passed (result `timeout`). Each pass runs `step`
// first when given: it reads the input itself (a key reader) and may end the
// wait with *done and its result; without a step the input is read here.
// *late (when given) says whether the time ran out.
ULERROR wait_reply(HULINFO ctx, std::initializer_list<const char*> replies, DWORD ms, ULERROR timeout,
                   const std::function<ULERROR(bool* done)>& step = {}, bool* late = nullptr);

// Before a play: nothing collected, no end of an earlier input, the
// reader at the buffer's start, the maximum and the time-out kept.
void begin_keys(SHORT maxdigits, SHORT timeout, char* digits);
// After it: the keys collected handed to the caller.
void hand_keys(char* digits);

// The stream's command and the modem's reply to it (CONNECT) within the
// seconds; else `error`, with `missing` traced when given.
ULERROR start_stream(HULINFO ctx, const char* command, const char* reply, SHORT seconds, ULERROR error,
                     const char* missing = nullptr);

// What waits for the modem dropped and the output let go: an XOFF the
// modem holds no longer holds back what follows (a play's cancel, which the
// modem takes whatever its buffer holds).
ULERROR drop_output(HULINFO ctx);
// After a play that did not end as it should (the user's abort, a signal,
// a failed write, an error): a play the modem has not closed (no VCON or OK
// since its CONNECT) is cancelled, its output let go, before the next
// command, which the modem would play as sound or hold back.
void close_open_play(HULINFO ctx, const std::function<ULERROR()>& cancel);

// A play's cancel: the output dropped, the family's cancel bytes sent and
// its wait for the modem's reply; a failure traced under `where`.
ULERROR cancel_play(HULINFO ctx, const char* bytes, SHORT n, ULERROR (*waitreply)(HULINFO), const char* where);
// The status window's abort check during a play: a cancel there cancels the
// play (its failure is the result, else the window's status).
ULERROR abort_play(HULINFO ctx, ULERROR (*cancel)(HULINFO));
// A local play's check of the dialog's command (*command, traced), else the
// port's input read (a failure traced under `where`, with the buffer when
// `dump`).
ULERROR local_command(HULINFO ctx, SHORT* command, const char* where, bool dump);

// A list play's control record made of a speak-files call's arguments.
PLAYCTL list_control(const char (*names)[VP_LISTNAMELEN], SHORT count, SHORT wait, SHORT maxdigits, SHORT timeout);

// The receive buffer holds the text.
bool received(const char* text);

}  // namespace vp
