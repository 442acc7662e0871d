// Reading panel configurations: text to a panel description, nothing
// placed. See host/panel_files/panel_config.h for the format.
#pragma once

#include <string>
#include <string_view>

#include "host/panel_files/panel_description.h"

namespace drennomar::host {

/// Reads configuration text; `file` names it in messages.
PanelConfig ParsePanelConfig(std::string_view text, std::string_view file, ConfigReport* report);

/// Reads the configuration file at `path`, or the panel.cfg (any case) of
/// the folder `path` names. An unreadable file is an error.
PanelConfig ReadPanelConfig(const std::string& path, ConfigReport* report);

/// The file `relative` names inside `folder` ("" for the working folder),
/// with `\` or `/` between its parts and each part matched without regard
/// to case, as on the simulator's file system; "" if there is none.
std::string FindFileNoCase(const std::string& folder, std::string_view relative);

/// Whether a panel file's module name `written` (`Module`, `Folder\Module`)
/// names the module `loaded`: its last part, without regard to case or blanks.
bool SameModule(std::string_view written, std::string_view loaded);

}  // namespace drennomar::host
