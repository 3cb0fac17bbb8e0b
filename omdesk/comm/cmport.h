// The serial port of the line: the one comm port through which OMDESK talks
// to its modem, its 4096-byte receive buffer, the writes and the ring of
// write slots of the Class 1 page data, speed, flow control and the control
// lines. State is process-wide: a program serves one line and owns one port.
#pragma once

#include "kovul.h"

// Sizes of the port and its buffers.
#define CM_BUFSIZE 4096          // receive buffer
#define CM_QUEUESIZE 28672       // the driver's input and output queues
#define CM_WRITELIMIT 14336      // writes wait while the output queue holds more
#define CM_SLOTS 8               // write ring
#define CM_SLOTSIZE 2048

// Flow control modes of CM_devsetcommparm and CM_flowmode.
#define CM_FLOWNONE 1
#define CM_FLOWXONXOFF 2
#define CM_FLOWRTSCTS 3

// Error numbers of the modem layer (texts in KOVERR).
#define CMERR_PORTOPEN 900        // the port cannot be opened (no text of its own)
#define CMERR_NOPORT 8105         // "... The comm port is not available."
#define CMERR_PORTBUSY 8107       // "The communication port cannot be opened."
#define CMERR_PORTUNKNOWN 8108    // "... Reason unknown."
#define CMERR_NOFAXCLASS 8109
#define CMERR_PORTSTATE 8110
#define CMERR_DIAL 8111           // no reply to the dial command
#define CMERR_DIALCONNECT 8112
#define CMERR_DIALRING 8113
#define CMERR_DIALNOCARRIER 8114
#define CMERR_DIALNOTFAX 8115
#define CMERR_DIALTONE 8116
#define CMERR_BUSY 8117
#define CMERR_NOANSWER 8118
#define CMERR_DIALERROR 8119
#define CMERR_NORESPONSE 8120
#define CMERR_NOCONNECT 8122
#define CMERR_FAXCOMM 8125
#define CMERR_READTIMEOUT 8126
#define CMERR_CLOSED 8141
#define CMERR_WRITE 13016         // "Cannot write to comm port"
#define CMERR_INITSTRING 13021    // "Invalid response to init string command"

// CMPORT: the fields the rest of the program reads by name.
extern char* CM_buffer;     // receive buffer, CM_BUFSIZE bytes; null while the port is closed
extern SHORT CM_where;      // valid bytes in the buffer
extern SHORT CM_readpos;    // next byte CM_devreadbyte delivers
extern SHORT CM_portnum;    // n of COMn (1 at program start)
extern SHORT CM_flowmode;   // CM_FLOWNONE (at start), CM_FLOWXONXOFF or CM_FLOWRTSCTS

// Opening, closing, purging. CM_devopen also opens again a port whose modem
// went away (CM_devlost); CM_devtryopen does the same without a trace line,
// for a line that tries its port on every tick while its modem is gone.
ULERROR CM_devopen(HULINFO ctx);
ULERROR CM_devtryopen(HULINFO ctx);
// 1 while the port is open but its modem went away under it (a USB modem
// unplugged, a serial device that reset): every port call then answers
// CMERR_CLOSED at once, until the port is opened again.
SHORT CM_devlost(void);
ULERROR CM_devclose(HULINFO ctx);
ULERROR CM_devpurge(HULINFO ctx);
ULERROR CM_devpurgeinput(HULINFO ctx);
ULERROR CM_devpurgeoutput(HULINFO ctx);
ULERROR CM_devclearerror(HULINFO ctx);

// Reading.
ULERROR CM_devreadqueue(HULINFO ctx);
ULERROR CM_devreadbyte(HULINFO ctx, char* byte);
ULERROR CM_devread(HULINFO ctx, char* bytes, SHORT count, SHORT* got);

// Writing.
ULERROR CM_devwrite(HULINFO ctx, const char* bytes, SHORT count);
ULERROR CM_devwritequeued(HULINFO ctx, const char* bytes, SHORT count);
ULERROR CM_devopenwriteslots(HULINFO ctx);
ULERROR CM_devclosewriteslots(HULINFO ctx);

// Queue counts (a status query each).
ULERROR CM_devgetrxcount(HULINFO ctx, SHORT* count);
ULERROR CM_devgettxcount(HULINFO ctx, SHORT* count);
ULERROR CM_devgettxfree(HULINFO ctx, SHORT* count);
ULERROR CM_devtxpending(HULINFO ctx, SHORT* count);
ULERROR CM_devgetevent(HULINFO ctx, SHORT* event);

// Waits that sleep until the port has something for the caller, instead of
// looking again every millisecond. Each returns 0 as soon as its condition
// holds or when `ms` (program time) has passed without it: the caller looks
// at the port again and decides. A window message posted to the line's thread
// also ends the wait early, so the caller's check of the user's command or
// of an abort runs at once. Errors are the port's own (CMERR_CLOSED).
//   CM_devwaitinput: bytes wait in the input queue.
//   CM_devwaitroom:  at least `room` bytes are free in the output queue.
//   CM_devwaitsent:  the output queue is empty.
ULERROR CM_devwaitinput(HULINFO ctx, LONG ms);
ULERROR CM_devwaitroom(HULINFO ctx, SHORT room, LONG ms);
ULERROR CM_devwaitsent(HULINFO ctx, LONG ms);
// The wait of a sound played or recorded on a wave device: until its event
// is set (CALLBACK_EVENT: a block is done), a window message comes, `ms`
// pass, or, with `input`, bytes come from the modem. Without an open port it waits on the event and the messages alone,
// and returns 0. With a window presenter it looks again every 20 ms, as
// the message loop does, for the input that the presenter reads.
ULERROR CM_devwaitevent(HULINFO ctx, HANDLE event, SHORT input, LONG ms);

// Speed, flow control and control lines.
ULERROR CM_devsetcommparm(HULINFO ctx, LONG speed, SHORT flow);
// The speed and flow-control mode the port runs at now.
ULERROR CM_devgetcommparm(HULINFO ctx, LONG* speed, SHORT* flow);
ULERROR CM_devsetxon(HULINFO ctx, SHORT on);
ULERROR CM_devdropdtr(HULINFO ctx);
ULERROR CM_devswitchdtr(HULINFO ctx, SHORT drop);
ULERROR CM_devresetdevice(HULINFO ctx);
ULERROR CM_devresetmodem(HULINFO ctx);
ULERROR CM_devcheckport(HULINFO ctx, SHORT port, SHORT* code);
ULERROR CM_devprobemodem(HULINFO ctx, SHORT port, SHORT* flag);
ULERROR CM_devraisepriority(void);

// Kept in the layer though nothing calls them.
ULERROR CM_getdevparm(HULINFO ctx, SHORT which, LONG* value);
ULERROR CM_devwritetimeout(HULINFO ctx, const char* bytes, SHORT count);
ULERROR CM_devreadbytetimeout(HULINFO ctx, char* byte, LONG ms);
ULERROR CM_devsetbyteformat(HULINFO ctx, BYTE bytesize, BYTE parity, BYTE stopbits);
ULERROR CM_devcarrier(HULINFO ctx, SHORT* carrier);
ULERROR CM_devisopen(HULINFO ctx);
ULERROR CM_devrewind(HULINFO ctx);
ULERROR CM_devsetdtr(HULINFO ctx, SHORT drop);
ULERROR CM_busywait(HULINFO ctx, LONG ms);
