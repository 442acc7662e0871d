// The stand-ins of what the module's C runtime imports from KERNEL32.dll and
// msvcrt.dll, each written from the function's documented behaviour.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include "host/library/emulated/machine.h"

namespace drennomar::host::emulated {

namespace {

using M = Machine;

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
    Uc().emu_stop(m.uc);
}

void Abort(M& m, std::uint32_t) {
    m.fault = "the module called abort";
    Uc().emu_stop(m.uc);
}

void Errno(M& m, std::uint32_t) { m.Return(kErrno); }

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

void Localeconv(M& m, std::uint32_t) { m.Return(kLconv); }
void Setlocale(M& m, std::uint32_t) { m.Return(kTextLocale); }
void Strerror(M& m, std::uint32_t) { m.Return(kTextError); }

void Memcpy(M& m, std::uint32_t args) {
    const std::uint32_t d = m.Arg(args, 0), s = m.Arg(args, 1), n = m.Arg(args, 2);
    std::uint8_t* to         = m.Need(d, n, "memcpy to");
    const std::uint8_t* from = to != nullptr ? m.Need(s, n, "memcpy from") : nullptr;
    if (from != nullptr) std::memmove(to, from, n);
    m.Return(d);
}

void Memset(M& m, std::uint32_t args) {
    const std::uint32_t d = m.Arg(args, 0), n = m.Arg(args, 2);
    if (std::uint8_t* to = m.Need(d, n, "memset of"))
        std::memset(to, int(m.Arg(args, 1) & 0xFF), n);
    m.Return(d);
}

void Strlen(M& m, std::uint32_t args) {
    auto text = m.Text(m.Arg(args, 0), 1u << 24);
    if (!text) {
        m.fault = "strlen of " + Hex(m.Arg(args, 0)) + ": no end within the module's memory";
        Uc().emu_stop(m.uc);
        return;
    }
    m.Return(std::uint32_t(text->size()));
}

void Wcslen(M& m, std::uint32_t args) {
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
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t ch = 0;
        if (!m.Read(s + i, ch)) return m.Return(0);
        if (ch == c) return m.Return(s + i);
        if (ch == 0) return m.Return(0);
    }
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

struct StandIn {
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
        m.Write(kImageBase + import.slot, address);
    }
    return true;
}

}  // namespace drennomar::host::emulated
