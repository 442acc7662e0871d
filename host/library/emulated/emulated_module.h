// A 32-bit Windows module library (PE32, Intel 386) run by the host as the
// simulator's own process would run it: on this machine's processor in its
// 32-bit mode where it can (x86-64 Linux), else by CPU emulation.
//
// The host loads the image as the Windows loader does (host/library/
// pe_image.h), serves the functions it imports from KERNEL32.dll and
// msvcrt.dll with stand-ins of its own, runs its TLS callbacks and entry
// point, and then offers the two exported tables as native ones: a mirror of
// the module's definitions, read through the 32-bit layouts of
// host/library/module_layout32.h, whose routine, callback and handler
// pointers are native functions that run the module's code in its CPU. The
// panel takes the mirror on like any module's tables and never knows the
// difference.
//
// Around every call into the module the mirror and the module's own
// definitions are brought level: what the panel writes (source variables'
// values, the text buffer a string callback fills) goes into the module's
// memory before the call, and what the module changes (image flags, the
// text, values it looked up) comes back after it. The panel services the
// module calls are 32-bit routines that trap to the host and call the
// services the panel stored in the mirror's ImportTable, with their
// arguments translated.
//
// A call that faults, or that runs past its budget (instructions in the
// emulator, seconds on the processor), cannot return to the panel: the host
// reports it (naming the library file, the routine, its address and what
// happened) on standard error and ends with status 2, or calls the handler
// set with SetFailureHandler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace drennomar::host {

class EmulatedModule {
  public:
    /// Instructions one call into the module may run in the emulator before
    /// it is taken as a runaway (on the processor: 2 seconds).
    static constexpr std::uint64_t kInstructionBudget = 50'000'000;

    /// Loads the library file at `path`. On failure returns null with what
    /// is wrong in `error` (the file is not named).
    static std::unique_ptr<EmulatedModule> Load(const std::string& path, std::string* error);

    /// Runs the library's detach notifications and frees the module's CPU
    /// and memory.
    ~EmulatedModule();
    EmulatedModule(const EmulatedModule&)            = delete;
    EmulatedModule& operator=(const EmulatedModule&) = delete;

    /// The native mirror of the exported table `name` ("Linkage" or
    /// "ImportTable"), or null.
    void* Symbol(const char* name) const;

    /// The bytes of a resource of the image's own resource section, or an
    /// empty span.
    std::span<const std::uint8_t> ResourceBytes(std::uint16_t type, std::uint16_t id,
                                                std::uint16_t language) const;

    /// Where faults and runaways go: the handler gets the whole message and
    /// must not return (throw or end the program). An empty function puts
    /// back the default, which prints the message and exits with status 2.
    using FailureHandler = std::function<void(const std::string& message)>;
    static void SetFailureHandler(FailureHandler handler);

    struct Machine;

  private:
    explicit EmulatedModule(std::unique_ptr<Machine> machine);
    std::unique_ptr<Machine> machine_;
};

}  // namespace drennomar::host
