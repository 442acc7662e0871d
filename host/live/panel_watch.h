// Noticing that a panel file or one of its pictures changed on disk, so
// that the live panel reads the panel again while a designer edits it.
//
// It watches the folders that hold the files (inotify), not the files
// themselves: editors save by writing a new file and renaming it over the
// old one, which a watch on the old file would miss. Names are matched
// without regard to case, as the simulator finds them.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/panel_files/panel_config.h"

namespace drennomar::host::live {

class PanelWatch {
  public:
    PanelWatch() = default;
    ~PanelWatch();
    PanelWatch(const PanelWatch&)            = delete;
    PanelWatch& operator=(const PanelWatch&) = delete;

    /// Watches `files` (paths; a file that does not exist yet is watched
    /// for), replacing what was watched. False where the system cannot
    /// watch (no inotify, too many watches); the panel then runs on
    /// without noticing.
    bool Watch(const std::vector<std::string>& files);

    /// Whether a watched file was written, created, renamed onto or
    /// removed since the last call. Never blocks.
    bool Changed();

  private:
    int fd_ = -1;
    std::map<int, std::string> folders_;  // watch descriptor -> folder
    std::set<std::string> names_;         // "folder/name", lower case
};

/// The files a panel read from `config` depends on: the configuration
/// itself and each window's background picture (found or not).
std::vector<std::string> PanelFilesOf(const PanelConfig& config);

/// What the live panel keeps to read its panel file again.
struct PanelReloading {
    PanelWatch watch;
    PanelConfig last_good;  // the configuration on screen
    bool pending = false;   // a change seen, not yet read
    std::chrono::steady_clock::time_point changed_at{};
};

}  // namespace drennomar::host::live
