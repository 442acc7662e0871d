// Reading and writing numbers and texts the same way on every system: the
// script language, the panel files, trace lines and read-outs all use these.
#include "host/core/text_numbers.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace drennomar::host {

//-----------------------------------------------------------------------------

bool ParseInteger(std::string_view text, long long* value) {
    size_t i      = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return false;
    // Accumulate as a magnitude in unsigned 64 bits and check the bound at
    // every digit, so that no digit string overflows.
    unsigned long long magnitude   = 0;
    const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (magnitude > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) {
            return false;
        }
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (negative) {
        *value =
            magnitude == 9223372036854775808ull ? INT64_MIN : -static_cast<long long>(magnitude);
    } else {
        *value = static_cast<long long>(magnitude);
    }
    return true;
}

bool ParseReal(std::string_view text, double* value) {
    if (text.empty()) return false;
    // strtod skips leading blanks; words have none, but say so plainly.
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (std::isspace(first)) return false;
    std::string copy(text);
    char* end = nullptr;
    errno     = 0;
    double v  = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    // Beyond a double, or lost to underflow, is an error; a denormal, which
    // the C library also flags, is a value like any other.
    if (errno == ERANGE && (v == 0.0 || std::isinf(v))) return false;
    *value = v;
    return true;
}

std::string Format(const char* fmt, ...) {
    char small[256];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) return "";
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string Real17(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    return std::string(buf, result.ptr);
}

std::size_t Utf8SequenceLength(std::string_view t, std::size_t i) {
    auto b          = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    unsigned char c = b(i);
    std::size_t n   = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 0;
    if (n == 0 || i + n > t.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if (n == 2 && c < 0xC2) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || c > 0xF4 || (c == 0xF4 && b(i + 1) >= 0x90)))
        return 0;
    return n;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
        if ((n = Utf8SequenceLength(text, i)) == 0) return false;
    }
    return true;
}

std::string Folded(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (!IsBlank(c)) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace drennomar::host
