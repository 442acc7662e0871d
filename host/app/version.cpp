/*
 * Prints the program's version, then the version text from the module's resources; the module is
 * opened only to read them, not taken on.
 */
#include "host/app/version.h"

#include <cstdio>

#include "drennomar_version.h"
#include "host/app/app_options.h"
#include "host/library/loader.h"
#include "host/library/resource_file.h"
#include "host/script/resource_verbs.h"

namespace drennomar::host {

int PrintVersion(const std::string& module_path) {
    WriteLine(stdout, "drennomar-panel " DRENNOMAR_VERSION_TEXT);
    std::string error;
    auto library = ModuleLibrary::Open(module_path, &error);
    if (library != nullptr) {
        // ModuleVersionText throws ResourceError when the version can't be read; that and an Open
        // failure both end in one error line.
        try {
            WriteLine(stdout, "module " + module_path + ": " + ModuleVersionText(*library));
            return 0;
        } catch (const ResourceError& e) {
            error = e.what();
        }
    }
    // Flushed so the version line comes before the error.
    std::fflush(stdout);
    WriteLine(stderr, "drennomar-panel: " + module_path + ": " + error);
    return kExitBad;
}

}  // namespace drennomar::host
