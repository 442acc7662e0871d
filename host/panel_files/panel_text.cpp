/*
 * Implements the shared panel-file text helpers: trimming and lower-casing, comma lists, prefixed
 * numbered names, quoting for messages, converting the Windows Western code page to UTF-8, and
 * reading number fields. The number readers check their text and send any failure to the current
 * line of a LineReporter, writing `*value` only on success.
 */
#include "host/panel_files/panel_text.h"

#include <cctype>
#include <cmath>

#include "host/core/text_numbers.h"

namespace drennomar::host::panel_text {

// The result is a view into the caller's storage, so `s` must outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string_view> SplitCommas(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Every comma starts a new part, so "a,,b" gives three parts with an empty middle one, "a,"
    // gives "a" and "", and "" gives one empty part.
    while (true) {
        size_t comma = s.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(Trim(s.substr(start)));
            return parts;
        }
        parts.push_back(Trim(s.substr(start, comma - start)));
        start = comma + 1;
    }
}

int NumberedName(std::string_view word, std::string_view prefix) {
    // Requires one to six digits after the prefix, so the largest result, 999999, fits in an int.
    if (word.size() <= prefix.size() || word.size() > prefix.size() + 6) return -1;
    // Only the word is lowered, so `prefix` must already be lower case; for example, ("Gauge12",
    // "gauge") gives 12.
    if (Lower(word.substr(0, prefix.size())) != prefix) return -1;
    int n = 0;
    for (char c : word.substr(prefix.size())) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string Quoted(std::string_view s) {
    std::string out = "'";
    out.append(s);
    out += '\'';
    return out;
}

std::string Utf8FromCp1252(std::string_view s) {
    // Text that is valid UTF-8 is returned unchanged, even if it was meant as code-page bytes.
    if (IsUtf8(s)) return std::string(s);
    // 0x80 to 0x9F; 0 where the code page leaves the byte undefined.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (char ch : s) {
        auto c        = static_cast<unsigned char>(ch);
        char32_t code = c;
        // Bytes 0xA0 to 0xFF keep their own value as the code point, and undefined bytes become
        // U+FFFD.
        if (c >= 0x80 && c < 0xA0) code = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : 0xFFFD;
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

bool ReadInt(const LineReporter& at, std::string_view what, std::string_view text, long long min,
             long long max, long long* value) {
    long long v = 0;
    // Empty text is reported as missing rather than as not a whole number.
    if (text.empty()) {
        at.Error(std::string(what) + " is missing");
        return false;
    }
    if (!ParseInteger(text, &v)) {
        at.Error(Format("%.*s %s is not a whole number", static_cast<int>(what.size()), what.data(),
                        Quoted(text).c_str()));
        return false;
    }
    if (v < min || v > max) {
        at.Error(Format("%.*s %.*s is out of range (%lld to %lld)", static_cast<int>(what.size()),
                        what.data(), static_cast<int>(text.size()), text.data(), min, max));
        return false;
    }
    *value = v;
    return true;
}

bool ReadFraction(const LineReporter& at, std::string_view what, std::string_view text,
                  double* value) {
    double v = 0.0;
    // NaN is rejected here because every comparison with it is false, so the range check would let
    // it through.
    if (!ParseReal(text, &v) || std::isnan(v)) {
        at.Error(Format("%.*s %s is not a number", static_cast<int>(what.size()), what.data(),
                        Quoted(text).c_str()));
        return false;
    }
    if (v < 0.0 || v > 1.0) {
        at.Error(Format("%.*s %.*s is out of range (0 to 1)", static_cast<int>(what.size()),
                        what.data(), static_cast<int>(text.size()), text.data()));
        return false;
    }
    *value = v;
    return true;
}

}  // namespace drennomar::host::panel_text
