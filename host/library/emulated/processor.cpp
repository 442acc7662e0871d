// This machine's own processor running the module's 32-bit code in place.
//
// On x86-64 Linux a process may switch its code segment to the kernel's
// 32-bit one (selector 0x23) and back to the 64-bit one (0x33). The module's
// memory lies below 4 GiB at the same addresses the emulator gives it, so
// its code runs unchanged, on the processor's own arithmetic (the x87's
// fcos and fpatan, as under Windows), and the host's memory above 4 GiB
// stays out of its reach.
//
//   into the module   a far return to 0x23:EIP with ESP on the module's
//                     stack, the x87 and SSE control words the module's own
//                     (a Windows thread starts with 53-bit precision), and
//                     DS and ES on the flat user data segment, where they
//                     stay: 64-bit code ignores them, and loading them costs
//                     more than the rest of the switch;
//   out of it         every routine the host serves pushes where it goes on
//                     after the service, and jumps to kLeave32, which saves
//                     the registers (pushad) and far-jumps to kLeave64, and
//                     so to the host's stack. The return from the routine the
//                     host called pushes 0 instead;
//   back in           after a service, at kResume: popad, then ret to the
//                     pushed place, which loads a double result if there is
//                     one and returns to the module.
//
// The thread block: the module's C runtime reads fs:[0x18] while it starts
// and ends, so TLS callbacks and DllMain run with FS on a local descriptor
// whose base is the thread block, and the host's own FS base is put back on
// the way out. Other calls leave FS alone: a signal handler of the host's
// that runs while the module's code does then still finds its thread's data.
//
// Faults: a signal raised by the module's code (a bad address, a division
// by zero, an illegal instruction) sends it to kLeaveFaulted on a stack of
// its own, and the call reports what happened where. Runaways: a watchdog
// thread signals a call that has run for longer than its budget, which
// leaves through kLeaveRunaway. Signals raised anywhere else go on to the
// handlers that were there before.
#include <cstdio>

#include "host/library/emulated/machine.h"

#if defined(__x86_64__) && defined(__linux__)

#include <asm/ldt.h>
#include <asm/prctl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

// What the switch between the modes keeps; the offsets are the assembly's.
extern "C" {
struct DrennomarGuest {
    std::uint64_t host_rsp;      // 0
    std::uint64_t host_fs_base;  // 8
    std::uint32_t esp;           // 16: where the module's code runs from, or left at
    std::uint32_t eip;           // 20
    std::uint32_t fs;            // 24: the thread block's selector, or 0
    std::uint32_t fsgsbase;      // 28: wrfsbase may be used
    std::uint32_t guest_mxcsr;   // 32
    std::uint32_t host_mxcsr;    // 36
    std::uint16_t guest_fpcw;    // 40
    std::uint16_t host_fpcw;     // 42
};
__attribute__((visibility("hidden")))
DrennomarGuest drennomar_guest = {0, 0, 0, 0, 0, 0, 0x1F80, 0x1F80, 0x27F, 0x37F};
__attribute__((visibility("hidden"))) int drennomar_guest_run();
__attribute__((visibility("hidden"))) void drennomar_guest_left();
__attribute__((visibility("hidden"))) void drennomar_guest_refused();
__attribute__((visibility("hidden"))) extern const char drennomar_guest_lret[];
}
static_assert(offsetof(DrennomarGuest, fs) == 24 && offsetof(DrennomarGuest, host_fpcw) == 42);

// drennomar_guest_run: into the module's code at drennomar_guest.eip; back
// when it leaves (0), or when the processor refuses the 32-bit code segment
// (1, through drennomar_guest_refused, from the signal handler).
asm(R"(
    .text
    .p2align 4
    .globl drennomar_guest_run
    .hidden drennomar_guest_run
    .type drennomar_guest_run, @function
drennomar_guest_run:
    push %rbx
    push %rbp
    push %r12
    push %r13
    push %r14
    push %r15
    lea drennomar_guest(%rip), %rbx
    mov %rsp, 0(%rbx)
    stmxcsr 36(%rbx)
    fnstcw 42(%rbx)
    ldmxcsr 32(%rbx)
    fldcw 40(%rbx)
    mov 24(%rbx), %eax
    test %eax, %eax
    jz 1f
    mov %eax, %fs
1:
    mov %ds, %eax
    cmp $0x2b, %eax
    je 5f
    mov $0x2b, %eax
    mov %eax, %ds
    mov %eax, %es
5:
    mov 20(%rbx), %ecx
    mov 16(%rbx), %esp
    pushq $0x23
    push %rcx
    .globl drennomar_guest_lret
    .hidden drennomar_guest_lret
drennomar_guest_lret:
    lretq

    .p2align 4
    .globl drennomar_guest_left
    .hidden drennomar_guest_left
    .type drennomar_guest_left, @function
drennomar_guest_left:
    lea drennomar_guest(%rip), %rbx
    mov %esp, 16(%rbx)
    xor %r12d, %r12d
    jmp 2f
    .globl drennomar_guest_refused
    .hidden drennomar_guest_refused
    .type drennomar_guest_refused, @function
drennomar_guest_refused:
    lea drennomar_guest(%rip), %rbx
    mov $1, %r12d
2:
    mov 0(%rbx), %rsp
    xor %eax, %eax
    cmpl $0, 24(%rbx)
    je 4f
    cmpl $0, 28(%rbx)
    je 3f
    mov %eax, %fs
    mov 8(%rbx), %rax
    wrfsbase %rax
    jmp 4f
3:
    mov $158, %eax
    mov $0x1002, %edi
    mov 8(%rbx), %rsi
    syscall
4:
    stmxcsr 32(%rbx)
    fnstcw 40(%rbx)
    ldmxcsr 36(%rbx)
    fldcw 42(%rbx)
    mov %r12d, %eax
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rbp
    pop %rbx
    ret
)");

namespace drennomar::host {

namespace emulated {

namespace {

constexpr std::uint16_t kCode32         = 0x23;  // the kernel's 32-bit user code segment
constexpr std::uint16_t kThreadBlock    = 0x07;  // local descriptor 0, ring 3
constexpr std::uint32_t kLeftStop       = 0;     // the marks a departure pushes
constexpr std::uint32_t kLeftFault      = 1;
constexpr std::uint32_t kLeftRunaway    = 2;
constexpr int kBudgetSeconds            = 2;
constexpr auto kWatchEvery              = std::chrono::milliseconds(100);
constexpr std::size_t kSignalStackBytes = 64 * 1024;
const int kFaultSignals[]               = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// What the signal handler and the watchdog share with the calling thread.
struct Watch {
    std::atomic<bool> in_call{false};
    std::atomic<std::uint64_t> serial{0};
    std::atomic<pthread_t> thread{};
    // Set by the handler.
    volatile int signal            = 0;
    volatile int code              = 0;
    volatile std::uint64_t error   = 0;  // the page fault's error code
    volatile std::uint64_t address = 0;
    volatile std::uint32_t eip     = 0;
    struct sigaction before[NSIG]  = {};
};
Watch gWatch;

int RunawaySignal() { return SIGRTMIN + 3; }

// A signal the module's code did not raise goes where it went before.
void PassOn(int sig, siginfo_t* info, void* context) {
    const struct sigaction& was = gWatch.before[sig];
    if ((was.sa_flags & SA_SIGINFO) != 0) {
        if (was.sa_sigaction != nullptr) was.sa_sigaction(sig, info, context);
        return;
    }
    if (was.sa_handler == SIG_IGN) return;
    if (was.sa_handler == SIG_DFL) {
        // The fault happens again on return, and ends the program as it
        // would have without this handler.
        signal(sig, SIG_DFL);
        if (info->si_code <= 0) raise(sig);
        return;
    }
    was.sa_handler(sig);
}

// Runs with whatever FS the interrupted code had: it touches no
// thread-local data.
__attribute__((no_sanitize("address"))) void OnSignal(int sig, siginfo_t* info, void* context) {
    auto* uc      = static_cast<ucontext_t*>(context);
    greg_t* reg   = uc->uc_mcontext.gregs;
    const auto cs = std::uint16_t(reg[REG_CSGSFS] & 0xFFFF);
    if (gWatch.in_call.load(std::memory_order_relaxed) && cs == kCode32) {
        gWatch.eip = std::uint32_t(reg[REG_RIP]);
        if (sig == RunawaySignal()) {
            reg[REG_RIP] = kLeaveRunaway;
        } else {
            gWatch.signal  = sig;
            gWatch.code    = info->si_code;
            gWatch.error   = std::uint64_t(reg[REG_ERR]);
            gWatch.address = std::uint64_t(reinterpret_cast<std::uintptr_t>(info->si_addr));
            reg[REG_RIP]   = kLeaveFaulted;
        }
        reg[REG_RSP] = kFaultStack;
        return;
    }
    if (gWatch.in_call.load(std::memory_order_relaxed) && sig != RunawaySignal() &&
        reg[REG_RIP] == greg_t(reinterpret_cast<std::uintptr_t>(drennomar_guest_lret))) {
        reg[REG_RIP] = greg_t(reinterpret_cast<std::uintptr_t>(&drennomar_guest_refused));
        return;
    }
    if (sig == RunawaySignal()) return;  // in the host's own code: the next look sends again
    PassOn(sig, info, context);
}

bool InstallHandlers(std::string* why) {
    static bool installed = false;
    if (installed) return true;
    struct sigaction action {};
    action.sa_sigaction = &OnSignal;
    action.sa_flags     = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : kFaultSignals) {
        if (sigaction(sig, &action, &gWatch.before[sig]) != 0) {
            *why = "cannot take its fault signals";
            return false;
        }
    }
    if (sigaction(RunawaySignal(), &action, &gWatch.before[RunawaySignal()]) != 0) {
        *why = "cannot take a signal for runaways";
        return false;
    }
    installed = true;
    return true;
}

// A stack for the handler, so that a call that has run out of its own stack
// can still be stopped; one for each thread that calls the module, unless
// the thread has one already.
void EnsureSignalStack() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    stack_t now{};
    if (sigaltstack(nullptr, &now) == 0 && (now.ss_flags & SS_DISABLE) == 0) return;
    static thread_local std::unique_ptr<char[]> bytes(new char[kSignalStackBytes]);
    stack_t mine{};
    mine.ss_sp   = bytes.get();
    mine.ss_size = kSignalStackBytes;
    sigaltstack(&mine, nullptr);
}

// Looks ten times a second; a call seen for longer than its budget gets the
// runaway signal, again at every look until it ends. Started again in a
// forked child, which has no copy of the thread.
void EnsureWatchdog() {
    static bool started = false;
    if (started) return;
    started                = true;
    static bool forks_seen = false;
    if (!forks_seen) {
        forks_seen = true;
        pthread_atfork(nullptr, nullptr, [] { started = false; });
    }
    std::thread([] {
        std::uint64_t seen = 0;
        auto since         = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(kWatchEvery);
            const auto now             = std::chrono::steady_clock::now();
            const std::uint64_t serial = gWatch.serial.load();
            if (!gWatch.in_call.load() || serial != seen) {
                seen  = serial;
                since = now;
            } else if (now - since >= std::chrono::seconds(kBudgetSeconds)) {
                pthread_kill(gWatch.thread.load(std::memory_order_relaxed), RunawaySignal());
            }
        }
    }).detach();
}

bool SetUpThreadBlock(std::string* why) {
    static int done = 0;  // 1 set up, -1 refused
    if (done == 0) {
        user_desc d{};
        d.entry_number = 0;
        d.base_addr    = kTeb;
        d.limit        = 0xFFF;
        d.seg_32bit    = 1;
        d.useable      = 1;
        done           = syscall(SYS_modify_ldt, 1, &d, sizeof d) == 0 ? 1 : -1;
    }
    if (done < 0) *why = "the kernel gives no local descriptor for the thread block";
    return done > 0;
}

std::string FaultText() {
    const int sig = gWatch.signal, code = gWatch.code;
    const auto address = Hex(std::uint32_t(gWatch.address));
    switch (sig) {
        case SIGSEGV:
            if (code == SEGV_MAPERR || code == SEGV_ACCERR) {
                const char* what = (gWatch.error & 0x10) != 0  ? "jump to"
                                   : (gWatch.error & 0x2) != 0 ? "write to"
                                                               : "read from";
                return std::string(what) +
                       (code == SEGV_MAPERR ? " unmapped address " : " protected address ") +
                       address;
            }
            return "general protection fault";
        case SIGBUS:
            return "bus error at " + address;
        case SIGILL:
            return "illegal instruction";
        case SIGFPE:
            return code == FPE_INTDIV || code == FPE_INTOVF ? "integer division fault"
                                                            : "arithmetic fault";
        case SIGTRAP:
            return "breakpoint";
        default:
            return "signal " + std::to_string(sig);
    }
}

}  // namespace

std::uint8_t* MapFixed(std::uint32_t base, std::uint32_t size) {
    void* at = mmap(reinterpret_cast<void*>(std::uintptr_t(base)), size,
                    PROT_READ | PROT_WRITE | PROT_EXEC,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    if (at != reinterpret_cast<void*>(std::uintptr_t(base))) {  // a kernel without NOREPLACE
        munmap(at, size);
        return nullptr;
    }
    return static_cast<std::uint8_t*>(at);
}

void UnmapFixed(std::uint8_t* bytes, std::uint32_t size) { munmap(bytes, size); }

std::size_t ProcessorStubEntry(std::uint32_t at, std::uint8_t* code) {
    // push at+10 (the rest of the stub); jmp kLeave32
    const std::uint32_t rest = at + 10, jump = kLeave32 - (at + 10);
    code[0] = 0x68;
    std::memcpy(code + 1, &rest, 4);
    code[5] = 0xE9;
    std::memcpy(code + 6, &jump, 4);
    return 10;
}

bool StartProcessor(Machine& m, std::string* why) {
    if (!InstallHandlers(why) || !SetUpThreadBlock(why)) return false;
    drennomar_guest.fsgsbase = (getauxval(AT_HWCAP2) & 0x2) != 0 ? 1 : 0;

    // kLeave32: pushad; jmp far 0x33:kLeave64
    const std::uint8_t leave32[] = {0x60, 0xEA, 0, 0, 0, 0, 0x33, 0x00};
    std::memcpy(m.Ptr(kLeave32, sizeof leave32), leave32, sizeof leave32);
    m.Write(kLeave32 + 2, kLeave64);
    // kLeave64 (64-bit): movabs rax, drennomar_guest_left; jmp rax
    const std::uint8_t leave64[] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0};
    std::memcpy(m.Ptr(kLeave64, sizeof leave64), leave64, sizeof leave64);
    m.Write(kLeave64 + 2, std::uint64_t(reinterpret_cast<std::uintptr_t>(&drennomar_guest_left)));
    // kResume: popad; ret
    m.Write(kResume, std::uint16_t(0xC361));
    // Where every call stops, kLeaveFaulted, kLeaveRunaway: push the mark;
    // jmp kLeave32
    for (auto [at, mark] : {std::pair{kReturnVoid, kLeftStop},
                            {kLeaveFaulted, kLeftFault},
                            {kLeaveRunaway, kLeftRunaway}}) {
        m.Write(at, std::uint8_t(0x6A));
        m.Write(at + 1, std::uint8_t(mark));
        m.Write(at + 2, std::uint8_t(0xE9));
        m.Write(at + 3, kLeave32 - (at + 7));
    }
    // The probe: mov eax, 0x600DF00D; ret
    m.Write(kProbe, std::uint8_t(0xB8));
    m.Write(kProbe + 1, std::uint32_t(0x600DF00D));
    m.Write(kProbe + 5, std::uint8_t(0xC3));

    m.Write(kCallTarget, kProbe);
    m.running         = true;
    const Outcome out = RunOnProcessor(m, kEnterVoid, kStackBase + kStackSize - 256);
    m.running         = false;
    if (out.eax != 0x600DF00D) {
        if (why->empty() || m.fault.empty()) *why = "it does not run 32-bit code here";
        if (!m.fault.empty()) *why = m.fault;
        m.fault.clear();
        return false;
    }
    return true;
}

Outcome RunOnProcessor(Machine& m, std::uint32_t entry, std::uint32_t sp) {
    EnsureSignalStack();
    EnsureWatchdog();
    DrennomarGuest& g = drennomar_guest;
    g.fs              = 0;
    if (m.loading) {
        g.fs = kThreadBlock;
        syscall(SYS_arch_prctl, ARCH_GET_FS, &g.host_fs_base);
    }
    g.esp = sp;
    g.eip = entry;
    // One thread calls the module at a time; the watchdog only needs to see
    // these in time, and the handler runs on this very thread.
    gWatch.thread.store(pthread_self(), std::memory_order_relaxed);
    gWatch.serial.store(gWatch.serial.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
    gWatch.in_call.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    struct Done {
        ~Done() { gWatch.in_call.store(false, std::memory_order_relaxed); }
    } done;

    Outcome out;
    for (;;) {
        if (drennomar_guest_run() != 0) {
            m.fault = "the processor refused its 32-bit code segment";
            out.eip = entry;
            return out;
        }
        // The registers pushad saved, the mark, then (after a service) the
        // return address into the module and the arguments.
        const std::uint32_t left = g.esp;
        const std::uint32_t mark = m.U32(left + 32);
        if (mark == kLeftStop) {
            out.eax = m.U32(left + 28);
            out.eip = kReturnVoid;
            return out;
        }
        if (mark == kLeftFault || mark == kLeftRunaway) {
            out.eip = gWatch.eip;
            if (mark == kLeftFault) {
                m.fault = FaultText();
            } else {
                out.runaway = true;
            }
            return out;
        }
        const std::uint32_t index = (mark - 10 - kHostBase) / kStubSize;
        if (mark < kHostBase + 10 || (mark - 10 - kHostBase) % kStubSize != 0 ||
            index >= m.stubs.size() || m.stubs[index].serve == nullptr) {
            m.fault = "left for the host from an unknown place (mark " + Hex(mark) + ")";
            out.eip = m.U32(left + 36);
            return out;
        }
        m.eax = m.U32(left + 28);
        m.stubs[index].serve(m, left + 40);
        if (!m.fault.empty()) {
            out.eip = m.U32(left + 36);
            return out;
        }
        m.Write(left + 28, m.eax);
        g.eip = kResume;
    }
}

std::string ProcessorBudget() { return std::to_string(kBudgetSeconds) + " seconds"; }

}  // namespace emulated

}  // namespace drennomar::host

#else  // not x86-64 Linux: only the emulator runs the module's code

namespace drennomar::host::emulated {

std::uint8_t* MapFixed(std::uint32_t, std::uint32_t) { return nullptr; }
void UnmapFixed(std::uint8_t*, std::uint32_t) {}
std::size_t ProcessorStubEntry(std::uint32_t, std::uint8_t*) { return 0; }
bool StartProcessor(Machine&, std::string* why) {
    *why = "only an x86-64 Linux host runs 32-bit code in place";
    return false;
}
Outcome RunOnProcessor(Machine&, std::uint32_t, std::uint32_t) { return {}; }
std::string ProcessorBudget() { return ""; }

}  // namespace drennomar::host::emulated

#endif
