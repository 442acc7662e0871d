/*
 * Suggests known names for a mistyped word. NearestNames scores each candidate with a
 * case-insensitive edit distance that also counts neighbour swaps, keeps those close enough or
 * beginning with the word, and orders them nearest first. DidYouMean formats that result as a
 * suffix for an error message. GaugeNames and WindowNames collect the candidate lists from a
 * PanelHost.
 */
#include "host/core/nearest_names.h"

#include <algorithm>
#include <cctype>

#include "host/core/panel_host.h"

namespace drennomar::host {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// ASCII-case-insensitive prefix test. A prefix longer than the name never matches.
bool StartsWithIgnoringCase(std::string_view name, std::string_view prefix) {
    if (prefix.size() > name.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(name[i]) != Lower(prefix[i])) return false;
    }
    return true;
}

// Names longer than this are not what anyone typed; comparing them would
// only cost time (a script line may hold a word of any length).
constexpr std::size_t kLongestCompared = 256;

}  // namespace

// For "teh" against "the" the result is 1: the swap of 'e' and 'h' costs one, where two
// substitutions would cost two.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the optimal-string-alignment table: two back for swaps.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            // The cheapest of a deletion from a, an insertion into a, or a match or substitution.
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // The last two characters appear swapped in the other string, so the cell two rows and
            // two columns back plus one swap is also a candidate.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1])) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // Rotates the rows: before takes row i-1, previous takes row i, and row takes the oldest
        // buffer, which the next pass overwrites entirely.
        std::swap(before, previous);
        std::swap(previous, row);
    }
    // After the loop previous holds the last row. When a is empty it is still the first row, so
    // the distance is b's length.
    return previous[b.size()];
}

std::vector<std::string> NearestNames(std::string_view word, std::span<const std::string> known,
                                      std::size_t most) {
    struct Candidate {
        std::size_t distance;
        const std::string* name;
    };
    std::vector<Candidate> near;
    if (word.empty() || word.size() > kLongestCompared) return {};
    // The limit is a third of the word, clamped to 1..3. A 2-letter word gets 1, "Heading" (7)
    // gets 2, and any word of 9 or more letters gets 3.
    const std::size_t limit = std::clamp<std::size_t>(word.size() / 3, 1, 3);
    for (std::size_t i = 0; i < known.size(); ++i) {
        const std::string& name = known[i];
        // The equality test is case-sensitive. A name that differs from the word only in case
        // therefore has distance 0 and is suggested first.
        if (name.empty() || name == word || name.size() > kLongestCompared) continue;
        bool seen = false;
        // Only names already kept are checked for duplicates. A repeat of a rejected name is
        // scored and rejected again.
        for (const Candidate& c : near) seen = seen || *c.name == name;
        if (seen) continue;
        std::size_t distance = EditDistance(word, name);
        // "Heading" for "HeadingCompass": a beginning counts as near, after
        // every name within the limit.
        if (distance > limit && word.size() >= 3 && StartsWithIgnoringCase(name, word)) {
            // "Heading" against "HeadingCompass" has distance 7, above its limit of 2. As a prefix
            // match it gets 3, which sorts it after every name within the limit.
            distance = limit + 1;
        } else if (distance > limit) {
            continue;
        }
        near.push_back({distance, &name});
    }
    // Stable sort, so equal distances keep the order they had in known.
    std::stable_sort(near.begin(), near.end(), [](const Candidate& x, const Candidate& y) {
        return x.distance < y.distance;
    });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < near.size() && i < most; ++i) names.push_back(*near[i].name);
    return names;
}

std::string DidYouMean(std::string_view word, std::span<const std::string> known) {
    const std::vector<std::string> names = NearestNames(word, known);
    if (names.empty()) return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Two names are joined as "'A' or 'B'", three as "'A', 'B' or 'C'".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?";
}

std::vector<std::string> GaugeNames(const PanelHost& panel) {
    std::vector<std::string> names;
    for (const GaugeDef& gauge : panel.Gauges()) names.push_back(gauge.name);
    return names;
}

std::vector<std::string> WindowNames(const PanelHost& panel) {
    std::vector<std::string> names;
    for (const PanelWindow& window : panel.Windows()) {
        // Each window gives two names, so the list has twice as many entries as windows. An empty
        // title or section is skipped later by NearestNames.
        names.push_back(window.title);
        names.push_back(window.section);
    }
    return names;
}

}  // namespace drennomar::host
