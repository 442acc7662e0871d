// What drennomar-panel does once its command line is read: load the module,
// then either run the scripts on one panel (drawing them where --out says)
// or serve the panel live.
#pragma once

#include "host/app/app_options.h"

namespace drennomar::host {

/// Runs what `options` asks for; returns the program's exit status.
int RunPanel(const AppOptions& options);

}  // namespace drennomar::host
