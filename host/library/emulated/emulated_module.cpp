// Loading the module into the machine as the Windows loader does, and
// unloading it.
#include "host/library/emulated/emulated_module.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/library/emulated/machine.h"

namespace drennomar::host {

EmulatedModule::EmulatedModule(std::unique_ptr<Machine> machine) : machine_(std::move(machine)) {}

std::unique_ptr<EmulatedModule> EmulatedModule::Load(const std::string& path, std::string* error) {
    std::string why;
    auto fail = [&](std::string what) {
        if (error != nullptr) *error = std::move(what);
        return nullptr;
    };
    // Only one module can be loaded at a time, because the trampolines and stubs serve the machine
    // that gActive points to.
    if (gActive != nullptr) return fail("another emulated module is loaded");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open the file");
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    auto pe = PeImage::Read(file, &why);
    if (!pe) return fail(why);
    // Both exports are needed; their values are offsets from the image base, so kImageBase is
    // added when BuildMirror is given them.
    const auto linkage = pe->Exports().find(kLinkageSymbol);
    const auto imports = pe->Exports().find(kImportTableSymbol);
    if (linkage == pe->Exports().end() || imports == pe->Exports().end()) {
        return fail(std::string("does not export ") +
                    (linkage == pe->Exports().end() ? kLinkageSymbol : kImportTableSymbol));
    }

    auto m  = std::make_unique<Machine>();
    m->path = path;
    m->pe   = std::move(*pe);
    // Start maps the memory and lays out the image before ResolveImports fills its import slots.
    if (!m->Start(&why) || !ResolveImports(*m, &why)) return fail(why);
    AddServices(*m);
    m->point_scratch = m->Allocate(sizeof(PIXPOINT));

    // Thread-local data for the one thread, its index 0 written where the
    // image asks for it.
    const PeImage::Tls& tls = m->pe.TlsDirectory();
    if (tls.template_start != 0 || tls.index_slot != 0) {
        // For example, a 0x20-byte template with 0x10 bytes of zero fill gives a 0x30-byte block,
        // all zeroed, whose first 0x20 bytes are copied from the image. The minimum of 4 keeps the
        // allocation non-empty when both sizes are zero.
        const std::uint32_t size  = tls.template_size + tls.zero_fill;
        const std::uint32_t block = m->Allocate(std::max<std::uint32_t>(size, 4));
        if (block == 0) return fail("no room for its thread-local data");
        std::memset(m->Ptr(block, size), 0, size);
        if (tls.template_size != 0) {
            std::memcpy(m->Ptr(block, tls.template_size),
                        m->Ptr(kImageBase + tls.template_start, tls.template_size),
                        tls.template_size);
        }
        // The thread block points at kTlsPointers, so its entry 0 is this block, which matches the
        // index 0 written into the image's slot.
        m->Write(kTlsPointers, block);
        if (tls.index_slot != 0) m->Write(kImageBase + tls.index_slot, std::uint32_t(0));
    }

    // gActive must be set before any call into the module, since served routines reach the machine
    // through it; ResetSlots frees the trampoline slots of any earlier module.
    gActive = m.get();
    ResetSlots();
    m->loading = true;
    for (std::uint32_t callback : tls.callbacks) {
        m->Call(kImageBase + callback, {kImageBase, kDllProcessAttach, 0}, false, "TLS callback");
    }
    if (m->pe.EntryPoint() != 0) {
        const std::uint32_t ok = m->Call(kImageBase + m->pe.EntryPoint(),
                                         {kImageBase, kDllProcessAttach, 0}, false, "DllMain");
        if (ok == 0) {
            // Clearing gActive lets a later Load go ahead; m is destroyed here with no detach
            // notifications.
            gActive = nullptr;
            return fail("DllMain refused the process attach (returned FALSE)");
        }
    }
    m->loading = false;
    // The mirror is read only after the attach calls, so it reflects the definitions as the
    // module's initialisation left them.
    if (!BuildMirror(*m, kImageBase + linkage->second, kImageBase + imports->second, &why)) {
        gActive = nullptr;
        return fail(why);
    }
    return std::unique_ptr<EmulatedModule>(new EmulatedModule(std::move(m)));
}

// Detach runs in the reverse order of attach: the entry point first, then the TLS callbacks.
EmulatedModule::~EmulatedModule() {
    Machine& m = *machine_;
    m.loading  = true;
    if (m.pe.EntryPoint() != 0) {
        m.Call(kImageBase + m.pe.EntryPoint(), {kImageBase, kDllProcessDetach, 0}, false,
               "DllMain");
    }
    for (std::uint32_t callback : m.pe.TlsDirectory().callbacks) {
        m.Call(kImageBase + callback, {kImageBase, kDllProcessDetach, 0}, false, "TLS callback");
    }
    if (gActive == &m) gActive = nullptr;
}

void* EmulatedModule::Symbol(const char* name) const {
    // Returns the host's native mirror, never the module's own memory; ImportTable is null until
    // the mirror has entries.
    if (std::strcmp(name, kLinkageSymbol) == 0) return &machine_->linkage;
    if (std::strcmp(name, kImportTableSymbol) == 0 && !machine_->imports.empty()) {
        return machine_->imports.data();
    }
    return nullptr;
}

std::span<const std::uint8_t> EmulatedModule::ResourceBytes(std::uint16_t type, std::uint16_t id,
                                                            std::uint16_t language) const {
    // Only resources with numeric type and identifier match, and the first match wins; the span
    // points into the image's data.
    for (const Resource& r : machine_->pe.Resources()) {
        if (r.type == type && r.type_name.empty() && r.id == id && r.id_name.empty() &&
            r.language == language) {
            return r.data;
        }
    }
    return {};
}

// The handler is static, so it is shared by every module.
void EmulatedModule::SetFailureHandler(FailureHandler handler) { Handler() = std::move(handler); }

}  // namespace drennomar::host
