// drennomar-panel --version.
#pragma once

#include <string>

namespace drennomar::host {

/// Prints the program's version and the version block of the module at
/// `module_path`, so that one look shows whether the two belong together.
/// Returns the exit status: 0, or kExitBad when the module cannot be read.
int PrintVersion(const std::string& module_path);

}  // namespace drennomar::host
