// A command line that helps: the nearest known names for a mistyped one,
// `help` from one table of every verb, and `labels on` for output that reads
// without its script.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/all_verbs.h"
#include "host/app/app_options.h"
#include "host/core/nearest_names.h"
#include "host/script/script.h"
#include "host/script/verb_help.h"
#include "tests/fixtures/host_fixture.h"

namespace drennomar::host {
namespace {

using Names = std::vector<std::string>;

// EditDistance ignores letter case and counts a swap of adjacent letters as one edit, but a
// swapped pair is not edited again, so "ca" to "abc" costs 3, not 2. Each pair is checked in both
// orders because the distance must be symmetric.
TEST(NearestNames, EditDistanceCountsSwapsAsOneAndIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},
        {"token", "token", 0},
        {"tokn", "token", 1},
        {"tokne", "token", 1},
        {"SPEED", "speed", 0},
        {"", "abc", 3},
        {"kitten", "sitting", 3},
        {"ca", "abc", 3},  // a swap is not followed by an insert
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
    }
}

// NearestNames returns only names close enough to the word, nearest first. A word that begins a
// longer name also counts as close, as "Heading" and "Switches" show even at a large edit
// distance. A word of zero or one letter gets no suggestion.
TEST(NearestNames, SuggestsOnlyWhatIsNearNearestFirst) {
    const Names gauges = {"SliderGauges",  "HeadingCompass", "Speed",   "SwitchesBattery",
                          "SwitchesReset", "Background",     "Control", "BackgroundVC"};
    const Names verbs  = {"place", "panel", "text", "token", "trace", "run", "value"};
    struct Case {
        const char* word;
        const Names* known;
        Names expected;
    } cases[] = {
        {"Sped", &gauges, {"Speed"}},
        {"speed", &gauges, {"Speed"}},  // case alone
        {"Heading", &gauges, {"HeadingCompass"}},
        {"Backgruond", &gauges, {"Background", "BackgroundVC"}},
        {"Switches", &gauges, {"SwitchesBattery", "SwitchesReset"}},
        {"Xyzzy", &gauges, {}},
        {"tokn", &verbs, {"token"}},
        {"txt", &verbs, {"text"}},
        {"pnael", &verbs, {"panel"}},
        {"ru", &verbs, {"run"}},
        {"q", &verbs, {}},  // one letter is near everything short; suggest nothing
        {"", &verbs, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(NearestNames(c.word, *c.known), c.expected);
    }
    // DidYouMean builds a suffix for an error message and joins two names with "or". It gives an
    // empty string when nothing is near, so callers can always append its result.
    EXPECT_EQ(DidYouMean("Sped", gauges), "; did you mean 'Speed'?");
    EXPECT_EQ(DidYouMean("Backgruond", gauges), "; did you mean 'Background' or 'BackgroundVC'?");
    EXPECT_EQ(DidYouMean("Xyzzy", gauges), "");
    // A word of any length is handled without comparing it letter by letter.
    EXPECT_EQ(NearestNames(std::string(100000, 'S'), gauges), Names{});
}

// ParseOptions suggests the nearest known option for an unknown one, matching only the part before
// '=' as --modul=x.gau shows. --version yields kVersion even after other options. "--" ends option
// parsing, so a following "--version" is a script name and the outcome is kRun.
TEST(CommandLine, MistypedOptionsGetTheNearestAndVersionIsAskedFor) {
    struct Case {
        std::vector<const char*> args;
        OptionsOutcome outcome;
        const char* error;
    } cases[] = {
        {{"--pannel", "default"},
         OptionsOutcome::kBad,
         "unknown option --pannel; did you mean '--panel'?"},
        {{"--modul=x.gau"},
         OptionsOutcome::kBad,
         "unknown option --modul=x.gau; did you mean '--module'?"},
        {{"--verison"},
         OptionsOutcome::kBad,
         "unknown option --verison; did you mean '--version'?"},
        {{"--version"}, OptionsOutcome::kVersion, ""},
        {{"--module", "m.gau", "--version", "x.panel"}, OptionsOutcome::kVersion, ""},
        {{"--", "--version"}, OptionsOutcome::kRun, ""},  // a script of that name
    };
    for (const Case& c : cases) {
        // argv[0] holds the program name, as in a real main, so each case's arguments start at
        // index 1.
        std::vector<const char*> argv = {"drennomar-panel"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv[1]);
        AppOptions options;
        std::string error;
        bool show_usage = false;
        EXPECT_EQ(
            ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error, &show_usage),
            c.outcome);
        EXPECT_EQ(error, c.error);
    }
}

// Same setup as the Script fixture: the fixture module attached, every verb added, and output and
// errors gathered line by line.
class ScriptHelp : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(panel.AttachModule(&FixtureLinkage, FixtureImportTable, "Fixture", &error))
            << error;
        AddAllVerbs(interpreter);
    }

    bool Run(const std::string& text) {
        std::istringstream in(text);
        return interpreter.RunStream(in, "t.panel");
    }

    PanelHost panel;
    Names out;
    Names err;
    // Declared last so that panel, out and err exist before the interpreter that refers to them.
    ScriptInterpreter interpreter{panel, [this](std::string_view l) { out.emplace_back(l); },
                                  [this](std::string_view l) { err.emplace_back(l); }};
};

// Unknown verbs, gauges and help topics end the run with the nearest names appended. For
// "Fixture!Plan" only the gauge part is compared and reported. Each script here is a single line
// with no trailing newline, and it still runs.
TEST_F(ScriptHelp, MistypedNamesGetTheNearestKnownOnes) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"tokn 1 2", "t.panel:1: unknown verb 'tokn'; did you mean 'token'?"},
        {"place Dail", "t.panel:1: unknown gauge 'Dail'; did you mean 'Dial'?"},
        {"place Fixture!Plan", "t.panel:1: unknown gauge 'Plan'; did you mean 'Plain'?"},
        {"help plcae", "t.panel:1: no verb 'plcae'; did you mean 'place'?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        err.clear();
        EXPECT_FALSE(Run(c.line));
        EXPECT_EQ(err, Names{c.message});
    }
}

// A named variable that does not exist yet draws only a warning, and the run goes on. Clicsk is
// still written, and WarnigFlag reads as 0, the first value printed, with a pointer to the
// module's WarningFlag. Brightness is near nothing, so it is created without a word.
TEST_F(ScriptHelp, ANewNamedVariableNearAKnownOneIsPointedOut) {
    ASSERT_TRUE(
        Run("named Clicks 1\n"
            "named Clicsk 2\n"          // a slip: warned, and still written
            "print named WarnigFlag\n"  // near one of the module's names
            "named Brightness 3\n"      // new, near nothing
            "print named Clicks\n"));   // known
    EXPECT_EQ(out, (Names{"0", "1"}));
    EXPECT_EQ(err, (Names{"t.panel:2: warning: new named variable 'Clicsk'; did you mean 'Clicks'?",
                          "t.panel:3: warning: new named variable 'WarnigFlag'; did you mean "
                          "'WarningFlag'?"}));
}

// Every registered verb needs a help entry whose usage begins with the verb's own name; rfind at
// position 0 is a starts-with test. While every verb has help, the group listing has no Others
// line.
TEST_F(ScriptHelp, EveryVerbHasItsHelpInAGroup) {
    const Names verbs = interpreter.VerbNames();
    for (const std::string& verb : verbs) {
        SCOPED_TRACE(verb);
        const VerbHelp* help = FindVerbHelp(verb);
        ASSERT_NE(help, nullptr) << "add it to host/script/verb_help.cpp";
        EXPECT_EQ(std::string(help->usage).rfind(verb, 0), 0u) << help->usage;
    }
    const Names lines = VerbGroupLines(verbs);
    for (const std::string& line : lines) EXPECT_EQ(line.find("Others:"), std::string::npos);

    ASSERT_TRUE(Run("help\nhelp run\n"));
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "verbs (help VERB says more):");
    // "help run" prints its usage and then one more line, so the usage is second from the end of
    // out.
    EXPECT_EQ(out[out.size() - 2], "usage: run N");
    // A verb added without help is still listed, apart.
    interpreter.AddVerb("frobnicate", [](VerbCall&) {});
    EXPECT_EQ(VerbGroupLines(interpreter.VerbNames()).back(), "  Others: frobnicate");
}

// With labels on, a printing verb's output is prefixed by its command text and ": ". echo is left
// bare, since its text is already a heading, and checkpoint labels itself with its argument.
// labels off returns to bare values.
TEST_F(ScriptHelp, LabelsPutTheCommandBeforeWhatItPrintsUntilTheScriptEnds) {
    ASSERT_TRUE(
        Run("place Dial\n"
            "named Clicks 4\n"
            "labels on\n"
            "print named Clicks\n"
            "echo a heading of my own\n"
            "checkpoint here  # labels itself\n"
            "labels off\n"
            "print named Clicks\n"
            "labels on\n"));
    EXPECT_EQ(out, (Names{"print named Clicks: 4", "a heading of my own",
                          "checkpoint here: TIME 00:00 DISTANCE - RANGE - BEARING - SPEED - "
                          "RESET - WARNING -",
                          "4"}));
    // The script that turned labels on has ended: the next starts without.
    out.clear();
    ASSERT_TRUE(Run("print named Clicks\n"));
    EXPECT_EQ(out, Names{"4"});
}

}  // namespace
}  // namespace drennomar::host
