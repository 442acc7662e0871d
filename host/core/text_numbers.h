// Reading and writing numbers and texts the same way on every system.
#pragma once

#include <string>
#include <string_view>

namespace drennomar::host {

/// Reads a whole integer in decimal or 0x hex, with an optional sign.
/// Returns false for anything else or a value outside long long.
bool ParseInteger(std::string_view text, long long* value);
/// Reads a whole real in C syntax. Returns false for anything else or a
/// value too large (or too small) for a double.
bool ParseReal(std::string_view text, double* value);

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
