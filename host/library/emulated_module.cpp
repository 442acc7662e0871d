// The emulated module: memory, the CPU, the loader's work, the stand-ins of
// the imported functions, the 32-bit panel services and the mirror.
//
// [SECTION] Memory and the CPU
// [SECTION] Calling into the module
// [SECTION] Stand-ins of KERNEL32.dll and msvcrt.dll
// [SECTION] The panel services, 32-bit side
// [SECTION] Trampolines: native routines that run the module's
// [SECTION] The mirror of the definitions
// [SECTION] Loading
#include "host/library/emulated_module.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/library/module_layout32.h"
#include "host/library/pe_image.h"
#include "panel/services.h"

namespace drennomar::host {

namespace l32 = layout32;

namespace {

// Where things live in the emulated address space. The image goes at a base
// other than the one it prefers, so that its relocations are exercised.
constexpr std::uint32_t kHostBase  = 0x00100000;  // stand-ins, host data
// 64 KiB for the stubs, the fixed records and the entry code; every kHostBase-relative address
// below falls within it.
constexpr std::uint32_t kHostSize  = 0x00010000;
// A 1 MiB stack. Call starts each call 256 bytes below its top, at 0x00300000.
constexpr std::uint32_t kStackBase = 0x00200000;
constexpr std::uint32_t kStackSize = 0x00100000;
// 16 MiB that Allocate carves from, starting at heap_top.
constexpr std::uint32_t kHeapBase  = 0x01000000;
constexpr std::uint32_t kHeapSize  = 0x01000000;
// Where the image is mapped. The module's own handle and its resource handle are both this value.
constexpr std::uint32_t kImageBase = 0x10000000;

// Inside the host region.
constexpr std::uint32_t kStubSize         = 16;  // one stand-in or service routine each
// 0x800 / 16 * 4 = 512 stubs of 16 bytes, which take 0x2000 bytes from kHostBase and end well
// below the records at kHostBase + 0x8000.
constexpr std::uint32_t kMaxStubs         = 0x800 / kStubSize * 4;
// ReturnDouble writes here, and stubs built with returns_double load it into st(0) before they
// return.
constexpr std::uint32_t kDoubleResult     = kHostBase + 0x8000;  // a stub's double result
// The code at kReturnDouble stores st(0) here, and Call reads it back as a routine's double
// result.
constexpr std::uint32_t kDoubleReturn     = kHostBase + 0x8008;  // a routine's double result
// The one word that _errno hands out, so every errno access by the module lands here.
constexpr std::uint32_t kErrno            = kHostBase + 0x8010;
constexpr std::uint32_t kMbCurMax         = kHostBase + 0x8014;
// Three 8-byte descriptors: the null entry, then the FS and SS segments that Start writes.
constexpr std::uint32_t kGdt              = kHostBase + 0x8020;
// The lconv record that localeconv returns; Resolve fills it.
constexpr std::uint32_t kLconv            = kHostBase + 0x8040;
// "." takes 2 bytes, "" takes 2, "C" has 4 reserved, and "unknown error" takes 14, so the texts
// end before kTexts + 22.
constexpr std::uint32_t kTexts            = kHostBase + 0x8100;  // the texts below
constexpr std::uint32_t kTextPoint        = kTexts;              // "."
constexpr std::uint32_t kTextEmpty        = kTexts + 2;          // ""
constexpr std::uint32_t kTextLocale       = kTexts + 4;          // "C"
constexpr std::uint32_t kTextError        = kTexts + 8;          // "unknown error"
// 20 × 32 = 640 bytes, so the records end at kHostBase + 0x8480, before kServices32.
constexpr std::uint32_t kIob              = kHostBase + 0x8200;  // 20 FILE records of 32 bytes
// The table of service stub addresses that SyncToModule puts into the module's ImportTable.
constexpr std::uint32_t kServices32       = kHostBase + 0x8500;
// The thread block that FS points at.
constexpr std::uint32_t kTeb              = kHostBase + 0x9000;
// The TLS pointer array that the thread block names at 0x2C; Load writes entry 0.
constexpr std::uint32_t kTlsPointers      = kHostBase + 0xA000;
// fstp qword [m32] is 6 bytes, so kReturnVoid is the byte right after the store, and the double
// path runs straight into the stop.
constexpr std::uint32_t kReturnDouble     = kHostBase + 0xB000;
constexpr std::uint32_t kReturnVoid       = kReturnDouble + 6;
// Where Resolve points the module's _initterm import.
constexpr std::uint32_t kInittermCode     = kHostBase + 0xC000;
// Each entry sequence is 11 bytes long, placed 16 apart.
constexpr std::uint32_t kEnterVoid        = kHostBase + 0xD000;
constexpr std::uint32_t kEnterDouble      = kEnterVoid + 16;
// Read by the entry code's indirect call; Call rewrites it before every run.
constexpr std::uint32_t kCallTarget       = kHostBase + 0x8018;  // the routine the entry calls
// The reason codes passed to DllMain and to the TLS callbacks.
constexpr std::uint32_t kDllProcessAttach = 1;
constexpr std::uint32_t kDllProcessDetach = 0;

// For example, 0x1000 gives "0x00001000": always ten characters for a 32-bit value.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A function-local static, so the handler exists before any SetFailureHandler call.
EmulatedModule::FailureHandler& Handler() {
    static EmulatedModule::FailureHandler handler;
    return handler;
}

// If the handler returns, the message still goes to standard error and the process exits with
// status 2. Fail never returns to its caller.
[[noreturn]] void Fail(const std::string& message) {
    if (Handler()) Handler()(message);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

// Unicorn, opened on first use with its symbols kept to itself: the
// library carries its own copies of many GLib functions under GLib's names,
// which must not take the place of the real ones that the drawing code's
// Pango and Cairo call.
struct UnicornApi {
    // Each pointer has the exact type of the Unicorn function it stands for, so calls through it
    // are checked as direct calls would be.
    decltype(&uc_open) open               = nullptr;
    decltype(&uc_close) close             = nullptr;
    decltype(&uc_emu_start) emu_start     = nullptr;
    decltype(&uc_emu_stop) emu_stop       = nullptr;
    decltype(&uc_hook_add) hook_add       = nullptr;
    decltype(&uc_mem_map_ptr) mem_map_ptr = nullptr;
    decltype(&uc_reg_read) reg_read       = nullptr;
    decltype(&uc_reg_write) reg_write     = nullptr;
    decltype(&uc_strerror) strerror       = nullptr;
    decltype(&uc_ctl) ctl                 = nullptr;
    // Empty when every lookup succeeded. Otherwise it holds the first failure, which Start
    // reports.
    std::string error;
};

// Loaded once, on the first call, by a static initializer that the language makes thread-safe. A
// failed load stays recorded in error and is never retried.
const UnicornApi& Uc() {
    static const UnicornApi api = [] {
        UnicornApi a;
        // RTLD_LOCAL keeps the library's symbols out of global symbol resolution, and RTLD_NOW
        // resolves them all at load time.
        void* lib = dlopen("libunicorn.so.2", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char* why = dlerror();
            a.error         = std::string("cannot load the x86 emulator: ") +
                      (why != nullptr ? why : "libunicorn.so.2");
            return a;
        }
        // Only the first missing name is kept in error; later lookups still run and fill what they
        // can.
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (fn == nullptr && a.error.empty())
                a.error = std::string("the x86 emulator lacks ") + name;
        };
        find(a.open, "uc_open");
        find(a.close, "uc_close");
        find(a.emu_start, "uc_emu_start");
        find(a.emu_stop, "uc_emu_stop");
        find(a.hook_add, "uc_hook_add");
        find(a.mem_map_ptr, "uc_mem_map_ptr");
        find(a.reg_read, "uc_reg_read");
        find(a.reg_write, "uc_reg_write");
        find(a.strerror, "uc_strerror");
        find(a.ctl, "uc_ctl");
        return a;
    }();
    return api;
}

// Page-aligned native memory that the emulated CPU sees at an address.
struct Region {
    // size is a multiple of 4 KiB after MapRegion. bytes comes from aligned_alloc and is freed in
    // ~Machine.
    std::uint32_t base  = 0;
    std::uint32_t size  = 0;
    std::uint8_t* bytes = nullptr;
};

// The kinds of native routine the mirror hands the panel.
enum Kind {
    // Indexes gSlots and gSlotsUsed, and selects a trampoline pool. kKinds counts the kinds and
    // must stay last.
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
// At most 96 distinct routines of one kind per module; a further one makes the mirror refuse the
// module.
constexpr int kPoolSize = 96;

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Memory and the CPU
//-----------------------------------------------------------------------------

// Counting every instruction of every call (Unicorn's instruction count is a
// hook on each instruction) would double the cost of a call. So calls run
// uncounted, and this watchdog stops a call that is still running after a
// grace period; the call then goes on with the count of its budget, and a
// runaway is reported when that runs out. A call thus runs at most the
// grace period and its budget.
class Watchdog {
  public:
    // The tick at which Watch checks the call count.
    static constexpr auto kGrace = std::chrono::milliseconds(200);

    // The thread starts here, so uc must already be open.
    explicit Watchdog(uc_engine* uc) : uc_(uc), thread_([this] { Watch(); }) {}
    // quit_ is set under the lock so the waiting predicate cannot miss it. The thread is joined
    // before the engine is closed.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // fired_ is cleared first, then call_ becomes odd. End makes call_ even again, so a count of 0
    // reads 1 during the first call and 2 after it. Each call thus has its own odd value, and a
    // tick that saw one call never mistakes the next for it.
    void Begin() {
        fired_.store(false);
        call_.fetch_add(1);
    }
    void End() { call_.fetch_add(1); }
    bool Fired() const { return fired_.load(); }

  private:
    // Stops the emulator only when two consecutive ticks see the same odd count, so the call has
    // spanned a whole tick.
    void Watch() {
        std::unique_lock lock(mutex_);
        std::uint64_t seen = 0;
        // wait_for with a predicate returns true only once quit_ is set. A timeout returns false
        // and runs one check.
        while (!wake_.wait_for(lock, kGrace, [this] { return quit_; })) {
            const std::uint64_t now = call_.load();
            // An odd count is a call under way; the same one as a grace ago
            // has run for at least that long.
            if (now % 2 == 1 && now == seen && !fired_.load()) {
                // fired_ is set before the stop, so Call can tell a watchdog stop from the
                // routine's own end.
                fired_.store(true);
                Uc().emu_stop(uc_);
            }
            seen = now;
        }
    }

    uc_engine* uc_;
    // Odd while a call runs; Begin and End each add one.
    std::atomic<std::uint64_t> call_{0};
    std::atomic<bool> fired_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    bool quit_ = false;
    // Declared last, so every other member exists before Watch starts running on it.
    std::thread thread_;
};

// One loaded module's emulated machine: engine, memory, stubs, heap and the native mirror of its
// definitions. It is built by Start, Resolve, AddServices and MirrorBuilder, in that order, during
// Load.
struct EmulatedModule::Machine {
    std::string path;
    PeImage pe;
    // Opened by Start, and closed in ~Machine after the watchdog's thread has been joined.
    uc_engine* uc = nullptr;
    // Searched in order by Ptr, and freed in ~Machine.
    std::vector<Region> regions;
    // Set for the whole run inside Call. A Call made while it is set, such as a trampoline reached
    // from a service the module called, ends in Fail.
    bool running = false;
    // Cleared by Call before each run; a non-empty value makes Call fail after the run.
    std::string fault;  // what the hooks saw go wrong in the current call

    // Stand-ins and services: one routine each in the host region.
    struct Stub {
        std::string name;
        // Receives the address of the first argument on the emulated stack.
        void (*serve)(Machine&, std::uint32_t args);
    };
    // Stub i lives at kHostBase + 16 × i, which is how OnInterrupt maps an int3 back to its entry.
    std::vector<Stub> stubs;

    // The heap the module's malloc draws on: blocks of a power of two, each
    // after a 16-byte header holding its size class; freed blocks are kept
    // by class for reuse.
    std::uint32_t heap_top = kHeapBase;
    // Indexed by size class, 4 to 30. Entries are block starts (header addresses), pushed by
    // Release and popped by Allocate.
    std::array<std::vector<std::uint32_t>, 32> free_blocks;

    // The mirror.
    ModuleLinkage linkage{};
    // The native ImportTable the panel sees, one entry per module entry up to and including the
    // one with id 0. The panel fills in its ptr fields.
    std::vector<ImportEntry> imports;
    // Meaningful only when services_slot is non-zero.
    std::size_t services_entry  = 0;  // index in imports (and in the module's table)
    std::uint32_t services_slot = 0;  // address of that entry's pointer in the module
    // A deque, so the c_str pointers handed to the panel stay valid as more texts are added.
    std::deque<std::string> texts;
    // Held by unique_ptr, so each GAUGEHDR keeps its address while the vector grows.
    std::vector<std::unique_ptr<GAUGEHDR>> gauges;
    // Emulated address to mirror; gauge_address holds the reverse mapping.
    std::unordered_map<std::uint32_t, GAUGEHDR*> gauge_at;
    std::unordered_map<const GAUGEHDR*, std::uint32_t> gauge_address;
    // Owns everything that MirrorBuilder::New hands out.
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;  // elements, lists, tables
    // Emulated address to mirror, with element_address holding the reverse; Element fills both at
    // once.
    std::unordered_map<std::uint32_t, ElementHeader*> element_at;
    std::unordered_map<const void*, std::uint32_t> element_address;
    // One entry per mirrored element, walked by SyncToModule and SyncFromModule around every call.
    struct Synced {
        ElementHeader* element;
        std::uint32_t address;
        std::uint32_t text  = 0;        // a string's text buffer in the module's memory
        std::uint8_t* bytes = nullptr;  // the element's record, as the host sees it
    };
    // Filled by MirrorBuilder::Fill in the order elements are filled.
    std::vector<Synced> synced;
    std::unordered_map<std::uint32_t, std::string> names;  // named-variable names by address
    // Set by HandleArg, and handed back by ElementListInstall when the module passes the image
    // base as a handle.
    void* last_resource_handle  = nullptr;
    std::uint32_t point_scratch = 0;  // where a click handler finds its point

    // Created in Start and reset first in ~Machine.
    std::unique_ptr<Watchdog> watchdog;

    // The watchdog goes first so its thread can no longer stop a closed engine. The engine closes
    // before the memory it maps is freed.
    ~Machine() {
        watchdog.reset();
        if (uc != nullptr) Uc().close(uc);
        for (Region& r : regions) std::free(r.bytes);
    }

    // Compares offsets rather than address + n, so a 32-bit sum cannot wrap. For a region at
    // 0x00100000 of 0x10000 bytes, address 0x0010FFF0 with n 16 fits, and with n 17 gives null.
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
            Uc().emu_stop(uc);
        }
        return p;
    }
    // Returns false and leaves out untouched when any byte lies outside memory.
    template <typename T>
    bool Read(std::uint32_t address, T& out) {
        const std::uint8_t* p = Ptr(address, sizeof(T));
        if (p == nullptr) return false;
        std::memcpy(&out, p, sizeof(T));
        return true;
    }
    // A write that does not fully fit in memory is dropped without a trace.
    template <typename T>
    void Write(std::uint32_t address, const T& value) {
        if (std::uint8_t* p = Ptr(address, sizeof(T))) std::memcpy(p, &value, sizeof(T));
    }
    // Gives 0 for an unmapped address.
    std::uint32_t U32(std::uint32_t address) {
        std::uint32_t v = 0;
        Read(address, v);
        return v;
    }
    /// The zero-ended text at `address`, at most `limit` characters; nothing
    /// if it is not all in memory.
    std::optional<std::string> Text(std::uint32_t address, std::size_t limit = 65536) {
        std::string s;
        // Reads one byte at a time, so a text that runs into unmapped memory gives nothing rather
        // than a cut-off string.
        while (s.size() <= limit) {
            const std::uint8_t* p = Ptr(address + std::uint32_t(s.size()), 1);
            if (p == nullptr) return std::nullopt;
            if (*p == 0) return s;
            s.push_back(char(*p));
        }
        return std::nullopt;
    }

    // Rounds size up to whole 4 KiB pages, so 0x2345 becomes 0x3000. The region is recorded before
    // mapping, so ~Machine frees it even if the map call fails.
    bool MapRegion(std::uint32_t base, std::uint32_t size) {
        size        = (size + 0xFFF) & ~0xFFFu;
        auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(0x1000, size));
        if (bytes == nullptr) return false;
        std::memset(bytes, 0, size);
        regions.push_back({base, size, bytes});
        return Uc().mem_map_ptr(uc, base, size, UC_PROT_ALL, bytes) == UC_ERR_OK;
    }

    std::uint32_t Reg(int reg) {
        std::uint32_t v = 0;
        Uc().reg_read(uc, reg, &v);
        return v;
    }
    void SetReg(int reg, std::uint32_t v) { Uc().reg_write(uc, reg, &v); }
    // A 32-bit result goes back in eax, where the stub's ret leaves it for the module.
    void Return(std::uint32_t v) { SetReg(UC_X86_REG_EAX, v); }
    // Only stubs built with returns_double pick this up, by loading it into st(0).
    void ReturnDouble(double v) { Write(kDoubleResult, v); }
    // args is the address of argument 0, and each argument takes 4 bytes, so Arg(args, 2) is read
    // from args + 8. A double argument takes two slots.
    std::uint32_t Arg(std::uint32_t args, int i) { return U32(args + 4u * std::uint32_t(i)); }

    std::uint32_t Allocate(std::uint32_t n) {
        // Finds the smallest power of two ≥ n, at least 16. For n = 100 that is class 7, so the
        // block has 128 bytes and takes 144 bytes of heap with its header. n = 0 gives class 4,
        // and n above 2^30 gives 0. A reused block keeps its old contents.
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
            // Written as room left versus need, so heap_top + need cannot wrap.
            if (kHeapBase + kHeapSize - heap_top < need) return 0;
            block = heap_top;
            heap_top += need;
        }
        // The size class sits in the header's first word, and the caller gets the address just
        // past the 16-byte header.
        Write(block, std::uint32_t(size_class));
        return block + 16;
    }
    // The class's capacity, not the size asked for. The & 31 keeps the shift within range whatever
    // the header holds.
    std::uint32_t BlockSize(std::uint32_t p) { return 1u << (U32(p - 16) & 31); }
    void Release(std::uint32_t p) {
        // Only the range is checked: null and pointers outside the blocks handed out so far are
        // ignored.
        if (p < kHeapBase + 16 || p >= heap_top) return;
        free_blocks[U32(p - 16) & 31].push_back(p - 16);
    }

    std::uint32_t AddStub(std::string name, void (*serve)(Machine&, std::uint32_t),
                          std::uint32_t pop_bytes, bool returns_double) {
        const auto index             = std::uint32_t(stubs.size());
        const std::uint32_t at       = kHostBase + index * kStubSize;
        // The remaining bytes start at zero.
        std::uint8_t code[kStubSize] = {0xCC};  // int3: the host serves it
        std::size_t n                = 1;
        if (returns_double) {
            code[n++] = 0xDD;  // fld qword [kDoubleResult]
            code[n++] = 0x05;
            std::memcpy(code + n, &kDoubleResult, 4);
            n += 4;
        }
        if (pop_bytes == 0) {
            code[n++] = 0xC3;  // ret
        } else {
            code[n++] = 0xC2;  // ret pop_bytes
            code[n++] = std::uint8_t(pop_bytes);
            code[n++] = std::uint8_t(pop_bytes >> 8);
        }
        // A stub that falls outside mapped memory is recorded but gets no code.
        if (std::uint8_t* p = Ptr(at, kStubSize)) std::memcpy(p, code, kStubSize);
        stubs.push_back({std::move(name), serve});
        return at;
    }

    static void OnInterrupt(uc_engine*, std::uint32_t number, void* user) {
        auto& m                   = *static_cast<Machine*>(user);
        // After int3, EIP points past it, so the site is EIP − 1. For EIP 0x00100031, site
        // 0x00100030 gives index 3.
        const std::uint32_t site  = m.Reg(UC_X86_REG_EIP) - 1;
        const std::uint32_t index = (site - kHostBase) / kStubSize;
        // Any interrupt other than 3, or an int3 that is not at the start of a stub, is treated as
        // a fault that ends the call.
        if (number != 3 || site < kHostBase || (site - kHostBase) % kStubSize != 0 ||
            index >= m.stubs.size()) {
            m.fault = "interrupt " + std::to_string(number) + " at " + Hex(site + 1);
            Uc().emu_stop(m.uc);
            return;
        }
        // The stub was called: its return address is on top of the stack,
        // its arguments above it.
        m.stubs[index].serve(m, m.Reg(UC_X86_REG_ESP) + 4);
    }

    static bool OnInvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int,
                                std::int64_t, void* user) {
        auto& m          = *static_cast<Machine*>(user);
        const char* what = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT ? "write to"
                           : type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT
                               ? "jump to"
                               : "read from";
        m.fault          = std::string(what) + " unmapped address " + Hex(std::uint32_t(address));
        return false;
    }

    bool Start(std::string* error);

    // -- Calling into the module (next section) ---------------------------
    std::uint32_t Call(std::uint32_t routine, std::initializer_list<std::uint32_t> args,
                       bool returns_double, const std::string& label, double* result = nullptr);
    void SyncToModule();
    void SyncFromModule();
};

namespace {

// A flat data segment for FS, whose base is the thread block the C runtime
// reads through fs:[0x18].
std::uint64_t DataSegment(std::uint32_t base, std::uint32_t limit) {
    // The standard x86 descriptor layout: limit bits 0–15, base bits 0–23, the access byte at bit
    // 40, limit bits 16–19 at bit 48, flags at bit 52, and base bits 24–31 at bit 56.
    std::uint64_t d = limit & 0xFFFF;
    d |= std::uint64_t(base & 0xFFFFFF) << 16;
    d |= std::uint64_t(0x93) << 40;  // present, ring 0, data, read/write, accessed
    d |= std::uint64_t((limit >> 16) & 0xF) << 48;
    d |= std::uint64_t(0x4) << 52;  // 32-bit, byte granular
    d |= std::uint64_t(base >> 24) << 56;
    return d;
}

}  // namespace

bool EmulatedModule::Machine::Start(std::string* error) {
    // *error is written only on failure. A machine left half built is cleaned up by its
    // destructor.
    if (!Uc().error.empty()) {
        *error = Uc().error;
        return false;
    }
    if (Uc().open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
        *error = "cannot start the x86 emulator";
        return false;
    }
    // Created right after the engine opens, since it stops this engine.
    watchdog                       = std::make_unique<Watchdog>(uc);
    // Rounded as MapRegion rounds it, so the copy target below lies inside the mapped image
    // region.
    const std::uint32_t image_size = (pe.ImageSize() + 0xFFF) & ~0xFFFu;
    if (!MapRegion(kHostBase, kHostSize) || !MapRegion(kStackBase, kStackSize) ||
        !MapRegion(kHeapBase, kHeapSize) || !MapRegion(kImageBase, image_size)) {
        *error = "cannot map the emulated memory";
        return false;
    }
    const std::vector<std::uint8_t> image = pe.MapAt(kImageBase);
    std::memcpy(Ptr(kImageBase, image_size), image.data(), image.size());

    uc_hook hook;
    // With begin 1 and end 0, Unicorn applies the hook to the whole address space.
    Uc().hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::OnInterrupt), this, 1,
                  0);
    Uc().hook_add(uc, &hook, UC_HOOK_MEM_INVALID,
                  reinterpret_cast<void*>(&Machine::OnInvalidMemory), this, 1, 0);

    // SSE on, x87 in the state Windows starts a thread with (53-bit
    // precision, every exception masked).
    std::uint64_t cr0 = 0, cr4 = 0;
    Uc().reg_read(uc, UC_X86_REG_CR0, &cr0);
    Uc().reg_read(uc, UC_X86_REG_CR4, &cr4);
    cr0 = (cr0 & ~std::uint64_t(0x4)) | 0x2;  // no EM, MP
    cr4 |= 0x600;                             // OSFXSR, OSXMMEXCPT
    Uc().reg_write(uc, UC_X86_REG_CR0, &cr0);
    Uc().reg_write(uc, UC_X86_REG_CR4, &cr4);
    // 0x1F80 is MXCSR's reset value: all SSE exceptions masked, rounding to nearest.
    std::uint32_t fpcw = 0x27F, mxcsr = 0x1F80;
    Uc().reg_write(uc, UC_X86_REG_FPCW, &fpcw);
    Uc().reg_write(uc, UC_X86_REG_MXCSR, &mxcsr);

    // The thread block: its own address at 0x18, the stack's bounds, the
    // TLS pointer array at 0x2C.
    Write(kTeb + 0x00, std::uint32_t(0xFFFFFFFF));
    // 0x04 holds the stack's top and 0x08 its lowest address; 0x00 was set to −1, the end-of-chain
    // mark.
    Write(kTeb + 0x04, kStackBase + kStackSize);
    Write(kTeb + 0x08, kStackBase);
    // The C runtime finds the block itself through fs:[0x18].
    Write(kTeb + 0x18, kTeb);
    // The process and thread ids, both 1.
    Write(kTeb + 0x20, std::uint32_t(1));
    Write(kTeb + 0x24, std::uint32_t(1));
    Write(kTeb + 0x2C, kTlsPointers);
    // The stack segment flat and 32-bit, so that pushes move all of ESP.
    Write(kGdt + 8, DataSegment(kTeb, 0xFFF));
    // Entry 1 (FS) covers the 4 KiB thread block. Entry 2 (SS) has limit 0xFFFFF with the 4 KiB
    // granular bit, so it spans the whole 4 GiB.
    Write(kGdt + 16, DataSegment(0, 0xFFFFF) | std::uint64_t(0x8) << 52);  // 4 KiB granular
    uc_x86_mmr gdtr{};
    gdtr.base  = kGdt;
    // 3 × 8 − 1 = 23, which covers the null entry and the two descriptors.
    gdtr.limit = 3 * 8 - 1;
    Uc().reg_write(uc, UC_X86_REG_GDTR, &gdtr);
    // A selector is its descriptor's index shifted left by 3, with table and privilege bits zero,
    // so FS is 8 and SS is 16.
    std::uint32_t fs = 1 << 3, ss = 2 << 3;
    if (Uc().reg_write(uc, UC_X86_REG_FS, &fs) != UC_ERR_OK ||
        Uc().reg_write(uc, UC_X86_REG_SS, &ss) != UC_ERR_OK) {
        *error = "cannot set up the emulated thread block";
        return false;
    }

    // Where routines the host calls return to: a store of st(0) (the double
    // a routine returns) that runs on into the one place every call stops,
    // so that the emulator's stop address never changes.
    const std::uint8_t store[] = {0xDD, 0x1D};  // fstp qword [kDoubleReturn]
    std::memcpy(Ptr(kReturnDouble, 2), store, 2);
    // The 4-byte operand of fstp, completing the 6-byte instruction.
    Write(kReturnDouble + 2, kDoubleReturn);
    // emu_start stops when EIP reaches this byte, before it runs.
    Write(kReturnVoid, std::uint8_t(0xF4));  // hlt, never reached

    // _initterm(begin, end) calls every non-null routine pointer in
    // [begin, end) in order: it calls back into the module, so it runs as
    // code in the emulated CPU.
    const std::uint8_t initterm[] = {
        0x56,                    // push esi
        0x57,                    // push edi
        0x8B, 0x74, 0x24, 0x0C,  // mov esi, [esp+12]
        0x8B, 0x7C, 0x24, 0x10,  // mov edi, [esp+16]
        0x39, 0xFE,              // loop: cmp esi, edi
        0x73, 0x0D,              // jae done
        0x8B, 0x06,              // mov eax, [esi]
        0x85, 0xC0,              // test eax, eax
        0x74, 0x02,              // jz next
        0xFF, 0xD0,              // call eax
        0x83, 0xC6, 0x04,        // next: add esi, 4
        0xEB, 0xEF,              // jmp loop
        0x5F,                    // done: pop edi
        0x5E,                    // pop esi
        0xC3,                    // ret
    };
    // The routine is cdecl, so the caller removes begin and end. esi and edi are preserved for the
    // caller, which is why begin and end are read at esp+12 and esp+16, past the two pushes and
    // the return address.
    std::memcpy(Ptr(kInittermCode, sizeof initterm), initterm, sizeof initterm);

    // Every call enters at one of two fixed places, which call the routine
    // named at kCallTarget and then run on to the stop (for a routine that
    // returns a double, through the store of st(0)). The emulator keeps what
    // it translated of them from call to call.
    auto enter = [&](std::uint32_t at, std::uint32_t then) {
        // The indirect call pushes at + 6 as the return address, so the routine comes back to the
        // jmp. The rel32 operand counts from the end of the 11 bytes.
        std::uint8_t code[]      = {0xFF, 0x15, 0, 0, 0, 0,  // call dword [kCallTarget]
                                    0xE9, 0,    0, 0, 0};    // jmp then
        const std::uint32_t jump = then - (at + std::uint32_t(sizeof code));
        std::memcpy(code + 2, &kCallTarget, 4);
        std::memcpy(code + 7, &jump, 4);
        std::memcpy(Ptr(at, sizeof code), code, sizeof code);
    };
    // The routine at kCallTarget returns straight to the stop.
    enter(kEnterVoid, kReturnVoid);
    // The routine returns to the st(0) store, which falls through to the stop.
    enter(kEnterDouble, kReturnDouble);
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Calling into the module
//-----------------------------------------------------------------------------

std::uint32_t EmulatedModule::Machine::Call(std::uint32_t routine,
                                            std::initializer_list<std::uint32_t> args,
                                            bool returns_double, const std::string& label,
                                            double* result) {
    // A nested Call would overwrite the stack and kCallTarget of the run in progress, so it is
    // refused outright.
    if (running) Fail(path + ": " + label + " was called while the module was running");
    // Arguments are written upward from sp, first argument lowest, as cdecl and stdcall expect.
    // The entry code's call pushes the return address below them. With three arguments, sp =
    // 0x00300000 − 256 − 12 = 0x002FFEF4.
    std::uint32_t sp = kStackBase + kStackSize - 256;
    sp -= 4 * std::uint32_t(args.size());
    std::uint32_t at = sp;
    for (std::uint32_t a : args) {
        Write(at, a);
        at += 4;
    }
    // The same stop serves both entries; the double path passes through the st(0) store on its
    // way.
    const std::uint32_t stop = kReturnVoid;
    // The routine is set through memory rather than patched into the code, so the entry code's
    // translation stays valid from call to call.
    Write(kCallTarget, routine);
    SetReg(UC_X86_REG_ESP, sp);
    // Zero ends any chain of frame pointers the routine walks.
    SetReg(UC_X86_REG_EBP, 0);
    fault.clear();
    running = true;
    // Marks the call as running before emu_start, so the watchdog can see it.
    watchdog->Begin();
    // No timeout and no instruction count: the first stretch of every call runs uncounted.
    uc_err e = Uc().emu_start(uc, returns_double ? kEnterDouble : kEnterVoid, stop, 0, 0);
    // A watchdog stop returns without error, with EIP short of the stop and Fired set. That
    // combination alone leads to the counted run.
    if (e == UC_ERR_OK && fault.empty() && Reg(UC_X86_REG_EIP) != stop && watchdog->Fired()) {
        // Still running after the grace period: on from here, counted. The
        // count is a hook in the translated code, so what was translated
        // without it goes.
        Uc().ctl(uc, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
        // Resumes at the current EIP for at most kInstructionBudget instructions. If the stop is
        // still not reached, the check below reports it.
        e = Uc().emu_start(uc, Reg(UC_X86_REG_EIP), stop, 0, kInstructionBudget);
    }
    // End comes before the checks, since Fail does not return.
    watchdog->End();
    running                 = false;
    const std::uint32_t eip = Reg(UC_X86_REG_EIP);
    // The hooks' fault comes first, because it says more than the engine's error code, which an
    // invalid-memory stop also produces.
    if (e != UC_ERR_OK || !fault.empty()) {
        std::string what = !fault.empty() ? fault : Uc().strerror(e);
        Fail(path + ": emulated fault in " + label + " (routine at " + Hex(routine) + "): " + what +
             ", at " + Hex(eip));
    }
    // Reached when the counted run used up its budget without arriving at the stop.
    if (eip != stop) {
        Fail(path + ": " + label + " (routine at " + Hex(routine) + ") ran past its budget of " +
             std::to_string(kInstructionBudget) + " instructions, at " + Hex(eip));
    }
    // kDoubleReturn holds what the st(0) store last wrote.
    if (result != nullptr) Read(kDoubleReturn, *result);
    // eax is read for both kinds of call; for a double routine it has no set meaning.
    return Reg(UC_X86_REG_EAX);
}

//-----------------------------------------------------------------------------
// [SECTION] Stand-ins of KERNEL32.dll and msvcrt.dll
//-----------------------------------------------------------------------------

namespace {

using M = EmulatedModule::Machine;

// The process has one thread, so critical sections need no work, and the
// C runtime's other requests are answered as Windows answers them for a
// library loaded on its own: no other modules, no thread-local values set.
void ReturnZero(M& m, std::uint32_t) { m.Return(0); }
void ReturnOne(M& m, std::uint32_t) { m.Return(1); }
void Nothing(M&, std::uint32_t) {}

void GetModuleHandle(M& m, std::uint32_t args) {
    // The calling module itself for a null name; no other module is loaded.
    m.Return(m.Arg(args, 0) == 0 ? kImageBase : 0);
}

// The arguments are code page, flags, source, count, destination and room. Each byte is widened to
// one 16-bit unit, whatever the code page. A count of −1 means up to and including the terminator,
// so "ab" counts 3. A room of 0 asks only for the count, and a room that is too small gives 0.
void MultiByteToWideChar(M& m, std::uint32_t args) {
    const std::uint32_t src = m.Arg(args, 2), dst = m.Arg(args, 4);
    auto count      = std::int32_t(m.Arg(args, 3));
    const auto room = std::int32_t(m.Arg(args, 5));
    if (count < 0) {
        auto text = m.Text(src);
        if (!text) return m.Return(0);
        count = std::int32_t(text->size()) + 1;
    }
    if (room == 0) return m.Return(std::uint32_t(count));
    if (room < count) return m.Return(0);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t c = 0;
        m.Read(src + std::uint32_t(i), c);
        m.Write(dst + 2u * std::uint32_t(i), std::uint16_t(c));
    }
    m.Return(std::uint32_t(count));
}

// Same layout as MultiByteToWideChar, plus two trailing arguments that are not read. A count of −1
// counts units up to and including the terminator, so "ab" gives 3, with a cap of 65536. Units of
// 0x100 and above become '?'.
void WideCharToMultiByte(M& m, std::uint32_t args) {
    const std::uint32_t src = m.Arg(args, 2), dst = m.Arg(args, 4);
    auto count      = std::int32_t(m.Arg(args, 3));
    const auto room = std::int32_t(m.Arg(args, 5));
    if (count < 0) {
        count = 0;
        for (std::uint16_t c = 1; c != 0 && count < 65536; ++count) {
            if (!m.Read(src + 2u * std::uint32_t(count), c)) return m.Return(0);
        }
    }
    if (room == 0) return m.Return(std::uint32_t(count));
    if (room < count) return m.Return(0);
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t c = 0;
        m.Read(src + 2u * std::uint32_t(i), c);
        m.Write(dst + std::uint32_t(i), std::uint8_t(c < 0x100 ? c : '?'));
    }
    m.Return(std::uint32_t(count));
}

// The emulated memory is always fully accessible, so nothing changes. The old protection reported
// is 0x40, and success is returned.
void VirtualProtect(M& m, std::uint32_t args) {
    constexpr std::uint32_t kPageExecuteReadWrite = 0x40;
    if (m.Arg(args, 3) != 0) m.Write(m.Arg(args, 3), kPageExecuteReadWrite);
    m.Return(1);
}

// Fills the 28-byte record with seven words describing the whole region that holds the address.
// For example, 0x10001234 in an image region of 0x5000 bytes gives page 0x10001000 and a size of
// 0x4000 to the region's end. An address in no region, a record under 28 bytes, or an unmapped
// record gives 0.
void VirtualQuery(M& m, std::uint32_t args) {
    const std::uint32_t address = m.Arg(args, 0), info = m.Arg(args, 1);
    if (m.Arg(args, 2) < 28) return m.Return(0);
    for (const Region& r : m.regions) {
        if (address < r.base || address - r.base >= r.size) continue;
        const std::uint32_t page      = address & ~0xFFFu;
        const std::uint32_t record[7] = {page,
                                         r.base,
                                         0x40,
                                         r.base + r.size - page,
                                         0x1000,
                                         0x40,
                                         r.base == kImageBase ? 0x1000000u : 0x20000u};
        if (m.Ptr(info, sizeof record) == nullptr) return m.Return(0);
        std::memcpy(m.Ptr(info, sizeof record), record, sizeof record);
        return m.Return(sizeof record);
    }
    m.Return(0);
}

// Stops emulation, so the Call in progress ends in Fail with this text.
void AmsgExit(M& m, std::uint32_t args) {
    m.fault =
        "the module's C runtime stopped it (_amsg_exit " + std::to_string(m.Arg(args, 0)) + ")";
    Uc().emu_stop(m.uc);
}

void Abort(M& m, std::uint32_t) {
    m.fault = "the module called abort";
    Uc().emu_stop(m.uc);
}

// Every errno access by the module goes to this one word.
void Errno(M& m, std::uint32_t) { m.Return(kErrno); }

// An unreadable text gives 0.
void Atoi(M& m, std::uint32_t args) {
    auto text = m.Text(m.Arg(args, 0));
    m.Return(text ? std::uint32_t(std::atoi(text->c_str())) : 0);
}

void Malloc(M& m, std::uint32_t args) { m.Return(m.Allocate(m.Arg(args, 0))); }

// The product is taken in 64 bits, so a count × size that overflows 32 bits cannot wrap into a
// small block. The block is zeroed because a reused block keeps old bytes.
void Calloc(M& m, std::uint32_t args) {
    const std::uint64_t n = std::uint64_t(m.Arg(args, 0)) * m.Arg(args, 1);
    const std::uint32_t p = n < kHeapSize ? m.Allocate(std::uint32_t(n)) : 0;
    if (p != 0) std::memset(m.Ptr(p, std::uint32_t(n)), 0, std::size_t(n));
    m.Return(p);
}

void Free(M& m, std::uint32_t args) { m.Release(m.Arg(args, 0)); }

// Always moves to a new block, even when shrinking. The copy takes min(n, old capacity), where the
// capacity is the power of two rather than the size first asked for. A failed Allocate leaves the
// old block in place and returns 0.
void Realloc(M& m, std::uint32_t args) {
    const std::uint32_t old = m.Arg(args, 0), n = m.Arg(args, 1);
    if (old == 0) return m.Return(m.Allocate(n));
    if (n == 0) {
        m.Release(old);
        return m.Return(0);
    }
    const std::uint32_t p = m.Allocate(n);
    if (p == 0) return m.Return(0);
    std::memcpy(m.Ptr(p, n), m.Ptr(old, std::min(n, m.BlockSize(old))),
                std::min(n, m.BlockSize(old)));
    m.Release(old);
    m.Return(p);
}

// The module's runtime writes only its own error reports: they go to the
// host's standard error.
void Fputc(M& m, std::uint32_t args) {
    // The stream argument is not read; the character is returned as fputc returns it on success.
    std::fputc(int(m.Arg(args, 0) & 0xFF), stderr);
    m.Return(m.Arg(args, 0) & 0xFF);
}

void Fwrite(M& m, std::uint32_t args) {
    // size × count is taken in 64 bits. Success reports the full count; a range outside memory
    // writes nothing and reports 0.
    const std::uint64_t n = std::uint64_t(m.Arg(args, 1)) * m.Arg(args, 2);
    const std::uint8_t* p = n < kHeapSize ? m.Ptr(m.Arg(args, 0), std::uint32_t(n)) : nullptr;
    if (p == nullptr) return m.Return(0);
    std::fwrite(p, 1, std::size_t(n), stderr);
    m.Return(m.Arg(args, 2));
}

void Vfprintf(M& m, std::uint32_t args) {
    // The format is written as it stands; its arguments are not formatted.
    auto text = m.Text(m.Arg(args, 1));
    // The number of characters written is returned, as the format text's length.
    if (!text) return m.Return(0);
    std::fputs(text->c_str(), stderr);
    m.Return(std::uint32_t(text->size()));
}

// These three return fixed records that Resolve filled in.
void Localeconv(M& m, std::uint32_t) { m.Return(kLconv); }
void Setlocale(M& m, std::uint32_t) { m.Return(kTextLocale); }
void Strerror(M& m, std::uint32_t) { m.Return(kTextError); }

// Uses memmove, so overlapping ranges copy correctly. The source is checked only when the
// destination fits, and either miss stops the call as a fault. The destination is returned, as C's
// memcpy does.
void Memcpy(M& m, std::uint32_t args) {
    const std::uint32_t d = m.Arg(args, 0), s = m.Arg(args, 1), n = m.Arg(args, 2);
    std::uint8_t* to         = m.Need(d, n, "memcpy to");
    const std::uint8_t* from = to != nullptr ? m.Need(s, n, "memcpy from") : nullptr;
    if (from != nullptr) std::memmove(to, from, n);
    m.Return(d);
}

void Memset(M& m, std::uint32_t args) {
    // A range outside memory stops the call as a fault; otherwise the low byte of the value fills
    // n bytes.
    const std::uint32_t d = m.Arg(args, 0), n = m.Arg(args, 2);
    if (std::uint8_t* to = m.Need(d, n, "memset of"))
        std::memset(to, int(m.Arg(args, 1) & 0xFF), n);
    m.Return(d);
}

void Strlen(M& m, std::uint32_t args) {
    // Scans up to 16 Mi characters. A missing terminator stops the call as a fault rather than
    // returning a wrong length.
    auto text = m.Text(m.Arg(args, 0), 1u << 24);
    if (!text) {
        m.fault = "strlen of " + Hex(m.Arg(args, 0)) + ": no end within the module's memory";
        Uc().emu_stop(m.uc);
        return;
    }
    m.Return(std::uint32_t(text->size()));
}

void Wcslen(M& m, std::uint32_t args) {
    // Counts 16-bit units before the zero unit. Running off memory is a fault, as in Strlen.
    std::uint32_t n = 0;
    for (std::uint16_t c = 1;; ++n) {
        if (!m.Read(m.Arg(args, 0) + 2 * n, c)) {
            m.fault = "wcslen of " + Hex(m.Arg(args, 0)) + ": no end within the module's memory";
            Uc().emu_stop(m.uc);
            return;
        }
        if (c == 0) break;
    }
    m.Return(n);
}

void Strchr(M& m, std::uint32_t args) {
    const std::uint32_t s = m.Arg(args, 0);
    const auto c          = std::uint8_t(m.Arg(args, 1));
    // Each byte is compared with c before the end check, so c = 0 finds the terminator, as in C.
    // An unreadable byte gives null.
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t ch = 0;
        if (!m.Read(s + i, ch)) return m.Return(0);
        if (ch == c) return m.Return(s + i);
        if (ch == 0) return m.Return(0);
    }
}

void Strncmp(M& m, std::uint32_t args) {
    const std::uint32_t a = m.Arg(args, 0), b = m.Arg(args, 1), n = m.Arg(args, 2);
    // Compares as unsigned bytes and gives −1, 0 or 1. An unreadable byte ends the comparison with
    // 0.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t x = 0, y = 0;
        if (!m.Read(a + i, x) || !m.Read(b + i, y)) return m.Return(0);
        if (x != y) return m.Return(x < y ? std::uint32_t(-1) : 1);
        if (x == 0) break;
    }
    m.Return(0);
}

void Time(M& m, std::uint32_t args) {
    // The host's time, cut to 32 bits. It is also written to the pointer argument when that is
    // non-null.
    const auto now = std::uint32_t(std::time(nullptr));
    if (m.Arg(args, 0) != 0) m.Write(m.Arg(args, 0), now);
    m.Return(now);
}

struct StandIn {
    // Matched with SameDll, so case does not matter.
    const char* dll;
    const char* name;
    void (*serve)(M&, std::uint32_t);
    std::uint32_t pop_bytes;  // KERNEL32's routines pop their arguments
};

// Every function the module's C runtime imports. Data imports (the
// `__mb_cur_max` count and the `_iob` file records) and `_initterm` are not
// routines served by the host: see Resolve.
constexpr StandIn kStandIns[] = {
    {"KERNEL32.dll", "DeleteCriticalSection", &Nothing, 4},
    {"KERNEL32.dll", "EnterCriticalSection", &Nothing, 4},
    {"KERNEL32.dll", "LeaveCriticalSection", &Nothing, 4},
    {"KERNEL32.dll", "InitializeCriticalSection", &Nothing, 4},
    {"KERNEL32.dll", "FreeLibrary", &ReturnOne, 4},
    {"KERNEL32.dll", "GetLastError", &ReturnZero, 0},
    {"KERNEL32.dll", "GetModuleHandleA", &GetModuleHandle, 4},
    {"KERNEL32.dll", "GetModuleHandleW", &GetModuleHandle, 4},
    {"KERNEL32.dll", "GetProcAddress", &ReturnZero, 8},
    {"KERNEL32.dll", "IsDBCSLeadByteEx", &ReturnZero, 8},
    {"KERNEL32.dll", "LoadLibraryA", &ReturnZero, 4},
    {"KERNEL32.dll", "MultiByteToWideChar", &MultiByteToWideChar, 24},
    {"KERNEL32.dll", "WideCharToMultiByte", &WideCharToMultiByte, 32},
    {"KERNEL32.dll", "Sleep", &Nothing, 4},
    {"KERNEL32.dll", "TlsGetValue", &ReturnZero, 4},
    {"KERNEL32.dll", "VirtualProtect", &VirtualProtect, 16},
    {"KERNEL32.dll", "VirtualQuery", &VirtualQuery, 12},
    {"msvcrt.dll", "__setusermatherr", &Nothing, 0},
    {"msvcrt.dll", "_amsg_exit", &AmsgExit, 0},
    {"msvcrt.dll", "_errno", &Errno, 0},
    {"msvcrt.dll", "_lock", &Nothing, 0},
    {"msvcrt.dll", "_unlock", &Nothing, 0},
    {"msvcrt.dll", "abort", &Abort, 0},
    {"msvcrt.dll", "atoi", &Atoi, 0},
    {"msvcrt.dll", "calloc", &Calloc, 0},
    {"msvcrt.dll", "fputc", &Fputc, 0},
    {"msvcrt.dll", "free", &Free, 0},
    {"msvcrt.dll", "fwrite", &Fwrite, 0},
    {"msvcrt.dll", "localeconv", &Localeconv, 0},
    {"msvcrt.dll", "malloc", &Malloc, 0},
    {"msvcrt.dll", "memcpy", &Memcpy, 0},
    {"msvcrt.dll", "memset", &Memset, 0},
    {"msvcrt.dll", "realloc", &Realloc, 0},
    {"msvcrt.dll", "setlocale", &Setlocale, 0},
    {"msvcrt.dll", "strchr", &Strchr, 0},
    {"msvcrt.dll", "strerror", &Strerror, 0},
    {"msvcrt.dll", "strlen", &Strlen, 0},
    {"msvcrt.dll", "strncmp", &Strncmp, 0},
    {"msvcrt.dll", "vfprintf", &Vfprintf, 0},
    {"msvcrt.dll", "time", &Time, 0},
    {"msvcrt.dll", "wcslen", &Wcslen, 0},
};

// ASCII case-insensitive comparison, so "kernel32.DLL" matches "KERNEL32.dll".
bool SameDll(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Fills every import slot of the image; false with the first import the
// host does not provide.
bool Resolve(M& m, std::string* error) {
    // The C runtime's data: the locale's texts and formatting record, the
    // largest character size, and the standard file records.
    const char point[] = ".", locale[] = "C", unknown[] = "unknown error";
    // Copies the texts that the fixed kText addresses name.
    std::memcpy(m.Ptr(kTextPoint, sizeof point), point, sizeof point);
    m.Write(kTextEmpty, std::uint8_t(0));
    std::memcpy(m.Ptr(kTextLocale, sizeof locale), locale, sizeof locale);
    std::memcpy(m.Ptr(kTextError, sizeof unknown), unknown, sizeof unknown);
    // lconv's ten text pointers come first: decimal_point gets "." and the rest get "". Its char
    // fields at offsets 40 to 47 follow.
    for (int i = 0; i < 10; ++i)
        m.Write(kLconv + 4u * std::uint32_t(i), i == 0 ? kTextPoint : kTextEmpty);
    for (std::uint32_t i = 40; i < 48; ++i) m.Write(kLconv + i, std::uint8_t(127));  // CHAR_MAX
    // Every character is one byte.
    m.Write(kMbCurMax, std::uint32_t(1));

    // One stub per (dll, name) pair, so an import listed twice shares one stub.
    std::map<std::pair<std::string, std::string>, std::uint32_t> served;
    for (const PeImport& import : m.pe.Imports()) {
        std::uint32_t address = 0;
        // The data imports point at their records, and _initterm points at emulated code.
        if (SameDll(import.dll, "msvcrt.dll") && import.name == "__mb_cur_max") {
            address = kMbCurMax;
        } else if (SameDll(import.dll, "msvcrt.dll") && import.name == "_iob") {
            address = kIob;
        } else if (SameDll(import.dll, "msvcrt.dll") && import.name == "_initterm") {
            address = kInittermCode;
        } else {
            for (const StandIn& s : kStandIns) {
                if (!SameDll(import.dll, s.dll) || import.name != s.name) continue;
                auto key = std::pair{std::string(s.dll), std::string(s.name)};
                auto it  = served.find(key);
                if (it == served.end()) {
                    // Once kMaxStubs stubs exist, the import keeps address 0 and is reported as
                    // not provided.
                    if (m.stubs.size() >= kMaxStubs) break;
                    it = served
                             .emplace(key, m.AddStub(std::string(s.dll) + "!" + s.name, s.serve,
                                                     s.pop_bytes, false))
                             .first;
                }
                address = it->second;
                break;
            }
        }
        if (address == 0) {
            *error =
                "imports " + import.dll + "!" + import.name + ", which the host does not provide";
            return false;
        }
        // import.slot is relative to the image, and the slot receives an absolute address.
        m.Write(kImageBase + import.slot, address);
    }
    return true;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The panel services, 32-bit side
//-----------------------------------------------------------------------------

namespace {

// One module at a time; Load refuses a second while this is set.
M* gActive = nullptr;  // the emulated module the trampolines serve

// The panel's services pointer, which the panel stores in the services entry of the table that
// Symbol returns. It is null until the panel stores it.
PanelServices* NativeServices(M& m) {
    if (m.imports.empty()) return nullptr;
    return static_cast<PanelServices*>(m.imports[m.services_entry].ptr);
}

// An element of the module as the panel knows it: the mirror's, or for an
// address that is no element an address the panel will not find either.
ElementHeader* ElementArg(M& m, std::uint32_t address) {
    if (address == 0) return nullptr;
    auto it = m.element_at.find(address);
    if (it != m.element_at.end()) return it->second;
    return reinterpret_cast<ElementHeader*>(std::uintptr_t(address));
}

// Templated on the member pointer, so the one-argument list services share one body.
template <void (*PanelServices::*Service)(PELEMENT_HEADER)>
void ElementListService(M& m, std::uint32_t args) {
    if (PanelServices* s = NativeServices(m)) (s->*Service)(ElementArg(m, m.Arg(args, 0)));
}

void ElementListInstall(M& m, std::uint32_t args) {
    // InstallTrampoline passes the image base in place of the panel's handle, so that value is
    // turned back into the panel's last handle. Any other value goes through as it is.
    const std::uint32_t handle = m.Arg(args, 1);
    void* native               = handle == kImageBase ? m.last_resource_handle
                                                      : reinterpret_cast<void*>(std::uintptr_t(handle));
    if (PanelServices* s = NativeServices(m))
        s->element_list_install(ElementArg(m, m.Arg(args, 0)), native);
}

void ElementListGenerate(M& m, std::uint32_t args) {
    if (PanelServices* s = NativeServices(m)) {
        s->element_list_generate(ElementArg(m, m.Arg(args, 0)), m.Arg(args, 1));
    }
}

void LookupVar(M& m, std::uint32_t args) {
    // The 32-bit record is copied in, passed to the panel as a native record, and written back
    // with the value the panel set. An unreadable record stops the call as a fault.
    const std::uint32_t record = m.Arg(args, 0);
    PanelServices* s           = NativeServices(m);
    if (s == nullptr) return;
    if (record == 0) return s->lookup_var(nullptr);
    l32::ModuleVar var{};
    if (!m.Read(record, var)) {
        m.fault = "lookup_var of a record at " + Hex(record) + " outside the module's memory";
        Uc().emu_stop(m.uc);
        return;
    }
    MODULE_VAR native{var.id, var.var_value};
    s->lookup_var(&native);
    var.var_value = native.var_value;
    m.Write(record, var);
}

void CheckNamedVariable(M& m, std::uint32_t args) {
    PanelServices* s = NativeServices(m);
    if (s == nullptr) return m.Return(0);
    const std::uint32_t at = m.Arg(args, 0);
    // A null name is passed through to the panel.
    if (at == 0) return m.Return(std::uint32_t(s->check_named_variable(nullptr)));
    auto text = m.Text(at);
    if (!text) {
        m.fault = "check_named_variable of a name at " + Hex(at) + " outside the module's memory";
        Uc().emu_stop(m.uc);
        return;
    }
    // One stable copy per address, as the module passes the same texts.
    std::string& name = m.names[at];
    // Assigned only when the text changes, so an unchanged name keeps the same buffer.
    if (name != *text) name = *text;
    m.Return(std::uint32_t(s->check_named_variable(name.c_str())));
}

void GetNamedVariableValue(M& m, std::uint32_t args) {
    PanelServices* s = NativeServices(m);
    // Without services the result is 0.0. The stub for this service loads the result into st(0).
    m.ReturnDouble(s != nullptr ? s->get_named_variable_value(NAMED_VAR_ID(m.Arg(args, 0))) : 0.0);
}

void SetNamedVariableValue(M& m, std::uint32_t args) {
    double value = 0;
    // The id fills the first 4 bytes and the double the next 8, which is why its stub pops 12.
    m.Read(args + 4, value);
    if (PanelServices* s = NativeServices(m))
        s->set_named_variable_value(NAMED_VAR_ID(m.Arg(args, 0)), value);
}

// The table the module finds in its ImportTable: 32-bit routines in panel/'s
// order, each popping its own arguments.
void AddServices(M& m) {
    const std::uint32_t table[l32::kServiceCount] = {
        m.AddStub("element_list_query", &ElementListService<&PanelServices::element_list_query>, 4,
                  false),
        m.AddStub("element_list_install", &ElementListInstall, 8, false),
        m.AddStub("element_list_initialize",
                  &ElementListService<&PanelServices::element_list_initialize>, 4, false),
        m.AddStub("element_list_update", &ElementListService<&PanelServices::element_list_update>,
                  4, false),
        m.AddStub("element_list_generate", &ElementListGenerate, 8, false),
        m.AddStub("element_list_plot", &ElementListService<&PanelServices::element_list_plot>, 4,
                  false),
        m.AddStub("element_list_erase", &ElementListService<&PanelServices::element_list_erase>, 4,
                  false),
        m.AddStub("element_list_kill", &ElementListService<&PanelServices::element_list_kill>, 4,
                  false),
        m.AddStub("lookup_var", &LookupVar, 4, false),
        m.AddStub("check_named_variable", &CheckNamedVariable, 4, false),
        m.AddStub("get_named_variable_value", &GetNamedVariableValue, 4, true),
        m.AddStub("set_named_variable_value", &SetNamedVariableValue, 12, false),
    };
    std::memcpy(m.Ptr(kServices32, sizeof table), table, sizeof table);
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] Trampolines: native routines that run the module's
//-----------------------------------------------------------------------------

namespace {

struct Slot {
    std::uint32_t address = 0;
    std::string label;
};
std::array<std::array<Slot, kPoolSize>, kKinds> gSlots;
// How many slots of each kind are bound; Load resets it before the module's code runs.
std::array<int, kKinds> gSlotsUsed{};

// 0 for an element the mirror does not hold.
std::uint32_t AddressOf(M& m, const void* native) {
    auto it = m.element_address.find(native);
    return it == m.element_address.end() ? 0 : it->second;
}

// The routine receives the image base. ElementListInstall turns that value back into this handle.
std::uint32_t HandleArg(M& m, RESOURCE_HANDLE handle) {
    m.last_resource_handle = handle;
    return kImageBase;  // a module's resource handle is its base
}

// Syncs to the module, runs the bound routine as a double routine, and syncs back, returning the
// double that Call read.
double CallDouble(Kind kind, int slot, std::initializer_list<std::uint32_t> args) {
    M& m = *gActive;
    m.SyncToModule();
    double result = 0;
    m.Call(gSlots[kind][std::size_t(slot)].address, args, true,
           gSlots[kind][std::size_t(slot)].label, &result);
    m.SyncFromModule();
    return result;
}

// The same sequence as CallDouble, with the routine's eax returned.
std::uint32_t CallPlain(Kind kind, int slot, std::initializer_list<std::uint32_t> args) {
    M& m = *gActive;
    m.SyncToModule();
    const std::uint32_t r = m.Call(gSlots[kind][std::size_t(slot)].address, args, false,
                                   gSlots[kind][std::size_t(slot)].label);
    m.SyncFromModule();
    return r;
}

// N fixes the slot at compile time, which is the only link between a pool entry and its routine.
template <int N>
void VoidTrampoline() {
    if (gActive != nullptr) CallPlain(kVoid, N, {});
}
template <int N>
void InstallTrampoline(RESOURCE_HANDLE handle) {
    if (gActive != nullptr) CallPlain(kInstall, N, {HandleArg(*gActive, handle)});
}
template <int N>
void GenerateTrampoline(UINT32 phase) {
    if (gActive != nullptr) CallPlain(kGenerate, N, {phase});
}
// A gauge header unknown to the mirror reaches the module as 0.
template <int N>
void CallbackTrampoline(PGAUGEHDR header, SINT32 code, UINT32 extra) {
    if (gActive == nullptr) return;
    auto it               = gActive->gauge_address.find(header);
    const std::uint32_t h = it == gActive->gauge_address.end() ? 0 : it->second;
    CallPlain(kCallback, N, {h, std::uint32_t(code), extra});
}
// K selects the slot table, so four element kinds share this one body.
template <int N, Kind K, typename Element>
FLOAT64 ElementTrampoline(Element* element) {
    if (gActive == nullptr) return 0.0;
    return CallDouble(K, N, {AddressOf(*gActive, element)});
}
template <int N>
BOOL32 MouseTrampoline(PPIXPOINT point, FLAGS32 flags) {
    // Returns 0, meaning not handled, while no module is active.
    if (gActive == nullptr) return 0;
    M& m = *gActive;
    // The point lives in the module's memory for the call; the handler may
    // change its copy.
    if (point != nullptr) m.Write(m.point_scratch, *point);
    return BOOL32(CallPlain(kMouse, N, {point != nullptr ? m.point_scratch : 0u, flags}));
}

// Gives pool[i] = Make<i>::value for each i in the sequence, which is 0 to 95 here.
template <typename F, template <int> class Make, std::size_t... I>
constexpr std::array<F, sizeof...(I)> Pool(std::index_sequence<I...>) {
    return {Make<int(I)>::value...};
}

// Each Make template names the pool entry for slot N.
#define DRENNOMAR_POOL(Name, Type, Expr)    \
    template <int N>                        \
    struct Name {                           \
        static constexpr Type value = Expr; \
    };
DRENNOMAR_POOL(MakeVoid, QUERY_ROUTINE, &VoidTrampoline<N>)
DRENNOMAR_POOL(MakeInstall, INSTALL_ROUTINE, &InstallTrampoline<N>)
DRENNOMAR_POOL(MakeGenerate, GENERATE_ROUTINE, &GenerateTrampoline<N>)
DRENNOMAR_POOL(MakeCallback, GAUGE_CALLBACK, &CallbackTrampoline<N>)
DRENNOMAR_POOL(MakeNeedle, NEEDLE_UPDATE_CALLBACK, (&ElementTrampoline<N, kNeedle, NeedleElement>))
DRENNOMAR_POOL(MakeString, STRING_UPDATE_CALLBACK, (&ElementTrampoline<N, kString, StringElement>))
DRENNOMAR_POOL(MakeSlider, SLIDER_UPDATE_CALLBACK, (&ElementTrampoline<N, kSlider, SliderElement>))
DRENNOMAR_POOL(MakeIcon, ICON_UPDATE_CALLBACK, (&ElementTrampoline<N, kIcon, IconElement>))
DRENNOMAR_POOL(MakeMouse, MOUSE_FUNCTION, &MouseTrampoline<N>)
#undef DRENNOMAR_POOL

constexpr auto kSeq          = std::make_index_sequence<kPoolSize>();
constexpr auto kVoidPool     = Pool<QUERY_ROUTINE, MakeVoid>(kSeq);
constexpr auto kInstallPool  = Pool<INSTALL_ROUTINE, MakeInstall>(kSeq);
constexpr auto kGeneratePool = Pool<GENERATE_ROUTINE, MakeGenerate>(kSeq);
constexpr auto kCallbackPool = Pool<GAUGE_CALLBACK, MakeCallback>(kSeq);
constexpr auto kNeedlePool   = Pool<NEEDLE_UPDATE_CALLBACK, MakeNeedle>(kSeq);
constexpr auto kStringPool   = Pool<STRING_UPDATE_CALLBACK, MakeString>(kSeq);
constexpr auto kSliderPool   = Pool<SLIDER_UPDATE_CALLBACK, MakeSlider>(kSeq);
constexpr auto kIconPool     = Pool<ICON_UPDATE_CALLBACK, MakeIcon>(kSeq);
constexpr auto kMousePool    = Pool<MOUSE_FUNCTION, MakeMouse>(kSeq);

// The slot of `kind` that runs the module's routine at `address`, shared by
// every use of that routine; -1 when the pool is used up.
int SlotFor(Kind kind, std::uint32_t address, const std::string& label) {
    // Scanning only the bound slots means a routine already bound never takes a second slot.
    for (int i = 0; i < gSlotsUsed[kind]; ++i) {
        if (gSlots[kind][std::size_t(i)].address == address) return i;
    }
    if (gSlotsUsed[kind] == kPoolSize) return -1;
    const int i                  = gSlotsUsed[kind]++;
    gSlots[kind][std::size_t(i)] = {address, label};
    return i;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] The mirror of the definitions
//-----------------------------------------------------------------------------

namespace {

// Builds native copies of the module's linkage, gauges and element trees, so the panel can use
// them as it would a native module's. Gauge builds every header and creates the root elements.
// Element creates each element and queues it in pending_, and Fill completes the queued elements
// only once every gauge exists, so the back-pointers to gauges resolve. Errors leave by throwing a
// string that Build catches. Anything built before that stays owned by the machine.
class MirrorBuilder {
  public:
    explicit MirrorBuilder(M& m) : m_(m) {}

    bool Build(std::uint32_t linkage_at, std::uint32_t imports_at, std::string* error);

  private:
    // Only Build catches what this throws.
    [[noreturn]] void Refuse(const std::string& what) { throw std::string(what); }

    // Throws, naming what and where, for a record outside memory.
    template <typename T>
    T Read(std::uint32_t address, const std::string& what) {
        T value{};
        if (!m_.Read(address, value))
            Refuse(what + " at " + Hex(address) + " lies outside the module's memory");
        return value;
    }
    // The memory lives as long as the machine, in m_.blocks. Each T is value-initialized, so
    // New<PELEMENT_HEADER>(1025) gives 1024 entries and a null end.
    template <typename T>
    T* New(std::size_t count = 1) {
        auto block = std::make_unique<std::uint8_t[]>(sizeof(T) * count);  // zero-filled
        auto* p    = reinterpret_cast<T*>(block.get());
        for (std::size_t i = 0; i < count; ++i) new (p + i) T{};
        m_.blocks.push_back(std::move(block));
        return p;
    }
    // 0 gives null. The copy lives in m_.texts, whose entries keep their address.
    const char* Text(std::uint32_t address, const std::string& what) {
        if (address == 0) return nullptr;
        auto text = m_.Text(address);
        if (!text) Refuse(what + " at " + Hex(address) + " has no end within the module's memory");
        m_.texts.push_back(std::move(*text));
        return m_.texts.back().c_str();
    }
    // 0 gives a null routine. Otherwise the slot's pool entry is returned, and a full pool makes
    // the mirror refuse the module.
    template <typename F>
    F Routine(Kind kind, const std::array<F, kPoolSize>& pool, std::uint32_t address,
              const std::string& label) {
        if (address == 0) return nullptr;
        const int slot = SlotFor(kind, address, label);
        if (slot < 0) Refuse("more than " + std::to_string(kPoolSize) + " routines of one kind");
        return pool[std::size_t(slot)];
    }

    ElementHeader* Element(std::uint32_t address, const std::string& gauge);
    void Fill(std::uint32_t address, const std::string& gauge, int index);
    GAUGEHDR* Gauge(std::uint32_t address, std::size_t slot);

    M& m_;
    // Elements created but not yet filled, each with the name of its gauge.
    std::vector<std::pair<std::uint32_t, std::string>> pending_;
};

ElementHeader* MirrorBuilder::Element(std::uint32_t address, const std::string& gauge) {
    // An address seen before returns its existing mirror, so element lists that share or revisit
    // elements still end.
    auto it = m_.element_at.find(address);
    if (it != m_.element_at.end()) return it->second;
    if (m_.element_at.size() >= 65536) Refuse("more than 65536 elements");
    // The header alone is read here, to choose the mirror's type. Fill reads the rest.
    const auto header = Read<l32::ElementHeader>(address, "gauge " + gauge + ": an element");
    ElementHeader* e  = nullptr;
    switch (header.element_type) {
        case ELEMENT_NEEDLE:
            e = &New<NeedleElement>()->header;
            break;
        case ELEMENT_STRING:
            e = &New<StringElement>()->header;
            break;
        case ELEMENT_SLIDER:
            e = &New<SliderElement>()->header;
            break;
        case ELEMENT_ICON:
            e = &New<IconElement>()->header;
            break;
        // An unknown type gets a bare header, which is synced as a header only.
        default:
            e = New<ElementHeader>();
            break;
    }
    e->element_type = ElementKind(header.element_type);
    m_.element_at.emplace(address, e);
    m_.element_address.emplace(e, address);
    // Build's loop fills it, including elements queued while Fill runs.
    pending_.emplace_back(address, gauge);
    return e;
}

void MirrorBuilder::Fill(std::uint32_t address, const std::string& gauge, int index) {
    ElementHeader* e        = m_.element_at.at(address);
    const std::string where = "gauge " + gauge + ", element at " + Hex(address);
    const auto h            = Read<l32::ElementHeader>(address, where);
    e->resource_id          = h.resource_id;
    e->position             = {h.position.x, h.position.y};
    e->image_flags          = h.image_flags;
    e->aux_image_flags      = h.aux_image_flags;
    // Resolved through gauge_at, so it is null when the element names a header that is not in the
    // linkage's table.
    auto g                  = m_.gauge_at.find(h.gauge_header);
    e->gauge_header         = g != m_.gauge_at.end() ? g->second : nullptr;
    // Reads up to 64 records of 12 bytes, stopping after the FAIL_NONE entry. The extra 65th entry
    // stays value-initialized.
    if (h.failure_systems != 0) {
        auto* list = New<FailureRecord>(64 + 1);
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto r =
                Read<l32::FailureRecord>(h.failure_systems + 12 * i, where + ": failure list");
            list[i] = {r.key, FailureAction(r.action), nullptr};
            if (r.key == FAIL_NONE) break;
        }
        e->failure_systems = list;
    }
    // Reads up to 1024 child pointers, stopping at a null one. Each child is created and queued
    // through Element, and the list ends with a null entry.
    if (h.next_element != 0) {
        constexpr std::uint32_t kChildren = 1024;
        auto* list                        = New<PELEMENT_HEADER>(kChildren + 1);
        for (std::uint32_t i = 0; i < kChildren; ++i) {
            const auto child = Read<std::uint32_t>(h.next_element + 4 * i, where + ": child list");
            if (child == 0) break;
            list[i] = Element(child, gauge);
        }
        e->next_element = list;
    }
    // Names the element in failure messages by gauge, address and fill order.
    const std::string label =
        gauge + " element " + Hex(address) + " (" + std::to_string(index) + ")";
    switch (h.element_type) {
        case ELEMENT_NEEDLE: {
            const auto n       = Read<l32::NeedleElement>(address, where);
            auto* needle       = reinterpret_cast<NeedleElement*>(e);
            needle->reference  = {n.reference.x, n.reference.y};
            needle->source_var = {n.source_var.id, n.source_var.var_value};
            needle->update_cb =
                Routine(kNeedle, kNeedlePool, n.update_cb, "needle callback of " + label);
            needle->nonlinearity_count   = n.nonlinearity_count;
            needle->max_degrees_per_tick = n.max_degrees_per_tick;
            // A table over 1024 entries is not copied, and nonlinearity stays null. At least one
            // entry is allocated; each 32-bit entry is 24 bytes.
            if (n.nonlinearity != 0 && n.nonlinearity_count <= 1024) {
                auto* table = New<Nonlinearity>(std::max<std::uint32_t>(n.nonlinearity_count, 1));
                for (std::uint32_t i = 0; i < n.nonlinearity_count; ++i) {
                    const auto p =
                        Read<l32::Nonlinearity>(n.nonlinearity + 24 * i, where + ": nonlinearity");
                    table[i] = {{p.point.x, p.point.y}, p.value, p.degrees};
                }
                needle->nonlinearity = table;
            }
            break;
        }
        case ELEMENT_STRING: {
            const auto s = Read<l32::StringElement>(address, where);
            auto* str    = reinterpret_cast<StringElement*>(e);
            for (int i = 0; i < 3; ++i)
                str->source_var[i] = {s.source_var[i].id, s.source_var[i].var_value};
            str->box_w        = s.box_w;
            str->box_h        = s.box_h;
            str->char_count   = s.char_count;
            str->fg_color     = s.fg_color;
            str->bg_color     = s.bg_color;
            str->hilite_color = s.hilite_color;
            std::memcpy(str->font_face, s.font_face, sizeof str->font_face);
            str->font_weight     = s.font_weight;
            str->font_charset    = s.font_charset;
            str->font_size       = s.font_size;
            str->draw_text_flags = s.draw_text_flags;
            str->highlight_list  = reinterpret_cast<const void*>(std::uintptr_t(s.highlight_list));
            str->update_cb =
                Routine(kString, kStringPool, s.update_cb, "string callback of " + label);
            // A buffer of char_count + 1 bytes in the module's heap, which SyncToModule fills with
            // the panel's text. A count over 65536 gets no buffer, so the module sees a null
            // string.
            std::uint32_t text = 0;
            if (s.char_count <= 65536) {
                text = m_.Allocate(s.char_count + 1);
                if (text == 0) Refuse(where + ": no room for its text");
            }
            // A string is queued with its buffer and returns early, skipping the generic entry at
            // the end.
            m_.synced.push_back({e, address, text, m_.Ptr(address, sizeof(l32::StringElement))});
            return;
        }
        case ELEMENT_SLIDER: {
            const auto s = Read<l32::SliderElement>(address, where);
            auto* slider = reinterpret_cast<SliderElement*>(e);
            // x and y share the same conversion; only the label tells them apart.
            auto axis    = [&](const l32::SliderAxis& from, SliderAxis& to, const char* name) {
                to.source_var = {from.source_var.id, from.source_var.var_value};
                to.scale      = from.scale;
                to.update_cb  = Routine(kSlider, kSliderPool, from.update_cb,
                                           std::string("slider ") + name + " callback of " + label);
            };
            axis(s.x, slider->x, "x");
            axis(s.y, slider->y, "y");
            break;
        }
        case ELEMENT_ICON: {
            const auto s      = Read<l32::IconElement>(address, where);
            auto* icon        = reinterpret_cast<IconElement*>(e);
            icon->source_var  = {s.source_var.id, s.source_var.var_value};
            icon->update_cb   = Routine(kIcon, kIconPool, s.update_cb, "icon callback of " + label);
            icon->switch_type = s.switch_type;
            icon->picture_count = s.picture_count;
            icon->scale         = s.scale;
            icon->offset        = s.offset;
            break;
        }
        default:
            break;
    }
    // bytes is the element's record in place in the module's memory, so the syncs read and write
    // it directly.
    m_.synced.push_back({e, address, 0, m_.Ptr(address, sizeof(l32::ElementHeader))});
}

GAUGEHDR* MirrorBuilder::Gauge(std::uint32_t address, std::size_t slot) {
    // A header listed twice in the table gets one mirror.
    auto known = m_.gauge_at.find(address);
    if (known != m_.gauge_at.end()) return known->second;
    // Numbered from 1 in failure messages.
    const std::string where = "gauge " + std::to_string(slot + 1);
    const auto h            = Read<l32::GaugeHeader>(address, where);
    m_.gauges.push_back(std::make_unique<GAUGEHDR>());
    GAUGEHDR* g = m_.gauges.back().get();
    // Registered in both maps before its parts are read.
    m_.gauge_at.emplace(address, g);
    m_.gauge_address.emplace(g, address);
    g->gauge_header_version = h.gauge_header_version;
    g->gauge_name           = Text(h.gauge_name, where + "'s name");
    // Failure messages use the gauge's own name, or "gauge N" when it has none.
    const std::string name  = g->gauge_name != nullptr ? g->gauge_name : where;
    auto routine            = [&](std::uint32_t at, const char* what) {
        return Routine(kVoid, kVoidPool, at, name + "'s " + what);
    };
    g->query_routine = routine(h.query_routine, "query routine");
    g->install_routine =
        Routine(kInstall, kInstallPool, h.install_routine, name + "'s install routine");
    g->initialize_routine = routine(h.initialize_routine, "initialize routine");
    g->update_routine     = routine(h.update_routine, "update routine");
    g->generate_routine =
        Routine(kGenerate, kGeneratePool, h.generate_routine, name + "'s generate routine");
    g->draw_routine = routine(h.draw_routine, "draw routine");
    g->kill_routine = routine(h.kill_routine, "kill routine");
    g->size_x_mm    = h.size_x_mm;
    g->size_y_mm    = h.size_y_mm;
    g->x_adjust     = h.x_adjust;
    g->y_adjust     = h.y_adjust;
    g->gauge_callback =
        Routine(kCallback, kCallbackPool, h.gauge_callback, name + "'s gauge callback");
    g->user_data  = reinterpret_cast<void*>(std::uintptr_t(h.user_data));
    g->parameters = Text(h.parameters, name + "'s parameters");
    g->usage      = Text(h.usage, name + "'s usage");
    // Reads entries of 44 bytes, up to 1024, stopping after the end entry. target becomes a
    // tooltip text or a handler routine according to the entry's kind.
    if (h.mouse_rect != 0) {
        constexpr std::uint32_t kEntries = 1024;
        auto* table                      = New<MouseRect>(kEntries + 1);
        for (std::uint32_t i = 0; i < kEntries; ++i) {
            const auto r    = Read<l32::MouseRect>(h.mouse_rect + 44 * i, name + "'s mouse table");
            MouseRect& to   = table[i];
            to.rect_flags   = MouseRectKind(r.rect_flags);
            to.relative_box = {r.box_x, r.box_y, r.box_w, r.box_h};
            to.cursor       = r.cursor;
            to.help_id      = r.help_id;
            to.mouse_flags  = r.mouse_flags;
            to.event_id     = r.event_id;
            to.api_data     = reinterpret_cast<void*>(std::uintptr_t(r.api_data));
            if (r.rect_flags == MOUSE_RECT_USER) {
                to.target.tooltip = Text(r.target, name + "'s tooltip");
            } else if (r.rect_flags == MOUSE_RECT_CHILD) {
                to.target.handler = Routine(kMouse, kMousePool, r.target,
                                            name + "'s mouse handler " + std::to_string(i));
            }
            if (r.rect_flags == MOUSE_RECT_EOL) break;
        }
        g->mouse_rect = table;
    }
    // Only the first root pointer is read. The list has it and a null end.
    if (h.elements_list != 0) {
        auto* list      = New<PELEMENT_HEADER>(2);
        const auto root = Read<std::uint32_t>(h.elements_list, name + "'s element list");
        if (root != 0) list[0] = Element(root, name);
        g->elements_list = list;
    }
    return g;
}

bool MirrorBuilder::Build(std::uint32_t linkage_at, std::uint32_t imports_at, std::string* error) {
    try {
        const auto link = Read<l32::ModuleLinkage>(linkage_at, "Linkage");
        // Headers first (elements point back at theirs), then the trees.
        std::vector<std::pair<GAUGEHDR*, std::uint32_t>> order;
        // Stops at the first empty entry of the gauge table.
        for (std::size_t i = 0; i < std::size_t(l32::kGaugeTableSlots); ++i) {
            if (link.gauge_table[i] == 0) break;
            m_.linkage.gauge_table[i] = Gauge(link.gauge_table[i], i);
        }
        // Indexed rather than a range-for, and the pair is copied, because Fill appends to
        // pending_ through Element.
        for (std::size_t n = 0; n < pending_.size(); ++n) {
            const auto [address, gauge] = pending_[n];
            Fill(address, gauge, int(n));
        }
        m_.linkage.module_id       = link.module_id;
        m_.linkage.module_init     = Routine(kVoid, kVoidPool, link.module_init, "module_init");
        m_.linkage.module_deinit   = Routine(kVoid, kVoidPool, link.module_deinit, "module_deinit");
        m_.linkage.module_flags    = link.module_flags;
        m_.linkage.module_priority = link.module_priority;
        m_.linkage.module_version  = link.module_version;

        // Up to 64 entries of 8 bytes, including the ending id-0 entry. Only the first
        // panel-services entry is recorded, with the address of its pointer word at offset 4.
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto entry = Read<l32::ImportEntry>(imports_at + 8 * i, "ImportTable");
            m_.imports.push_back({entry.id, nullptr});
            if (entry.id == kImportPanelServices && m_.services_slot == 0) {
                m_.services_entry = i;
                m_.services_slot  = imports_at + 8 * i + 4;
            }
            if (entry.id == 0) break;
        }
    } catch (const std::string& what) {
        *error = what;
        return false;
    }
    return true;
}

}  // namespace

namespace {

// memcpy, since the offsets in a record need not be aligned for T.
template <typename T>
void Put(std::uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof(T));
}
template <typename T>
void Get(const std::uint8_t* at, T& value) {
    std::memcpy(&value, at, sizeof(T));
}

/// Calls `visit(offset, value)` for every source-variable value that the
/// element's mirror and its 32-bit record share: `offset` is the value's
/// place in the 32-bit record.
template <typename Visit>
void ForEachSharedValue(ElementHeader* element, Visit visit) {
    // Each string source variable takes 16 bytes, with its value 8 bytes in.
    switch (element->element_type) {
        case ELEMENT_NEEDLE:
            visit(offsetof(l32::NeedleElement, source_var.var_value),
                  reinterpret_cast<NeedleElement*>(element)->source_var.var_value);
            break;
        case ELEMENT_STRING: {
            auto* str = reinterpret_cast<StringElement*>(element);
            for (std::size_t i = 0; i < 3; ++i) {
                visit(offsetof(l32::StringElement, source_var) + 16 * i + 8,
                      str->source_var[i].var_value);
            }
            break;
        }
        case ELEMENT_SLIDER: {
            auto* slider = reinterpret_cast<SliderElement*>(element);
            visit(offsetof(l32::SliderElement, x.source_var.var_value),
                  slider->x.source_var.var_value);
            visit(offsetof(l32::SliderElement, y.source_var.var_value),
                  slider->y.source_var.var_value);
            break;
        }
        case ELEMENT_ICON:
            visit(offsetof(l32::IconElement, source_var.var_value),
                  reinterpret_cast<IconElement*>(element)->source_var.var_value);
            break;
        default:
            break;
    }
}

}  // namespace

// Runs around every call into the module, for every element of every gauge:
// a routine of one gauge may change another's elements.
void EmulatedModule::Machine::SyncToModule() {
    // The module sees the service table only while the panel has stored its services, and 0
    // otherwise.
    if (services_slot != 0)
        Write(services_slot, NativeServices(*this) != nullptr ? kServices32 : 0u);
    for (const Synced& s : synced) {
        std::uint8_t* at = s.bytes;
        // The panel's current values go into the module's records.
        ForEachSharedValue(s.element,
                           [at](std::size_t offset, const double& v) { Put(at + offset, v); });
        if (s.element->element_type == ELEMENT_STRING) {
            auto* str          = reinterpret_cast<StringElement*>(s.element);
            std::uint32_t text = 0;
            // The text is copied with its terminator into the element's buffer. The module's
            // pointer is set to that buffer, or to 0 when either side has none.
            if (str->string != nullptr && s.text != 0) {
                text = s.text;
                std::memcpy(Ptr(text, str->char_count + 1), str->string, str->char_count + 1);
            }
            Put(at + offsetof(l32::StringElement, string), text);
        }
    }
}

void EmulatedModule::Machine::SyncFromModule() {
    // Brings back the flags, the values and a string's text; the string's pointer is never copied
    // back.
    for (const Synced& s : synced) {
        const std::uint8_t* at = s.bytes;
        Get(at + offsetof(l32::ElementHeader, image_flags), s.element->image_flags);
        Get(at + offsetof(l32::ElementHeader, aux_image_flags), s.element->aux_image_flags);
        ForEachSharedValue(s.element, [at](std::size_t offset, double& v) { Get(at + offset, v); });
        if (s.element->element_type == ELEMENT_STRING) {
            auto* str = reinterpret_cast<StringElement*>(s.element);
            if (str->string != nullptr && s.text != 0) {
                std::memcpy(str->string, Ptr(s.text, str->char_count + 1), str->char_count + 1);
            }
        }
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Loading
//-----------------------------------------------------------------------------

EmulatedModule::EmulatedModule(std::unique_ptr<Machine> machine) : machine_(std::move(machine)) {}

// Reads and checks the file, starts the machine, resolves imports, adds the services, sets up TLS,
// runs the TLS callbacks and DllMain, then builds the mirror. On failure it returns null and sets
// *error when error is non-null.
std::unique_ptr<EmulatedModule> EmulatedModule::Load(const std::string& path, std::string* error) {
    std::string why;
    auto fail = [&](std::string what) {
        if (error != nullptr) *error = std::move(what);
        return nullptr;
    };
    // The trampolines reach the machine through gActive alone, so only one module can be loaded at
    // a time.
    if (gActive != nullptr) return fail("another emulated module is loaded");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the file");
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    auto pe = PeImage::Read(file, &why);
    if (!pe) return fail(why);
    // Both exports are needed: the linkage for the mirror, the import table for the panel's
    // services.
    const auto linkage = pe->Exports().find(kLinkageSymbol);
    const auto imports = pe->Exports().find(kImportTableSymbol);
    if (linkage == pe->Exports().end() || imports == pe->Exports().end()) {
        return fail(std::string("does not export ") +
                    (linkage == pe->Exports().end() ? kLinkageSymbol : kImportTableSymbol));
    }

    auto m  = std::make_unique<Machine>();
    m->path = path;
    m->pe   = std::move(*pe);
    // Imports are filled before any of the module's code can run.
    if (!m->Start(&why) || !Resolve(*m, &why)) return fail(why);
    AddServices(*m);
    // A heap block that click handlers receive as the address of their point.
    m->point_scratch = m->Allocate(sizeof(PIXPOINT));

    // Thread-local data for the one thread, its index 0 written where the
    // image asks for it.
    const PeImage::Tls& tls = m->pe.TlsDirectory();
    if (tls.template_start != 0 || tls.index_slot != 0) {
        const std::uint32_t size  = tls.template_size + tls.zero_fill;
        // At least 4 bytes, so even an empty template gets a block.
        const std::uint32_t block = m->Allocate(std::max<std::uint32_t>(size, 4));
        if (block == 0) return fail("no room for its thread-local data");
        std::memset(m->Ptr(block, size), 0, size);
        if (tls.template_size != 0) {
            std::memcpy(m->Ptr(block, tls.template_size),
                        m->Ptr(kImageBase + tls.template_start, tls.template_size),
                        tls.template_size);
        }
        // Entry 0 of the array behind fs:[0x2C] is the one thread's block.
        m->Write(kTlsPointers, block);
        if (tls.index_slot != 0) m->Write(kImageBase + tls.index_slot, std::uint32_t(0));
    }

    // gActive is set and the slots freed before the first module code runs; the callbacks run
    // before DllMain.
    gActive = m.get();
    gSlotsUsed.fill(0);
    for (std::uint32_t callback : tls.callbacks) {
        m->Call(kImageBase + callback, {kImageBase, kDllProcessAttach, 0}, false, "TLS callback");
    }
    if (m->pe.EntryPoint() != 0) {
        const std::uint32_t ok = m->Call(kImageBase + m->pe.EntryPoint(),
                                         {kImageBase, kDllProcessAttach, 0}, false, "DllMain");
        if (ok == 0) {
            // The machine is freed on return, so gActive must not keep pointing at it.
            gActive = nullptr;
            return fail("DllMain refused the process attach (returned FALSE)");
        }
    }
    // Built after DllMain, so the mirror reads the records the module's start-up code has set up.
    MirrorBuilder mirror(*m);
    if (!mirror.Build(kImageBase + linkage->second, kImageBase + imports->second, &why)) {
        gActive = nullptr;
        return fail(why);
    }
    return std::unique_ptr<EmulatedModule>(new EmulatedModule(std::move(m)));
}

// DllMain is told of the detach first, then the TLS callbacks. gActive is cleared only if it still
// names this module.
EmulatedModule::~EmulatedModule() {
    Machine& m = *machine_;
    if (m.pe.EntryPoint() != 0) {
        m.Call(kImageBase + m.pe.EntryPoint(), {kImageBase, kDllProcessDetach, 0}, false,
               "DllMain");
    }
    for (std::uint32_t callback : m.pe.TlsDirectory().callbacks) {
        m.Call(kImageBase + callback, {kImageBase, kDllProcessDetach, 0}, false, "TLS callback");
    }
    if (gActive == &m) gActive = nullptr;
}

// Hands out the mirror's linkage and native import table in place of the module's own, and null
// for anything else.
void* EmulatedModule::Symbol(const char* name) const {
    if (std::strcmp(name, kLinkageSymbol) == 0) return &machine_->linkage;
    if (std::strcmp(name, kImportTableSymbol) == 0 && !machine_->imports.empty()) {
        return machine_->imports.data();
    }
    return nullptr;
}

// Matches numeric types and ids only. The span points into the image's data and is valid while the
// module lives.
std::span<const std::uint8_t> EmulatedModule::ResourceBytes(std::uint16_t type, std::uint16_t id,
                                                            std::uint16_t language) const {
    for (const Resource& r : machine_->pe.Resources()) {
        if (r.type == type && r.type_name.empty() && r.id == id && r.id_name.empty() &&
            r.language == language) {
            return r.data;
        }
    }
    return {};
}

// Takes effect for every later Fail in the process.
void EmulatedModule::SetFailureHandler(FailureHandler handler) { Handler() = std::move(handler); }

}  // namespace drennomar::host
