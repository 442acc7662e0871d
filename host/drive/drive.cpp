// The drive: ramps, the rover's motion, captures and the built-in drive
// (see drive.h).
//
// The rover's motion: each frame is one 18 Hz tick, 1/18 s of simulated
// time. The ground speed (token 0x227, feet per second) carries the rover
// that far along its heading (token 0x53, degrees clockwise from north).
// Latitude (token 0x47) is metres north, 40007000 to a full circle;
// longitude (token 0x48) takes 2^48 to a full circle, and a metre east is
// the more of it the farther from the equator.
#include "host/drive/drive.h"

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace drennomar::host {

extern const char kDefaultDriveText[];  // embedded from examples/drive.panel

namespace {

constexpr SIM_TOKEN kHeadingToken     = 0x53;
constexpr SIM_TOKEN kGroundSpeedToken = 0x227;
constexpr SIM_TOKEN kLatitudeToken    = 0x47;
constexpr SIM_TOKEN kLongitudeToken   = 0x48;

constexpr double kFrameSeconds         = 1.0 / 18.0;
constexpr double kMetresPerFoot        = 0.3048;
constexpr double kLatitudeUnitsCircle  = 40007000.0;         // metres
constexpr double kLongitudeUnitsCircle = 281474976710656.0;  // 2^48
constexpr double kEquatorMetres        = 40074858.92233651;
constexpr double kPi                   = 3.14159265358979323846;

struct Ramp {
    double target;
    std::uint64_t frames_left;
};

}  // namespace

class DriveState {
  public:
    std::map<SIM_TOKEN, Ramp> ramps;
    bool rover_moving       = false;
    PanelPictures* pictures = nullptr;

    void BeforeFrame(PanelHost& panel) {
        for (auto it = ramps.begin(); it != ramps.end();) {
            double now = panel.Token(it->first);
            Ramp& r    = it->second;
            // The remaining distance shrinks by its share of the frames
            // left, so the last frame lands on the target exactly.
            double next = r.frames_left <= 1
                              ? r.target
                              : now + (r.target - now) / static_cast<double>(r.frames_left);
            panel.SetToken(it->first, next);
            if (--r.frames_left == 0) {
                it = ramps.erase(it);
            } else {
                ++it;
            }
        }
        if (rover_moving) MoveRover(panel);
    }

    void AfterFrame(PanelHost& panel) {
        if (pictures != nullptr) pictures->AfterFrame(panel);
    }

    static void MoveRover(PanelHost& panel) {
        double metres  = panel.Token(kGroundSpeedToken) * kMetresPerFoot * kFrameSeconds;
        double heading = panel.Token(kHeadingToken) * kPi / 180.0;
        double north   = metres * std::cos(heading);
        double east    = metres * std::sin(heading);
        double lat     = panel.Token(kLatitudeToken);
        double lat_rad = lat / kLatitudeUnitsCircle * 2.0 * kPi;
        double metres_per_degree_east = std::cos(lat_rad) * kEquatorMetres / 360.0;
        double lon_degrees            = east / metres_per_degree_east;
        panel.SetToken(kLatitudeToken, lat + north);
        panel.SetToken(kLongitudeToken,
                       panel.Token(kLongitudeToken) + lon_degrees / 360.0 * kLongitudeUnitsCircle);
    }
};

namespace {

void AddDriveVerbs(ScriptInterpreter& interpreter, const std::shared_ptr<DriveState>& state) {
    ScriptInterpreter* self = &interpreter;
    interpreter.AddVerb("ramp", [state](VerbCall& call) {
        call.AtMost(3);
        auto token   = static_cast<SIM_TOKEN>(call.Integer(0, "token", 0, UINT32_MAX));
        double value = call.Real(1, "value");
        if (!std::isfinite(value)) call.Fail("ramp takes a finite value");
        auto frames         = call.Integer(2, "frame count", 1, INT64_MAX);
        state->ramps[token] = {value, static_cast<std::uint64_t>(frames)};
    });

    interpreter.AddVerb("rover", [state](VerbCall& call) {
        call.AtMost(1);
        state->rover_moving = call.OnOff(0, "rover motion");
    });

    interpreter.AddVerb("capture", [state](VerbCall& call) {
        call.AtMost(1);
        std::string_view label = call.Word(0, "label");
        for (char c : label) {
            bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!safe) call.Fail("a capture label takes letters, digits, - and _ only");
        }
        if (state->pictures != nullptr) state->pictures->Snapshot(call.Panel(), label);
    });

    interpreter.AddVerb("drive", [self](VerbCall& call) {
        call.AtMost(1);
        std::string_view what = call.Word(0, "drive (default)");
        if (what != "default") {
            call.Fail(Format("drive takes default, not '%.*s'", QuotedWidth(what), what.data()));
        }
        std::istringstream in{std::string(DefaultDriveScript())};
        if (!self->RunStream(in, "embedded drive")) call.Fail("the built-in drive stopped");
    });
}

}  // namespace

std::shared_ptr<DriveState> InstallDrive(ScriptInterpreter& interpreter, PanelPictures* pictures) {
    auto drive      = std::make_shared<DriveState>();
    drive->pictures = pictures;
    AddDriveVerbs(interpreter, drive);
    interpreter.Panel().SetFrameHooks([drive](PanelHost& p) { drive->BeforeFrame(p); },
                                      [drive](PanelHost& p) { drive->AfterFrame(p); });
    return drive;
}

std::string_view DefaultDriveScript() { return kDefaultDriveText; }

std::uint64_t ScriptFrameCount(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb;
        std::string arg;
        words >> verb >> arg;
        long long n = 0;
        if (verb == "run" && ParseInteger(arg, &n) && n > 0) total += static_cast<std::uint64_t>(n);
        if (verb == "drive" && arg == "default") total += ScriptFrameCount(DefaultDriveScript());
    }
    return total;
}

}  // namespace drennomar::host
