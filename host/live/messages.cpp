// The live panel's message parser (see messages.h).
#include "host/live/messages.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/json_writer.h"
#include "host/core/text_numbers.h"

namespace drennomar::host::live {
namespace {

// Collects the message's words, with the verb at words[0], and the place for the error text; each
// check below returns false after writing a message that names the verb, so a reader function can
// chain checks with && and stop at the first failure.
struct Reader {
    std::vector<std::string_view> words;
    std::string* error;

    bool Fail(std::string what) {
        *error = std::move(what);
        return false;
    }
    // Bounds count arguments only, not the verb: Count(2, 2) on "token 5" (two words) fails as a
    // missing argument, and on "token 5 1 2" as too many.
    bool Count(std::size_t min, std::size_t max) {
        if (words.size() < min + 1) return Fail(std::string(words[0]) + ": missing argument");
        if (words.size() > max + 1) return Fail(std::string(words[0]) + ": too many arguments");
        return true;
    }
    // Both bounds are inclusive; a word that does not parse and a number out of range get the same
    // error, which echoes the word.
    bool Integer(std::size_t i, std::int64_t min, std::int64_t max, std::int64_t* out) {
        long long v = 0;
        if (!ParseInteger(words[i], &v) || v < min || v > max) {
            return Fail(std::string(words[0]) + ": bad number '" + std::string(words[i]) + "'");
        }
        *out = v;
        return true;
    }
    // NaN and the infinities are refused even where ParseReal reads them, so no non-finite value
    // reaches a token or a named variable.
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
    // Refuses a name longer than kMaxNameBytes before looking at its characters; the error text
    // says "named" even when move calls this for a placement name.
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
        // "plot none" yields an empty key list; "none" beside other keys fails the prefix check
        // like any unknown key.
        if (words.size() == 2 && words[1] == "none") return true;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string_view k = words[i];
            bool known =
                k.substr(0, 6) == "token:" || k.substr(0, 6) == "named:" || k.substr(0, 3) == "el:";
            // The length limit leaves 8 bytes beyond kMaxNameBytes for a prefix; the echoed key is
            // cut to 32 bytes so a long bad key cannot swell the error.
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
    // Window runs from 0 to 255 and x, y from 0 to kMaxPixel; the message is written only once all
    // three parse, so a failure leaves it untouched.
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

/// How each verb's arguments are read: one row per verb.
struct VerbRow {
    const char* verb;
    MessageKind kind;
    bool (*read)(Reader& r, Message* m);
};

bool ReadToken(Reader& r, Message* m) {
    std::int64_t n = 0;
    // Any 32-bit id, zero included, is taken here, while fail below starts at 1.
    if (!r.Count(2, 2) || !r.Integer(1, 0, UINT32_MAX, &n) || !r.Finite(2, &m->value)) return false;
    m->id = static_cast<std::uint32_t>(n);
    return true;
}
bool ReadNamed(Reader& r, Message* m) {
    return r.Count(2, 2) && r.Name(1, &m->name) && r.Finite(2, &m->value);
}
bool ReadFail(Reader& r, Message* m) {
    std::int64_t n = 0;
    if (!r.Count(2, 2) || !r.Integer(1, 1, UINT32_MAX, &n) || !r.OnOff(2, &m->on)) return false;
    m->id = static_cast<std::uint32_t>(n);
    return true;
}
bool ReadOnOff(Reader& r, Message* m) { return r.Count(1, 1) && r.OnOff(1, &m->on); }
bool ReadPoint(Reader& r, Message* m) { return r.Point(m); }
bool ReadNothing(Reader& r, Message*) { return r.Count(0, 0); }
// The frame count is 1 when the argument is absent; with one it must lie in 1 to kMaxStepFrames,
// so "step 0" fails.
bool ReadStep(Reader& r, Message* m) {
    m->count = 1;
    if (!r.Count(0, 1)) return false;
    return r.words.size() == 1 || r.Integer(1, 1, kMaxStepFrames, &m->count);
}
bool ReadWarp(Reader& r, Message* m) {
    return r.Count(1, 1) && r.Integer(1, 1, kMaxWarp, &m->count);
}

bool ReadPlot(Reader& r, Message* m) { return r.Count(1, kMaxPlotKeys) && r.PlotKeys(&m->keys); }
bool ReadMove(Reader& r, Message* m) {
    std::int64_t w = 0, x = 0, y = 0, gw = 0, gh = 0;
    // Takes 4 to 6 arguments, but 5 means a width without a height, refused next; with 4 the width
    // and height stay 0, which MessageText reads as no size.
    if (!r.Count(4, 6)) return false;
    if (r.words.size() == 6) return r.Fail("move: a size takes a width and a height");
    // Unlike click and hover, x and y may be negative, from -kMaxPixel to kMaxPixel, while a given
    // width or height must be at least 1.
    if (!r.Integer(1, 0, 255, &w) || !r.Name(2, &m->name) ||
        !r.Integer(3, -kMaxPixel, kMaxPixel, &x) || !r.Integer(4, -kMaxPixel, kMaxPixel, &y))
        return false;
    if (r.words.size() == 7 &&
        (!r.Integer(5, 1, kMaxPixel, &gw) || !r.Integer(6, 1, kMaxPixel, &gh)))
        return false;
    m->window = static_cast<int>(w);
    m->x      = static_cast<int>(x);
    m->y      = static_cast<int>(y);
    m->width  = static_cast<int>(gw);
    m->height = static_cast<int>(gh);
    return true;
}
bool ReadSave(Reader& r, Message* m) {
    if (!r.Count(1, 1)) return false;
    if (r.words[1] != "preview" && r.words[1] != "write")
        return r.Fail("save takes preview or write");
    m->write = r.words[1] == "write";
    return true;
}

// Looked up by a linear search on the exact verb; a verb appears once, so the order of rows
// changes no result.
constexpr VerbRow kVerbs[] = {
    {"token", MessageKind::kToken, &ReadToken}, {"named", MessageKind::kNamed, &ReadNamed},
    {"fail", MessageKind::kFail, &ReadFail},    {"rover", MessageKind::kRover, &ReadOnOff},
    {"trace", MessageKind::kTrace, &ReadOnOff}, {"click", MessageKind::kClick, &ReadPoint},
    {"hover", MessageKind::kHover, &ReadPoint}, {"pause", MessageKind::kPause, &ReadNothing},
    {"play", MessageKind::kPlay, &ReadNothing}, {"ping", MessageKind::kPing, &ReadNothing},
    {"step", MessageKind::kStep, &ReadStep},    {"warp", MessageKind::kWarp, &ReadWarp},
    {"plot", MessageKind::kPlot, &ReadPlot},    {"move", MessageKind::kMove, &ReadMove},
    {"save", MessageKind::kSave, &ReadSave},
};

}  // namespace

// Writes out only on success; on failure error holds one line saying why and out is as it was.
bool ParseMessage(std::string_view text, Message* out, std::string* error) {
    if (text.empty()) {
        *error = "empty message";
        return false;
    }
    // The size is checked before splitting, so an oversized message costs no word vector.
    if (text.size() > kMaxMessageBytes) {
        *error = "message too long";
        return false;
    }
    Reader r{{}, error};
    std::size_t start = 0;
    bool in_word      = false;
    // Splits on single spaces only, collapsing runs: "  step  5 " gives the words step and 5.
    // Tabs, line breaks, other control bytes and any byte above 0x7E fail the whole message.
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
    // A message of nothing but spaces passes the first check and is caught here.
    if (r.words.empty()) {
        *error = "empty message";
        return false;
    }

    std::string_view verb = r.words[0];
    for (const VerbRow& row : kVerbs) {
        if (verb != row.verb) continue;
        Message m;
        m.kind = row.kind;
        // A reader that fails has already set error, so it is returned as it stands.
        if (!row.read(r, &m)) return false;
        *out = std::move(m);
        return true;
    }
    *error = "unknown message '" + std::string(verb.substr(0, 32)) + "'";
    return false;
}

// Builds the line a message would be parsed from, so each verb's arguments come back in the order
// the readers above take them; the token id is written in hex and values through Real17.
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
            // An empty key list is written as "plot none", the one spelling the parser takes for
            // it.
            return m.keys.empty() ? "plot none" : line;
        }
    }
    // Reached only for a kind outside the switch's cases.
    return "ping";
}

std::string ErrorReply(std::string_view what, std::string_view request) {
    // The request as received, cut to its first kMaxEchoBytes bytes at a
    // character's start; text frames arrive as UTF-8, a POST's body may not.
    std::string echo;
    // Copies whole UTF-8 sequences while they fit in kMaxEchoBytes and stops before the first that
    // would not, so the echo never ends in a cut character.
    for (std::size_t i = 0; i < request.size();) {
        std::size_t n = Utf8SequenceLength(request, i);
        if (n == 0) {
            // The replacement takes 3 bytes, so it too must fit within the limit.
            if (echo.size() + 3 > kMaxEchoBytes) break;
            echo += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
            ++i;
            continue;
        }
        if (echo.size() + n > kMaxEchoBytes) break;
        echo.append(request, i, n);
        i += n;
    }
    // Only the first line of the error text is kept; without a newline, find gives npos and the
    // whole text stays.
    std::string line(what.substr(0, what.find('\n')));
    JsonWriter j;
    // The reply is one JSON object with type "error", the text and the echoed request.
    j.BeginObject().Key("type").String("error").Key("text").String(line);
    j.Key("request").String(echo).EndObject();
    return j.Text();
}

}  // namespace drennomar::host::live
