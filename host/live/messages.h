// What the live panel's page may ask of the panel, one message at a time.
//
// A message is one line of printable ASCII, words separated by single or
// repeated blanks, at most kMaxMessageBytes long:
//
//   token ID VALUE       set a simulation variable (ID 0..0xFFFFFFFF, VALUE finite)
//   named NAME VALUE     set a named panel variable (NAME: letters, digits, _ . : -)
//   fail KEY on|off      activate or clear a simulated failure (KEY 1..0xFFFFFFFF)
//   rover on|off         move the rover along its heading by its ground speed
//   click W X Y          left click at pixel X,Y of window W
//   hover W X Y          ask for the tooltip at pixel X,Y of window W
//   pause | play         stop or run the panel's clock
//   step [N]             run N frames (default 1, at most 18432) while paused
//   warp N               run N times as fast as real time (1..1024)
//   trace on|off         send the panel-service calls the module makes
//   ping                 keeps an idle page's connection open
//   plot KEY... | none   sample these values every frame for the page's plots
//                        (KEY: token:ID, named:NAME, el:PLACEMENT:INDEX; at most 16)
//   move W KEY X Y [WIDTH HEIGHT]
//                        put gauge line KEY (gauge03) of window W at X,Y (design
//                        units, -65535..65535), and resize it (1..65535)
//   save preview|write   the panel file's lines the moves change, or write them
//
// The parser only reads: nothing reaches the panel unless the whole
// message is well formed. A message that is not is answered, to its page
// alone, with ErrorReply; the page stays connected.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drennomar::host::live {

inline constexpr std::size_t kMaxMessageBytes = 256;
inline constexpr std::size_t kMaxNameBytes    = 64;
inline constexpr std::int64_t kMaxStepFrames  = 18432;  // 1024 simulated seconds
inline constexpr std::int64_t kMaxWarp        = 1024;
inline constexpr std::int64_t kMaxPixel       = 65535;
inline constexpr std::size_t kMaxPlotKeys     = 16;
inline constexpr std::size_t kMaxEchoBytes    = 256;  // of a refused message, in its error reply

enum class MessageKind {
    kToken,
    kNamed,
    kFail,
    kRover,
    kClick,
    kHover,
    kPause,
    kPlay,
    kStep,
    kWarp,
    kTrace,
    kPing,
    kPlot,
    kMove,
    kSave,
};

struct Message {
    MessageKind kind = MessageKind::kPing;
    std::uint32_t id = 0;      // token, failure key
    std::string name;          // named variable
    double value       = 0.0;  // token or named value
    bool on            = false;
    int window         = 0;
    int x              = 0;
    int y              = 0;
    std::int64_t count = 0;         // step frames, warp factor
    std::vector<std::string> keys;  // values to plot
    int width  = 0;                 // a move's new size; 0: unchanged
    int height = 0;
    bool write = false;  // save write, not save preview
};

/// Reads one message. On a malformed one returns false with what is wrong
/// in `error` and leaves `out` in an unspecified state.
bool ParseMessage(std::string_view text, Message* out, std::string* error);

/// What a page is told when its message is refused:
/// {"type":"error","text":WHAT,"request":REQUEST}, WHAT cut to its first
/// line, REQUEST to at most kMaxEchoBytes bytes of valid UTF-8.
std::string ErrorReply(std::string_view what, std::string_view request);

/// The message as one line that ParseMessage reads back to the same message.
std::string MessageText(const Message& message);

}  // namespace drennomar::host::live
