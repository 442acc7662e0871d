// Watching a panel's files (see panel_watch.h).
#include "host/live/panel_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace drennomar::host::live {
namespace {

// Lowercases byte by byte, so a watched name and an event's name match whatever their case, e.g.
// "Rover.BMP" matches "rover.bmp".
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

/// What counts as a change: a file written and closed, created, renamed
/// onto the name or away from it, removed.
constexpr std::uint32_t kChangeEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

}  // namespace

PanelWatch::~PanelWatch() {
    if (fd_ >= 0) close(fd_);
}

// Replaces any earlier watch and watches each file's folder rather than the file, so a file
// replaced by a rename or created later is still seen; a folder that cannot be watched makes the
// result false, but the others are still watched.
bool PanelWatch::Watch(const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    if (fd_ >= 0) close(fd_);
    folders_.clear();
    names_.clear();
    // Non-blocking, so Changed returns at once when no event is waiting.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    bool ok = true;
    for (const std::string& file : files) {
        std::error_code ec;
        fs::path p         = fs::absolute(fs::path(file), ec).lexically_normal();
        std::string folder = p.parent_path().string();
        std::string name   = p.filename().string();
        // Two files in one folder get the same watch descriptor, so folders_ keeps one entry for
        // that folder.
        int wd             = inotify_add_watch(fd_, folder.c_str(), kChangeEvents);
        if (wd < 0) {
            ok = false;
            continue;
        }
        folders_[wd] = folder;
        // The key is the lowercased folder plus name, the same string Changed builds from an
        // event.
        names_.insert(Lower(folder + "/" + name));
    }
    return ok;
}

// Reads until no events are left, so one call takes in a whole burst of saves and reports it once.
bool PanelWatch::Changed() {
    if (fd_ < 0) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // nothing more now (EAGAIN), or the watch is gone
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name length includes its padding, so this lands on the next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if ((e->mask & IN_Q_OVERFLOW) != 0) {
                changed = true;  // events lost: read the panel again to be sure
                continue;
            }
            auto folder = folders_.find(e->wd);
            // Events about the watched folder itself carry no name.
            if (folder == folders_.end() || e->len == 0) continue;
            if (names_.count(Lower(folder->second + "/" + e->name)) != 0) changed = true;
        }
    }
    return changed;
}

std::vector<std::string> PanelFilesOf(const PanelConfig& config) {
    namespace fs = std::filesystem;
    std::vector<std::string> files{config.file};
    for (const ConfigWindow& w : config.windows) {
        for (const std::string* picture : {&w.file, &w.file_1024}) {
            if (picture->empty()) continue;
            // A picture that exists is watched under the name found on disk; one that does not is
            // watched under its written name with backslashes turned into slashes, under the
            // panel's folder or ".".
            std::string found = FindFileNoCase(config.folder, *picture);
            if (!found.empty()) {
                files.push_back(found);
            } else {
                // Not there yet: watched for under the name as written.
                std::string relative = *picture;
                std::replace(relative.begin(), relative.end(), '\\', '/');
                files.push_back(
                    (fs::path(config.folder.empty() ? "." : config.folder) / relative).string());
            }
        }
    }
    return files;
}

}  // namespace drennomar::host::live
