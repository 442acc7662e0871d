// The live panel's message parser (see messages.h).
#include "host/live/messages.h"

#include <cmath>
#include <vector>

#include "host/core/text_numbers.h"

namespace drennomar::host::live {
namespace {

struct Reader {
    std::vector<std::string_view> words;
    std::string* error;

    bool Fail(std::string what) {
        *error = std::move(what);
        return false;
    }
    bool Count(std::size_t min, std::size_t max) {
        if (words.size() < min + 1) return Fail(std::string(words[0]) + ": missing argument");
        if (words.size() > max + 1) return Fail(std::string(words[0]) + ": too many arguments");
        return true;
    }
    bool Integer(std::size_t i, std::int64_t min, std::int64_t max, std::int64_t* out) {
        long long v = 0;
        if (!ParseInteger(words[i], &v) || v < min || v > max) {
            return Fail(std::string(words[0]) + ": bad number '" + std::string(words[i]) + "'");
        }
        *out = v;
        return true;
    }
    bool Finite(std::size_t i, double* out) {
        if (!ParseReal(words[i], out) || !std::isfinite(*out)) {
            return Fail(std::string(words[0]) + ": bad value '" + std::string(words[i]) + "'");
        }
        return true;
    }
    bool OnOff(std::size_t i, bool* out) {
        if (words[i] == "on") {
            *out = true;
        } else if (words[i] == "off") {
            *out = false;
        } else {
            return Fail(std::string(words[0]) + " takes on or off");
        }
        return true;
    }
    bool Name(std::size_t i, std::string* out) {
        std::string_view n = words[i];
        if (n.size() > kMaxNameBytes) return Fail("named: name too long");
        for (char c : n) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == ':' || c == '-';
            if (!ok) return Fail("named: a name takes letters, digits, _ . : and - only");
        }
        *out = std::string(n);
        return true;
    }
    /// token:ID, named:NAME or el:PLACEMENT:INDEX, or the one word none.
    bool PlotKeys(std::vector<std::string>* out) {
        if (words.size() == 2 && words[1] == "none") return true;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string_view k = words[i];
            bool known =
                k.substr(0, 6) == "token:" || k.substr(0, 6) == "named:" || k.substr(0, 3) == "el:";
            if (!known || k.size() > kMaxNameBytes + 8) {
                return Fail("plot: '" + std::string(k.substr(0, 32)) +
                            "' is not token:ID, named:NAME or el:PLACEMENT:INDEX");
            }
            for (char c : k) {
                bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-' ||
                          c == '#';
                if (!ok) return Fail("plot: a key takes letters, digits, _ . : - and # only");
            }
            out->emplace_back(k);
        }
        return true;
    }
    bool Point(Message* m) {
        std::int64_t w = 0, x = 0, y = 0;
        if (!Count(3, 3) || !Integer(1, 0, 255, &w) || !Integer(2, 0, kMaxPixel, &x) ||
            !Integer(3, 0, kMaxPixel, &y)) {
            return false;
        }
        m->window = static_cast<int>(w);
        m->x      = static_cast<int>(x);
        m->y      = static_cast<int>(y);
        return true;
    }
};

}  // namespace

bool ParseMessage(std::string_view text, Message* out, std::string* error) {
    if (text.empty()) {
        *error = "empty message";
        return false;
    }
    if (text.size() > kMaxMessageBytes) {
        *error = "message too long";
        return false;
    }
    Reader r{{}, error};
    std::size_t start = 0;
    bool in_word      = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            if (in_word) r.words.push_back(text.substr(start, i - start));
            in_word = false;
        } else if (c < 0x21 || c > 0x7E) {
            *error = "a message is one line of printable ASCII";
            return false;
        } else if (!in_word) {
            in_word = true;
            start   = i;
        }
    }
    if (in_word) r.words.push_back(text.substr(start));
    if (r.words.empty()) {
        *error = "empty message";
        return false;
    }

    Message m;
    std::string_view verb = r.words[0];
    std::int64_t n        = 0;
    if (verb == "token") {
        m.kind = MessageKind::kToken;
        if (!r.Count(2, 2) || !r.Integer(1, 0, UINT32_MAX, &n) || !r.Finite(2, &m.value))
            return false;
        m.id = static_cast<std::uint32_t>(n);
    } else if (verb == "named") {
        m.kind = MessageKind::kNamed;
        if (!r.Count(2, 2) || !r.Name(1, &m.name) || !r.Finite(2, &m.value)) return false;
    } else if (verb == "fail") {
        m.kind = MessageKind::kFail;
        if (!r.Count(2, 2) || !r.Integer(1, 1, UINT32_MAX, &n) || !r.OnOff(2, &m.on)) return false;
        m.id = static_cast<std::uint32_t>(n);
    } else if (verb == "rover" || verb == "trace") {
        m.kind = verb == "rover" ? MessageKind::kRover : MessageKind::kTrace;
        if (!r.Count(1, 1) || !r.OnOff(1, &m.on)) return false;
    } else if (verb == "click" || verb == "hover") {
        m.kind = verb == "click" ? MessageKind::kClick : MessageKind::kHover;
        if (!r.Point(&m)) return false;
    } else if (verb == "pause" || verb == "play" || verb == "ping") {
        m.kind = verb == "pause"  ? MessageKind::kPause
                 : verb == "play" ? MessageKind::kPlay
                                  : MessageKind::kPing;
        if (!r.Count(0, 0)) return false;
    } else if (verb == "step") {
        m.kind  = MessageKind::kStep;
        m.count = 1;
        if (!r.Count(0, 1)) return false;
        if (r.words.size() == 2 && !r.Integer(1, 1, kMaxStepFrames, &m.count)) return false;
    } else if (verb == "warp") {
        m.kind = MessageKind::kWarp;
        if (!r.Count(1, 1) || !r.Integer(1, 1, kMaxWarp, &m.count)) return false;
    } else if (verb == "plot") {
        m.kind = MessageKind::kPlot;
        if (!r.Count(1, kMaxPlotKeys) || !r.PlotKeys(&m.keys)) return false;
    } else if (verb == "move") {
        m.kind         = MessageKind::kMove;
        std::int64_t w = 0, x = 0, y = 0, gw = 0, gh = 0;
        if (!r.Count(4, 6) || r.words.size() == 6 || !r.Integer(1, 0, 255, &w) ||
            !r.Name(2, &m.name) || !r.Integer(3, -kMaxPixel, kMaxPixel, &x) ||
            !r.Integer(4, -kMaxPixel, kMaxPixel, &y)) {
            if (r.words.size() == 6) *error = "move: a size takes a width and a height";
            return false;
        }
        if (r.words.size() == 7 &&
            (!r.Integer(5, 1, kMaxPixel, &gw) || !r.Integer(6, 1, kMaxPixel, &gh)))
            return false;
        m.window = static_cast<int>(w);
        m.x      = static_cast<int>(x);
        m.y      = static_cast<int>(y);
        m.width  = static_cast<int>(gw);
        m.height = static_cast<int>(gh);
    } else if (verb == "save") {
        m.kind = MessageKind::kSave;
        if (!r.Count(1, 1)) return false;
        if (r.words[1] != "preview" && r.words[1] != "write")
            return r.Fail("save takes preview or write");
        m.write = r.words[1] == "write";
    } else {
        *error = "unknown message '" + std::string(verb.substr(0, 32)) + "'";
        return false;
    }
    *out = std::move(m);
    return true;
}

std::string MessageText(const Message& m) {
    auto on    = [&] { return m.on ? std::string(" on") : std::string(" off"); };
    auto point = [&] { return Format(" %d %d %d", m.window, m.x, m.y); };
    switch (m.kind) {
        case MessageKind::kToken:
            return Format("token 0x%X ", m.id) + Real17(m.value);
        case MessageKind::kNamed:
            return "named " + m.name + " " + Real17(m.value);
        case MessageKind::kFail:
            return Format("fail %u", m.id) + on();
        case MessageKind::kRover:
            return "rover" + on();
        case MessageKind::kTrace:
            return "trace" + on();
        case MessageKind::kClick:
            return "click" + point();
        case MessageKind::kHover:
            return "hover" + point();
        case MessageKind::kPause:
            return "pause";
        case MessageKind::kPlay:
            return "play";
        case MessageKind::kPing:
            return "ping";
        case MessageKind::kStep:
            return Format("step %lld", static_cast<long long>(m.count));
        case MessageKind::kWarp:
            return Format("warp %lld", static_cast<long long>(m.count));
        case MessageKind::kMove:
            return Format("move %d ", m.window) + m.name + Format(" %d %d", m.x, m.y) +
                   (m.width > 0 ? Format(" %d %d", m.width, m.height) : std::string());
        case MessageKind::kSave:
            return m.write ? "save write" : "save preview";
        case MessageKind::kPlot: {
            std::string line = "plot";
            for (const std::string& k : m.keys) line += " " + k;
            return m.keys.empty() ? "plot none" : line;
        }
    }
    return "ping";
}

}  // namespace drennomar::host::live
