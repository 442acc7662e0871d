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
#include <string_view>
#include <vector>

#include "host/core/json_writer.h"
#include "host/core/panel_host.h"
#include "host/drawing/bitmap_source.h"
#include "host/drawing/panel_pixels.h"
#include "host/live/messages.h"
#include "host/live/tiles.h"
#include "host/panel_files/panel_config.h"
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
    int window  = -1;     // a frame's window
    bool whole  = false;  // a frame with the whole window, not patches since the last
    bool values = false;  // the values: a newer message stands for an unsent one
};

/// `text` where it is valid UTF-8; otherwise every byte that is not part of
/// a valid UTF-8 sequence read as Latin-1 (what panel files and old
/// modules write). A WebSocket text message must be UTF-8, or the browser
/// drops the connection.
std::string ValidUtf8(std::string text);

struct PanelReloading;
struct PlotSamples;
struct SampleSource;

/// The simulation variables the pages show and the drive sets.
std::vector<SIM_TOKEN> ShownTokens();

/// Frames a simulated second.
inline constexpr int kFramesPerSecond = 18;
/// Named variables the pages may create (besides the gauges' own and the
/// scripts'): each is listed in every values message for good.
inline constexpr std::size_t kMaxPageNamedVariables = 64;
/// The recorded session's actions, in bytes: beyond, the recording stops
/// (the session says so) and the panel goes on.
inline constexpr std::size_t kMaxRecordBytes = 4u << 20;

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
    /// A message the panel refuses (an unknown variable, one beyond the
    /// names pages may create, a line the interpreter turns down) is
    /// answered with ErrorReply naming `request`, the message as the page
    /// sent it (by default its canonical line).
    void Handle(int client, const Message& message, std::vector<Outgoing>* out,
                std::string_view request = {});

    /// The whole of `window` for page `client` (one that fell behind and
    /// had its patches dropped).
    void WholeWindow(int client, int window, std::vector<Outgoing>* out);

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

    /// A renderer and a picture diff for every window of the panel.
    void BuildWindows();
    /// Starts watching the panel file and its pictures (a panel from a file).
    void WatchPanelFiles();
    /// Reads the panel again once its files have changed and settled; the
    /// pages get the new panel, or its problems with the old one kept.
    void CheckPanelFiles(Clock::time_point now, std::vector<Outgoing>* out);
    void ReloadPanel(std::vector<Outgoing>* out);

    // Edit mode (panel_edit.cpp).
    struct EditableGauge {
        int window;
        ConfigGauge line;  // as the file on screen has it
        GaugeInstance* instance;
    };
    /// Where `instance` is drawn on its window; empty where nothing is drawn.
    PixelRect PlacementBox(const GaugeInstance& instance) const;
    /// Our gauges' lines of the panel file, each with its placement.
    std::vector<EditableGauge> EditableGauges();
    /// "editable" and "edit" (each gauge line's key, place and box) in the hello.
    void WriteEditables(JsonWriter& j);
    void MoveGauge(int client, const Message& message, std::vector<Outgoing>* out);
    void SaveEdits(int client, bool write, std::vector<Outgoing>* out);

    /// The values page `client` plots (plot_samples.cpp).
    void SetPlotted(int client, const std::vector<std::string>& keys);
    bool Sampling() const;
    /// Where each plotted value is read on the panel as it is now.
    std::vector<SampleSource> SampleSources();
    /// One row of samples after frame `frame`.
    void Sample(std::uint64_t frame, const std::vector<SampleSource>& sources);
    /// The rows sampled since the last call, as one message to every page.
    void SendSamples(std::vector<Outgoing>* out);

    bool RunRecorded(const std::string& line, std::vector<std::string>* printed,
                     std::string* error);
    void FlushFrames();
    /// Adds a line to the recorded session, unless it is full.
    void Record(std::string line);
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
    std::size_t record_bytes_ = 0;
    bool record_full_         = false;  // kMaxRecordBytes reached: no more lines
    bool record_notice_       = false;  // the pages are yet to be told
    std::size_t page_names_   = 0;      // named variables the pages have made
    std::string last_state_json_;       // the values last sent
    std::uint64_t pending_frames_ = 0;  // frames run, not yet written as `run N`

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

    std::string panel_file_;                     // as given to Start; "" for the built-in panel
    std::vector<std::string> problems_;          // what reading the panel file reported
    bool collect_problems_ = false;              // while the panel file is read
    std::unique_ptr<PanelReloading> reloading_;  // null: nothing watched
    std::unique_ptr<PlotSamples> samples_;       // what the pages plot, sampled every frame
};

}  // namespace drennomar::host::live
