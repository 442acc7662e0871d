// The navigation read-outs over the module's ranges, with the bits of the
// cos and atan2 results they come from: one line per sample, the same
// samples on every platform. Built natively (glibc's cos and atan2) and for
// 32-bit Windows (MinGW's, the x87 unit's fcos and fpatan) with the
// module's own arithmetic flags, and run on both, the two outputs say how
// often the libraries' last bits differ and whether a read-out follows
// (bench/readout_equivalence.sh).
//
// The sums are the module's (navigation/navigation.cpp): the RANGE text
// "%004.1f" of the kilometres, the BEARING text "%003d" of the bearing
// relative to the heading. Positions cover the whole globe of the token's
// units; the reference point lies up to half a degree away, at distances
// spread evenly over six decades; headings cover the full circle.
//
//   readout_bits N        N samples, one line each:
//                         COS-BITS ATAN2-BITS RANGE BEARING AT-RISK
// AT-RISK is 1 where a result one unit in the last place away, from either
// function, would change a read-out (worked out on this platform).
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kMetresPerKm             = 1000;
constexpr double kEquatorKm               = 40074.85892233651;
constexpr double kMetresPerDegreeLatitude = 111130.70609780912;
constexpr double kPi                      = 3.14159265359;

std::uint64_t gState = 0x9E3779B97F4A7C15u;
std::uint64_t Next() {  // splitmix64: the same numbers everywhere
    std::uint64_t z = (gState += 0x9E3779B97F4A7C15u);
    z               = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z               = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}
double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) * 0x1p-53; }

std::uint64_t Bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct Readouts {
    char range[32];
    char bearing[32];
};

// The module's sums, given what cos and atan2 returned.
Readouts Compute(double lat, double lon, double ref_lat, double ref_lon, double heading,
                 double cos_value, double atan2_value) {
    Readouts r{};
    const double metres_per_degree_lon = cos_value * kEquatorKm / 360 * kMetresPerKm;
    const double dx = metres_per_degree_lon * lon - metres_per_degree_lon * ref_lon;
    const double dy = lat * kMetresPerDegreeLatitude - ref_lat * kMetresPerDegreeLatitude;
    std::snprintf(r.range, sizeof r.range, "%004.1f", std::sqrt(dx * dx + dy * dy) / kMetresPerKm);
    double bearing = -(atan2_value / kPi * 180) - 90;
    if (bearing < 0) bearing = 180 + bearing + 180;
    double relative = bearing - heading;
    if (relative < 0) relative = 180 + relative + 180;
    std::snprintf(r.bearing, sizeof r.bearing, "%003d", int(relative));
    return r;
}

bool Same(const Readouts& a, const Readouts& b) {
    return std::strcmp(a.range, b.range) == 0 && std::strcmp(a.bearing, b.bearing) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 1000;
    for (long i = 0; i < n; ++i) {
        const double lat        = Uniform(-90, 90);
        const double lon        = Uniform(-180, 180);
        const double reach      = std::pow(10.0, Uniform(-6, 0)) * 0.5;  // degrees
        const double ref_lat    = lat + Uniform(-reach, reach);
        const double ref_lon    = lon + Uniform(-reach, reach);
        const double heading    = Uniform(0, 360);
        volatile double cos_arg = lat / 180 * kPi;
        volatile double dy = lat - ref_lat, dx = lon - ref_lon;
        const double c   = std::cos(cos_arg);
        const double a   = std::atan2(dy, dx);
        const Readouts r = Compute(lat, lon, ref_lat, ref_lon, heading, c, a);
        bool at_risk     = false;
        for (double c2 : {std::nextafter(c, -2.0), std::nextafter(c, 2.0)})
            at_risk = at_risk || !Same(r, Compute(lat, lon, ref_lat, ref_lon, heading, c2, a));
        for (double a2 : {std::nextafter(a, -4.0), std::nextafter(a, 4.0)})
            at_risk = at_risk || !Same(r, Compute(lat, lon, ref_lat, ref_lon, heading, c, a2));
        std::printf("%016" PRIx64 " %016" PRIx64 " %s %s %d\n", Bits(c), Bits(a), r.range,
                    r.bearing, at_risk ? 1 : 0);
    }
    return 0;
}
