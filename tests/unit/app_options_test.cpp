// drennomar-panel's command line: what each form of an option reads as, and
// the lines a wrong one is refused with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/app/app_options.h"

namespace drennomar::host {
namespace {

// Gathers everything ParseOptions reports for one command line, so a test can check the outcome,
// the options read, the error text and the usage flag together.
struct Parsed {
    OptionsOutcome outcome;
    AppOptions options;
    std::string error;
    bool show_usage = false;
};

// Puts the program name in front as argv[0], because ParseOptions is handed a full argc/argv;
// tests list only the arguments after it.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "drennomar-panel");
    Parsed parsed;
    parsed.outcome = ParseOptions(static_cast<int>(args.size()), args.data(), &parsed.options,
                                  &parsed.error, &parsed.show_usage);
    return parsed;
}

// Both forms are used, "--opt value" and "--opt=value". After "--", every argument is a script,
// even "--b.panel"; "-" stays in the list as a script name in its place.
TEST(AppOptions, ValuesFollowOrJoinTheirOptionAndScriptsKeepTheirOrder) {
    Parsed parsed =
        Parse({"--module", "m.gau", "--panel=default", "--out", "o", "--animate-every=0",
               "--no-progress", "--strict", "a.panel", "--", "--b.panel", "-"});
    ASSERT_EQ(parsed.outcome, OptionsOutcome::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.module_path, "m.gau");
    EXPECT_EQ(parsed.options.panel_config, "default");
    EXPECT_EQ(parsed.options.out_dir, "o");
    EXPECT_EQ(parsed.options.animate_every, 0);
    EXPECT_FALSE(parsed.options.progress);
    EXPECT_TRUE(parsed.options.strict);
    EXPECT_FALSE(parsed.options.Serving());
    EXPECT_EQ(parsed.options.scripts, (std::vector<std::string>{"a.panel", "--b.panel", "-"}));

    // With no script given, "-" is added, so the script is read from standard input; the default
    // module path names Drennomar.gau.
    Parsed bare = Parse({});
    ASSERT_EQ(bare.outcome, OptionsOutcome::kRun);
    EXPECT_EQ(bare.options.scripts, std::vector<std::string>{"-"}) << "no script: standard input";
    EXPECT_NE(bare.options.module_path.find("Drennomar.gau"), std::string::npos);

    // When serving, the "-" default is not added: only the named script is kept.
    Parsed served = Parse({"--serve", "0", "--listen=::1", "s.panel"});
    ASSERT_EQ(served.outcome, OptionsOutcome::kRun);
    EXPECT_TRUE(served.options.Serving());
    EXPECT_EQ(served.options.listen, "::1");
    EXPECT_EQ(served.options.scripts, std::vector<std::string>{"s.panel"}) << "no stdin added";

    // "-h" after a script still asks for help, while "--help" after "--" is only a script name, so
    // that line runs.
    EXPECT_EQ(Parse({"x.panel", "-h"}).outcome, OptionsOutcome::kHelp);
    EXPECT_EQ(Parse({"--", "--help"}).outcome, OptionsOutcome::kRun);
}

// Only the unknown option also asks for the usage text; every other case names its option and what
// it needs. The bounds are probed one step outside: -1 and 1000001 for the frame count, 65536 for
// the port. "--listen=" gives an empty address.
TEST(AppOptions, WrongCommandLinesAreRefusedWithTheirReason) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
        bool show_usage;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus", true},
        {{"--module"}, "--module needs a file", false},
        {{"--panel"}, "--panel needs default, a file or a folder", false},
        {{"--out"}, "--out needs a folder", false},
        {{"--animate-every", "-1"}, "--animate-every needs a frame count, 0 to 1000000", false},
        {{"--animate-every=1000001"}, "--animate-every needs a frame count, 0 to 1000000", false},
        {{"--serve", "65536"}, "--serve needs a port, 0 to 65535 (0: a free one)", false},
        {{"--serve"}, "--serve needs a port, 0 to 65535 (0: a free one)", false},
        {{"--listen="}, "--listen needs an address", false},
        {{"--serve", "1", "--out", "o"}, "--serve takes script files, neither - nor --out", false},
        {{"--serve", "1", "-"}, "--serve takes script files, neither - nor --out", false},
    };
    for (const Case& c : cases) {
        // The label is only the first argument, so the three "--serve" cases share it in failure
        // messages.
        SCOPED_TRACE(c.args.front());
        Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.outcome, OptionsOutcome::kBad);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.show_usage, c.show_usage);
    }
}

}  // namespace
}  // namespace drennomar::host
