// The panel host driving the host test module (tests/fixtures) in-process:
// taking a module on and refusing malformed ones, the lifecycle routines,
// element updates and their rules, failures, placements, mouse and the
// named-variable services.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host/core/element_rules.h"
#include "host/core/panel_host.h"
#include "host/library/loader.h"
#include "panel/module_imports.h"
#include "tests/fixtures/host_fixture.h"

namespace drennomar::host {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Element indices of the fixture's Dial gauge.
enum DialElement { kRoot, kCard, kPointer, kReadout, kSlider, kIcon, kLabel, kDialElementCount };

// Each test gets a PanelHost attached to the linked fixture module. Every trace line the host
// emits is collected in order, so tests can assert whole sequences or single lines.
class HostPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // A failed attach leaves its reason in error. Because this assertion is fatal inside
        // SetUp, gtest skips the test body instead of running it against an empty panel.
        ASSERT_TRUE(panel.AttachModule(&FixtureLinkage, FixtureImportTable, "Fixture", &error))
            << error;
        // The sink is installed only after attaching, so nothing the host traces while attaching
        // reaches trace.
        panel.SetTrace([this](std::string_view line) { trace.emplace_back(line); });
    }

    // FindGauge returns a pointer, and other tests compare it with nullptr. Here it is
    // dereferenced directly, relying on the fixture module defining Dial.
    const GaugeDef& Dial() { return *panel.FindGauge("Dial"); }
    // Place returns a reference to the new placement at the origin. Without a width argument it
    // gets the default width of 100, as the placement test shows.
    GaugeInstance& PlaceDial() { return panel.Place(Dial(), {0, 0}); }
    // Traced is true when any collected line equals the given text exactly, wherever it falls in
    // the order.
    bool Traced(const std::string& line) const {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }

    // Members are destroyed in reverse declaration order. Declaring trace before panel is what
    // keeps the vector alive while the panel's destructor still traces.
    std::vector<std::string> trace;  // outlives the panel, which traces its unload
    PanelHost panel;
};

// Attaching lists the gauge definitions in table order, sets PanelHost::Current and fills the
// services pointer of import entry 0. UnloadModule undoes all three.
TEST_F(HostPanel, TakesTheModuleOnAndGivesItBack) {
    ASSERT_EQ(panel.Gauges().size(), 2u);
    EXPECT_EQ(panel.Gauges()[0].name, "Dial");
    EXPECT_EQ(panel.Gauges()[1].name, "Plain");
    EXPECT_EQ(PanelHost::Current(), &panel);
    EXPECT_NE(FixtureImportTable[0].ptr, nullptr);
    EXPECT_EQ(FixtureImportTable[1].ptr, nullptr);  // the end entry is left alone

    // Drawing order: parent before children, children in list order.
    const std::vector<int> parents = {-1, 0, 0, 0, 0, 4, 0};
    // parents[i] is element i's parent: the root has -1, kIcon (5) hangs under kSlider (4), and
    // every other element hangs under the root.
    ASSERT_EQ(Dial().elements.size(), parents.size());
    for (size_t i = 0; i < parents.size(); ++i) EXPECT_EQ(Dial().elements[i].parent, parents[i]);
    EXPECT_EQ(Dial().elements[kIcon].element->resource_id, 0x130);

    panel.UnloadModule();
    EXPECT_EQ(FixtureImportTable[0].ptr, nullptr);
    EXPECT_EQ(PanelHost::Current(), nullptr);
    EXPECT_TRUE(panel.Gauges().empty());
}

// Each Place runs query, then install, then initialize, once per placement. Two placements
// therefore give the three lines twice, with no draw or update lines between them.
TEST_F(HostPanel, CallsTheStandardRoutinesWhereAPanelWould) {
    PlaceDial();
    panel.Place(*panel.FindGauge("Plain"), {5, 5});
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "element_list_query Dial:0",
                         "element_list_install Dial:0 resources",
                         "element_list_initialize Dial:0",
                         "element_list_query Dial:0",
                         "element_list_install Dial:0 resources",
                         "element_list_initialize Dial:0",
                     }));
    trace.clear();
    // Instances()[1] is the second placement. The number passed to Draw reaches generate
    // unchanged, and the trace prints it in decimal (0xDEADBEEF is 3735928559). Plot follows
    // generate.
    panel.Draw(*panel.Instances()[1], 0xDEADBEEF);
    EXPECT_EQ(trace, (std::vector<std::string>{"element_list_generate Dial:0 3735928559",
                                               "element_list_plot Dial:0"}));
    trace.clear();
    // Unloading while placements still exist kills each placement's element list once, so two
    // placements give two kill lines.
    panel.UnloadModule();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"element_list_kill Dial:0", "element_list_kill Dial:0"}));
}

TEST_F(HostPanel, UpdateCallsTheGaugeCallbackThenTheRoutineThenTheElements) {
    PlaceDial();
    trace.clear();
    panel.Update(*panel.Instances()[0]);
    // Only indices 5 to 7 are pinned. Whatever comes before them is left unchecked, so at least
    // eight lines are required before reading index 7.
    ASSERT_GE(trace.size(), 8u);
    EXPECT_EQ(trace[5], "set_named_variable_value DialCode 6");  // PANEL_SERVICE_PRE_UPDATE
    EXPECT_EQ(trace[6], "element_list_update Dial:0");
    EXPECT_EQ(trace[7], "check_named_variable DialValue = 2");  // the pointer's callback
    // DialCalls counts runs of the gauge callback: one explicit Update, then three more from
    // RunFrames(3), makes 4. TICK18 reads 3 afterwards, so it advances once per frame and not on a
    // bare Update.
    EXPECT_EQ(panel.Named("DialCalls"), 1.0);
    panel.RunFrames(3);
    EXPECT_EQ(panel.Named("DialCalls"), 4.0);
    EXPECT_EQ(panel.Token(TICK18), 3.0);
}

TEST_F(HostPanel, ElementsShowTheirValuesByTheirKindsRules) {
    GaugeInstance& dial = PlaceDial();
    panel.SetToken(0x53, 7.25);
    panel.SetToken(0x130, 0.5);
    panel.SetToken(0x2F0, 24.0);
    panel.SetNamed("DialValue", 10.0);
    panel.SetNamed("IconSel", 1.9);
    panel.Update(dial);
    const auto& e = dial.elements;
    EXPECT_EQ(e[kRoot].value, 0.0);
    EXPECT_EQ(e[kCard].value, 7.25);  // source, no callback
    EXPECT_EQ(e[kCard].needle_deg, 7.25);
    EXPECT_EQ(e[kPointer].value, 10.0);               // callback
    EXPECT_DOUBLE_EQ(e[kPointer].needle_deg, 270.0);  // toward (50,10), unwrapped from 180
    // A readout value of 7.25 shows as "007.2". That is five characters with one decimal and
    // leading zeros, and the final 5 does not round the last digit up.
    EXPECT_STREQ(e[kReadout].text.get(), "007.2");
    EXPECT_EQ(e[kReadout].value, 7.25);
    // The slider holds its x value (2) apart from its main value (0.5, set through token 0x130).
    // The pixel offsets derived from them are checked exactly.
    EXPECT_EQ(e[kSlider].value_x, 2.0);
    EXPECT_EQ(e[kSlider].value, 0.5);
    EXPECT_EQ(e[kSlider].offset_x, 6.0);
    EXPECT_EQ(e[kSlider].offset_y, -35.0);
    // IconSel 1.9 selects icon 1: the index is truncated, not rounded, matching
    // IconImageIndex(1.9, 3) in the rules test.
    EXPECT_EQ(e[kIcon].icon_index, 1);
    EXPECT_STREQ(e[kLabel].text.get(), "");  // no callback: the text stays empty
    EXPECT_EQ(e[kLabel].value, 24.0);        // its first source
    // The buffer is the character count and the zero, and is lent only for the call.
    EXPECT_EQ(e[kReadout].text_size, 6u);
    EXPECT_EQ(e[kLabel].text_size, 4u);
    // After Update the definition's own string pointer is null again. The host lends its buffer
    // only during the callback, and the text that remains lives in the placement's elements.
    EXPECT_EQ(reinterpret_cast<StringElement*>(Dial().elements[kReadout].element)->string, nullptr);
}

// The first update sets the needle straight to its target. Later updates move it by at most the
// card's rate, which is 10 degrees per update here, going around the shorter arc.
TEST_F(HostPanel, NeedleTurnsAtMostItsRatePerUpdateTheShorterWay) {
    GaugeInstance& dial = PlaceDial();
    panel.SetToken(0x53, 350.0);
    panel.Update(dial);  // the first update puts the needle where it belongs
    EXPECT_EQ(dial.elements[kCard].needle_deg, 350.0);
    panel.SetToken(0x53, 25.0);  // 35 degrees on, across north
    std::vector<double> angles;
    for (int i = 0; i < 4; ++i) {
        panel.Update(dial);
        angles.push_back(dial.elements[kCard].needle_deg);
    }
    // Each step starts from the angle within a turn: the same directions.
    EXPECT_EQ(angles, (std::vector<double>{360.0, 10.0, 20.0, 25.0}));
}

TEST_F(HostPanel, FailureRecordsFreezeOrZeroAndKeepTheCallbackOut) {
    GaugeInstance& dial = PlaceDial();
    panel.SetToken(0x53, 12.0);
    panel.SetNamed("DialValue", 20.0);
    panel.Update(dial);
    ASSERT_STREQ(dial.elements[kReadout].text.get(), "012.0");

    // Key 20 freezes the card, the readout and the pointer: all alike.
    panel.SetFailure(20, true);
    panel.SetToken(0x53, 15.0);
    panel.SetNamed("DialValue", 5.0);
    trace.clear();
    panel.Update(dial);
    // While a failure record on the pointer is active, its callback is kept out entirely. So no
    // read of DialValue 5 appears, and the pointer keeps 20.
    EXPECT_FALSE(Traced("get_named_variable_value DialValue = 5"));
    EXPECT_EQ(dial.elements[kCard].value, 12.0);
    EXPECT_EQ(dial.elements[kCard].needle_deg, 12.0);
    EXPECT_STREQ(dial.elements[kReadout].text.get(), "012.0");
    EXPECT_EQ(dial.elements[kPointer].value, 20.0);

    // Key 10 comes first in the pointer's list: it shows 0 while both are active.
    panel.SetFailure(10, true);
    panel.Update(dial);
    EXPECT_EQ(dial.elements[kPointer].value, 0.0);
    EXPECT_DOUBLE_EQ(dial.elements[kPointer].needle_deg, 180.0);
    EXPECT_EQ(dial.elements[kCard].value, 12.0);

    // With both keys cleared, the next single Update reads fresh sources and calls the callback
    // again. The card, readout and pointer all catch up at once.
    panel.SetFailure(10, false);
    panel.SetFailure(20, false);
    panel.Update(dial);
    EXPECT_EQ(dial.elements[kCard].value, 15.0);
    EXPECT_STREQ(dial.elements[kReadout].text.get(), "015.0");
    EXPECT_EQ(dial.elements[kPointer].value, 5.0);
}

// A freeze that is active before any update has no earlier value to hold. So the card shows 0 and
// the readout's text stays empty even with the token at 12.
TEST_F(HostPanel, AFreezeBeforeTheFirstUpdateShowsZero) {
    panel.SetFailure(20, true);
    GaugeInstance& dial = PlaceDial();
    panel.SetToken(0x53, 12.0);
    panel.Update(dial);
    EXPECT_EQ(dial.elements[kCard].value, 0.0);
    EXPECT_STREQ(dial.elements[kReadout].text.get(), "");
}

// Place's third argument sets the width. Ordinals count placements of one gauge from 1, and each
// placement owns a separate readout text buffer.
TEST_F(HostPanel, PlacementsShareTheModuleButKeepTheirOwnElements) {
    GaugeInstance& first  = PlaceDial();
    GaugeInstance& second = panel.Place(Dial(), {100, 0}, 200);
    EXPECT_EQ(second.ordinal, 2);
    EXPECT_EQ(second.width, 200);
    EXPECT_EQ(first.width, 100);  // the default width
    EXPECT_EQ(panel.FindInstance(Dial(), 2), &second);
    EXPECT_NE(first.elements[kReadout].text.get(), second.elements[kReadout].text.get());

    // Updating only the second placement leaves the first one's readout empty. Element state is
    // per placement even though the token is shared.
    panel.SetToken(0x53, 3.0);
    panel.Update(second);
    EXPECT_STREQ(second.elements[kReadout].text.get(), "003.0");
    EXPECT_STREQ(first.elements[kReadout].text.get(), "");
    // One module: both placements' callbacks count into one named variable.
    panel.Update(first);
    EXPECT_EQ(panel.Named("DialCalls"), 2.0);
}

TEST_F(HostPanel, MouseFindsTheInnermostTooltipAndTheFirstLeftClickEntry) {
    // (49,49) lies in the inner area but (50,10) does not, so the inner box stops before x 50.
    // Click gives the result of the first left-click entry at the point (7), or nullopt when none
    // applies.
    struct Case {
        const char* label;
        PIXPOINT at;
        const char* tooltip;
        std::optional<BOOL32> click;
    } cases[] = {
        {"inner area", {10, 10}, "Upper left", 7},
        {"inner area, last pixel", {49, 49}, "Upper left", 7},
        {"outer area only", {50, 10}, "Whole dial", std::nullopt},
        {"entry without a left click", {60, 60}, "Whole dial", std::nullopt},
        {"outside every box", {100, 100}, nullptr, std::nullopt},
        {"negative point", {-1, 5}, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const char* tip = panel.Tooltip(Dial(), c.at);
        if (c.tooltip == nullptr) {
            EXPECT_EQ(tip, nullptr);
        } else {
            EXPECT_STREQ(tip, c.tooltip);
        }
        EXPECT_EQ(panel.Click(Dial(), c.at), c.click);
    }
    // Only the two inner-area cases reached a left-click entry, and the fixture counts each one in
    // Clicks.
    EXPECT_EQ(panel.Named("Clicks"), 2.0);
    // The Plain gauge answers neither a tooltip nor a click at a point where Dial would answer
    // both.
    EXPECT_EQ(panel.Tooltip(*panel.FindGauge("Plain"), {1, 1}), nullptr);
    EXPECT_EQ(panel.Click(*panel.FindGauge("Plain"), {1, 1}), std::nullopt);
}

TEST_F(HostPanel, NamedVariablesAreCreatedAtFirstLookupAndNeverLoseAWrite) {
    // Import entry 0 holds the services table the host filled in while attaching. The test calls
    // it directly, as module code would.
    PanelServices* services = static_cast<PanelServices*>(FixtureImportTable[0].ptr);
    // The first lookup of a name creates its variable with the value 0. A later lookup of the same
    // text returns the same identifier.
    NAMED_VAR_ID id         = services->check_named_variable("Fresh");
    EXPECT_EQ(services->get_named_variable_value(id), 0.0);
    services->set_named_variable_value(id, 4.5);
    EXPECT_EQ(panel.Named("Fresh"), 4.5);
    EXPECT_EQ(services->check_named_variable("Fresh"), id);
    // Identifiers never handed out read 0 and take no write.
    services->set_named_variable_value(9999, 1.0);
    services->set_named_variable_value(-1, 1.0);
    EXPECT_EQ(services->get_named_variable_value(9999), 0.0);
    EXPECT_EQ(services->get_named_variable_value(-1), 0.0);
    EXPECT_TRUE(Traced("set_named_variable_value #9999 1"));

    // lookup_var fills var_value from the token whose number is var.id, overwriting the -1 already
    // there.
    MODULE_VAR var{0x2F0, -1.0};
    panel.SetToken(0x2F0, 24.0);
    services->lookup_var(&var);
    EXPECT_EQ(var.var_value, 24.0);
    EXPECT_TRUE(Traced("lookup_var 0x2F0 = 24"));
    var.id = 0x12345;  // never set: 0
    services->lookup_var(&var);
    EXPECT_EQ(var.var_value, 0.0);
    panel.SetToken(0x12345, -3.0);  // past the flat table
    services->lookup_var(&var);
    EXPECT_EQ(var.var_value, -3.0);
}

// The panel remembers names by the address of their text; a caller that asks
// for another name from the same buffer still gets that other name.
TEST_F(HostPanel, ANameIsItsTextNotTheAddressItCameFrom) {
    PanelServices* services = static_cast<PanelServices*>(FixtureImportTable[0].ptr);
    char buffer[16]         = "BattSw";
    // The same buffer address asked twice with the same text gives the same identifier.
    NAMED_VAR_ID batt       = services->check_named_variable(buffer);
    EXPECT_EQ(services->check_named_variable(buffer), batt);
    // The text changes while the address stays the same. The host must compare text, or ResetSw
    // would come back as BattSw's identifier.
    std::snprintf(buffer, sizeof buffer, "%s", "ResetSw");
    NAMED_VAR_ID reset = services->check_named_variable(buffer);
    EXPECT_NE(reset, batt);
    EXPECT_EQ(reset, services->check_named_variable("ResetSw"));
    EXPECT_EQ(batt, services->check_named_variable("BattSw"));
}

// Many names from many buffers, so that remembered addresses share places
// and push each other out, then every buffer rewritten with another's name:
// each ask still gives its text's own identifier.
TEST_F(HostPanel, RememberedNamesStayTheirTextsOwnOnAFullTable) {
    // With 300 buffers the remembered addresses collide and evict each other. NamedId, looked up
    // by text, is the reference answer for every ask.
    PanelServices* services = static_cast<PanelServices*>(FixtureImportTable[0].ptr);
    constexpr int kNames    = 300;
    std::vector<std::array<char, 16>> buffers(kNames);
    auto write = [&](int shift) {
        for (int i = 0; i < kNames; ++i) {
            // shift rotates which buffer holds which name: with shift 7, buffer 0 gets "Name7" and
            // buffer 293 wraps around to "Name0".
            std::snprintf(buffers[i].data(), buffers[i].size(), "Name%d", (i + shift) % kNames);
        }
    };
    // Shifts 0,0,7,7,0 repeat a layout, then move every name to another buffer's address, then
    // move them back. Two rounds per layout make the second round go through whatever the first
    // one remembered.
    for (int shift : {0, 0, 7, 7, 0}) {
        write(shift);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kNames; ++i) {
                SCOPED_TRACE(buffers[i].data());
                ASSERT_EQ(services->check_named_variable(buffers[i].data()),
                          panel.NamedId(buffers[i].data()));
            }
        }
    }
}

// A cleared panel is a fresh one for the same module: no placements, every
// token and named variable back to 0, and names remembered by address
// forgotten with their identifiers.
TEST_F(HostPanel, ClearPanelKeepsTheModuleAndForgetsTheRest) {
    PanelServices* services   = static_cast<PanelServices*>(FixtureImportTable[0].ptr);
    // kLate is static so its address stays fixed, which lets the test ask for the same name from
    // the same address before and after clearing.
    static const char kLate[] = "Late";
    services->check_named_variable("Early");
    const NAMED_VAR_ID late = services->check_named_variable(kLate);
    services->set_named_variable_value(late, 2.0);
    panel.SetToken(0x2F0, 24.0);
    panel.SetToken(0x12345, -3.0);
    panel.SetFailure(7, true);
    PlaceDial();

    panel.ClearPanel();
    EXPECT_TRUE(panel.HasModule());
    EXPECT_TRUE(panel.Instances().empty());
    EXPECT_EQ(panel.Token(0x2F0), 0.0);
    EXPECT_EQ(panel.Token(0x12345), 0.0);
    EXPECT_FALSE(panel.FailureActive(7));
    // "Late" had identifier 1; it is now the first name, and reads 0.
    const NAMED_VAR_ID again = services->check_named_variable(kLate);
    // Identifiers restart from 0 after clearing. "Early" was forgotten too, so "Late", asked
    // first, now gets 0.
    EXPECT_EQ(again, 0);
    EXPECT_EQ(services->get_named_variable_value(again), 0.0);
    // Placement ordinals also restart, so the first Dial placement after clearing is 1 again.
    EXPECT_EQ(PlaceDial().ordinal, 1);
}

TEST_F(HostPanel, ASecondPanelCannotTakeAModuleWhileOneServes) {
    // The fixture's panel still serves and holds PanelHost::Current. So this panel's attach fails,
    // and the error says so.
    PanelHost other;
    std::string error;
    EXPECT_FALSE(other.AttachModule(&Linkage, ImportTable, "Drennomar", &error));
    EXPECT_NE(error.find("another panel"), std::string::npos);
}

// The real module, linked in, through the same host.
TEST(HostModule, DrivesTheLinkedModuleThroughItsTables) {
    PanelHost panel;
    std::string error;
    // This test uses no fixture: it attaches the real module through its own Linkage and
    // ImportTable.
    ASSERT_TRUE(panel.AttachModule(&Linkage, ImportTable, "Drennomar", &error)) << error;
    EXPECT_EQ(panel.Gauges().size(), 13u);
    EXPECT_EQ(ImportTable[0].ptr != nullptr, true);
    std::vector<std::string> trace;
    panel.SetTrace([&](std::string_view line) { trace.emplace_back(line); });
    panel.Place(*panel.FindGauge("SliderGauges"), {0, 0});
    panel.Place(*panel.FindGauge("HeadingCompass"), {0, 0});
    trace.clear();
    // Updating the second placement starts its trace with the element_list_update line, with
    // nothing traced before it.
    panel.Update(*panel.Instances()[1]);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0], "element_list_update SliderGauges:0");
    panel.UnloadModule();
    // Unloading clears the real module's services entry just as it does the fixture's.
    EXPECT_EQ(ImportTable[0].ptr, nullptr);
}

TEST(HostModule, LoadsLibrariesAndNamesWhatIsWrongWithBadOnes) {
    const std::string bin = ProgramFolder();
    {
        PanelHost panel;
        std::string error;
        ASSERT_TRUE(panel.LoadModule(bin + "HostFixture.gau", &error)) << error;
        // The module name is the file name without its folder and its .gau extension.
        EXPECT_EQ(panel.ModuleName(), "HostFixture");
        EXPECT_NE(panel.FindGauge("Dial"), nullptr);
        GaugeInstance& dial = panel.Place(*panel.FindGauge("Dial"), {0, 0});
        panel.SetToken(0x53, 1.5);
        panel.Update(dial);
        EXPECT_STREQ(dial.elements[kReadout].text.get(), "001.5");
    }
    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"FixtureUnended.gau", "the gauge table has no null end within 32 entries"},
        {"FixtureNoLinkage.gau", "does not export Linkage"},
        {"NoSuchModule.gau", "cannot load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PanelHost panel;
        std::string error;
        // Each bad file leaves the panel with no module, and the error text names the specific
        // problem.
        EXPECT_FALSE(panel.LoadModule(bin + c.file, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(panel.HasModule());
    }
}

// Hand-made broken modules: each list of a definition must end in bounds.
TEST(HostModule, RefusesMalformedDefinitions) {
    // These objects are static because the cases' spoil lambdas capture nothing, as function
    // pointers must not, so they can only reach static storage.
    static StaticImageElement root{};
    // The list holds the root itself and then a null end. Pointing the root's next_element at it
    // makes the root its own child.
    static PELEMENT_HEADER loop[] = {&root.header, nullptr};  // the root is its own child
    static PELEMENT_HEADER list[] = {&root.header};
    // Both tables are filled to their full size with real entries and no end marker, so any walk
    // over them must stop at the limit.
    static MouseRect unended_mouse[kMaxMouseEntries];
    static FailureRecord unended_failures[kMaxFailureRecords];
    static GAUGEHDR gauge{};
    static ModuleLinkage linkage{};
    static ImportEntry imports[2]     = {{kImportPanelServices, nullptr}, {0, nullptr}};
    static ImportEntry no_services[2] = {{0x1, nullptr}, {0, nullptr}};
    for (auto& r : unended_mouse) r = MOUSE_BEGIN();
    for (auto& f : unended_failures) f = {20, FAIL_ACTION_FREEZE, nullptr};

    // reset rebuilds a sound module before every case: one gauge "Broken" whose element list is
    // the lone root, as the table's only gauge.
    auto reset = [] {
        root                   = StaticImageElement{};
        gauge                  = GAUGEHDR{};
        gauge.gauge_name       = "Broken";
        gauge.elements_list    = list;
        linkage                = ModuleLinkage{};
        linkage.gauge_table[0] = &gauge;
    };
    struct Case {
        const char* label;
        void (*spoil)();
        ImportEntry* imports;
        const char* error;
    } cases[] = {
        {"sound", [] {}, imports, ""},
        {"cycle", [] { root.header.next_element = loop; }, imports, "appears twice"},
        {"kind", [] { root.header.element_type = ElementKind(9); }, imports,
         "unknown element kind"},
        {"mouse", [] { gauge.mouse_rect = unended_mouse; }, imports, "mouse table has no end"},
        {"failures", [] { root.header.failure_systems = unended_failures; }, imports,
         "failure list has no end"},
        {"no name", [] { gauge.gauge_name = nullptr; }, imports, "has no name"},
        {"no list", [] { gauge.elements_list = nullptr; }, imports, "has no element list"},
        {"no services entry", [] {}, no_services, "no panel-services entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        c.spoil();
        PanelHost panel;
        std::string error;
        bool ok = panel.AttachModule(&linkage, c.imports, "Broken", &error);
        // An empty expected error means success is expected. find("") returns 0, so the second
        // check holds for the sound case as well.
        EXPECT_EQ(ok, *c.error == '\0') << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ElementRules, NonlinearityInterpolatesDirectionsAndHoldsBeyondTheEnds) {
    const Nonlinearity table[] = {
        {{10, 50}, 0.0, 0.0},   // 180: left of the pivot
        {{50, 10}, 10.0, 0.0},  // 270: above
        {{90, 50}, 20.0, 0.0},  // 360: right
    };
    const PIXPOINT pivot{50, 50};
    struct Case {
        const char* label;
        double value;
        double angle;
    } cases[] = {
        {"first entry", 0.0, 180.0}, {"below the first", -5.0, 180.0},
        {"NaN", kNaN, 180.0},        {"-inf", -kInf, 180.0},
        {"between", 5.0, 225.0},     {"second", 10.0, 270.0},
        {"between 2", 15.0, 315.0},  {"last", 20.0, 360.0},
        {"beyond", 1e9, 360.0},      {"+inf", kInf, 360.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Values below the first entry, NaN and -inf all hold the first angle (180). Values past
        // the last entry and +inf hold the last angle (360).
        EXPECT_DOUBLE_EQ(NonlinearityAngle(table, 3, pivot, c.value), c.angle);
    }
    // With the count at 1 only the first entry is used, so any value gives its angle.
    EXPECT_DOUBLE_EQ(NonlinearityAngle(table, 1, pivot, 99.0), 180.0);
}

TEST(ElementRules, TurnNeedleAndIconIndex) {
    struct Turn {
        const char* label;
        double current, target, rate, result;
    } turns[] = {
        {"within reach", 10.0, 15.0, 6.0, 15.0},
        {"limited", 10.0, 40.0, 6.0, 16.0},
        {"limited backward", 10.0, -40.0, 6.0, 4.0},
        {"across north", 350.0, 10.0, 6.0, 356.0},
        {"reached across north", 358.0, 1.0, 6.0, 1.0},
        {"no limit", 0.0, 170.0, 0.0, 170.0},
        {"NaN limit", 0.0, 170.0, kNaN, 170.0},
        {"NaN target stays", 33.0, kNaN, 6.0, 33.0},
        {"inf target stays", 33.0, kInf, 6.0, 33.0},
        // Huge angles: 1e18 is 280 (-80) degrees round, 1e300 is 0.
        {"huge target, the shorter way", 0.0, 1e18, 6.0, -6.0},
        {"huge negative target, the shorter way", 0.0, -1e18, 6.0, 6.0},
        {"huge target within reach", -78.0, 1e18, 6.0, 1e18},
        {"from a huge angle, within reach", 1e18, -78.0, 6.0, -78.0},
        {"from a huge angle, limited", 1e18, 90.0, 6.0, 286.0},
        {"far target does not jump", 100.0, 1e300, 6.0, 94.0},
        {"from a far angle", -1e300, 10.0, 6.0, 6.0},
    };
    // From 1e18 (280 within a turn), the shorter way to 90 is +170, so one 6-degree step gives
    // 286. 1e300 is 0 within a turn, so from 100 the needle steps back to 94. A rate of 0 or NaN
    // sets no limit.
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.label);
        EXPECT_DOUBLE_EQ(TurnNeedle(t.current, t.target, t.rate), t.result);
    }
    // Sent to 1e18 from 0, the needle goes the 80 degrees back in 6-degree
    // steps and lands on the target at the 14th.
    double needle = 0.0;
    for (int step = 1; step <= 13; ++step) {
        needle = TurnNeedle(needle, 1e18, 6.0);
        // After 13 steps the needle is at -78, 2 degrees short of -80, which is 1e18 within a
        // turn.
        ASSERT_EQ(needle, -6.0 * step);
    }
    // The 14th step is within reach, so it returns the target value itself, 1e18, not its angle
    // within a turn.
    EXPECT_EQ(TurnNeedle(needle, 1e18, 6.0), 1e18);
    struct Icon {
        double value;
        SINT32 count;
        int index;
    } icons[] = {{0.0, 2, 0},  {1.0, 2, 1},  {1.9, 3, 1},   {2.0, 3, 2}, {5.0, 3, 2}, {-1.0, 2, 0},
                 {kNaN, 2, 0}, {kInf, 2, 1}, {-kInf, 2, 0}, {1.0, 1, 0}, {1.0, 0, 0}, {0.99, 2, 0}};
    // The index truncates the value and clamps it to count-1, so +inf gives 1 with two images.
    // Negative values, NaN, -inf and counts of 0 or 1 all give 0.
    for (const Icon& i : icons) {
        SCOPED_TRACE(i.value);
        EXPECT_EQ(IconImageIndex(i.value, i.count), i.index);
    }
}

}  // namespace
}  // namespace drennomar::host
