// The script language: number reading, the verbs' output forms, and every
// kind of bad line ending the run with FILE:LINE and its reason.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/all_verbs.h"
#include "host/script/script.h"
#include "tests/fixtures/host_fixture.h"

namespace drennomar::host {
namespace {

// The table fixes what ParseInteger accepts: an optional sign, then decimal or 0x/0X hex, and the
// text must be read whole, so "12abc", " 1" and "1e3" fail. LLONG_MAX and LLONG_MIN read exactly,
// while one past the maximum and longer digit runs are refused rather than clamped.
TEST(ScriptNumbers, IntegersAreDecimalOrHexAndReadWhole) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"0x2F0", true, 0x2F0},
        {"0X2f0", true, 0x2F0},
        {"-0x10", true, -16},
        {"9223372036854775807", true, LLONG_MAX},
        {"-9223372036854775808", true, LLONG_MIN},
        {"9223372036854775808", false, 0},
        {"99999999999999999999999", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"12abc", false, 0},
        {"1.0", false, 0},
        {"0x1G", false, 0},
        {" 1", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long long v = 0;
        // On failure only the return value is checked; v is compared only for accepted texts, so
        // nothing is asserted about what a failed parse leaves in it.
        EXPECT_EQ(ParseInteger(c.text, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// ParseReal follows C number syntax, so ".5", "inf" and hex "0x10" read. A result that overflows
// to infinity, or one smaller than the least subnormal, is an error. "-1e-310" and denorm_min
// still read, while "1e-999" and "0x1p-1080" are refused.
TEST(ScriptNumbers, RealsAreCSyntaxAndOutOfRangeIsAnError) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0.0},
        {"-1e20", true, -1e20},
        {"2.5", true, 2.5},
        {".5", true, 0.5},
        {"0x10", true, 16.0},
        {"inf", true, std::numeric_limits<double>::infinity()},
        {"-inf", true, -std::numeric_limits<double>::infinity()},
        {"1e999", false, 0.0},
        {"-1e999", false, 0.0},
        {"1e-999", false, 0.0},
        {"4.9406564584124654e-324", true, std::numeric_limits<double>::denorm_min()},
        {"-1e-310", true, -1e-310},
        {"0x1p-1080", false, 0.0},
        {"", false, 0.0},
        {"abc", false, 0.0},
        {"1.5x", false, 0.0},
        {" 1", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0.0;
        EXPECT_EQ(ParseReal(c.text, &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // NaN is checked outside the table because NaN never compares equal to itself, so EXPECT_EQ
    // would fail even on a correct parse.
    double v = 0.0;
    EXPECT_TRUE(ParseReal("nan", &v));
    EXPECT_TRUE(std::isnan(v));
}

// Each test gets a panel with the fixture module attached and every built-in verb registered; the
// script's printed lines and error lines are gathered into out and err.
class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // ASSERT in SetUp stops the test when attaching fails, with the module's reason streamed
        // after it.
        ASSERT_TRUE(panel.AttachModule(&FixtureLinkage, FixtureImportTable, "Fixture", &error))
            << error;
        AddAllVerbs(interpreter);
    }

    /// Runs `text` as the script "t.panel"; returns whether it ran whole.
    bool Run(const std::string& text) {
        std::istringstream in(text);
        // The name "t.panel" becomes the FILE part of every error line, as in "t.panel:3: ...".
        return interpreter.RunStream(in, "t.panel");
    }

    PanelHost panel;
    std::vector<std::string> out;
    std::vector<std::string> err;
    // Declared after panel, out and err so they are constructed first; the interpreter keeps a
    // reference to panel, and its two lambdas append to the vectors through this.
    ScriptInterpreter interpreter{panel, [this](std::string_view l) { out.emplace_back(l); },
                                  [this](std::string_view l) { err.emplace_back(l); }};
};

// A word beginning with '#' starts a comment, whether indented or trailing, but a '#' inside a
// word such as A#B is part of the name. echo keeps inner runs of spaces and drops the spaces
// before a comment. A bare echo, or one followed only by '#', prints an empty line.
TEST_F(Script, CommentsStartAtAWordThatBeginsWithAHash) {
    ASSERT_TRUE(
        Run("# a comment line\n"
            "   # an indented one\n"
            "\n"
            "named A#B 2 # a trailing comment\n"
            "print named A#B\n"
            "echo   hello   there  # not this\n"
            "echo\n"
            "echo #\n"))
        << err.at(0);
    EXPECT_EQ(out, (std::vector<std::string>{"2", "hello   there", "", ""}));
}

// Each bad line stops the run with FILE:LINE: what is wrong, after the
// lines before it ran and before the lines after it.
TEST_F(Script, BadLinesStopTheRunAndSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"frobnicate", "unknown verb 'frobnicate'"},
        {"place Nowhere", "unknown gauge 'Nowhere'"},
        {"place Other!Dial", "unknown module 'Other' in 'Other!Dial'"},
        {"place Dial#2", "place takes a gauge name, not a placement: 'Dial#2'"},
        {"place", "missing gauge name"},
        {"place Dial 1", "missing y"},
        {"place Dial x 2", "malformed x 'x': not an integer"},
        {"place Dial 1 2 0", "width 0 is out of range (1 to 2147483647)"},
        {"place Dial 1 2 3 4 5", "unexpected argument '5'"},
        {"place Dial 2147483648 0", "x 2147483648 is out of range (-2147483648 to 2147483647)"},
        {"update Plain", "Plain is not placed"},
        {"update Dial#2", "Dial#2 is not placed"},
        {"update Dial#x", "malformed placement number in 'Dial#x'"},
        {"update Dial#0", "malformed placement number in 'Dial#0'"},
        {"token", "missing token"},
        {"token 0x53", "missing value"},
        {"token -1 1", "token -1 is out of range (0 to 4294967295)"},
        {"token 0x100000000 1", "token 0x100000000 is out of range (0 to 4294967295)"},
        {"token 1 abc", "malformed value 'abc': not a number, or out of range"},
        {"token 1 1e999", "malformed value '1e999': not a number, or out of range"},
        {"named X", "missing value"},
        {"print", "missing what to print (token or named)"},
        {"print tokens 1", "print takes token or named, not 'tokens'"},
        {"print token", "missing token"},
        {"callback Plain", "Plain has no gauge callback"},
        {"callback Dial 1.5", "malformed service code '1.5': not an integer"},
        {"run -1", "frame count -1 is out of range (0 to 9223372036854775807)"},
        {"run", "missing frame count"},
        {"click Dial 1", "missing y"},
        {"tooltip Dial", "missing x"},
        {"text Dial 7", "element index 7 is out of range (Dial has 7 elements)"},
        {"value Dial -1", "element index -1 is out of range (Dial has 7 elements)"},
        {"value Dial one", "malformed element index 'one': not an integer"},
        {"flags Dial", "missing element index"},
        {"angle Dial 3", "angle takes a needle element"},
        {"offset Dial 1", "offset takes a slider element"},
        {"icon Dial 1", "icon takes an icon element"},
        {"fail 0 on", "failure key 0 is out of range (1 to 4294967295)"},
        {"fail 20 maybe", "failure state must be on or off, not 'maybe'"},
        {"fail 20", "missing failure state"},
        {"trace", "missing trace state"},
        {"dump Nowhere", "unknown gauge 'Nowhere'"},
        {"dump", "missing gauge name"},
        {"draw Dial x", "malformed phase 'x': not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        out.clear();
        err.clear();
        EXPECT_FALSE(Run(std::string("place Dial\necho before\n") + c.line + "\necho after\n"));
        EXPECT_EQ(out, std::vector<std::string>{"before"});
        EXPECT_EQ(err, std::vector<std::string>{std::string("t.panel:3: ") + c.message});
        // Unloading and attaching the module again resets the panel, so each case's leading "place
        // Dial" starts from a panel with no placements left by the case before.
        panel.UnloadModule();
        std::string error;
        ASSERT_TRUE(panel.AttachModule(&FixtureLinkage, FixtureImportTable, "Fixture", &error));
    }
}

// A verb added with AddVerb is dispatched like a built-in one. Its handler reads arguments through
// VerbCall and prints through it into the same out vector.
TEST_F(Script, VerbsCanBeAdded) {
    interpreter.AddVerb("twice", [](VerbCall& call) {
        call.AtMost(1);
        std::string word(call.Word(0, "word"));
        call.Print(word + word);
    });
    ASSERT_TRUE(Run("twice ab\n"));
    EXPECT_EQ(out, std::vector<std::string>{"abab"});
}

}  // namespace
}  // namespace drennomar::host
