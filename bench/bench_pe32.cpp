// What the 32-bit Windows module costs when the panel host runs it, on the
// processor in its 32-bit mode (`pe32`) and in the emulator
// (`pe32_emulator`), beside the same figures of the native module loaded
// from its library file: a Control step, one update of all thirteen gauges,
// and the default drive without pictures (the built-in drive on the
// built-in panel, as `drennomar-panel --panel default` runs `drive
// default`). The 32-bit drives' lines also report how many times the native
// drive's time they took (`x_native`: each drive against a native one run
// just after it, the median of those ratios). The
// drives are timed by the CPU time of the thread that runs them, which a
// shared machine's load leaves alone (the processor's watchdog sleeps in a
// thread of its own).
//
//   drennomar_bench_pe32 NATIVE.gau PE32.gau [benchmark flags]
//   drennomar_bench_pe32 --steps MODULE.gau N
//                          N Control steps and nothing else, to count the
//                          host process's instructions (bench/run.sh; a
//                          32-bit module counted so runs in the emulator,
//                          DRENNOMAR_PE32_CPU=emulator, as valgrind does not
//                          follow the processor into its 32-bit mode)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include <sstream>

#include "host/all_verbs.h"
#include "host/core/panel_host.h"
#include "host/drive/drive.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/script/script.h"
#include "panel/tokens.h"
#include "rover_on_the_move.h"

namespace drennomar::bench {
namespace {

// A rover on the move (rover_on_the_move.h).
struct LoadedPanel {
    LoadedPanel(const std::string& path, bool place_all) {
        std::string error;
        if (!host.LoadModule(path, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            std::exit(1);
        }
        control = host.FindGauge("Control");
        if (place_all) {
            for (const host::GaugeDef& g : host.Gauges()) host.Place(g, {0, 0});
        }
        SetUpDrive(host);
    }
    void Step() { host.CallGaugeCallback(*control, PANEL_SERVICE_PRE_UPDATE, 0); }
    host::PanelHost host;
    const host::GaugeDef* control = nullptr;
};

void ControlStep(benchmark::State& state, const std::string& path) {
    LoadedPanel panel(path, false);
    panel.Step();  // draws the random parameters once
    for (auto _ : state) panel.Step();
}

void UpdateAll(benchmark::State& state, const std::string& path) {
    LoadedPanel panel(path, true);
    panel.host.UpdateAll();
    for (auto _ : state) panel.host.UpdateAll();
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The built-in drive on the built-in panel, headless (its lines are
// dropped): seconds of CPU from loading the module to the drive's end.
double DriveSeconds(const std::string& path) {
    const double start = ThreadCpuSeconds();
    host::PanelHost panel;
    std::string error;
    if (!panel.LoadModule(path, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    // The drive's lines are dropped; what goes wrong is said.
    auto drop = [](std::string_view) {};
    auto say  = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    };
    host::ScriptInterpreter interpreter(panel, drop, say);
    host::AddAllVerbs(interpreter);
    host::InstallDrive(interpreter);
    host::ConfigReport report;
    host::PlacePanelConfig(panel, host::DefaultPanelConfig(), &report);
    std::istringstream script("drive default\n");
    if (!interpreter.RunStream(script, "bench")) std::exit(1);
    return ThreadCpuSeconds() - start;
}

void DefaultDrive(benchmark::State& state, const std::string& path, const std::string& native) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double s = DriveSeconds(path);
        state.SetIterationTime(s);
        // Each drive against a native one run just after it: the machine's
        // other work slows both alike, or shows as one ratio of several.
        if (!native.empty()) ratios.push_back(s / DriveSeconds(native));
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["x_native"] = ratios[ratios.size() / 2];
    }
}

}  // namespace
}  // namespace drennomar::bench

int main(int argc, char** argv) {
    using drennomar::bench::LoadedPanel;
    if (argc == 4 && std::strcmp(argv[1], "--steps") == 0) {
        LoadedPanel panel(argv[2], false);
        for (long i = 0, n = std::atol(argv[3]); i < n; ++i) panel.Step();
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: drennomar_bench_pe32 NATIVE.gau PE32.gau [benchmark flags]\n");
        return 2;
    }
    const std::string native = argv[1], pe32 = argv[2];
    using namespace drennomar::bench;
    // The 32-bit module on each CPU that can run it here: the processor in
    // its 32-bit mode, and the emulator.
    struct Cpu {
        const char* suffix;
        const char* name;
    };
    const Cpu cpus[] = {{"pe32", "processor"}, {"pe32_emulator", "emulator"}};
    auto on          = [](const char* cpu, auto run) {
        return [cpu, run](benchmark::State& state, auto... args) {
            setenv("DRENNOMAR_PE32_CPU", cpu, 1);
            run(state, args...);
            unsetenv("DRENNOMAR_PE32_CPU");
        };
    };
    benchmark::RegisterBenchmark("ControlStep/native", ControlStep, native);
    for (const Cpu& cpu : cpus) {
        benchmark::RegisterBenchmark((std::string("ControlStep/") + cpu.suffix).c_str(),
                                     on(cpu.name, ControlStep), pe32);
    }
    benchmark::RegisterBenchmark("UpdateAllThirteenGauges/native", UpdateAll, native);
    for (const Cpu& cpu : cpus) {
        benchmark::RegisterBenchmark((std::string("UpdateAllThirteenGauges/") + cpu.suffix).c_str(),
                                     on(cpu.name, UpdateAll), pe32);
    }
    benchmark::RegisterBenchmark("DefaultDrive/native", DefaultDrive, native, std::string())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const Cpu& cpu : cpus) {
        benchmark::RegisterBenchmark((std::string("DefaultDrive/") + cpu.suffix).c_str(),
                                     on(cpu.name, DefaultDrive), pe32, native)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(std::string(cpu.name) == "processor" ? 5 : 1);
    }
    argv[2] = argv[0];  // the benchmark flags follow the program's name
    argc -= 2;
    argv += 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
