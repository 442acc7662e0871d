// The stand-ins of what the module's C runtime imports from KERNEL32.dll and
// msvcrt.dll, each written from the function's documented behaviour.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <span>
#include <utility>

#include "host/library/emulated/machine.h"

namespace drennomar::host::emulated {

namespace {

using M = Machine;

// The process has one thread, so critical sections need no work, and the
// C runtime's other requests are answered as Windows answers them for a
// library loaded on its own: no other modules, no thread-local values set.
// Those answers, and the C runtime's fixed records, run in place (see
// kStandIns); what needs the host is served by the routines here.
void GetModuleHandle(M& m, std::uint32_t args) {
    // The calling module itself for a null name; no other module is loaded.
    m.Return(m.Arg(args, 0) == 0 ? kImageBase : 0);
}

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

void VirtualProtect(M& m, std::uint32_t args) {
    constexpr std::uint32_t kPageExecuteReadWrite = 0x40;
    if (m.Arg(args, 3) != 0) m.Write(m.Arg(args, 3), kPageExecuteReadWrite);
    m.Return(1);
}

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

void AmsgExit(M& m, std::uint32_t args) {
    m.fault =
        "the module's C runtime stopped it (_amsg_exit " + std::to_string(m.Arg(args, 0)) + ")";
    m.Stop();
}

void Abort(M& m, std::uint32_t) {
    m.fault = "the module called abort";
    m.Stop();
}

void Atoi(M& m, std::uint32_t args) {
    auto text = m.Text(m.Arg(args, 0));
    m.Return(text ? std::uint32_t(std::atoi(text->c_str())) : 0);
}

void Malloc(M& m, std::uint32_t args) { m.Return(m.Allocate(m.Arg(args, 0))); }

void Calloc(M& m, std::uint32_t args) {
    const std::uint64_t n = std::uint64_t(m.Arg(args, 0)) * m.Arg(args, 1);
    const std::uint32_t p = n < kHeapSize ? m.Allocate(std::uint32_t(n)) : 0;
    if (p != 0) std::memset(m.Ptr(p, std::uint32_t(n)), 0, std::size_t(n));
    m.Return(p);
}

void Free(M& m, std::uint32_t args) { m.Release(m.Arg(args, 0)); }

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
    std::fputc(int(m.Arg(args, 0) & 0xFF), stderr);
    m.Return(m.Arg(args, 0) & 0xFF);
}

void Fwrite(M& m, std::uint32_t args) {
    const std::uint64_t n = std::uint64_t(m.Arg(args, 1)) * m.Arg(args, 2);
    const std::uint8_t* p = n < kHeapSize ? m.Ptr(m.Arg(args, 0), std::uint32_t(n)) : nullptr;
    if (p == nullptr) return m.Return(0);
    std::fwrite(p, 1, std::size_t(n), stderr);
    m.Return(m.Arg(args, 2));
}

void Vfprintf(M& m, std::uint32_t args) {
    // The format is written as it stands; its arguments are not formatted.
    auto text = m.Text(m.Arg(args, 1));
    if (!text) return m.Return(0);
    std::fputs(text->c_str(), stderr);
    m.Return(std::uint32_t(text->size()));
}

void Memcpy(M& m, std::uint32_t args) {
    const std::uint32_t d = m.Arg(args, 0), s = m.Arg(args, 1), n = m.Arg(args, 2);
    std::uint8_t* to         = m.Need(d, n, "memcpy to");
    const std::uint8_t* from = to != nullptr ? m.Need(s, n, "memcpy from") : nullptr;
    if (from != nullptr) std::memmove(to, from, n);
    m.Return(d);
}

void Strlen(M& m, std::uint32_t args) {
    auto text = m.Text(m.Arg(args, 0), 1u << 24);
    if (!text) {
        m.fault = "strlen of " + Hex(m.Arg(args, 0)) + ": no end within the module's memory";
        m.Stop();
        return;
    }
    m.Return(std::uint32_t(text->size()));
}

void Wcslen(M& m, std::uint32_t args) {
    std::uint32_t n = 0;
    for (std::uint16_t c = 1;; ++n) {
        if (!m.Read(m.Arg(args, 0) + 2 * n, c)) {
            m.fault = "wcslen of " + Hex(m.Arg(args, 0)) + ": no end within the module's memory";
            m.Stop();
            return;
        }
        if (c == 0) break;
    }
    m.Return(n);
}

void Strncmp(M& m, std::uint32_t args) {
    const std::uint32_t a = m.Arg(args, 0), b = m.Arg(args, 1), n = m.Arg(args, 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t x = 0, y = 0;
        if (!m.Read(a + i, x) || !m.Read(b + i, y)) return m.Return(0);
        if (x != y) return m.Return(x < y ? std::uint32_t(-1) : 1);
        if (x == 0) break;
    }
    m.Return(0);
}

void Time(M& m, std::uint32_t args) {
    const auto now = std::uint32_t(std::time(nullptr));
    if (m.Arg(args, 0) != 0) m.Write(m.Arg(args, 0), now);
    m.Return(now);
}

// Code of the routines that run in place, in the module's own CPU.
constexpr std::uint8_t kStrchr[] = {
    0x8B, 0x54, 0x24, 0x04,  // mov edx, [esp+4]      the text
    0x8B, 0x4C, 0x24, 0x08,  // mov ecx, [esp+8]      the character
    0x8A, 0x02,              // next: mov al, [edx]
    0x38, 0xC8,              // cmp al, cl
    0x74, 0x07,              // je found               (the end itself when cl is 0)
    0x84, 0xC0,              // test al, al
    0x74, 0x06,              // je none
    0x42,                    // inc edx
    0xEB, 0xF3,              // jmp next
    0x89, 0xD0,              // found: mov eax, edx
    0xC3,                    // ret
    0x31, 0xC0,              // none: xor eax, eax
    0xC3,                    // ret
};
constexpr std::uint8_t kMemset[] = {
    0x57,                    // push edi
    0x8B, 0x7C, 0x24, 0x08,  // mov edi, [esp+8]      the destination
    0x8B, 0x44, 0x24, 0x0C,  // mov eax, [esp+12]     the byte
    0x8B, 0x4C, 0x24, 0x10,  // mov ecx, [esp+16]     the count
    0x89, 0xFA,              // mov edx, edi
    0xF3, 0xAA,              // rep stosb
    0x89, 0xD0,              // mov eax, edx          the destination, returned
    0x5F,                    // pop edi
    0xC3,                    // ret
};

// How a stand-in answers: served by the host, or in place with a fixed
// result in EAX, with no result, or with code of its own. Those in place
// cost no trip out of the module's code: the C runtime enters and leaves a
// critical section around most of what it does.
enum class Answer { kServed, kFixed, kNone, kCode };

struct StandIn {
    const char* dll;
    const char* name;
    Answer answer;
    void (*serve)(M&, std::uint32_t);    // kServed
    std::uint32_t result;                // kFixed
    std::span<const std::uint8_t> code;  // kCode
    std::uint32_t pop_bytes;             // KERNEL32's routines pop their arguments
};

constexpr StandIn Served(const char* dll, const char* name, void (*serve)(M&, std::uint32_t),
                         std::uint32_t pop_bytes = 0) {
    return {dll, name, Answer::kServed, serve, 0, {}, pop_bytes};
}
constexpr StandIn Fixed(const char* dll, const char* name, std::uint32_t result,
                        std::uint32_t pop_bytes = 0) {
    return {dll, name, Answer::kFixed, nullptr, result, {}, pop_bytes};
}
constexpr StandIn NoAnswer(const char* dll, const char* name, std::uint32_t pop_bytes = 0) {
    return {dll, name, Answer::kNone, nullptr, 0, {}, pop_bytes};
}
constexpr StandIn Code(const char* dll, const char* name, std::span<const std::uint8_t> code) {
    return {dll, name, Answer::kCode, nullptr, 0, code, 0};
}

constexpr const char* kK32 = "KERNEL32.dll";
constexpr const char* kCrt = "msvcrt.dll";

// Every function the module's C runtime imports. Data imports (the
// `__mb_cur_max` count and the `_iob` file records) and `_initterm` are not
// routines served by the host: see Resolve.
constexpr StandIn kStandIns[] = {
    NoAnswer(kK32, "DeleteCriticalSection", 4),
    NoAnswer(kK32, "EnterCriticalSection", 4),
    NoAnswer(kK32, "LeaveCriticalSection", 4),
    NoAnswer(kK32, "InitializeCriticalSection", 4),
    Fixed(kK32, "FreeLibrary", 1, 4),
    Fixed(kK32, "GetLastError", 0),
    Served(kK32, "GetModuleHandleA", &GetModuleHandle, 4),
    Served(kK32, "GetModuleHandleW", &GetModuleHandle, 4),
    Fixed(kK32, "GetProcAddress", 0, 8),
    Fixed(kK32, "IsDBCSLeadByteEx", 0, 8),
    Fixed(kK32, "LoadLibraryA", 0, 4),
    Served(kK32, "MultiByteToWideChar", &MultiByteToWideChar, 24),
    Served(kK32, "WideCharToMultiByte", &WideCharToMultiByte, 32),
    NoAnswer(kK32, "Sleep", 4),
    Fixed(kK32, "TlsGetValue", 0, 4),
    Served(kK32, "VirtualProtect", &VirtualProtect, 16),
    Served(kK32, "VirtualQuery", &VirtualQuery, 12),
    NoAnswer(kCrt, "__setusermatherr"),
    Served(kCrt, "_amsg_exit", &AmsgExit),
    Fixed(kCrt, "_errno", kErrno),
    NoAnswer(kCrt, "_lock"),
    NoAnswer(kCrt, "_unlock"),
    Served(kCrt, "abort", &Abort),
    Served(kCrt, "atoi", &Atoi),
    Served(kCrt, "calloc", &Calloc),
    Served(kCrt, "fputc", &Fputc),
    Served(kCrt, "free", &Free),
    Served(kCrt, "fwrite", &Fwrite),
    Fixed(kCrt, "localeconv", kLconv),
    Served(kCrt, "malloc", &Malloc),
    Served(kCrt, "memcpy", &Memcpy),
    Code(kCrt, "memset", kMemset),
    Served(kCrt, "realloc", &Realloc),
    Fixed(kCrt, "setlocale", kTextLocale),
    Code(kCrt, "strchr", kStrchr),
    Fixed(kCrt, "strerror", kTextError),
    Served(kCrt, "strlen", &Strlen),
    Served(kCrt, "strncmp", &Strncmp),
    Served(kCrt, "vfprintf", &Vfprintf),
    Served(kCrt, "time", &Time),
    Served(kCrt, "wcslen", &Wcslen),
};

std::uint32_t AddStandIn(M& m, const StandIn& s) {
    std::string name = std::string(s.dll) + "!" + s.name;
    switch (s.answer) {
        case Answer::kServed:
            return m.AddStub(std::move(name), s.serve, s.pop_bytes, false);
        case Answer::kFixed:
            return m.AddInPlace(std::move(name), s.result, s.pop_bytes);
        case Answer::kNone:
            return m.AddInPlace(std::move(name), std::nullopt, s.pop_bytes);
        case Answer::kCode:
            return m.AddCode(std::move(name), s.code);
    }
    return 0;
}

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

}  // namespace

bool ResolveImports(M& m, std::string* error) {
    // The C runtime's data: the locale's texts and formatting record, the
    // largest character size, and the standard file records.
    const char point[] = ".", locale[] = "C", unknown[] = "unknown error";
    std::memcpy(m.Ptr(kTextPoint, sizeof point), point, sizeof point);
    m.Write(kTextEmpty, std::uint8_t(0));
    std::memcpy(m.Ptr(kTextLocale, sizeof locale), locale, sizeof locale);
    std::memcpy(m.Ptr(kTextError, sizeof unknown), unknown, sizeof unknown);
    for (int i = 0; i < 10; ++i)
        m.Write(kLconv + 4u * std::uint32_t(i), i == 0 ? kTextPoint : kTextEmpty);
    for (std::uint32_t i = 40; i < 48; ++i) m.Write(kLconv + i, std::uint8_t(127));  // CHAR_MAX
    m.Write(kMbCurMax, std::uint32_t(1));

    std::map<std::pair<std::string, std::string>, std::uint32_t> served;
    for (const PeImport& import : m.pe.Imports()) {
        std::uint32_t address = 0;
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
                    if (m.stubs.size() >= kMaxStubs) break;
                    it = served.emplace(key, AddStandIn(m, s)).first;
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
        m.Write(kImageBase + import.slot, address);
    }
    return true;
}

}  // namespace drennomar::host::emulated
