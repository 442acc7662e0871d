// Text helpers shared by the panel-file reader, placer and editor: blanks,
// trimming, case, comma lists, numbered names, the Windows Western code
// page, and number fields read whole and range-checked against one line of
// one file. Private to host/panel_files/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/core/text_numbers.h"
#include "host/panel_files/panel_description.h"

namespace drennomar::host::panel_text {

/// Blanks as panel files use them: spaces, tabs and a CR before the LF.
using drennomar::host::IsBlank;
std::string_view Trim(std::string_view s);
std::string Lower(std::string_view s);
/// `s` without blanks, in lower case: how gauge names are matched.
using drennomar::host::Folded;
/// The parts between commas, each trimmed; one part for text without one.
std::vector<std::string_view> SplitCommas(std::string_view s);
/// If `word` is `prefix` (any case) followed by one to six digits, the
/// number they make; otherwise -1.
int NumberedName(std::string_view word, std::string_view prefix);
/// `s` in single quotes, for messages.
std::string Quoted(std::string_view s);
/// Text in the Windows Western code page (cp1252), as older panel files
/// are written, in UTF-8; text that already is UTF-8 is kept as it is.
std::string Utf8FromCp1252(std::string_view s);

// Bounds of what a panel can mean: design units and pixels fit easily in
// these, and anything beyond is a typing error rather than a panel.
inline constexpr long long kMaxCoordinate = 32767;
inline constexpr long long kMaxSize       = 32767;

/// Reports against one line of one file.
class LineReporter {
  public:
    LineReporter(std::string_view file, ConfigReport* report) : file_(file), report_(report) {}
    void SetLine(int line) { line_ = line; }
    int Line() const { return line_; }
    void Note(const std::string& text) const { report_->Note(file_, line_, text); }
    void Warn(const std::string& text) const { report_->Warn(file_, line_, text); }
    void Error(const std::string& text) const { report_->Error(file_, line_, text); }

  private:
    std::string file_;
    ConfigReport* report_;
    int line_ = 0;
};

/// A whole number from `min` to `max`; an error naming `what` otherwise.
bool ReadInt(const LineReporter& at, std::string_view what, std::string_view text, long long min,
             long long max, long long* value);
/// A real from 0 to 1; an error naming `what` otherwise.
bool ReadFraction(const LineReporter& at, std::string_view what, std::string_view text,
                  double* value);

}  // namespace drennomar::host::panel_text
