// The machine that runs a 32-bit Windows module: its memory, the emulated
// CPU and the host's routines and data inside it, and what the rooms of the
// emulated module (this folder) share. Private to this folder: the rest of
// the host sees host/library/emulated/emulated_module.h only.
//
//   machine.cpp       memory, the two CPUs, calling into the module
//   emulator.cpp      the emulated CPU (any host)
//   processor.cpp     this machine's own processor, in its 32-bit mode
//                     (x86-64 Linux)
//   stand_ins.cpp     the stand-ins of KERNEL32.dll and msvcrt.dll
//   services32.cpp    the panel services, 32-bit side
//   trampolines.cpp   native routines that run the module's
//   mirror.cpp        the native mirror of the definitions, and bringing it
//                     level with the module's own around every call
//   emulated_module.cpp  loading and unloading
#pragma once

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/library/emulated/emulated_module.h"
#include "host/library/pe_image.h"
#include "panel/services.h"

namespace drennomar::host {

namespace emulated {

// Where things live in the emulated address space. The image goes at a base
// other than the one it prefers, so that its relocations are exercised.
constexpr std::uint32_t kHostBase  = 0x00100000;  // stand-ins, host data
constexpr std::uint32_t kHostSize  = 0x00010000;
constexpr std::uint32_t kStackBase = 0x00200000;
constexpr std::uint32_t kStackSize = 0x00100000;
constexpr std::uint32_t kHeapBase  = 0x01000000;
constexpr std::uint32_t kHeapSize  = 0x01000000;
constexpr std::uint32_t kImageBase = 0x10000000;

// Inside the host region.
constexpr std::uint32_t kStubSize     = 32;  // one stand-in or service routine each
constexpr std::uint32_t kMaxStubs     = 0x4000 / kStubSize;
constexpr std::uint32_t kDoubleResult = kHostBase + 0x8000;  // a stub's double result
constexpr std::uint32_t kDoubleReturn = kHostBase + 0x8008;  // a routine's double result
constexpr std::uint32_t kErrno        = kHostBase + 0x8010;
constexpr std::uint32_t kMbCurMax     = kHostBase + 0x8014;
constexpr std::uint32_t kCallTarget   = kHostBase + 0x8018;  // the routine an entry calls
constexpr std::uint32_t kGdt          = kHostBase + 0x8020;
constexpr std::uint32_t kLconv        = kHostBase + 0x8040;
constexpr std::uint32_t kTexts        = kHostBase + 0x8100;  // the texts below
constexpr std::uint32_t kTextPoint    = kTexts;              // "."
constexpr std::uint32_t kTextEmpty    = kTexts + 2;          // ""
constexpr std::uint32_t kTextLocale   = kTexts + 4;          // "C"
constexpr std::uint32_t kTextError    = kTexts + 8;          // "unknown error"
constexpr std::uint32_t kIob          = kHostBase + 0x8200;  // 20 FILE records of 32 bytes
constexpr std::uint32_t kServices32   = kHostBase + 0x8500;
constexpr std::uint32_t kTeb          = kHostBase + 0x9000;
constexpr std::uint32_t kTlsPointers  = kHostBase + 0xA000;
constexpr std::uint32_t kReturnDouble = kHostBase + 0xB000;
constexpr std::uint32_t kReturnVoid   = kReturnDouble + 6;
constexpr std::uint32_t kInittermCode = kHostBase + 0xC000;
constexpr std::uint32_t kEnterVoid    = kHostBase + 0xD000;  // where calls enter
constexpr std::uint32_t kEnterDouble  = kEnterVoid + 16;
// The processor's ways out of the module's code and back in (processor.cpp).
constexpr std::uint32_t kLeave32          = kHostBase + 0xE000;  // 32-bit: to the host
constexpr std::uint32_t kLeave64          = kHostBase + 0xE010;  // 64-bit: on to the host
constexpr std::uint32_t kResume           = kHostBase + 0xE020;  // back after a service
constexpr std::uint32_t kLeaveFaulted     = kHostBase + 0xE030;
constexpr std::uint32_t kLeaveRunaway     = kHostBase + 0xE040;
constexpr std::uint32_t kProbe            = kHostBase + 0xE050;
constexpr std::uint32_t kFaultStack       = kHostBase + 0xFF00;  // where a faulted call leaves from
constexpr std::uint32_t kDllProcessAttach = 1;
constexpr std::uint32_t kDllProcessDetach = 0;

std::string Hex(std::uint32_t value);

/// Reports a fault or runaway through the failure handler, or prints it and
/// ends the program with status 2.
[[noreturn]] void Fail(const std::string& message);
EmulatedModule::FailureHandler& Handler();

// Unicorn, opened on first use with its symbols kept to itself: the
// library carries its own copies of many GLib functions under GLib's names,
// which must not take the place of the real ones that the drawing code's
// Pango and Cairo call.
struct UnicornApi {
    decltype(&uc_open) open               = nullptr;
    decltype(&uc_close) close             = nullptr;
    decltype(&uc_emu_start) emu_start     = nullptr;
    decltype(&uc_emu_stop) emu_stop       = nullptr;
    decltype(&uc_hook_add) hook_add       = nullptr;
    decltype(&uc_mem_map_ptr) mem_map_ptr = nullptr;
    decltype(&uc_reg_read) reg_read       = nullptr;
    decltype(&uc_reg_write) reg_write     = nullptr;
    decltype(&uc_strerror) strerror       = nullptr;
    std::string error;
};

const UnicornApi& Uc();

struct Region {
    std::uint32_t base  = 0;
    std::uint32_t size  = 0;
    std::uint8_t* bytes = nullptr;  // at `base` itself when the processor runs the code
};

// The kinds of native routine the mirror hands the panel.
enum Kind {
    kVoid,
    kInstall,
    kGenerate,
    kCallback,
    kNeedle,
    kString,
    kSlider,
    kIcon,
    kMouse,
    kKinds
};
constexpr int kPoolSize = 96;

// What runs the module's code: Unicorn's emulated CPU, or this machine's own
// processor in its 32-bit mode.
enum class Cpu { kEmulator, kProcessor };

// How a call into the module ended.
struct Outcome {
    std::uint32_t eax = 0;
    std::uint32_t eip = 0;      // where the module's code stopped
    bool runaway      = false;  // stopped at its budget
};

}  // namespace emulated

// The machine's members use the names above unqualified.
using namespace emulated;

struct EmulatedModule::Machine {
    std::string path;
    PeImage pe;
    Cpu cpu       = Cpu::kEmulator;
    uc_engine* uc = nullptr;
    std::vector<Region> regions;
    bool running = false;
    bool loading = false;   // in a TLS callback or DllMain: the thread block is wanted
    std::string fault;      // what the hooks saw go wrong in the current call
    std::uint32_t eax = 0;  // the EAX a served routine returns, set with Return

    // Stand-ins and services: one routine each in the host region.
    struct Stub {
        std::string name;
        void (*serve)(Machine&, std::uint32_t args);
    };
    std::vector<Stub> stubs;

    // The heap the module's malloc draws on: blocks of a power of two, each
    // after a 16-byte header holding its size class; freed blocks are kept
    // by class for reuse.
    std::uint32_t heap_top = kHeapBase;
    std::array<std::vector<std::uint32_t>, 32> free_blocks;

    // The mirror.
    ModuleLinkage linkage{};
    std::vector<ImportEntry> imports;
    std::size_t services_entry  = 0;  // index in imports (and in the module's table)
    std::uint32_t services_slot = 0;  // address of that entry's pointer in the module
    std::deque<std::string> texts;
    std::vector<std::unique_ptr<GAUGEHDR>> gauges;
    std::unordered_map<std::uint32_t, GAUGEHDR*> gauge_at;
    std::unordered_map<const GAUGEHDR*, std::uint32_t> gauge_address;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;  // elements, lists, tables
    std::unordered_map<std::uint32_t, ElementHeader*> element_at;
    std::unordered_map<const void*, std::uint32_t> element_address;
    struct Synced {
        ElementHeader* element;
        std::uint32_t address;
        std::uint32_t text  = 0;        // a string's text buffer in the module's memory
        std::uint8_t* bytes = nullptr;  // the element's record, as the host sees it
    };
    std::vector<Synced> synced;
    // The values of `synced` shared with the module's memory, flat, for the
    // syncs around every call; set up again when `synced` grows.
    struct Share {
        double* value;
        std::uint8_t* bytes;
    };
    std::vector<Share> shares;
    std::vector<std::size_t> strings;                      // the string elements among `synced`
    std::size_t shares_of = 0;                             // how many of `synced` the two cover
    std::unordered_map<std::uint32_t, std::string> names;  // named-variable names by address
    void* last_resource_handle  = nullptr;
    std::uint32_t point_scratch = 0;  // where a click handler finds its point

    // Blocks of the module's code run in the current call. Unicorn counts
    // instructions with a hook on every instruction, which doubles the cost
    // of a call; a hook on every block of the image costs a third. Every
    // block holds at least one instruction, so a call that has run its
    // budget's number of blocks has run past its budget of instructions.
    std::uint64_t blocks_run = 0;
    bool out_of_budget       = false;

    ~Machine() { Close(); }

    std::uint8_t* Ptr(std::uint32_t address, std::uint32_t n) {
        for (Region& r : regions) {
            if (address >= r.base && address - r.base <= r.size &&
                n <= r.size - (address - r.base)) {
                return r.bytes + (address - r.base);
            }
        }
        return nullptr;
    }
    std::uint8_t* Need(std::uint32_t address, std::uint32_t n, const char* what) {
        std::uint8_t* p = Ptr(address, n);
        if (p == nullptr) {
            fault = std::string(what) + " at " + Hex(address) + " outside the module's memory";
            Stop();
        }
        return p;
    }
    template <typename T>
    bool Read(std::uint32_t address, T& out) {
        const std::uint8_t* p = Ptr(address, sizeof(T));
        if (p == nullptr) return false;
        std::memcpy(&out, p, sizeof(T));
        return true;
    }
    template <typename T>
    void Write(std::uint32_t address, const T& value) {
        if (std::uint8_t* p = Ptr(address, sizeof(T))) std::memcpy(p, &value, sizeof(T));
    }
    std::uint32_t U32(std::uint32_t address) {
        std::uint32_t v = 0;
        Read(address, v);
        return v;
    }
    /// The zero-ended text at `address`, at most `limit` characters; nothing
    /// if it is not all in memory.
    std::optional<std::string> Text(std::uint32_t address, std::size_t limit = 65536) {
        const std::uint8_t* p = Ptr(address, 1);
        if (p == nullptr) return std::nullopt;
        const std::size_t room = Room(address);
        const std::size_t n = strnlen(reinterpret_cast<const char*>(p), std::min(room, limit + 1));
        if (n == room || n > limit) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    /// The bytes from `address` to the end of its region (0 outside).
    std::size_t Room(std::uint32_t address) {
        for (const Region& r : regions) {
            if (address >= r.base && address - r.base < r.size) return r.size - (address - r.base);
        }
        return 0;
    }

    /// A served routine's result in EAX.
    void Return(std::uint32_t v) { eax = v; }
    void ReturnDouble(double v) { Write(kDoubleResult, v); }
    std::uint32_t Arg(std::uint32_t args, int i) { return U32(args + 4u * std::uint32_t(i)); }
    /// Ends the current call once the routine being served returns; `fault`
    /// says why.
    void Stop() {
        if (cpu == Cpu::kEmulator && uc != nullptr) Uc().emu_stop(uc);
    }

    std::uint32_t Allocate(std::uint32_t n) {
        int size_class = 4;
        while (size_class < 31 && (1u << size_class) < n) ++size_class;
        if (size_class >= 31) return 0;
        auto& list = free_blocks[std::size_t(size_class)];
        std::uint32_t block;
        if (!list.empty()) {
            block = list.back();
            list.pop_back();
        } else {
            const std::uint32_t need = 16u + (1u << size_class);
            if (kHeapBase + kHeapSize - heap_top < need) return 0;
            block = heap_top;
            heap_top += need;
        }
        Write(block, std::uint32_t(size_class));
        return block + 16;
    }
    std::uint32_t BlockSize(std::uint32_t p) { return 1u << (U32(p - 16) & 31); }
    void Release(std::uint32_t p) {
        if (p < kHeapBase + 16 || p >= heap_top) return;
        free_blocks[U32(p - 16) & 31].push_back(p - 16);
    }

    /// A routine the host serves: the module calls it like any other; its
    /// code hands the call to `serve` (on the emulator an int3 the emulator
    /// traps, on the processor a jump out to the host), then loads a double
    /// result if it has one and returns, taking `pop_bytes` of arguments.
    std::uint32_t AddStub(std::string name, void (*serve)(Machine&, std::uint32_t),
                          std::uint32_t pop_bytes, bool returns_double);
    /// A routine that answers in place, with no trip to the host: sets EAX
    /// to `result` (if any) and returns, taking `pop_bytes` of arguments.
    std::uint32_t AddInPlace(std::string name, std::optional<std::uint32_t> result,
                             std::uint32_t pop_bytes);
    /// A routine that is `code` itself (at most kStubSize bytes).
    std::uint32_t AddCode(std::string name, std::span<const std::uint8_t> code);

    /// Starts the processor if it runs here and DRENNOMAR_PE32_CPU does not
    /// ask for the emulator, else the emulator; maps the memory and lays out
    /// the host's routines and data.
    bool Start(std::string* error);
    /// Frees the memory and the CPU.
    void Close();

    // -- Calling into the module (machine.cpp) ----------------------------
    std::uint32_t Call(std::uint32_t routine, std::initializer_list<std::uint32_t> args,
                       bool returns_double, const std::string& label, double* result = nullptr);
    void SyncToModule();
    void SyncFromModule();
    void ShareValues();

  private:
    /// The next routine of the host region: `code`, and `serve` for the
    /// host to run when it traps or leaves.
    std::uint32_t Place(std::string name, void (*serve)(Machine&, std::uint32_t),
                        std::span<const std::uint8_t> code);
    bool MapRegions();
    void LayOut();
};

namespace emulated {

using Machine = EmulatedModule::Machine;

/// The emulated module the trampolines serve (one at a time).
extern Machine* gActive;

// -- stand_ins.cpp ------------------------------------------------------------
/// Fills every import slot of the image; false with the first import the
/// host does not provide.
bool ResolveImports(Machine& m, std::string* error);

// -- services32.cpp -----------------------------------------------------------
/// The panel services the panel stored in the mirror's ImportTable, or null.
PanelServices* NativeServices(Machine& m);
/// Writes the table the module finds in its ImportTable.
void AddServices(Machine& m);

// -- trampolines.cpp ----------------------------------------------------------
/// The native routines of each kind, every one bound to a slot.
struct TrampolinePools {
    std::array<QUERY_ROUTINE, kPoolSize> void_routines;
    std::array<INSTALL_ROUTINE, kPoolSize> install_routines;
    std::array<GENERATE_ROUTINE, kPoolSize> generate_routines;
    std::array<GAUGE_CALLBACK, kPoolSize> gauge_callbacks;
    std::array<NEEDLE_UPDATE_CALLBACK, kPoolSize> needle_callbacks;
    std::array<STRING_UPDATE_CALLBACK, kPoolSize> string_callbacks;
    std::array<SLIDER_UPDATE_CALLBACK, kPoolSize> slider_callbacks;
    std::array<ICON_UPDATE_CALLBACK, kPoolSize> icon_callbacks;
    std::array<MOUSE_FUNCTION, kPoolSize> mouse_handlers;
};
const TrampolinePools& Pools();
/// The slot of `kind` that runs the module's routine at `address`, shared by
/// every use of that routine; -1 when the pool is used up.
int SlotFor(Kind kind, std::uint32_t address, const std::string& label);
/// Frees every slot, for a module loaded afresh.
void ResetSlots();

// -- emulator.cpp -------------------------------------------------------------
/// Opens Unicorn for `m`, before its memory is mapped.
bool OpenEmulator(Machine& m, std::string* error);
/// Hooks, registers and the segments the thread block needs, after the
/// memory is laid out.
bool StartEmulator(Machine& m, std::string* error);
/// Maps a region of the machine's memory into the emulator.
bool MapIntoEmulator(Machine& m, const Region& r);
/// Runs the module's code from `entry` with ESP at `sp` until it reaches
/// kReturnVoid, faults (m.fault says how) or runs past its budget.
Outcome RunOnEmulator(Machine& m, std::uint32_t entry, std::uint32_t sp);
std::string EmulatorBudget();

// -- processor.cpp ------------------------------------------------------------
/// Sets up the processor's 32-bit mode for `m`, whose regions are already
/// mapped, and proves it runs; false (with why) where it cannot.
bool StartProcessor(Machine& m, std::string* error);
/// Memory at exactly `base` below 4 GiB, or null.
std::uint8_t* MapFixed(std::uint32_t base, std::uint32_t size);
void UnmapFixed(std::uint8_t* bytes, std::uint32_t size);
/// As RunOnEmulator, on the processor.
Outcome RunOnProcessor(Machine& m, std::uint32_t entry, std::uint32_t sp);
std::string ProcessorBudget();
/// The code of a stub that leaves for the host (`at` is where it lies).
std::size_t ProcessorStubEntry(std::uint32_t at, std::uint8_t* code);

// -- mirror.cpp ---------------------------------------------------------------
/// Builds the native mirror of the module's Linkage and ImportTable.
bool BuildMirror(Machine& m, std::uint32_t linkage_at, std::uint32_t imports_at,
                 std::string* error);

}  // namespace emulated

}  // namespace drennomar::host
