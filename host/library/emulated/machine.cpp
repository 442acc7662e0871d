// The machine: its memory, the CPU that runs the module's code (this
// machine's processor where it can, else the emulator), the routines and
// data the host lays out for the module, and calling into the module.
#include <cstdio>
#include <cstdlib>

#include "host/library/emulated/machine.h"

namespace drennomar::host {

namespace emulated {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

EmulatedModule::FailureHandler& Handler() {
    static EmulatedModule::FailureHandler handler;
    return handler;
}

[[noreturn]] void Fail(const std::string& message) {
    if (Handler()) Handler()(message);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

}  // namespace emulated

//-----------------------------------------------------------------------------
// Memory and the CPU
//-----------------------------------------------------------------------------

bool EmulatedModule::Machine::MapRegions() {
    const std::uint32_t image_size                         = pe.ImageSize();
    const std::pair<std::uint32_t, std::uint32_t> wanted[] = {
        {kHostBase, kHostSize},
        {kStackBase, kStackSize},
        {kHeapBase, kHeapSize},
        {kImageBase, image_size},
    };
    for (auto [base, size] : wanted) {
        size = (size + 0xFFF) & ~0xFFFu;
        if (cpu == Cpu::kProcessor) {
            std::uint8_t* bytes = MapFixed(base, size);
            if (bytes == nullptr) return false;
            regions.push_back({base, size, bytes});
            continue;
        }
        auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(0x1000, size));
        if (bytes == nullptr) return false;
        std::memset(bytes, 0, size);
        regions.push_back({base, size, bytes});
        if (!MapIntoEmulator(*this, regions.back())) return false;
    }
    return true;
}

void EmulatedModule::Machine::Close() {
    if (uc != nullptr) Uc().close(uc);
    uc = nullptr;
    for (Region& r : regions) {
        if (cpu == Cpu::kProcessor) {
            UnmapFixed(r.bytes, r.size);
        } else {
            std::free(r.bytes);
        }
    }
    regions.clear();
}

bool EmulatedModule::Machine::Start(std::string* error) {
    const char* asked      = std::getenv("DRENNOMAR_PE32_CPU");
    const std::string want = asked != nullptr ? asked : "";
    if (!want.empty() && want != "processor" && want != "emulator") {
        *error = "DRENNOMAR_PE32_CPU is \"" + want + "\"; it takes processor or emulator";
        return false;
    }
    if (want != "emulator") {
        cpu             = Cpu::kProcessor;
        std::string why = "its memory cannot lie where the module's code expects it";
        if (MapRegions()) {
            LayOut();
            if (StartProcessor(*this, &why)) return true;
        }
        Close();
        if (want == "processor") {
            *error = "cannot run the module on this processor: " + why;
            return false;
        }
    }
    cpu = Cpu::kEmulator;
    if (!OpenEmulator(*this, error)) return false;
    if (!MapRegions()) {
        *error = "cannot map the emulated memory";
        return false;
    }
    LayOut();
    return StartEmulator(*this, error);
}

namespace {

// ret, or ret pop_bytes, at code[n]; where the routine's code ends.
std::size_t PutReturn(std::uint8_t* code, std::size_t n, std::uint32_t pop_bytes) {
    if (pop_bytes == 0) {
        code[n++] = 0xC3;  // ret
    } else {
        code[n++] = 0xC2;  // ret pop_bytes
        code[n++] = std::uint8_t(pop_bytes);
        code[n++] = std::uint8_t(pop_bytes >> 8);
    }
    return n;
}

}  // namespace

std::uint32_t EmulatedModule::Machine::AddStub(std::string name,
                                               void (*serve)(Machine&, std::uint32_t),
                                               std::uint32_t pop_bytes, bool returns_double) {
    const std::uint32_t at       = kHostBase + std::uint32_t(stubs.size()) * kStubSize;
    std::uint8_t code[kStubSize] = {0xCC};  // int3: the emulator traps it
    std::size_t n                = cpu == Cpu::kProcessor ? ProcessorStubEntry(at, code) : 1;
    if (returns_double) {
        code[n++] = 0xDD;  // fld qword [kDoubleResult]
        code[n++] = 0x05;
        std::memcpy(code + n, &kDoubleResult, 4);
        n += 4;
    }
    n = PutReturn(code, n, pop_bytes);
    return Place(std::move(name), serve, {code, n});
}

std::uint32_t EmulatedModule::Machine::AddInPlace(std::string name,
                                                  std::optional<std::uint32_t> result,
                                                  std::uint32_t pop_bytes) {
    std::uint8_t code[8] = {};
    std::size_t n        = 0;
    if (result) {
        code[n++] = 0xB8;  // mov eax, result
        std::memcpy(code + n, &*result, 4);
        n += 4;
    }
    n = PutReturn(code, n, pop_bytes);
    return Place(std::move(name), nullptr, {code, n});
}

std::uint32_t EmulatedModule::Machine::AddCode(std::string name,
                                               std::span<const std::uint8_t> code) {
    return Place(std::move(name), nullptr, code);
}

std::uint32_t EmulatedModule::Machine::Place(std::string name,
                                             void (*serve)(Machine&, std::uint32_t),
                                             std::span<const std::uint8_t> code) {
    const std::uint32_t at = kHostBase + std::uint32_t(stubs.size()) * kStubSize;
    if (code.size() > kStubSize) return 0;
    if (std::uint8_t* p = Ptr(at, kStubSize)) {
        std::memset(p, 0xCC, kStubSize);
        std::memcpy(p, code.data(), code.size());
    }
    stubs.push_back({std::move(name), serve});  // serve null: runs in place, never served
    return at;
}

// What both CPUs find in memory: the image, the thread block, and the few
// routines of the host's own through which every call enters and leaves.
void EmulatedModule::Machine::LayOut() {
    const std::vector<std::uint8_t> image = pe.MapAt(kImageBase);
    std::memcpy(Ptr(kImageBase, std::uint32_t(image.size())), image.data(), image.size());

    // The thread block: its own address at 0x18, the stack's bounds, the
    // TLS pointer array at 0x2C.
    Write(kTeb + 0x00, std::uint32_t(0xFFFFFFFF));
    Write(kTeb + 0x04, kStackBase + kStackSize);
    Write(kTeb + 0x08, kStackBase);
    Write(kTeb + 0x18, kTeb);
    Write(kTeb + 0x20, std::uint32_t(1));
    Write(kTeb + 0x24, std::uint32_t(1));
    Write(kTeb + 0x2C, kTlsPointers);

    // Where routines the host calls return to: a store of st(0) (the double
    // a routine returns) that runs on into the one place every call stops,
    // so that the emulator's stop address never changes. The emulator stops
    // before it; the processor leaves for the host there (StartProcessor).
    const std::uint8_t store[] = {0xDD, 0x1D};  // fstp qword [kDoubleReturn]
    std::memcpy(Ptr(kReturnDouble, 2), store, 2);
    Write(kReturnDouble + 2, kDoubleReturn);
    Write(kReturnVoid, std::uint8_t(0xF4));  // hlt: the emulator stops before it

    // _initterm(begin, end) calls every non-null routine pointer in
    // [begin, end) in order: it calls back into the module, so it runs as
    // code in the module's CPU.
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
    std::memcpy(Ptr(kInittermCode, sizeof initterm), initterm, sizeof initterm);

    // Every call enters at one of two fixed places, which call the routine
    // named at kCallTarget and then run on to the stop (for a routine that
    // returns a double, through the store of st(0)). The emulator keeps what
    // it translated of them from call to call.
    auto enter = [&](std::uint32_t at, std::uint32_t then) {
        std::uint8_t code[]      = {0xFF, 0x15, 0, 0, 0, 0,  // call dword [kCallTarget]
                                    0xE9, 0,    0, 0, 0};    // jmp then
        const std::uint32_t jump = then - (at + std::uint32_t(sizeof code));
        std::memcpy(code + 2, &kCallTarget, 4);
        std::memcpy(code + 7, &jump, 4);
        std::memcpy(Ptr(at, sizeof code), code, sizeof code);
    };
    enter(kEnterVoid, kReturnVoid);
    enter(kEnterDouble, kReturnDouble);
}

//-----------------------------------------------------------------------------
// Calling into the module
//-----------------------------------------------------------------------------

std::uint32_t EmulatedModule::Machine::Call(std::uint32_t routine,
                                            std::initializer_list<std::uint32_t> args,
                                            bool returns_double, const std::string& label,
                                            double* result) {
    if (running) Fail(path + ": " + label + " was called while the module was running");
    std::uint32_t sp = kStackBase + kStackSize - 256;
    sp -= 4 * std::uint32_t(args.size());
    std::uint32_t at = sp;
    for (std::uint32_t a : args) {
        Write(at, a);
        at += 4;
    }
    Write(kCallTarget, routine);
    fault.clear();
    running                   = true;
    const std::uint32_t entry = returns_double ? kEnterDouble : kEnterVoid;
    const Outcome out =
        cpu == Cpu::kProcessor ? RunOnProcessor(*this, entry, sp) : RunOnEmulator(*this, entry, sp);
    running    = false;
    auto where = [&] { return label + " (routine at " + Hex(routine) + ")"; };
    if (!fault.empty()) {
        Fail(path + ": " + (cpu == Cpu::kEmulator ? "emulated fault in " : "fault in ") + where() +
             ": " + fault + ", at " + Hex(out.eip));
    }
    if (out.runaway) {
        Fail(path + ": " + where() + " ran past its budget of " +
             (cpu == Cpu::kEmulator ? EmulatorBudget() : ProcessorBudget()) + ", at " +
             Hex(out.eip));
    }
    if (result != nullptr) Read(kDoubleReturn, *result);
    return out.eax;
}

}  // namespace drennomar::host
