// Moving placed gauges and writing panel files back.
//
// [SECTION] Rewriting a gauge line
// [SECTION] The editor
// [SECTION] Writing a file safely
#include "host/panel_files/panel_editing.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/core/text_numbers.h"
#include "host/panel_files/panel_text.h"

namespace drennomar::host {

using namespace panel_text;

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Rewriting a gauge line
//-----------------------------------------------------------------------------

/// One change to the text: `length` bytes at `offset` become `text`.
struct TextEdit {
    size_t offset = 0;
    size_t length = 0;
    std::string text;
    int order = 0;  // of two edits at one offset, the higher goes after in the text
};

/// The edits that write `values` (x, y, width, height; nullopt: left as it
/// is) into gauge line `g`: each number over its own bytes, an empty field
/// filled, and the fields the line lacks added after its last one, in the
/// line's own spacing.
std::vector<TextEdit> GaugeLineEdits(std::string_view text, const ConfigGauge& g,
                                     const std::optional<SINT32> (&values)[4]) {
    std::vector<TextEdit> edits;
    int last_wanted = -1;
    for (int i = 0; i < 4; ++i) {
        if (values[i]) last_wanted = i;
    }
    int first_missing = 4;
    for (int i = 0; i < 4; ++i) {
        if (!g.numbers[static_cast<size_t>(i)].present) {
            first_missing = i;
            break;
        }
        if (!values[i]) continue;
        const NumberSpan& span = g.numbers[static_cast<size_t>(i)];
        edits.push_back({span.offset, span.length, std::to_string(*values[i]), i});
    }
    if (first_missing <= last_wanted) {
        // The line's own spacing after its commas: "a, b" or "a,b".
        const size_t line_start = text.rfind('\n', g.value_end) + 1;
        const bool spaced =
            text.substr(line_start, g.value_end - line_start).find(", ") != std::string::npos;
        std::string added;
        for (int i = first_missing; i <= last_wanted; ++i) {
            added += spaced ? ", " : ",";
            if (values[i]) added += std::to_string(*values[i]);
        }
        edits.push_back({g.value_end, 0, added, 4});
    }
    // From the end of the text back, so that each edit's offset still holds.
    std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
        return a.offset != b.offset ? a.offset > b.offset : a.order > b.order;
    });
    return edits;
}

SINT32 ToPixels(SINT32 v, SINT32 pixels, SINT32 units) {
    if (pixels == 0 || units == 0 || pixels == units) return v;
    return static_cast<SINT32>(
        std::lround(static_cast<double>(v) * static_cast<double>(pixels) / units));
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The editor
//-----------------------------------------------------------------------------

PanelFileEditor::PanelFileEditor(PanelFileText file, PanelConfig config,
                                 std::vector<PlacedLine> placed)
    : file_(std::move(file)),
      text_(file_.text),
      config_(std::move(config)),
      placed_(std::move(placed)) {}

bool PanelFileEditor::Move(PanelHost& panel, int window, std::string_view key, SINT32 x, SINT32 y,
                           std::optional<std::pair<SINT32, SINT32>> size, std::string* error) {
    auto fail = [error](std::string why) {
        *error = std::move(why);
        return false;
    };
    if (!file_.reversible) {
        return fail(file_.path +
                    " holds UTF-16 that does not convert back exactly (a lone half of a "
                    "character pair); it cannot be written back without changing other bytes");
    }
    const auto found = std::find_if(placed_.begin(), placed_.end(), [&](const PlacedLine& p) {
        return p.window == window &&
               Lower(config_.windows[p.config_window].gauges[p.config_gauge].key) == Lower(key);
    });
    if (found == placed_.end()) {
        return fail(Format("window %d of %s has no line %.*s", window, file_.path.c_str(),
                           static_cast<int>(key.size()), key.data()));
    }
    const bool in_range = std::abs(x) <= kMaxCoordinate && std::abs(y) <= kMaxCoordinate &&
                          (!size || (size->first >= 1 && size->first <= kMaxSize &&
                                     size->second >= 1 && size->second <= kMaxSize));
    if (!in_range) {
        return fail(Format("a place from -%lld to %lld and a size from 1 to %lld, please",
                           kMaxCoordinate, kMaxCoordinate, kMaxSize));
    }
    const ConfigGauge& g = config_.windows[found->config_window].gauges[found->config_gauge];
    std::optional<SINT32> values[4] = {x, y, std::nullopt, std::nullopt};
    if (size) {
        values[2] = size->first;
        values[3] = size->second;
    }
    for (const TextEdit& e : GaugeLineEdits(text_, g, values)) {
        text_.replace(e.offset, e.length, e.text);
    }
    // Read again, so that every line's offsets follow the new text; the
    // windows and gauge lines stay the same, in the same order.
    ConfigReport ignored;
    PanelConfig again = ParsePanelConfig(text_, config_.file, &ignored);
    again.folder      = config_.folder;
    config_           = std::move(again);

    const PlacedLine& p = *found;
    const PIXPOINT at{ToPixels(x, p.pixels_x, p.units_x), ToPixels(y, p.pixels_y, p.units_y)};
    if (p.instance != nullptr) {
        p.instance->position = at;
        if (size) {
            p.instance->width  = ToPixels(size->first, p.pixels_x, p.units_x);
            p.instance->height = ToPixels(size->second, p.pixels_y, p.units_y);
        }
    } else if (p.placeholder >= 0) {
        Placeholder& ph = panel.WindowAt(static_cast<size_t>(p.window))
                              .placeholders.at(static_cast<size_t>(p.placeholder));
        ph.position = at;
        if (size) {
            ph.width  = ToPixels(size->first, p.pixels_x, p.units_x);
            ph.height = ToPixels(size->second, p.pixels_y, p.units_y);
        }
    }
    return true;
}

std::vector<ChangedLine> PanelFileEditor::Changes() const {
    std::vector<ChangedLine> changes;
    const auto before = Lines(file_.text);
    const auto after  = Lines(text_);
    // An edit changes numbers within lines, never the lines themselves.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (before[i] != after[i]) {
            changes.push_back(
                {static_cast<int>(i + 1), std::string(before[i]), std::string(after[i])});
        }
    }
    return changes;
}

std::string PanelFileEditor::Bytes() const {
    if (text_ == file_.text) return file_.bytes;
    return EncodePanelText(text_, file_.encoding);
}

bool PanelFileEditor::Save(const std::string& path, std::string* error) {
    const std::string bytes = Bytes();
    if (!WriteFileKeepingBackup(path.empty() ? file_.path : path, bytes, error)) return false;
    if (path.empty() || path == file_.path) {
        // What is on disk now is what later changes are told against.
        file_.bytes = bytes;
        file_.text  = text_;
    }
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Writing a file safely
//-----------------------------------------------------------------------------

namespace {

std::string Reason(const std::string& what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

/// A new file of its own beside `target`, opened for writing; its name in
/// `temp`. Null, with errno set, where the folder takes no new file.
std::FILE* OpenTemporary(const std::filesystem::path& target, std::string* temp) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    *temp = (folder / ("." + target.filename().string() + ".saving-XXXXXX")).string();
#if defined(_WIN32)
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name =
            temp->substr(0, temp->size() - 6) + Format("%06d", std::rand() % 1000000);
        std::error_code ec;
        if (std::filesystem::exists(name, ec)) continue;
        *temp = name;
        return std::fopen(temp->c_str(), "wb");
    }
    errno = EEXIST;
    return nullptr;
#else
    int fd = ::mkstemp(temp->data());
    if (fd < 0) return nullptr;
    // The new file gets the permissions of the one it replaces.
    struct stat old {};
    if (::stat(target.string().c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
#endif
}

/// Writes all of `bytes` to `file`, flushes them to the device and closes
/// it. False, with errno's reason in `error_number`, where any of it fails.
bool WriteAndClose(std::FILE* file, std::string_view bytes, int* error_number) {
    errno = 0;
    bool ok =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
#if !defined(_WIN32)
    if (ok && ::fsync(::fileno(file)) != 0 && errno != EINVAL && errno != EROFS) ok = false;
#endif
    const int why = errno;
    if (std::fclose(file) != 0 && ok) {
        ok            = false;
        *error_number = errno != 0 ? errno : EIO;
        return false;
    }
    if (!ok) *error_number = why != 0 ? why : EIO;
    return ok;
}

bool WriteThroughTemporary(const std::string& path, std::string_view bytes, bool keep_backup,
                           std::string* error);

/// The file at `from`, as it is now, kept as `to`.
bool CopyAside(const std::string& from, const std::string& to, std::string* error) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        *error = Reason("cannot keep " + from + " as " + to, errno);
        return false;
    }
    std::string bytes;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
    const bool read_ok = std::ferror(in) == 0;
    std::fclose(in);
    std::string why = "it cannot be read";
    if (!read_ok || !WriteThroughTemporary(to, bytes, false, &why)) {
        *error = "cannot keep " + from + " as " + to + ": " + why;
        return false;
    }
    return true;
}

bool WriteThroughTemporary(const std::string& path, std::string_view bytes, bool keep_backup,
                           std::string* error) {
    namespace fs          = std::filesystem;
    const fs::path target = fs::path(path);
    std::string temp;
    std::FILE* file = OpenTemporary(target, &temp);
    if (file == nullptr) {
        *error = Reason(
            "cannot write in " + (target.has_parent_path() ? target.parent_path().string() : "."),
            errno);
        return false;
    }
    std::error_code ec;
    int why = 0;
    if (!WriteAndClose(file, bytes, &why)) {
        fs::remove(temp, ec);
        *error = Reason("cannot write " + path, why);
        return false;
    }
    if (keep_backup && fs::is_regular_file(target, ec) && !CopyAside(path, path + ".bak", error)) {
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        *error = "cannot put the new " + path + " in place: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool WriteFileKeepingBackup(const std::string& path, std::string_view bytes, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe (/dev/stdout): there is nothing to rename over
        // and nothing to keep; it is written as it is.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        int why         = errno;
        if (file == nullptr || !WriteAndClose(file, bytes, &why)) {
            *error = Reason("cannot write " + path, why);
            return false;
        }
        return true;
    }
    return WriteThroughTemporary(path, bytes, true, error);
}

}  // namespace drennomar::host
