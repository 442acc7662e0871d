// Where drennomar-panel finds the module when --module does not say: beside
// the program in a build folder, or where the package installed it.
#pragma once

#include <string>

namespace drennomar::host {

/// The Drennomar.gau beside the running program if there is one, else the
/// one at the installed place relative to the program's folder (set at
/// build time from the install layout, e.g. ../lib/drennomar/ from bin/),
/// else the path beside the program, which the caller's error then names.
std::string DefaultModulePath();

}  // namespace drennomar::host
