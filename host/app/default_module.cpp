#include "host/app/default_module.h"

#include <filesystem>
#include <system_error>

#include "host/library/loader.h"

namespace drennomar::host {

std::string DefaultModulePath() {
    const std::string folder = ProgramFolder();
    const std::string beside = folder + "Drennomar.gau";
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
#if defined(DRENNOMAR_INSTALLED_MODULE)
    // Relative to the program, so that a package unpacked under any root
    // (dpkg -x into a folder) finds its own module, not the system's.
    const std::string installed = folder + DRENNOMAR_INSTALLED_MODULE;
    if (std::filesystem::is_regular_file(installed, ec)) {
        return std::filesystem::path(installed).lexically_normal().string();
    }
#endif
    return beside;
}

}  // namespace drennomar::host
