// Trampolines: native routines that run the module's. The panel calls them
// as the module's routines; each is bound to one emulated address.
#include <utility>

#include "host/library/emulated/machine.h"

namespace drennomar::host::emulated {

// Turns emulated routine addresses into plain native function pointers that the panel can store
// and call. SlotFor binds an address to a numbered slot of its kind. The pool entry with the same
// number, a template instantiated once per slot, reads that slot's address and label when it is
// called. Each call goes through the machine in gActive: the state is synced to the module, the
// routine runs, and the state is synced back. While gActive is null, every trampoline returns at
// once with zero or nothing.
Machine* gActive = nullptr;

namespace {

using M = Machine;

// What one pool entry runs: the emulated routine's address, and the label that failure messages
// name it by.
struct Slot {
    std::uint32_t address = 0;
    std::string label;
};
// Indexed [kind][slot]. Only the first gSlotsUsed[kind] entries of a kind are bound; later entries
// may hold old bindings and are never read.
std::array<std::array<Slot, kPoolSize>, kKinds> gSlots;
std::array<int, kKinds> gSlotsUsed{};

// Maps a native element back to its emulated address, and gives 0 for an element the map does not
// hold, so the routine receives a null element.
std::uint32_t AddressOf(M& m, const void* native) {
    auto it = m.element_address.find(native);
    return it == m.element_address.end() ? 0 : it->second;
}

// Records the panel's native handle on the machine, and hands the routine the image base in its
// place.
std::uint32_t HandleArg(M& m, RESOURCE_HANDLE handle) {
    m.last_resource_handle = handle;
    return kImageBase;  // a module's resource handle is its base
}

// Brackets the call with both syncs, so the routine sees the panel's current values and the panel
// sees what the routine changed. The double comes back through result.
double CallDouble(Kind kind, int slot, std::initializer_list<std::uint32_t> args) {
    M& m = *gActive;
    m.SyncToModule();
    double result = 0;
    m.Call(gSlots[kind][std::size_t(slot)].address, args, true,
           gSlots[kind][std::size_t(slot)].label, &result);
    m.SyncFromModule();
    return result;
}

// Like CallDouble, but the routine's 32-bit return value is passed on instead.
std::uint32_t CallPlain(Kind kind, int slot, std::initializer_list<std::uint32_t> args) {
    M& m = *gActive;
    m.SyncToModule();
    const std::uint32_t r = m.Call(gSlots[kind][std::size_t(slot)].address, args, false,
                                   gSlots[kind][std::size_t(slot)].label);
    m.SyncFromModule();
    return r;
}

// Each N yields a distinct function whose only state is N. A pool of them can therefore carry a
// binding without any user-data argument.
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
// The header reaches the module as the gauge's emulated address, or as 0 when the machine does not
// mirror it.
template <int N>
void CallbackTrampoline(PGAUGEHDR header, SINT32 code, UINT32 extra) {
    if (gActive == nullptr) return;
    auto it               = gActive->gauge_address.find(header);
    const std::uint32_t h = it == gActive->gauge_address.end() ? 0 : it->second;
    CallPlain(kCallback, N, {h, std::uint32_t(code), extra});
}
template <int N, Kind K, typename Element>
FLOAT64 ElementTrampoline(Element* element) {
    if (gActive == nullptr) return 0.0;
    return CallDouble(K, N, {AddressOf(*gActive, element)});
}
template <int N>
BOOL32 MouseTrampoline(PPIXPOINT point, FLAGS32 flags) {
    if (gActive == nullptr) return 0;
    M& m = *gActive;
    // The point lives in the module's memory for the call; the handler may
    // change its copy.
    if (point != nullptr) m.Write(m.point_scratch, *point);
    // The handler's 32-bit result becomes the BOOL32. With a null point, the handler receives 0
    // instead of the scratch address.
    return BOOL32(CallPlain(kMouse, N, {point != nullptr ? m.point_scratch : 0u, flags}));
}

// Expands to one entry per index: with kPoolSize 96, the entries are Make<0>::value through
// Make<95>::value, so pool[i] is the trampoline bound to slot i.
template <typename F, template <int> class Make, std::size_t... I>
constexpr std::array<F, sizeof...(I)> Pool(std::index_sequence<I...>) {
    return {Make<int(I)>::value...};
}

// Declares a Make template for Pool, in which N selects the trampoline instantiation and value
// holds its pointer.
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

}  // namespace

// All nine pools, built at compile time and kept in one static record.
const TrampolinePools& Pools() {
    static constexpr TrampolinePools pools{kVoidPool,     kInstallPool, kGeneratePool,
                                           kCallbackPool, kNeedlePool,  kStringPool,
                                           kSliderPool,   kIconPool,    kMousePool};
    return pools;
}

// Returns the slot already bound to address, so a routine used in many places takes one slot.
// Otherwise it binds the next free slot, or returns -1 once all kPoolSize slots are bound. A
// reused slot keeps the label from its first binding.
int SlotFor(Kind kind, std::uint32_t address, const std::string& label) {
    for (int i = 0; i < gSlotsUsed[kind]; ++i) {
        if (gSlots[kind][std::size_t(i)].address == address) return i;
    }
    if (gSlotsUsed[kind] == kPoolSize) return -1;
    const int i                  = gSlotsUsed[kind]++;
    gSlots[kind][std::size_t(i)] = {address, label};
    return i;
}

// Makes every slot free for rebinding without clearing it.
void ResetSlots() { gSlotsUsed.fill(0); }

}  // namespace drennomar::host::emulated
