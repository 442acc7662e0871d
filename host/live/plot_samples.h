// The values the pages plot, sampled after every frame the live panel
// runs, so that a plot at x1024 has every point the panel had, not one a
// tenth of a second.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drennomar::host::live {

/// Rows sampled and not yet sent are capped: past this, the oldest go
/// (a page that plots 16 values at x1024 gets 1843 rows a tenth of a second).
inline constexpr std::size_t kMaxSampleRows = 4096;

struct PlotSamples {
    std::map<int, std::vector<std::string>> by_page;  // client -> its keys
    std::vector<std::string> keys;                    // every page's, once each
    std::vector<std::vector<double>> rows;            // frame, then one value a key
};

}  // namespace drennomar::host::live
