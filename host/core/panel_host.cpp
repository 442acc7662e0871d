// The panel host's module handling, placements and variable stores.
//
// [SECTION] Taking a module on: checking its tables
// [SECTION] Unloading
// [SECTION] Placements
// [SECTION] Tokens, named variables, failures
#include "host/core/panel_host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "host/core/text_numbers.h"
#include "host/library/loader.h"

namespace drennomar::host {

// Supplies the table whose address TakeOn writes into the module's panel-services import entry.
PanelServices* HostServicesTable();  // host/core/panel_services.cpp

// Process-wide: the host currently serving a module, set by TakeOn and cleared by UnloadModule.
// TakeOn refuses to serve a module while another host holds it.
PanelHost* PanelHost::current_ = nullptr;

PanelHost::PanelHost() = default;

// Unloading on destruction runs the module's kill and deinit routines, then closes the library
// while its code is still needed for those calls.
PanelHost::~PanelHost() { UnloadModule(); }

//-----------------------------------------------------------------------------
// [SECTION] Taking a module on: checking its tables
//-----------------------------------------------------------------------------

namespace {

// Every list of a definition ends with a marker; a list whose marker does
// not come within its bound is malformed, and the panel refuses the module
// rather than read past what the module defined.
bool CheckElement(const GaugeDef& gauge, int index, const ElementHeader& e, std::string* error) {
    // Every failure message names the gauge and the element's drawing index, for example "gauge
    // Altimeter, element 3: character count 300".
    auto fail = [&](const std::string& what) {
        *error = Format("gauge %s, element %d: %s", gauge.name.c_str(), index, what.c_str());
        return false;
    };
    // Kinds are numbered from zero, so any value at or above the count is unknown.
    if (e.element_type >= ELEMENT_KIND_COUNT) {
        return fail(Format("unknown element kind %u", static_cast<unsigned>(e.element_type)));
    }
    if (e.failure_systems != nullptr) {
        size_t n = 0;
        while (n < kMaxFailureRecords && e.failure_systems[n].key != FAIL_NONE) ++n;
        // The end marker must come before the bound. A list of kMaxFailureRecords records or more
        // is therefore refused, so at most kMaxFailureRecords - 1 records are used.
        if (n == kMaxFailureRecords) {
            return fail(Format("failure list has no end within %zu records", kMaxFailureRecords));
        }
    }
    if (e.element_type == ELEMENT_NEEDLE) {
        const auto& needle = reinterpret_cast<const NeedleElement&>(e);
        if (needle.nonlinearity_count > kMaxNonlinearity) {
            return fail(Format("nonlinearity table of %u entries", needle.nonlinearity_count));
        }
        // A positive count with no table would make NonlinearityAngle read through a null pointer.
        // A count of 0 accepts a null table.
        if (needle.nonlinearity_count > 0 && needle.nonlinearity == nullptr) {
            return fail("nonlinearity entries counted but no table");
        }
    }
    if (e.element_type == ELEMENT_STRING) {
        const auto& str = reinterpret_cast<const StringElement&>(e);
        // Place sizes each string buffer as char_count + 1, so this bound caps that allocation.
        if (str.char_count > kMaxStringChars) {
            return fail(Format("character count %u", str.char_count));
        }
    }
    return true;
}

// Fills gauge.elements in drawing order, each node with its parent's index (-1 for the root) and
// its depth. It returns false with an error at the first problem, and may leave the nodes recorded
// so far in place.
bool WalkTree(GaugeDef& gauge, std::string* error) {
    PELEMENT_HEADER root = gauge.header->elements_list[0];
    if (root == nullptr) {
        *error = Format("gauge %s has no root element", gauge.name.c_str());
        return false;
    }
    // A pointer met twice means a shared subtree or a cycle. Refusing it stops a cycle from
    // looping until the element bound.
    std::unordered_set<const ElementHeader*> seen;
    // Pre-order walk with an explicit stack of (element, parent, depth).
    struct Pending {
        PELEMENT_HEADER element;
        int parent;
        int depth;
    };
    std::vector<Pending> stack{{root, -1, 0}};
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // The check comes before the push, so a gauge holds at most kMaxElementsPerGauge elements.
        if (gauge.elements.size() >= kMaxElementsPerGauge) {
            *error = Format("gauge %s has more than %zu elements", gauge.name.c_str(),
                            kMaxElementsPerGauge);
            return false;
        }
        if (!seen.insert(p.element).second) {
            *error = Format("gauge %s: an element appears twice in its tree", gauge.name.c_str());
            return false;
        }
        int index = static_cast<int>(gauge.elements.size());
        // The node is recorded before it is checked, so its index is known for the error message.
        gauge.elements.push_back({p.element, p.parent, p.depth});
        if (!CheckElement(gauge, index, *p.element, error)) return false;
        PELEMENT_HEADER* children = p.element->next_element;
        if (children == nullptr) continue;
        size_t n = 0;
        while (n < kMaxChildren && children[n] != nullptr) ++n;
        if (n == kMaxChildren) {
            *error = Format("gauge %s, element %d: child list has no end within %zu entries",
                            gauge.name.c_str(), index, kMaxChildren);
            return false;
        }
        // Children are pushed last to first so that the first child is popped next. The result is
        // parent, then each child's whole subtree in list order.
        for (size_t i = n; i-- > 0;) stack.push_back({children[i], index, p.depth + 1});
    }
    return true;
}

// Unlike MouseAreas, which ignores unknown kinds, this refuses any kind numbered above
// MOUSE_RECT_USER. A missing end-of-list entry within the bound is also refused.
bool CheckMouseTable(const GaugeDef& gauge, std::string* error) {
    const MouseRect* table = gauge.header->mouse_rect;
    if (table == nullptr) return true;
    for (size_t i = 0; i < kMaxMouseEntries; ++i) {
        if (table[i].rect_flags == MOUSE_RECT_EOL) return true;
        if (table[i].rect_flags > MOUSE_RECT_USER) {
            *error = Format("gauge %s, mouse entry %zu: unknown kind %u", gauge.name.c_str(), i,
                            static_cast<unsigned>(table[i].rect_flags));
            return false;
        }
    }
    *error = Format("gauge %s: mouse table has no end within %zu entries", gauge.name.c_str(),
                    kMaxMouseEntries);
    return false;
}

// A stand-in resource-file handle for a module linked into the program.
char gLinkedModuleResources;

}  // namespace

bool PanelHost::LoadModule(const std::string& path, std::string* error) {
    std::string why;
    if (HasModule()) {
        *error = "a module is already loaded";
        return false;
    }
    // ModuleLibrary::Open fills why on failure, and that text is passed on after "cannot load: ".
    auto library = ModuleLibrary::Open(path, &why);
    if (library == nullptr) {
        *error = "cannot load: " + why;
        return false;
    }
    auto* linkage = static_cast<ModuleLinkage*>(library->Symbol(kLinkageSymbol));
    auto* imports = static_cast<ImportEntry*>(library->Symbol(kImportTableSymbol));
    // Both exports are required. The message names the linkage symbol when both are missing.
    if (linkage == nullptr || imports == nullptr) {
        *error =
            Format("does not export %s", linkage == nullptr ? kLinkageSymbol : kImportTableSymbol);
        return false;
    }
    // The name in gauge references is the file's name without folder and
    // extension.
    std::string name = path;
    // For "mods/Engine.gau" the name becomes "Engine". A leading dot is kept, so ".gau" stays
    // ".gau".
    if (auto cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    module_name_     = name;
    resource_handle_ = library->Handle();
    // The name, handle and library are set before TakeOn, so module_init, which runs at its end,
    // finds them. All three are undone if TakeOn refuses the module.
    library_         = std::move(library);
    if (!TakeOn(linkage, imports, error)) {
        library_.reset();
        resource_handle_ = nullptr;
        module_name_.clear();
        return false;
    }
    return true;
}

bool PanelHost::AttachModule(ModuleLinkage* linkage, ImportEntry* import_table,
                             std::string_view name, std::string* error) {
    if (HasModule()) {
        *error = "a module is already loaded";
        return false;
    }
    if (linkage == nullptr || import_table == nullptr) {
        *error = linkage == nullptr ? "no Linkage" : "no ImportTable";
        return false;
    }
    module_name_     = std::string(name);
    // Install routines receive this address as the resource handle of a linked module. No library
    // is opened.
    resource_handle_ = &gLinkedModuleResources;
    if (!TakeOn(linkage, import_table, error)) {
        resource_handle_ = nullptr;
        module_name_.clear();
        return false;
    }
    return true;
}

bool PanelHost::TakeOn(ModuleLinkage* linkage, ImportEntry* import_table, std::string* error) {
    if (current_ != nullptr && current_ != this) {
        *error = "another panel is serving a module";
        return false;
    }
    ImportEntry* entry = nullptr;
    // The services entry may sit anywhere before the entry with id 0 or the bound. A table with
    // neither is searched only up to the bound.
    for (size_t i = 0; i < kMaxImportEntries; ++i) {
        if (import_table[i].id == kImportPanelServices) {
            entry = &import_table[i];
            break;
        }
        if (import_table[i].id == 0) break;
    }
    if (entry == nullptr) {
        *error = Format("ImportTable has no panel-services entry (0x%X)", kImportPanelServices);
        return false;
    }
    std::vector<GaugeDef> gauges;
    size_t n = 0;
    while (n < kGaugeTableSlots && linkage->gauge_table[n] != nullptr) ++n;
    // A full table with no null entry is refused, so at most kGaugeTableSlots - 1 gauges are taken
    // on.
    if (n == kGaugeTableSlots) {
        *error = Format("the gauge table has no null end within %zu entries", kGaugeTableSlots);
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        GAUGEHDR* header = linkage->gauge_table[i];
        if (header->gauge_name == nullptr) {
            *error = Format("gauge %zu has no name", i + 1);
            return false;
        }
        // The slot is the gauge's position in the table. Gauges are pushed in table order, so it
        // is also the gauge's index in gauges_, which ElementLabel relies on.
        GaugeDef def{header, header->gauge_name, static_cast<int>(i), {}};
        if (header->elements_list == nullptr) {
            *error = Format("gauge %s has no element list", def.name.c_str());
            return false;
        }
        // All checks are made on a local list, so a refused module leaves gauges_ and the element
        // map as they were.
        if (!WalkTree(def, error) || !CheckMouseTable(def, error)) return false;
        gauges.push_back(std::move(def));
    }

    gauges_ = std::move(gauges);
    element_places_.clear();
    // Maps each element pointer to its gauge slot and drawing index, so ElementLabel can name an
    // element that a module callback receives.
    for (const GaugeDef& g : gauges_) {
        for (size_t i = 0; i < g.elements.size(); ++i) {
            element_places_.emplace(g.elements[i].element, std::pair{g.slot, static_cast<int>(i)});
        }
    }
    linkage_        = linkage;
    services_entry_ = entry;
    current_        = this;
    // The module gets the services table only after every check has passed. module_init runs last,
    // with this host already current.
    entry->ptr      = HostServicesTable();
    if (linkage->module_init != nullptr) linkage->module_init();
    return true;
}

// First gauge whose name matches exactly, in table order. Returns null if none matches.
const GaugeDef* PanelHost::FindGauge(std::string_view name) const {
    for (const GaugeDef& g : gauges_) {
        if (g.name == name) return &g;
    }
    return nullptr;
}

std::string PanelHost::ElementLabel(const ElementHeader* element) const {
    auto it = element_places_.find(element);
    // For a pointer from the loaded module the label reads like "Altimeter:3". For any other
    // pointer it is "?".
    if (it == element_places_.end()) return "?";
    return gauges_[static_cast<size_t>(it->second.first)].name + ":" +
           std::to_string(it->second.second);
}

//-----------------------------------------------------------------------------
// [SECTION] Unloading
//-----------------------------------------------------------------------------

void PanelHost::UnloadModule() {
    if (!HasModule()) return;
    // Kill routines run first, then module_deinit, while the module's code and data are still
    // loaded.
    for (auto& instance : instances_) {
        if (instance->def->header->kill_routine != nullptr) instance->def->header->kill_routine();
    }
    if (linkage_->module_deinit != nullptr) linkage_->module_deinit();
    // No string element may keep pointing at a buffer that goes away now.
    for (const GaugeDef& g : gauges_) {
        for (const ElementNode& node : g.elements) {
            if (node.element->element_type == ELEMENT_STRING) {
                reinterpret_cast<StringElement*>(node.element)->string = nullptr;
            }
        }
    }
    // The services pointer is cleared in the module's import table before the library goes. The
    // library is released last, after every call into it.
    services_entry_->ptr = nullptr;
    instances_.clear();
    windows_.clear();
    gauges_.clear();
    element_places_.clear();
    linkage_         = nullptr;
    services_entry_  = nullptr;
    resource_handle_ = nullptr;
    if (current_ == this) current_ = nullptr;
    library_.reset();
}

// Empties the panel while keeping the module loaded: placements (with their kill routines),
// windows, tokens, named variables and failures.
void PanelHost::ClearPanel() {
    for (auto& instance : instances_) {
        if (instance->def->header->kill_routine != nullptr) instance->def->header->kill_routine();
    }
    instances_.clear();
    windows_.clear();
    // Tokens below kDirectTokens live in a fixed array and are zeroed. The others live in a map
    // and are dropped, and they read as 0 afterwards.
    std::fill(direct_tokens_.begin(), direct_tokens_.end(), 0.0);
    other_tokens_.clear();
    named_names_.clear();
    named_values_.clear();
    named_ids_.clear();
    recent_names_ = {};  // their identifiers are gone with the names
    failures_.clear();
}

//-----------------------------------------------------------------------------
// [SECTION] Placements
//-----------------------------------------------------------------------------

GaugeInstance& PanelHost::Place(const GaugeDef& gauge, PIXPOINT at, SINT32 width, SINT32 height,
                                int window) {
    // Any window index out of range, including -1, goes to DefaultWindow, which may create a
    // window.
    if (window < 0 || static_cast<size_t>(window) >= windows_.size()) window = DefaultWindow();
    auto instance      = std::make_unique<GaugeInstance>();
    instance->def      = &gauge;
    // Ordinals count from 1 per gauge in placement order. FindInstance looks placements up by this
    // ordinal.
    instance->ordinal  = PlacementCount(gauge) + 1;
    instance->window   = window;
    instance->position = at;
    // A width or height of 0 or less falls back to the header's size_x_mm or size_y_mm.
    instance->width    = width > 0 ? width : static_cast<SINT32>(gauge.header->size_x_mm);
    instance->height   = height > 0 ? height : static_cast<SINT32>(gauge.header->size_y_mm);
    instance->elements.resize(gauge.elements.size());
    for (size_t i = 0; i < gauge.elements.size(); ++i) {
        const ElementHeader* e = gauge.elements[i].element;
        if (e->element_type == ELEMENT_STRING) {
            const auto* str = reinterpret_cast<const StringElement*>(e);
            ElementState& s = instance->elements[i];
            // One more byte than char_count holds the terminator that UpdateElement writes at
            // text_size - 1.
            s.text_size     = static_cast<size_t>(str->char_count) + 1;
            s.text          = std::make_unique<char[]>(s.text_size);  // zero-filled
        }
    }
    // The placement is stored before the query, install and initialize routines run, in that
    // order.
    instances_.push_back(std::move(instance));
    const GAUGEHDR& h = *gauge.header;
    if (h.query_routine != nullptr) h.query_routine();
    if (h.install_routine != nullptr) h.install_routine(resource_handle_);
    if (h.initialize_routine != nullptr) h.initialize_routine();
    return *instances_.back();
}

int PanelHost::AddWindow(PanelWindow window) {
    windows_.push_back(std::move(window));
    return static_cast<int>(windows_.size()) - 1;
}

int PanelHost::DefaultWindow() {
    // A logic-only section shows nothing, so a gauge placed without a window
    // goes to the first window that is drawn.
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (!windows_[i].logic_only) return static_cast<int>(i);
    }
    // Reached when there are no windows or every window is logic-only. The new window is added at
    // the end and its index returned.
    PanelWindow main;
    main.title = "Main panel";
    return AddWindow(std::move(main));
}

GaugeInstance* PanelHost::FindInstance(const GaugeDef& gauge, int ordinal) const {
    for (const auto& instance : instances_) {
        if (instance->def == &gauge && instance->ordinal == ordinal) return instance.get();
    }
    return nullptr;
}

// Counts only placements of this gauge definition, compared by address.
int PanelHost::PlacementCount(const GaugeDef& gauge) const {
    int n = 0;
    for (const auto& instance : instances_) n += instance->def == &gauge ? 1 : 0;
    return n;
}

//-----------------------------------------------------------------------------
// [SECTION] Tokens, named variables, failures
//-----------------------------------------------------------------------------

double PanelHost::OtherToken(SIM_TOKEN token) const {
    // A token never set reads as 0.
    auto it = other_tokens_.find(token);
    return it == other_tokens_.end() ? 0.0 : it->second;
}

void PanelHost::SetToken(SIM_TOKEN token, double value) {
    if (token < kDirectTokens)
        direct_tokens_[token] = value;
    else
        other_tokens_[token] = value;
}

// Identifiers are indices into named_names_ and named_values_, given in order of first use from 0.
// A new name starts at value 0.
NAMED_VAR_ID PanelHost::NamedId(std::string_view name) {
    std::string key(name);
    auto it = named_ids_.find(key);
    if (it != named_ids_.end()) return it->second;
    auto id = static_cast<NAMED_VAR_ID>(named_names_.size());
    named_names_.push_back(key);
    named_values_.push_back(0.0);
    named_ids_.emplace(std::move(key), id);
    return id;
}

// Reading an unknown name creates it, so after Named("x") the name "x" exists with value 0.
double PanelHost::Named(std::string_view name) {
    return named_values_[static_cast<size_t>(NamedId(name))];
}

void PanelHost::SetNamed(std::string_view name, double value) {
    named_values_[static_cast<size_t>(NamedId(name))] = value;
}

// The failures form a set: activating twice is the same as once, and deactivating an inactive key
// does nothing.
void PanelHost::SetFailure(FAILURE_KEY key, bool active) {
    if (active) {
        failures_.insert(key);
    } else {
        failures_.erase(key);
    }
}

bool PanelHost::FailureActive(FAILURE_KEY key) const { return failures_.count(key) != 0; }

// Without a trace sink the line is dropped.
void PanelHost::Trace(std::string_view line) const {
    if (trace_) trace_(line);
}

// Returns a window's index, or -1 when no window matches.
int FindWindow(const PanelHost& panel, std::string_view which) {
    const auto& windows = panel.Windows();
    long long index     = 0;
    // Text that parses as an integer is taken only as an index. A window titled "2" is therefore
    // found by index 2, never by its title.
    if (ParseInteger(which, &index)) {
        return index >= 0 && index < static_cast<long long>(windows.size())
                   ? static_cast<int>(index)
                   : -1;
    }
    // Otherwise the Folded form of the text is compared with the Folded title and section of each
    // window in order, and the first window that matches wins.
    const std::string wanted = Folded(which);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (Folded(windows[i].title) == wanted || Folded(windows[i].section) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace drennomar::host
