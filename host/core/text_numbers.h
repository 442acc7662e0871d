// Reading and writing numbers and texts the same way on every system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace drennomar::host {

/// Whether `c` is a blank between the words of a script line or a panel
/// file's line: space, tab, carriage return, form feed, vertical tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

/// `s` without blanks, in lower case: how names written by hand (gauge
/// names, window titles) are matched.
std::string Folded(std::string_view s);

/// Reads a whole integer in decimal or 0x hex, with an optional sign.
/// Returns false for anything else or a value outside long long.
bool ParseInteger(std::string_view text, long long* value);
/// Reads a whole real in C syntax. Returns false for anything else or a
/// value too large (or too small) for a double.
bool ParseReal(std::string_view text, double* value);

/// The length of the valid UTF-8 sequence that starts at byte `i` of
/// `text` (1 for plain ASCII), or 0 where none does: a stray or cut-short
/// byte, an overlong form, a surrogate, a value past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

/// Whether the whole of `text` is valid UTF-8.
bool IsUtf8(std::string_view text);

/// A real as C's %.17g writes it, the same on every system: NaN is "nan"
/// whatever its sign bit, infinities "inf" and "-inf", exponents at least
/// two digits ("1e+20").
std::string Real17(double value);

/// Formats with printf rules into a std::string.
std::string Format(const char* fmt, ...)
#if defined(__MINGW32__)
    // MinGW's C++ library formats by the C standard (%zu and all), not by
    // msvcrt's rules that plain "printf" checks against there.
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace drennomar::host
