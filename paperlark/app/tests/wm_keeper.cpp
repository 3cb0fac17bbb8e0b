// The window manager in miniature for the editor's test on Xvfb, in a unit
// of its own: Xlib's names (Screen, DisplayWidth ...) clash with the kit's.
#include <memory>

#include "kovwm.h"

std::shared_ptr<void> StartFocusingWindowManager() {
  auto keeper = std::make_shared<kovtest::IconKeeper>();
  if (!keeper->start()) return nullptr;
  keeper->focus_mapped = true;
  return keeper;
}
