// The script interpreter: splitting lines, reading arguments, the verb
// table and running files.
#include "host/script/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/core/nearest_names.h"
#include "host/core/text_numbers.h"

namespace drennomar::host {

//-----------------------------------------------------------------------------
// VerbCall
//-----------------------------------------------------------------------------

int QuotedWidth(std::string_view word) {
    // Caps a quote at 80 characters, so a 200-character word is quoted as its first 80. The result
    // fits the int that %.*s takes.
    constexpr std::size_t kQuotedMax = 80;
    return static_cast<int>(std::min(word.size(), kQuotedMax));
}

PanelHost& VerbCall::Panel() { return interpreter_.Panel(); }

// With labels on, the verb and its rest come first: verb `value`, rest `Speed 1` and line `42`
// print as "value Speed 1: 42".
void VerbCall::Print(std::string_view line) const {
    if (!interpreter_.LabelLines()) {
        interpreter_.Print(line);
        return;
    }
    std::string labelled(verb_);
    if (!rest_.empty()) labelled.append(" ").append(rest_);
    interpreter_.Print(labelled.append(": ").append(line));
}

void VerbCall::PrintAsIs(std::string_view line) const { interpreter_.Print(line); }

// Without SetWhere the warning is just "warning: what"; RunLine sets FILE:LINE before each handler
// runs.
void VerbCall::Warn(const std::string& what) const {
    interpreter_.Err()(where_.empty() ? "warning: " + what : where_ + ": warning: " + what);
}

// Fail throws, so args_[i] is reached only for an index that exists.
std::string_view VerbCall::Word(size_t i, const char* what) const {
    if (!Has(i)) Fail(std::string("missing ") + what);
    return args_[i];
}

long long VerbCall::Integer(size_t i, const char* what, long long min, long long max) const {
    std::string_view word = Word(i, what);
    long long v           = 0;
    if (!ParseInteger(word, &v)) {
        Fail(Format("malformed %s '%.*s': not an integer", what, QuotedWidth(word), word.data()));
    }
    // Both bounds are inclusive: with min 0 and max 15, "0x10" reads as 16 and fails.
    if (v < min || v > max) {
        Fail(Format("%s %.*s is out of range (%lld to %lld)", what, QuotedWidth(word), word.data(),
                    min, max));
    }
    return v;
}

double VerbCall::Real(size_t i, const char* what) const {
    std::string_view word = Word(i, what);
    double v              = 0.0;
    if (!ParseReal(word, &v)) {
        Fail(Format("malformed %s '%.*s': not a number, or out of range", what, QuotedWidth(word),
                    word.data()));
    }
    return v;
}

bool VerbCall::OnOff(size_t i, const char* what) const {
    std::string_view word = Word(i, what);
    if (word == "on") return true;
    if (word == "off") return false;
    // Fail never returns, so no value is needed after it. Any word but exactly `on` or `off`, `ON`
    // included, fails.
    Fail(Format("%s must be on or off, not '%.*s'", what, QuotedWidth(word), word.data()));
}

// Splits `Module!Name#N`. The text before the first '!' must equal the panel's module name, and a
// '#' suffix gives an ordinal from 1 to 1000000. "Mod!Speed#2" yields Speed with ordinal 2, while
// "Speed#0" fails.
const GaugeDef& VerbCall::ParseGaugeRef(size_t i, int* ordinal) const {
    std::string_view word = Word(i, "gauge name");
    std::string_view name = word;
    PanelHost& panel      = interpreter_.Panel();
    if (auto bang = name.find('!'); bang != std::string_view::npos) {
        std::string_view module = name.substr(0, bang);
        if (module != panel.ModuleName()) {
            Fail(Format("unknown module '%.*s' in '%.*s'", QuotedWidth(module), module.data(),
                        QuotedWidth(word), word.data()));
        }
        name.remove_prefix(bang + 1);
    }
    *ordinal = 0;
    if (auto hash = name.find('#'); hash != std::string_view::npos) {
        long long n = 0;
        if (!ParseInteger(name.substr(hash + 1), &n) || n < 1 || n > 1000000) {
            Fail(Format("malformed placement number in '%.*s'", QuotedWidth(word), word.data()));
        }
        *ordinal = static_cast<int>(n);
        name     = name.substr(0, hash);
    }
    // An unknown name fails with DidYouMean's text over the panel's gauge names appended.
    const GaugeDef* gauge = panel.FindGauge(name);
    if (gauge == nullptr) {
        Fail(Format("unknown gauge '%.*s'", QuotedWidth(name), name.data()) +
             DidYouMean(name, GaugeNames(panel)));
    }
    return *gauge;
}

const GaugeDef& VerbCall::Gauge(size_t i) const {
    int ordinal           = 0;
    const GaugeDef& gauge = ParseGaugeRef(i, &ordinal);
    // Without `#N`, any gauge in the table passes, placed or not; with it, that placement must
    // exist.
    if (ordinal > 0 && interpreter_.Panel().FindInstance(gauge, ordinal) == nullptr) {
        Fail(Format("%s#%d is not placed", gauge.name.c_str(), ordinal));
    }
    return gauge;
}

GaugeInstance& VerbCall::Instance(size_t i) const {
    int ordinal           = 0;
    const GaugeDef& gauge = ParseGaugeRef(i, &ordinal);
    // No ordinal means the first placement. Only an ordinal above 1 appears in the failure, so a
    // missing first placement reads "Speed is not placed" even when `#1` was written.
    GaugeInstance* found  = interpreter_.Panel().FindInstance(gauge, ordinal > 0 ? ordinal : 1);
    if (found == nullptr) {
        if (ordinal > 1) Fail(Format("%s#%d is not placed", gauge.name.c_str(), ordinal));
        Fail(Format("%s is not placed", gauge.name.c_str()));
    }
    return *found;
}

int VerbCall::Element(size_t i, const GaugeDef& gauge) const {
    std::string_view word = Word(i, "element index");
    long long v           = 0;
    if (!ParseInteger(word, &v)) {
        Fail(Format("malformed element index '%.*s': not an integer", QuotedWidth(word),
                    word.data()));
    }
    long long count = static_cast<long long>(gauge.elements.size());
    // Valid indices run from 0 to count-1: with 3 elements, index 3 fails and the message says "3
    // elements", singular only for 1.
    if (v < 0 || v >= count) {
        Fail(Format("element index %.*s is out of range (%s has %lld element%s)", QuotedWidth(word),
                    word.data(), gauge.name.c_str(), count, count == 1 ? "" : "s"));
    }
    return static_cast<int>(v);
}

void VerbCall::AtMost(size_t n) const {
    // args_[n] is the first surplus argument, and it is the one quoted.
    if (args_.size() > n) {
        Fail(Format("unexpected argument '%.*s'", QuotedWidth(args_[n]), args_[n].data()));
    }
}

//-----------------------------------------------------------------------------
// ScriptInterpreter
//-----------------------------------------------------------------------------

ScriptInterpreter::ScriptInterpreter(PanelHost& panel, LineSink out, LineSink err)
    : panel_(panel), out_(std::move(out)), err_(std::move(err)) {}

void ScriptInterpreter::AddVerb(const std::string& name, VerbHandler handler) {
    // Assigning through operator[] replaces any verb already under that name.
    verbs_[name] = std::move(handler);
}

// The map orders names by byte value, so they come back sorted with uppercase before lowercase.
std::vector<std::string> ScriptInterpreter::VerbNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : verbs_) names.push_back(name);
    return names;
}

// A '#' starts a comment only at the beginning of a word, so "Speed#2" stays one word. A blank or
// comment-only line returns true without running anything.
bool ScriptInterpreter::RunLine(std::string_view line, std::string_view file, int line_no) {
    // Words, up to the first word that begins with '#'.
    std::vector<std::string_view> words;
    size_t end_of_text = line.size();
    size_t i           = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        if (line[i] == '#') {
            end_of_text = i;
            break;
        }
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        words.push_back(line.substr(start, i - start));
    }
    if (words.empty()) return true;
    // A NUL byte cannot be part of a word: a name or number would be cut
    // short at it wherever it is passed on as C text.
    for (std::string_view word : words) {
        if (word.find('\0') != std::string_view::npos) {
            err_(Format("%.*s:%d: a word holds a NUL byte", static_cast<int>(file.size()),
                        file.data(), line_no));
            return false;
        }
    }

    // The text after the verb, for verbs such as echo that take a sentence.
    size_t rest_begin = static_cast<size_t>(words[0].data() + words[0].size() - line.data());
    while (rest_begin < end_of_text && IsBlank(line[rest_begin])) ++rest_begin;
    // rest_begin comes from where the verb's view lies inside line. For "echo  hello world  # c",
    // rest is "hello world", with the comment and the outer blanks cut.
    size_t rest_end = end_of_text;
    while (rest_end > rest_begin && IsBlank(line[rest_end - 1])) --rest_end;
    std::string_view rest = line.substr(rest_begin, rest_end - rest_begin);

    std::string_view verb = words[0];
    // Only ScriptError is caught and reported with FILE:LINE; any other exception leaves RunLine.
    try {
        auto it = verbs_.find(verb);
        if (it == verbs_.end()) {
            throw ScriptError(Format("unknown verb '%.*s'", QuotedWidth(verb), verb.data()) +
                              DidYouMean(verb, VerbNames()));
        }
        // The argument views point into `line`, and the call is local to this block, so it never
        // outlives them.
        VerbCall call(*this, verb, std::vector<std::string_view>(words.begin() + 1, words.end()),
                      rest);
        call.SetWhere(Format("%.*s:%d", static_cast<int>(file.size()), file.data(), line_no));
        it->second(call);
    } catch (const ScriptError& e) {
        err_(Format("%.*s:%d: %s", static_cast<int>(file.size()), file.data(), line_no, e.what()));
        return false;
    }
    return true;
}

bool ScriptInterpreter::RunStream(std::istream& in, std::string_view file) {
    // `labels on` lasts to the end of the script it is in: a drive run from
    // another script leaves that script's output as it was.
    const bool labels_before = label_lines_;
    std::string line;
    int line_no = 0;
    bool ok     = true;
    // Stops at the first line that fails; line_no counts from 1.
    while (ok && std::getline(in, line)) {
        ++line_no;
        ok = RunLine(line, file, line_no);
    }
    label_lines_ = labels_before;
    return ok;
}

bool ScriptInterpreter::RunFile(const std::string& path) {
    // "-" reads standard input and names it <stdin> in messages.
    if (path == "-") return RunStream(std::cin, "<stdin>");
    std::error_code ec;
    // A folder is refused before opening so that it gets its own message. The error_code keeps
    // is_directory from throwing when the path cannot be inspected.
    if (std::filesystem::is_directory(path, ec)) {
        err_(Format("%s: is a folder", path.c_str()));
        return false;
    }
    // errno is cleared first because opening a stream need not set it; a 0 afterwards leaves the
    // reason off the message.
    errno = 0;
    // Binary mode hands lines to RunLine byte for byte, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The system's reason, where it gave one: a missing file and a file
        // that may not be read call for different remedies.
        const int why = errno;
        err_(Format("%s: cannot open the script%s%s", path.c_str(), why != 0 ? ": " : "",
                    why != 0 ? std::strerror(why) : ""));
        return false;
    }
    return RunStream(in, path);
}

}  // namespace drennomar::host
