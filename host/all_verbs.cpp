#include "host/all_verbs.h"

#include "host/panel_files/panel_verbs.h"
#include "host/script/resource_verbs.h"
#include "host/script/script.h"

namespace drennomar::host {

void AddAllVerbs(ScriptInterpreter& interpreter) {
    AddPanelVerbs(interpreter);
    AddPanelFileVerbs(interpreter);
    AddResourceVerbs(interpreter);
}

}  // namespace drennomar::host
