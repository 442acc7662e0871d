/* Preloaded into both runs of a comparison: the clock stands still at one
   instant, so that the module's random source is seeded alike. */
#include <time.h>

time_t time(time_t* out) {
    const time_t now = 1700000000;
    if (out != NULL) *out = now;
    return now;
}
