// The queue-changed message 0x6FF3 to the suite's main windows.
#include "vq_internal.h"

namespace vq {

// Posted to every top-level window of the suite's main-window class value
// 10000h, where the main program of each line looks at the queue again.
// (A class value of 1000h would reach no window of the suite.)
ULERROR post_queue_changed(HULINFO ctx) {
  return UL_postclassmsg(ctx, 0x10000, 0x6FF3, 0, 0);
}

}  // namespace vq
