// Moving a placed gauge and writing its place back into the panel file.
//
// Designers move a gauge a few pixels, look, and move it again. The editor
// keeps the file as it was read and, for every placed gauge line, where its
// numbers stand in the text; a move rewrites those numbers and nothing
// else, so that saving keeps every other byte: line ends, the code page or
// UTF-16, comments, blanks, order and a missing final newline.
//
//   PanelFileText file;
//   PanelConfig config = ReadPanelConfig(path, &report, &file);
//   std::vector<PlacedLine> placed;
//   PlacePanelConfig(panel, config, &report, &placed);
//   PanelFileEditor editor(std::move(file), std::move(config), std::move(placed));
//   editor.Move(panel, 0, "gauge03", 40, 60, std::nullopt, &error);
//   editor.Changes();      // the lines that differ from the file as read
//   editor.Save("", &error);
//
// Saving writes a temporary file beside the target and renames it over the
// target, after keeping the target's previous bytes as TARGET.bak. On any
// failure (a folder that takes no new file, a full device) the target is
// left as it was and the reason is given. A target that is no regular file
// (a device such as /dev/stdout) is written directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/panel_host.h"
#include "host/panel_files/panel_description.h"
#include "host/panel_files/panel_placing.h"
#include "host/panel_files/panel_reading.h"

namespace drennomar::host {

/// One line that an edit changed, 1-based, its text before and after (line
/// end left out).
struct ChangedLine {
    int line = 0;
    std::string before;
    std::string after;
};

class PanelFileEditor {
  public:
    /// `file` and `config` as ReadPanelConfig gave them, `placed` as
    /// PlacePanelConfig recorded it. The editor owns all three.
    PanelFileEditor(PanelFileText file, PanelConfig config, std::vector<PlacedLine> placed);

    /// The file the edits go to (the one read, an alias followed).
    const std::string& Path() const { return file_.path; }

    /// Moves the gauge line `key` (`gauge03`, `htmlgauge00`; any case) of
    /// panel window `window` to x, y, and when `size` is given resizes it to
    /// width x height, all in the window's design units, as the line writes
    /// them. Only those numbers of the line are rewritten; the placed gauge
    /// or placeholder on `panel` moves with it. False, with `error`, for a
    /// window or key the file does not place, a number out of range, or a
    /// file that cannot be written back as it was read.
    bool Move(PanelHost& panel, int window, std::string_view key, SINT32 x, SINT32 y,
              std::optional<std::pair<SINT32, SINT32>> size, std::string* error);

    /// The lines that differ from the file as read (or as last saved).
    std::vector<ChangedLine> Changes() const;

    /// The file as Save would write it: the bytes as read where nothing
    /// changed.
    std::string Bytes() const;

    /// Writes the file to `path` ("" for the file read). False, with the
    /// reason in `error`, where it cannot; the target is then as it was.
    bool Save(const std::string& path, std::string* error);

    /// The configuration as the edited text reads.
    const PanelConfig& Config() const { return config_; }

  private:
    PanelFileText file_;
    std::string text_;  // the text with every edit so far
    PanelConfig config_;
    std::vector<PlacedLine> placed_;
};

/// Writes `bytes` to `path` through a temporary file beside it renamed over
/// it, keeping the previous file as `path`.bak. False, with the reason in
/// `error`, where it cannot; `path` is then as it was.
bool WriteFileKeepingBackup(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace drennomar::host
