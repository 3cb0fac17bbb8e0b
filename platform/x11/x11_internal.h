// Inside the X11 presenter: the key table and the presenter class.
#pragma once

#include "x11.h"

namespace kovplat::x11 {

// The virtual key of an X key symbol (taken without modifiers), 0 if none.
UINT vk_of_keysym(unsigned long keysym);

}  // namespace kovplat::x11
