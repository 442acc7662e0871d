// The emulated CPU: Unicorn, set up as Windows starts a thread. It runs the
// module's code on any host; service routines are int3 instructions whose
// interrupts the host serves.
#include <dlfcn.h>

#include <type_traits>

#include "host/library/emulated/machine.h"

namespace drennomar::host {

namespace emulated {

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

namespace {

std::uint32_t Reg(Machine& m, int reg) {
    std::uint32_t v = 0;
    Uc().reg_read(m.uc, reg, &v);
    return v;
}

void SetReg(Machine& m, int reg, std::uint32_t v) { Uc().reg_write(m.uc, reg, &v); }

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

void OnInterrupt(uc_engine*, std::uint32_t number, void* user) {
    auto& m                   = *static_cast<Machine*>(user);
    const std::uint32_t site  = Reg(m, UC_X86_REG_EIP) - 1;
    const std::uint32_t index = (site - kHostBase) / kStubSize;
    if (number != 3 || site < kHostBase || (site - kHostBase) % kStubSize != 0 ||
        index >= m.stubs.size() || m.stubs[index].serve == nullptr) {
        m.fault = "interrupt " + std::to_string(number) + " at " + Hex(site + 1);
        Uc().emu_stop(m.uc);
        return;
    }
    // The stub was called: its return address is on top of the stack, its
    // arguments above it.
    m.eax = Reg(m, UC_X86_REG_EAX);
    m.stubs[index].serve(m, Reg(m, UC_X86_REG_ESP) + 4);
    SetReg(m, UC_X86_REG_EAX, m.eax);
}

void OnBlock(uc_engine*, std::uint64_t, std::uint32_t, void* user) {
    auto& m = *static_cast<Machine*>(user);
    if (++m.blocks_run > EmulatedModule::kInstructionBudget && !m.out_of_budget) {
        m.out_of_budget = true;
        Uc().emu_stop(m.uc);
    }
}

bool OnInvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t,
                     void* user) {
    auto& m          = *static_cast<Machine*>(user);
    const char* what = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT   ? "write to"
                       : type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT ? "jump to"
                                                                                    : "read from";
    m.fault          = std::string(what) + " unmapped address " + Hex(std::uint32_t(address));
    return false;
}

}  // namespace

bool OpenEmulator(Machine& m, std::string* error) {
    if (!Uc().error.empty()) {
        *error = Uc().error;
        return false;
    }
    if (Uc().open(UC_ARCH_X86, UC_MODE_32, &m.uc) != UC_ERR_OK) {
        *error = "cannot start the x86 emulator";
        return false;
    }
    return true;
}

bool MapIntoEmulator(Machine& m, const Region& r) {
    return Uc().mem_map_ptr(m.uc, r.base, r.size, UC_PROT_ALL, r.bytes) == UC_ERR_OK;
}

bool StartEmulator(Machine& m, std::string* error) {
    const std::uint32_t image_size = (m.pe.ImageSize() + 0xFFF) & ~0xFFFu;
    uc_hook hook;
    Uc().hook_add(m.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), &m, 1, 0);
    Uc().hook_add(m.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnBlock), &m, kImageBase,
                  kImageBase + image_size - 1);
    Uc().hook_add(m.uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnInvalidMemory), &m,
                  1, 0);

    // SSE on, x87 in the state Windows starts a thread with (53-bit
    // precision, every exception masked).
    std::uint64_t cr0 = 0, cr4 = 0;
    Uc().reg_read(m.uc, UC_X86_REG_CR0, &cr0);
    Uc().reg_read(m.uc, UC_X86_REG_CR4, &cr4);
    cr0 = (cr0 & ~std::uint64_t(0x4)) | 0x2;  // no EM, MP
    cr4 |= 0x600;                             // OSFXSR, OSXMMEXCPT
    Uc().reg_write(m.uc, UC_X86_REG_CR0, &cr0);
    Uc().reg_write(m.uc, UC_X86_REG_CR4, &cr4);
    std::uint32_t fpcw = 0x27F, mxcsr = 0x1F80;
    Uc().reg_write(m.uc, UC_X86_REG_FPCW, &fpcw);
    Uc().reg_write(m.uc, UC_X86_REG_MXCSR, &mxcsr);

    // FS on the thread block; the stack segment flat and 32-bit, so that
    // pushes move all of ESP.
    m.Write(kGdt + 8, DataSegment(kTeb, 0xFFF));
    m.Write(kGdt + 16, DataSegment(0, 0xFFFFF) | std::uint64_t(0x8) << 52);  // 4 KiB granular
    uc_x86_mmr gdtr{};
    gdtr.base  = kGdt;
    gdtr.limit = 3 * 8 - 1;
    Uc().reg_write(m.uc, UC_X86_REG_GDTR, &gdtr);
    std::uint32_t fs = 1 << 3, ss = 2 << 3;
    if (Uc().reg_write(m.uc, UC_X86_REG_FS, &fs) != UC_ERR_OK ||
        Uc().reg_write(m.uc, UC_X86_REG_SS, &ss) != UC_ERR_OK) {
        *error = "cannot set up the emulated thread block";
        return false;
    }
    return true;
}

Outcome RunOnEmulator(Machine& m, std::uint32_t entry, std::uint32_t sp) {
    SetReg(m, UC_X86_REG_ESP, sp);
    SetReg(m, UC_X86_REG_EBP, 0);
    m.blocks_run    = 0;
    m.out_of_budget = false;
    const uc_err e  = Uc().emu_start(m.uc, entry, kReturnVoid, 0, 0);
    Outcome out;
    out.eax = Reg(m, UC_X86_REG_EAX);
    out.eip = Reg(m, UC_X86_REG_EIP);
    if (e != UC_ERR_OK && m.fault.empty()) m.fault = Uc().strerror(e);
    out.runaway = m.fault.empty() && (m.out_of_budget || out.eip != kReturnVoid);
    return out;
}

std::string EmulatorBudget() {
    return std::to_string(EmulatedModule::kInstructionBudget) + " instructions";
}

}  // namespace emulated

}  // namespace drennomar::host
