// What the drive's animation costs with each WebP encoder setting: the
// default drive on the default panel, drawn and written as
// `drennomar-panel --panel default --out DIR examples/drive.panel` does it,
// once per setting. Prints, per setting, the whole drive's CPU and wall
// time and the size of drive.webp (docs/rendering.md).
//
//   drennomar_bench_animation [OUT_DIR]      (default: a folder under /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "host/all_verbs.h"
#include "host/core/panel_host.h"
#include "host/drawing/module_bitmaps.h"
#include "host/drive/drive.h"
#include "host/library/loader.h"
#include "host/panel_files/default_panel.h"
#include "host/panel_files/panel_config.h"
#include "host/pictures/drive_pictures.h"
#include "host/pictures/window_scenes.h"
#include "host/script/script.h"

namespace drennomar::bench {
namespace {

struct Setting {
    const char* name;
    host::AnimationSettings settings;
};

constexpr Setting kSettings[] = {
    {"lossy q80 method 0", {.lossless = false, .quality = 80, .method = 0}},
    {"lossy q80 method 2", {.lossless = false, .quality = 80, .method = 2}},
    {"lossy q80 method 4", {.lossless = false, .quality = 80, .method = 4}},
    {"lossy q60 method 0", {.lossless = false, .quality = 60, .method = 0}},
    {"lossless effort 0 method 0", {.lossless = true, .quality = 0, .method = 0}},
    {"lossless effort 25 method 0", {.lossless = true, .quality = 25, .method = 0}},
    {"lossless effort 25 method 1", {.lossless = true, .quality = 25, .method = 1}},
    {"lossless effort 50 method 2", {.lossless = true, .quality = 50, .method = 2}},
    {"lossless effort 75 method 4", {.lossless = true, .quality = 75, .method = 4}},
};

/// One drive with `setting`; false if anything failed.
bool Drive(const std::string& module, std::shared_ptr<host::BitmapSource> bitmaps,
           const std::filesystem::path& dir, const Setting& setting) {
    // Every setting writes into the same folder, so clearing it first keeps the previous setting's
    // drive.webp from being measured as this one's size.
    std::filesystem::remove_all(dir);
    // Both clocks start before the module is loaded, so loading, placing the panel, driving,
    // encoding and unloading are all counted. std::clock gives the processor time of the whole
    // program, not just this thread.
    const auto wall_start        = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();

    host::PanelHost panel;
    std::string error;
    if (!panel.LoadModule(module, &error)) {
        std::fprintf(stderr, "%s: %s\n", module.c_str(), error.c_str());
        return false;
    }
    host::ConfigReport report;
    host::PlacePanelConfig(panel, host::DefaultPanelConfig(), &report);
    host::RendererPainter painter(std::move(bitmaps));
    host::DrivePicturesOptions options;
    options.out_dir   = dir.string();
    options.progress  = false;
    options.animation = setting.settings;
    // The pictures get the same start as the wall clock, so the first-picture time printed beside
    // the wall time is measured from the same moment.
    options.start     = wall_start;
    host::DrivePictures pictures(painter, options);
    // The first line sink throws its lines away. The second copies its lines to stderr.
    host::ScriptInterpreter interpreter(
        panel, [](std::string_view) {},
        [](std::string_view line) {
            std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
        });
    host::AddAllVerbs(interpreter);
    host::InstallDrive(interpreter, &pictures);
    // Because of &&, Finish is skipped when the drive line fails, and ok stays false.
    bool ok = interpreter.RunLine("drive default", "bench", 1) && pictures.Finish(&error);
    const double first = pictures.SecondsToFirstPicture();
    // The module is unloaded before the clocks are read, so its unloading cost is part of both
    // figures.
    panel.UnloadModule();

    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::error_code ec;
    // The error_code overload does not throw when drive.webp is missing; it sets ec instead, which
    // is then treated as a failed drive.
    const auto bytes = std::filesystem::file_size(dir / "drive.webp", ec);
    // When only the file is missing, error can be empty and the message just ends after "failed".
    if (!ok || ec) {
        std::fprintf(stderr, "%s: the drive failed %s\n", setting.name, error.c_str());
        return false;
    }
    // KB here means 1000 bytes: 2,500,000 bytes prints as 2500 KB.
    std::printf("| %-28s | %5.2f s | %5.2f s | %5.2f s | %7.0f KB |\n", setting.name, cpu, wall,
                first, static_cast<double>(bytes) / 1000.0);
    // Flushing after each row makes it appear as soon as its setting finishes, even when stdout is
    // a pipe.
    std::fflush(stdout);
    return true;
}

}  // namespace
}  // namespace drennomar::bench

int main(int argc, char** argv) {
    using namespace drennomar;
    // The default folder name carries the process id, so two runs at once do not clear each
    // other's output.
    std::filesystem::path dir = argc > 1
                                    ? std::filesystem::path(argv[1])
                                    : std::filesystem::temp_directory_path() /
                                          ("drennomar-animation-" + std::to_string(::getpid()));
    const std::string module  = host::ProgramFolder() + "Drennomar.gau";
    // The bitmaps are opened once and shared by every setting. Each Drive call gets its own copy
    // of the shared_ptr and moves it into its painter.
    auto bitmaps              = host::OpenModuleBitmaps(module);
    std::printf(
        "The default drive with pictures, per WebP setting (CPU, wall, first picture, size)\n\n");
    std::printf("| Setting | CPU | Wall | First picture | drive.webp |\n|---|---|---|---|---|\n");
    bool ok = true;
    // Drive is evaluated before && ok, so one failed setting does not skip the settings after it;
    // ok just ends false.
    for (const bench::Setting& s : bench::kSettings)
        ok = bench::Drive(module, bitmaps, dir, s) && ok;
    // Only the default temporary folder is removed. A folder given on the command line keeps the
    // output of the last setting alone, since each Drive clears it first.
    if (argc <= 1) std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
