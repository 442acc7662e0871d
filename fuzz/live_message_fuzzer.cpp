// The live panel's message parser under any bytes, as a page (or anything
// else that reached the WebSocket) could send them. A message either is
// refused with a reason, answered by an error reply that is valid UTF-8
// and echoes at most 256 bytes of it, or reads whole into a message whose
// every field is within its bounds, and whose canonical line reads back to
// the same message; nothing may crash.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/core/text_numbers.h"
#include "host/live/messages.h"

namespace {

using drennomar::host::live::Message;
using drennomar::host::live::MessageKind;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "message promise broken: %s (%.*s)\n", what,
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool Same(const Message& a, const Message& b) {
    return a.kind == b.kind && a.id == b.id && a.name == b.name && (a.value == b.value) &&
           a.on == b.on && a.window == b.window && a.x == b.x && a.y == b.y && a.count == b.count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Message m;
    std::string error;
    if (!drennomar::host::live::ParseMessage(text, &m, &error)) {
        if (error.empty()) Broken("refused without a reason", text);
        std::string reply = drennomar::host::live::ErrorReply(error, text);
        if (!drennomar::host::IsUtf8(reply)) Broken("an error reply that is not UTF-8", reply);
        if (reply.rfind("{\"type\":\"error\",\"text\":\"", 0) != 0 || reply.back() != '}')
            Broken("an error reply that is not one object", reply);
        // Every byte echoed may take six as a JSON escape at most.
        if (reply.size() > 64 + error.size() * 6 + drennomar::host::live::kMaxEchoBytes * 6)
            Broken("an error reply too long", reply);
        return 0;
    }
    using drennomar::host::live::kMaxPixel;
    if (text.size() > drennomar::host::live::kMaxMessageBytes) Broken("too long, taken", text);
    if (!std::isfinite(m.value)) Broken("a value that is not finite", text);
    if (m.name.size() > drennomar::host::live::kMaxNameBytes) Broken("a name too long", text);
    if (m.window < 0 || m.window > 255 || m.x < 0 || m.x > kMaxPixel || m.y < 0 || m.y > kMaxPixel)
        Broken("a point out of bounds", text);
    if (m.kind == MessageKind::kFail && m.id == 0) Broken("failure key 0", text);
    if (m.kind == MessageKind::kStep &&
        (m.count < 1 || m.count > drennomar::host::live::kMaxStepFrames))
        Broken("a step out of bounds", text);
    if (m.kind == MessageKind::kWarp && (m.count < 1 || m.count > drennomar::host::live::kMaxWarp))
        Broken("a warp out of bounds", text);
    Message again;
    std::string line = drennomar::host::live::MessageText(m);
    if (!drennomar::host::live::ParseMessage(line, &again, &error))
        Broken("its own line refused", line + ": " + error);
    if (!Same(m, again)) Broken("its own line reads differently", line);
    return 0;
}
