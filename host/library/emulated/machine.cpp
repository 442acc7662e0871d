// The machine: its memory and CPU, set up as Windows starts a thread, and
// calling into the module.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>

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

const UnicornApi& Uc() {
    static const UnicornApi api = [] {
        UnicornApi a;
        void* lib = dlopen("libunicorn.so.2", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char* why = dlerror();
            a.error         = std::string("cannot load the x86 emulator: ") +
                      (why != nullptr ? why : "libunicorn.so.2");
            return a;
        }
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
        return a;
    }();
    return api;
}

}  // namespace emulated

//-----------------------------------------------------------------------------
// Memory and the CPU
//-----------------------------------------------------------------------------

namespace {

// A flat data segment for FS, whose base is the thread block the C runtime
// reads through fs:[0x18].
std::uint64_t DataSegment(std::uint32_t base, std::uint32_t limit) {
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
    if (!Uc().error.empty()) {
        *error = Uc().error;
        return false;
    }
    if (Uc().open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
        *error = "cannot start the x86 emulator";
        return false;
    }
    const std::uint32_t image_size = (pe.ImageSize() + 0xFFF) & ~0xFFFu;
    if (!MapRegion(kHostBase, kHostSize) || !MapRegion(kStackBase, kStackSize) ||
        !MapRegion(kHeapBase, kHeapSize) || !MapRegion(kImageBase, image_size)) {
        *error = "cannot map the emulated memory";
        return false;
    }
    const std::vector<std::uint8_t> image = pe.MapAt(kImageBase);
    std::memcpy(Ptr(kImageBase, image_size), image.data(), image.size());

    uc_hook hook;
    Uc().hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::OnInterrupt), this, 1,
                  0);
    Uc().hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Machine::OnBlock), this,
                  kImageBase, kImageBase + image_size - 1);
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
    std::uint32_t fpcw = 0x27F, mxcsr = 0x1F80;
    Uc().reg_write(uc, UC_X86_REG_FPCW, &fpcw);
    Uc().reg_write(uc, UC_X86_REG_MXCSR, &mxcsr);

    // The thread block: its own address at 0x18, the stack's bounds, the
    // TLS pointer array at 0x2C.
    Write(kTeb + 0x00, std::uint32_t(0xFFFFFFFF));
    Write(kTeb + 0x04, kStackBase + kStackSize);
    Write(kTeb + 0x08, kStackBase);
    Write(kTeb + 0x18, kTeb);
    Write(kTeb + 0x20, std::uint32_t(1));
    Write(kTeb + 0x24, std::uint32_t(1));
    Write(kTeb + 0x2C, kTlsPointers);
    // The stack segment flat and 32-bit, so that pushes move all of ESP.
    Write(kGdt + 8, DataSegment(kTeb, 0xFFF));
    Write(kGdt + 16, DataSegment(0, 0xFFFFF) | std::uint64_t(0x8) << 52);  // 4 KiB granular
    uc_x86_mmr gdtr{};
    gdtr.base  = kGdt;
    gdtr.limit = 3 * 8 - 1;
    Uc().reg_write(uc, UC_X86_REG_GDTR, &gdtr);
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
    Write(kReturnDouble + 2, kDoubleReturn);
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
    return true;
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
    const std::uint32_t stop = kReturnVoid;
    Write(kCallTarget, routine);
    SetReg(UC_X86_REG_ESP, sp);
    SetReg(UC_X86_REG_EBP, 0);
    fault.clear();
    blocks_run     = 0;
    out_of_budget  = false;
    running        = true;
    const uc_err e = Uc().emu_start(uc, returns_double ? kEnterDouble : kEnterVoid, stop, 0, 0);
    running        = false;
    const std::uint32_t eip = Reg(UC_X86_REG_EIP);
    if (e != UC_ERR_OK || !fault.empty()) {
        std::string what = !fault.empty() ? fault : Uc().strerror(e);
        Fail(path + ": emulated fault in " + label + " (routine at " + Hex(routine) + "): " + what +
             ", at " + Hex(eip));
    }
    if (out_of_budget || eip != stop) {
        Fail(path + ": " + label + " (routine at " + Hex(routine) + ") ran past its budget of " +
             std::to_string(kInstructionBudget) + " instructions, at " + Hex(eip));
    }
    if (result != nullptr) Read(kDoubleReturn, *result);
    return Reg(UC_X86_REG_EAX);
}

}  // namespace drennomar::host
