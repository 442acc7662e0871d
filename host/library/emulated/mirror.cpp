// The native mirror of the module's definitions, built once at load, and
// brought level with the module's own records around every call.
#include <algorithm>

#include "host/library/emulated/machine.h"
#include "host/library/module_layout32.h"

namespace drennomar::host {

namespace emulated {

namespace l32 = layout32;

namespace {

using M = Machine;

// Holds the state of one load: each helper either returns a native object or throws through
// Refuse, and Build catches that throw and turns it into an error message.
class MirrorBuilder {
  public:
    explicit MirrorBuilder(M& m) : m_(m) {}

    // Builds every gauge header first, then fills the elements they queued, then copies the
    // linkage fields and scans the import table; returns false and sets *error on the first
    // refusal.
    bool Build(std::uint32_t linkage_at, std::uint32_t imports_at, std::string* error);

  private:
    // The thrown string is caught only in Build, so every helper can abandon the whole mirror from
    // any depth without unwinding state by hand.
    [[noreturn]] void Refuse(const std::string& what) { throw std::string(what); }

    // Copies a T out of the module's memory at a 32-bit address; a failed read refuses with a
    // message naming the field and the address in hex.
    template <typename T>
    T Read(std::uint32_t address, const std::string& what) {
        T value{};
        if (!m_.Read(address, value))
            Refuse(what + " at " + Hex(address) + " lies outside the module's memory");
        return value;
    }
    // Objects come from a zeroed byte block that m_.blocks then owns, so they live as long as the
    // machine; asking for count + 1 leaves a zeroed last entry that serves as a list terminator.
    template <typename T>
    T* New(std::size_t count = 1) {
        auto block = std::make_unique<std::uint8_t[]>(sizeof(T) * count);  // zero-filled
        auto* p    = reinterpret_cast<T*>(block.get());
        for (std::size_t i = 0; i < count; ++i) new (p + i) T{};
        m_.blocks.push_back(std::move(block));
        return p;
    }
    // A zero address maps to nullptr rather than a refusal; otherwise the text is copied into
    // m_.texts and the returned pointer refers to that copy, not to module memory.
    const char* Text(std::uint32_t address, const std::string& what) {
        if (address == 0) return nullptr;
        auto text = m_.Text(address);
        if (!text) Refuse(what + " at " + Hex(address) + " has no end within the module's memory");
        m_.texts.push_back(std::move(*text));
        return m_.texts.back().c_str();
    }
    // Maps a 32-bit routine address to a native entry point taken from a fixed pool; SlotFor picks
    // the slot for this kind and address, and a negative slot means the pool of that kind is full.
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
    std::vector<std::pair<std::uint32_t, std::string>> pending_;
};

// Elements are deduplicated by address, so a child shared by two parents or reached twice yields
// one mirror; only the type is read here, and the remaining fields wait in pending_ until Fill.
ElementHeader* MirrorBuilder::Element(std::uint32_t address, const std::string& gauge) {
    auto it = m_.element_at.find(address);
    if (it != m_.element_at.end()) return it->second;
    // Caps the total, which also bounds the work if child lists point back into each other.
    if (m_.element_at.size() >= 65536) Refuse("more than 65536 elements");
    const auto header = Read<l32::ElementHeader>(address, "gauge " + gauge + ": an element");
    ElementHeader* e  = nullptr;
    switch (header.element_type) {
        case ELEMENT_NEEDLE:
            // Only the embedded header's address is kept; Fill later reinterpret_casts it back to
            // the derived type chosen here.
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
        default:
            // An unknown type still gets a plain header, so its common fields are mirrored and
            // synced.
            e = New<ElementHeader>();
            break;
    }
    e->element_type = ElementKind(header.element_type);
    m_.element_at.emplace(address, e);
    m_.element_address.emplace(e, address);
    // Queued rather than filled at once, so that Fill runs only after every gauge header exists
    // and h.gauge_header can be resolved.
    pending_.emplace_back(address, gauge);
    return e;
}

// index is only the element's position in pending_ and appears only in callback labels.
void MirrorBuilder::Fill(std::uint32_t address, const std::string& gauge, int index) {
    ElementHeader* e        = m_.element_at.at(address);
    const std::string where = "gauge " + gauge + ", element at " + Hex(address);
    const auto h            = Read<l32::ElementHeader>(address, where);
    e->resource_id          = h.resource_id;
    e->position             = {h.position.x, h.position.y};
    e->image_flags          = h.image_flags;
    e->aux_image_flags      = h.aux_image_flags;
    // Looks up only gauges built from the linkage table; a header address not found there leaves
    // gauge_header null.
    auto g                  = m_.gauge_at.find(h.gauge_header);
    e->gauge_header         = g != m_.gauge_at.end() ? g->second : nullptr;
    if (h.failure_systems != 0) {
        // Up to 64 records of 12 bytes each; the record with key FAIL_NONE is copied before the
        // loop stops, and the extra zeroed entry ends the list when no FAIL_NONE appears in the
        // first 64.
        auto* list = New<FailureRecord>(64 + 1);
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto r =
                Read<l32::FailureRecord>(h.failure_systems + 12 * i, where + ": failure list");
            list[i] = {r.key, FailureAction(r.action), nullptr};
            if (r.key == FAIL_NONE) break;
        }
        e->failure_systems = list;
    }
    if (h.next_element != 0) {
        constexpr std::uint32_t kChildren = 1024;
        // Up to 1024 child addresses of 4 bytes each, stopping at the first zero; the extra zeroed
        // slot keeps the list null-terminated when all 1024 are used.
        auto* list                        = New<PELEMENT_HEADER>(kChildren + 1);
        for (std::uint32_t i = 0; i < kChildren; ++i) {
            const auto child = Read<std::uint32_t>(h.next_element + 4 * i, where + ": child list");
            if (child == 0) break;
            // Element appends each new child to pending_, which is why Build walks pending_ by
            // index while it grows.
            list[i] = Element(child, gauge);
        }
        e->next_element = list;
    }
    const std::string label =
        gauge + " element " + Hex(address) + " (" + std::to_string(index) + ")";
    switch (h.element_type) {
        case ELEMENT_NEEDLE: {
            const auto n                 = Read<l32::NeedleElement>(address, where);
            auto* needle                 = reinterpret_cast<NeedleElement*>(e);
            needle->reference            = {n.reference.x, n.reference.y};
            needle->source_var           = {n.source_var.id, n.source_var.var_value};
            needle->update_cb            = Routine(kNeedle, Pools().needle_callbacks, n.update_cb,
                                                   "needle callback of " + label);
            needle->nonlinearity_count   = n.nonlinearity_count;
            needle->max_degrees_per_tick = n.max_degrees_per_tick;
            // A table whose count exceeds 1024 is left unread and nonlinearity keeps its zeroed
            // value, while nonlinearity_count still holds the count read from the module.
            if (n.nonlinearity != 0 && n.nonlinearity_count <= 1024) {
                // At least one entry is allocated, so a count of 0 still yields a non-null, zeroed
                // table.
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
            // Kept as the raw 32-bit module address widened to a pointer, not as a mirrored list.
            str->highlight_list  = reinterpret_cast<const void*>(std::uintptr_t(s.highlight_list));
            str->update_cb       = Routine(kString, Pools().string_callbacks, s.update_cb,
                                           "string callback of " + label);
            std::uint32_t text   = 0;
            // The text buffer is allocated in module memory, char_count + 1 bytes for the
            // terminator; above 65536 characters no buffer is made, text stays 0, and both sync
            // passes skip this element's text.
            if (s.char_count <= 65536) {
                text = m_.Allocate(s.char_count + 1);
                if (text == 0) Refuse(where + ": no room for its text");
            }
            // Strings register with the full string-record size and their text buffer, then return
            // so that the generic registration at the end is not added a second time.
            m_.synced.push_back({e, address, text, m_.Ptr(address, sizeof(l32::StringElement))});
            return;
        }
        case ELEMENT_SLIDER: {
            const auto s = Read<l32::SliderElement>(address, where);
            auto* slider = reinterpret_cast<SliderElement*>(e);
            // Both axes share one layout, so this lambda mirrors either one and labels its
            // callback with the axis name.
            auto axis    = [&](const l32::SliderAxis& from, SliderAxis& to, const char* name) {
                to.source_var = {from.source_var.id, from.source_var.var_value};
                to.scale      = from.scale;
                to.update_cb  = Routine(kSlider, Pools().slider_callbacks, from.update_cb,
                                           std::string("slider ") + name + " callback of " + label);
            };
            axis(s.x, slider->x, "x");
            axis(s.y, slider->y, "y");
            break;
        }
        case ELEMENT_ICON: {
            const auto s     = Read<l32::IconElement>(address, where);
            auto* icon       = reinterpret_cast<IconElement*>(e);
            icon->source_var = {s.source_var.id, s.source_var.var_value};
            icon->update_cb =
                Routine(kIcon, Pools().icon_callbacks, s.update_cb, "icon callback of " + label);
            icon->switch_type   = s.switch_type;
            icon->picture_count = s.picture_count;
            icon->scale         = s.scale;
            icon->offset        = s.offset;
            break;
        }
        default:
            break;
    }
    // Every element kind except strings reaches here; bytes points at the element's 32-bit record,
    // and the sync passes read and write fields through it by offset.
    m_.synced.push_back({e, address, 0, m_.Ptr(address, sizeof(l32::ElementHeader))});
}

// Deduplicated by address like elements, so two table slots naming the same header share one
// GAUGEHDR; slot only feeds messages.
GAUGEHDR* MirrorBuilder::Gauge(std::uint32_t address, std::size_t slot) {
    auto known = m_.gauge_at.find(address);
    if (known != m_.gauge_at.end()) return known->second;
    const std::string where = "gauge " + std::to_string(slot + 1);
    const auto h            = Read<l32::GaugeHeader>(address, where);
    m_.gauges.push_back(std::make_unique<GAUGEHDR>());
    GAUGEHDR* g = m_.gauges.back().get();
    m_.gauge_at.emplace(address, g);
    m_.gauge_address.emplace(g, address);
    g->gauge_header_version = h.gauge_header_version;
    g->gauge_name           = Text(h.gauge_name, where + "'s name");
    // Falls back to "gauge N", with N the 1-based slot, when the header has no name, so later
    // messages still identify the gauge.
    const std::string name  = g->gauge_name != nullptr ? g->gauge_name : where;
    // Routines with the shared void signature come from one pool; install, generate, gauge
    // callback and mouse handlers each use their own pool.
    auto routine            = [&](std::uint32_t at, const char* what) {
        return Routine(kVoid, Pools().void_routines, at, name + "'s " + what);
    };
    g->query_routine = routine(h.query_routine, "query routine");
    g->install_routine =
        Routine(kInstall, Pools().install_routines, h.install_routine, name + "'s install routine");
    g->initialize_routine = routine(h.initialize_routine, "initialize routine");
    g->update_routine     = routine(h.update_routine, "update routine");
    g->generate_routine   = Routine(kGenerate, Pools().generate_routines, h.generate_routine,
                                    name + "'s generate routine");
    g->draw_routine       = routine(h.draw_routine, "draw routine");
    g->kill_routine       = routine(h.kill_routine, "kill routine");
    g->size_x_mm          = h.size_x_mm;
    g->size_y_mm          = h.size_y_mm;
    g->x_adjust           = h.x_adjust;
    g->y_adjust           = h.y_adjust;
    g->gauge_callback =
        Routine(kCallback, Pools().gauge_callbacks, h.gauge_callback, name + "'s gauge callback");
    g->user_data  = reinterpret_cast<void*>(std::uintptr_t(h.user_data));
    g->parameters = Text(h.parameters, name + "'s parameters");
    g->usage      = Text(h.usage, name + "'s usage");
    if (h.mouse_rect != 0) {
        constexpr std::uint32_t kEntries = 1024;
        // Up to 1024 entries of 44 bytes each; the loop copies the MOUSE_RECT_EOL entry before
        // stopping, and the extra zeroed entry ends the table if none appears.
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
            // What target holds depends on the entry kind: tooltip text for user rectangles, a
            // routine for child rectangles, and nothing mirrored otherwise.
            if (r.rect_flags == MOUSE_RECT_USER) {
                to.target.tooltip = Text(r.target, name + "'s tooltip");
            } else if (r.rect_flags == MOUSE_RECT_CHILD) {
                to.target.handler = Routine(kMouse, Pools().mouse_handlers, r.target,
                                            name + "'s mouse handler " + std::to_string(i));
            }
            if (r.rect_flags == MOUSE_RECT_EOL) break;
        }
        g->mouse_rect = table;
    }
    if (h.elements_list != 0) {
        // Only the root element is read; the second entry stays zeroed as the terminator, and the
        // rest of the tree is reached through each element's child list.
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
        // Stops at the first empty slot, so gauges after a zero entry are ignored.
        for (std::size_t i = 0; i < std::size_t(l32::kGaugeTableSlots); ++i) {
            if (link.gauge_table[i] == 0) break;
            m_.linkage.gauge_table[i] = Gauge(link.gauge_table[i], i);
        }
        // Indexed loop because Fill can append to pending_ while this runs, which also pulls in
        // children found deeper in each tree.
        for (std::size_t n = 0; n < pending_.size(); ++n) {
            const auto [address, gauge] = pending_[n];
            Fill(address, gauge, int(n));
        }
        m_.linkage.module_id = link.module_id;
        m_.linkage.module_init =
            Routine(kVoid, Pools().void_routines, link.module_init, "module_init");
        m_.linkage.module_deinit =
            Routine(kVoid, Pools().void_routines, link.module_deinit, "module_deinit");
        m_.linkage.module_flags    = link.module_flags;
        m_.linkage.module_priority = link.module_priority;
        m_.linkage.module_version  = link.module_version;

        // Import entries are 8 bytes each; the entry with id 0 is pushed too before the loop
        // stops, and at most 64 are read.
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto entry = Read<l32::ImportEntry>(imports_at + 8 * i, "ImportTable");
            m_.imports.push_back({entry.id, nullptr});
            // Only the first panel-services entry is recorded; services_slot is the address of
            // that entry's second 32-bit word, where SyncToModule writes before each call.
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

// The builder is temporary; everything it allocates is owned by m, so the pointers it stores stay
// valid after it returns.
bool BuildMirror(Machine& m, std::uint32_t linkage_at, std::uint32_t imports_at,
                 std::string* error) {
    return MirrorBuilder(m).Build(linkage_at, imports_at, error);
}

namespace {

// memcpy lets Put and Get touch 32-bit record fields at any alignment inside module memory.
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
    switch (element->element_type) {
        case ELEMENT_NEEDLE:
            visit(offsetof(l32::NeedleElement, source_var.var_value),
                  reinterpret_cast<NeedleElement*>(element)->source_var.var_value);
            break;
        case ELEMENT_STRING: {
            auto* str = reinterpret_cast<StringElement*>(element);
            for (std::size_t i = 0; i < 3; ++i) {
                // Takes each source-variable entry of the 32-bit record to be 16 bytes with its
                // value 8 bytes in; for i = 2 the value is at source_var's offset + 40.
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

}  // namespace emulated

// Rebuilds from scratch the pointer pairs that link each mirrored value to its bytes in module
// memory, and the indices of string elements, so the sync passes need no type switch.
void EmulatedModule::Machine::ShareValues() {
    shares.clear();
    strings.clear();
    for (std::size_t i = 0; i < synced.size(); ++i) {
        const Synced& s = synced[i];
        ForEachSharedValue(s.element, [&](std::size_t offset, double& v) {
            shares.push_back({&v, s.bytes + offset});
        });
        if (s.element->element_type == ELEMENT_STRING) strings.push_back(i);
    }
    // Recording the count lets both sync passes notice that synced has grown and rebuild before
    // use.
    shares_of = synced.size();
}

// Runs around every call into the module, for every element of every gauge:
// a routine of one gauge may change another's elements.
void EmulatedModule::Machine::SyncToModule() {
    // Before each call, the services entry in the import table holds kServices32 if native
    // services are available and 0 if not.
    if (services_slot != 0)
        Write(services_slot, NativeServices(*this) != nullptr ? kServices32 : 0u);
    if (shares_of != synced.size()) ShareValues();
    for (const Share& v : shares) Put(v.bytes, *v.value);
    for (std::size_t i : strings) {
        const Synced& s    = synced[i];
        auto* str          = reinterpret_cast<StringElement*>(s.element);
        std::uint32_t text = 0;
        if (str->string != nullptr && s.text != 0) {
            // The copy includes the terminator; if the buffer range is not valid, text stays 0 and
            // the module sees a null string pointer.
            if (std::uint8_t* to = Ptr(s.text, str->char_count + 1)) {
                std::memcpy(to, str->string, str->char_count + 1);
                text = s.text;
            }
        }
        // The record's string field is rewritten on every pass, to the buffer address or to 0 when
        // there is no native text to show.
        Put(s.bytes + offsetof(l32::StringElement, string), text);
    }
}

// Mirror of SyncToModule after a call: image flags, shared values and string text come back from
// the module, while the services slot and string pointers are left alone.
void EmulatedModule::Machine::SyncFromModule() {
    if (shares_of != synced.size()) ShareValues();
    for (const Synced& s : synced) {
        // Only the two image-flag fields of the common header are read back; the module's changes
        // to other header fields are not mirrored.
        Get(s.bytes + offsetof(l32::ElementHeader, image_flags), s.element->image_flags);
        Get(s.bytes + offsetof(l32::ElementHeader, aux_image_flags), s.element->aux_image_flags);
    }
    for (const Share& v : shares) Get(v.bytes, *v.value);
    for (std::size_t i : strings) {
        const Synced& s = synced[i];
        auto* str       = reinterpret_cast<StringElement*>(s.element);
        if (str->string != nullptr && s.text != 0) {
            // Copies char_count + 1 bytes back into the native string, the same length that
            // SyncToModule wrote out.
            if (const std::uint8_t* from = Ptr(s.text, str->char_count + 1))
                std::memcpy(str->string, from, str->char_count + 1);
        }
    }
}

}  // namespace drennomar::host
