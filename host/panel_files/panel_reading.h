// Reading panel configurations: text to a panel description, nothing
// placed. See host/panel_files/panel_config.h for the format.
#pragma once

#include <string>
#include <string_view>

#include "host/panel_files/panel_description.h"

namespace drennomar::host {

/// How a panel file's bytes are written. Older files are single bytes
/// (the Windows Western code page, or UTF-8); some editors save UTF-16 with
/// its byte-order mark.
enum class PanelEncoding { kBytes, kUtf16LE, kUtf16BE };

/// A panel file as read: its bytes as they are on disk, and the text the
/// reader reads (the bytes themselves, or UTF-16 in UTF-8 without its
/// mark). The offsets a configuration keeps are offsets in `text`.
struct PanelFileText {
    std::string path;  // the file read; "" for text that is no file
    std::string bytes;
    PanelEncoding encoding = PanelEncoding::kBytes;
    std::string text;
    /// Whether encoding `text` again gives `bytes` back exactly (not so for
    /// UTF-16 with a lone surrogate), so that an edit can be written back.
    bool reversible = true;
};

/// `bytes` as the reader reads them: UTF-16 (by its byte-order mark) in
/// UTF-8, anything else as it is (a UTF-8 mark is passed over by the reader).
PanelFileText DecodePanelText(std::string bytes);
/// `text` in `encoding`, the byte-order mark included: what DecodePanelText
/// took apart.
std::string EncodePanelText(std::string_view text, PanelEncoding encoding);

/// Reads configuration text; `file` names it in messages.
PanelConfig ParsePanelConfig(std::string_view text, std::string_view file, ConfigReport* report);

/// Reads the configuration file at `path`, or the panel.cfg (any case) of
/// the folder `path` names, following `[fltsim] alias=` to the panel it
/// borrows (a missing target or a circle of aliases is an error). A file
/// that cannot be read is an error that gives the system's reason. The
/// file read last (the borrowed one) goes to `file` where given.
PanelConfig ReadPanelConfig(const std::string& path, ConfigReport* report,
                            PanelFileText* file = nullptr);

/// The file `relative` names inside `folder` ("" for the working folder),
/// with `\` or `/` between its parts and each part matched without regard
/// to case, as on the simulator's file system; "" if there is none.
std::string FindFileNoCase(const std::string& folder, std::string_view relative);

/// Whether a panel file's module name `written` (`Module`, `Folder\Module`)
/// names the module `loaded`: its last part, without regard to case or blanks.
bool SameModule(std::string_view written, std::string_view loaded);

}  // namespace drennomar::host
