// The values the pages plot, sampled after every frame the live panel
// runs, so that a plot at x1024 has every point the panel had, not one a
// tenth of a second.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/panel_host.h"

namespace drennomar::host::live {

/// Rows sampled and not yet sent are capped: past this, the oldest go
/// (a page that plots 16 values at x1024 gets 1843 rows a tenth of a second).
inline constexpr std::size_t kMaxSampleRows = 4096;

/// Pages whose plots are sampled; client numbers only grow, so the lowest
/// are the oldest.
inline constexpr std::size_t kMaxPlottingPages = 16;

/// Where one plotted value is read, worked out once for a run of frames.
struct SampleSource {
    bool has_token  = false;
    SIM_TOKEN token = 0;
    std::string named;                      // "" for none
    const ElementState* element = nullptr;  // valid while the placements stay
    bool is_string              = false;    // a read-out: its text read as a number
};

struct PlotSamples {
    std::map<int, std::vector<std::string>> by_page;  // client -> its keys
    std::vector<std::string> keys;                    // every page's, once each
    std::vector<std::vector<double>> rows;            // frame, then one value a key
};

}  // namespace drennomar::host::live
