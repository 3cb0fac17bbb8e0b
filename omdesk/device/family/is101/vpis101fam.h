// Short names for the IS-101 families, for the sources that drive them.
#pragma once

#include "vpis101.h"

namespace {

using F = const VPIS101&;
[[maybe_unused]] const VPIS101& f7 = VP_is101family7;
[[maybe_unused]] const VPIS101& f10 = VP_is101family10;
[[maybe_unused]] const VPIS101& f11 = VP_is101family11;

}  // namespace
