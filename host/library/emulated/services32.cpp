// The panel services, 32-bit side: the routines the module finds in its
// ImportTable, which trap to the host and call the services the panel stored
// in the mirror's ImportTable, with their arguments translated.
#include "host/library/emulated/machine.h"
#include "host/library/module_layout32.h"

namespace drennomar::host::emulated {

namespace l32 = layout32;

namespace {

using M = Machine;

}  // namespace

PanelServices* NativeServices(M& m) {
    if (m.imports.empty()) return nullptr;
    return static_cast<PanelServices*>(m.imports[m.services_entry].ptr);
}

namespace {

// An element of the module as the panel knows it: the mirror's, or for an
// address that is no element an address the panel will not find either.
ElementHeader* ElementArg(M& m, std::uint32_t address) {
    if (address == 0) return nullptr;
    auto it = m.element_at.find(address);
    if (it != m.element_at.end()) return it->second;
    return reinterpret_cast<ElementHeader*>(std::uintptr_t(address));
}

template <void (*PanelServices::*Service)(PELEMENT_HEADER)>
void ElementListService(M& m, std::uint32_t args) {
    if (PanelServices* s = NativeServices(m)) (s->*Service)(ElementArg(m, m.Arg(args, 0)));
}

void ElementListInstall(M& m, std::uint32_t args) {
    const std::uint32_t handle = m.Arg(args, 1);
    void* native               = handle == kImageBase ? m.last_resource_handle
                                                      : reinterpret_cast<void*>(std::uintptr_t(handle));
    if (PanelServices* s = NativeServices(m))
        s->element_list_install(ElementArg(m, m.Arg(args, 0)), native);
}

void ElementListGenerate(M& m, std::uint32_t args) {
    if (PanelServices* s = NativeServices(m)) {
        s->element_list_generate(ElementArg(m, m.Arg(args, 0)), m.Arg(args, 1));
    }
}

void LookupVar(M& m, std::uint32_t args) {
    const std::uint32_t record = m.Arg(args, 0);
    PanelServices* s           = NativeServices(m);
    if (s == nullptr) return;
    if (record == 0) return s->lookup_var(nullptr);
    l32::ModuleVar var{};
    if (!m.Read(record, var)) {
        m.fault = "lookup_var of a record at " + Hex(record) + " outside the module's memory";
        m.Stop();
        return;
    }
    MODULE_VAR native{var.id, var.var_value};
    s->lookup_var(&native);
    var.var_value = native.var_value;
    m.Write(record, var);
}

void CheckNamedVariable(M& m, std::uint32_t args) {
    PanelServices* s = NativeServices(m);
    if (s == nullptr) return m.Return(0);
    const std::uint32_t at = m.Arg(args, 0);
    if (at == 0) return m.Return(std::uint32_t(s->check_named_variable(nullptr)));
    // One stable copy per address, as the module passes the same texts; the
    // copy stands while the text there still reads the same.
    auto known = m.names.find(at);
    if (known != m.names.end()) {
        const std::string& name = known->second;
        const std::uint8_t* p   = m.Ptr(at, std::uint32_t(name.size() + 1));
        if (p != nullptr && std::memcmp(p, name.c_str(), name.size() + 1) == 0) {
            return m.Return(std::uint32_t(s->check_named_variable(name.c_str())));
        }
    }
    auto text = m.Text(at);
    if (!text) {
        m.fault = "check_named_variable of a name at " + Hex(at) + " outside the module's memory";
        m.Stop();
        return;
    }
    std::string& name = m.names[at];
    name              = std::move(*text);
    m.Return(std::uint32_t(s->check_named_variable(name.c_str())));
}

void GetNamedVariableValue(M& m, std::uint32_t args) {
    PanelServices* s = NativeServices(m);
    m.ReturnDouble(s != nullptr ? s->get_named_variable_value(NAMED_VAR_ID(m.Arg(args, 0))) : 0.0);
}

void SetNamedVariableValue(M& m, std::uint32_t args) {
    double value = 0;
    m.Read(args + 4, value);
    if (PanelServices* s = NativeServices(m))
        s->set_named_variable_value(NAMED_VAR_ID(m.Arg(args, 0)), value);
}

}  // namespace

// The table the module finds in its ImportTable: 32-bit routines in panel/'s
// order, each popping its own arguments.
void AddServices(M& m) {
    const std::uint32_t table[l32::kServiceCount] = {
        m.AddStub("element_list_query", &ElementListService<&PanelServices::element_list_query>, 4,
                  false),
        m.AddStub("element_list_install", &ElementListInstall, 8, false),
        m.AddStub("element_list_initialize",
                  &ElementListService<&PanelServices::element_list_initialize>, 4, false),
        m.AddStub("element_list_update", &ElementListService<&PanelServices::element_list_update>,
                  4, false),
        m.AddStub("element_list_generate", &ElementListGenerate, 8, false),
        m.AddStub("element_list_plot", &ElementListService<&PanelServices::element_list_plot>, 4,
                  false),
        m.AddStub("element_list_erase", &ElementListService<&PanelServices::element_list_erase>, 4,
                  false),
        m.AddStub("element_list_kill", &ElementListService<&PanelServices::element_list_kill>, 4,
                  false),
        m.AddStub("lookup_var", &LookupVar, 4, false),
        m.AddStub("check_named_variable", &CheckNamedVariable, 4, false),
        m.AddStub("get_named_variable_value", &GetNamedVariableValue, 4, true),
        m.AddStub("set_named_variable_value", &SetNamedVariableValue, 12, false),
    };
    std::memcpy(m.Ptr(kServices32, sizeof table), table, sizeof table);
}

}  // namespace drennomar::host::emulated
