// Says whether this program's maths runs on the real processor: prints the
// C runtime's cos of the double nearest pi/2.
//
// MinGW-w64's cos is the x87 instruction fcos, which reduces its argument
// with a 66-bit approximation of pi; on a real x87 unit the cosine of the
// double nearest pi/2 therefore comes out as 6.1230317691118863e-17, where
// a correctly rounded cos (glibc's, and an emulator that carries fcos out
// with the host's cos) gives 6.123233995736766e-17. The script tests run
// under the same wine: this line proves their read-outs were computed by
// the processor, not by a library standing in for it.
//
// processor_check
#include <cmath>
#include <cstdio>

int main() {
    // volatile, so the compiler cannot fold the call at build time.
    volatile double nearest_half_pi = 1.5707963267948966;
    std::printf("cos(pi/2) %.17g\n", std::cos(nearest_half_pi));
    return 0;
}
