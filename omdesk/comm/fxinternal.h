// The fax sessions as the fax jobs reach them, and the class switches of the
// send with dialling and of the receive on an answered call.
#pragma once

#include "c1recv.h"
#include "c1send.h"
#include "c2recv.h"
#include "c2send.h"

namespace fx {

// By the fax class in use: the class's send with its dial flag set, then
// "AT" answered within 5 s; the class's receive.
ULERROR modem_send(HULINFO ctx, BATCHINFO* job);
ULERROR modem_receive(HULINFO ctx, const char* filename, SHORT* pages);

}  // namespace fx
