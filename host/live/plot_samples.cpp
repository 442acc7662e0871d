// Sampling the plotted values every frame (see plot_samples.h).
#include "host/live/plot_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/core/json_writer.h"
#include "host/core/text_numbers.h"
#include "host/live/live_panel.h"

namespace drennomar::host::live {

// Stores the page's keys (an empty list forgets the page), then rebuilds the shared key list as
// the union of every page's keys. Pages are taken in client order and keys in each page's own
// order. For example, page 3 plotting {a, b} and page 5 plotting {b, c} give keys a, b, c.
void LivePanel::SetPlotted(int client, const std::vector<std::string>& keys) {
    if (samples_ == nullptr) samples_ = std::make_unique<PlotSamples>();
    PlotSamples& s = *samples_;
    if (keys.empty()) {
        s.by_page.erase(client);
    } else {
        s.by_page[client] = keys;
    }
    // Pages that went away are not told here: the oldest beyond as many as
    // may be connected at once are forgotten.
    while (s.by_page.size() > kMaxPlottingPages) s.by_page.erase(s.by_page.begin());
    std::vector<std::string> all;
    for (const auto& [page, page_keys] : s.by_page) {
        for (const std::string& k : page_keys) {
            if (std::find(all.begin(), all.end(), k) == all.end()) all.push_back(k);
        }
    }
    // Rows of the old keys would not fit the new ones.
    if (all != s.keys) s.rows.clear();
    // From here on, each row has the frame followed by one value per entry of `keys`, in this
    // order.
    s.keys = std::move(all);
}

// SampleSources and Sample dereference `samples_` without checking it, so they are called only
// once this is true.
bool LivePanel::Sampling() const { return samples_ != nullptr && !samples_->keys.empty(); }

// Gives one source per key, in key order, so that each value in a row matches its key's column. A
// key of no known form, or one that resolves to nothing, yields an empty source, which Sample
// records as NaN.
std::vector<SampleSource> LivePanel::SampleSources() {
    std::vector<SampleSource> sources;
    for (const std::string& key : samples_->keys) {
        SampleSource src;
        if (key.rfind("token:", 0) == 0) {
            long long id = 0;
            // The id after "token:" must fit in 32 bits. For example, "token:42" reads token 42,
            // while "token:-1" leaves no token.
            if (ParseInteger(std::string_view(key).substr(6), &id) && id >= 0 && id <= UINT32_MAX) {
                src.token     = static_cast<SIM_TOKEN>(id);
                src.has_token = true;
            }
        } else if (key.rfind("named:", 0) == 0) {
            // Only names the panel has: plotting never makes a variable.
            std::string name  = key.substr(6);
            const auto& names = panel_.NamedNames();
            if (std::find(names.begin(), names.end(), name) != names.end()) src.named = name;
        } else if (key.rfind("el:", 0) == 0) {
            // The index follows the last colon, and the placement sits between "el:" and that
            // colon. For "el:gauge:3" the colon is at 8, the placement is "gauge" and the index is
            // 3.
            std::size_t colon     = key.rfind(':');
            long long index       = -1;
            std::string placement = key.substr(3, colon - 3);
            if (colon > 3 && ParseInteger(std::string_view(key).substr(colon + 1), &index)) {
                for (const auto& instance : panel_.Instances()) {
                    if (PlacementName(*instance) != placement) continue;
                    if (index >= 0 && static_cast<std::size_t>(index) < instance->elements.size()) {
                        auto i      = static_cast<std::size_t>(index);
                        src.element = &instance->elements[i];
                        src.is_string =
                            instance->def->elements[i].element->element_type == ELEMENT_STRING;
                    }
                    // Only the first instance with this placement name is tried. An index out of
                    // its range leaves the source empty.
                    break;
                }
            }
        }
        sources.push_back(std::move(src));
    }
    return sources;
}

// Each row holds the frame and then one value per source, with NaN wherever nothing could be read.
// Once the cap is reached, the oldest row goes before the new one is added.
void LivePanel::Sample(std::uint64_t frame, const std::vector<SampleSource>& sources) {
    PlotSamples& s = *samples_;
    std::vector<double> row{static_cast<double>(frame)};
    for (const SampleSource& src : sources) {
        double v = NAN;
        if (src.has_token) {
            v = panel_.Token(src.token);
        } else if (!src.named.empty()) {
            v = panel_.Named(src.named);
        } else if (src.element != nullptr && src.is_string) {
            double parsed = 0;
            // A read-out whose text is missing or is not a number stays NaN.
            if (src.element->text != nullptr && ParseReal(src.element->text.get(), &parsed))
                v = parsed;
        } else if (src.element != nullptr) {
            v = src.element->value;
        }
        row.push_back(v);
    }
    if (s.rows.size() >= kMaxSampleRows) s.rows.erase(s.rows.begin());
    s.rows.push_back(std::move(row));
}

// Sends every row gathered so far to all pages (client -1) as one JSON message. The frame is
// written as an integer, then the values. The rows are then cleared, so each row goes out once.
void LivePanel::SendSamples(std::vector<Outgoing>* out) {
    if (samples_ == nullptr || samples_->rows.empty()) return;
    PlotSamples& s = *samples_;
    JsonWriter j;
    j.BeginObject().Key("type").String("samples").Key("keys").BeginArray();
    for (const std::string& k : s.keys) j.String(k);
    j.EndArray().Key("rows").BeginArray();
    for (const auto& row : s.rows) {
        j.BeginArray();
        j.Int(static_cast<std::int64_t>(row[0]));
        for (std::size_t i = 1; i < row.size(); ++i) j.Real(row[i]);
        j.EndArray();
    }
    j.EndArray().EndObject();
    out->push_back({-1, false, j.Text()});
    s.rows.clear();
}

}  // namespace drennomar::host::live
