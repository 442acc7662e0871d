// PixelRect lives with the frame model; this name stays for code that
// includes it from here.
#pragma once

#include "host/frame/pixel_rect.h"
