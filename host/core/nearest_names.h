// Suggestions for a mistyped name: the known names nearest to it, for the
// "did you mean" of an error about an unknown verb, gauge, variable, option
// or window.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drennomar::host {

class PanelHost;

/// Edit distance between `a` and `b`, ignoring ASCII case: insertions,
/// deletions, substitutions and swaps of two neighbouring characters each
/// count one.
std::size_t EditDistance(std::string_view a, std::string_view b);

/// Up to `most` names of `known` close enough to `word` to be what was
/// meant, nearest first (ties in the order of `known`): those within an
/// edit distance of a third of the word's length (at least 1, at most 3),
/// and those that begin with a word of three or more characters. A name
/// equal to `word` is not suggested; empty names and duplicates are skipped.
std::vector<std::string> NearestNames(std::string_view word, std::span<const std::string> known,
                                      std::size_t most = 3);

/// "; did you mean 'A'?" ("'A' or 'B'", "'A', 'B' or 'C'") for the nearest
/// names, or "" when none is near. Appended to an error message.
std::string DidYouMean(std::string_view word, std::span<const std::string> known);

/// The names of the loaded module's gauges, in table order.
std::vector<std::string> GaugeNames(const PanelHost& panel);

/// The titles and sections of the panel's windows, the names a window is
/// asked for by, for suggestions.
std::vector<std::string> WindowNames(const PanelHost& panel);

}  // namespace drennomar::host
