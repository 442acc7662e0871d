// The live panel: the panel run in real time for the pages that watch it.
//
// It owns the panel's clock (18 frames a simulated second, paused or
// running, time warp x1 to x1024), applies what the pages ask (each action
// as a line of the script language, run by the panel's own interpreter, so
// that the same line goes into the recorded session), paints every window
// and says what changed: patches of the painted frames, the values the
// inspector shows, the panel-service calls while tracing.
//
// It is not thread-safe: one thread (the server's panel thread) calls it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/panel_host.h"
#include "host/drawing/bitmap_source.h"
#include "host/drawing/panel_pixels.h"
#include "host/live/messages.h"
#include "host/live/tiles.h"
#include "host/script/script.h"

namespace drennomar::host {
class JsonWriter;
}  // namespace drennomar::host

namespace drennomar::host::live {

/// A message for the pages: to every page (client -1) or to one.
struct Outgoing {
    int client  = -1;
    bool binary = false;
    std::string data;
};

/// `text` where it is valid UTF-8; otherwise every byte that is not part of
/// a valid UTF-8 sequence read as Latin-1 (what panel files and old
/// modules write). A WebSocket text message must be UTF-8, or the browser
/// drops the connection.
std::string ValidUtf8(std::string text);

/// Frames a simulated second.
inline constexpr int kFramesPerSecond = 18;

class LivePanel {
  public:
    using Clock = std::chrono::steady_clock;

    /// `panel` has its module taken on; `bitmaps` are the module's. Nothing
    /// is placed yet: Start places the panel and runs the scripts.
    LivePanel(PanelHost& panel, std::shared_ptr<BitmapSource> bitmaps);
    /// The same, drawing the windows on `pixels` (canvas i for window i).
    LivePanel(PanelHost& panel, std::shared_ptr<PanelPixels> pixels);
    ~LivePanel();
    LivePanel(const LivePanel&)            = delete;
    LivePanel& operator=(const LivePanel&) = delete;

    /// Places `panel_config` ("default" or a panel.cfg) and runs `scripts`
    /// (files), or without scripts the rover's start at the Lunar Module.
    /// Lines the scripts print go to `err`. False, with why in `error`, when
    /// the panel or a script was bad.
    bool Start(const std::string& panel_config, const std::vector<std::string>& scripts,
               std::string* error);

    /// Applies one message of page `client`; what it answers goes to `out`.
    void Handle(int client, const Message& message, std::vector<Outgoing>* out);

    /// Runs the frames due by `now`, paints the windows and adds the
    /// patches and, every so often, the values to `out`.
    void Tick(Clock::time_point now, std::vector<Outgoing>* out);

    /// zlib's level for the frames' patches (TileDiff::SetCompression).
    void SetPatchCompression(int level);

    /// What a page that has just come needs: the panel's description, the
    /// whole of every window, the values.
    void Welcome(int client, std::vector<Outgoing>* out);

    /// The recorded session as a script: the panel and the scripts it
    /// started from, every action since, and read-out lines, each followed
    /// by a comment with what the live panel reads now.
    std::string SessionScript();

    /// The panel's frames since it was placed.
    std::uint64_t Frames() const { return frames_; }
    bool Paused() const { return paused_; }
    int Warp() const { return warp_; }

  private:
    struct Window;

    bool RunRecorded(const std::string& line, std::vector<std::string>* printed,
                     std::string* error);
    void FlushFrames();
    /// A comment line in the recorded session (time warp, pause, play):
    /// they change no read-out, only how many frames lie between actions.
    void Note(const std::string& comment);
    void RunFrames(std::uint64_t n);
    void Paint(std::vector<Outgoing>* out);
    std::string StateJson();
    std::string HelloJson();
    void PlacementsJson(JsonWriter& j, int window);
    GaugeInstance* PlacementAt(int window, int x, int y, PIXPOINT* gauge_point);
    std::string PlacementName(const GaugeInstance& instance) const;
    static std::string Status(const std::string& what);

    PanelHost& panel_;
    std::shared_ptr<PanelPixels> pixels_;
    std::unique_ptr<ScriptInterpreter> interpreter_;
    std::vector<std::string>* capture_ = nullptr;  // where printed lines go, while set
    std::string capture_error_;
    std::vector<std::unique_ptr<Window>> windows_;
    int patch_compression_ = 0;

    std::vector<std::string> start_lines_;  // the panel and scripts the session began with
    std::vector<std::string> record_;       // every action since
    std::uint64_t pending_frames_ = 0;      // frames run, not yet written as `run N`

    std::uint64_t frames_ = 0;
    bool paused_          = false;
    int warp_             = 1;
    double frame_debt_    = 0.0;  // frames due and not yet run
    Clock::time_point last_tick_{};
    Clock::time_point last_state_{};
    bool state_dirty_ = true;  // values to send
    bool paint_dirty_ = true;  // frames ran or an action was applied since the last paint
    std::vector<std::string> trace_lines_;
    bool tracing_ = false;
};

}  // namespace drennomar::host::live
