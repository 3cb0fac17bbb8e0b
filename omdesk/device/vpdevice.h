// What the modem layer needs of OMDESK's voice device layer: the device type,
// the device data block with the command port speed, and the hardware reset
// of the device family. The families themselves grow here.
#pragma once

#include "kovul.h"

typedef SHORT DEVTYPE;  // types 0, 1 and above 11 have no family

typedef struct DEVDATA {
  LONG speed;           // command port speed in bit/s (19200, 38400 ...)
} DEVDATA;

extern DEVTYPE VP_devtype;
extern DEVDATA VP_devdata;

// Port to the command speed without flow control, then "ATV1" answered
// within 2 s; a type without a family does nothing and gives 0.
ULERROR VP_devhardwarereset(HULINFO ctx);
