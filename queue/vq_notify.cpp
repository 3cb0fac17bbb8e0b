// The queue-changed message to the suite's main windows.
#include "vq_internal.h"

namespace vq {

// Posted to every top-level window of the suite's main-window class value,
// where the main program of each line looks at the queue again. (The
// companion programs' class value would reach no window of the suite.)
ULERROR post_queue_changed(HULINFO ctx) {
  return UL_postclassmsg(ctx, ORM_CLASSID, ORM_QUEUECHANGED, 0, 0);
}

}  // namespace vq
